/*
 * Turns record texts and entry values into the text dskutil prints, and shell words back into code
 * page 437. The put_ functions write into the caller's buffer without a bounds check or a closing
 * NUL and return the new end, so that calls can be chained. append_cp437, append_filled and the
 * two ISO append functions give them a large enough buffer and keep only what was written.
 */
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/pc/cp437.h"

namespace {

// The byte length of the UTF-8 sequence that begins with `lead`; 0 for a byte that begins none.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // Continuation bytes (80h to BFh) and F8h up end here, which makes utf8_to_cp437 refuse the
    // text.
    return 0;
}

}  // namespace

char* put_cp437(char* at, const char* text, size_t& characters) {
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    for (size_t i = 0; i < length; ++i) {
        auto code = static_cast<uint8_t>(text[i]);
        if (code >= 0x20 && code < 0x7F) {
            *at++ = static_cast<char>(code);  // printable ASCII is its own glyph
        } else {
            // Control bytes and 7Fh also go through the table, so they come out as glyphs and do
            // not act on a terminal. Code 0 does not occur, as strlen stopped before it.
            for (const char* glyph = pc::cp437_utf8(code); *glyph != '\0';) *at++ = *glyph++;
        }
    }
    // One byte of code page 437 is one character, so the trimmed byte count is the count for
    // padding, however many UTF-8 bytes were written.
    characters = length;
    return at;
}

void append_cp437(std::string& out, const char* text) {
    size_t at = out.size(), characters = 0;
    // Grows to the worst case of 3 bytes a character, writes in place, then cuts back to the end
    // returned. "AB " grows by 9 and keeps 2.
    out.resize(at + 3 * std::strlen(text));
    out.resize(static_cast<size_t>(put_cp437(out.data() + at, text, characters) - out.data()));
}

size_t utf8_length(const std::string& text) {
    size_t count = 0;
    // Counts the bytes that are not continuations (10xxxxxx): C3 A9 is one character.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

void append_padded(std::string& out, const std::string& text, size_t width) {
    out += text;
    size_t n = utf8_length(text);
    if (n < width) out.append(width - n, ' ');
}

bool utf8_to_cp437(const char* text, std::string& out) {
    out.clear();
    for (const char* p = text; *p;) {
        size_t length = sequence_length(static_cast<unsigned char>(*p));
        if (length == 0) return false;
        if (length == 1) {
            out += *p++;
            continue;
        }
        // The glyphs of bytes 01h to 1Fh and 7Fh to FFh are the ones that need more than a byte.
        int found = -1;
        // Byte 0 is left out, as it would end the text. The comparison stops at a NUL in the
        // input, so a sequence cut short at the end matches nothing, and p moves on only over
        // bytes that were compared.
        for (int byte = 1; byte < 256 && found < 0; ++byte) {
            const char* glyph = pc::cp437_utf8(static_cast<uint8_t>(byte));
            if (std::strlen(glyph) == length && std::strncmp(glyph, p, length) == 0) found = byte;
        }
        if (found < 0) return false;
        out += static_cast<char>(found);
        p += length;
    }
    return true;
}

char* put_filled(char* at, uint32_t value, size_t width, char fill) {
    // Ten digits hold the largest 32-bit value, 4294967295. They are made lowest first and copied
    // out backwards; the do loop gives 0 its one digit.
    char text[10];
    size_t count = 0;
    do {
        text[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = count; i < width; ++i) *at++ = fill;
    while (count > 0) *at++ = text[--count];
    return at;
}

void append_filled(std::string& out, uint32_t value, size_t width, char fill) {
    char filled[32];
    // A width above 22 counts as 22, which keeps the result inside the array.
    out.append(filled, static_cast<size_t>(put_filled(filled, value, std::min<size_t>(width, 22), fill) - filled));
}

void append_decimal(std::string& out, uint32_t value) { append_filled(out, value, 1, '0'); }

char* put_iso_date(char* at, const EntryValues& v) {
    // The year is held as an offset from 1900: 121 gives 2021.
    at = put_filled(at, static_cast<unsigned>(1900 + v.year), 4, '0');
    *at++ = '-';
    at = put_filled(at, static_cast<unsigned>(v.month), 2, '0');
    *at++ = '-';
    return put_filled(at, static_cast<unsigned>(v.day), 2, '0');
}

void append_iso_date(std::string& out, const EntryValues& v) {
    char date[ISO_TEXT_ROOM];
    out.append(date, static_cast<size_t>(put_iso_date(date, v) - date));
}

bool is_calendar_date(const EntryValues& v) {
    static const int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes DAYS. February passes here with 29 days, and the last
    // line then asks for a leap year.
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > DAYS[v.month - 1]) return false;
    int year = 1900 + v.year;
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return v.month != 2 || v.day < 29 || leap;
}

char* put_iso_time(char* at, const EntryValues& v) {
    at = put_filled(at, static_cast<unsigned>(v.half_day == 'p' ? v.hour + 12 : v.hour), 2, '0');
    *at++ = ':';
    at = put_filled(at, static_cast<unsigned>(v.minute), 2, '0');
    *at++ = ':';
    return put_filled(at, static_cast<unsigned>(v.second), 2, '0');
}

void append_iso_time(std::string& out, const EntryValues& v) {
    char time[ISO_TEXT_ROOM];
    out.append(time, static_cast<size_t>(put_iso_time(time, v) - time));
}

void append_csv_field(std::string& out, const std::string& field) {
    bool plain = std::none_of(field.begin(), field.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (plain) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            // Bytes from 80h up pass unchanged, so the text must already be UTF-8 for the result
            // to be valid JSON.
            out += static_cast<char>(c);
        }
    }
    out += '"';
}
