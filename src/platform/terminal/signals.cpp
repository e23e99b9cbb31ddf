#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/machine.h"

namespace pc::term {
namespace {

int wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0;

// What the guard gives back; set before guard_active, read only by the handler.
const char* restore_text = nullptr;
size_t restore_length = 0;
int guard_out_fd = -1, guard_tty_fd = -1;
termios guard_termios{};
volatile std::sig_atomic_t guard_active = 0;

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int ENDING_COUNT = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous_ending[ENDING_COUNT];
struct sigaction previous_int, previous_winch;

void wake() {
    int saved_errno = errno;
    char byte = 0;
    if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], &byte, 1);  // a full pipe already wakes
    errno = saved_errno;
}

void on_break(int) {
    request_break();
    wake();
}

void on_resize(int) {
    resized = 1;
    wake();
}

// Runs with the signal's action already reset to the default (SA_RESETHAND) and the signal
// blocked; raised again, it is delivered, with its default action, when this handler returns.
void on_ending(int number) {
    if (guard_active) {
        (void)!write(guard_out_fd, restore_text, restore_length);
        tcsetattr(guard_tty_fd, TCSANOW, &guard_termios);
    }
    raise(number);
}

void set_handler(int number, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, previous);
}

}  // namespace

bool install_break_signal() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    set_handler(SIGINT, on_break, SA_RESTART, &previous_int);
    return true;
}

void remove_break_signal() {
    sigaction(SIGINT, &previous_int, nullptr);
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void install_terminal_guard(int out_fd, const char* restore, size_t length, int tty_fd, const termios& saved) {
    restore_text = restore;
    restore_length = length;
    guard_out_fd = out_fd;
    guard_tty_fd = tty_fd;
    guard_termios = saved;
    guard_active = 1;
    resized = 0;
    set_handler(SIGWINCH, on_resize, SA_RESTART, &previous_winch);
    for (int i = 0; i < ENDING_COUNT; ++i) set_handler(ending_signals[i], on_ending, SA_RESETHAND, &previous_ending[i]);
}

void remove_terminal_guard() {
    for (int i = 0; i < ENDING_COUNT; ++i) sigaction(ending_signals[i], &previous_ending[i], nullptr);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    guard_active = 0;
}

int wake_fd() { return wake_pipe[0]; }

void drain_wake_fd() {
    char bytes[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

}  // namespace pc::term
