// DOS text streams over the standard library's files: a line feed is written as CR LF; on
// reading, CR is dropped and Ctrl-Z ends the file.
#pragma once
#include <cstddef>
#include <cstdio>

// Writes `text`, each line feed as CR LF. False when the stream refused a byte.
bool text_write(std::FILE* file, const char* text);

// Reads the next piece of a line: at most `max_chars` characters and the line feed that ends
// them, NUL-terminated (`buffer` holds max_chars + 2). False when nothing was read.
bool text_read_piece(std::FILE* file, char* buffer, size_t max_chars);
