// Which characters go to the terminal: UTF-8 in a UTF-8 locale; otherwise ASCII bytes only,
// lines through the terminal's line-drawing set when it has one.
#include "platform/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

using pc::term::Charset;
using pc::term::Glyphs;
using pc::term::LineDrawing;
using pc::term::make_glyphs;

// xterm's set: no block ('0') and no arrows.
const LineDrawing XTERM{"\x1b(0", "\x1b(B", "", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"};
// A set that sends other bytes than the letters, as the linux console's once did.
const LineDrawing REMAPPED{"\x1b[11m", "\x1b[10m", "", "q\xc4x\xb3l\xdak\xbfm\xc0j\xd9t\xc3u\xb4v\xc1w\xc2n\xc5" "0\xdb"};

// In UTF-8 the single lines may also go through the set, as one ASCII byte each, where the
// terminal honours it there; the double lines and everything else never do.
TEST(Glyphs, Utf8LocaleUsesUnicode) {
    LineDrawing ignored = XTERM;
    ignored.ignored_in_utf8 = true;
    struct Case {
        const char* name;
        LineDrawing terminal;
        bool single_lines;
    };
    const Case cases[] = {
        {"xterm", XTERM, true},
        {"no set", LineDrawing{}, false},
        {"the set ignored in UTF-8 (U8)", ignored, false},
        {"bytes outside ASCII", REMAPPED, false},
        {"no cross", {"\x1b(0", "\x1b(B", "", "jjkkllmmqqttuuvvwwxx"}, false},
    };
    for (const Case& c : cases) {
        Glyphs glyphs = make_glyphs(true, c.terminal);
        EXPECT_EQ(glyphs.charset, Charset::utf8) << c.name;
        const std::string singles = "\xb3\xc4\xda\xbf\xc0\xd9\xc3\xb4\xc1\xc2\xc5";
        for (int code = 0; code < 256; ++code) {
            bool single = singles.find(static_cast<char>(code)) != std::string::npos;
            EXPECT_EQ(glyphs.drawn[code], c.single_lines && single) << c.name << " code " << code;
        }
        EXPECT_EQ(glyphs.enter, c.single_lines ? XTERM.enter : "") << c.name;
    }
    Glyphs glyphs = make_glyphs(true, XTERM);
    EXPECT_EQ(std::string(glyphs.byte + 0xB3, 1) + glyphs.byte[0xC4] + glyphs.byte[0xDA] + glyphs.byte[0xC5], "xqln");
}

TEST(Glyphs, FramesThroughTheTerminalsLineDrawingSet) {
    Glyphs glyphs = make_glyphs(false, XTERM);
    ASSERT_EQ(glyphs.charset, Charset::line_drawing);
    EXPECT_EQ(glyphs.enter, "\x1b(0");
    EXPECT_EQ(glyphs.leave, "\x1b(B");
    struct Case {
        uint8_t code;
        char byte;
        bool drawn;
    };
    const Case cases[] = {
        {0xC9, 'l', true}, {0xCD, 'q', true}, {0xBB, 'k', true}, {0xBA, 'x', true},  // double frame
        {0xC8, 'm', true}, {0xBC, 'j', true}, {0xDA, 'l', true}, {0xC4, 'q', true},  // corners, single
        {0xBF, 'k', true}, {0xB3, 'x', true}, {0xC0, 'm', true}, {0xD9, 'j', true},
        {0xC3, 't', true}, {0xB4, 'u', true}, {0xC2, 'w', true}, {0xC1, 'v', true}, {0xC5, 'n', true},
        {0xB1, 'a', true}, {0xF8, 'f', true}, {0xF1, 'g', true},  // shade, degree, plus-minus
        {0xDB, '#', false},  // a block, which xterm's set lacks
        {0x1A, '>', false},  // an arrow, likewise
        {'A', 'A', false},   {' ', ' ', false},  {0x82, 'e', false},  // letters and blank
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyphs.byte[c.code], c.byte) << "code " << int(c.code);
        EXPECT_EQ(glyphs.drawn[c.code], c.drawn) << "code " << int(c.code);
    }

    Glyphs remapped = make_glyphs(false, REMAPPED);
    ASSERT_EQ(remapped.charset, Charset::line_drawing);
    EXPECT_EQ(remapped.byte[0xC9], '\xda') << "the byte that the terminal's acsc gives";
    EXPECT_EQ(remapped.byte[0xDB], '\xdb');
    EXPECT_TRUE(remapped.drawn[0xDB]);
}

TEST(Glyphs, PlainAsciiWithoutAUsableSet) {
    struct Case {
        const char* name;
        LineDrawing terminal;
    };
    const Case cases[] = {
        {"no set at all", {}},
        {"no way in", {"", "\x1b(B", "", XTERM.pairs}},
        {"no way out", {"\x1b(0", "", "", XTERM.pairs}},
        {"no cross", {"\x1b(0", "\x1b(B", "", "jjkkllmmqqttuuvvwwxx"}},
    };
    for (const Case& c : cases) {
        Glyphs glyphs = make_glyphs(false, c.terminal);
        EXPECT_EQ(glyphs.charset, Charset::ascii) << c.name;
        std::string frame = {glyphs.byte[0xC9], glyphs.byte[0xCD], glyphs.byte[0xBB], glyphs.byte[0xBA],
                             glyphs.byte[0xDA], glyphs.byte[0xC4], glyphs.byte[0xB3], glyphs.byte[0xC5]};
        EXPECT_EQ(frame, "+=+|+-|+") << c.name;
        for (int code = 0; code < 256; ++code) EXPECT_FALSE(glyphs.drawn[code]) << c.name << " code " << code;
    }
}

// Whatever the terminal's encoding, it shows printable ASCII as ASCII: no code may send anything
// else, nor a control byte. Inside the line-drawing set the byte comes from terminfo.
TEST(Glyphs, EveryCodeSendsOnePrintableAsciiByte) {
    for (const LineDrawing& terminal : {LineDrawing{}, XTERM}) {
        Glyphs glyphs = make_glyphs(false, terminal);
        for (int code = 0; code < 256; ++code) {
            unsigned char byte = static_cast<unsigned char>(glyphs.byte[code]);
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "code " << code << " sends " << int(byte);
        }
        for (int code = 0x20; code < 0x7F; ++code) {
            if (glyphs.drawn[code]) continue;
            EXPECT_EQ(glyphs.byte[code], static_cast<char>(code)) << "ASCII stays itself";
        }
    }
}

TEST(Locale, NameDecides) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, "C.UTF-8", "C", true},   // LC_CTYPE before LANG
        {"C", "C.UTF-8", "C.UTF-8", false},  // LC_ALL before both
        {"", "POSIX", "en_GB.UTF-8", false}, // an empty value counts as unset
        {"", "", "C.utf8", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::term::locale_name_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// The environment's locale, with the process's own put back. C.UTF-8 is installed on every
// current Debian; a locale that is not installed is judged by its name.
TEST(Locale, FromTheEnvironment) {
    struct Case {
        const char* lc_all;
        bool utf8;
    };
    const Case cases[] = {{"C", false}, {"POSIX", false}, {"C.UTF-8", true}, {"xx_NOWHERE.UTF-8", true}, {"xx_NOWHERE", false}};
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    const char* saved = std::getenv("LC_ALL");
    std::string saved_value = saved ? saved : "";
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lc_all, 1);
        EXPECT_EQ(pc::term::locale_is_utf8(), c.utf8) << c.lc_all;
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << c.lc_all;
    }
    if (saved) setenv("LC_ALL", saved_value.c_str(), 1);
    else unsetenv("LC_ALL");
}

}  // namespace
