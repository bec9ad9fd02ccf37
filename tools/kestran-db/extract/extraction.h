#pragma once
// Copying planned entries out below a target directory. Directories are made in plan
// order by the calling thread, each opened through its parent (so that no symbolic
// link below the target is followed); files are written by it and a pool of helper
// threads. Nothing is written below a directory that could not be made.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/progress_report.h"
#include "common/name_codec.h"
#include "installation/kestran_db.h"
#include "platform/platform.h"

namespace kestran::cli {

// One thing to make below the target, in depth-first order: a directory comes before
// everything below it.
struct PlannedEntry {
    const kestran::installation::FileNode* node = nullptr;        // its node: a file's winning copy is written
    std::string_view name;                                        // the local name, one component (the node's)
    const kestran::installation::FileNode* shownBelow = nullptr;  // the node its shown path starts below
    std::optional<std::size_t> parent;                            // the directory entry it lies in; none: the target
    bool isDirectory = false;
};

// The entry's path below the target, "/" between names, for messages.
std::string shownPath(const PlannedEntry& entry);

using ExtractionPlan = std::vector<PlannedEntry>;

// How a plan is carried out.
struct ExtractionSettings {
    bool keep = false;         // an existing file is left as it is (and counted), never replaced
    unsigned jobs = 1;         // threads, the calling one among them
    NameCodec codec;           // local names from the archives' names
    bool listWritten = false;  // every file written is listed on standard output (-v)
    bool showProgress = true;  // the bar, where standard error is a console
};

// What was done.
struct ExtractionCounts {
    std::size_t written = 0;
    std::size_t kept = 0;  // with keep: files that were there already
};

// Makes the plan's directories and writes its files. Every entry that could not be made
// is reported, and the progress counts the files.
ExtractionCounts extractPlan(const ExtractionPlan& plan, kestran::platform::OutputDirectory target,
                             const ExtractionSettings& settings, ProgressReport& progress);

}  // namespace kestran::cli
