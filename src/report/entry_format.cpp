#include "report/entry_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dos/little_endian.h"
#include "report/list_order.h"

namespace {

// A blank-filled field without terminator; a zero byte ends it early.
void copy_field(char* target, const CatalogRecord& record, int offset, size_t width) {
    const char* field = reinterpret_cast<const char*>(record.bytes + offset);
    const void* zero = std::memchr(field, '\0', width);
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width;
    std::memcpy(target, field, length);
    target[length] = '\0';
}

// What snprintf left in a buffer of `size` bytes.
size_t formatted_length(size_t size, int written) {
    if (written < 0 || size == 0) return 0;
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

// The longest line any values make: the three texts at their widest, six numbers of ten digits,
// the separators, the half of the day and the attribute column.
constexpr size_t LONGEST_ENTRY_LINE = 8 + 3 + 11 + 6 * 10 + 10 + 5;

// Each put_ writes at `out` and returns the end of what it wrote (a pointer kept in a register,
// where one written through would be read back after every byte).
char* put_text(char* out, const char* text) {
    while (*text) *out++ = *text++;
    return out;
}

// `value` in decimal, right-aligned in `width` columns filled with `fill`, wider when longer.
char* put_number(char* out, uint32_t value, int width, char fill) {
    if (width == 2 && value < 100) {  // most of a line's numbers: one division, no loop
        out[0] = value < 10 ? fill : static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i) *out++ = fill;
    while (count > 0) *out++ = digits[--count];
    return out;
}

}  // namespace

EntryValues entry_values(const CatalogRecord& record) {
    EntryValues values{};
    copy_field(values.name, record, FIELD_NAME, 8);
    copy_field(values.extension, record, FIELD_EXTENSION, 3);
    copy_field(values.label, record, FIELD_LABEL, DISK_LABEL_SIZE);
    // The size is unsigned: a file of 2 GiB or more is not shown as a negative number.
    values.size = little32(record.bytes + FIELD_SIZE);
    uint16_t date = little16(record.bytes + FIELD_DATE);
    values.month = (date >> 5) & 15;
    values.day = date & 31;
    values.year = (date >> 9) + 80;
    uint16_t time = little16(record.bytes + FIELD_TIME);
    int hour = time >> 11;
    values.hour = hour > 12 ? hour - 12 : hour;
    values.minute = (time >> 5) & 63;
    values.half_day = hour > 12 ? 'p' : 'a';
    values.second = (time & 31) * 2;
    uint8_t attribute = record.bytes[FIELD_ATTRIBUTE];
    char* a = values.attributes;
    if (attribute & 0x01) *a++ = 'R';
    if (attribute & 0x02) *a++ = 'H';
    if (attribute & 0x04) *a++ = 'S';
    *a = '\0';
    return values;
}

// Written by hand rather than with snprintf: it is the line that a listing repeats for every
// entry, and on a large catalogue the formatting was a fifth of F7's time. The bytes are those of
// "%.8s %.3s %.11s %6lu %2d-%02d-%02d %02d:%02d%c %5s" (the size unsigned).
size_t format_entry_line(char* line, size_t size, const EntryValues& v) {
    if (size == 0) return 0;
    // Built whole where it always fits, then as much of it as `line` holds.
    char text[LONGEST_ENTRY_LINE];
    char* out = text;
    out = put_text(out, v.name);
    *out++ = ' ';
    out = put_text(out, v.extension);
    *out++ = ' ';
    out = put_text(out, v.label);
    *out++ = ' ';
    out = put_number(out, v.size, 6, ' ');
    *out++ = ' ';
    out = put_number(out, static_cast<uint32_t>(v.month), 2, ' ');
    *out++ = '-';
    out = put_number(out, static_cast<uint32_t>(v.day), 2, '0');
    *out++ = '-';
    out = put_number(out, static_cast<uint32_t>(v.year), 2, '0');
    *out++ = ' ';
    out = put_number(out, static_cast<uint32_t>(v.hour), 2, '0');
    *out++ = ':';
    out = put_number(out, static_cast<uint32_t>(v.minute), 2, '0');
    *out++ = v.half_day;
    *out++ = ' ';
    for (size_t i = std::strlen(v.attributes); i < 5; ++i) *out++ = ' ';
    out = put_text(out, v.attributes);
    size_t length = std::min(static_cast<size_t>(out - text), size - 1);
    std::memcpy(line, text, length);
    line[length] = '\0';
    return length;
}

size_t format_column_header(char* line, size_t size) {
    return formatted_length(size, std::snprintf(line, size, "%-12s %-11s %6s %8s %5s  %5s", "Name",
                                                sort_descriptions[KEY_LABEL], "Size", "Date", "Time", "Attr"));
}
