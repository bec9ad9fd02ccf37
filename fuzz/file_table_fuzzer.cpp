// The file table parser alone: arbitrary decoded records into a merged tree.
//
// Input: the decoded file table.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/file_table.h"
#include "common/failure.h"
#include "fuzz_support.h"
#include "installation/kestran_db.h"
#include "installation/kestran_db_builder.h"
#include "support/tree_in_path_order.h"

namespace {
constexpr std::size_t kMaxInput = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return -1;
    kestran::installation::KestranDBBuilder builder("C:\\Game", std::vector<kestran::installation::ArchiveFile>(1));
    kestran::installation::ArchiveFile& archive = builder.archives().front();
    const std::string prefix = "\\FUZZ\\";

    // Record by record first: each one fits the table and has a name.
    std::vector<std::uint8_t> table(data, data + size);
    kestran::IndexCursor records(table);
    kestran::FileTableRecord record;
    std::size_t pathBytes = 0;
    // Each path the records name: how many do, and whether the last is a directory.
    struct Named {
        std::size_t records = 0;
        bool isDir = false;
    };
    std::map<std::string, Named> named;
    bool damaged = false;
    try {
        while (records.nextRecord(record)) {
            pathBytes += prefix.size() + record.name.size();
            Named& path = named[prefix + std::string(record.name)];
            ++path.records;
            path.isDir = record.isDir;
            FUZZ_CHECK(records.position() <= size);
            FUZZ_CHECK(record.name.size() <= kestran::kMaxRecordLength - kestran::kRecordFixedLength);
            FUZZ_CHECK(!record.isDir || !record.isCompressed);
        }
        FUZZ_CHECK(records.position() == size);
    } catch (const kestran::Failure&) {
        damaged = true;
        FUZZ_CHECK(records.position() < size);
    }

    // Then the whole table into the tree: all of it, or nothing.
    kestran::IndexCursor cursor(table);
    try {
        builder.enterRecords(cursor.parseFileTable(), archive, prefix);
    } catch (const kestran::Failure& failure) {
        // Sound records fail only when they imply too many directories.
        FUZZ_CHECK(damaged || std::string(failure.what()) == kestran::installation::kTooManyDirectories);
        FUZZ_CHECK(std::move(builder).completeTree()->nodeCount() == 0);
        return 0;
    }
    FUZZ_CHECK(!damaged);

    // Every record's occurrence is on its path's node, but where completion put a
    // placeholder: on a directory no record names, and on a path whose last record is
    // a file that other records lie below. The directories completion adds stay within
    // what the table paid for.
    const std::shared_ptr<const kestran::installation::KestranDB> set = std::move(builder).completeTree();
    std::size_t namedNodes = 0;
    std::size_t impliedBytes = 0;
    for (const auto& entry : kestran::testing::inPathOrder(*set)) {
        const kestran::installation::FileNode& node = *entry.second;
        for (const kestran::installation::FileLocation& location : node.locations())
            FUZZ_CHECK(location.archive == &archive);
        if (entry.first.empty()) continue;
        FUZZ_CHECK(entry.first == "\\FUZZ" || entry.first.compare(0, prefix.size(), prefix) == 0);
        const auto found = named.find(entry.first);
        if (found == named.end()) {
            impliedBytes += entry.first.size();
            FUZZ_CHECK(node.isDir() && node.locations().size() == 1);
            continue;
        }
        ++namedNodes;
        const bool placeholder = !found->second.isDir && !node.children().empty();
        FUZZ_CHECK(node.locations().size() == (placeholder ? 1 : found->second.records));
    }
    FUZZ_CHECK(namedNodes == named.size());
    FUZZ_CHECK(impliedBytes <= kestran::installation::kImpliedDirectoryFactor * pathBytes +
                                   kestran::installation::kImpliedDirectorySlack);
    return 0;
}
