// The main menu: what it draws and which keys it takes.
#include <cstring>

#include "app/main_screen.h"
#include "app_fixture.h"
#include "platform/pc/machine.h"

namespace {

using Menu = AppTest;

// The blanks inside and after the text belong to the rows: they bring the wide ones to 41
// characters, which keeps the keys in line although each row is centred on its own length.
const char* const menu_rows[] = {
    "Add New Disk - F1     F2 - Update Disk   ", " Remove Disk - F3     F4 - Label         ",
    " List Labels - F5     F6 - List to Screen", "List to Disk - F7                        ",
    " ",                                         "       HELP! - F9    F10 - Exit          ",
};

// Rows and columns count from 1. The bytes are copied as the screen holds them, so this suits
// ASCII text; the frame's line characters are compared through row(), which gives UTF-8.
std::string cells(const pc::Screen& s, int row, int column, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(s.char_at(row, column + i));
    return out;
}

TEST_F(Menu, DrawsTitleAndKeysInBothColourSchemes) {
    for (bool mono : {false, true}) {
        pc::HeadlessResult r = run("F10", {}, mono);
        ASSERT_EQ(r.error, "");
        // Must hold before key_waits[0] is read. The one wait is the menu's own, answered by F10.
        ASSERT_EQ(r.key_waits.size(), 1u);
        const pc::Screen& s = r.key_waits[0];
        uint8_t menu_attr = mono ? 0x07 : 0x17;
        // Window row y, column x is screen row y + 1, column x + 1.
        EXPECT_EQ(cells(s, 3, 35, 12), "Disklog v1.5");
        EXPECT_EQ(s.attr_at(3, 35), menu_attr);
        for (int i = 0; i < 6; ++i) {
            // Half the length is rounded down: 41 characters start at 41 - 20 = column 21, and the
            // single blank at 41 - 0 = column 41.
            int length = static_cast<int>(std::strlen(menu_rows[i]));
            EXPECT_EQ(cells(s, 13 + i, 41 - length / 2, length), menu_rows[i]) << i;
        }
        EXPECT_EQ(cells(s, 13, 21, 17), "Add New Disk - F1");
        EXPECT_EQ(s.attr_at(13, 21), menu_attr);
        EXPECT_EQ(s.attr_at(24, 79), menu_attr);
        // The full-screen frame, drawn double in attribute 7 when the window opened.
        EXPECT_EQ(s.char_at(1, 1), 0xC9);
        EXPECT_EQ(s.char_at(25, 80), 0xBC);
        EXPECT_EQ(s.attr_at(1, 1), 0x07);
        EXPECT_EQ(s.row(1), "╔" + [] { std::string line; for (int i = 0; i < 78; ++i) line += "═"; return line; }() + "╗");
        // The cursor is hidden with its start line + 32 while the menu waits.
        EXPECT_EQ(s.video.cursor_start, (mono ? 11 : 6) + 32);
    }
}

TEST_F(Menu, RefusedKeysRingOnceEachAndTheReaderKeepsWaiting) {
    struct Case {
        const char* name;
        const char* keys;
        int bells;
    } cases[] = {
        {"letter", "\"a\"", 1},      {"digit", "\"7\"", 1},    {"enter", "Enter", 1},
        {"esc", "Esc", 1},           {"ctrl-c", "0x03", 1},    {"F8", "F8", 1},
        {"shift-F1", "S-F1", 1},     {"ctrl-F1", "C-F1", 1},   {"alt-F1", "A-F1", 1},
        {"arrows", "Up Down Left Right", 4}, {"F11 and F12", "F11 F12", 2}, {"typed word", "\"abc\"", 3},
    };
    for (const Case& c : cases) {
        // The F10 added here is the key the reader must still be waiting for; it ends the run with
        // exit code 0 and rings no bell.
        pc::HeadlessResult r = run(std::string(c.keys) + " F10");
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.bells, c.bells) << c.name;
    }
}

// The key reader alone: accepted keys, and a stray scan code left by a message box.
TEST(MenuKeys, AcceptedFunctionKeysGiveTheirCommands) {
    // A function key arrives as a 0 byte and then its scan code, 59 for F1 to 68 for F10. A 59
    // without the 0 is the character ';' and rings. In the last case 0, 66 is F8, refused as one
    // key with one bell, before 0, 63 gives F5.
    struct Case {
        std::vector<uint8_t> bytes;
        MenuCommand command;
        int bells;
    } cases[] = {
        {{0, 59}, CMD_ADD_DISK, 0},        {{0, 65}, CMD_LIST_TO_DISK, 0}, {{0, 67}, CMD_HELP, 0},
        {{0, 68}, CMD_EXIT, 0},            {{'x', 0, 61}, CMD_REMOVE_DISK, 1},
        {{59, 0, 68}, CMD_EXIT, 1},        {{0, 66, 0, 63}, CMD_LIST_LABELS, 1},
    };
    for (const Case& c : cases) {
        pc::boot(pc::MachineConfig{}, nullptr);
        for (uint8_t b : c.bytes) pc::key_push(b);
        EXPECT_EQ(read_menu_command(), c.command);
        EXPECT_EQ(pc::bell_count(), c.bells);
        EXPECT_FALSE(pc::key_available());
    }
}

}  // namespace
