// DOS's name rules: patterns, matching, the reported NAME.EXT, names to create, attribute selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fat/dos_names.h"

namespace {

using namespace pc::fat;

// The form has no terminating zero, so the length is given.
std::string eleven(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), NAME_LENGTH); }

TEST(DosNames, PatternsTakeTheElevenCharacterForm) {
    struct Case {
        const char* text;
        const char* form;
    } cases[] = {
        {"*.*", "???????????"},        {"*", "????????   "},         {"\\*.*", "???????????"},
        {"*.TXT", "????????TXT"},      {"ab*.t*", "AB??????T??"},    {"?ORMAL.*", "?ORMAL  ???"},
        {"README", "README     "},     {"A.B", "A       B  "},       {"LONGERNAME.TEXT", "LONGERNATEX"},
        {"*X.DAT", "????????DAT"},     {"NAME.", "NAME       "},
    };
    for (const Case& c : cases) {
        uint8_t form[NAME_LENGTH];
        // Stops the test on a refusal, since `form` might then hold no result to compare.
        ASSERT_TRUE(parse_pattern(c.text, form)) << c.text;
        EXPECT_EQ(eleven(form), c.form) << c.text;
    }
    uint8_t form[NAME_LENGTH];
    // One leading backslash is accepted before a pattern, but not alone, and neither is a
    // directory part or a colon.
    for (const char* refused : {"", "\\", "SUB\\*.*", "\\SUB\\X", "A/B", "X:Y"})
        EXPECT_FALSE(parse_pattern(refused, form)) << refused;
}

// Drives count from 0 for A, so "D:" gives 3. Without a letter before the colon the drive is -1.
TEST(DosNames, DrivesAreLettersOfEitherCase) {
    EXPECT_EQ(split_drive("a:*.*").drive, 0);
    EXPECT_STREQ(split_drive("a:*.*").rest, "*.*");
    EXPECT_EQ(split_drive("D:\\X").drive, 3);
    EXPECT_EQ(split_drive("*.*").drive, -1);
    EXPECT_EQ(split_drive("1:*.*").drive, -1);
}

TEST(DosNames, MatchingComparesAllElevenCharacters) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"???????????", "NORMAL  TXT", true}, {"????????   ", "NORMAL  TXT", false},
        {"????????   ", "NOARCH     ", true}, {"?ORMAL  ???", "NORMAL  TXT", true},
        {"NORMAL  TX?", "NORMAL  TXT", true}, {"NORMAL  TXT", "NORMAL  TXX", false},
        {"\xE5SCAPE  DAT", "\x05SCAPE  DAT", true}, {"\x05SCAPE  DAT", "\x05SCAPE  DAT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_matches(reinterpret_cast<const uint8_t*>(c.pattern), reinterpret_cast<const uint8_t*>(c.name)),
                  c.matches)
            << c.pattern << " / " << c.name;
}

TEST(DosNames, DottedNamesDropBlanksAndAddTheDotOnlyBeforeAnExtension) {
    struct Case {
        const char* entry;
        const char* dotted;
    } cases[] = {
        {"COMMAND COM", "COMMAND.COM"}, {"README     ", "README"},  {"A       B  ", "A.B"},
        {"ABCDEFGHIJK", "ABCDEFGH.IJK"}, {"MY DISK    ", "MY DISK"}, {"\x05SCAPE  DAT", "\xE5SCAPE.DAT"},
    };
    for (const Case& c : cases) {
        char out[DOTTED_LENGTH];
        // The nonzero fill makes the loop below meaningful: the bytes after the name are 0 only if
        // dotted_name cleared them to the end of the buffer.
        std::memset(out, 'z', sizeof out);
        dotted_name(reinterpret_cast<const uint8_t*>(c.entry), out);
        EXPECT_STREQ(out, c.dotted) << c.entry;
        for (size_t i = std::strlen(c.dotted); i < DOTTED_LENGTH; ++i) EXPECT_EQ(out[i], 0) << c.entry;
    }
}

// Stricter than patterns: a part that is too long is refused instead of cut, as with the nine
// letters of "ABCDEFGHI". Lower case is raised, a trailing dot is allowed, and a leading 0xE5 is
// stored as 0x05.
TEST(DosNames, NamesToCreateSplitAtTheDot) {
    struct Case {
        const char* text;
        const char* form;
    } cases[] = {
        {"\\ABCDEFGH.IJK", "ABCDEFGHIJK"}, {"\\ABC", "ABC        "}, {"abc.d", "ABC     D  "},
        {"MY DISK", "MY DISK    "},        {"\xE5X", "\x05X         "}, {"X.", "X          "},
    };
    for (const Case& c : cases) {
        uint8_t form[NAME_LENGTH];
        ASSERT_TRUE(parse_name(c.text, form)) << c.text;
        EXPECT_EQ(eleven(form), c.form) << c.text;
    }
    uint8_t form[NAME_LENGTH];
    // A blank is refused only in front here; "MY DISK" above keeps its inner one.
    for (const char* refused : {"", "\\", "\\.ABC", "ABCDEFGHI", "A.BCDE", "A.B.C", "A*", "A?B", "SUB\\X", "A+B",
                                "A\x01", " X"})
        EXPECT_FALSE(parse_name(refused, form)) << refused;
}

// Hidden (0x02), system (0x04), label (0x08) and directory (0x10) entries need their own bit in
// the mask; read-only and archive bits do not count. Attribute 0x06 with mask 0x02 leaves 0x04
// uncovered and is not selected. Plain files are selected under any mask here, even 0x08.
TEST(DosNames, SearchMasksSelectAsDosDoes) {
    struct Case {
        uint8_t attribute;
        uint8_t mask;
        bool selected;
    } cases[] = {
        {0x20, 0x00, true},  {0x21, 0x00, true},  {0x00, 0x00, true},  {0x02, 0x00, false}, {0x04, 0x00, false},
        {0x10, 0x00, false}, {0x02, 0x02, true},  {0x06, 0x02, false}, {0x06, 0x06, true},  {0x12, 0x16, true},
        {0x08, 0x16, false}, {0x28, 0x16, false}, {0x08, 0x08, true},  {0x28, 0x3F, true},  {0x20, 0x08, true},
        {0x02, 0x08, false}, {0x02, 0x21, false}, {0x10, 0x10, true},  {0x27, 0x06, true},
    };
    // The casts make the bytes print as hex numbers instead of characters.
    for (const Case& c : cases)
        EXPECT_EQ(attribute_selected(c.attribute, c.mask), c.selected)
            << std::hex << int(c.attribute) << " mask " << int(c.mask);
}

}  // namespace
