#pragma once
// One loaded installation: its archives in ascending priority and one merged tree
// of every file and directory they hold, keyed by full virtual path
// ("\ARNA\textures\wall.dds"). A path that several archives hold has one node with
// one FileLocation per occurrence in reading order; the last one wins.
//
// The tree is made once, by KestranDBBuilder while the archives are read, and from then
// on only read. So it is laid out for that: nodes in blocks that never move, each
// holding its own name (not its whole path) and indices into two flat arrays: every
// node's occurrences one after another, and every directory's children one after
// another, in path order. Lookups walk down from the root through the sorted children.
//
// Paths and their order: a path's parent is the text before its last backslash (the
// root, "", for a path without one); paths compare as unsigned bytes, a proper prefix
// first. Siblings below one directory share its path and a backslash, so they sort by
// name; the root's children are the one exception, as "\ARNA" and a path without any
// backslash ("plain") are both children of the root.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/span.h"
#include "installation/file_location.h"

namespace kestran::installation {

struct ArchiveFile;

class KestranDB;
class FileNode;

// A directory's children, in ascending path order: a view of the tree's own array.
class ChildRange {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = const FileNode*;
        using difference_type = std::ptrdiff_t;
        using pointer = const FileNode* const*;
        using reference = const FileNode*;

        iterator() = default;
        iterator(const KestranDB* db, const std::uint32_t* at) : db_(db), at_(at) {}
        const FileNode* operator*() const;
        const FileNode* operator[](difference_type i) const { return *(*this + i); }
        iterator& operator++() { return ++at_, *this; }
        iterator operator++(int) { return iterator(db_, at_++); }
        iterator& operator--() { return --at_, *this; }
        iterator operator--(int) { return iterator(db_, at_--); }
        iterator& operator+=(difference_type n) { return at_ += n, *this; }
        iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        iterator operator+(difference_type n) const { return iterator(db_, at_ + n); }
        iterator operator-(difference_type n) const { return iterator(db_, at_ - n); }
        difference_type operator-(const iterator& other) const { return at_ - other.at_; }
        bool operator==(const iterator& other) const { return at_ == other.at_; }
        bool operator!=(const iterator& other) const { return at_ != other.at_; }
        bool operator<(const iterator& other) const { return at_ < other.at_; }

    private:
        const KestranDB* db_ = nullptr;
        const std::uint32_t* at_ = nullptr;
    };

    ChildRange() = default;
    ChildRange(const KestranDB* db, const std::uint32_t* first, std::size_t count)
        : db_(db), first_(first), count_(count) {}

    iterator begin() const { return iterator(db_, first_); }
    iterator end() const { return iterator(db_, first_ + count_); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const FileNode* operator[](std::size_t i) const { return begin()[static_cast<std::ptrdiff_t>(i)]; }
    const FileNode* front() const { return (*this)[0]; }
    const FileNode* back() const { return (*this)[count_ - 1]; }

private:
    const KestranDB* db_ = nullptr;
    const std::uint32_t* first_ = nullptr;
    std::size_t count_ = 0;
};

class FileNode {
public:
    bool isDir() const { return (flags_ & kDir) != 0; }
    // The full virtual path the node is keyed by ("\ARNA\textures\wall.dds"; "" for the
    // root), made from the names up the tree.
    std::string path() const;
    // The text after the path's last backslash; empty for the root.
    std::string_view name() const;
    // Every occurrence in reading order; the last has the highest priority.
    kestran::Span<const FileLocation> locations() const;
    // The occurrence that wins, the one listings, copies and the properties take: the
    // last. Null for the root, which no archive holds (and, in a tree made without
    // archives, for a directory no record names).
    const FileLocation* winner() const;
    // The node one level up; null for the root (and for FileNode::emptyDirectory()).
    const FileNode* parent() const;
    // The nodes one level below, in ascending path order, files and directories mixed.
    ChildRange children() const;
    // The node one level below named name, through the sorted children; null for none.
    // Of the root's children, "\NAME" is found by NAME; one whose path holds no
    // backslash ("plain") only by findNode.
    const FileNode* child(std::string_view name) const;

    // An empty directory that belongs to no tree: the top of an installation without
    // archives, whose tree holds nothing at all.
    static const FileNode& emptyDirectory();

private:
    friend class KestranDB;
    friend class KestranDBBuilder;

    static constexpr std::uint8_t kDir = 1;
    static constexpr std::uint8_t kInTree = 2;        // a node of the tree, not only an ancestor on the way
    static constexpr std::uint8_t kNamed = 4;         // a record named it (its name shows)
    static constexpr std::uint8_t kUnrooted = 8;      // a root child whose path holds no backslash
    static constexpr std::uint8_t kPlaceholder = 16;  // completion made it a directory no record names

    const KestranDB* db_ = nullptr;
    std::uint32_t name_ = 0;  // in the tree's name blocks
    std::uint32_t nameLength_ = 0;
    std::uint32_t parent_ = 0;
    std::uint32_t firstLocation_ = 0;
    std::uint32_t locationCount_ = 0;
    std::uint32_t firstChild_ = 0;
    std::uint32_t childCount_ = 0;
    std::uint8_t flags_ = 0;
};

// The finished tree of one installation; KestranDBBuilder makes it, and nothing changes
// it afterwards, so any number of threads may read it at once.
class KestranDB {
public:
    // The tree of an installation without archives: it holds nothing.
    explicit KestranDB(std::string rootPath);
    ~KestranDB();

    KestranDB(const KestranDB&) = delete;
    KestranDB& operator=(const KestranDB&) = delete;

    // The number of nodes, without walking them.
    std::size_t nodeCount() const;
    // In ascending priority, as the loader found them: every FileLocation points into it.
    // ArchiveFile is declared in installation/archive_file.h.
    const std::vector<ArchiveFile>& archives() const { return archives_; }
    const std::string& rootPath() const { return rootPath_; }

    // The node of a path, or null. Case and a trailing backslash are significant.
    const FileNode* findNode(std::string_view path) const;

private:
    friend class FileNode;
    friend class ChildRange::iterator;
    friend class KestranDBBuilder;

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNodeBlockBits = 12;  // 4096 nodes a block
    static constexpr std::uint32_t kNameBlockBits = 16;  // 64 KiB of names a block

    KestranDB(std::string rootPath, std::vector<ArchiveFile> archives);

    const FileNode& node(std::uint32_t index) const {
        return nodeBlocks_[index >> kNodeBlockBits][index & ((1u << kNodeBlockBits) - 1)];
    }
    FileNode& node(std::uint32_t index) {
        return nodeBlocks_[index >> kNodeBlockBits][index & ((1u << kNodeBlockBits) - 1)];
    }
    std::string_view nameOf(const FileNode& n) const;
    // Where a path's root child ends: at its first backslash after position 0 (a leading
    // backslash belongs to it), or at the end. So "\ARNA\x" starts with "\ARNA", "a\b"
    // with "a" and "\\x" with "\".
    static std::size_t rootChildEnd(std::string_view path);

    std::vector<ArchiveFile> archives_;
    std::string rootPath_;

    // Nodes, index 0 the root; blocks never move.
    std::vector<std::unique_ptr<FileNode[]>> nodeBlocks_;
    std::uint32_t nodeCount_ = 0;
    // Names, never across a block's end; a name longer than a block has blocks of its own.
    std::vector<std::unique_ptr<char[]>> nameBlocks_;
    // Every node's occurrences, then every directory's children, each in a row.
    std::vector<FileLocation> locations_;
    std::vector<std::uint32_t> children_;
};

inline const FileNode* ChildRange::iterator::operator*() const { return &db_->node(*at_); }

inline std::string_view FileNode::name() const {
    if ((flags_ & (kNamed | kPlaceholder)) == 0) return {};
    return db_->nameOf(*this);
}

inline kestran::Span<const FileLocation> FileNode::locations() const {
    if (db_ == nullptr || locationCount_ == 0) return {};
    return {db_->locations_.data() + firstLocation_, locationCount_};
}

inline const FileLocation* FileNode::winner() const {
    const kestran::Span<const FileLocation> all = locations();
    return all.empty() ? nullptr : &all.back();
}

inline const FileNode* FileNode::parent() const {
    if (db_ == nullptr || this == &db_->node(0)) return nullptr;
    return &db_->node(parent_);
}

inline ChildRange FileNode::children() const {
    if (db_ == nullptr || childCount_ == 0) return {};
    return ChildRange(db_, db_->children_.data() + firstChild_, childCount_);
}

}  // namespace kestran::installation
