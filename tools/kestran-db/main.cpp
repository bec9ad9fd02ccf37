// kestran-db: the plug-in's core on the command line, for scripting and for people
// without a file manager that loads the plug-in.
#include <algorithm>
#include <boost/program_options/errors.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/terminal_text.h"
#include "commands/commands.h"
#include "common/failure.h"

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const kestran::cli::Arguments&);
};

const Command kCommands[] = {
    {"ls", "list a directory of an installation's merged tree", kestran::cli::runLs},
    {"extract", "copy files and directories out of an installation", kestran::cli::runExtract},
    {"which", "show an entry's size and the archives that hold it", kestran::cli::runWhich},
    {"records", "print an archive's file table, one record per line", kestran::cli::runRecords},
    {"archives", "list the installation's archives in priority order, with what each supplies",
     kestran::cli::runArchives},
    {"conflicts", "list the files several archives hold, each copy from the winner down", kestran::cli::runConflicts},
    {"mount", "serve the merged tree as a read-only file system (FUSE, Linux)", kestran::cli::runMount},
};

void printOverview(std::ostream& out) {
    out << "usage: kestran-db COMMAND [OPTIONS] [ARGUMENTS]\n\ncommands:\n";
    for (const Command& c : kCommands)
        out << "  " << c.name << std::string(11 - std::string(c.name).size(), ' ') << c.summary << '\n';
    out << "\n'kestran-db help COMMAND' (or 'kestran-db COMMAND --help') describes a command; 'kestran-db\n"
           "--version' shows the version.\n";
}

// Edits (insertions, deletions, substitutions) between two short words.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command a mistyped name most likely meant: the nearest within two edits, or one
// the name starts; none when nothing is that near.
const Command* nearestCommand(const std::string& name) {
    const Command* best = nullptr;
    std::size_t bestDistance = 3;
    for (const Command& c : kCommands) {
        const std::string command = c.name;
        const std::size_t distance = command.rfind(name, 0) == 0 && !name.empty() ? 1 : editDistance(name, command);
        if (distance < bestDistance) {
            best = &c;
            bestDistance = distance;
        }
    }
    return best;
}

// Runs the command of that name, or says that there is none (with the one most likely
// meant); gives the exit status.
int runCommand(const std::string& name, const kestran::cli::Arguments& args) {
    using namespace kestran::cli;
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        try {
            return command.run(args);
        } catch (const UsageError& e) {
            std::cerr << "kestran-db " << name << ": " << e.what() << "\n(see 'kestran-db " << name << " --help')\n";
            return kExitUsage;
        } catch (const boost::program_options::error& e) {
            std::cerr << "kestran-db " << name << ": " << e.what() << "\n(see 'kestran-db " << name << " --help')\n";
            return kExitUsage;
        } catch (const kestran::Failure& e) {
            // Names the file or path it is about ("ARCHIVE: error reading flag field").
            std::cerr << "kestran-db " << name << ": " << printablePath(e.describe()) << '\n';
            return kExitFailure;
        } catch (const std::exception& e) {
            std::cerr << "kestran-db " << name << ": " << e.what() << '\n';
            return kExitFailure;
        }
    }
    std::cerr << "kestran-db: unknown command '" << name << "'";
    if (const Command* meant = nearestCommand(name)) std::cerr << "; did you mean '" << meant->name << "'?";
    std::cerr << '\n';
    printOverview(std::cerr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestran::cli;
    if (argc < 2) {
        printOverview(std::cerr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    // "help COMMAND" is "COMMAND --help", as git and go have it.
    if (name == "help" && argc >= 3) return runCommand(argv[2], {"--help"});
    if (name == "--help" || name == "-h" || name == "help") {
        printOverview(std::cout);
        return kExitOk;
    }
    if (name == "--version") {
        printVersion(std::cout);
        return kExitOk;
    }
    return runCommand(name, Arguments(argv + 2, argv + argc));
}
