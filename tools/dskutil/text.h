// Catalogue entries as text for the shell and for other programs: the record's code page 437
// texts as UTF-8, ISO 8601 dates and times, CSV and JSON quoting; and the shell's UTF-8 words
// back into code page 437 for comparing with records.
#pragma once
#include <string>

#include "report/entry_format.h"

// Appends a code page 437 text as UTF-8, trailing blanks dropped.
void append_cp437(std::string& out, const char* text);
// The same written at `at`, which has room for 3 bytes a character; returns the end, and the
// number of characters in `characters`.
char* put_cp437(char* at, const char* text, size_t& characters);
// The number of characters (not bytes) of a UTF-8 text.
size_t utf8_length(const std::string& text);
// Appends `text` and then blanks up to `width` characters.
void append_padded(std::string& out, const std::string& text, size_t width);

// False when a character has no code page 437 form.
bool utf8_to_cp437(const char* text, std::string& out);

// `value` in decimal.
void append_decimal(std::string& out, uint32_t value);
// `value` in decimal, `fill` before it up to `width` characters (wider when longer).
void append_filled(std::string& out, uint32_t value, size_t width, char fill);
// The same written at `at`, which has room for max(width, 10) bytes; returns the end.
char* put_filled(char* at, uint32_t value, size_t width, char fill);
// 2021-03-04 and 05:06:08 (24 hours), from the entry values.
void append_iso_date(std::string& out, const EntryValues& values);
void append_iso_time(std::string& out, const EntryValues& values);
// The same written at `at`, which has room for ISO_TEXT_ROOM bytes; they return the end.
constexpr size_t ISO_TEXT_ROOM = 3 * 10 + 2;  // three numbers of up to 10 digits, two separators
char* put_iso_date(char* at, const EntryValues& values);
char* put_iso_time(char* at, const EntryValues& values);
// False for a date that names no day (month 0 or 13 to 15, day 0, February 30, ...).
bool is_calendar_date(const EntryValues& values);

// A field of a CSV record (RFC 4180): quoted when it holds a comma, a quote or a line end.
void append_csv_field(std::string& out, const std::string& field);
// A JSON string, quotes included.
void append_json_string(std::string& out, const std::string& text);
