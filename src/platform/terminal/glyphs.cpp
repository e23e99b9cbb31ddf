#include "platform/terminal/glyphs.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string_view>

namespace pc::term {
namespace {

// Each code's ASCII look-alike, 16 codes to a row.
constexpr char ASCII_LOOKALIKE[] =
    " oo******oooo***"  // 00: blank, faces, card suits, bullets, notes, sun
    "><|!PS_|^v><L-^v"  // 10: triangles, arrows, pilcrow, section sign
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"  // 80: accented letters
    "EaAooouuyOUcLYPf"  // 90: accented letters, currency
    "aiounNao?--%%!<>"  // A0: accented letters, fractions, guillemets
    "###|++++++|+++++"  // B0: shades, vertical lines, right tees and corners
    "++++-++++++++=++"  // C0: corners, tees, horizontal lines, crosses
    "+++++++++++#####"  // D0: tees, corners, crosses, blocks
    "aBGpSsutFOOd8fen"  // E0: Greek letters, infinity, intersection
    "=+><||/~o..vn2# "; // F0: maths signs, degree, dots, root, square, no-break space
static_assert(sizeof ASCII_LOOKALIKE == 257, "one look-alike for every code");

// Codes with a VT100 graphic, and its letter in terminfo's acsc.
struct Graphic {
    uint8_t code;
    char letter;
};
constexpr Graphic GRAPHICS[] = {
    {0xB3, 'x'}, {0xBA, 'x'},                                            // vertical lines
    {0xC4, 'q'}, {0xCD, 'q'},                                            // horizontal lines
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                  // top left corners
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                  // top right
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                  // bottom left
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                  // bottom right
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                  // tees pointing right
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                  // pointing left
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                  // pointing up
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                  // pointing down
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                  // crosses
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},                  // shades, block
    {0x04, '`'}, {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0xF8, 'f'},     // diamond, bullets, degree
    {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},     // +-, <=, >=, pi, pound
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'},                  // up, down
    {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},                  // right, left
};
// Without these the line-drawing set cannot draw a frame; ASCII then draws all.
constexpr std::string_view FRAME_LETTERS = "xqlkmjtuvwn";
// The codes whose UTF-8 glyph is the one a VT100 graphic draws: the single lines, corners, tees
// and cross (the double ones have no graphic of their own).
constexpr Graphic SINGLE_LINES[] = {
    {0xB3, 'x'}, {0xC4, 'q'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'},
    {0xC3, 't'}, {0xB4, 'u'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC5, 'n'},
};

// The byte that the terminal's acsc sends for a VT100 graphic's letter; 0 when it has none.
char acs_byte(const std::string& pairs, char letter) {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] == letter) return pairs[i + 1];
    return 0;
}

bool names_utf8(const char* name) {
    std::string lower;
    for (const char* c = name; *c; ++c) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void use_line_drawing(Glyphs& glyphs, const LineDrawing& terminal) {
    glyphs.enter = terminal.enter;
    glyphs.leave = terminal.leave;
    glyphs.enable = terminal.enable;
}

// The single lines through the line-drawing set beside UTF-8, where every one of them is a
// printable ASCII byte there (any other byte would break the UTF-8 stream).
void add_single_lines(Glyphs& glyphs, const LineDrawing& terminal) {
    if (terminal.ignored_in_utf8 || terminal.enter.empty() || terminal.leave.empty()) return;
    for (const Graphic& graphic : SINGLE_LINES) {
        char byte = acs_byte(terminal.pairs, graphic.letter);
        if (byte < 0x21 || byte > 0x7E) return;
    }
    use_line_drawing(glyphs, terminal);
    for (const Graphic& graphic : SINGLE_LINES) {
        glyphs.byte[graphic.code] = acs_byte(terminal.pairs, graphic.letter);
        glyphs.drawn[graphic.code] = true;
    }
}

}  // namespace

char ascii_lookalike(uint8_t code) { return ASCII_LOOKALIKE[code]; }

Glyphs make_glyphs(bool utf8_locale, const LineDrawing& terminal) {
    Glyphs glyphs;
    if (utf8_locale) {
        add_single_lines(glyphs, terminal);
        return glyphs;
    }
    glyphs.charset = Charset::ascii;
    for (int code = 0; code < 256; ++code) glyphs.byte[code] = ascii_lookalike(static_cast<uint8_t>(code));

    bool usable = !terminal.enter.empty() && !terminal.leave.empty();
    for (char letter : FRAME_LETTERS) usable = usable && acs_byte(terminal.pairs, letter) != 0;
    if (!usable) return glyphs;
    glyphs.charset = Charset::line_drawing;
    use_line_drawing(glyphs, terminal);
    for (const Graphic& graphic : GRAPHICS) {
        char byte = acs_byte(terminal.pairs, graphic.letter);
        if (byte == 0) continue;
        glyphs.byte[graphic.code] = byte;
        glyphs.drawn[graphic.code] = true;
    }
    return glyphs;
}

bool locale_name_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang})
        if (value && *value) return names_utf8(value);
    return false;
}

std::string locale_charset() {
    locale_t environment = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (environment == nullptr) {
        // The locale named is not installed here; the terminal was still set up for that name.
        return locale_name_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")) ? "UTF-8"
                                                                                                       : "ASCII";
    }
    std::string charset = nl_langinfo_l(CODESET, environment);
    freelocale(environment);
    return charset;
}

bool locale_is_utf8() { return names_utf8(locale_charset().c_str()); }

}  // namespace pc::term
