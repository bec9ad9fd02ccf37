#pragma once
// A finished merged tree as tests compare it: every node with its full path, in
// ascending path order (the order of an ordered map from path to node).
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installation/kestran_db.h"

namespace kestran::testing {

using PathAndNode = std::pair<std::string, const kestran::installation::FileNode*>;

// Walks the tree from its root and sorts what it met by path: a directory's children
// come in path order, but a walk alone would put "a\x" before its sibling "a.txt".
inline std::vector<PathAndNode> inPathOrder(const kestran::installation::KestranDB& db) {
    std::vector<PathAndNode> nodes;
    std::vector<const kestran::installation::FileNode*> below;
    if (const kestran::installation::FileNode* root = db.findNode("")) below.push_back(root);
    while (!below.empty()) {
        const kestran::installation::FileNode* node = below.back();
        below.pop_back();
        nodes.emplace_back(node->path(), node);
        below.insert(below.end(), node->children().begin(), node->children().end());
    }
    std::sort(nodes.begin(), nodes.end(), [](const PathAndNode& a, const PathAndNode& b) { return a.first < b.first; });
    return nodes;
}

// The node of a path; throws std::out_of_range when the tree has none.
inline const kestran::installation::FileNode& nodeOf(const kestran::installation::KestranDB& db,
                                                     std::string_view path) {
    const kestran::installation::FileNode* node = db.findNode(path);
    if (node == nullptr) throw std::out_of_range("no node of that path: " + std::string(path));
    return *node;
}

}  // namespace kestran::testing
