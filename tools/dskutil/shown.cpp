/*
 * Decides whether a text can go to the terminal as it stands, and quotes it for a shell when it
 * cannot. Both public functions go through terminal_text, which first measures the text character
 * by character with printable_length. shell_quoted cuts its runs with the same measure, so the
 * check and the quoting agree on what is printable.
 */
#include "shown.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The length of the printable UTF-8 character at `p` (at most `left` bytes); 0 for a control
// character (C0, DEL, C1) or a byte that begins no well-formed sequence.
size_t printable_length(const unsigned char* p, size_t left) {
    unsigned char lead = p[0];
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > left) return 0;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for a length of 2, 3 or 4. E2 82
    // AC starts as 2 and ends as 20ACh.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    // Indexed by length. A code below its entry was written longer than it need be: C0 AF decodes
    // to 2Fh, under 80h, and is refused.
    static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    bool well_formed = code >= SMALLEST[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return well_formed && code >= 0xA0 ? length : 0;
}

bool all_printable(const unsigned char* text, size_t size) {
    for (size_t i = 0; i < size;) {
        size_t n = printable_length(text + i, size - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void append_single_quoted(std::string& out, const unsigned char* text, size_t size) {
    out += '\'';
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\'') {
            // A single quote cannot stand inside '...', so the run is closed, an escaped quote
            // added and a new run opened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += static_cast<char>(text[i]);
        }
    }
    out += '\'';
}

// Printable runs in '...', every other byte as $'\ooo'.
std::string shell_quoted(const unsigned char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size;) {
        size_t run = i;
        for (size_t n; run < size && (n = printable_length(text + run, size - run)) != 0;) run += n;
        if (run > i) {
            append_single_quoted(out, text + i, run - i);
            i = run;
            continue;
        }
        char escaped[8];
        // Three octal digits make this seven characters and the NUL, which just fills the array.
        std::snprintf(escaped, sizeof escaped, "$'\\%03o'", text[i]);
        out += escaped;
        ++i;
    }
    return out.empty() ? "''" : out;
}

std::string terminal_text(const char* text, bool always_quoted) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t size = std::strlen(text);
    if (!all_printable(bytes, size)) return shell_quoted(bytes, size);
    if (!always_quoted) return text;
    std::string out;
    append_single_quoted(out, bytes, size);
    return out;
}

}  // namespace

std::string shown(const char* text) { return terminal_text(text, false); }

std::string quoted(const char* text) { return terminal_text(text, true); }
