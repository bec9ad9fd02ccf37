#pragma once
// What each archive of an installation contributes to its merged tree.
#include <cstdint>
#include <vector>

#include "installation/archive_file.h"
#include "installation/kestran_db.h"

namespace kestran::cli {

// What the tree makes of one archive's files; what its file table supplied (records and
// bytes) the load counted on the archive itself.
struct ArchiveStatistics {
    const kestran::installation::ArchiveFile* archive = nullptr;
    std::uint64_t wins = 0;   // files whose winning copy it holds
    std::uint64_t loses = 0;  // files it holds whose winning copy another archive holds
};

// One entry per archive, in the order of archives() (ascending priority), counted on a
// walk of the tree; no archive is read.
std::vector<ArchiveStatistics> archiveStatistics(const kestran::installation::KestranDB& db);

}  // namespace kestran::cli
