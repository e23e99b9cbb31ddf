// How the characters of code page 437 reach the terminal. In a UTF-8 locale each goes out as its
// UTF-8 glyph, or, for the single lines, corners, tees and cross, as one byte of the terminal's
// line-drawing set where it draws the very same glyphs through it (three bytes a cell fewer, and a
// run of them can be repeated). In any other locale only ASCII bytes go out, since the terminal's own encoding is
// unknown: lines, corners, shades and a few symbols through the terminal's line-drawing set
// (terminfo's smacs, rmacs and acsc) where it has them, everything else as its nearest ASCII
// look-alike (a plain letter for an accented one, | - = + for lines, # for blocks).
#pragma once
#include <cstdint>
#include <string>

namespace pc::term {

enum class Charset { utf8, line_drawing, ascii };

// The terminal's line-drawing set as terminfo describes it; empty strings when it has none.
struct LineDrawing {
    std::string enter, leave, enable;  // smacs, rmacs, enacs
    std::string pairs;                 // acsc: the VT100 graphic's letter, then the byte to send
    bool ignored_in_utf8 = false;      // terminfo's U8: the set does nothing in a UTF-8 locale
};

struct Glyphs {
    Charset charset = Charset::utf8;
    char byte[256] = {};         // the one byte sent for each code (charsets other than utf8)
    // Sent inside the line-drawing set as `byte`; in utf8, may be (the UTF-8 glyph looks the same).
    bool drawn[256] = {};
    std::string enter, leave, enable;
};

// The ASCII look-alike of a code: a printable ASCII byte.
char ascii_lookalike(uint8_t code);

// UTF-8 in a UTF-8 locale (the single lines also through the line-drawing set when the terminal's
// has them all in ASCII bytes and honours it there); otherwise the line-drawing set when the
// terminal's has at least the lines, corners, tees and cross, else plain ASCII.
Glyphs make_glyphs(bool utf8_locale, const LineDrawing& terminal);

// The charset of the locale of the environment (LC_ALL, LC_CTYPE, LANG) as iconv names it, and
// whether it is UTF-8. The process's own locale is left as it was.
std::string locale_charset();
bool locale_is_utf8();
// The same decision from the variables' values alone (nullptr for one not set): the first one
// set and not empty names the locale; true when its name says UTF-8.
bool locale_name_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace pc::term
