#pragma once
// A KestranDB built in memory, without archive files: for listing, properties and
// locking tests that only read trees.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/file_time.h"
#include "installation/kestran_db.h"
#include "installation/kestran_db_builder.h"

namespace kestran::plugin::testing {

class MemorySet {
public:
    // Archives in reading order (the last has the highest priority), each with its time.
    MemorySet& archive(const std::string& path, std::uint64_t ticks) {
        archives_.push_back({path, ticks});
        return *this;
    }
    // One record of an archive: a file of a size, or a directory (trailing backslash).
    MemorySet& record(std::size_t archiveIndex, const std::string& fullPath, std::uint32_t size = 0) {
        records_.push_back({archiveIndex, fullPath, size});
        return *this;
    }

    std::shared_ptr<kestran::installation::KestranDB> build() const {
        std::vector<kestran::installation::ArchiveFile> archives;
        for (const auto& a : archives_) {
            kestran::installation::ArchiveFile file;
            file.path = a.first;
            file.lastWriteTime = fromTicks(a.second);
            file.openPath = a.first;
            archives.push_back(file);
        }
        kestran::installation::KestranDBBuilder set("/nowhere", std::move(archives));
        for (const Record& r : records_) {
            std::string path = r.path;
            const bool isDir = !path.empty() && path.back() == '\\';
            if (isDir) path.pop_back();
            kestran::installation::FileLocation location;
            location.sizeReal = r.size;
            location.archive = &set.archives()[r.archive];
            set.enter(path, isDir, location);
        }
        return std::move(set).completeTree();
    }

private:
    struct Record {
        std::size_t archive;
        std::string path;
        std::uint32_t size;
    };
    std::vector<std::pair<std::string, std::uint64_t>> archives_;
    std::vector<Record> records_;
};

}  // namespace kestran::plugin::testing
