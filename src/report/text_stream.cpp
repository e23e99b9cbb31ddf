/*
 * Translates between line feeds and DOS line ends, keeping the read position in the stream itself,
 * so that repeated calls read a long line piece by piece.
 */
#include "report/text_stream.h"

#include <cstring>

namespace {
constexpr int CONTROL_Z = 26;
}

bool text_write(std::FILE* file, const char* text) {
    for (;;) {
        const char* line_feed = std::strchr(text, '\n');
        size_t length = line_feed ? static_cast<size_t>(line_feed - text) : std::strlen(text);
        if (length > 0 && std::fwrite(text, 1, length, file) != length) return false;
        if (!line_feed) return true;
        if (std::fwrite("\r\n", 1, 2, file) != 2) return false;
        text = line_feed + 1;
    }
}

bool text_read_piece(std::FILE* file, char* buffer, size_t max_chars) {
    size_t length = 0;
    for (;;) {
        int c = std::getc(file);
        if (c == '\r') continue;
        if (c == EOF) break;
        // A line feed is still taken when the piece is full: with max_chars 77 it goes to index 77
        // and the NUL to 78.
        if (c == CONTROL_Z || (length == max_chars && c != '\n')) {
            // Left in the stream: Ctrl-Z ends every later read too; anything else starts the next piece.
            std::ungetc(c, file);
            break;
        }
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    // A blank line gives its line feed and length 1, so it is not mistaken for the end.
    return length > 0;
}
