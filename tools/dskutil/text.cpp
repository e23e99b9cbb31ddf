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
    return 0;
}

}  // namespace

void append_cp437(std::string& out, const char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    auto printable = [](char c) { return static_cast<uint8_t>(c) >= 0x20 && static_cast<uint8_t>(c) < 0x7F; };
    for (size_t i = 0; i < length;) {
        // Printable ASCII is its own glyph: a run of it is appended at once.
        size_t run = i;
        while (run < length && printable(text[run])) ++run;
        out.append(text + i, run - i);
        if (run < length) out += pc::cp437_utf8(static_cast<uint8_t>(text[run++]));
        i = run;
    }
}

size_t utf8_length(const std::string& text) {
    size_t count = 0;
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

void append_filled(std::string& out, uint32_t value, size_t width, char fill) {
    char text[10];
    size_t count = 0;
    do {
        text[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Built whole and appended once, as find writes several a line for a million lines.
    char filled[32];
    size_t length = 0;
    for (size_t i = count; i < width && length < sizeof filled - sizeof text; ++i) filled[length++] = fill;
    while (count > 0) filled[length++] = text[--count];
    out.append(filled, length);
}

void append_decimal(std::string& out, uint32_t value) { append_filled(out, value, 1, '0'); }

void append_iso_date(std::string& out, const EntryValues& v) {
    append_filled(out, static_cast<unsigned>(1900 + v.year), 4, '0');
    out += '-';
    append_filled(out, static_cast<unsigned>(v.month), 2, '0');
    out += '-';
    append_filled(out, static_cast<unsigned>(v.day), 2, '0');
}

bool is_calendar_date(const EntryValues& v) {
    static const int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > DAYS[v.month - 1]) return false;
    int year = 1900 + v.year;
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return v.month != 2 || v.day < 29 || leap;
}

void append_iso_time(std::string& out, const EntryValues& v) {
    append_filled(out, static_cast<unsigned>(v.half_day == 'p' ? v.hour + 12 : v.hour), 2, '0');
    out += ':';
    append_filled(out, static_cast<unsigned>(v.minute), 2, '0');
    out += ':';
    append_filled(out, static_cast<unsigned>(v.second), 2, '0');
}

void append_csv_field(std::string& out, const std::string& field) {
    bool plain = std::none_of(field.begin(), field.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (plain) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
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
            out += static_cast<char>(c);
        }
    }
    out += '"';
}
