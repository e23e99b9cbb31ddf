#include "dskutil_run.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// In the child: the environment and working directory of the setup, then the binary.
[[noreturn]] void exec_dskutil(const RunSetup& setup) {
    if (setup.dsklog) {
        setenv("DSKLOG", setup.dsklog, 1);
    } else {
        unsetenv("DSKLOG");
    }
    if (setup.busy_wait) {
        setenv("DSKLOG_BUSY_WAIT", setup.busy_wait, 1);
    } else {
        unsetenv("DSKLOG_BUSY_WAIT");
    }
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
    if (setup.alarm_seconds != 0) alarm(setup.alarm_seconds);  // the alarm outlives exec
    std::vector<char*> argv{const_cast<char*>(DSKUTIL_BINARY)};
    for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(DSKUTIL_BINARY, argv.data());
    _exit(127);
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The run with standard error on a pseudo-terminal, read until the child is gone.
RunResult run_on_terminal(const RunSetup& setup, const std::string& out_path) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(slave, 2);
        close(master);
        exec_dskutil(setup);
    }
    close(slave);
    RunResult result;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);  // EIO once the child has closed its side
        if (n <= 0) break;
        result.err.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    result.exit_code = exit_code_of(pid);
    result.out = file_bytes(out_path);
    return result;
}

}  // namespace

StartedRun start_dskutil(const RunSetup& setup, const TempDir& scratch, const std::string& name) {
    bool kept = !setup.stdout_path.empty();
    StartedRun run{-1, kept ? setup.stdout_path : scratch.at(name + ".out"), scratch.at(name + ".err"), kept};
    run.pid = fork();
    if (run.pid == 0) {
        int out = open(run.out_path.c_str(), O_WRONLY | O_CREAT | (kept ? 0 : O_TRUNC), 0644);
        int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(125);
        dup2(out, 1);
        dup2(err, 2);
        exec_dskutil(setup);
    }
    if (run.pid < 0) throw std::runtime_error("fork failed");
    return run;
}

RunResult finish_dskutil(const StartedRun& run) {
    RunResult result;
    result.exit_code = exit_code_of(run.pid);
    if (!run.out_kept) result.out = file_bytes(run.out_path);
    result.err = file_bytes(run.err_path);
    return result;
}

RunResult run_dskutil(const RunSetup& setup) {
    TempDir scratch;
    if (setup.stderr_terminal) return run_on_terminal(setup, scratch.at("run.out"));
    return finish_dskutil(start_dskutil(setup, scratch, "run"));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& piece) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(text))
        if (line.find(piece) != std::string::npos) found.push_back(line);
    return found;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string shell_word(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
