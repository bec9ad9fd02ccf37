// kestran-db mount over libfuse 3: the mount point checked, the installation loaded
// and numbered, then libfuse's own order (as in its examples): session, signal
// handlers, mount, daemonize, the multi-threaded loop, unmount. The process goes to the
// background only once the mount is in place, so that whoever started the command can
// use the mount point as soon as it returns; requests that arrive before the loop runs
// wait for it in the kernel.
#include "mount/fuse_mount.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "cli/command.h"
#include "cli/terminal_text.h"
#include "common/failure.h"
#include "installation/loader.h"
#include "installation/shown_names.h"
#include "mount/fuse_operations.h"
#include "platform/platform.h"

namespace kestran::cli {

namespace {

// Entries left out of the mount are named on standard error, up to this many.
constexpr std::size_t kLeftOutShown = 20;
// How often the mount looks whether the installation's archives changed.
constexpr std::chrono::seconds kCheckEvery{1};

bool isMountRoot(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    // Kernels before 5.8: a mount's root lies on another device than its parent.
    struct stat self {};
    struct stat parent {};
    if (::stat(path.c_str(), &self) != 0 || ::stat((path + "/..").c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The real path of a directory, or nothing where it has none (it does not exist).
std::optional<std::string> realDirectory(const std::string& path) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return std::nullopt;
    return std::string(real);
}

bool isSameOrInside(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

// The mount point's absolute path. Throws kestran::Failure when it cannot be mounted on:
// missing, no directory, a mount already, not empty (the mount would hide what is in
// it), or one of the installation's own folders or inside one (the mount would hide
// them, and a search of them would reach into the mount itself).
std::string checkMountPoint(const std::string& given, const InstallationChoice& choice) {
    const std::string shown = "the mount point " + given;
    struct stat st {};
    if (::stat(given.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) throw Failure(FailureKind::NotFound, shown + " does not exist");
        if (error == ENOTCONN)
            throw Failure(FailureKind::Invalid, shown +
                                                    " is a FUSE mount whose server has ended; unmount it first "
                                                    "(fusermount3 -u " +
                                                    given + ")");
        throw Failure(FailureKind::CannotOpen, shown + " cannot be used: " + std::strerror(error));
    }
    if (!S_ISDIR(st.st_mode)) throw Failure(FailureKind::Invalid, shown + " is not a directory");
    char real[PATH_MAX];
    if (::realpath(given.c_str(), real) == nullptr)
        throw Failure(FailureKind::CannotOpen, shown + " cannot be used: " + std::strerror(errno));
    if (isMountRoot(real))
        throw Failure(FailureKind::Invalid, shown +
                                                " is a mount point already; unmount it first "
                                                "(fusermount3 -u " +
                                                given + ") or choose another directory");
    std::vector<std::string> folders{choice.rootPath};
    for (const std::string& folder : kestran::installation::archiveDirectories(choice.rootPath, choice.versionCode))
        folders.push_back(platform::resolvePath(folder));
    for (const std::string& folder : folders) {
        const std::optional<std::string> realFolder = realDirectory(folder);
        if (realFolder && isSameOrInside(real, *realFolder))
            throw Failure(FailureKind::Invalid,
                          shown + " lies in the installation's folder " + *realFolder + "; choose one outside it");
    }
    boost::system::error_code error;
    if (!boost::filesystem::is_empty(real, error) && !error)
        throw Failure(FailureKind::Invalid, shown + " is not empty; the mount would hide what is in it");
    return real;
}

// The daemon leaves the working directory for "/", so the installation's paths must
// not be relative to it.
InstallationChoice withAbsoluteRoot(InstallationChoice choice) {
    choice.rootPath = boost::filesystem::absolute(platform::resolvePath(choice.rootPath)).string();
    return choice;
}

void reportLeftOut(const MountTree& tree, const LoadedInstallation& installation) {
    const auto& leftOut = tree.leftOut();
    for (std::size_t i = 0; i < leftOut.size() && i < kLeftOutShown; ++i) {
        std::cerr << "kestran-db mount: left out \""
                  << printable(installation.codec, "/" + installation.belowTop(*leftOut[i].node))
                  << "\" (and what lies below it): " << printable(installation.codec, leftOut[i].reason) << '\n';
    }
    if (leftOut.size() > kLeftOutShown)
        std::cerr << "kestran-db mount: left out " << leftOut.size() - kLeftOutShown << " more entries\n";
}

// Frees a session, its signal handlers and its arguments on every way out.
class Session {
public:
    Session(const std::vector<std::string>& arguments, MountedInstallation& mounted) {
        for (const std::string& a : arguments) fuse_opt_add_arg(&args_, a.c_str());
        session_ = fuse_session_new(&args_, &mountOperations(), sizeof(fuse_lowlevel_ops), &mounted);
        if (session_ == nullptr) throw UsageError("FUSE does not take the mount options given (see its message above)");
        if (fuse_set_signal_handlers(session_) != 0)
            throw Failure(FailureKind::Invalid, "cannot set up the signal handlers");
        handlers_ = true;
    }
    ~Session() {
        if (mounted_) fuse_session_unmount(session_);
        if (handlers_) fuse_remove_signal_handlers(session_);
        if (session_ != nullptr) fuse_session_destroy(session_);
        fuse_opt_free_args(&args_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void mount(const std::string& mountPoint) {
        if (fuse_session_mount(session_, mountPoint.c_str()) != 0)
            throw Failure(FailureKind::Invalid, "the system refused the mount at " + mountPoint);
        mounted_ = true;
    }
    fuse_session* get() const { return session_; }
    int loop() {
        fuse_loop_config config{};
        config.clone_fd = 0;
        config.max_idle_threads = 10;
        return fuse_session_loop_mt(session_, &config);
    }

private:
    fuse_args args_ = FUSE_ARGS_INIT(0, nullptr);
    fuse_session* session_ = nullptr;
    bool handlers_ = false;
    bool mounted_ = false;
};

// Loads the installation again once its archives change, and has the mount serve the
// new load, as the plug-in does on its next listing: a modder who rebuilds an archive
// sees it without mounting again. The kernel keeps the top's entries and listing for a
// day and would never ask for them again, so the archives are looked at every
// kCheckEvery (a search of the archive folders and a stat of each archive: no header
// is read) rather than on a request. Once the new generation serves, the kernel is
// told that what it keeps of the top is stale; files opened before go on reading from
// the generation they were opened in (where their archive changed, that fails with
// EIO), and entries of the old generation are stale (ESTALE).
//
// A load that fails leaves the mount as it was, with the reason in the log, and is not
// tried again until the archives change again.
class Reloader {
public:
    Reloader(fuse_session* session, MountedInstallation& mounted, InstallationChoice choice,
             const MountOptions& options)
        : session_(session),
          mounted_(mounted),
          choice_(std::move(choice)),
          options_(options),
          names_(options.nameCodec.value_or(NameCodec::byDefault()), kMaxShownName) {
        choice_.verbose = false;
        thread_ = std::thread([this] { run(); });
    }
    ~Reloader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Reloader(const Reloader&) = delete;
    Reloader& operator=(const Reloader&) = delete;

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, kCheckEvery, [this] { return stopping_; })) {
            lock.unlock();
            try {
                checkOnce();
            } catch (const std::bad_alloc&) {
                log("the archives changed, but there is not enough memory to load them again");
            }
            lock.lock();
        }
    }

    void checkOnce() {
        const std::shared_ptr<const MountGeneration> serving = mounted_.current();
        const std::string& rootPath = serving->db->rootPath();
        std::optional<std::vector<kestran::installation::ArchiveFile>> now;
        try {
            now = kestran::installation::currentArchives(rootPath, choice_.versionCode);
        } catch (const Failure&) {
        }
        if (failedWith_) {
            if (now && kestran::installation::sameArchives(*failedWith_, *now)) return;
        } else if (!kestran::installation::archivesChanged(*serving->db, choice_.versionCode)) {
            return;
        }
        std::shared_ptr<const MountGeneration> next;
        try {
            const LoadedInstallation loaded = loadChosenInstallation(choice_);
            next = std::make_shared<const MountGeneration>(loaded.db, loaded.top(), names_, options_.versions,
                                                           options_.cacheBytes, serving->index + 1);
        } catch (const Failure& failure) {
            // Compared with what was there before the load: a change while it read
            // counts as one more change.
            failedWith_ = now ? std::move(*now) : std::vector<kestran::installation::ArchiveFile>{};
            log("the archives changed, but loading them again failed (" + failure.describe() +
                "); the mount goes on with the load before");
            return;
        }
        failedWith_.reset();
        mounted_.replace(next);
        log("the archives changed: loaded again, " + std::to_string(next->db->archives().size()) + " archives");
        forgetTheTop(serving->tree);
        forgetTheTop(next->tree);
    }

    // Tells the kernel that the top's names (with what it keeps below them, and the
    // names it knows are not there) and the top's listing are stale.
    void forgetTheTop(const MountTree& tree) {
        const MountTree::Entry& top = *tree.entry(MountTree::kTop);
        for (std::uint32_t i = 0; i < top.childCount; ++i) {
            const MountTree::Entry& child = *tree.entry(top.firstChild + i);
            fuse_lowlevel_notify_inval_entry(session_, FUSE_ROOT_ID, child.name.data(), child.name.size());
            if (child.versions != 0) {
                const std::string versions = std::string(child.name) + kVersionsSuffix;
                fuse_lowlevel_notify_inval_entry(session_, FUSE_ROOT_ID, versions.data(), versions.size());
            }
        }
        fuse_lowlevel_notify_inval_inode(session_, FUSE_ROOT_ID, 0, 0);
    }

    void log(const std::string& message) const {
        if (mounted_.logFailures) std::cerr << "kestran-db mount: " + printable(mounted_.codec, message) + "\n";
    }

    fuse_session* session_;
    MountedInstallation& mounted_;
    InstallationChoice choice_;
    const MountOptions& options_;
    const kestran::installation::ShownNames names_;
    std::optional<std::vector<kestran::installation::ArchiveFile>> failedWith_;  // the archives of a failed load
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything above is in place
};

// Without -f the command returns once the mount answers, as mount(8) does, and the
// work goes on in a child process of a session of its own. A mount that does not start
// (libfuse refuses an option as the kernel's session begins, say) fails the command
// then: libfuse's reason reaches this standard error, which the child keeps until the
// command has returned, and then points at /dev/null.
//
// Gives the exit status in the parent, and nothing in the child, which goes on serving.
std::optional<int> detachOnceMounted(const std::string& point) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw Failure(FailureKind::Invalid, std::string("cannot go to the background: ") + std::strerror(errno));
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = ::fork();
    if (child < 0)
        throw Failure(FailureKind::Invalid, std::string("cannot go to the background: ") + std::strerror(errno));
    if (child == 0) {
        ::close(ready[1]);
        ::setsid();
        // As a daemon does: no directory of the user's stays busy (the installation's
        // paths are absolute, see withAbsoluteRoot).
        [[maybe_unused]] const int left = ::chdir("/");
        // Once the parent has returned (or gone), the standard streams go nowhere.
        std::thread([fd = ready[0]] {
            char done = 0;
            while (::read(fd, &done, 1) < 0 && errno == EINTR) {
            }
            ::close(fd);
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null < 0) return;
            for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, stream);
            ::close(null);
        }).detach();
        return std::nullopt;
    }
    ::close(ready[0]);
    // The mount answers once a stat of its root goes through the new session; one that
    // failed to start makes the child end (or the stat fail with ENOTCONN until it does).
    int status = kExitFailure;
    for (int tries = 0; tries < 60 * 50; ++tries) {
        int childStatus = 0;
        if (::waitpid(child, &childStatus, WNOHANG) == child) {
            std::cerr << "kestran-db mount: the mount did not start (the reason is above)\n";
            ::close(ready[1]);
            return kExitFailure;
        }
        struct stat root {};
        if (isMountRoot(point) && ::stat(point.c_str(), &root) == 0) {
            status = kExitOk;
            break;
        }
        ::usleep(20 * 1000);
    }
    if (status != kExitOk) {
        std::cerr << "kestran-db mount: the mount did not answer in a minute; it was stopped\n";
        ::kill(child, SIGTERM);
    } else {
        const char done = 'R';
        (void)::write(ready[1], &done, 1);
    }
    ::close(ready[1]);
    return status;
}

}  // namespace

bool mountAvailable() { return true; }

int serveMount(const InstallationChoice& choice, const MountOptions& options, const std::string& mountPoint) {
    const InstallationChoice absolute = withAbsoluteRoot(choice);
    const std::string point = checkMountPoint(mountPoint, absolute);
    const LoadedInstallation installation = loadChosenInstallation(absolute);
    const kestran::installation::ShownNames names(options.nameCodec.value_or(NameCodec::byDefault()), kMaxShownName);
    auto first = std::make_shared<const MountGeneration>(installation.db, installation.top(), names, options.versions,
                                                         options.cacheBytes, 0);
    reportLeftOut(first->tree, installation);
    // Every open of a stored member holds its archive open: take as many descriptors as
    // the system lets this process have, not the shell's default soft limit.
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    MountedInstallation mounted(std::move(first), ::getuid(), ::getgid(), platform::currentTime(), options.foreground,
                                installation.codec);

    if (!options.foreground) {
        if (const std::optional<int> parentStatus = detachOnceMounted(point)) return *parentStatus;
    }
    std::vector<std::string> fuseOptions{"ro", "default_permissions", "fsname=kestran-db", "subtype=kestran-db"};
    fuseOptions.insert(fuseOptions.end(), options.fuseOptions.begin(), options.fuseOptions.end());
    Session session({"kestran-db", "-o", joinFuseOptions(fuseOptions)}, mounted);
    session.mount(point);
    std::cout.flush();
    std::cerr.flush();
    // After the fork to the background, which keeps no thread: stopped before the
    // session goes.
    const Reloader reloader(session.get(), mounted, absolute, options);
    const int status = session.loop();
    // A signal ends the loop as the way to stop; anything else is a failure of the
    // connection to the kernel.
    return status < 0 ? kExitFailure : kExitOk;
}

}  // namespace kestran::cli
