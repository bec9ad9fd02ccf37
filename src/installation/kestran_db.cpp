/*
 * Gives read access to the packed tree. Nodes are reached by index through fixed-size blocks,
 * names by an offset into name blocks, and a directory's children as a slice of one flat index
 * array. findNode matches the first path segment against the root's children one by one, minding
 * whether it has a leading backslash, then descends through child's binary search of sorted
 * siblings; path walks parents back up.
 */
#include "installation/kestran_db.h"

#include <algorithm>
#include <utility>

#include "installation/archive_file.h"

namespace kestran::installation {

namespace {

constexpr char kSeparator = '\\';

}  // namespace

const FileNode& FileNode::emptyDirectory() {
    static const FileNode empty = [] {
        FileNode node;
        // Flagged as in the tree so it reads as a real directory; with no db_ it has no parent,
        // children or path.
        node.flags_ = kDir | kInTree;
        return node;
    }();
    return empty;
}

std::string FileNode::path() const {
    if (db_ == nullptr) return {};
    // Names up to the root, then joined from the top.
    std::vector<const FileNode*> chain;
    // The root itself is never pushed, so its path comes out empty.
    for (const FileNode* n = this; n != &db_->node(0); n = &db_->node(n->parent_)) chain.push_back(n);
    std::string path;
    for (auto n = chain.rbegin(); n != chain.rend(); ++n) {
        // A root child whose path holds no backslash gets none before its name; every other name
        // does, as "\ARNA" then "\textures".
        if (((*n)->flags_ & kUnrooted) == 0) path += kSeparator;
        path += db_->nameOf(**n);
    }
    return path;
}

KestranDB::KestranDB(std::string rootPath) : rootPath_(std::move(rootPath)) {}

KestranDB::KestranDB(std::string rootPath, std::vector<ArchiveFile> archives)
    : archives_(std::move(archives)), rootPath_(std::move(rootPath)) {}

KestranDB::~KestranDB() = default;

std::string_view KestranDB::nameOf(const FileNode& n) const {
    if (n.nameLength_ == 0) return {};
    // The bits above the low 16 of name_ pick the block; the low 16 bits give the offset within
    // it.
    return {nameBlocks_[n.name_ >> kNameBlockBits].get() + (n.name_ & ((1u << kNameBlockBits) - 1)), n.nameLength_};
}

std::size_t KestranDB::rootChildEnd(std::string_view path) {
    const std::size_t cut = path.find(kSeparator, 1);
    return cut == std::string_view::npos ? path.size() : cut;
}

std::size_t KestranDB::nodeCount() const {
    // Every node but the root is in the tree; the root is once anything is.
    if (nodeCount_ == 0) return 0;
    return (node(0).flags_ & FileNode::kInTree) != 0 ? nodeCount_ : nodeCount_ - 1;
}

const FileNode* KestranDB::findNode(std::string_view path) const {
    if (nodeCount_ == 0) return nullptr;
    std::uint32_t at = kNone;
    if (path.empty()) {
        at = 0;
    } else {
        // The root's few children one by one: "\NAME" and "plain" mix among them.
        const std::size_t end = rootChildEnd(path);
        const bool unrooted = path[0] != kSeparator;
        // For "\ARNA\x", end is 5 and first is "ARNA"; for "a\b", end is 1 and first is "a".
        const std::string_view first = unrooted ? path.substr(0, end) : path.substr(1, end - 1);
        const FileNode& root = node(0);
        for (std::uint32_t i = 0; i < root.childCount_; ++i) {
            const std::uint32_t child = children_[root.firstChild_ + i];
            const FileNode& c = node(child);
            if (((c.flags_ & FileNode::kUnrooted) != 0) == unrooted && nameOf(c) == first) {
                at = child;
                break;
            }
        }
    }
    // A node held only as an ancestor on the way, not itself in the tree, counts as absent.
    if (at == kNone || (node(at).flags_ & FileNode::kInTree) == 0) return nullptr;
    // Below it, by name through the sorted children.
    const FileNode* found = &node(at);
    for (std::size_t start = rootChildEnd(path); found != nullptr && start < path.size();) {
        // Each step takes the text between two separators, so a trailing backslash asks for a
        // child with an empty name.
        const std::size_t cut = std::min(path.find(kSeparator, start + 1), path.size());
        found = found->child(path.substr(start + 1, cut - start - 1));
        start = cut;
    }
    return found;
}

const FileNode* FileNode::child(std::string_view name) const {
    if (db_ == nullptr || childCount_ == 0) return nullptr;
    const std::uint32_t* first = db_->children_.data() + firstChild_;
    const std::uint32_t* last = first + childCount_;
    const std::uint32_t* found;
    // Unrooted children are skipped here, so "plain" is reached only through findNode.
    if (this == &db_->node(0)) {
        // The root's few children, "\NAME" and "plain" mixed, one by one.
        found = std::find_if(first, last, [&](std::uint32_t c) {
            const FileNode& n = db_->node(c);
            return (n.flags_ & kUnrooted) == 0 && db_->nameOf(n) == name;
        });
    } else {
        found = std::lower_bound(first, last, name,
                                 [this](std::uint32_t c, std::string_view n) { return db_->nameOf(db_->node(c)) < n; });
        // lower_bound gives the first name not less than the one asked; only an exact match
        // counts.
        if (found != last && db_->nameOf(db_->node(*found)) != name) found = last;
    }
    if (found == last || (db_->node(*found).flags_ & kInTree) == 0) return nullptr;
    return &db_->node(*found);
}

}  // namespace kestran::installation
