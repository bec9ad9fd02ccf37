#pragma once
// The requests of the kernel's FUSE driver, answered from a MountTree: libfuse's
// low-level interface, where entries are named by number (the tree's numbers are the
// inode numbers) and a lookup by a parent's number and one name.
//
// Everything the kernel may cache, it is told to keep for a long time (entries,
// attributes, directory listings, file pages): nothing in a generation ever changes.
// When the archives change, the mount loads them again as a new generation and tells
// the kernel that what it keeps of the top is stale (fuse_mount.cpp).
//
// Threading: libfuse's multi-threaded loop calls these from several threads at once.
// The tree is only read; the member cache and each open file guard themselves.
#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/file_time.h"
#include "installation/kestran_db.h"
#include "installation/shown_names.h"
#include "mount/member_cache.h"
#include "mount/mount_tree.h"
#include "mount/open_member.h"

namespace kestran::cli {

// One load of the installation as the mount serves it: its tree, numbered, and the
// unpacked members of its compressed copies. The archives changing makes a new
// generation (see MountedInstallation); an old one lives on for as long as a file
// opened in it stays open.
struct MountGeneration {
    MountGeneration(std::shared_ptr<const kestran::installation::KestranDB> loaded,
                    const kestran::installation::FileNode& top, const kestran::installation::ShownNames& names,
                    bool versions, std::uint64_t cacheBytes, std::uint32_t number);

    std::shared_ptr<const kestran::installation::KestranDB> db;
    MountTree tree;
    mutable MemberCache cache;  // guards itself: shared by the requests of any thread
    std::uint32_t index;        // 0 for the mount's first load, then 1, 2, ...
};

// What the requests are answered from; libfuse's userdata for the session. It owns the
// open files: a file a program still holds when the mount ends, or whose release the
// kernel had not sent yet, goes with it.
//
// Inode numbers: the top is always FUSE_ROOT_ID; any other entry is its tree number,
// with its generation's index in the upper 32 bits. The first generation's numbers are
// thus the tree's own; an entry of a generation that has been replaced is stale
// (ESTALE), never another generation's entry of the same number.
struct MountedInstallation {
    MountedInstallation(std::shared_ptr<const MountGeneration> first, uid_t u, gid_t g, FileTime time, bool log,
                        NameCodec messages)
        : owner(u), group(g), mountTime(time), logFailures(log), codec(messages), current_(std::move(first)) {}

    // The generation requests are answered from now.
    std::shared_ptr<const MountGeneration> current() const {
        std::lock_guard<std::mutex> lock(currentMutex_);
        return current_;
    }
    // Serves next from now on; requests already under way finish with the old one.
    void replace(std::shared_ptr<const MountGeneration> next) {
        std::lock_guard<std::mutex> lock(currentMutex_);
        current_ = std::move(next);
    }

    uid_t owner;
    gid_t group;
    FileTime mountTime;  // the time of a top without archives
    bool logFailures;    // reads that fail are named on standard error
    NameCodec codec;     // the installation's, for the names in those messages
    // The kernel can do without opening directories: it then keeps their listings
    // cached and spares two requests on every directory a program opens.
    bool withoutOpendir = false;

    // Open and release run in any thread: this mutex guards the table. Each open file
    // keeps the generation it was opened in.
    struct OpenFile {
        std::shared_ptr<const MountGeneration> generation;
        std::unique_ptr<OpenMember> member;
    };
    std::mutex openMutex;
    std::unordered_map<const OpenMember*, OpenFile> openFiles;

private:
    mutable std::mutex currentMutex_;
    std::shared_ptr<const MountGeneration> current_;
};

// The inode number of a generation's entry, and the way back.
fuse_ino_t inodeOf(const MountGeneration& generation, MountTree::Number number);
// The entry's number in generation for an inode number; 0 when the inode belongs to
// another generation (see isStale) or none.
MountTree::Number numberOf(const MountGeneration& generation, fuse_ino_t inode);
// Whether an inode number is one of another generation than this one.
bool isStale(const MountGeneration& generation, fuse_ino_t inode);

const fuse_lowlevel_ops& mountOperations();

}  // namespace kestran::cli
