#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/pc/machine.h"

namespace pc::term {
namespace {

int wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0, continued = 0, taken_again = 0;

// Set before guard_active, read only by the handlers.
TerminalGuard guard{};
volatile std::sig_atomic_t guard_active = 0;

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int ENDING_COUNT = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous_ending[ENDING_COUNT];
struct sigaction previous_int, previous_winch, previous_stop, previous_continue;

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
    request_front_tick();
    wake();
}

void set_handler(int number, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, previous);
}

void give_back_now() {
    if (!guard_active) return;
    (void)!write(guard.out_fd, guard.restore, guard.restore_length);
    tcsetattr(guard.tty_fd, TCSANOW, &guard.saved);
}

// Runs with the signal's action already reset to the default (SA_RESETHAND) and the signal
// blocked; raised again, it is delivered, with its default action, when this handler returns.
void on_ending(int number) {
    give_back_now();
    raise(number);
}

void on_continue(int) {
    int saved_errno = errno;
    if (guard_active) {
        (void)!write(guard.out_fd, guard.enter, guard.enter_length);
        tcsetattr(guard.tty_fd, TCSANOW, &guard.raw);
        continued = 1;
        taken_again = 1;
        request_front_tick();
        wake();
    }
    errno = saved_errno;
}

// The terminal given back, then the stop by SIGTSTP's own default action (so that the shell
// reports the job as stopped); SIGCONT takes the terminal again. In an orphaned process group
// the kernel discards the stop, and the terminal is taken again at once.
void on_stop(int) {
    int saved_errno = errno;
    give_back_now();
    taken_again = 0;
    set_handler(SIGTSTP, SIG_DFL, 0, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    set_handler(SIGTSTP, on_stop, SA_RESTART, nullptr);
    if (!taken_again) on_continue(SIGCONT);
    errno = saved_errno;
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

void install_terminal_guard(const TerminalGuard& terminal) {
    guard = terminal;
    guard_active = 1;
    resized = 0;
    continued = 0;
    set_handler(SIGWINCH, on_resize, SA_RESTART, &previous_winch);
    set_handler(SIGTSTP, on_stop, SA_RESTART, &previous_stop);
    if (previous_stop.sa_handler == SIG_IGN) sigaction(SIGTSTP, &previous_stop, nullptr);  // no job control here
    set_handler(SIGCONT, on_continue, SA_RESTART, &previous_continue);
    for (int i = 0; i < ENDING_COUNT; ++i) set_handler(ending_signals[i], on_ending, SA_RESETHAND, &previous_ending[i]);
}

void remove_terminal_guard() {
    for (int i = 0; i < ENDING_COUNT; ++i) sigaction(ending_signals[i], &previous_ending[i], nullptr);
    sigaction(SIGCONT, &previous_continue, nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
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

bool take_continued() {
    if (!continued) return false;
    continued = 0;
    return true;
}

}  // namespace pc::term
