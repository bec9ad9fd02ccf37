#pragma once
// Making the merged tree of one installation (see kestran_db.h), archive by archive in
// reading order, then completing it once into the KestranDB that is only read from
// then on. Everything the filling needs stays here: the hash of (parent, name) that
// finds the nodes while the archives are read, the occurrences waiting to be laid out,
// and the check that keeps the directories a table implies within its weight.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/file_table.h"
#include "common/span.h"
#include "installation/archive_file.h"
#include "installation/file_location.h"
#include "installation/kestran_db.h"

namespace kestran::installation {

// A table implying far more directories than it names.
inline constexpr const char* kTooManyDirectories = "index implies too many directories";

// The directories a table implies but no record names become nodes of the merged tree
// too, each keyed by its full path. Their path bytes may come to at most this many
// times those of the table's own paths, plus the slack, so that the tree stays a small
// multiple of the table (see enterRecords).
constexpr std::size_t kImpliedDirectoryFactor = 4;
constexpr std::size_t kImpliedDirectorySlack = 16 * 1024;

class KestranDBBuilder {
public:
    // archives: every archive of the installation in ascending priority, as the loader
    // found them, before the first is read. The list moves into the tree unchanged in
    // length and order: every FileLocation points into it.
    KestranDBBuilder(std::string rootPath, std::vector<ArchiveFile> archives);
    ~KestranDBBuilder();

    KestranDBBuilder(const KestranDBBuilder&) = delete;
    KestranDBBuilder& operator=(const KestranDBBuilder&) = delete;

    // The archives given at the start, where the tree will hold them. An archive's entry
    // may still be completed while it is read (the loader notes the identity of the file
    // whose header it read).
    kestran::Span<ArchiveFile> archives();

    // Enters one archive's records, each under prefix + its name, with one FileLocation
    // stamped with archive (one of archives()), and counts on archive what they supply
    // (records, storedBytes, unpackedBytes). A table whose implied directories would
    // outweigh it throws kestran::Failure (TooLarge, kTooManyDirectories) and enters and
    // counts nothing.
    void enterRecords(const std::vector<kestran::FileTableRecord>& records, ArchiveFile& archive,
                      const std::string& prefix);
    // Enters one occurrence: the node of path, made when missing, gets the location
    // appended and takes isDir and its name from this record. location.archive is one
    // of archives(), or null for none.
    void enter(std::string_view path, bool isDir, const FileLocation& location);

    // Once, after the last archive: adds every implied directory (a placeholder
    // occurrence in the lowest-priority archive stands in for it), lays out every
    // node's occurrences and links every node into its parent's children in path
    // order. Gives the finished tree; the builder holds nothing afterwards.
    std::shared_ptr<KestranDB> completeTree() &&;

private:
    static constexpr std::uint32_t kNone = KestranDB::kNone;

    // An occurrence waiting for completion, which lays every node's out in a row.
    struct PendingLocation {
        const ArchiveFile* archive;  // as the location gave it
        std::uint32_t node;
        std::uint32_t offset;
        std::uint32_t sizeCompressed;
        std::uint32_t sizeReal;
        std::uint32_t crc;
        bool isCompressed;
    };
    static constexpr std::uint32_t kPendingBlockSize = 4096;

    FileNode& node(std::uint32_t index) const { return tree_->node(index); }
    std::string_view nameOf(const FileNode& n) const { return tree_->nameOf(n); }
    std::uint32_t storeName(std::string_view name);
    std::uint32_t newNode(std::uint32_t parent, std::string_view name, std::uint8_t flags);

    // The hash of (parent, name) over every node but the root.
    std::uint32_t findChild(std::uint32_t parent, bool unrooted, std::string_view name) const;
    std::uint32_t findOrAddChild(std::uint32_t parent, bool unrooted, std::string_view name);
    void addToHash(std::uint32_t index, std::uint32_t hash);
    void reserveHash(std::size_t nodes);
    void growHash(std::size_t size);

    // The node of a path: looked up, or (make) created with every ancestor on the way.
    std::uint32_t findIndex(std::string_view path) const;
    std::uint32_t makeIndex(std::string_view path);
    // The node of a directory path, with a small cache of the directories met last.
    std::uint32_t directoryIndex(std::string_view directory);

    void appendLocation(std::uint32_t index, const FileLocation& location);
    // Lays every node's occurrences out in a row, in reading order; nodes marked as
    // placeholders get the placeholder instead of their own.
    void settleLocations(const FileLocation& placeholder);
    void linkChildren(const std::vector<std::uint32_t>& childCount);
    void checkImpliedDirectories(const std::vector<kestran::FileTableRecord>& records, const std::string& prefix);

    // The tree being made; its nodes and names are final where they lie.
    std::unique_ptr<KestranDB> tree_;
    std::uint32_t nameUsed_ = 0;  // bytes used in the tree's last name block

    std::vector<std::unique_ptr<PendingLocation[]>> pendingBlocks_;
    std::size_t pendingCount_ = 0;

    // Slots hold a node index + 1 (0: empty) and 32 bits of its hash.
    struct Slot {
        std::uint32_t node;
        std::uint32_t hash;
    };
    std::vector<Slot> slots_;
    std::size_t slotsUsed_ = 0;
    struct CachedDirectory {
        std::string path;
        std::uint32_t node = kNone;
    };
    std::vector<CachedDirectory> directoryCache_;
    const CachedDirectory* lastDirectory_ = nullptr;
};

}  // namespace kestran::installation
