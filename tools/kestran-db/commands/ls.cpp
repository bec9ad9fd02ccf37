// kestran-db ls [-R] [-l] [--json] [VPATH]: one directory of the merged tree, as the
// plug-in lists it.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/program_options.hpp>
#include <iostream>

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

// Usage line shown with the help text; the parenthesised part is the two ways to name the
// installation: a root directory, or a config file with an installation name.
constexpr const char* kUsage =
    "usage: kestran-db ls [-R] [-l] [--json] [VPATH] (--root DIR [--build B | --version-code N] | "
    "--config FILE --installation NAME)";

// What a listing shows of one entry; name is the path below VPATH with -R.
struct Listed {
    // Points into the loaded installation's tree, so a Listed is only good while that
    // LoadedInstallation lives; runLs keeps it alive until the listing is printed.
    const kestran::installation::FileNode* node;
    // Without -R this is the entry's own name; with -R it is the path below VPATH, e.g. child "b"
    // of directory "a" is named "a/b".
    std::string name;
};

// Depth-first: each directory is followed by its own entries.
void collect(const kestran::installation::FileNode& directory, const std::string& relative, bool recursive,
             std::vector<Listed>& into) {
    // Children come in the tree's own order, so the listing keeps that order, with files and
    // directories mixed.
    for (const kestran::installation::FileNode* child : directory.children()) {
        // The top call passes an empty relative, so first-level names get no leading "/"; deeper
        // names join their parent's with "/".
        const std::string name =
            relative.empty() ? std::string(child->name()) : relative + "/" + std::string(child->name());
        // The entry is pushed before any recursion, so a directory's line always comes before the
        // lines of its contents.
        into.push_back({child, name});
        // Descends only into directories and only with -R; otherwise the listing stops at VPATH's
        // direct children.
        if (recursive && child->isDir()) collect(*child, name, recursive, into);
    }
}

// The winning copy's archive, below the root; "-" for an entry without a copy.
std::string winningArchive(const LoadedInstallation& installation, const kestran::installation::FileNode& node) {
    // A null winner means no archive holds a copy; "-" keeps the TAB-separated text line at its
    // fixed number of fields.
    const kestran::installation::FileLocation* winner = node.winner();
    return winner == nullptr ? std::string("-") : archiveBelowRoot(installation, *winner->archive);
}

// Writes one TAB-separated line per entry: five fields, or seven with -l, with the name always
// last.
void printText(const LoadedInstallation& installation, const std::vector<Listed>& entries, bool longFormat) {
    for (const Listed& entry : entries) {
        const kestran::installation::FileNode& node = *entry.node;
        // Type letter, the winning copy's size and its archive's time in ISO UTC form.
        std::cout << (node.isDir() ? 'd' : '-') << '\t' << entrySize(node) << '\t' << isoTime(entryTime(node)) << '\t';
        // With -l, the winning archive's path below the root and the number of copies in all
        // archives go before the name.
        if (longFormat)
            std::cout << printablePath(winningArchive(installation, node)) << '\t' << node.locations().size() << '\t';
        // The name goes through printable with the installation's codec, so control characters
        // come out as C escapes.
        std::cout << printable(installation.codec, entry.name) << '\n';
    }
}

// Builds one document {path, entries}, where path is VPATH as typed, even when it is a pattern.
void printJsonListing(const LoadedInstallation& installation, const std::string& virtualPath,
                      const std::vector<Listed>& entries) {
    boost::json::array listed;
    for (const Listed& entry : entries) {
        const kestran::installation::FileNode& node = *entry.node;
        boost::json::object item;
        putText(item, "name", entry.name);
        item["type"] = node.isDir() ? "directory" : "file";
        item["size"] = entrySize(node);
        item["time"] = isoTime(entryTime(node));
        // An entry with no winning copy gets a JSON null archive here, where the text form prints
        // "-".
        if (node.winner() == nullptr)
            item["archive"] = nullptr;
        else
            putText(item, "archive", archiveBelowRoot(installation, *node.winner()->archive));
        // Unlike the text form, JSON always carries the archive and the copy count, with or
        // without -l.
        item["copies"] = node.locations().size();
        listed.push_back(std::move(item));
    }
    boost::json::object document;
    putText(document, "path", virtualPath);
    document["entries"] = std::move(listed);
    printJson(document);
}

}  // namespace

// Parses the options, answers --help or --version, loads the installation once, gathers the
// entries for VPATH, then prints them in one format.
int runLs(const Arguments& args) {
    po::options_description options = commandOptions();
    options.add_options()("recursive,R", "list every entry below VPATH, depth-first")(
        "long,l", "also show the winning copy's archive and the number of copies")(
        "json", "print one JSON document instead (see the manual page)");
    addInstallationOptions(options);
    // VPATH is a single optional positional argument; its default "" lists the top of the tree.
    const po::variables_map vm =
        parseCommandLine(args, options, "vpath", po::value<std::string>()->default_value(""), 1);
    if (answeredHelpOrVersion(vm, kUsage,
                              "Lists one directory of the installation's merged tree (the top when VPATH is\n"
                              "empty or \"/\"), in the tree's order, files and directories mixed. One line per entry,\n"
                              "fields separated by a TAB: d (directory) or - (file); the size of the copy that wins\n"
                              "(0 for a directory); its archive's last-write time, UTC (2024-05-01T12:00:00Z); the\n"
                              "name. With -R the last field is the path below VPATH, with \"/\" between names.\n"
                              "With -l two fields come before the name: the archive that holds the winning copy\n"
                              "(its path below the installation's root) and the number of copies in all archives.\n"
                              "VPATH takes \"/\" or \"\\\"; names in the archives are lower-case.\n"
                              "Control characters in names are shown as C escapes (\\t, \\e, \\x01, ...).\n",
                              options))
        return kExitOk;
    // The installation is loaded only after help and version are answered, so those work without a
    // valid installation.
    const InstallationChoice choice = chooseInstallation(vm);
    const LoadedInstallation installation = loadChosenInstallation(choice);
    const std::string virtualPath = vm["vpath"].as<std::string>();
    std::vector<Listed> entries;
    // A pattern gives a flat list of its matches whatever -R says, each named by its path below
    // the top rather than below VPATH.
    if (isPattern(virtualPath)) {
        // Every entry the pattern matches, as its own line, by its path below the top.
        for (const kestran::installation::FileNode* node : entriesNamed(installation, virtualPath))
            entries.push_back(Listed{node, installation.belowTop(*node)});
    } else if (const kestran::installation::FileNode& found = findEntry(installation, virtualPath); found.isDir()) {
        // An empty relative makes the names relative to the found directory; VPATH itself is not
        // part of them.
        collect(found, "", vm.count("recursive") != 0, entries);
    } else {
        // A file is listed as its own line, as ls, tar -t and unzip -l do.
        entries.push_back(Listed{&found, std::string(found.name())});
    }
    // --json wins over -l: the JSON document is printed and -l has no effect.
    if (vm.count("json"))
        printJsonListing(installation, virtualPath, entries);
    else
        printText(installation, entries, vm.count("long") != 0);
    finishStandardOutput();
    return kExitOk;
}

}  // namespace kestran::cli
