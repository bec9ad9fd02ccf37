// kestran-db extract VPATH... -o DIR: copies entries out like cp -r, every file with
// the bytes of its winning copy and its archive's last-write time; -O writes one file
// to standard output instead.
#include <boost/filesystem/operations.hpp>
#include <boost/program_options.hpp>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/installation_options.h"
#include "cli/patterns.h"
#include "cli/terminal_text.h"
#include "commands/commands.h"
#include "common/failure.h"
#include "extract/extraction.h"
#include "extract/local_names.h"
#include "installation/extract_file.h"
#include "platform/platform.h"

namespace kestran::cli {

namespace {

namespace po = boost::program_options;

constexpr const char* kUsage =
    "usage: kestran-db extract VPATH... -o DIR [-k] [-q|-v] [--full-paths] [-j N] | extract -O [-f] VPATH...\n"
    "         (--root DIR [--build B | --version-code N] | --config FILE --installation NAME)";

// Plans every argument into one list of directories and files to make below the
// target. Names that would leave it are refused here, and reported. So is every entry
// that would land where an earlier one of another entry lands (two arguments of the same
// name, or names that differ in the archive but meet once converted from the code page):
// as cp does, the later one is refused, naming both, before anything is written. The
// same entry reached twice (an argument and a folder above it) is planned once.
class Planner {
public:
    // With fullPaths every entry keeps its path from the top of the tree, so that no two
    // arguments can meet.
    // strip leading names of every landing path are dropped, as tar --strip-components
    // drops them: a file whose path has no more names than that is not copied.
    // An entry whose shown path matches one of excluded (patterns.h) is left out, with
    // everything below it.
    Planner(const LoadedInstallation& installation, const std::string& target, bool fullPaths, unsigned strip,
            std::vector<std::string> excluded, ExtractionPlan& plan, ProgressReport& reporter)
        : installation_(installation),
          target_(target),
          fullPaths_(fullPaths),
          strip_(strip),
          excluded_(std::move(excluded)),
          plan_(plan),
          reporter_(reporter) {}

    // The top's contents go straight into the target; anything else lands there under
    // its own name (or its whole path, with fullPaths).
    // A pattern adds every entry it matches, each as if it were named on its own.
    void add(const std::string& argument) {
        std::vector<const kestran::installation::FileNode*> nodes;
        try {
            nodes = entriesNamed(installation_, argument);
        } catch (const Failure& e) {
            reporter_.report("kestran-db extract: " + printable(installation_.codec, e.describe()));
            return;
        }
        for (const kestran::installation::FileNode* node : nodes) addEntry(node);
    }

private:
    void addEntry(const kestran::installation::FileNode* node) {
        const kestran::installation::FileNode& top = installation_.top();
        if (node != &top && isExcluded(*node)) return;
        if (node == &top) {
            for (const kestran::installation::FileNode* child : node->children()) addNode(*child, &top, Landing{});
            return;
        }
        // An argument's entries are shown from its own name on.
        if (!fullPaths_) {
            addNode(*node, node->parent(), Landing{});
            return;
        }
        // The folders above it, from the top down, each planned once.
        std::vector<const kestran::installation::FileNode*> above;
        for (const kestran::installation::FileNode* folder = node->parent(); folder != nullptr && folder != &top;
             folder = folder->parent())
            above.push_back(folder);
        Landing at;
        for (auto folder = above.rbegin(); folder != above.rend(); ++folder) {
            const std::optional<Landing> inside = enter(**folder, &top, at);
            if (!inside) return;
            at = *inside;
        }
        addNode(*node, &top, at);
    }

    bool isExcluded(const kestran::installation::FileNode& node) const {
        if (excluded_.empty()) return false;
        const std::string shown = shownBelowTop(installation_, node);
        for (const std::string& pattern : excluded_)
            if (matchesPattern(pattern, shown)) return true;
        return false;
    }

    using From = const kestran::installation::FileNode*;  // the node the shown paths start below

    // Where an entry lands: in the directory entry parent (none: the target), with
    // `names` names of its landing path before its own (some of them stripped).
    struct Landing {
        std::optional<std::size_t> parent;
        unsigned names = 0;
    };

    void addNode(const kestran::installation::FileNode& node, From from, Landing at) {
        if (isExcluded(node)) return;
        if (!node.isDir()) {
            if (at.names >= strip_) addFile(node, from, at.parent);
            return;
        }
        const std::optional<Landing> inside = enter(node, from, at);
        if (!inside) return;
        for (const kestran::installation::FileNode* child : node.children()) addNode(*child, from, *inside);
    }

    // Where a directory's entries land: in its plan entry, or, while names are stripped,
    // where it would have landed itself; none when it is refused.
    std::optional<Landing> enter(const kestran::installation::FileNode& directory, From from, Landing at) {
        if (at.names < strip_) return Landing{at.parent, at.names + 1};
        const std::optional<std::size_t> self = addDirectory(directory, from, at.parent);
        if (!self) return std::nullopt;
        return Landing{self, at.names + 1};
    }

    // The plan's entry of a directory, made unless one of the same local path is
    // there; none when it is refused.
    std::optional<std::size_t> addDirectory(const kestran::installation::FileNode& node, From from,
                                            std::optional<std::size_t> parent) {
        const PlannedEntry entry{&node, node.name(), from, parent, true};
        if (!mayLand(entry)) return std::nullopt;
        const auto [place, isNew] = places_.emplace(localPath(entry), plan_.size());
        if (!isNew) {
            if (plan_[place->second].isDirectory) return place->second;  // folders of one name merge
            refuseMeeting(entry, plan_[place->second]);
            return std::nullopt;
        }
        plan_.push_back(entry);
        return plan_.size() - 1;
    }

    void addFile(const kestran::installation::FileNode& node, From from, std::optional<std::size_t> parent) {
        const PlannedEntry entry{&node, node.name(), from, parent, false};
        if (!mayLand(entry)) return;
        const auto [place, isNew] = places_.emplace(localPath(entry), plan_.size());
        if (!isNew) {
            if (plan_[place->second].node != &node) refuseMeeting(entry, plan_[place->second]);
            return;
        }
        plan_.push_back(entry);
    }

    // Whether the name may become a local name; reports it when not.
    bool mayLand(const PlannedEntry& entry) {
        const std::optional<std::string> why = localNameRefusal(entry.name);
        if (!why) return true;
        const std::string where = entry.parent ? target_ + "/" + localPath(plan_[*entry.parent]) : target_;
        refuse(*entry.node, entry.shownBelow, *why + ", so it could land outside " + where);
        return false;
    }

    // The entry's path below the target, as it is written: its names converted.
    std::string localPath(const PlannedEntry& entry) const {
        const std::string name = localName(installation_.codec, entry.name);
        return entry.parent ? localPath(plan_[*entry.parent]) + "/" + name : name;
    }

    // Both named by their whole paths in the tree: their shown paths may be the same.
    void refuseMeeting(const PlannedEntry& later, const PlannedEntry& earlier) {
        const From whole = &installation_.top();
        const PlannedEntry earlierWhole{earlier.node, earlier.name, whole, std::nullopt, earlier.isDirectory};
        std::string why = "it would land on \"" + localPath(earlier) + "\", where \"" + shownPath(earlierWhole) + "\"";
        why += earlier.isDirectory ? " is a folder" : " was just put";
        if (!fullPaths_) why += " (--full-paths keeps each entry's path)";
        refuse(*later.node, whole, why);
    }

    // Names every file below a refused entry (or the entry itself when nothing is below
    // it), so that each file that is not copied is reported.
    void refuse(const kestran::installation::FileNode& node, From from, const std::string& why) {
        if (node.isDir() && !node.children().empty()) {
            for (const kestran::installation::FileNode* child : node.children()) refuse(*child, from, why);
            return;
        }
        const PlannedEntry entry{&node, node.name(), from, std::nullopt, false};
        reporter_.report("kestran-db extract: refused \"" + printable(installation_.codec, shownPath(entry)) +
                         "\": " + printable(installation_.codec, why));
    }

    const LoadedInstallation& installation_;
    const std::string& target_;
    bool fullPaths_;
    unsigned strip_;
    std::vector<std::string> excluded_;
    ExtractionPlan& plan_;
    ProgressReport& reporter_;
    std::unordered_map<std::string, std::size_t> places_;  // local path below the target -> plan entry
};

// -O: the bytes of one file, unchanged, to standard output.
// Whether bytes would drive a terminal rather than be read on it: a NUL, an ESC or
// another control byte than the ones text uses (tab, line ends, form feed).
bool looksBinary(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7F) return true;
    }
    return false;
}

// -O: the bytes of the files, unchanged and one after another, to standard output, as
// cat, unzip -p and tar -xO give them. Every path is looked up before the first byte
// goes out. A file that is not text is not sent to a terminal unless forced.
int extractToStandardOutput(const LoadedInstallation& installation, const std::vector<std::string>& virtualPaths,
                            bool force) {
    std::vector<const kestran::installation::FileNode*> nodes;
    std::vector<std::string> names;  // what each is called in messages
    for (const std::string& argument : virtualPaths) {
        for (const kestran::installation::FileNode* node : entriesNamed(installation, argument)) {
            const std::string name = isPattern(argument) ? shownBelowTop(installation, *node) : argument;
            if (node->isDir()) throw Failure(FailureKind::Invalid, "is a directory; --stdout takes files", name);
            nodes.push_back(node);
            names.push_back(name);
        }
    }
    const bool toTerminal = standardOutputIsConsole();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const kestran::installation::FileNode& node = *nodes[i];
        const kestran::installation::ExtractedFile file = [&] {
            try {
                return kestran::installation::extractFile(node);
            } catch (const Failure& e) {
                const std::string archive = node.winner() != nullptr ? node.winner()->archive->openPath : std::string();
                throw Failure(e.kind(), e.subject().empty() ? archive + ": " + e.what() : e.describe(), names[i]);
            }
        }();
        if (toTerminal && !force && looksBinary(file.data(), file.sizeReal()))
            throw Failure(FailureKind::Invalid,
                          "is not text, and standard output is a terminal; redirect it (> FILE) or give --force",
                          names[i]);
        makeStandardOutputBinary();
        if (std::fwrite(file.data(), 1, file.sizeReal(), stdout) != file.sizeReal() || std::fflush(stdout) != 0)
            throw Failure(FailureKind::CannotWrite, "cannot write", "standard output");
    }
    return kExitOk;
}

unsigned defaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// The most threads --jobs takes: far more than any machine's cores, and few enough that
// a slip of the keyboard cannot ask for billions.
constexpr unsigned kMostJobs = 1024;

// The number an option takes: a whole number from least to most, nothing else (not
// "-1", which an unsigned option would take as four billion). what says what it counts.
unsigned wholeNumber(const std::string& text, const char* option, const char* what, unsigned least, unsigned most) {
    const bool digitsOnly =
        !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long number = digitsOnly ? std::stoul(text) : most + 1ul;
    if (number < least || number > most)
        throw UsageError(std::string(option) + " takes a number of " + what + " from " + std::to_string(least) +
                         " to " + std::to_string(most) + ", not '" + text + "'");
    return static_cast<unsigned>(number);
}

}  // namespace

int runExtract(const Arguments& args) {
    po::options_description options = commandOptions();
    options.add_options()("output,o", po::value<std::string>()->value_name("DIR"),
                          "the directory to copy into (made when missing)")(
        "directory,C", po::value<std::string>()->value_name("DIR"), "the same as -o DIR, as tar -C takes it")(
        "stdout,O", "write the files the VPATHs name to standard output instead, one after another")(
        "force,f", "with -O: write bytes that are not text to a terminal too")(
        "keep,k", "never replace an existing file; with -v, say how many were kept")(
        "quiet,q", "no progress bar: nothing but errors")(
        "full-paths", "give every entry its whole path from the top of the installation")(
        "exclude", po::value<std::vector<std::string>>()->composing()->value_name("PATTERN"),
        "leave out the entries whose path below the top matches PATTERN, and what lies below them (repeatable)")(
        "strip-components", po::value<std::string>()->value_name("N"),
        "drop the first N names of every landing path; a file with no more names is not copied (as tar does)")(
        "jobs,j", po::value<std::string>()->value_name("N"),
        "copy with N threads, 1 to 1024 (default: one per processor core)");
    addInstallationOptions(options);
    const po::variables_map vm = parseCommandLine(args, options, "vpath", po::value<std::vector<std::string>>(), -1);
    if (answeredHelpOrVersion(vm, kUsage,
                              "Copies entries out like cp -r: each VPATH lands in DIR under its own name, a\n"
                              "directory with everything below it; \"\" or \"/\" copies the whole installation's\n"
                              "contents into DIR. Every file gets the bytes of its winning copy and its archive's\n"
                              "last-write time; existing files are replaced, unless --keep is given (which\n"
                              "leaves them quietly, as tar -k does; -v lists every file written and counts the\n"
                              "files kept, -q shows nothing but errors). A name that\n"
                              "would leave DIR (\"..\", a drive letter, a separator inside a name, an empty name)\n"
                              "is refused, and a member that cannot be read is reported; the rest is copied, and\n"
                              "the exit status is 1.\n"
                              "On Windows, names Windows cannot hold are refused too (device names such as\n"
                              "CON or NUL.txt, a ':' anywhere, a trailing dot or space). Nothing below DIR is\n"
                              "reached through a symbolic link (or, on Windows, a junction): where one stands\n"
                              "in the way of a directory or file, that entry is refused and the link is left\n"
                              "as it is. Every file is written under a temporary name that then takes its\n"
                              "own, so an existing file is never written through, and Ctrl+C (or SIGTERM)\n"
                              "lets the files being written finish, begins no other and leaves no partial file.\n"
                              "Two entries that would land at one place (arguments of the same name, or names\n"
                              "that meet once converted from the code page): the later one is refused, naming\n"
                              "both, before anything is written, and the exit status is 1. --full-paths gives\n"
                              "every entry its path from the top of the installation, as tar and unzip do.\n"
                              "Files are copied by one thread per processor core (see --jobs). A progress bar\n"
                              "goes to standard error when it is a terminal (on Windows, a console).\n"
                              "With -O (--stdout), the bytes of the files the VPATHs name go to standard output,\n"
                              "one after another, as unzip -p and tar -xO give them; bytes that are not text are\n"
                              "not sent to a terminal unless --force is given (as zstd does).\n",
                              options))
        return kExitOk;
    if (!vm.count("vpath")) throw UsageError("no VPATH given (\"/\" copies the whole installation)");
    if (vm.count("output") && vm.count("directory")) throw UsageError("give either -o DIR or -C DIR, not both");
    const std::optional<std::string> output = vm.count("output")      ? vm["output"].as<std::string>()
                                              : vm.count("directory") ? vm["directory"].as<std::string>()
                                                                      : std::optional<std::string>();
    const auto virtualPaths = vm["vpath"].as<std::vector<std::string>>();
    if (vm.count("stdout")) {
        if (output) throw UsageError("give either -o DIR or -O (--stdout), not both");
        if (vm.count("keep")) throw UsageError("--keep goes with -o DIR, not with --stdout");
        const LoadedInstallation installation = loadChosenInstallation(chooseInstallation(vm));
        return extractToStandardOutput(installation, virtualPaths, vm.count("force") != 0);
    }
    if (vm.count("force")) throw UsageError("--force goes with -O (--stdout)");
    if (!output) throw UsageError("no target directory given (-o DIR, or -O for standard output)");
    const unsigned jobs =
        vm.count("jobs") ? wholeNumber(vm["jobs"].as<std::string>(), "--jobs", "threads", 1, kMostJobs) : defaultJobs();
    const bool keep = vm.count("keep") != 0;
    const unsigned strip = vm.count("strip-components") ? wholeNumber(vm["strip-components"].as<std::string>(),
                                                                      "--strip-components", "names", 0, 999)
                                                        : 0;
    const bool quiet = vm.count("quiet") != 0;
    const bool verbose = vm.count("verbose") != 0;
    if (quiet && verbose) throw UsageError("give either -q or -v, not both");
    const InstallationChoice choice = chooseInstallation(vm);
    const LoadedInstallation installation = loadChosenInstallation(choice);

    const std::string target = *output;
    boost::system::error_code error;
    boost::filesystem::create_directories(target, error);
    boost::system::error_code ignored;
    if (!boost::filesystem::is_directory(target, ignored)) {
        throw Failure(FailureKind::CannotWrite,
                      "cannot make the directory" + (error ? ": " + error.message() : std::string()), target);
    }

    // Ctrl+C lets the files being written finish (each is written under a temporary
    // name and renamed when complete) and begins no other.
    catchInterruptions();
    ProgressReport reporter;
    ExtractionPlan plan;
    Planner planner(installation, target, vm.count("full-paths") != 0, strip,
                    vm.count("exclude") ? vm["exclude"].as<std::vector<std::string>>() : std::vector<std::string>(),
                    plan, reporter);
    for (const std::string& virtualPath : virtualPaths) planner.add(virtualPath);
    ExtractionSettings settings;
    settings.keep = keep;
    settings.jobs = jobs;
    settings.codec = installation.codec;
    settings.listWritten = verbose;
    settings.showProgress = !quiet;
    const ExtractionCounts counts = extractPlan(plan, platform::OutputDirectory(target), settings, reporter);
    if (verbose && keep)
        std::cerr << "kestran-db extract: " << counts.written << " written, " << counts.kept
                  << " kept (there already; --keep)\n";
    if (interrupted()) {
        std::cerr << "kestran-db extract: interrupted; the files written so far are complete\n";
        endAsInterrupted();
    }
    return reporter.anyReported() ? kExitFailure : kExitOk;
}

}  // namespace kestran::cli
