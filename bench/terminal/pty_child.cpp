#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

enum class Pumped { more, quiet, closed };

constexpr char CURSOR_REQUEST[] = "\x1b[6n";

// Answers the requests of the cursor's place in `output` (and any begun at the end of the last).
void answer_requests(PtyChild& child, const char* output, size_t size) {
    if (child.cursor_report.empty()) return;
    std::string text = child.tail + std::string(output, size);
    for (size_t at = text.find(CURSOR_REQUEST); at != std::string::npos; at = text.find(CURSOR_REQUEST, at + 1))
        if (write(child.master, child.cursor_report.data(), child.cursor_report.size()) < 0) return;
    size_t keep = std::min(text.size(), sizeof CURSOR_REQUEST - 2);
    child.tail = text.substr(text.size() - keep);
}

// One round of poll: writes what it can of `input` from `sent`, reads what is there. Quiet when
// nothing came within `timeout_ms` and nothing is left to write; closed once the child has closed
// the terminal.
Pumped pump(PtyChild& child, const std::string& input, size_t& sent, int timeout_ms, size_t& read_bytes,
            std::string* kept) {
    bool writing = sent < input.size();
    pollfd fd{child.master, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    int ready = poll(&fd, 1, writing ? 1000 : timeout_ms);
    if (ready < 0) return errno == EINTR ? Pumped::more : Pumped::closed;
    if (ready == 0) return writing ? Pumped::more : Pumped::quiet;
    if (fd.revents & POLLOUT) {
        ssize_t n = write(child.master, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<size_t>(n);
    }
    if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[65536];
        ssize_t n = read(child.master, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Pumped::more;
        if (n <= 0) return Pumped::closed;  // EIO: no process holds the terminal any more
        read_bytes += static_cast<size_t>(n);
        if (kept) kept->append(buffer, static_cast<size_t>(n));
        answer_requests(child, buffer, static_cast<size_t>(n));
    }
    return Pumped::more;
}

}  // namespace

PtyChild pty_start(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>& environment) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    PtyChild child;
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (child.pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        std::vector<char*> args, env;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        env.push_back(nullptr);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
    return child;
}

size_t pty_exchange(PtyChild& child, const std::string& input, int quiet_ms, std::string* kept) {
    size_t sent = 0, read_bytes = 0;
    for (;;) {
        Pumped pumped = pump(child, input, sent, quiet_ms, read_bytes, kept);
        if (pumped == Pumped::closed || (pumped == Pumped::quiet && read_bytes > 0)) break;
    }
    return read_bytes;
}

size_t pty_until_exit(PtyChild& child, const std::string& input) {
    size_t sent = 0, read_bytes = 0;
    // A long quiet spell is not the end: only the closed terminal is.
    while (pump(child, input, sent, 60000, read_bytes, nullptr) != Pumped::closed) {
    }
    return read_bytes;
}

int pty_wait(PtyChild& child, double* cpu_seconds) {
    int status = 0;
    if (child.master >= 0) close(child.master);
    child.master = -1;
    rusage usage{};
    if (wait4(child.pid, &status, 0, &usage) < 0) return -1;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    if (cpu_seconds) *cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
