/*
 * Runs commands in forked children and gathers their output and exit codes. start_program sends
 * the output to files and returns at once; finish_program waits for the child and only then reads
 * them, so it is called once for a run, while the scratch folder still exists. run_program joins
 * the two, or reads standard error from a pseudo-terminal when the command asks for one.
 */
#include "run.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "files.h"

namespace {

// In the child: the environment and working directory of the command, then the program.
[[noreturn]] void exec_command(const Command& command) {
    for (const auto& [name, value] : command.environment) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // The child leaves by _exit, so that it doesn't run the test process's exit handlers or flush
    // its copied buffers.
    if (!command.directory.empty() && chdir(command.directory.c_str()) != 0) _exit(126);
    if (command.alarm_seconds != 0) alarm(command.alarm_seconds);  // the alarm outlives exec
    exec_program(command.program, command.args);
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The run with standard error on a pseudo-terminal, read until the child is gone.
RunResult run_on_terminal(const Command& command, const std::string& out_path) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(slave, 2);
        close(master);
        exec_command(command);
    }
    // The parent's copy must be closed, or read would go on waiting after the child has gone.
    close(slave);
    RunResult result;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);  // EIO once the child has closed its side
        if (n <= 0) break;
        // The terminal turns "\n" into "\r\n" by default, so the collected text has both
        // characters.
        result.err.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    // Waiting comes after the reading: a child blocked on a full terminal buffer would never exit.
    result.exit_code = exit_code_of(pid);
    result.out = file_bytes(out_path);
    return result;
}

}  // namespace

void exec_program(const std::string& program, const std::vector<std::string>& args) {
    // The array borrows the strings' own storage, which lasts until execv replaces the process.
    // execv does not search PATH, so the program is given as a path.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

StartedRun start_program(const Command& command, const TempDir& scratch, const std::string& name) {
    bool kept = !command.stdout_path.empty();
    // Runs that share a scratch folder at the same time need different names, or they would write
    // to the same files.
    StartedRun run{-1, kept ? command.stdout_path : scratch.at(name + ".out"), scratch.at(name + ".err"), kept};
    run.pid = fork();
    if (run.pid == 0) {
        // A scratch file is emptied first, while a file the caller named is written from its start
        // without truncation. Opening comes before exec_command changes directory, so a relative
        // path counts from the test's own.
        int out = open(run.out_path.c_str(), O_WRONLY | O_CREAT | (kept ? 0 : O_TRUNC), 0644);
        int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(125);
        dup2(out, 1);
        dup2(err, 2);
        exec_command(command);
    }
    if (run.pid < 0) throw std::runtime_error("fork failed");
    return run;
}

RunResult finish_program(const StartedRun& run) {
    RunResult result;
    result.exit_code = exit_code_of(run.pid);
    // A kept path may be a device such as /dev/full, which reads as endless zeros, so out stays
    // empty.
    if (!run.out_kept) result.out = file_bytes(run.out_path);
    result.err = file_bytes(run.err_path);
    return result;
}

RunResult run_program(const Command& command) {
    // Must outlive finish_program, which reads the output files in it.
    TempDir scratch;
    if (command.stderr_terminal) return run_on_terminal(command, scratch.at("run.out"));
    return finish_program(start_program(command, scratch, "run"));
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args) {
    return run_program(Command{program, args, ""});
}
