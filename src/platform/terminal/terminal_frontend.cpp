#include "platform/terminal/terminal_frontend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/runner.h"
#include "platform/terminal/signals.h"

namespace pc::term {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(100);

// Alternate screen, autowrap off (a cell in the last column never scrolls), pen reset.
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l\x1b[0m";
// Pen reset, the alternate screen cleared (so that no terminal that reflows it on a resize can
// carry its lines over) and the cursor home (where a terminal without an alternate screen, such
// as the linux console, then shows the shell's prompt), cursor shown, autowrap on, main screen back.
constexpr char RESTORE_SEQUENCE[] = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr char CLEAR_SEQUENCE[] = "\x1b[0m\x1b[2J";
// Whether the terminal's rep repeats a UTF-8 glyph, asked before the first clear: a double line
// at the start of the last row, one repeat, and a request for the cursor's place. The column
// reported is 3 where the glyph was repeated; some terminals (tmux) repeat only a byte of ASCII.
constexpr char GLYPH_REPEAT_PROBE[] = "\x1b[25H\xe2\x95\x90\x1b[1b\x1b[6n";
constexpr int GLYPH_REPEATED_COLUMN = 3;

// The notice's words broken into lines of at most `width` characters, each placed with a cursor move.
std::string notice_text(const std::string& words, int width) {
    std::string out, line;
    int row = 1;
    auto flush_line = [&] {
        out += "\x1b[" + std::to_string(row++) + ";1H" + line;
        line.clear();
    };
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        std::string word = words.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) flush_line();
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) flush_line();
    return out;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(int in_fd, int out_fd, std::string program_name, std::vector<KeyString> terminal_keys,
                                   const std::string& input_charset, Style style)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      name_(std::move(program_name)),
      decoder_(std::move(terminal_keys)),
      typed_(input_charset),
      style_(std::move(style)),
      enter_(ENTER_SEQUENCE + style_.glyphs.enable),
      // A write cut short by a signal may have left the line-drawing set on.
      restore_(style_.glyphs.leave + RESTORE_SEQUENCE),
      refresh_(REFRESH_INTERVAL) {
    install_break_signal();
}

TerminalFrontEnd::~TerminalFrontEnd() {
    give_back();
    remove_break_signal();
}

void TerminalFrontEnd::take() {
    if (tcgetattr(in_fd_, &saved_) != 0) throw ProgramTerminated{1};  // not a terminal after all
    termios raw = saved_;
    // No CR and LF translation: Enter (CR, 13) and Ctrl-J (LF, 10) stay two keys.
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);  // Ctrl-C arrives as the byte 3
    raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    install_terminal_guard(TerminalGuard{out_fd_, in_fd_, restore_.data(), restore_.size(), enter_.data(), enter_.size(),
                                         saved_, raw});
    tcsetattr(in_fd_, TCSADRAIN, &raw);
    taken_ = true;
    prefix_ = enter_;
    if (style_.motions.repeat && style_.glyphs.charset == Charset::utf8) prefix_ += GLYPH_REPEAT_PROBE;
    measure();
}

void TerminalFrontEnd::give_back() {
    if (!taken_) return;
    write_out(restore_);
    tcsetattr(in_fd_, TCSADRAIN, &saved_);
    remove_terminal_guard();
    taken_ = false;
}

void TerminalFrontEnd::measure() {
    winsize size{};
    columns_ = SCREEN_COLUMNS;
    rows_ = SCREEN_ROWS;
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns_ = size.ws_col;
        rows_ = size.ws_row;
    }
    notice_shown_ = false;
    invalidate(shown_);
    prefix_ += CLEAR_SEQUENCE;
}

bool TerminalFrontEnd::too_small() const { return columns_ < SCREEN_COLUMNS || rows_ < SCREEN_ROWS; }

void TerminalFrontEnd::present() {
    refresh_.arm();
    if (too_small()) {
        if (notice_shown_) return;
        std::string words = name_ + " needs a terminal of " + std::to_string(SCREEN_COLUMNS) + " x " +
                            std::to_string(SCREEN_ROWS) + "; this one is " + std::to_string(columns_) + " x " +
                            std::to_string(rows_);
        write_out(prefix_ + CLEAR_SEQUENCE + "\x1b[?25l" + notice_text(words, columns_));
        prefix_.clear();
        notice_shown_ = true;
        return;
    }
    VideoState video = video_state();
    out_ = prefix_;
    prefix_.clear();
    render(shown_, video_buffer(), video.mode, CursorView{video.cursor_row, video.cursor_column, video.cursor_hidden()}, out_,
           style_);
    if (!out_.empty()) write_out(out_);
}

void TerminalFrontEnd::write_out(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone; nothing more to show
        done += static_cast<size_t>(n);
    }
}

bool TerminalFrontEnd::deliver(const std::vector<DosKey>& keys) {
    bool delivered = false, refused = false;
    for (const DosKey& key : keys) {
        if (!key.extended && key.code >= 0x80) {
            uint8_t code = 0;
            TypedText::Result result = typed_.feed(key.code, code);
            refused = refused || result == TypedText::Result::refused;
            if (result != TypedText::Result::code) continue;
            key_push(code);
        } else {
            refused = typed_.interrupt() || refused;
            if (key.extended) key_push_extended(key.code);
            else key_push(key.code);
        }
        delivered = true;
    }
    if (refused) bell();
    return delivered;
}

void TerminalFrontEnd::wait_for_keys() {
    if (!taken_) take();
    std::vector<DosKey> keys;
    bool delivered = false;
    while (!delivered) {
        drain_wake_fd();
        bool continued = take_continued();
        if (take_resize() || continued) measure();
        present();
        int timeout = -1;
        if (decoder_.pending()) {
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_).count();
            timeout = waited >= decoder_.pending_delay_ms() ? 0 : static_cast<int>(decoder_.pending_delay_ms() - waited);
        }
        pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
        int ready = poll(fds, wake_fd() >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ProgramTerminated{1};
        }
        keys.clear();
        if (ready == 0) {
            decoder_.timeout(keys);
        } else {
            if (fds[0].revents == 0) continue;  // a signal woke us
            uint8_t bytes[256];
            ssize_t got = read(in_fd_, bytes, sizeof bytes);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) throw ProgramTerminated{1};  // the terminal hung up: no key will ever come
            last_byte_ = Clock::now();
            decoder_.feed(bytes, static_cast<size_t>(got), keys);
            if (int row = 0, column = 0; decoder_.take_cursor_report(row, column))
                style_.motions.repeat_glyphs = column == GLYPH_REPEATED_COLUMN;
        }
        if (too_small()) {
            // Typed while the notice stood: nothing may act on a screen that is not in sight.
            bool begun = typed_.interrupt();
            if (!keys.empty() || begun) bell();
            continue;
        }
        delivered = deliver(keys);
    }
}

void TerminalFrontEnd::bell() { write_out("\a"); }

void TerminalFrontEnd::tick() {
    if (!taken_) return;
    bool continued = take_continued();
    if (take_resize() || continued) measure();
    if (refresh_.due()) present();
}

void TerminalFrontEnd::finish() {
    give_back();
    // Outside a UTF-8 locale the text goes out in ASCII look-alikes, as the screen did.
    uint8_t cells[SCREEN_BYTES];
    std::memcpy(cells, video_buffer(), sizeof cells);
    if (style_.glyphs.charset != Charset::utf8) {
        for (size_t i = 0; i < sizeof cells; i += 2) cells[i] = static_cast<uint8_t>(ascii_lookalike(cells[i]));
    }
    std::string text = screen_text(cells);
    std::fputs(text.c_str(), stderr);
    std::fwrite(held_error_.data(), 1, held_error_.size(), stderr);
    std::fflush(stderr);
}

void TerminalFrontEnd::standard_error(const uint8_t* bytes, size_t size) {
    // A DOS program ends its lines with CR LF; the shell's end with LF.
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') continue;
        held_error_ += static_cast<char>(bytes[i]);
    }
}

}  // namespace pc::term
