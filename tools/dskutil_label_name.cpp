/*
 * Builds a label from an image's file name in one pass, dropping what a label cannot hold:
 * "/a/My.disk.img" loses its directory and ".img", then the inner dot, and gives "MYDISK" padded
 * with blanks.
 */
#include "dskutil_label_name.h"

#include <cstring>

namespace {

// Printable ASCII but the characters that FAT refuses in names; a label may hold blanks.
bool label_character(unsigned char c) {
    return c == ' ' || (c > ' ' && c < 0x7F && std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr);
}

}  // namespace

bool label_from_file_name(const char* path, char label[DISK_LABEL_SIZE + 1]) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    // A dot that opens the name does not start an extension, so ".img" gives "IMG" and not an
    // empty label.
    size_t end = dot && dot != base ? static_cast<size_t>(dot - base) : std::strlen(base);
    char text[DISK_LABEL_SIZE + 1];
    int n = 0;
    for (size_t i = 0; i < end && n < DISK_LABEL_SIZE; ++i) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (!label_character(c) || (c == ' ' && n == 0)) continue;
        text[n++] = static_cast<char>(c);
    }
    text[n] = '\0';
    if (n == 0) return false;
    pack_name(text, label);
    return true;
}
