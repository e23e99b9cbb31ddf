// The terminal front end: the substitute PC shown in a real terminal. It takes the terminal (raw
// mode, alternate screen, autowrap off) the first time the program waits for a key, renders video
// memory before every key wait and at least every 100 ms during long work, turns the terminal's
// bytes into PC keys (characters beyond ASCII decoded from `input_charset`), and shows a notice
// instead of the screen while the terminal is smaller than 80 x 25; keys typed under the notice are
// refused with the bell. Stopped (SIGTSTP) it gives the terminal back; continued, it takes it again
// and draws the whole screen. Where the terminal's rep may repeat a UTF-8 glyph, it asks the
// terminal at the start, and repeats glyphs only once the answer says so. finish() gives the
// terminal back and prints to standard error the text left on the screen model, then what the
// program wrote to its standard error.
#pragma once
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/pc/frontend.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/refresh_timer.h"
#include "platform/terminal/render.h"
#include "platform/terminal/typed_text.h"

namespace pc::term {

class TerminalFrontEnd : public FrontEnd {
public:
    // `in_fd` is read for keys and holds the termios; the screen is written to `out_fd` in `style`.
    TerminalFrontEnd(int in_fd, int out_fd, std::string program_name, std::vector<KeyString> terminal_keys,
                     const std::string& input_charset, Style style = default_style());
    ~TerminalFrontEnd() override;  // gives the terminal back if finish() was not reached
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void wait_for_keys() override;
    void bell() override;
    void tick() override;
    void standard_error(const uint8_t* bytes, size_t size) override;
    void finish() override;

private:
    void take();
    void give_back();
    void measure();  // the terminal's size; after a change, the screen is cleared and drawn afresh
    bool too_small() const;
    void present();  // the screen, or the size notice, in one write
    // The decoded keys into the keyboard queue, characters beyond ASCII as their code; true when any went.
    bool deliver(const std::vector<DosKey>& keys);
    void write_out(const std::string& bytes);

    int in_fd_, out_fd_;
    std::string name_;
    KeyDecoder decoder_;
    TypedText typed_;
    Style style_;
    std::string enter_, restore_;  // what takes the terminal and gives it back; the signal guard writes them too
    Shown shown_;
    bool taken_ = false;
    termios saved_{};
    int columns_ = 0, rows_ = 0;
    bool notice_shown_ = false;
    std::string prefix_;  // control sequences that go out with the next picture, in the same write
    std::string out_;
    std::string held_error_;  // the program's standard error, shown once the terminal is given back
    RefreshTimer refresh_;  // due 100 ms after the last picture
    std::chrono::steady_clock::time_point last_byte_{};
};

}  // namespace pc::term
