// Signals while the program runs in the terminal. SIGINT is Ctrl-Break for the machine. While the
// terminal is guarded, SIGWINCH is noted, and SIGTERM, SIGHUP, SIGQUIT and the fatal signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) first give the terminal back (a prepared text written
// to it and the saved termios set again, both async-signal-safe) and then end the process by the
// same signal. Handlers wake a poll through a pipe. One set of handlers per process.
#pragma once
#include <termios.h>

#include <cstddef>

namespace pc::term {

// SIGINT: pc::request_break() and a wake-up. False when the wake-up pipe cannot be made.
bool install_break_signal();
void remove_break_signal();

// `restore` (kept as given: it must outlive the guard) is written to `out_fd` and `saved` set on `tty_fd`.
void install_terminal_guard(int out_fd, const char* restore, size_t length, int tty_fd, const termios& saved);
void remove_terminal_guard();

// The descriptor to poll for wake-ups, and emptying it.
int wake_fd();
void drain_wake_fd();
// True once after each SIGWINCH.
bool take_resize();

}  // namespace pc::term
