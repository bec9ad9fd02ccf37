// kestran-db archives: the installation's archives in the order they are read (the
// lowest priority first), with what each one contributes to the merged tree.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/program_options.hpp>
#include <iostream>

#include "cli/archive_names.h"
#include "cli/command.h"
#include "cli/installation_options.h"
#include "cli/json_output.h"
#include "cli/terminal_text.h"
#include "commands/archive_statistics.h"
#include "commands/commands.h"

namespace kestran::cli {

namespace {

namespace po = boost::program_options;

// The usage line printed with --help.
constexpr const char* kUsage =
    "usage: kestran-db archives [--json] (--root DIR [--build B | --version-code N] | "
    "--config FILE --installation NAME)";

// A table with a header line, its columns as wide as their widest cell, two blanks
// apart; numbers right-aligned, the last column (the archive) left as it is.
void printTable(const std::vector<std::vector<std::string>>& rows, std::size_t numericColumns) {
    // Every row has as many cells as the header row, so the header's size gives the number of
    // columns.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Example: a column seven wide ("RECORDS") and the cell "12" get five blanks, before
            // the number in a numeric column and after the text elsewhere.
            const std::string padding(widths[c] - row[c].size(), ' ');
            // The last column is written without padding or trailing blanks, so no line ends in
            // spaces however long the paths are.
            if (c + 1 == row.size()) {
                std::cout << row[c];
            } else if (c < numericColumns) {
                std::cout << padding << row[c] << "  ";
            } else {
                std::cout << row[c] << padding << "  ";
            }
        }
        std::cout << '\n';
    }
}

}  // namespace

int runArchives(const Arguments& args) {
    po::options_description options = commandOptions();
    options.add_options()("json", "print one JSON document instead (see the manual page)");
    addInstallationOptions(options);
    const po::variables_map vm = parseCommandLine(args, options, "none", po::value<std::string>(), 0);
    if (answeredHelpOrVersion(vm, kUsage,
                              "Lists the installation's archives in the order they are read, the lowest priority\n"
                              "first: a file that several hold comes from the one furthest down. Per archive:\n"
                              "RECORDS its file table records (files and directories), WINS the files whose\n"
                              "winning copy it holds, LOSES the files it holds that an archive read later\n"
                              "overrides, STORED and UNPACKED the bytes of all its records as stored and\n"
                              "unpacked, TIME its last-write time (UTC, the time of all its members), and its\n"
                              "path as it is on disk.\n",
                              options))
        return kExitOk;
    // Throws for a bad choice of installation or an unreadable root or archive before anything is
    // printed, so a failure leaves standard output empty.
    const LoadedInstallation installation = loadChosenInstallation(chooseInstallation(vm));
    const kestran::installation::KestranDB& db = *installation.db;
    // Counted once and shared by both outputs, one entry per archive in ascending priority.
    const std::vector<ArchiveStatistics> statistics = archiveStatistics(db);

    if (vm.count("json")) {
        boost::json::array archives;
        for (const ArchiveStatistics& of : statistics) {
            const kestran::installation::ArchiveFile& archive = *of.archive;
            boost::json::object item;
            // A path on disk may not be UTF-8; putText then adds "path_bytes" with its exact
            // bytes.
            putText(item, "path", archiveOnDisk(archive));
            item["records"] = archive.records;
            item["wins"] = of.wins;
            item["loses"] = of.loses;
            item["stored"] = archive.storedBytes;
            item["unpacked"] = archive.unpackedBytes;
            item["time"] = isoTime(archive.lastWriteTime);
            archives.push_back(std::move(item));
        }
        boost::json::object document;
        // The root as the database holds it, with "root_bytes" when it is not UTF-8.
        putText(document, "root", db.rootPath());
        document["archives"] = std::move(archives);
        // Returning here keeps the table from following the JSON document.
        printJson(document);
        return kExitOk;
    }
    // The header row fixes seven columns; each archive row below supplies cells in the same order.
    std::vector<std::vector<std::string>> rows{{"RECORDS", "WINS", "LOSES", "STORED", "UNPACKED", "TIME", "ARCHIVE"}};
    for (const ArchiveStatistics& of : statistics) {
        const kestran::installation::ArchiveFile& archive = *of.archive;
        rows.push_back({std::to_string(archive.records), std::to_string(of.wins), std::to_string(of.loses),
                        std::to_string(archive.storedBytes), std::to_string(archive.unpackedBytes),
                        isoTime(archive.lastWriteTime), printablePath(archiveOnDisk(archive))});
    }
    // The first five columns (RECORDS to UNPACKED) are right-aligned numbers; TIME is padded on
    // the right and ARCHIVE is left as it is.
    printTable(rows, 5);
    // Finishes standard output, as printJson does for the JSON form.
    finishStandardOutput();
    return kExitOk;
}

}  // namespace kestran::cli
