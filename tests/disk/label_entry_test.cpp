// The label prompt and its line editor, driven by key scripts on the headless PC.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "disk/label_entry.h"
#include "disk_fixture.h"

namespace {

// Asks for a label and writes the two forms into the file named by argv[1].
int label_entry_program(int, char** argv) {
    char label[12], dotted[13];
    enter_label(label, dotted);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 2;
    std::fwrite(label, 1, 11, out);
    std::fwrite(dotted, 1, std::strlen(dotted), out);
    std::fclose(out);
    return 0;
}

constexpr int PROMPT_ROW = 11;
constexpr int ECHO_COLUMN = 23;  // after "Label name: " in the window over columns 10 to 70

// The bytes of a screen row from a column on.
std::string text_at(const pc::Screen& screen, int row, int column, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(screen.char_at(row, column + static_cast<int>(i)));
    return text;
}

TEST(LabelEntry, KeyScripts) {
    using namespace std::string_literals;
    struct Case {
        const char* keys;
        std::string label;   // the 11-character key
        std::string dotted;  // the name written onto the disk
        int bells;
        std::string echo;    // on the screen before the last Enter
    } cases[] = {
        {R"("abc" Enter)", "ABC        ", "ABC", 0, "ABC "},
        {R"("ABCDEFGHI" Enter)", "ABCDEFGHI  ", "ABCDEFGH.I", 0, "ABCDEFGHI "},
        {R"("abcdefghijk" Enter)", "ABCDEFGHIJK", "ABCDEFGH.IJK", 0, "ABCDEFGHIJK "},
        // A twelfth code, a blank, a dot and a backslash ring the bell and change nothing.
        {R"("abcdefghijkl" Enter)", "ABCDEFGHIJK", "ABCDEFGH.IJK", 1, "ABCDEFGHIJK "},
        {R"("a b.c\\d" Enter)", "ABCD       ", "ABCD", 3, "ABCD "},
        {R"("abc" Backspace Enter)", "AB         ", "AB", 0, "AB  "},
        {R"(Backspace "x" Enter)", "X          ", "X", 1, "X "},
        // An extended key is two codes; the first, NUL, ends the label text.
        {"F1 Enter", "           ", "", 0, "\0;"s},
        {"0xE1 0xFA 0xE0 0xFB 0x7A Enter", "\xC1\xDA\xE0\xFBZ      ", "\xC1\xDA\xE0\xFBZ", 0, "\xC1\xDA\xE0\xFBZ"},
        {"Esc Enter", "\x1B          ", "\x1B", 0, "\x1B "},
        // An empty entry is not taken: the prompt comes again, the window stays.
        {R"(Enter Enter "x" Enter)", "X          ", "X", 0, "X "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        pc::HeadlessSetup setup;
        setup.keys = c.keys;
        setup.args = {dir.at("result")};
        pc::HeadlessResult result = pc::run_headless(setup, label_entry_program);
        ASSERT_EQ(result.error, "") << c.keys;
        ASSERT_EQ(result.exit_code, 0) << c.keys;
        std::string written = file_bytes(dir.at("result"));
        EXPECT_EQ(written.substr(0, 11), c.label) << c.keys;
        EXPECT_EQ(written.substr(11), c.dotted) << c.keys;
        EXPECT_EQ(result.bells, c.bells) << c.keys;
        ASSERT_EQ(result.key_waits.size(), pc::parse_key_script(c.keys).size()) << c.keys;
        for (const pc::Screen& screen : result.key_waits) {
            EXPECT_EQ(screen.char_at(10, 10), 0xC9) << c.keys << ": the prompt window is not open";
            EXPECT_EQ(text_at(screen, PROMPT_ROW, 11, 12), "Label name: ") << c.keys;
        }
        EXPECT_EQ(text_at(result.key_waits.back(), PROMPT_ROW, ECHO_COLUMN, c.echo.size()), c.echo) << c.keys;
        // The window is gone and the cursor hidden again (the start line + 32).
        EXPECT_NE(result.screen.char_at(10, 10), 0xC9) << c.keys;
        EXPECT_TRUE(result.video.cursor_hidden()) << c.keys;
    }
}

}  // namespace
