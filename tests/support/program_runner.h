#pragma once
// Runs a program as a user would, with exactly the given arguments (args[0] is the
// program's path; no shell in between), standard input empty, standard output and
// standard error each into a file of the scratch folder: the one way the tests start
// programs and wait for them. One implementation per system: posix_spawn, or
// CreateProcess. Text comes back with "\n" line ends on every system (Windows programs
// write CR LF); rawOut holds standard output's bytes as they were written.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace kestran::testing {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program did not exit normally (or start)
    std::string out;
    std::string err;
    std::string rawOut;
};

// input, when given, is what the program reads on standard input (else it is empty).
ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                      const std::string& input = {});

// The same, sent `signal` once `delay` has passed (POSIX only). status is -1 and
// signal the signal's number when the tool ended by a signal.
struct InterruptedRun {
    int status = -1;
    int signal = 0;
    std::string err;
};
InterruptedRun runProgramInterrupted(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                                     std::chrono::milliseconds delay, int signal);

// The same with standard error on a terminal (a pseudo-terminal the runner reads), as a
// user at a shell has it, and standard output too with outputToo; err holds what
// reached the terminal. POSIX only.
// columns, when not 0, is the terminal's width.
ProgramRun runProgramOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                                bool outputToo = false, unsigned columns = 0);

}  // namespace kestran::testing
