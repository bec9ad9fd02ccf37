/*
 * Turns a node, or the path of one, into the bytes of its winning occurrence, failing with
 * NotFound when the path or any occurrence is missing.
 */
#include "installation/extract_file.h"

#include "common/failure.h"
#include "installation/archive_file.h"

namespace kestran::installation {

ExtractedFile extractFile(const FileNode& node) {
    const FileLocation* winner = node.winner();
    if (winner == nullptr) throw kestran::Failure(kestran::FailureKind::NotFound, kNoOccurrence);
    // The winner's own archive pointer chooses which file is read.
    return ExtractedFile(*winner->archive, *winner);
}

ExtractedFile extractFile(const KestranDB& set, std::string_view path) {
    const FileNode* node = set.findNode(path);
    if (node == nullptr) throw kestran::Failure(kestran::FailureKind::NotFound, kNoSuchFile);
    return extractFile(*node);
}

}  // namespace kestran::installation
