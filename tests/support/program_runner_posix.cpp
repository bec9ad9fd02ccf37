/*
 * Runs programs on POSIX: startProgram spawns the child with its standard input, output and error
 * opened on files, and each runner then waits for it and reads those files back. Every runner uses
 * the same names in the scratch folder, so each run replaces the previous run's "stdout" and
 * "stderr". The terminal runner puts a pseudo-terminal in place of the error file (and of the
 * output file with outputToo) and drains its master side while the child runs.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_runner.h"

// The child gets the test process's own environment through this.
extern char** environ;

namespace kestran::testing {

namespace {

// Starts the program with standard output into outPath and standard error into
// errorPath, and gives its process id; -1 when it could not start.
pid_t startProgram(const std::vector<std::string>& args, const std::string& outPath, const std::string& errorPath,
                   const std::string& inputPath = "/dev/null") {
    if (args.empty()) return -1;
    // posix_spawn wants non-const char*, so the arguments are copied and the copy stays alive
    // until the spawn returns.
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child before it starts; O_TRUNC keeps an earlier, longer run's
    // bytes from lingering.
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // No PATH search: args[0] must be a path to the program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int exitStatus(pid_t pid) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                      const std::string& input) {
    const std::string outPath = (scratch / "stdout").string();
    const std::string errPath = (scratch / "stderr").string();
    const std::string inPath = (scratch / "stdin").string();
    // Written before the start so that the child reads exactly input; empty input leaves an empty
    // file.
    std::ofstream(inPath, std::ios::binary) << input;
    ProgramRun run;
    const pid_t pid = startProgram(args, outPath, errPath, inPath);
    if (pid < 0) return run;
    run.status = exitStatus(pid);
    run.rawOut = readFileText(outPath);
    // No line-end conversion on POSIX, so out equals rawOut.
    run.out = run.rawOut;
    run.err = readFileText(errPath);
    return run;
}

InterruptedRun runProgramInterrupted(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                                     std::chrono::milliseconds delay, int signal) {
    const std::string errPath = (scratch / "stderr").string();
    InterruptedRun run;
    const pid_t pid = startProgram(args, (scratch / "stdout").string(), errPath);
    if (pid < 0) return run;
    ::usleep(static_cast<useconds_t>(delay.count() * 1000));
    ::kill(pid, signal);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    // Exactly one of the two holds for a reaped child, so status stays -1 when it was signalled.
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    run.err = readFileText(errPath);
    return run;
}

ProgramRun runProgramOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                                bool outputToo, unsigned columns) {
    ProgramRun run;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The child cannot open the terminal's other side until grantpt and unlockpt succeed.
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return run;
    const std::string outPath = (scratch / "stdout").string();
    if (columns != 0) {
        winsize size{};
        // The size carries rows too; only the columns come from the caller.
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(terminal, TIOCSWINSZ, &size);
    }
    const std::string terminalPath = ::ptsname(terminal);
    const pid_t pid = startProgram(args, outputToo ? terminalPath : outPath, terminalPath);
    if (pid >= 0) {
        // Read while it runs, so that a full terminal never stops the program; the
        // terminal reports an error once the program's side is closed.
        char buffer[4096];
        for (;;) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                const ssize_t got = ::read(terminal, buffer, sizeof buffer);
                if (got <= 0) break;
                run.err.append(buffer, static_cast<std::size_t>(got));
            } else {
                // No data within 100 ms: WNOWAIT checks whether the child has exited without
                // reaping it, so exitStatus can still collect it; a non-zero si_pid means it has.
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                    info.si_pid != 0)
                    break;
            }
        }
        // Reaps the child.
        run.status = exitStatus(pid);
        run.rawOut = readFileText(outPath);
        run.out = run.rawOut;
    }
    ::close(terminal);
    return run;
}

}  // namespace kestran::testing
