#include "mount/fuse_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_text.h"
#include "common/failure.h"
#include "installation/archive_file.h"

namespace kestran::cli {

namespace {

using Entry = MountTree::Entry;

// How long the kernel may keep what it was told: a day, renewed on use.
constexpr double kCacheSeconds = 86400.0;
constexpr blksize_t kBlockSize = 4096;
constexpr const char* kArchiveAttribute = "user.kestran.archive";
constexpr const char* kArchivesAttribute = "user.kestran.archives";
// The largest read libfuse hands over (1 MiB with the kernel's biggest requests).
constexpr std::size_t kMaxRead = std::size_t{1} << 20;

MountedInstallation& mounted(fuse_req_t request) {
    return *static_cast<MountedInstallation*>(fuse_req_userdata(request));
}

timespec toTimespec(FileTime time) {
    const UnixTime sinceEpoch = toUnixTime(time);
    timespec result{};
    result.tv_sec = static_cast<time_t>(sinceEpoch.seconds);  // 64 bits: the mount is built for 64-bit Linux only
    result.tv_nsec = static_cast<long>(sinceEpoch.ticks * 100);
    return result;
}

// What a request's inode names in the generation served now.
struct Target {
    std::shared_ptr<const MountGeneration> generation;
    MountTree::Number number = 0;
    const Entry* entry = nullptr;
};

// The target of an inode; replies ESTALE (an entry of a load that has been replaced) or
// ENOENT itself and gives nothing when there is none.
std::optional<Target> target(fuse_req_t request, fuse_ino_t ino) {
    Target found{mounted(request).current()};
    if (isStale(*found.generation, ino)) {
        fuse_reply_err(request, ESTALE);
        return std::nullopt;
    }
    found.number = numberOf(*found.generation, ino);
    found.entry = found.generation->tree.entry(found.number);
    if (found.entry == nullptr) {
        fuse_reply_err(request, ENOENT);
        return std::nullopt;
    }
    return found;
}

struct stat attributesOf(const MountedInstallation& m, const MountGeneration& generation, MountTree::Number number,
                         const Entry& entry) {
    struct stat st {};
    st.st_ino = inodeOf(generation, number);
    // As a copy of them ought to be (cp -r keeps modes): the mount itself is read-only.
    st.st_mode = entry.isDirectory() ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    st.st_nlink = entry.isDirectory() ? 2 + entry.subdirectories : 1;
    st.st_uid = m.owner;
    st.st_gid = m.group;
    const std::uint64_t size = MountTree::sizeOf(entry);
    st.st_size = static_cast<off_t>(size);
    st.st_blksize = kBlockSize;
    st.st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
    const timespec time = toTimespec(MountTree::timeOf(entry, m.mountTime));
    st.st_atim = time;
    st.st_mtim = time;
    st.st_ctim = time;
    return st;
}

// The path below the mount point, for messages.
std::string shownPath(const MountTree& tree, MountTree::Number number) {
    std::string path;
    while (number != MountTree::kTop) {
        const Entry* entry = tree.entry(number);
        if (entry == nullptr) return "?";
        path = "/" + std::string(entry->name) + path;
        number = entry->parent;
    }
    return path.empty() ? "/" : path;
}

void logFailure(const MountedInstallation& m, const std::string& path, const char* what) {
    if (!m.logFailures) return;
    std::cerr << "kestran-db mount: " + printable(m.codec, path) + ": " + printable(m.codec, what) + "\n";
}

// Answers a request whose work threw: EIO for what cannot be read, ENOMEM for memory.
// path names the entry in the log.
void replyFailure(fuse_req_t request, const std::string& path) {
    try {
        throw;
    } catch (const Failure& e) {
        logFailure(mounted(request), path, e.what());
        fuse_reply_err(request, EIO);
    } catch (const std::bad_alloc&) {
        logFailure(mounted(request), path, "not enough memory");
        fuse_reply_err(request, ENOMEM);
    } catch (const std::exception& e) {
        logFailure(mounted(request), path, e.what());
        fuse_reply_err(request, EIO);
    } catch (...) {
        fuse_reply_err(request, EIO);
    }
}

void replyFailure(fuse_req_t request, const Target& at) {
    replyFailure(request, shownPath(at.generation->tree, at.number));
}

std::optional<std::string> attributeValue(const Entry& entry, const char* name) {
    if (entry.location == nullptr) return std::nullopt;
    if (std::strcmp(name, kArchiveAttribute) == 0) return entry.location->archive->openPath;
    if (std::strcmp(name, kArchivesAttribute) != 0) return std::nullopt;
    if (entry.kind == MountTree::Kind::Version) return entry.location->archive->openPath;
    std::string all;
    const auto copies = entry.node->locations();
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) {
        if (!all.empty()) all += '\n';
        all += copy->archive->openPath;
    }
    return all;
}

// An extended attribute's value or list: its size when asked for 0 bytes, ERANGE when
// it does not fit.
void replyAttribute(fuse_req_t request, const std::string& value, std::size_t size) {
    if (size == 0) {
        fuse_reply_xattr(request, value.size());
    } else if (size < value.size()) {
        fuse_reply_err(request, ERANGE);
    } else {
        fuse_reply_buf(request, value.data(), value.size());
    }
}

void forget(MountedInstallation& m, const OpenMember* file) {
    MountedInstallation::OpenFile closing;  // ends once the lock is let go
    std::lock_guard<std::mutex> lock(m.openMutex);
    const auto found = m.openFiles.find(file);
    if (found == m.openFiles.end()) return;
    closing = std::move(found->second);
    m.openFiles.erase(found);
}

void lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    const MountedInstallation& m = mounted(request);
    const std::optional<Target> directory = target(request, parent);
    if (!directory) return;
    if (!directory->entry->isDirectory()) return (void)fuse_reply_err(request, ENOTDIR);
    const MountGeneration& generation = *directory->generation;
    fuse_entry_param answer{};
    answer.entry_timeout = kCacheSeconds;
    answer.attr_timeout = kCacheSeconds;
    const MountTree::Number number = generation.tree.lookup(*directory->entry, name);
    if (number != 0) {
        answer.ino = inodeOf(generation, number);
        answer.generation = generation.index;
        answer.attr = attributesOf(m, generation, number, *generation.tree.entry(number));
    }
    // Number 0 is a negative entry: the kernel remembers that the name is not there.
    fuse_reply_entry(request, &answer);
}

void getattr(fuse_req_t request, fuse_ino_t ino, fuse_file_info*) {
    const std::optional<Target> at = target(request, ino);
    if (!at) return;
    const struct stat st = attributesOf(mounted(request), *at->generation, at->number, *at->entry);
    fuse_reply_attr(request, &st, kCacheSeconds);
}

void init(void* userdata, fuse_conn_info* connection) {
    if ((connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0) {
        connection->want |= FUSE_CAP_NO_OPENDIR_SUPPORT;
        static_cast<MountedInstallation*>(userdata)->withoutOpendir = true;
    }
}

void opendir(fuse_req_t request, fuse_ino_t ino, fuse_file_info* info) {
    const MountedInstallation& m = mounted(request);
    // ENOSYS once and the kernel opens directories itself from then on, with their
    // listings cached as below.
    if (m.withoutOpendir) return (void)fuse_reply_err(request, ENOSYS);
    const std::optional<Target> at = target(request, ino);
    if (!at) return;
    if (!at->entry->isDirectory()) return (void)fuse_reply_err(request, ENOTDIR);
    info->cache_readdir = 1;
    info->keep_cache = 1;
    fuse_reply_open(request, info);
}

// A directory's listing from offset on, as much as fits size bytes; with plus
// (readdirplus), its subdirectories come with their attributes, which spares the kernel
// a lookup for each on the way down.
// Offsets: 0 ".", 1 "..", then 2 + the child's place; each entry carries the offset of
// the one after it.
void list(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset, bool plus) {
    const MountedInstallation& m = mounted(request);
    const std::optional<Target> at = target(request, ino);
    if (!at) return;
    const Entry* directory = at->entry;
    if (!directory->isDirectory()) return (void)fuse_reply_err(request, ENOTDIR);
    const MountGeneration& generation = *at->generation;
    try {
        std::vector<char> buffer(size);
        std::size_t used = 0;
        std::string name;
        const std::uint64_t end = std::uint64_t{2} + directory->childCount;
        for (std::uint64_t place = offset < 0 ? 0 : static_cast<std::uint64_t>(offset); place < end; ++place) {
            MountTree::Number number = 0;
            if (place == 0) {
                number = at->number;
                name = ".";
            } else if (place == 1) {
                number = directory->parent;
                name = "..";
            } else {
                number = directory->firstChild + static_cast<MountTree::Number>(place - 2);
                name.assign(generation.tree.entry(number)->name);
            }
            const Entry& entry = *generation.tree.entry(number);
            char* const into = buffer.data() + used;
            const off_t next = static_cast<off_t>(place + 1);
            std::size_t needed = 0;
            if (plus) {
                fuse_entry_param answer{};
                answer.attr = attributesOf(m, generation, number, entry);
                // Directories only: the kernel needs them to go down the tree, while
                // an entry for every file would cost it an inode each, wanted or not.
                // Number 0 lists the name and leaves the file to a lookup.
                answer.ino = entry.isDirectory() ? inodeOf(generation, number) : 0;
                answer.generation = generation.index;
                answer.entry_timeout = kCacheSeconds;
                answer.attr_timeout = kCacheSeconds;
                needed = fuse_add_direntry_plus(request, into, size - used, name.c_str(), &answer, next);
            } else {
                struct stat st {};
                st.st_ino = inodeOf(generation, number);
                st.st_mode = entry.isDirectory() ? S_IFDIR : S_IFREG;
                needed = fuse_add_direntry(request, into, size - used, name.c_str(), &st, next);
            }
            if (needed > size - used) break;
            used += needed;
        }
        fuse_reply_buf(request, buffer.data(), used);
    } catch (...) {
        replyFailure(request, *at);
    }
}

void readdir(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    list(request, ino, size, offset, false);
}

void readdirplus(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    list(request, ino, size, offset, true);
}

void open(fuse_req_t request, fuse_ino_t ino, fuse_file_info* info) {
    MountedInstallation& m = mounted(request);
    const std::optional<Target> at = target(request, ino);
    if (!at) return;
    const Entry* entry = at->entry;
    if (entry->isDirectory()) return (void)fuse_reply_err(request, EISDIR);
    if ((info->flags & O_ACCMODE) != O_RDONLY) return (void)fuse_reply_err(request, EROFS);
    try {
        if (entry->location == nullptr) throw Failure(FailureKind::NotFound, "no archive holds a copy");
        auto member = std::make_unique<OpenMember>(*entry->location, at->generation->cache);
        OpenMember* const file = member.get();
        {
            std::lock_guard<std::mutex> lock(m.openMutex);
            m.openFiles.emplace(file, MountedInstallation::OpenFile{at->generation, std::move(member)});
        }
        info->fh = reinterpret_cast<std::uintptr_t>(file);
        info->keep_cache = 1;
        // -ENOENT: the open was interrupted and no release will follow.
        if (fuse_reply_open(request, info) == -ENOENT) forget(m, file);
    } catch (...) {
        replyFailure(request, *at);
    }
}

void read(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info* info) {
    auto* member = reinterpret_cast<OpenMember*>(static_cast<std::uintptr_t>(info->fh));
    if (offset < 0) return (void)fuse_reply_err(request, EINVAL);
    try {
        // One buffer a thread, as large as the largest read, for stored copies.
        thread_local std::vector<std::uint8_t> buffer;
        const std::size_t length = size < kMaxRead ? size : kMaxRead;
        if (buffer.size() < length) buffer.resize(length);
        // Holds an unpacked member's bytes until the reply has gone: a release on
        // another thread may end the open (and with a cache of 0 free the member) as
        // soon as the kernel has the reply, before fuse_reply_buf returns.
        std::shared_ptr<const MemberCache::Member> holder;
        const kestran::Span<const std::uint8_t> bytes =
            member->read(static_cast<std::uint64_t>(offset), length, buffer.data(), holder);
        fuse_reply_buf(request, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (...) {
        // The file's own generation may have been replaced since it was opened.
        const std::shared_ptr<const MountGeneration> generation = mounted(request).current();
        replyFailure(request, isStale(*generation, ino) ? std::string("(a file of an earlier load)")
                                                        : shownPath(generation->tree, numberOf(*generation, ino)));
    }
}

void release(fuse_req_t request, fuse_ino_t, fuse_file_info* info) {
    forget(mounted(request), reinterpret_cast<const OpenMember*>(static_cast<std::uintptr_t>(info->fh)));
    fuse_reply_err(request, 0);
}

void getxattr(fuse_req_t request, fuse_ino_t ino, const char* name, size_t size) {
    const std::optional<Target> at = target(request, ino);
    if (!at) return;
    try {
        const std::optional<std::string> value = attributeValue(*at->entry, name);
        if (!value) return (void)fuse_reply_err(request, ENODATA);
        replyAttribute(request, *value, size);
    } catch (...) {
        replyFailure(request, *at);
    }
}

void listxattr(fuse_req_t request, fuse_ino_t ino, size_t size) {
    const std::optional<Target> at = target(request, ino);
    if (!at) return;
    try {
        std::string names;
        if (at->entry->location != nullptr) {
            names.append(kArchiveAttribute).push_back('\0');
            names.append(kArchivesAttribute).push_back('\0');
        }
        replyAttribute(request, names, size);
    } catch (...) {
        replyFailure(request, *at);
    }
}

void statfs(fuse_req_t request, fuse_ino_t) {
    const std::shared_ptr<const MountGeneration> generation = mounted(request).current();
    const MountTree& tree = generation->tree;
    struct statvfs st {};
    st.f_bsize = kBlockSize;
    st.f_frsize = kBlockSize;
    st.f_blocks = static_cast<fsblkcnt_t>((tree.totalBytes() + kBlockSize - 1) / kBlockSize);
    st.f_files = static_cast<fsfilcnt_t>(tree.size());
    st.f_namemax = kMaxShownName;
    fuse_reply_statfs(request, &st);
}

fuse_lowlevel_ops makeOperations() {
    fuse_lowlevel_ops ops{};
    ops.init = init;
    ops.lookup = lookup;
    ops.getattr = getattr;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.readdirplus = readdirplus;
    ops.open = open;
    ops.read = read;
    ops.release = release;
    ops.getxattr = getxattr;
    ops.listxattr = listxattr;
    ops.statfs = statfs;
    return ops;
}

}  // namespace

MountGeneration::MountGeneration(std::shared_ptr<const kestran::installation::KestranDB> loaded,
                                 const kestran::installation::FileNode& top,
                                 const kestran::installation::ShownNames& names, bool versions,
                                 std::uint64_t cacheBytes, std::uint32_t number)
    : db(std::move(loaded)), tree(*db, top, names, versions), cache(cacheBytes), index(number) {}

fuse_ino_t inodeOf(const MountGeneration& generation, MountTree::Number number) {
    if (number == MountTree::kTop) return FUSE_ROOT_ID;
    return (fuse_ino_t{generation.index} << 32) | number;
}

MountTree::Number numberOf(const MountGeneration& generation, fuse_ino_t inode) {
    if (inode == FUSE_ROOT_ID) return MountTree::kTop;
    if (isStale(generation, inode)) return 0;
    return static_cast<MountTree::Number>(inode & 0xFFFFFFFFu);
}

bool isStale(const MountGeneration& generation, fuse_ino_t inode) {
    return inode != FUSE_ROOT_ID && (inode >> 32) != generation.index;
}

const fuse_lowlevel_ops& mountOperations() {
    static const fuse_lowlevel_ops operations = makeOperations();
    return operations;
}

}  // namespace kestran::cli
