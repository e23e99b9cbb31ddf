#include "platform/terminal/key_decoder.h"

#include <cstring>

#include "platform/pc/keys.h"

namespace pc::term {
namespace {

constexpr uint8_t SCAN_CTRL_AT = 3;    // Ctrl-@ (the byte 0)

DosKey plain(uint8_t code) { return DosKey{false, code}; }
DosKey extended(uint8_t scan) { return DosKey{true, scan}; }

DosKey ordinary(uint8_t byte) {
    switch (byte) {
    case 0: return extended(SCAN_CTRL_AT);
    case 127: return plain(KEY_BACKSPACE);
    default: return plain(byte);
    }
}

// Alt with a letter or digit: the PC reports the key's scan code (top letter row 16-25, middle row
// 30-38, bottom row 44-50, digits 1 to 0 as 120-129); 0 when the byte has none.
uint8_t alt_scan(uint8_t byte) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t first[] = {16, 30, 44};
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
    for (int r = 0; r < 3; ++r)
        if (const char* at = std::strchr(rows[r], byte); at && byte != 0)
            return static_cast<uint8_t>(first[r] + (at - rows[r]));
    if (byte >= '1' && byte <= '9') return static_cast<uint8_t>(120 + byte - '1');
    if (byte == '0') return 129;
    return 0;
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifier modifier_of(int parameter) {
    if (parameter < 2) return Modifier::none;
    int bits = parameter - 1;
    if (bits & 4) return Modifier::ctrl;
    if (bits & (2 | 8)) return Modifier::alt;
    if (bits & 1) return Modifier::shift;
    return Modifier::none;
}

bool cursor_final(uint8_t final, uint8_t& scan) {
    switch (final) {
    case 'A': scan = SCAN_UP; return true;
    case 'B': scan = SCAN_DOWN; return true;
    case 'C': scan = SCAN_RIGHT; return true;
    case 'D': scan = SCAN_LEFT; return true;
    case 'H': scan = SCAN_HOME; return true;
    case 'F': scan = SCAN_END; return true;
    default: return false;
    }
}

// rxvt's lower-case finals: Shift-arrows after CSI, Ctrl-arrows after SS3.
bool rxvt_arrow(uint8_t final, uint8_t& scan) {
    if (final < 'a' || final > 'd') return false;
    return cursor_final(static_cast<uint8_t>(final - 'a' + 'A'), scan);
}

// The key of a "CSI n ~" sequence; false when n names none.
bool tilde_key(int number, Modifier modifier, DosKey& key) {
    static const uint8_t editing[9] = {0, SCAN_HOME, SCAN_INS, SCAN_DEL, SCAN_END, SCAN_PGUP, SCAN_PGDN, SCAN_HOME, SCAN_END};
    if (number >= 1 && number <= 8) {
        key = extended(cursor_key_scan(editing[number], modifier));
        return true;
    }
    // F1-F12 of the VT220 numbering (16 and 22 are gaps), then the shifted F3-F10 of the linux
    // console and rxvt, which give Shift-F1 and Shift-F2 the numbers of F11 and F12.
    static const int function_numbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int f = 0; f < 12; ++f) {
        if (function_numbers[f] == number) {
            key = extended(function_key_scan(f + 1, modifier));
            return true;
        }
    }
    static const int shifted_numbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int f = 0; f < 8; ++f) {
        if (shifted_numbers[f] == number) {
            key = extended(function_key_scan(f + 3, Modifier::shift));
            return true;
        }
    }
    return false;
}

// Parameters "n;m" of a CSI or SS3 sequence (digits and semicolons only); false otherwise.
bool parse_parameters(const uint8_t* text, size_t size, int params[2]) {
    params[0] = params[1] = 0;
    int index = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == ';') {
            if (++index > 1) return false;
        } else if (text[i] >= '0' && text[i] <= '9') {
            params[index] = params[index] * 10 + (text[i] - '0');
            if (params[index] > 999) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The cursor keys and F1 to F4 by their final byte, alike in the CSI and SS3 forms.
bool cursor_or_pf_key(uint8_t final, Modifier modifier, DosKey& key) {
    uint8_t scan = 0;
    if (cursor_final(final, scan)) {
        key = extended(cursor_key_scan(scan, modifier));
        return true;
    }
    if (final >= 'P' && final <= 'S') {
        key = extended(function_key_scan(final - 'P' + 1, modifier));
        return true;
    }
    return false;
}

// A report of the cursor's position, "row ; column" before R, on a row past the first.
bool cursor_report(const uint8_t* body, size_t size, uint8_t final, int params[2]) {
    return final == 'R' && parse_parameters(body, size, params) && params[0] > 1 && params[1] >= 1;
}

bool decode_csi(const uint8_t* body, size_t size, uint8_t final, DosKey& key) {
    int params[2];
    if (!parse_parameters(body, size, params)) return false;
    Modifier modifier = modifier_of(params[1]);
    if (cursor_or_pf_key(final, modifier, key)) return true;
    uint8_t scan = 0;
    if (rxvt_arrow(final, scan) && size == 0) {
        key = extended(scan);
        return true;
    }
    switch (final) {
    case 'Z': key = extended(SCAN_BACK_TAB); return true;
    case '~': return tilde_key(params[0], modifier, key);
    case '^': return tilde_key(params[0], Modifier::ctrl, key);   // rxvt
    case '@': return tilde_key(params[0], Modifier::ctrl, key);   // rxvt Ctrl-Shift
    case '$': return tilde_key(params[0], Modifier::shift, key);  // rxvt
    default: return false;
    }
}

bool decode_ss3(const uint8_t* body, size_t size, uint8_t final, DosKey& key) {
    int params[2];
    if (!parse_parameters(body, size, params) || params[1] != 0) return false;
    Modifier modifier = modifier_of(params[0]);  // the older "ESC O 5 P" forms
    if (cursor_or_pf_key(final, modifier, key)) return true;
    uint8_t scan = 0;
    if (rxvt_arrow(final, scan) && size == 0) {
        key = extended(cursor_key_scan(scan, Modifier::ctrl));
        return true;
    }
    return false;
}

}  // namespace

KeyDecoder::Verdict KeyDecoder::classify(DosKey& key, bool more_may_come) const {
    bool terminal_prefix = false;
    for (const KeyString& known : terminal_keys_) {
        if (known.bytes.size() < length_ || std::memcmp(known.bytes.data(), buffer_, length_) != 0) continue;
        if (known.bytes.size() == length_) {
            key = known.key;
            return Verdict::key;
        }
        terminal_prefix = true;
    }
    Verdict verdict = Verdict::not_a_key;
    uint8_t last = buffer_[length_ - 1];
    uint8_t kind = length_ > 1 ? buffer_[1] : 0;
    if (length_ == 1) {
        verdict = Verdict::incomplete;
    } else if (length_ == 2) {
        if (kind == '[' || kind == 'O') verdict = Verdict::incomplete;
        else if (uint8_t scan = alt_scan(kind)) { key = extended(scan); verdict = Verdict::key; }
        else verdict = Verdict::esc_then_byte;
    } else if (kind != '[' && kind != 'O') {  // only a terminal key string gets this far
        verdict = Verdict::not_a_key;
    } else if (kind == '[' && buffer_[2] == '[') {  // the linux console's F1-F5: ESC [ [ A to E
        if (length_ == 3) verdict = Verdict::incomplete;
        else if (length_ == 4 && last >= 'A' && last <= 'E') { key = extended(function_key_scan(last - 'A' + 1, Modifier::none)); verdict = Verdict::key; }
    } else if (last >= 0x30 && last <= 0x3F) {  // parameter bytes: more to come
        verdict = Verdict::incomplete;
    } else if (kind == '[' && last == '$' && length_ > 3 && buffer_[length_ - 2] >= '0' && buffer_[length_ - 2] <= '9') {
        if (decode_csi(buffer_ + 2, length_ - 3, last, key)) verdict = Verdict::key;  // rxvt's Shift forms
    } else if (last >= 0x20 && last <= 0x2F) {  // intermediate bytes: more to come
        verdict = Verdict::incomplete;
    } else if (int params[2]; kind == '[' && cursor_report(buffer_ + 2, length_ - 3, last, params)) {
        verdict = Verdict::cursor_report;
    } else if (last >= 0x40 && last <= 0x7E) {
        bool known = kind == '[' ? decode_csi(buffer_ + 2, length_ - 3, last, key)
                                 : decode_ss3(buffer_ + 2, length_ - 3, last, key);
        if (known) verdict = Verdict::key;
    }
    if (terminal_prefix && more_may_come) return Verdict::incomplete;  // the terminal's longer string may follow
    return verdict;
}

void KeyDecoder::feed(const uint8_t* data, size_t size, std::vector<DosKey>& keys) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        if (discarding_) {  // the rest of an overlong sequence, up to its final byte or a new Esc
            bool final = byte >= 0x40 && byte <= 0x7E;
            if (final || byte == KEY_ESC) discarding_ = false;
            if (byte != KEY_ESC) continue;
        }
        if (byte == KEY_ESC) {
            if (length_ == 1) keys.push_back(plain(KEY_ESC));  // Esc, Esc: the first was a key of its own
            buffer_[0] = byte;  // an unfinished sequence before it is dropped
            length_ = 1;
            continue;
        }
        if (length_ == 0) {
            keys.push_back(ordinary(byte));
            continue;
        }
        if (length_ == MAX_SEQUENCE) {
            length_ = 0;
            discarding_ = !(byte >= 0x40 && byte <= 0x7E);
            continue;
        }
        buffer_[length_++] = byte;
        DosKey key{};
        switch (classify(key, true)) {
        case Verdict::incomplete: break;
        case Verdict::key: keys.push_back(key); length_ = 0; break;
        case Verdict::esc_then_byte:
            keys.push_back(plain(KEY_ESC));
            keys.push_back(ordinary(byte));
            length_ = 0;
            break;
        case Verdict::not_a_key: length_ = 0; break;
        case Verdict::cursor_report: {
            int params[2] = {0, 0};
            cursor_report(buffer_ + 2, length_ - 3, byte, params);
            report_row_ = params[0];
            report_column_ = params[1];
            length_ = 0;
            break;
        }
        }
    }
}

void KeyDecoder::timeout(std::vector<DosKey>& keys) {
    DosKey key{};
    if (length_ > 2 && classify(key, false) == Verdict::key) {  // it waited for a longer terminal string
        keys.push_back(key);
    } else if (length_ == 1) {
        keys.push_back(plain(KEY_ESC));
    } else if (length_ == 2) {
        if (uint8_t scan = alt_scan(buffer_[1])) keys.push_back(extended(scan));  // Alt-O
        else {
            keys.push_back(plain(KEY_ESC));
            keys.push_back(ordinary(buffer_[1]));
        }
    }
    length_ = 0;
    discarding_ = false;
}

bool KeyDecoder::take_cursor_report(int& row, int& column) {
    if (report_row_ == 0) return false;
    row = report_row_;
    column = report_column_;
    report_row_ = report_column_ = 0;
    return true;
}

}  // namespace pc::term
