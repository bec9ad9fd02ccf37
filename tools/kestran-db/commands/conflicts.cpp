// kestran-db conflicts [VPATH] [--archive NAME]: the files that more than one copy
// stands for, each with its holders from the winner down.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/program_options.hpp>
#include <iostream>
#include <set>

#include "cli/archive_names.h"
#include "cli/command.h"
#include "cli/installation_options.h"
#include "cli/json_output.h"
#include "cli/patterns.h"
#include "cli/terminal_text.h"
#include "commands/commands.h"
#include "common/failure.h"

namespace kestran::cli {

namespace {

namespace po = boost::program_options;

// Help shows this usage line: an optional --archive and VPATH, and the installation chosen either
// by its root directory or by a config file and installation name.
constexpr const char* kUsage =
    "usage: kestran-db conflicts [--archive NAME] [--json] [VPATH] (--root DIR [--build B | --version-code N] | "
    "--config FILE --installation NAME)";

// Checks each location of the node against the chosen archives by pointer, so a copy counts only
// when its location names one of those very ArchiveFile objects; the first match ends the search.
bool holdsCopy(const kestran::installation::FileNode& node,
               const std::vector<const kestran::installation::ArchiveFile*>& archives) {
    for (const kestran::installation::FileLocation& location : node.locations())
        if (std::find(archives.begin(), archives.end(), location.archive) != archives.end()) return true;
    return false;
}

// Every file at or below start with more than one copy, in tree order; only those
// one of the archives holds a copy of, when archives are given.
void collect(const kestran::installation::FileNode& start,
             const std::vector<const kestran::installation::ArchiveFile*>& archives,
             std::vector<const kestran::installation::FileNode*>& into) {
    // Only files are ever listed; a file with one location is skipped, and when archives are given
    // at least one of its copies must lie in one of them.
    if (!start.isDir()) {
        if (start.locations().size() > 1 && (archives.empty() || holdsCopy(start, archives))) into.push_back(&start);
        return;
    }
    // Folders add nothing themselves; their files come in the order children() yields them, depth
    // first.
    for (const kestran::installation::FileNode* child : start.children()) collect(*child, archives, into);
}

// Builds the list of names for the not-found message, joined by ", " (two archives a and b give
// "a, b"); an installation with no archives gives "none".
std::string knownArchives(const LoadedInstallation& installation) {
    std::string known;
    for (const kestran::installation::ArchiveFile& archive : installation.db->archives())
        known += (known.empty() ? "" : ", ") + archiveBelowRoot(installation, archive);
    return known.empty() ? std::string("none") : known;
}

// The archives --archive names: one file on disk, listed once or more.
std::vector<const kestran::installation::ArchiveFile*> chooseArchives(const LoadedInstallation& installation,
                                                                      const std::string& name) {
    // archivesNamed may return several entries for one name. They are all kept when they share one
    // openPath, so holdsCopy matches every listing of that file.
    const std::vector<const kestran::installation::ArchiveFile*> found = archivesNamed(installation, name);
    if (found.empty())
        throw Failure(FailureKind::NotFound,
                      "no archive of the installation has that name (it has: " + knownArchives(installation) + ")",
                      name);
    // Any entry whose openPath differs from the first makes the name ambiguous, and the error
    // names both paths so the user can lengthen the name.
    for (const kestran::installation::ArchiveFile* archive : found) {
        if (archive->openPath != found.front()->openPath)
            throw UsageError("--archive " + name + " names more than one archive (" +
                             archiveBelowRoot(installation, *found.front()) + ", " +
                             archiveBelowRoot(installation, *archive) + "): give more of its path");
    }
    return found;
}

}  // namespace

// Parses the options, answers --help, loads the installation, resolves --archive, then gathers the
// conflicting files and prints them either as JSON or as TAB-separated text.
int runConflicts(const Arguments& args) {
    po::options_description options = commandOptions();
    options.add_options()("archive", po::value<std::string>()->value_name("NAME"),
                          "only the files that archive overrides or loses: its file name, or more of its path")(
        "json", "print one JSON document instead (see the manual page)");
    addInstallationOptions(options);
    // One positional VPATH is taken; when it is absent it is the empty string, which stands for
    // the whole installation.
    const po::variables_map vm =
        parseCommandLine(args, options, "vpath", po::value<std::string>()->default_value(""), 1);
    if (answeredHelpOrVersion(vm, kUsage,
                              "Lists every file at or below VPATH (the whole installation when it is empty or\n"
                              "\"/\"; a pattern such as '**/*.dds' takes every entry it matches) that more than\n"
                              "one copy stands for: held by several archives, or twice by one.\n"
                              "Each file's path below the installation's top comes on a line of its own, then one\n"
                              "line per copy from the one that wins down, fields separated by a TAB: an empty\n"
                              "field, the copy's size, its archive's last-write time (UTC), and the archive's path\n"
                              "below the installation's root. With --archive only the files that archive holds a\n"
                              "copy of are listed: those it overrides and those it loses.\n",
                              options))
        return kExitOk;
    // Loading comes after the help check, so --help works without naming an installation.
    const LoadedInstallation installation = loadChosenInstallation(chooseInstallation(vm));
    const std::string virtualPath = vm["vpath"].as<std::string>();
    // --archive is resolved before any file is gathered, so an unknown or ambiguous name fails
    // before anything is printed.
    const std::vector<const kestran::installation::ArchiveFile*> archives =
        vm.count("archive") ? chooseArchives(installation, vm["archive"].as<std::string>())
                            : std::vector<const kestran::installation::ArchiveFile*>();
    std::vector<const kestran::installation::FileNode*> files;
    // One pattern can match both a folder and a file below it, so collect may add the same file
    // twice. The set keeps the first occurrence and drops later ones, preserving the order found.
    if (isPattern(virtualPath)) {
        // The files the pattern matches (and those below the folders it matches), once.
        std::vector<const kestran::installation::FileNode*> found;
        for (const kestran::installation::FileNode* node : entriesNamed(installation, virtualPath))
            collect(*node, archives, found);
        std::set<const kestran::installation::FileNode*> seen;
        for (const kestran::installation::FileNode* file : found)
            if (seen.insert(file).second) files.push_back(file);
    } else {
        // A plain path starts from that one entry; when it is a file, it is listed only if it has
        // a conflict of its own.
        collect(findEntry(installation, virtualPath), archives, files);
    }

    if (vm.count("json")) {
        boost::json::array conflicts;
        for (const kestran::installation::FileNode* file : files) {
            boost::json::array holders;
            const auto locations = file->locations();
            // Locations are walked backwards so that the winning copy, the last location, comes
            // first.
            for (auto l = locations.rbegin(); l != locations.rend(); ++l) {
                boost::json::object holder;
                putText(holder, "archive", archiveBelowRoot(installation, *l->archive));
                holder["size"] = l->sizeReal;
                holder["time"] = isoTime(l->archive->lastWriteTime);
                holders.push_back(std::move(holder));
            }
            boost::json::object item;
            putText(item, "path", installation.belowTop(*file));
            item["holders"] = std::move(holders);
            conflicts.push_back(std::move(item));
        }
        boost::json::object document;
        putText(document, "path", virtualPath);
        // "archive" is null without --archive; otherwise the first match is printed, and every
        // match shares its openPath.
        if (archives.empty())
            document["archive"] = nullptr;
        else
            putText(document, "archive", archiveBelowRoot(installation, *archives.front()));
        document["conflicts"] = std::move(conflicts);
        printJson(document);
        return kExitOk;
    }
    // Each file's line is followed by one line per copy. Each copy line starts with a TAB, which
    // leaves its first field empty and sets it apart from the path lines.
    for (const kestran::installation::FileNode* file : files) {
        std::cout << printable(installation.codec, installation.belowTop(*file)) << '\n';
        const auto locations = file->locations();
        for (auto l = locations.rbegin(); l != locations.rend(); ++l)
            std::cout << '\t' << l->sizeReal << '\t' << isoTime(l->archive->lastWriteTime) << '\t'
                      << printablePath(archiveBelowRoot(installation, *l->archive)) << '\n';
    }
    finishStandardOutput();
    return kExitOk;
}

}  // namespace kestran::cli
