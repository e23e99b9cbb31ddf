// Signals while the program runs in the terminal. SIGINT is Ctrl-Break for the machine. While the
// terminal is guarded, SIGWINCH is noted, and SIGTERM, SIGHUP, SIGQUIT and the fatal signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) first give the terminal back (a prepared text written
// to it and the saved termios set again, both async-signal-safe) and then end the process by the
// same signal. SIGTSTP gives the terminal back in the same way and stops the process; SIGCONT
// (after that stop or any other) takes it again (a prepared text written and the raw termios set)
// and is noted, so that the screen is drawn afresh. Handlers wake a poll through a pipe and ask
// the machine for a front end tick (so that long work notices them too). One set of handlers per
// process.
#pragma once
#include <termios.h>

#include <cstddef>

namespace pc::term {

// SIGINT: pc::request_break() and a wake-up. False when the wake-up pipe cannot be made.
bool install_break_signal();
void remove_break_signal();

// What gives the terminal back (`restore` written to `out_fd`, `saved` set on `tty_fd`) and what
// takes it again (`enter`, `raw`). The texts are kept as given: they must outlive the guard.
struct TerminalGuard {
    int out_fd, tty_fd;
    const char* restore;
    size_t restore_length;
    const char* enter;
    size_t enter_length;
    termios saved, raw;
};
void install_terminal_guard(const TerminalGuard& guard);
void remove_terminal_guard();

// The descriptor to poll for wake-ups, and emptying it.
int wake_fd();
void drain_wake_fd();
// True once after each SIGWINCH; after each SIGCONT.
bool take_resize();
bool take_continued();

}  // namespace pc::term
