// kestran-db mount, mounted for real: the built tool serves an installation the archive
// writer makes, and the tests look at it as any program would (find, stat, read,
// extended attributes), then unmount it.
//
// Where this machine cannot mount (no /dev/fuse, no fusermount3, or mounting refused)
// every test says SKIPPED with the reason. No test can hang: every mount has a watchdog
// that kills its server and detaches it when a test runs too long, and every server dies
// with the test process (and then unmounts); ctest's time limit ends the rest.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_builder.h"
#include "support/bytes.h"
#include "support/file_times.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"

namespace kestran::cli {
namespace {

namespace fs = boost::filesystem;
using kestran::testing::ArchiveBuilder;
using kestran::testing::Bytes;
using kestran::testing::bytesOf;
using kestran::testing::readFileText;
using kestran::testing::textOf;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Three archive times, each one a month apart, so that every stat and listing check can tell which
// archive supplied an entry by its modification time alone.
constexpr std::time_t kTimeA = 1714564800;  // 2024-05-01T12:00:00Z
constexpr std::time_t kTimeB = 1717243200;  // 2024-06-01T12:00:00Z
constexpr std::time_t kTimeC = 1719835200;  // 2024-07-01T12:00:00Z

const std::string kPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2.txt";                              // Привет.txt in CP1251
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";  // Привет.txt
// The member stored as half/half.txt keeps its slash as part of one name, which a directory entry
// cannot hold, so the mount lists it at the top under this shown name, and the tests read it
// there.
const std::string kHalf = "half\xEF\xBC\x8Fhalf.txt";                                    // half/half.txt shown

// How long a mount may take to appear or go, and a whole test.
constexpr auto kMountWait = 30s;
// Longer than any one test should run: when it passes with the mount still up, the watchdog kills
// the server rather than letting a stuck request hang the test.
constexpr auto kWatchdog = 120s;

// Bytes that compress well: each run of 32 bytes repeats one value, and the value steps through 8
// values before wrapping. With seed 0x20, bytes 0..31 are 0x20, 32..63 are 0x21, and 256 is 0x20
// again. Every 64 KiB adds one more, so byte 65536 is 0x21.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + (i / 32) % 8 + (i >> 16));
    return bytes;
}

// Each byte is the top 8 bits of the seed after one more multiply-add step, so the same seed
// always gives the same incompressible-looking bytes.
Bytes noise(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

// True when the exact path appears as the mount point of any line in this process's mount table. A
// directory below a mount point does not count.
bool isMounted(const fs::path& point) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // In each mountinfo line the fifth field is the mount point, so the first four fields are
        // read only to skip them.
        fields >> id >> parent >> device >> root >> mountPoint;
        if (mountPoint == point.string()) return true;
    }
    return false;
}

// Polls every 10 ms until done() holds and then returns true. It returns false once the limit has
// passed with done() still false. The check runs before each deadline test, so a predicate that is
// already true returns at once, even with a zero limit.
template <typename Predicate>
bool waitFor(Predicate done, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The full path of the first executable file of that name in PATH. execv does no search itself, so
// every program a Child starts needs a full path.
std::optional<std::string> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // Without PATH the search falls back to the two usual binary directories.
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A program started with exactly these arguments (no shell), its output in files. With
// dieWithParent it gets SIGTERM when the test process ends, whatever ends it.
class Child {
public:
    // Forks at once. A failed fork leaves pid_ at -1, so started() and running() are false and
    // every other call does nothing.
    Child(const std::vector<std::string>& args, const fs::path& out, const fs::path& err, bool dieWithParent) {
        std::vector<std::string> texts = args;
        std::vector<char*> argv;
        // argv points into this copy of args, which lives until the constructor returns, after
        // execv in the child.
        for (std::string& t : texts) argv.push_back(t.data());
        argv.push_back(nullptr);
        const std::string outPath = out.string();
        const std::string errPath = err.string();
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The death signal is armed only after fork. If the parent had already ended before
            // prctl ran, getppid no longer matches, and the child quits rather than outlive it.
            // Exit status 126 marks any setup failure, and 127 marks a failed execv.
            if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)) ::_exit(126);
            const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The output files are opened in the child, so each run truncates them, and the
            // parent's descriptors stay as they were.
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Kills and reaps any child still running, so no test leaves a process or a zombie behind.
    ~Child() { kill(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Reaps the child without blocking when it has ended, so a dead server reads as not running at
    // once.
    bool running() {
        poll();
        return pid_ > 0;
    }
    // The exit status (-1 when a signal ended it), or nothing when it is still running.
    std::optional<int> wait(Clock::duration limit) {
        waitFor([this] { return !running(); }, limit);
        return pid_ > 0 ? std::nullopt : std::optional<int>(status_);
    }
    // Only SIGKILL is waited for here, since it cannot be caught. Other signals let the child shut
    // down in its own time, and wait() or poll() reaps it later.
    void kill(int signal) {
        if (!running()) return;
        ::kill(pid_, signal);
        // After a SIGKILL, status_ is not updated, so a later wait() reports whatever status_
        // held, -1 unless an earlier poll had set it.
        if (signal == SIGKILL) {
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
            pid_ = -1;
        }
    }

private:
    // pid_ goes to -1 only once the child is reaped, and that is the one state change that
    // running() and wait() look at.
    void poll() {
        if (pid_ <= 0) return;
        int wstatus = 0;
        if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
            // A normal exit keeps its exit code; an end by signal records -1.
            status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    int status_ = -1;
};

// A command run to its end (fusermount3, kestran-db): the tests' one program runner.
using CommandRun = kestran::testing::ProgramRun;

// Runs a program to its end, with the scratch folder as its working place, and collects its
// status, stdout and stderr.
CommandRun run(const std::vector<std::string>& args, const fs::path& scratch) {
    return kestran::testing::runProgram(args, scratch.string());
}

// Dereferences the search result without a check. This relies on whyMountingIsNotPossible having
// found fusermount3 before any test mounts. With lazy, -z detaches the mount even while files in
// it are still open.
CommandRun unmountCommand(const fs::path& point, const fs::path& scratch, bool lazy = false) {
    std::vector<std::string> args{*onPath("fusermount3"), "-u"};
    if (lazy) args.push_back("-z");
    args.push_back(point.string());
    return run(args, scratch);
}

// One kestran-db mount -f, started and waited for; unmounted when it goes.
class Mount {
public:
    // The server runs in the foreground with -f as a Child that dies with the test process. The
    // constructor returns once the mount shows up, once the server ends, or after kMountWait.
    Mount(const fs::path& point, const std::vector<std::string>& options, const fs::path& scratch)
        : point_(point), scratch_(scratch) {
        std::vector<std::string> args{KESTRAN_DB_EXECUTABLE, "mount", "-f", point.string()};
        args.insert(args.end(), options.begin(), options.end());
        // Each Mount gets its own numbered log files, so several mounts in one process never
        // overwrite each other's output.
        const std::string id = std::to_string(counter_++);
        err_ = scratch / ("mount-" + id + ".err");
        server_ = std::make_unique<Child>(args, scratch / ("mount-" + id + ".out"), err_, true);
        // The second isMounted check makes a server that exited early count as not ready, even
        // though waitFor returned true for it.
        ready_ = waitFor([this] { return isMounted(point_) || !server_->running(); }, kMountWait) && isMounted(point_);
        // The watchdog is started last, after the fields it reads are set.
        watchdog_ = std::thread([this] { watch(); });
    }
    ~Mount() {
        // A server that ends badly (a sanitizer's report, say) fails the test that ran it.
        if (server_->running() && isMounted(point_)) {
            // A nullopt status, meaning a server still running after kMountWait, also differs from
            // 0 and counts as a failure.
            const std::optional<int> status = unmount();
            if (status != 0) ADD_FAILURE() << "the server at " << point_ << " did not end cleanly: " << errors();
        }
        // A no-op when the clean unmount already reaped the server. Otherwise it ends a server
        // that was not mounted or did not stop.
        server_->kill(SIGKILL);
        // A mount whose server is gone, such as one after stop(SIGKILL), is still in the mount
        // table. A lazy unmount clears it so the next test can use the same point.
        if (isMounted(point_)) unmountCommand(point_, scratch_, true);
        {
            // finished_ is set under the mutex, so the watchdog's predicate cannot miss the
            // wake-up that follows.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        watchdog_.join();
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool ready() const { return ready_; }
    std::string errors() const { return readFileText(err_); }

    // fusermount3 -u, then the server's exit status.
    std::optional<int> unmount() {
        // The status of fusermount3 is ignored; the server's own exit status decides the result.
        unmountCommand(point_, scratch_);
        return server_->wait(kMountWait);
    }
    // Returns the server's exit status, or -1 when a signal ended it or when SIGKILL reaped it
    // here.
    std::optional<int> stop(int signal) {
        server_->kill(signal);
        return server_->wait(kMountWait);
    }

private:
    // A test that runs far too long has a server that stopped answering: killing it
    // makes every request still waiting fail, so the test fails instead of hanging.
    void watch() {
        // wait_for returns true as soon as the destructor sets finished_. A false result means
        // kWatchdog passed with the mount still held by this test.
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, kWatchdog, [this] { return finished_; })) return;
        ADD_FAILURE() << "the mount at " << point_ << " stopped answering; its server was killed";
        server_->kill(SIGKILL);
        unmountCommand(point_, scratch_, true);
    }

    // Shared by all mounts in the process and atomic, so the log names stay unique even when
    // mounts are made from several threads.
    static inline std::atomic<int> counter_{0};
    fs::path point_;
    fs::path scratch_;
    fs::path err_;
    std::unique_ptr<Child> server_;
    bool ready_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread watchdog_;
};

// error is 0 when the whole file was read, and bytes then holds everything up to end of file.
struct ReadResult {
    int error = 0;  // the errno of the open or read that failed
    std::string bytes;
};

// Opens, reads in 64 KiB pieces until a zero-length read, and closes again. A failed open returns
// its errno with no bytes, while a failed read keeps the bytes read before it.
ReadResult readAll(const fs::path& path) {
    ReadResult result;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {errno, {}};
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // errno is saved before close can change it.
        if (got < 0) {
            result.error = errno;
            break;
        }
        if (got == 0) break;
        result.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

// A file opened now and read later, as a program holding it open does.
class OpenedFile {
public:
    // Opening in the constructor pins the file as the first load served it, so later reads test
    // what happens to a handle that outlives a change to its archive.
    explicit OpenedFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
    ~OpenedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Everything from the start; the errno of the read that failed, if one did.
    ReadResult readAll() const {
        ReadResult result;
        char buffer[65536];
        // pread with its own offset always starts at 0 and ignores the descriptor's position.
        // Every call therefore reads the whole file again, and repeated calls give comparable
        // results.
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
            if (got < 0) return {errno, result.bytes};
            if (got == 0) return result;
            result.bytes.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
    }

private:
    int fd_;
};

// The names in the order readdir returns them, without . and .. entries. A directory that cannot
// be opened yields an empty list, just like an empty one.
std::vector<std::string> listNames(const fs::path& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// nullopt on any failure, with errno left as getxattr set it, for example ENODATA for an absent
// name or ERANGE for a value over 4096 bytes.
std::optional<std::string> attribute(const fs::path& path, const char* name) {
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// Why this machine cannot mount, or nothing when it can: asked once, by mounting an
// installation without archives.
std::optional<std::string> whyMountingIsNotPossible() {
    // Worked out once per process in a static, so one probe mount serves every test.
    static const std::optional<std::string> why = []() -> std::optional<std::string> {
        if (::access("/dev/fuse", F_OK) != 0) return std::string("/dev/fuse is absent");
        const int fd = ::open("/dev/fuse", O_RDWR);
        if (fd < 0) return "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
        ::close(fd);
        if (!onPath("fusermount3")) return std::string("fusermount3 is not installed");
        const kestran::testing::TempFolder folder("kestran-mount-probe");
        const fs::path root = fs::path(folder.path().string()) / "root";
        const fs::path point = fs::path(folder.path().string()) / "mnt";
        fs::create_directories(root);
        fs::create_directories(point);
        // The probe is a real Mount, so its destructor unmounts it and joins its watchdog before
        // this lambda returns.
        const Mount probe(point, {"--root", root.string(), "--version-code", "0"}, folder.path().string());
        if (probe.ready()) return std::nullopt;
        const std::string errors = probe.errors();
        for (const char* refusal :
             {"Operation not permitted", "Permission denied", "fuse: device not found", "fusermount3: mount failed"}) {
            if (errors.find(refusal) != std::string::npos) return "mounting is not permitted here: " + errors;
        }
        // A failure that matches no refusal phrase does not skip the tests, so they run and show
        // the error themselves.
        return std::nullopt;  // some other failure: the tests will show it
    }();
    return why;
}

// The installation: a.db0, then b.db1 overriding a.txt and textures\wall.dds, then
// tail.db2, whose files the tests truncate or remove. Archives lie in the root
// (VersionCode 0).
class MountTest : public ::testing::Test {
protected:
    // A skip here ends the test before its body runs. Called again from within a test, it builds
    // the archives afresh in the same folders.
    void SetUp() override {
        // Each skipped test reports the same reason, since the probe runs only once.
        if (const std::optional<std::string> why = whyMountingIsNotPossible()) GTEST_SKIP() << "SKIPPED: " << *why;
        root = scratch / "game";
        point = scratch / "mnt";
        fs::create_directories(root);
        fs::create_directories(point);
        ArchiveBuilder a(0);
        // Readers of the tree see these archives merged in file name order, and a later archive's
        // copy of a path wins over an earlier one's.
        a.storedFile("a.txt", bytesOf("alpha"))
            .compressedFile("textures\\wall.dds", pattern(3000, 0x20))
            .storedFile("config\\system.ltx", bytesOf("width=1024\r\n"))
            .compressedFile("big\\packed.bin", packed)
            .storedFile("big\\stored.bin", stored)
            .storedFile(kPrivet, bytesOf("privet"))
            .storedFile("half/half.txt", bytesOf("slash"))
            // A packed member whose stored bytes (the archive's first 64) do not unpack.
            .record({"broken.bin", 5000, 64, 0, 0});
        // The archive's write time becomes the time the mount shows for the entries it supplies.
        writeArchive(a, "a.db0", kTimeA);
        ArchiveBuilder b(0);
        b.storedFile("a.txt", bytesOf("alpha, newer"))
            .storedFile("textures\\wall.dds", wall)
            .directory("levels")
            .compressedFile("levels\\l01\\level.dat", level);
        writeArchive(b, "b.db1", kTimeB);
        ArchiveBuilder c(0);
        c.storedFile("tail\\stored.bin", tailStored).compressedFile("tail\\packed.bin", tailPacked);
        writeArchive(c, "tail.db2", kTimeC);
    }

    // The time is set after the write, since writing the file would otherwise replace it.
    void writeArchive(const ArchiveBuilder& builder, const std::string& name, std::time_t time) {
        builder.write((root / name).string());
        kestran::testing::setLastWriteTime((root / name).string(), time);
    }

    // The options that pick this installation. mount() appends them after any -o options, and some
    // tests use them on their own for tool runs.
    std::vector<std::string> selection() const { return {"--root", root.string(), "--version-code", "0"}; }

    // A failed start is reported but does not stop the test. Each caller asserts ready() itself
    // before using the mount point.
    std::unique_ptr<Mount> mount(std::vector<std::string> options = {}) {
        const std::vector<std::string> chosen = selection();
        options.insert(options.end(), chosen.begin(), chosen.end());
        // The Mount is on the heap because it can be neither copied nor moved, and tests hold it
        // for as long as they use the mount.
        auto m = std::make_unique<Mount>(point, options, scratch);
        EXPECT_TRUE(m->ready()) << m->errors();
        return m;
    }

    CommandRun tool(std::vector<std::string> args) const {
        args.insert(args.begin(), KESTRAN_DB_EXECUTABLE);
        return run(args, scratch);
    }

    // At 3 MiB and 2 MiB, these two are large enough to span many 64 KiB reads. The noise stays
    // about its own size when stored, while the pattern shrinks when packed.
    const Bytes packed = pattern(3u << 20, 0x10);
    const Bytes stored = noise(2u << 20, 5);
    const Bytes wall = pattern(4000, 0x40);
    const Bytes level = pattern(2500, 0x60);
    const Bytes tailStored = noise(300000, 9);
    const Bytes tailPacked = pattern(300000, 0x30);
    // folder is declared before scratch, so it is constructed first, and scratch can take its
    // path.
    kestran::testing::TempFolder folder{"kestran-mount-test"};
    fs::path scratch{folder.path().string()};
    fs::path root;
    fs::path point;
};

TEST_F(MountTest, FindAndStatShowTheMergedTreeAndEveryFileHasTheBytesExtractGives) {
    const auto m = mount();
    ASSERT_TRUE(m->ready());
    const std::string uid = std::to_string(::getuid());
    // Builds one expected line of find's output: type, octal mode, link count, size, three times,
    // owner uid and relative path. The three times are all the archive's time, and the owner is
    // always the user running the test.
    auto line = [&](const char* type, const std::string& mode, int links, std::size_t size, std::time_t time,
                    const std::string& path) {
        const std::string t = std::to_string(time);
        return std::string(type) + " " + mode + " " + std::to_string(links) + " " + std::to_string(size) + " " + t +
               " " + t + " " + t + " " + uid + " " + path + "\n";
    };
    // In the tree's order; directories no record names have the first archive's time.
    const std::string expected =
        line("d", "755", 7, 0, kTimeA, "") + line("f", "644", 1, 12, kTimeB, "a.txt") +
        line("d", "755", 2, 0, kTimeA, "big") + line("f", "644", 1, packed.size(), kTimeA, "big/packed.bin") +
        line("f", "644", 1, stored.size(), kTimeA, "big/stored.bin") + line("f", "644", 1, 5000, kTimeA, "broken.bin") +
        line("d", "755", 2, 0, kTimeA, "config") + line("f", "644", 1, 12, kTimeA, "config/system.ltx") +
        line("f", "644", 1, 5, kTimeA, kHalf) + line("d", "755", 3, 0, kTimeB, "levels") +
        line("d", "755", 2, 0, kTimeA, "levels/l01") +
        line("f", "644", 1, level.size(), kTimeB, "levels/l01/level.dat") + line("d", "755", 2, 0, kTimeA, "tail") +
        line("f", "644", 1, tailPacked.size(), kTimeC, "tail/packed.bin") +
        line("f", "644", 1, tailStored.size(), kTimeC, "tail/stored.bin") + line("d", "755", 2, 0, kTimeA, "textures") +
        line("f", "644", 1, wall.size(), kTimeB, "textures/wall.dds") + line("f", "644", 1, 6, kTimeA, kPrivetUtf8);
    // Directory link counts follow the usual rule of 2 plus one per subdirectory. The top has 7
    // because it holds big, config, levels, tail and textures, and levels has 3 because it holds
    // l01.
    const CommandRun find =
        run({*onPath("find"), point.string(), "-printf", "%y %m %n %s %Ts %As %Cs %U %P\\n"}, scratch);
    EXPECT_EQ(find.status, 0) << find.err;
    EXPECT_EQ(find.out, expected);

    // Inode numbers: one each, the top's is 1, and the same at every look.
    const CommandRun first = run({*onPath("find"), point.string(), "-printf", "%i %P\\n"}, scratch);
    const CommandRun second = run({*onPath("find"), point.string(), "-printf", "%i %P\\n"}, scratch);
    EXPECT_EQ(first.out, second.out);
    std::set<std::string> numbers;
    std::istringstream lines(first.out);
    for (std::string number, rest; lines >> number && std::getline(lines, rest);) numbers.insert(number);
    // 18 distinct numbers, one for each line find printed: the top itself, 5 directories at the
    // top, levels/l01, and 11 files.
    EXPECT_EQ(numbers.size(), 18u);
    struct stat top {};
    ASSERT_EQ(::stat(point.c_str(), &top), 0);
    // The mount's top directory is numbered 1, the number FUSE reserves for the root.
    EXPECT_EQ(top.st_ino, 1u);

    // Every file's bytes against extract's copy (which refuses the name with "/" and
    // fails on the damaged member; both are checked on their own).
    const fs::path out = scratch / "extracted";
    const CommandRun extract =
        tool({"extract", "/", "-o", out.string(), "--root", root.string(), "--version-code", "0"});
    // Status 1 is expected because extract refuses half/half.txt and fails on broken.bin, while it
    // still writes every other file.
    EXPECT_EQ(extract.status, 1) << extract.err;
    std::size_t compared = 0;
    for (fs::recursive_directory_iterator it(out), end; it != end; ++it) {
        if (!fs::is_regular_file(it->status())) continue;
        // The path below the output folder; the +1 skips the separator after the folder.
        std::string relative = it->path().string().substr(out.string().size() + 1);
        // extract writes this name with its stored bytes, while the mount shows it re-encoded, so
        // the lookup below uses the shown name.
        if (relative == kPrivet) relative = kPrivetUtf8;
        const ReadResult got = readAll(point / relative);
        EXPECT_EQ(got.error, 0) << relative;
        EXPECT_TRUE(got.bytes == readFileText(it->path())) << relative;
        ++compared;
    }
    // Nine files compared: a.txt, wall.dds, system.ltx, both big files, the renamed one, level.dat
    // and both tail files. half/half.txt and broken.bin are left out, since extract produces
    // neither.
    EXPECT_EQ(compared, 9u);
    EXPECT_EQ(readAll(point / kHalf).bytes, "slash");
}

TEST_F(MountTest, EightThreadsReadAtRandomOffsetsAndGetTheRightBytes) {
    // The test needs a cache smaller than the packed file, so that the packed file is unpacked
    // again while other threads read it.
    const auto m = mount({"-o", "cache_size=1"});  // smaller than big/packed.bin
    ASSERT_TRUE(m->ready());
    struct File {
        const char* path;
        const Bytes* bytes;
        int sharedFd;
    };
    std::vector<File> files{{"big/packed.bin", &packed, -1},
                            {"big/stored.bin", &stored, -1},
                            {"textures/wall.dds", &wall, -1},
                            {"tail/packed.bin", &tailPacked, -1}};
    // One descriptor per file is shared by all eight threads, and each thread also opens its own.
    for (File& f : files) {
        f.sharedFd = ::open((point / f.path).c_str(), O_RDONLY);
        ASSERT_GE(f.sharedFd, 0) << f.path;
    }
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the thread's number, so a failing run repeats with the same reads.
            std::mt19937 random(t);
            std::vector<int> own;
            for (const File& f : files) own.push_back(::open((point / f.path).c_str(), O_RDONLY));
            std::vector<std::uint8_t> buffer(300000);
            for (int i = 0; i < 200; ++i) {
                const std::size_t which = random() % files.size();
                const File& f = files[which];
                const std::size_t size = f.bytes->size();
                // Up to 1000 bytes past the end, so some reads start at or after end of file and
                // must return 0 bytes.
                const std::size_t offset = random() % (size + 1000);
                const std::size_t length = 1 + random() % buffer.size();
                // Each thread alternates between the shared and its own descriptor, and
                // neighbouring threads start on opposite ones.
                const int fd = (i + t) % 2 == 0 ? f.sharedFd : own[which];
                const ssize_t got = ::pread(fd, buffer.data(), length, static_cast<off_t>(offset));
                // For size 3000, offset 2900 and length 500, the read should get 100 bytes. Any
                // offset of 3000 or more should get 0.
                const std::size_t expected = offset >= size ? 0 : std::min(length, size - offset);
                ++reads;
                // std::min keeps the compared iterator inside the file's bytes when an offset lies
                // past its end.
                if (got < 0 || static_cast<std::size_t>(got) != expected ||
                    !std::equal(buffer.begin(), buffer.begin() + got, f.bytes->begin() + std::min(offset, size))) {
                    ++wrong;
                }
            }
            for (const int fd : own) ::close(fd);
        });
    }
    for (auto& thread : threads) thread.join();
    for (const File& f : files) ::close(f.sharedFd);
    // 8 threads each make 200 reads, for 1600 in all.
    EXPECT_EQ(reads, 1600);
    EXPECT_EQ(wrong, 0);
}

TEST_F(MountTest, ExtendedAttributesNameTheWinningArchiveAndEveryHolder) {
    const auto m = mount();
    ASSERT_TRUE(m->ready());
    const std::string a = (root / "a.db0").string();
    const std::string b = (root / "b.db1").string();
    // archive names the winning copy's archive. archives names every holder, one per line, winner
    // first, so a.txt lists b.db1 before a.db0.
    const struct {
        const char* path;
        std::string archive;
        std::string archives;
    } cases[] = {
        {"a.txt", b, b + "\n" + a},
        {"textures/wall.dds", b, b + "\n" + a},
        {"config/system.ltx", a, a},
        {"levels", b, b},
        {"tail/stored.bin", (root / "tail.db2").string(), (root / "tail.db2").string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attribute(point / c.path, "user.kestran.archive"), c.archive) << c.path;
        EXPECT_EQ(attribute(point / c.path, "user.kestran.archives"), c.archives) << c.path;
        char names[256];
        // The list is the two names, each ended by a NUL. "user.kestran.archive" is 20 characters
        // and "user.kestran.archives" is 21, so with two NULs the list is 43 bytes.
        const ssize_t size = ::listxattr((point / c.path).c_str(), names, sizeof names);
        EXPECT_EQ(std::string(names, size > 0 ? static_cast<std::size_t>(size) : 0),
                  std::string("user.kestran.archive\0user.kestran.archives\0", 43))
            << c.path;
    }
    // An unknown name gives nullopt, and errno, checked next, is still what getxattr set.
    EXPECT_FALSE(attribute(point / "a.txt", "user.other"));
    EXPECT_EQ(errno, ENODATA);
    char small[4];
    EXPECT_EQ(::getxattr((point / "a.txt").c_str(), "user.kestran.archive", small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);
    // A zero-size query returns the value's length, here the full path of b.db1.
    EXPECT_EQ(::getxattr((point / "a.txt").c_str(), "user.kestran.archive", nullptr, 0),
              static_cast<ssize_t>(b.size()));
}

TEST_F(MountTest, VersionsShowEveryCopyFromTheLowestPriorityUpWithItsOwnTime) {
    {
        const auto plain = mount();
        ASSERT_TRUE(plain->ready());
        // Without -o versions, no .versions directory is served.
        EXPECT_EQ(readAll(point / "a.txt.versions/1").error, ENOENT);
    }
    const auto m = mount({"-o", "versions"});
    ASSERT_TRUE(m->ready());
    // The .versions directories stay out of the listing but are found when named.
    const std::vector<std::string> top = listNames(point);
    EXPECT_EQ(std::count_if(top.begin(), top.end(),
                            [](const std::string& n) { return n.find(".versions") != std::string::npos; }),
              0);
    // Copies are numbered from the lowest priority up, so 1 is a.db0's and the highest number is
    // the winner's.
    EXPECT_EQ(listNames(point / "a.txt.versions"), (std::vector<std::string>{"1", "2"}));
    struct stat st {};
    ASSERT_EQ(::stat((point / "textures/wall.dds.versions").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The modes a copy ought to have (cp -r keeps them); the mount is read-only anyway.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((point / "a.txt.versions/1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const struct {
        const char* path;
        std::string bytes;
        std::time_t time;
    } cases[] = {
        {"a.txt.versions/1", "alpha", kTimeA},
        {"a.txt.versions/2", "alpha, newer", kTimeB},
        {"textures/wall.dds.versions/1", textOf(pattern(3000, 0x20)), kTimeA},
        {"textures/wall.dds.versions/2", textOf(wall), kTimeB},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::stat((point / c.path).c_str(), &st), 0) << c.path;
        EXPECT_EQ(st.st_mtime, c.time) << c.path;
        EXPECT_EQ(static_cast<std::size_t>(st.st_size), c.bytes.size()) << c.path;
        EXPECT_TRUE(readAll(point / c.path).bytes == c.bytes) << c.path;
    }
    // Each numbered copy names its own archive, not the winner's.
    EXPECT_EQ(attribute(point / "a.txt.versions/1", "user.kestran.archive"), (root / "a.db0").string());
    EXPECT_EQ(readAll(point / "a.txt.versions/3").error, ENOENT);
    // A path held by one archive has no .versions directory at all.
    EXPECT_EQ(readAll(point / "config/system.ltx.versions/1").error, ENOENT);  // one copy only
}

TEST_F(MountTest, ADamagedMemberFailsWithEioAndEverythingElseIsServedOn) {
    const CommandRun extract = tool(
        {"extract", "broken.bin", "-o", (scratch / "out").string(), "--root", root.string(), "--version-code", "0"});
    ASSERT_EQ(extract.status, 1) << "the member is meant to be damaged";
    const auto m = mount();
    ASSERT_TRUE(m->ready());
    // Read twice to show that the failure repeats and is not replaced by bytes left over from the
    // first attempt.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(readAll(point / "broken.bin").error, EIO);
    EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
    EXPECT_TRUE(readAll(point / "big/packed.bin").bytes == textOf(packed));
    // The server's log names the member it could not unpack.
    EXPECT_NE(m->errors().find("broken.bin"), std::string::npos) << m->errors();
}

// Files a program holds open while their archive shrinks or goes: reads fail with EIO,
// never with a crash; the rest is served on.
// Once the mount has loaded again, a removed archive's files are gone from it.
TEST_F(MountTest, AnArchiveThatShrinksOrGoesGivesEioAndNoCrash) {
    // The first pass truncates tail.db2 and the second removes it; each pass builds the archives
    // and mounts again.
    for (const bool truncate : {true, false}) {
        SCOPED_TRACE(truncate ? "truncated" : "removed");
        // The previous pass's mount is already destroyed here, since m went out of scope at the
        // end of the loop body.
        SetUp();  // the archive afresh
        const auto m = mount();
        ASSERT_TRUE(m->ready());
        auto storedOpen = std::make_unique<OpenedFile>(point / "tail/stored.bin");
        auto packedOpen = std::make_unique<OpenedFile>(point / "tail/packed.bin");
        const OpenedFile& storedFile = *storedOpen;
        const OpenedFile& packedFile = *packedOpen;
        ASSERT_TRUE(storedFile.isOpen() && packedFile.isOpen());
        if (truncate) {
            // 4096 bytes is far short of the 600000 bytes of members, so both open files now point
            // past the archive's end.
            fs::resize_file(root / "tail.db2", 4096);
        } else {
            fs::remove(root / "tail.db2");
        }
        EXPECT_EQ(storedFile.readAll().error, EIO);
        EXPECT_EQ(packedFile.readAll().error, EIO);
        EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
        if (!truncate) {
            // Only removal makes the tree change. The mount loads again on its own, so the test
            // polls for the tail directory to disappear.
            EXPECT_TRUE(waitFor([&] { return !fs::exists(point / "tail"); }, 10s)) << m->errors();
            EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
        }
        // The open files are closed first, because fusermount3 -u refuses a mount with files still
        // open in it.
        storedOpen.reset();
        packedOpen.reset();
        EXPECT_EQ(m->unmount(), 0);
    }
}

// A modder rebuilds an archive while it is mounted. Files opened before hold the offsets
// of the first load, which point into other data now: their reads fail with EIO and the
// log says why, never another member's bytes. The mount loads the installation again
// and serves the rebuilt archive: new names at the top and below, new bytes, the
// listing of the top renewed; unchanged archives are served on throughout.
TEST_F(MountTest, AnArchiveRebuiltSinceTheMountIsLoadedAgainAndOldOpensGiveEio) {
    for (const bool renamedOver : {false, true}) {
        SCOPED_TRACE(renamedOver ? "renamed over" : "rebuilt in place");
        SetUp();
        // With no cache, every read goes to the archive file, so old handles cannot be served from
        // memory.
        const auto m = mount({"-o", "cache_size=0"});
        ASSERT_TRUE(m->ready());
        EXPECT_EQ(listNames(point / "tail").size(), 2u);
        EXPECT_FALSE(fs::exists(point / "added.txt"));  // the kernel may remember this
        auto storedOpen = std::make_unique<OpenedFile>(point / "tail/stored.bin");
        auto packedOpen = std::make_unique<OpenedFile>(point / "tail/packed.bin");
        const OpenedFile& storedFile = *storedOpen;
        const OpenedFile& packedFile = *packedOpen;
        ASSERT_TRUE(storedFile.isOpen() && packedFile.isOpen());

        ArchiveBuilder rebuilt(0);
        rebuilt.storedFile("added.txt", bytesOf("added"))
            .compressedFile("tail\\packed.bin", tailPacked)
            .storedFile("tail\\stored.bin", tailStored)
            .storedFile("tail\\new.bin", bytesOf("new"));
        // In place, the new bytes replace the old ones in the same file. Renamed over, a new file
        // takes the old name while the old one lives on until closed.
        const std::string written = renamedOver ? "rebuilt.tmp" : "tail.db2";
        // The later time gives the rebuilt archive a write time different from the one the first
        // load saw.
        writeArchive(rebuilt, written, kTimeC + 60);
        if (renamedOver) fs::rename(root / written, root / "tail.db2");

        // The old handles fail before the reload as well as after it.
        EXPECT_EQ(storedFile.readAll().error, EIO);
        EXPECT_EQ(packedFile.readAll().error, EIO);
        // The kernel may have cached the earlier lookup of added.txt as absent, so the test polls
        // until the new load shows it.
        EXPECT_TRUE(waitFor([&] { return fs::exists(point / "added.txt"); }, 10s)) << m->errors();
        EXPECT_EQ(readAll(point / "added.txt").bytes, "added");
        EXPECT_EQ(readAll(point / "tail/new.bin").bytes, "new");
        EXPECT_EQ(readAll(point / "tail/stored.bin").bytes, textOf(tailStored));
        EXPECT_EQ(readAll(point / "tail/packed.bin").bytes, textOf(tailPacked));
        EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
        const std::vector<std::string> top = listNames(point);
        EXPECT_NE(std::find(top.begin(), top.end(), "added.txt"), top.end());
        // Three files in tail now: the two old ones and new.bin.
        EXPECT_EQ(listNames(point / "tail").size(), 3u);
        // Opened in the first load: still failing.
        EXPECT_EQ(storedFile.readAll().error, EIO);
        EXPECT_EQ(packedFile.readAll().error, EIO);
        EXPECT_NE(m->errors().find("tail.db2 changed since it was loaded"), std::string::npos) << m->errors();
        EXPECT_NE(m->errors().find("loaded again"), std::string::npos) << m->errors();
        storedOpen.reset();
        packedOpen.reset();
        EXPECT_EQ(m->unmount(), 0);
    }
}

// An archive caught half-written (or damaged) does not load: the mount goes on with the
// load before and says why, and loads again once the archive is whole.
TEST_F(MountTest, AFailedLoadAgainKeepsTheMountAsItWasUntilTheArchivesChangeAgain) {
    const auto m = mount();
    ASSERT_TRUE(m->ready());
    // An archive missing its last 8 bytes, which the mount must fail to load.
    Bytes half = ArchiveBuilder(0).storedFile("tail\\other.bin", bytesOf("other")).build();
    half.resize(half.size() - 8);
    kestran::testing::writeFile((root / "tail.db2").string(), half);
    EXPECT_TRUE(waitFor([&] { return m->errors().find("loading them again failed") != std::string::npos; }, 10s))
        << m->errors();
    EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
    // The failed load leaves the earlier tree in place: tail still has its two old files.
    EXPECT_EQ(listNames(point / "tail").size(), 2u);

    ArchiveBuilder whole(0);
    whole.storedFile("tail\\other.bin", bytesOf("other"));
    // The new write time marks this as another change, so the mount loads again and succeeds.
    writeArchive(whole, "tail.db2", kTimeC + 120);
    EXPECT_TRUE(waitFor([&] { return fs::exists(point / "tail/other.bin"); }, 10s)) << m->errors();
    EXPECT_EQ(readAll(point / "tail/other.bin").bytes, "other");
    EXPECT_EQ(m->unmount(), 0);
}

TEST_F(MountTest, UnmountingAndSignalsStopTheServerCleanly) {
    const struct {
        const char* how;
        int signal;  // 0: fusermount3 -u
    } cases[] = {{"fusermount3 -u", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto& c : cases) {
        // A fresh Mount in each pass. Its destructor finds the point already unmounted and only
        // reaps and joins.
        Mount m(point, selection(), scratch);
        ASSERT_TRUE(m.ready()) << c.how << ": " << m.errors();
        EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
        EXPECT_EQ(c.signal == 0 ? m.unmount() : m.stop(c.signal), 0) << c.how << ": " << m.errors();
        // Each way of stopping leaves nothing in the mount table.
        EXPECT_FALSE(isMounted(point)) << c.how;
        // Only the empty directory is left, as it was before the mount.
        EXPECT_TRUE(listNames(point).empty()) << c.how;  // the plain directory again
    }
}

TEST_F(MountTest, InTheBackgroundTheMountIsReadyWhenTheCommandReturns) {
    std::vector<std::string> args{"mount", point.string()};
    const std::vector<std::string> chosen = selection();
    args.insert(args.end(), chosen.begin(), chosen.end());
    // The server is no child of this process: should the test stop early, this takes
    // its mount away.
    struct Detach {
        // References to the test's own paths, valid here because the Detach object ends before the
        // test's fields do.
        const fs::path& point;
        const fs::path& scratch;
        ~Detach() {
            if (isMounted(point)) unmountCommand(point, scratch, true);
        }
    } detach{point, scratch};
    // Without -f, the command returns once the mount is ready, and the server lives on as no child
    // of this process.
    const CommandRun started = tool(args);
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_TRUE(isMounted(point));
    EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");
    EXPECT_EQ(unmountCommand(point, scratch).status, 0);
    // The background server is not this process's child, so the test can only watch the mount
    // table to see it go.
    EXPECT_TRUE(waitFor([&] { return !isMounted(point); }, kMountWait));

    // A session that fails as it begins (libfuse refuses max_read=1 then) fails the
    // command with libfuse's reason, instead of exit status 0 and no mount.
    std::vector<std::string> failing{"mount", "-o", "max_read=1", point.string()};
    failing.insert(failing.end(), chosen.begin(), chosen.end());
    const CommandRun refused = tool(failing);
    // The session fails as it starts, so the command exits 1 and passes libfuse's message on.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("maximum read size"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("kestran-db mount: the mount did not start"), std::string::npos) << refused.err;
    EXPECT_TRUE(waitFor([&] { return !isMounted(point); }, kMountWait));
}

TEST_F(MountTest, AMountPointThatCannotBeUsedIsRefusedWithAClearMessage) {
    const auto m = mount();
    ASSERT_TRUE(m->ready());
    kestran::testing::writeFile((scratch / "plain-file").string(), bytesOf("x"));
    fs::create_directories(scratch / "full");
    kestran::testing::writeFile((scratch / "full" / "kept.txt").string(), bytesOf("x"));
    fs::create_directories(root / "inside");
    // Each case holds a point and the message for it. root and a folder inside root are refused
    // because they lie in the installation's folder.
    const struct {
        fs::path point;
        const char* message;
    } cases[] = {
        {scratch / "missing", "does not exist"},     {scratch / "plain-file", "is not a directory"},
        {point, "is a mount point already"},         {scratch / "full", "is not empty"},
        {root, "lies in the installation's folder"}, {root / "inside", "lies in the installation's folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"mount", "-f", c.point.string()};
        const std::vector<std::string> chosen = selection();
        args.insert(args.end(), chosen.begin(), chosen.end());
        const CommandRun refused = tool(args);
        EXPECT_EQ(refused.status, 1) << c.point;
        // rfind at 0 checks that the message starts stderr, naming the point and then the reason.
        EXPECT_EQ(refused.err.rfind("kestran-db mount: the mount point " + c.point.string() + " " + c.message, 0), 0u)
            << refused.err;
        // Exactly one line of error output.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    }
    EXPECT_EQ(readAll(point / "a.txt").bytes, "alpha, newer");  // the first mount is untouched

    // A mount whose server was killed stays behind, not connected, until unmounted.
    const fs::path stalePoint = scratch / "stale";
    fs::create_directories(stalePoint);
    // A working mount whose server is then killed, leaving a mount that no longer answers.
    Mount stale(stalePoint, selection(), scratch);
    ASSERT_TRUE(stale.ready()) << stale.errors();
    // SIGKILL reaps the server at once. The mount stays in the table until this Mount's destructor
    // unmounts it lazily.
    stale.stop(SIGKILL);
    std::vector<std::string> args{"mount", "-f", stalePoint.string()};
    const std::vector<std::string> chosen = selection();
    args.insert(args.end(), chosen.begin(), chosen.end());
    const CommandRun refused = tool(args);
    EXPECT_EQ(refused.status, 1);
    // The refusal names this case as its own, apart from an active mount point.
    EXPECT_NE(refused.err.find("whose server has ended"), std::string::npos) << refused.err;
}

TEST_F(MountTest, NamesAreShownInTheConfiguredEncoding) {
    const fs::path ini = scratch / "kestran.ini";
    // The settings file names this root as the installation GAME and sets main.name_encoding to
    // none.
    std::ofstream(ini.string()) << "[main]\nuse_registry = false\nname_encoding = none\n[installations]\nGAME = 3312|"
                                << root.string() << "\n";
    const std::vector<std::string> byConfig{"--config", ini.string(), "--installation", "GAME"};
    const struct {
        std::vector<std::string> options;
        bool byConfig;
        std::string shown;
    } cases[] = {
        {{}, false, kPrivetUtf8},  // CP1251 unless told otherwise
        {{"-o", "name_encoding=none"}, false, kPrivet},
        {{}, true, kPrivet},  // the settings file's main.name_encoding
        {{"-o", "name_encoding=cp1251"}, true, kPrivetUtf8},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = c.options;
        const std::vector<std::string> chosen = c.byConfig ? byConfig : selection();
        options.insert(options.end(), chosen.begin(), chosen.end());
        Mount m(point, options, scratch);
        ASSERT_TRUE(m.ready()) << m.errors();
        const std::vector<std::string> names = listNames(point);
        // The renamed file sorts last in the mount's listing, as it does in find's output above,
        // so its shown name is compared there.
        EXPECT_EQ(names.back(), c.shown);
        // half/half.txt is shown under the same name whatever the encoding setting.
        EXPECT_EQ(names[4], kHalf);
        EXPECT_EQ(readAll(point / c.shown).bytes, "privet");
        EXPECT_EQ(m.unmount(), 0);
    }
}

TEST_F(MountTest, StatfsIsAnsweredAndNothingCanBeWritten) {
    const auto m = mount();
    ASSERT_TRUE(m->ready());
    struct statvfs st {};
    ASSERT_EQ(::statvfs(point.c_str(), &st), 0);
    // 18, the same count of entries as find listed.
    EXPECT_EQ(st.f_files, 18u);
    EXPECT_EQ(st.f_namemax, 255u);
    EXPECT_NE(st.f_flag & ST_RDONLY, 0u);
    // The space reported is at least as large as the two big files together, about 5 MiB.
    EXPECT_GE(st.f_blocks * st.f_frsize, packed.size() + stored.size());
    // Opening for writing fails with EROFS, as do making and removing entries, because the mount
    // is read-only.
    EXPECT_EQ(::open((point / "a.txt").c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::mkdir((point / "new").c_str(), 0755), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::unlink((point / "a.txt").c_str()), -1);
    EXPECT_EQ(errno, EROFS);
}

}  // namespace
}  // namespace kestran::cli
