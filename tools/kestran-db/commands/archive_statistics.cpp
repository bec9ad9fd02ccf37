/*
 * Counts, per archive, the files of the merged tree whose winning copy it holds and those it holds
 * but loses, walking the tree from db.findNode("") with an explicit stack. A map from archive
 * pointer to its statistics entry charges each file's winner and losers directly. The vector is
 * reserved to its final size before the map takes pointers into it, so the pushes never reallocate
 * and those pointers stay valid.
 */
#include "commands/archive_statistics.h"

#include <algorithm>
#include <unordered_map>

namespace kestran::cli {

std::vector<ArchiveStatistics> archiveStatistics(const kestran::installation::KestranDB& db) {
    std::vector<ArchiveStatistics> statistics;
    statistics.reserve(db.archives().size());
    std::unordered_map<const kestran::installation::ArchiveFile*, ArchiveStatistics*> of;
    for (const kestran::installation::ArchiveFile& archive : db.archives()) statistics.push_back({&archive});
    for (ArchiveStatistics& entry : statistics) of[entry.archive] = &entry;

    // Every file of the tree, from the root down.
    std::vector<const kestran::installation::FileNode*> below;
    if (const kestran::installation::FileNode* root = db.findNode("")) below.push_back(root);
    std::vector<const kestran::installation::ArchiveFile*> losers;
    while (!below.empty()) {
        const kestran::installation::FileNode& node = *below.back();
        below.pop_back();
        below.insert(below.end(), node.children().begin(), node.children().end());
        // Directories, and files without a winning occurrence, count for no archive; their
        // children are still pushed above.
        if (node.isDir() || node.winner() == nullptr) continue;
        const kestran::installation::ArchiveFile* winner = node.winner()->archive;
        ++of.at(winner)->wins;
        // Each other archive loses the file once, however many copies it holds.
        losers.clear();
        for (const kestran::installation::FileLocation& location : node.locations()) {
            if (location.archive != winner && std::find(losers.begin(), losers.end(), location.archive) == losers.end())
                losers.push_back(location.archive);
        }
        for (const kestran::installation::ArchiveFile* loser : losers) ++of.at(loser)->loses;
    }
    return statistics;
}

}  // namespace kestran::cli
