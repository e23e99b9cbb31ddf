#include "label_name.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char REPLACEMENT = '_';

// Latin letters with accents (and a few ligatures) as the ASCII letters they are written with.
struct BaseLetters {
    uint32_t first, last;
    const char* letters;
};

const BaseLetters BASE_LETTERS[] = {
    {0xC0, 0xC5, "A"},   {0xC6, 0xC6, "AE"},  {0xC7, 0xC7, "C"},   {0xC8, 0xCB, "E"},   {0xCC, 0xCF, "I"},
    {0xD0, 0xD0, "D"},   {0xD1, 0xD1, "N"},   {0xD2, 0xD6, "O"},   {0xD8, 0xD8, "O"},   {0xD9, 0xDC, "U"},
    {0xDD, 0xDD, "Y"},   {0xDE, 0xDE, "TH"},  {0xDF, 0xDF, "SS"},  {0xE0, 0xE5, "A"},   {0xE6, 0xE6, "AE"},
    {0xE7, 0xE7, "C"},   {0xE8, 0xEB, "E"},   {0xEC, 0xEF, "I"},   {0xF0, 0xF0, "D"},   {0xF1, 0xF1, "N"},
    {0xF2, 0xF6, "O"},   {0xF8, 0xF8, "O"},   {0xF9, 0xFC, "U"},   {0xFD, 0xFD, "Y"},   {0xFE, 0xFE, "TH"},
    {0xFF, 0xFF, "Y"},   {0x100, 0x105, "A"}, {0x106, 0x10D, "C"}, {0x10E, 0x111, "D"}, {0x112, 0x11B, "E"},
    {0x11C, 0x123, "G"}, {0x124, 0x127, "H"}, {0x128, 0x131, "I"}, {0x132, 0x133, "IJ"}, {0x134, 0x135, "J"},
    {0x136, 0x138, "K"}, {0x139, 0x142, "L"}, {0x143, 0x14B, "N"}, {0x14C, 0x151, "O"}, {0x152, 0x153, "OE"},
    {0x154, 0x159, "R"}, {0x15A, 0x161, "S"}, {0x162, 0x167, "T"}, {0x168, 0x173, "U"}, {0x174, 0x175, "W"},
    {0x176, 0x178, "Y"}, {0x179, 0x17E, "Z"}, {0x17F, 0x17F, "S"},
};

bool combining_accent(uint32_t code) { return code >= 0x300 && code <= 0x36F; }

// The character at `p` (at most `left` bytes) and its length in bytes; a byte that begins no
// well-formed UTF-8 sequence is a character of its own that no rule knows.
uint32_t next_character(const unsigned char* p, size_t left, size_t* length) {
    unsigned char lead = p[0];
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    *length = 1;
    if (n == 0 || n > left) return 0xFFFD;
    uint32_t code = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | (p[i] & 0x3F);
    }
    *length = n;
    return code;
}

// What a character of the name becomes in the label.
std::string label_letters(uint32_t code) {
    if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code - 'a' + 'A'));
    // Printable ASCII that both the editor and a FAT label take.
    if (code > ' ' && code < 0x7F && std::strchr("\"*+,./:;<=>?[\\]|", static_cast<int>(code)) == nullptr)
        return std::string(1, static_cast<char>(code));
    for (const BaseLetters& b : BASE_LETTERS)
        if (code >= b.first && code <= b.last) return b.letters;
    if (combining_accent(code)) return "";
    return std::string(1, REPLACEMENT);
}

}  // namespace

bool label_from_file_name(const char* path, char label[DISK_LABEL_SIZE + 1]) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    size_t end = dot && dot != base ? static_cast<size_t>(dot - base) : std::strlen(base);
    const unsigned char* name = reinterpret_cast<const unsigned char*>(base);
    size_t start = 0;
    while (start < end && (name[start] == '.' || name[start] == ' ')) ++start;
    std::string text;
    for (size_t i = start, length = 0; i < end && text.size() < DISK_LABEL_SIZE; i += length)
        text += label_letters(next_character(name + i, end - i, &length));
    text.resize(std::min(text.size(), static_cast<size_t>(DISK_LABEL_SIZE)));
    if (text.empty()) return false;
    pack_name(text.c_str(), label);
    return true;
}
