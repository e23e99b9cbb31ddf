// Terminal input bytes to the keys of the PC keyboard. Ordinary bytes are keys as they are (CR is
// Enter 13 and LF is Ctrl-J 10, as on the PC; DEL is Backspace 8, NUL Ctrl-@); escape sequences
// become extended keys (0 and the PC scan code): function keys in the xterm, VT220, linux console
// and rxvt forms, cursor and editing keys and Shift-Tab in the CSI and SS3 forms, with the xterm
// modifier parameter (2 Shift, 3 Alt, 5 Ctrl; others by their strongest part: Ctrl, then Alt, then
// Shift). Esc followed by a letter or digit is that key with Alt, as the PC keyboard reports it (0
// and the Alt scan code). Bytes of 80h and above pass as they are (typed_text.h decodes them).
// A sequence that is not a key is dropped whole; a report of the cursor's position (CSI row ; column
// R on any row but the first, where it would be xterm's modified F3) is kept for the caller, not a
// key. Esc alone is a key only once the caller has seen
// no byte for pending_delay_ms(). Pure: the caller reads the terminal and keeps the time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc::term {

constexpr uint8_t SCAN_BACK_TAB = 15;  // Shift-Tab, which the PC reports as an extended key

struct DosKey {
    bool extended;  // true: 0 followed by `code`, a scan code
    uint8_t code;
    bool operator==(const DosKey&) const = default;
};

// A key string the terminal itself reports for a key (from terminfo), taken before the built-in forms.
struct KeyString {
    std::string bytes;
    DosKey key;
};

class KeyDecoder {
public:
    explicit KeyDecoder(std::vector<KeyString> terminal_keys = {}) : terminal_keys_(std::move(terminal_keys)) {}

    // Decodes `size` bytes; complete keys are appended to `keys`.
    void feed(const uint8_t* data, size_t size, std::vector<DosKey>& keys);
    // True while the bytes seen so far may still become a longer sequence.
    bool pending() const { return length_ > 0 || discarding_; }
    // How long to wait for the rest of a pending sequence before timeout() settles it.
    int pending_delay_ms() const { return length_ <= 2 && !discarding_ ? ESC_DELAY_MS : SEQUENCE_DELAY_MS; }
    // No more bytes came: Esc alone is Esc; Esc and a punctuation byte are those two keys;
    // a longer unfinished sequence is dropped.
    void timeout(std::vector<DosKey>& keys);
    // The cursor position the terminal reported last (from 1), taken once; false when none came.
    bool take_cursor_report(int& row, int& column);

    static constexpr int ESC_DELAY_MS = 50;
    static constexpr int SEQUENCE_DELAY_MS = 300;  // a sequence split over a slow link
    static constexpr size_t MAX_SEQUENCE = 32;

private:
    enum class Verdict { incomplete, key, esc_then_byte, not_a_key, cursor_report };
    // What the buffered bytes are; with `more_may_come` false, a prefix of a longer terminal
    // key string no longer waits.
    Verdict classify(DosKey& key, bool more_may_come) const;

    std::vector<KeyString> terminal_keys_;
    uint8_t buffer_[MAX_SEQUENCE] = {};
    size_t length_ = 0;
    bool discarding_ = false;  // an overlong sequence is being skipped
    int report_row_ = 0, report_column_ = 0;  // 0: no report waiting
};

}  // namespace pc::term
