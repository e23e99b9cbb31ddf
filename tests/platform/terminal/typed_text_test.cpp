// Typed characters beyond ASCII to code page 437 codes, from the charsets of the locales.
#include "platform/terminal/typed_text.h"
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::term::TypedText;

// What each byte gave: a code as its number, "." while a character is pending, "!" when refused.
std::string typed(const char* charset, const std::string& bytes) {
    TypedText text(charset);
    std::string out;
    for (unsigned char byte : bytes) {
        uint8_t code = 0;
        switch (text.feed(byte, code)) {
        case TypedText::Result::pending: out += "."; break;
        case TypedText::Result::code: out += std::to_string(code) + " "; break;
        case TypedText::Result::refused: out += "! "; break;
        }
    }
    return out;
}

TEST(TypedText, CharactersBecomeTheirCodePage437Code) {
    struct Case {
        const char* charset;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8", "\xc3\xa9", ".130 "},                         // é
        {"UTF-8", "\xc3\x87\xc3\xbf\xc2\xa0", ".128 .152 .255 "},  // Ç ÿ and the no-break space
        {"UTF-8", "\xe2\x96\x91\xce\xb1", "..176 .224 "},        // a shade and alpha
        {"UTF-8", "\xe2\x82\xac", "..! "},                       // € has no code
        {"UTF-8", "\xe2\x98\xba\xe2\x8c\x82", "..! ..! "},       // the symbols of codes 1 and 7Fh are not typed
        {"UTF-8", "\xf0\x9f\x98\x80", "...! "},                  // an emoji
        {"UTF-8", "\xa9", "! "},                                 // a continuation byte alone
        {"UTF-8", "\xc3\xc3\xa9", ".! 130 "},                    // a lead byte cut short by the next character
        {"ISO-8859-1", "\xe9\xc4\xa4", "130 142 ! "},            // é Ä, and ¤ that has no code
        {"ISO-8859-15", "\xa4", "! "},                           // € in Latin-9
        {"CP437", "\x82\xb0", "130 176 "},
        {"ASCII", "\xe9", "! "},
        {"NO-SUCH-CHARSET", "\xe9", "! "},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.charset, c.bytes), c.expected) << c.charset << " " << c.bytes;
}

TEST(TypedText, AKeyBetweenRefusesTheCharacterBegun) {
    TypedText text("UTF-8");
    uint8_t code = 0;
    EXPECT_FALSE(text.interrupt());
    EXPECT_EQ(text.feed(0xc3, code), TypedText::Result::pending);
    EXPECT_TRUE(text.interrupt());
    EXPECT_EQ(text.feed(0xa9, code), TypedText::Result::refused) << "the rest alone is no character";
    EXPECT_EQ(text.feed(0xc3, code), TypedText::Result::pending);
    EXPECT_EQ(text.feed(0xa9, code), TypedText::Result::code);
    EXPECT_EQ(code, 130);
}

TEST(CodePage437, GlyphsBothWays) {
    struct Case {
        uint8_t code;
        const char* glyph;
        uint8_t typed;  // what the glyph gives back; 0 where it is no typed character
    };
    const Case cases[] = {
        {0x00, " ", 0},           {0x01, "\xe2\x98\xba", 0},  {0x41, "A", 0},           {0x7F, "\xe2\x8c\x82", 0},
        {0x80, "\xc3\x87", 0x80}, {0x82, "\xc3\xa9", 0x82},   {0x9F, "\xc6\x92", 0x9F}, {0xB3, "\xe2\x94\x82", 0xB3},
        {0xC9, "\xe2\x95\x94", 0xC9}, {0xE1, "\xc3\x9f", 0xE1}, {0xFE, "\xe2\x96\xa0", 0xFE},
        {0xFF, "\xc2\xa0", 0xFF},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(pc::cp437_utf8(c.code), c.glyph) << int(c.code);
        EXPECT_EQ(pc::cp437_code_of(c.glyph), c.typed) << int(c.code);
    }
    for (int code = 0x80; code <= 0xFF; ++code)
        EXPECT_EQ(pc::cp437_code_of(pc::cp437_utf8(static_cast<uint8_t>(code))), code) << "each glyph once";
}

}  // namespace
