/*
 * Turns command-line options into an InstallationChoice, loads it, and resolves command-line paths
 * and patterns to nodes of the loaded tree. The choice comes either from --root (layout by
 * --build, --version-code or the files found) or from a named installation in a settings file.
 * loadChosenInstallation then sets the topPath and rootOnDisk that top, treePath, findEntry and
 * archiveBelowRoot rely on, so it must come first. The remaining functions give an entry's size,
 * its archive's write time and that time as ISO 8601 text.
 */
#include "cli/installation_options.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/program_options.hpp>
#include <cstdio>
#include <iostream>
#include <vector>

#include "archive/chunk_stream.h"
#include "cli/command.h"
#include "cli/patterns.h"
#include "cli/terminal_text.h"
#include "common/ascii.h"
#include "common/failure.h"
#include "config/editions.h"
#include "config/installation_table.h"
#include "config/settings.h"
#include "installation/fsgame_ltx.h"
#include "installation/loader.h"
#include "installation/shown_names.h"
#include "platform/file_stream.h"
#include "platform/platform.h"

namespace kestran::cli {

namespace po = boost::program_options;

namespace {

// Splits a second count into whole days and the second of the day in isoTime.
constexpr std::uint64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysTo1970 = 134774;

// The year is signed because day counts before 1970 are negative.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day count from 1970-01-01 (H. Hinnant's
// civil_from_days).
CivilDate civilFromDays(std::int64_t days) {
    // Trace for day 0: 719468 gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
    // shiftedMonth 10, day 1, month 1, so year 369 + 1600 + 1 is 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
    const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // Years here run from March, so January and February belong to the next calendar year.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The layouts a root is seen to have: fsgame.ltx with plain headers, or archives in the
// root with scrambled ones (the loader tries the other key variant too).
constexpr std::int32_t kFsgameLayout = 3;
constexpr std::int32_t kRootLayout = 0;

// The reason text shown under --verbose: the first form when hasScrambledHeaders holds for the
// code, else the second.
std::string describeLayout(std::int32_t versionCode) {
    if (hasScrambledHeaders(static_cast<std::uint32_t>(versionCode)))
        return "archives in the root, scrambled headers (VersionCode " + std::to_string(versionCode) +
               ", the other key variant tried too)";
    return "archive directories from fsgame.ltx, plain headers (VersionCode " + std::to_string(versionCode) + ")";
}

// Exactly one source sets the layout: --build via versionCodeForBuild, --version-code checked by
// isKnownVersionCode, or else layoutOfRoot. Only the last sets picked, which lets a load failure
// suggest another layout.
InstallationChoice chooseByRoot(const po::variables_map& vm) {
    InstallationChoice choice;
    choice.name = kRootInstallationName;
    // In the system's own separators ("C:/Games/TOLM" is C:\Games\TOLM on Windows), so
    // that the archives' paths come out in them too.
    choice.rootPath = boost::filesystem::path(vm["root"].as<std::string>()).make_preferred().string();
    const bool byBuild = vm.count("build") != 0;
    const bool byCode = vm.count("version-code") != 0;
    if (byBuild && byCode) throw UsageError("give at most one of --build and --version-code");
    if (byBuild) {
        const std::string build = vm["build"].as<std::string>();
        const std::optional<std::int32_t> code = versionCodeForBuild(build);
        if (!code) {
            throw UsageError("unknown build '" + build + "' (known: " + buildList() + ")");
        }
        choice.versionCode = *code;
        choice.reason = "build " + build + ": " + describeLayout(choice.versionCode);
    } else if (byCode) {
        choice.versionCode = vm["version-code"].as<std::int32_t>();
        if (!isKnownVersionCode(choice.versionCode)) throw UsageError("--version-code must be 0, 1, 2 or 3");
        choice.reason =
            "--version-code " + std::to_string(choice.versionCode) + ": " + describeLayout(choice.versionCode);
    } else {
        // layoutOfRoot can only give kFsgameLayout (3) or kRootLayout (0).
        choice.versionCode = layoutOfRoot(choice.rootPath);
        choice.picked = true;
        choice.reason = std::string(choice.versionCode == kFsgameLayout ? "fsgame.ltx found" : "no fsgame.ltx") + ": " +
                        describeLayout(choice.versionCode);
    }
    return choice;
}

// Settings mode needs --installation and rejects the layout options, since the settings entry
// fixes the root and the version code.
InstallationChoice chooseByConfig(const po::variables_map& vm) {
    if (vm.count("build") || vm.count("version-code")) {
        throw UsageError("--build and --version-code go with --root, not with --config");
    }
    if (!vm.count("installation")) throw UsageError("--config needs --installation NAME");
    const std::string path = vm["config"].as<std::string>();
    const std::string name = vm["installation"].as<std::string>();
    // The plug-in reads a missing settings file as an empty one; a tool asked for a
    // file says so.
    if (platform::FileStream(path).openFailure())
        throw Failure(FailureKind::CannotOpen,
                      "cannot read the settings file (" + *platform::FileStream(path).openFailure() + ")", path);

    // The table is filled only from this one file, so names defined elsewhere are not seen.
    InstallationTable table;
    // The callback passed does nothing with the table.
    const SettingsOutcome outcome = applySettingsFile(path, table, [](InstallationTable&) {});
    if (!outcome.accepted)
        throw Failure(FailureKind::Invalid, "the settings file cannot be used: " + outcome.rejection, path);
    const auto found = table.find(name);
    if (found == table.end()) {
        std::string known;
        // Builds "a, b, c" from the table's names for the error message; an empty table gives "(it
        // defines none)" instead.
        for (const auto& entry : table) known += (known.empty() ? "" : ", ") + entry.first;
        throw Failure(FailureKind::NotFound,
                      "defines no installation '" + name + "'" +
                          (known.empty() ? std::string(" (it defines none)") : " (it defines: " + known + ")"),
                      path);
    }
    InstallationChoice choice;
    // The settings' name encoding, where names are shown converted at all.
    if (platform::textsAreUtf8()) choice.codec = outcome.nameCodec;
    choice.name = name;
    choice.rootPath = found->second.rootPath;
    choice.versionCode = found->second.versionCode;
    choice.reason = "installation " + name + " of " + path + ": " + describeLayout(choice.versionCode);
    return choice;
}

}  // namespace

// The option names added here are the ones chooseInstallation, chooseByRoot and chooseByConfig
// read, so renaming one means changing both places.
void addInstallationOptions(po::options_description& options) {
    options.add_options()("root", po::value<std::string>()->value_name("DIR"),
                          "the installation's root directory; its layout is seen from its files: "
                          "fsgame.ltx there names the archive directories, else the archives lie in it")(
        "build", po::value<std::string>()->value_name("B"),
        ("with --root: the layout by build string instead, as in kestran.ini (" + buildList() + ")").c_str())(
        "version-code", po::value<std::int32_t>()->value_name("N"),
        "with --root: the layout by VersionCode instead, 0..3 (0, 1: archives in the root; 2, 3: fsgame.ltx)")(
        "config", po::value<std::string>()->value_name("FILE"), "a kestran.ini to take the installation from")(
        "installation", po::value<std::string>()->value_name("NAME"), "with --config: the installation's name")(
        "verbose,v",
        "say on standard error which layout was chosen and what was found (extract: and list every file "
        "written on standard output)");
    addNameEncodingOption(options);
}

void addNameEncodingOption(po::options_description& options) {
    options.add_options()("name-encoding", po::value<std::string>()->value_name("CODEPAGE"),
                          "the code page of names that are not UTF-8 (CP1250 to CP1258, CP874, or none to show "
                          "their bytes); default: the settings file's main.name_encoding, else CP1251 on Linux");
}

namespace {

// The codec --name-encoding names, if it is given.
std::optional<NameCodec> nameEncodingOption(const po::variables_map& vm) {
    // Absent gives nullopt so callers can keep another codec; a name NameCodec::named rejects is a
    // UsageError.
    if (!vm.count("name-encoding")) return std::nullopt;
    const std::string name = vm["name-encoding"].as<std::string>();
    const std::optional<NameCodec> codec = NameCodec::named(name);
    if (!codec) throw UsageError("unknown --name-encoding '" + name + "' (CP1250 to CP1258, CP874, or none)");
    return codec;
}

}  // namespace

// For commands without a settings file: the option's codec, else defaultNameCodec.
NameCodec chooseNameEncoding(const po::variables_map& vm) {
    return nameEncodingOption(vm).value_or(defaultNameCodec());
}

// Any filesystem error while checking fsgame.ltx counts as "no fsgame.ltx", so the root layout is
// taken.
std::int32_t layoutOfRoot(const std::string& rootPath) {
    boost::system::error_code error;
    const bool hasFsgame =
        boost::filesystem::exists(platform::resolvePath(kestran::installation::fsgamePath(rootPath)), error) && !error;
    return hasFsgame ? kFsgameLayout : kRootLayout;
}

// Checks run in a fixed order: both modes at once, then --installation with --root, then neither
// mode, each a UsageError before any file is read.
InstallationChoice chooseInstallation(const po::variables_map& vm) {
    const bool byRoot = vm.count("root") != 0;
    const bool byConfig = vm.count("config") != 0;
    if (byRoot && byConfig) throw UsageError("give either --root or --config, not both");
    InstallationChoice choice;
    if (byRoot) {
        if (vm.count("installation")) throw UsageError("--installation goes with --config, not with --root");
        choice = chooseByRoot(vm);
    } else if (byConfig) {
        choice = chooseByConfig(vm);
    } else {
        throw UsageError("no installation given: use --root DIR, or --config FILE with --installation NAME");
    }
    // Applied after chooseByConfig, so --name-encoding overrides the settings file's encoding.
    if (const std::optional<NameCodec> codec = nameEncodingOption(vm)) choice.codec = *codec;
    choice.verbose = vm.count("verbose") != 0;
    return choice;
}

namespace {

// A folder searched for archives, marked when it is not there.
std::string shownFolder(const std::string& folder) {
    // For example "data (missing)" when the folder is not a directory or cannot be checked.
    boost::system::error_code error;
    const bool there = boost::filesystem::is_directory(platform::resolvePath(folder), error) && !error;
    return printablePath(folder) + (there ? "" : " (missing)");
}

// An installation without a single archive is a wrong root, build or fsgame.ltx far
// more often than a real one: say where the load looked.
std::string noArchivesMessage(const InstallationChoice& choice) {
    // The same directories the loader searched, recomputed from the root and version code.
    const std::vector<std::string> searched =
        kestran::installation::archiveDirectories(choice.rootPath, choice.versionCode);
    std::string message = "no archives in " + printablePath(choice.rootPath) + " (searched: ";
    if (searched.empty()) {
        // Codes 2 and 3 find their folders through fsgame.ltx, so an empty list means none was
        // named there.
        if (choice.versionCode == 2 || choice.versionCode == 3)
            message += "nothing: the root holds no fsgame.ltx that names an archive folder";
        else
            message += "nothing: version code " + std::to_string(choice.versionCode) + " has no archive folders";
    }
    for (std::size_t i = 0; i < searched.size(); ++i) message += (i == 0 ? "" : ", ") + shownFolder(searched[i]);
    return message + ")";
}

}  // namespace

// Installation "X" gives prefix "\X\", under which the loader places the archives' files. topPath
// becomes "\X", the node that top and treePath start from.
LoadedInstallation loadChosenInstallation(const InstallationChoice& choice) {
    // A missing root gives the plug-in an empty installation; here it is a mistake.
    boost::system::error_code error;
    // is_directory returns false on an error too, so an unreadable root also ends here as
    // NotFound.
    if (!boost::filesystem::is_directory(platform::resolvePath(choice.rootPath), error))
        throw Failure(FailureKind::NotFound, "the installation root is not a directory", choice.rootPath);
    if (choice.verbose) std::cerr << "kestran-db: " << printablePath(choice.rootPath) << ": " << choice.reason << '\n';
    LoadedInstallation loaded;
    const std::string prefix = "\\" + choice.name + "\\";
    try {
        // Every Failure from the loader is rethrown with the same kind, its message possibly
        // extended, and the root as subject when it names none.
        loaded.db = kestran::installation::loadInstallation(choice.rootPath, choice.versionCode, prefix);
    } catch (const Failure& e) {
        // The loader names the archive; a failure about the installation as a whole
        // (too many records, say) is about its root.
        std::string message = e.cause().empty() ? std::string(e.what()) : e.cause();
        // A guessed layout says what it took the root for, and what to try: a root one
        // folder off, or another layout.
        if (choice.picked && choice.versionCode == kRootLayout && e.kind() == FailureKind::Damaged)
            message +=
                ": not an archive with scrambled headers, as the root's archives are when it holds no "
                "fsgame.ltx; is the root the installation's folder? (--version-code 0 to 3 names the layout)";
        throw Failure(e.kind(), message, e.subject().empty() ? choice.rootPath : e.subject());
    }
    // An installation with no archives is reported with the folders searched, not returned as an
    // empty tree.
    if (loaded.db->archives().empty()) throw Failure(FailureKind::NotFound, noArchivesMessage(choice));
    loaded.topPath = prefix.substr(0, prefix.size() - 1);
    loaded.codec = choice.codec;
    // The resolved root that archiveBelowRoot strips from archive paths.
    loaded.rootOnDisk = platform::resolvePath(choice.rootPath);
    if (choice.verbose) {
        for (const std::string& folder : kestran::installation::archiveDirectories(choice.rootPath, choice.versionCode))
            std::cerr << "kestran-db: searched " << shownFolder(folder) << '\n';
        std::cerr << "kestran-db: " << loaded.db->archives().size() << " archives read\n";
    }
    return loaded;
}

// Walks parent links up from node until it reaches ancestor and joins the names with '/': top to
// textures/wall.dds gives "textures/wall.dds", and node == ancestor gives "". If ancestor is not
// above node, the walk runs to the tree's root.
std::string pathBelow(const kestran::installation::FileNode& ancestor, const kestran::installation::FileNode& node) {
    std::vector<std::string_view> names;
    for (const kestran::installation::FileNode* n = &node; n != nullptr && n != &ancestor; n = n->parent())
        names.push_back(n->name());
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name != names.rbegin()) path += '/';
        path += *name;
    }
    return path;
}

// Falls back to the shared empty directory so callers can list an installation whose tree lacks
// its top.
const kestran::installation::FileNode& LoadedInstallation::top() const {
    const kestran::installation::FileNode* node = db->findNode(topPath);
    return node != nullptr ? *node : kestran::installation::FileNode::emptyDirectory();
}

// Trace with topPath "\X": "./textures//wall.dds" gives "\X\textures\wall.dds", and "" or "."
// gives "\X". The <= bound lets the last name, even an empty one after a trailing separator, be
// handled.
std::string LoadedInstallation::treePath(const std::string& virtualPath) const {
    // Name by name: empty names (a leading, trailing or doubled separator) and "." are
    // dropped, as a shell's paths have them ("./textures/", "textures//wall.dds", ".").
    std::string path = topPath;
    std::size_t start = 0;
    while (start <= virtualPath.size()) {
        std::size_t end = start;
        while (end < virtualPath.size() && !isSeparator(virtualPath[end])) ++end;
        const std::string_view name(virtualPath.data() + start, end - start);
        if (!name.empty() && name != ".") (path += '\\') += name;
        start = end + 1;
    }
    return path;
}

const kestran::installation::FileNode& findEntry(const LoadedInstallation& installation,
                                                 const std::string& virtualPath) {
    // Tries the tree's own byte names and the names converted through the codec, via ShownNames.
    const std::string path = installation.treePath(virtualPath);
    // The path as the tree holds it, or as a listing showed it, with names converted from
    // the code page.
    if (const kestran::installation::FileNode* node =
            kestran::installation::ShownNames(installation.codec).find(*installation.db, path))
        return *node;
    // Reached for "", "." and the like when the tree lacks its top.
    if (path == installation.topPath) {
        // An installation without archives has an empty tree, not even its top.
        return kestran::installation::FileNode::emptyDirectory();
    }
    std::string message = "no such entry";
    const std::string lowered = loweredAscii(virtualPath);
    // Adds a lower-case hint only when the lowered path differs and exists in the tree.
    if (lowered != virtualPath && installation.db->findNode(installation.treePath(lowered)) != nullptr) {
        message += " (names in the archives are lower-case: " + lowered + ")";
    }
    throw Failure(FailureKind::NotFound, message, virtualPath);
}

// The node's path below the top, converted by the installation's codec as listings show it.
std::string shownBelowTop(const LoadedInstallation& installation, const kestran::installation::FileNode& node) {
    return shownNames(installation.codec, installation.belowTop(node));
}

namespace {

// Depth-first, each directory before its contents, files and directories alike. Each child is
// matched on its whole shown path below the top, so "*" matches only names directly in the top.
void collectMatches(const LoadedInstallation& installation, const kestran::installation::FileNode& directory,
                    const std::string& pattern, std::vector<const kestran::installation::FileNode*>& into) {
    for (const kestran::installation::FileNode* child : directory.children()) {
        if (matchesPattern(pattern, shownBelowTop(installation, *child))) into.push_back(child);
        if (child->isDir()) collectMatches(installation, *child, pattern, into);
    }
}

}  // namespace

std::vector<const kestran::installation::FileNode*> entriesNamed(const LoadedInstallation& installation,
                                                                 const std::string& argument) {
    // A plain path yields exactly one node or throws NotFound from findEntry.
    if (!isPattern(argument)) return {&findEntry(installation, argument)};
    std::vector<const kestran::installation::FileNode*> matches;
    collectMatches(installation, installation.top(), argument, matches);
    // A pattern that matches nothing is an error, not an empty result.
    if (matches.empty()) throw Failure(FailureKind::NotFound, "no entry matches", argument);
    return matches;
}

// Directories and nodes without a winning location count as 0 bytes.
std::uint32_t entrySize(const kestran::installation::FileNode& node) {
    if (node.isDir() || node.winner() == nullptr) return 0;
    return node.winner()->sizeReal;
}

// The time is that of the archive holding the winning copy, not of the file itself; without one it
// is a default FileTime.
FileTime entryTime(const kestran::installation::FileNode& node) {
    const kestran::installation::FileLocation* winner = node.winner();
    if (winner == nullptr || winner->archive == nullptr) return {};
    return winner->archive->lastWriteTime;
}

// Seconds 11644477261 from 1601 give day 134774 and second 3661 of that day, so the text is
// "1970-01-01T01:01:01Z".
std::string isoTime(FileTime time) {
    const std::uint64_t seconds = toTicks(time) / kTicksPerSecond;
    const std::uint64_t secondOfDay = seconds % kSecondsPerDay;
    const CivilDate date = civilFromDays(static_cast<std::int64_t>(seconds / kSecondsPerDay) - kDaysTo1970);
    // 48 bytes hold the 20 characters of the text plus room for a year wider than four digits.
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(date.year), date.month,
                  date.day, static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
                  static_cast<unsigned>(secondOfDay % 60));
    return text;
}

}  // namespace kestran::cli
