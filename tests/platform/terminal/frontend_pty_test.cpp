// run_program and the terminal front end on a pseudo-terminal: a small program on the substitute
// PC draws, reads keys and rings the bell; the test types at the pty's master side and checks what
// the terminal was sent, the exit, and that the terminal's settings come back unchanged.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/terminal/program.h"

namespace {

constexpr char ENTER[] = "\x1b[?1049h";
constexpr char LEAVE[] = "\x1b[?1049l";
constexpr char RESTORE[] = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1049l";

void dos_output(uint8_t byte) {
    pc::Registers regs;
    regs.ax = 0x0600;
    regs.dx = byte;
    pc::software_interrupt(0x21, regs);
}

void dos_print(const std::string& text) {
    for (char c : text) dos_output(static_cast<uint8_t>(c));
}

uint8_t dos_read_key() {
    pc::Registers regs;
    regs.ax = 0x0700;
    pc::software_interrupt(0x21, regs);
    return pc::low(regs.ax);
}

// Shows "Hello", then echoes every key as "k<byte> " (an extended key as "k0,<scan> ") until F10.
// 'a' rings the bell; 'w' does a second of work before it reads on; 's' crashes.
int echo_keys(int, char**) {
    dos_print("Hello");
    for (;;) {
        uint8_t key = dos_read_key();
        if (key == 0) {
            uint8_t scan = dos_read_key();
            dos_print("k0," + std::to_string(scan) + " ");
            if (scan == 68) return 0;
            continue;
        }
        if (key == 'a') dos_output(7);
        if (key == 's') raise(SIGSEGV);
        dos_print("k" + std::to_string(key) + " ");
        if (key == 'w') {
            dos_print("busy ");
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            pc::Registers regs;
            while (std::chrono::steady_clock::now() < end) {
                regs.ax = 0x1900;
                pc::software_interrupt(0x21, regs);
            }
            dos_print("done ");
        }
    }
}

void bios_cursor(uint8_t row, uint8_t column) {
    pc::Registers regs;
    regs.ax = 0x0200;
    regs.dx = static_cast<uint16_t>(row << 8 | column);
    pc::software_interrupt(0x10, regs);
}

// A bright yellow Y on blue on the second row (by the BIOS), a double frame's top at the start of
// the first (by the DOS console), then the keys as echo_keys does.
int frame_and_keys(int argc, char** argv) {
    bios_cursor(1, 0);
    pc::Registers regs;
    regs.ax = 0x0900 | 'Y';
    regs.bx = 0x1E;
    regs.cx = 1;
    pc::software_interrupt(0x10, regs);
    bios_cursor(0, 0);
    for (uint8_t code : {0xC9, 0xCD, 0xBB}) dos_output(code);
    return echo_keys(argc, argv);
}

// "Hello", then after each key a double line of 20 cells on the sixth row (by the BIOS) and the key
// as echo_keys shows it, until F10.
int double_line_per_key(int, char**) {
    dos_print("Hello");
    for (;;) {
        uint8_t key = dos_read_key();
        if (key == 0 && dos_read_key() == 68) return 0;
        bios_cursor(5, 0);
        pc::Registers regs;
        regs.ax = 0x0900 | 0xCD;
        regs.bx = 0x07;
        regs.cx = 20;
        pc::software_interrupt(0x10, regs);
        bios_cursor(0, 5);
        dos_print("k" + std::to_string(key) + " ");
    }
}

// Prints the video mode the machine was booted in, and ends without waiting for a key.
int show_video_mode(int, char**) {
    pc::Registers regs;
    regs.ax = 0x0F00;
    pc::software_interrupt(0x10, regs);
    dos_print("mode " + std::to_string(pc::low(regs.ax)));
    return 0;
}

int failing_start(int, char**) {
    dos_print("\r\nCan't start");
    return 1;
}

// The start-up failure with a line for the shell on standard error (DOS 40h, handle 2), as DOS
// text; the screen model's text goes out first, then that line.
int failing_start_with_hint(int argc, char** argv) {
    const char hint[] = "dsklog: try this\r\n";
    std::memcpy(pc::far_pointer(pc::DATA_SEGMENT, 0, sizeof hint), hint, sizeof hint - 1);
    pc::Registers regs;
    regs.ax = 0x4000;
    regs.bx = 2;
    regs.cx = sizeof hint - 1;
    regs.dx = 0;
    regs.ds = pc::DATA_SEGMENT;
    pc::software_interrupt(0x21, regs);
    if (regs.flags & pc::CARRY_FLAG || regs.ax != sizeof hint - 1) return 2;
    return failing_start(argc, argv);
}

const pc::ProgramInfo INFO{"dsklog", "1.5", "Usage: dsklog [options]\n"};

std::string normalised(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

class PtyRun {
public:
    ~PtyRun() {
        if (pid_ > 0 && job_pid_ > 0 && job_pid_ != pid_) kill(job_pid_, SIGKILL);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // The environment gets TERM=xterm and no NO_COLOR, then `environment`. With `as_job` the program
    // runs as the foreground job of a session whose leader waits for it, as under a shell, so
    // that a stop signal stops it (job_pid() is then the program's process).
    void start(pc::ProgramEntry entry, unsigned short columns = 80, unsigned short rows = 25,
               std::vector<std::string> words = {}, std::vector<std::pair<const char*, const char*>> environment = {},
               bool as_job = false) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        int job_pipe[2];
        ASSERT_EQ(pipe(job_pipe), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            close(master_);
            close(job_pipe[0]);
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
            close(slave_);
            pid_t job = as_job ? fork() : getpid();
            if (job != getpid() && job != 0) {  // the session's leader
                setpgid(job, job);
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(0, job);
                (void)!write(job_pipe[1], &job, sizeof job);
                int status = 0;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            if (as_job) {
                setpgid(0, 0);
                while (tcgetpgrp(0) != getpid()) usleep(1000);
            } else {
                (void)!write(job_pipe[1], &job, sizeof job);
            }
            close(job_pipe[1]);
            setenv("TERM", "xterm", 1);
            unsetenv("NO_COLOR");
            for (auto [name, value] : environment) setenv(name, value, 1);
            words.insert(words.begin(), "dsklog");
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            _exit(pc::run_program(static_cast<int>(words.size()), argv.data(), INFO, entry));
        }
        close(job_pipe[1]);
        ASSERT_EQ(read(job_pipe[0], &job_pid_, sizeof job_pid_), ssize_t(sizeof job_pid_));
        close(job_pipe[0]);
    }

    // Reads until `needle` has appeared in the output (at `from` or after); false after five seconds.
    bool read_until(const std::string& needle, size_t from = 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (output_.find(needle, from) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The child's wait status once it has ended (the rest of its output read).
    int wait_end() {
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            read_some(20);
        }
        pid_ = -1;
        while (read_some(0)) {
        }
        return status;
    }

    bool termios_unchanged() const {
        termios after{};
        if (tcgetattr(slave_, &after) != 0) return false;
        return after.c_iflag == before_.c_iflag && after.c_oflag == before_.c_oflag &&
               after.c_cflag == before_.c_cflag && after.c_lflag == before_.c_lflag &&
               std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before_.c_cc));
    }

    void resize(unsigned short columns, unsigned short rows) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ioctl(master_, TIOCSWINSZ, &size);
    }

    pid_t pid() const { return pid_; }
    pid_t job_pid() const { return job_pid_; }
    const std::string& output() const { return output_; }
    // What was printed after the terminal was given back.
    std::string after_leave() const {
        size_t at = output_.rfind(LEAVE);
        return at == std::string::npos ? std::string() : normalised(output_.substr(at + sizeof LEAVE - 1));
    }

private:
    bool read_some(int timeout_ms) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0) return false;
        char bytes[4096];
        ssize_t n = read(master_, bytes, sizeof bytes);
        if (n <= 0) return false;
        output_.append(bytes, static_cast<size_t>(n));
        return true;
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1, job_pid_ = -1;
    termios before_{};
    std::string output_;
};

TEST(TerminalFrontEnd, DrawsDecodesKeysRingsAndGivesTheTerminalBack) {
    PtyRun run;
    run.start(echo_keys);
    ASSERT_TRUE(run.read_until(ENTER));
    ASSERT_TRUE(run.read_until("Hello"));
    run.send("a");
    ASSERT_TRUE(run.read_until("\a"));
    run.send("\x1bOP\x1b[1;5Ax\n\r");
    ASSERT_TRUE(run.read_until("k13"));  // blanks already on the screen are not written again
    run.send("\x1b");  // Esc alone: a key once the delay has passed
    ASSERT_TRUE(run.read_until("k27"));
    run.send("\x1b[21~");
    int status = run.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(run.output().find(RESTORE), std::string::npos);
    EXPECT_EQ(run.after_leave(), "Hellok97 k0,59 k0,141 k120 k10 k13 k27 k0,68\n") << "Ctrl-J is 10, Enter 13";
    EXPECT_TRUE(run.termios_unchanged());
}

// The terminals people use, in a UTF-8 locale and in the C locale: what goes out for a double
// frame and a bright colour. Outside UTF-8 only ASCII bytes go out; the frame through the
// terminal's own line-drawing set (terminfo).
TEST(TerminalFrontEnd, TerminalsAndLocales) {
    struct Case {
        const char* term;
        const char* locale;
        std::string frame;   // what draws the three frame cells
        std::string bright;  // what shows the bright yellow Y on blue
        std::string enable;  // sent once when the terminal is taken
    };
    const Case cases[] = {
        {"xterm-256color", "C.UTF-8", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\x1b[93;44mY", ""},
        {"tmux-256color", "C.UTF-8", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\x1b[93;44mY", ""},
        {"screen", "C.UTF-8", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\x1b[33;44;1mY", ""},
        {"linux", "C.UTF-8", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\x1b[33;44;1mY", ""},
        {"xterm-256color", "C", "\x1b(0lqk\x1b(B", "\x1b[93;44mY", ""},
        {"screen", "C", "\x0elqk\x0f", "\x1b[33;44;1mY", "\x1b(B\x1b)0"},
        {"tmux-256color", "POSIX", "\x0elqk\x0f", "\x1b[93;44mY", "\x1b(B\x1b)0"},
        {"linux", "C", "\x0elqk\x0f", "\x1b[33;44;1mY", "\x1b)0"},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.term) + " in " + c.locale;
        PtyRun run;
        run.start(frame_and_keys, 80, 25, {}, {{"TERM", c.term}, {"LC_ALL", c.locale}});
        ASSERT_TRUE(run.read_until("Hello")) << name;
        run.send("\x1b[21~");
        EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0) << name;
        const std::string& out = run.output();
        size_t frame = out.find(c.frame);
        EXPECT_NE(frame, std::string::npos) << name;
        EXPECT_NE(out.find(c.bright), std::string::npos) << name;
        if (!c.enable.empty()) {
            EXPECT_LT(out.find(c.enable), frame) << name << ": the line-drawing set made ready first";
        }
        if (std::string(c.locale) == "C.UTF-8") continue;
        size_t high = 0;
        for (char byte : out) high += static_cast<unsigned char>(byte) >= 0x80;
        EXPECT_EQ(high, 0u) << name << ": bytes that a terminal in another encoding would show as garbage";
        EXPECT_EQ(run.after_leave(), "+=+Hellok0,68\nY\n") << name << ": the screen's text left in the shell, in ASCII";
    }
}

// A terminal whose terminfo has rep, in a UTF-8 locale, is asked at the start whether it repeats a
// UTF-8 glyph; glyphs are repeated only once its answer says so, and the answer is no key.
TEST(TerminalFrontEnd, GlyphsRepeatedOnlyWhereTheTerminalSaysItDoes) {
    const std::string glyph = "\xe2\x95\x90", probe = "\x1b[6n";
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += glyph;
    struct Case {
        const char* term;
        const char* locale;
        const char* answer;  // nullptr: none
        bool asked;
        std::string line;  // what draws the double line
    };
    const Case cases[] = {
        {"xterm-256color", "C.UTF-8", "\x1b[25;3R", true, glyph + "\x1b[19b"},
        {"xterm-256color", "C.UTF-8", "\x1b[25;2R", true, twenty},  // a byte repeated, as tmux does
        {"xterm-256color", "C.UTF-8", nullptr, true, twenty},
        {"tmux-256color", "C.UTF-8", nullptr, false, twenty},  // no rep
        {"xterm-256color", "C", nullptr, false, "\x1b(0q\x1b[19b\x1b(B"},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.term) + " in " + c.locale + (c.answer ? " answering" : "");
        PtyRun run;
        run.start(double_line_per_key, 80, 25, {}, {{"TERM", c.term}, {"LC_ALL", c.locale}});
        ASSERT_TRUE(run.read_until("Hello")) << name;
        EXPECT_EQ(run.output().find(probe) != std::string::npos, c.asked) << name;
        if (c.answer) run.send(c.answer);
        run.send("x");
        ASSERT_TRUE(run.read_until("k120")) << name;
        run.send("\x1b[21~");
        EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0) << name;
        EXPECT_NE(run.output().find(c.line), std::string::npos) << name;
        std::string text = std::string(c.locale) == "C" ? std::string(20, '=') : twenty;
        EXPECT_EQ(run.after_leave(), "Hellok120\n\n\n\n\n" + text + "\n") << name << ": the answer is no key";
    }
}

TEST(TerminalFrontEnd, StartUpFailureLeavesTheTerminalAlone) {
    PtyRun run;
    run.start(failing_start);
    int status = run.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(normalised(run.output()), "Can't start\n") << "no escape sequence, only the message";
    EXPECT_TRUE(run.termios_unchanged());
}

TEST(TerminalFrontEnd, MonochromeWhenAskedOrWithoutColours) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* expected;
    };
    const Case cases[] = {
        {{}, {}, "mode 3\n"},
        {{"--mono"}, {}, "mode 7\n"},
        {{}, {{"NO_COLOR", "1"}}, "mode 7\n"},
        {{}, {{"NO_COLOR", ""}}, "mode 3\n"},
        {{}, {{"TERM", "vt100"}}, "mode 7\n"},
    };
    for (const Case& c : cases) {
        PtyRun run;
        run.start(show_video_mode, 80, 25, c.words, c.environment);
        EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0);
        EXPECT_EQ(normalised(run.output()), c.expected) << (c.words.empty() ? "" : c.words[0])
                                                        << (c.environment.empty() ? "" : c.environment[0].first);
    }
}

TEST(TerminalFrontEnd, RendersDuringLongWork) {
    PtyRun run;
    run.start(echo_keys);
    ASSERT_TRUE(run.read_until("Hello"));
    run.send("w");
    ASSERT_TRUE(run.read_until("busy"));
    EXPECT_EQ(run.output().find("done"), std::string::npos) << "shown while the work still ran";
    ASSERT_TRUE(run.read_until("done"));
    run.send("\x1b[21~");
    EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0);
}

// Keys typed under the notice are refused with the bell: the program never sees them.
TEST(TerminalFrontEnd, SmallTerminalShowsANoticeUntilResized) {
    PtyRun run;
    run.start(echo_keys, 60, 20);
    ASSERT_TRUE(run.read_until("dsklog needs a terminal of 80 x 25; this one is 60 x 20"));
    run.send("x\x1b[21~");
    ASSERT_TRUE(run.read_until("\a"));
    run.resize(100, 30);
    ASSERT_TRUE(run.read_until("Hello"));
    EXPECT_LT(run.output().find("needs a terminal"), run.output().find("Hello")) << "the screen only after the resize";
    run.send("\x1b[21~");
    int status = run.wait_end();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(run.after_leave(), "Hellok0,68\n");
    EXPECT_TRUE(run.termios_unchanged());
}

// Resized again and again while keys come in: every key arrives, in order, and the screen is
// drawn afresh after the last change of size.
TEST(TerminalFrontEnd, ResizesLoseNoKeys) {
    PtyRun run;
    run.start(echo_keys);
    ASSERT_TRUE(run.read_until("Hello"));
    std::string expected = "Hello";
    for (int i = 0; i < 12; ++i) {
        run.resize(static_cast<unsigned short>(80 + i), static_cast<unsigned short>(25 + i % 3));
        run.send(std::string(1, static_cast<char>('b' + i)));
        expected += "k" + std::to_string('b' + i) + " ";
    }
    ASSERT_TRUE(run.read_until("k109")) << "the last key shown";
    run.send("\x1b[21~");
    EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0);
    EXPECT_EQ(run.after_leave(), expected + "k0,68\n");
    const std::string& out = run.output();
    size_t restore = out.rfind(RESTORE);
    ASSERT_NE(restore, std::string::npos);
    size_t last_clear = out.rfind("\x1b[2J", restore - 1);
    ASSERT_NE(last_clear, std::string::npos);
    EXPECT_LT(out.find("Hello", last_clear), restore) << "the screen drawn again after the last resize";
    EXPECT_TRUE(run.termios_unchanged());
}

// Shrunk below 80 x 25 while running: the notice replaces the screen, and what is typed then (a
// command key, a text, Enter, a character begun) is refused with the bell; grown back, the whole
// screen is drawn again, as the keys left it, and keys count again.
TEST(TerminalFrontEnd, ShrunkAndGrownBack) {
    PtyRun run;
    run.start(echo_keys, 80, 25, {}, {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(run.read_until("Hello"));
    run.resize(79, 25);
    ASSERT_TRUE(run.read_until("dsklog needs a terminal of 80 x 25; this one is 79 x 25"));
    run.resize(80, 24);
    ASSERT_TRUE(run.read_until("this one is 80 x 24"));
    size_t before = run.output().size();
    run.send("\x1bOR");  // F3
    ASSERT_TRUE(run.read_until("\a", before));
    before = run.output().size();
    run.send("xy\r\xc3");
    ASSERT_TRUE(run.read_until("\a", before));
    before = run.output().size();
    run.resize(80, 25);
    ASSERT_TRUE(run.read_until("Hello", before));
    run.send("\xa9z");  // the rest of a character begun under the notice is no character either
    ASSERT_TRUE(run.read_until("k122"));
    EXPECT_EQ(run.output().find("k0,61"), std::string::npos) << "F3 typed under the notice reached the program";
    run.send("\x1b[21~");
    EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0);
    EXPECT_EQ(run.after_leave(), "Hellok122 k0,68\n");
    EXPECT_TRUE(run.termios_unchanged());
}

// The process's state letter in /proc (T: stopped).
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line((std::istreambuf_iterator<char>(stat)), {});
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool wait_stopped(pid_t pid) {
    for (int tries = 0; tries < 500 && process_state(pid) != 'T'; ++tries) usleep(10000);
    return process_state(pid) == 'T';
}

// A job stopped by SIGTSTP leaves the terminal as the shell gave it (settings, main screen,
// cursor shown); one stopped by SIGSTOP cannot. Continued, either takes the terminal again and
// draws the whole screen, and keys count as before.
TEST(TerminalFrontEnd, StoppedAndContinued) {
    for (int stop : {SIGTSTP, SIGSTOP}) {
        const char* name = stop == SIGTSTP ? "SIGTSTP" : "SIGSTOP";
        PtyRun run;
        run.start(echo_keys, 80, 25, {}, {}, true);
        ASSERT_TRUE(run.read_until("Hello")) << name;
        run.send("x");
        ASSERT_TRUE(run.read_until("k120")) << name;
        size_t before = run.output().size();
        kill(run.job_pid(), stop);
        ASSERT_TRUE(wait_stopped(run.job_pid())) << name;
        if (stop == SIGTSTP) {
            EXPECT_TRUE(run.read_until(RESTORE, before)) << "the terminal given back before the stop";
            EXPECT_TRUE(run.termios_unchanged()) << "the shell's settings while the job is stopped";
        }
        size_t stopped = run.output().size();
        kill(run.job_pid(), SIGCONT);
        ASSERT_TRUE(run.read_until(ENTER, stopped)) << name;
        ASSERT_TRUE(run.read_until("Hellok120 ", stopped)) << name << ": the whole screen drawn again";
        run.send("y\x1b[21~");
        EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0) << name;
        EXPECT_EQ(run.after_leave(), "Hellok120 k121 k0,68\n") << name;
        EXPECT_TRUE(run.termios_unchanged()) << name;
    }
}

// Characters beyond ASCII arrive as their code page 437 code, decoded from the locale's charset;
// one that code page 437 has not (or a byte that is no character there) rings the bell instead.
TEST(TerminalFrontEnd, TypedCharactersAreCodePage437) {
    struct Case {
        const char* locale;
        std::string typed;
        std::string keys;  // what the program read, before the z that ends each case
        bool bell;
    };
    const Case cases[] = {
        {"C.UTF-8", "\xc3\xa9", "k130 ", false},                 // é
        {"C.UTF-8", "\xc3\x9f\xc3\x84\xc2\xa0", "k225 k142 k255 ", false},  // ß Ä no-break space
        {"C.UTF-8", "\xe2\x82\xac", "", true},                  // € has no code
        {"C.UTF-8", "\xe2\x98\xba", "", true},                  // the symbol of code 1 is not a typed character
        {"C.UTF-8", "\xa9\xc3", "", true},                       // no character, then one cut short by z
        {"C", "\xc3\xa9", "", true},                             // ASCII only
    };
    for (const Case& c : cases) {
        PtyRun run;
        run.start(echo_keys, 80, 25, {}, {{"LC_ALL", c.locale}});
        ASSERT_TRUE(run.read_until("Hello")) << c.locale;
        size_t before = run.output().size();
        run.send(c.typed + "z");
        ASSERT_TRUE(run.read_until("k122")) << c.locale;
        EXPECT_EQ(run.output().find('\a', before) != std::string::npos, c.bell) << c.locale << " " << c.typed;
        run.send("\x1b[21~");
        EXPECT_EQ(WEXITSTATUS(run.wait_end()), 0);
        EXPECT_EQ(run.after_leave(), "Hello" + c.keys + "k122 k0,68\n") << c.locale << " " << c.typed;
    }
}

// A terminal that cannot place the cursor is refused with one line, before anything is sent to it.
TEST(TerminalFrontEnd, TerminalsThatCannotAddressTheCursorAreRefused) {
    struct Case {
        const char* term;
        const char* message;
    };
    const Case cases[] = {
        {"dumb", "dsklog: the terminal 'dumb' cannot move its cursor, which a full screen needs\n"},
        {"no-such-terminal", "dsklog: unknown terminal type 'no-such-terminal' (TERM)\n"},
        {"", "dsklog: TERM is not set: it must name a terminal that can move its cursor\n"},
    };
    for (const Case& c : cases) {
        PtyRun run;
        run.start(echo_keys, 80, 25, {}, {{"TERM", c.term}});
        int status = run.wait_end();
        ASSERT_TRUE(WIFEXITED(status)) << c.term;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.term;
        EXPECT_EQ(normalised(run.output()), c.message);
        EXPECT_TRUE(run.termios_unchanged()) << c.term;
    }
}

TEST(TerminalFrontEnd, StandardErrorComesAfterTheScreensText) {
    PtyRun run;
    run.start(failing_start_with_hint);
    int status = run.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(normalised(run.output()), "Can't start\ndsklog: try this\n");
}

TEST(TerminalFrontEnd, SigintIsCtrlBreak) {
    PtyRun run;
    run.start(echo_keys);
    ASSERT_TRUE(run.read_until("Hello"));
    kill(run.pid(), SIGINT);
    run.send("x");  // the next service call after the key meets the break: DOS's default handler ends
    int status = run.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(run.termios_unchanged());
}

TEST(TerminalFrontEnd, EndingSignalsRestoreTheTerminalAndEndByTheSameSignal) {
    struct Case {
        const char* how;
        int signal;
    };
    for (Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"crash", SIGSEGV}}) {
        PtyRun run;
        run.start(echo_keys);
        ASSERT_TRUE(run.read_until("Hello")) << c.how;
        if (c.signal == SIGSEGV) run.send("s");
        else kill(run.pid(), c.signal);
        int status = run.wait_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << c.how;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.how;
        EXPECT_NE(run.output().find(RESTORE), std::string::npos) << c.how;
        EXPECT_TRUE(run.termios_unchanged()) << c.how;
    }
}

// Runs run_program without a terminal: standard input from /dev/null, output into pipes.
struct PlainResult {
    int exit_code;
    std::string out, err;
};

std::string read_all(int fd) {
    std::string text;
    char bytes[4096];
    ssize_t n;
    while ((n = read(fd, bytes, sizeof bytes)) > 0) text.append(bytes, static_cast<size_t>(n));
    close(fd);
    return text;
}

PlainResult run_plain(std::vector<std::string> words) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        words.insert(words.begin(), "dsklog");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int code = pc::run_program(static_cast<int>(words.size()), argv.data(), INFO, failing_start);
        fflush(stdout);
        _exit(code);
    }
    close(out[1]);
    close(err[1]);
    PlainResult result{-1, read_all(out[0]), read_all(err[0])};
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(RunProgram, WordsAndChecksBeforeTheTerminal) {
    struct Case {
        std::vector<std::string> words;
        int exit_code;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: dsklog [options]\n", ""},
        {{"-sb", "--version"}, 0, "dsklog 1.5\n", ""},
        {{"--bogus"}, 1, "", "dsklog: unknown option '--bogus' (see --help)\n"},
        {{"--drive=C:x.img"}, 1, "", "dsklog: bad drive mapping '--drive=C:x.img': write --drive=X:PATH with X one of A, B, D\n"},
        {{"--drive=A:a.img", "-sb"}, 1, "", "dsklog: standard input is not a terminal\n"},
    };
    for (const Case& c : cases) {
        PlainResult result = run_plain(c.words);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.words[0];
        EXPECT_EQ(result.out, c.out) << c.words[0];
        EXPECT_EQ(result.err, c.err) << c.words[0];
    }
}

}  // namespace
