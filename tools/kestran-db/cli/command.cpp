/*
 * Holds what every kestran-db command shares: the -h/--help and --version options, one way of
 * parsing a command line with its positional arguments, and the answer to --help or --version. It
 * also holds the final flush of standard output, which turns a failed write into a Failure. A
 * command builds its options, parses them with parseCommandLine, stops when answeredHelpOrVersion
 * returns true, and calls finishStandardOutput after its own output.
 */
#include "cli/command.h"

#include <iostream>

#include "common/failure.h"
#include "kestran_db_version.h"

namespace kestran::cli {

namespace po = boost::program_options;

po::options_description commandOptions() {
    po::options_description options("options");
    options.add_options()("help,h", "show this help")("version", "show the version of kestran-db");
    return options;
}

po::variables_map parseCommandLine(const Arguments& args, const po::options_description& visible,
                                   const char* positionalName, po::value_semantic* positionalValue, int maxCount) {
    po::options_description hidden;
    // The positional arguments go in a separate description that is merged only for parsing, so
    // --help prints just the visible options.
    hidden.add_options()(positionalName, positionalValue);
    po::options_description all;
    all.add(visible).add(hidden);
    po::positional_options_description positional;
    // maxCount -1 lets any number of positional arguments gather under positionalName; more than
    // maxCount makes the parser throw.
    positional.add(positionalName, maxCount);

    // Without guessing, so that a new option never changes what an old abbreviation meant
    // (and "--version" is never taken for "--version-code").
    const int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
    po::variables_map vm;
    // Parse errors propagate as boost::program_options exceptions for the caller to report as a
    // usage error.
    po::store(po::command_line_parser(args).options(all).positional(positional).style(style).run(), vm);
    return vm;
}

void printVersion(std::ostream& out) { out << "kestran-db " << kProductVersion << '\n'; }

bool answeredHelpOrVersion(const po::variables_map& vm, const char* usage, const std::string& description,
                           const po::options_description& options) {
    // When both --version and --help are given, only the version is printed.
    if (vm.count("version")) {
        printVersion(std::cout);
    } else if (vm.count("help")) {
        std::cout << usage << "\n\n" << description << '\n' << options;
    } else {
        return false;
    }
    // The flush here makes a write failure on the help or version text surface as a Failure, not a
    // silent success.
    finishStandardOutput();
    return true;
}

void finishStandardOutput() {
    if (!std::cout.flush()) throw Failure(FailureKind::CannotWrite, "cannot write", "standard output");
}

}  // namespace kestran::cli
