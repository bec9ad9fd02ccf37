// kestran-db which VPATH: what the File Properties dialog shows for an entry.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/program_options.hpp>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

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

// Usage line: one or more VPATHs, then the installation options.
constexpr const char* kUsage =
    "usage: kestran-db which [--json] VPATH... (--root DIR [--build B | --version-code N] | "
    "--config FILE --installation NAME)";

// Reverse iteration lists the holders from the winning copy down, the order the help text
// describes.
boost::json::object jsonAnswer(const std::string& virtualPath, const kestran::installation::FileNode& node) {
    boost::json::array holders;
    const auto locations = node.locations();
    for (auto l = locations.rbegin(); l != locations.rend(); ++l) {
        boost::json::object holder;
        // The archive path as it is on disk; ls shows it below the root instead.
        putText(holder, "archive", archiveOnDisk(*l->archive));
        holder["size"] = l->sizeReal;
        holder["stored"] = l->sizeCompressed;
        holder["compressed"] = l->isCompressed;
        holder["time"] = isoTime(l->archive->lastWriteTime);
        holders.push_back(std::move(holder));
    }
    boost::json::object document;
    putText(document, "path", virtualPath);
    document["type"] = node.isDir() ? "directory" : "file";
    // winner() is dereferenced unchecked: both callers drop entries with no winner first.
    document["size"] = node.winner()->sizeReal;
    document["holders"] = std::move(holders);
    return document;
}

// The paths asked: the arguments, with "-" standing for the lines of standard input.
std::vector<std::string> askedPaths(const std::vector<std::string>& arguments) {
    // "-" can appear more than once, but stdin is already at its end after the first, so a second
    // "-" adds nothing.
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        if (argument != "-") {
            paths.push_back(argument);
            continue;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            // Strips a trailing CR so CRLF input works; blank lines are skipped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) paths.push_back(line);
        }
    }
    return paths;
}

// The size of the winning copy, then every archive that holds the entry, from the
// highest priority down.
void printAnswer(const kestran::installation::FileNode& node) {
    // Same precondition as jsonAnswer: the node has a winner.
    std::cout << node.winner()->sizeReal << '\n';
    const auto locations = node.locations();
    for (auto l = locations.rbegin(); l != locations.rend(); ++l)
        std::cout << printablePath(archiveOnDisk(*l->archive)) << '\n';
}

}  // namespace

int runWhich(const Arguments& args) {
    po::options_description options = commandOptions();
    options.add_options()("json", "print one JSON document instead (see the manual page)");
    addInstallationOptions(options);
    // -1 lets any number of positional VPATHs through.
    const po::variables_map vm = parseCommandLine(args, options, "vpath", po::value<std::vector<std::string>>(), -1);
    if (answeredHelpOrVersion(vm, kUsage,
                              "Prints the size of the entry's winning copy on the first line, then the path of\n"
                              "every archive that holds it, as it is on disk, one per line, from the highest\n"
                              "priority (the copy that wins) down to the lowest. An archive that holds the entry\n"
                              "twice is listed twice. With --json, each holder also shows the copy's size, stored\n"
                              "size and whether it is packed.\n"
                              "Several VPATHs (\"-\" reads them from standard input, one a line) are answered in\n"
                              "turn, each answer after a line \"VPATH:\" and a blank line between them (with\n"
                              "--json, an array of the documents); one that is not there is reported and the\n"
                              "rest answered, and the exit status is 1.\n",
                              options))
        return kExitOk;
    if (!vm.count("vpath")) throw UsageError("no VPATH given");
    const InstallationChoice choice = chooseInstallation(vm);
    const LoadedInstallation installation = loadChosenInstallation(choice);
    const std::vector<std::string> arguments = vm["vpath"].as<std::vector<std::string>>();
    const std::vector<std::string> paths = askedPaths(arguments);
    // Single mode is used only for one literal path; "-" or a pattern takes the multi path even if
    // it yields one entry, so that output gets the "VPATH:" header.
    const bool one = arguments.size() == 1 && arguments.front() != "-" && !isPattern(arguments.front());
    if (one) {
        // One path: its failure is the command's.
        const std::string& virtualPath = paths.front();
        // In single mode a failed lookup is not caught, so it becomes the command's failure.
        const kestran::installation::FileNode& node = findEntry(installation, virtualPath);
        // Only the top of an installation without archives has nothing to show.
        if (node.winner() == nullptr) throw Failure(FailureKind::NotFound, "no archive holds it", virtualPath);
        if (vm.count("json")) {
            // Single mode prints one document; multi mode prints an array.
            printJson(jsonAnswer(virtualPath, node));
            return kExitOk;
        }
        printAnswer(node);
        finishStandardOutput();
        return kExitOk;
    }
    bool anyMissing = false;
    boost::json::array answers;
    bool first = true;
    // Each path's entry, or a pattern's every entry by its path below the top.
    std::vector<std::pair<std::string, const kestran::installation::FileNode*>> asked;
    // Each argument is resolved on its own: a failure is reported and the rest are still answered.
    for (const std::string& argument : paths) {
        try {
            for (const kestran::installation::FileNode* node : entriesNamed(installation, argument)) {
                // Pattern matches are named by their path below the top; a literal path keeps the
                // spelling given.
                const std::string name = isPattern(argument) ? shownBelowTop(installation, *node) : argument;
                // Throwing here hands the entry to the catch below, which also ends the loop over
                // that argument's remaining matches.
                if (node->winner() == nullptr) throw Failure(FailureKind::NotFound, "no archive holds it", name);
                asked.emplace_back(name, node);
            }
        } catch (const Failure& e) {
            // The failure goes to stderr, escaped for display, and the command's exit status
            // becomes 1.
            std::cerr << "kestran-db which: " << printable(installation.codec, e.describe()) << '\n';
            anyMissing = true;
        }
    }
    // Answers are printed only once every argument has been resolved.
    for (const auto& [virtualPath, node] : asked) {
        if (vm.count("json")) {
            answers.push_back(jsonAnswer(virtualPath, *node));
            continue;
        }
        // A blank line separates answers, but none comes before the first.
        std::cout << (first ? "" : "\n") << printable(installation.codec, virtualPath) << ":\n";
        first = false;
        printAnswer(*node);
    }
    // The JSON array is printed even when it is empty.
    if (vm.count("json")) printJson(answers);
    finishStandardOutput();
    // 1 if any argument failed, even though the others were answered.
    return anyMissing ? kExitFailure : kExitOk;
}

}  // namespace kestran::cli
