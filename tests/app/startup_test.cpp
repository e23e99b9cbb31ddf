// Start-up failures and the ending, end to end on the headless PC.
#include "app_fixture.h"
#include "dos/handlers.h"
#include "platform/pc/memory.h"
#include "screen/windows.h"

namespace {

using Startup = AppTest;

// Each failure writes its message at the cursor, leaves the program's handlers in the vectors
// and ends with exit code 1 without waiting for a key. A missing catalogue also tells, on
// standard error, how to make one.
TEST_F(Startup, FailuresWriteTheirMessageAndEndWithExitCodeOne) {
    std::string long_prefix(75, 'x');
    std::string longest = std::string(73, 'x') + "/a.dbf";  // 79 characters
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool record_manager;
        std::string expected;
        std::string standard_error = "";
    } cases[] = {
        {"same drive", {"-sc"}, true, "Source and Catalog cannot be on same drive\n"},
        {"record manager missing", {}, false, "Data base manager must be loaded first\nType: btrieve <Return>\n"},
        {"missing catalogue", {"-cnothere.dbf"}, true, "Can't find catalog file: nothere.dbf\n",
         "dsklog: make a catalogue with: dskutil create nothere.dbf\r\n"},
        {"missing catalogue, longest path", {"-c" + longest}, true, "Can't find catalog file: " + longest + "\n",
         "dsklog: make a catalogue with: dskutil create " + longest + "\r\n"},
        {"too long a path", {"-c" + long_prefix + "/dsklog.dbf"}, true,
         "Catalog path longer than 79 characters: " + long_prefix + "/dsklog.dbf\n"},
    };
    for (const Case& c : cases) {
        pc::HeadlessResult r = run("", c.args, false, c.record_manager);
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.key_waits.size(), 0u) << c.name;
        // A message longer than a row goes on in the next one.
        std::string shown = r.screen.text(), expected = c.expected;
        std::erase(shown, '\n');
        std::erase(expected, '\n');
        EXPECT_EQ(shown, expected) << c.name;
        EXPECT_EQ(r.screen.row(2).substr(0, 10), c.expected.substr(0, 10)) << c.name;
        EXPECT_EQ(r.screen.row(1), std::string(80, ' ')) << c.name;  // every message starts with a new line
        EXPECT_EQ(r.vector_segment[0x24], pc::CODE_SEGMENT) << c.name;
        EXPECT_EQ(r.vector_offset[0x24], CRITICAL_ERROR_HANDLER_OFFSET) << c.name;
        EXPECT_EQ(r.vector_offset[0x23], CTRL_BREAK_HANDLER_OFFSET) << c.name;
        EXPECT_FALSE(r.break_checking) << c.name;
        EXPECT_EQ(r.standard_error, c.standard_error) << c.name;
    }
}

TEST_F(Startup, TwoFloppyDrivesAreRequiredForAAndB) {
    pc::HeadlessSetup setup;
    setup.directory = dir_.string();
    setup.config.current_drive = 1;  // B, with only drive A mapped
    setup.config.drives = {{'A', "/nonexistent.img"}};
    pc::HeadlessResult r = pc::run_headless(setup, program_entry);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.screen.text(), "Two Floppy drives are required\n");
    // With both diskette drives the same pairing starts (and waits for a key).
    setup.config.drives.push_back({'B', "/nonexistent.img"});
    setup.keys = "F10";
    r = pc::run_headless(setup, program_entry);
    EXPECT_EQ(r.exit_code, 0);
    // Cataloguing on C with a single diskette drive is fine too.
    setup.config.current_drive = 2;
    setup.config.drives = {{'A', "/nonexistent.img"}};
    r = pc::run_headless(setup, program_entry);
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Startup, FilesThatAreNotCataloguesAreRefusedAndLeftUntouched) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text file", "just some text\n"},
        {"empty file", ""},
        {"truncated database", std::string("SQLite format 3\0", 16) + std::string(84, '\x01')},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ / "other.dbf", std::ios::binary) << c.bytes;
        pc::HeadlessResult r = run("", {"-cother.dbf"});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.screen.text(), "Can't find catalog file: other.dbf\n") << c.name;
        EXPECT_EQ(file_bytes("other.dbf"), c.bytes) << c.name;
    }
}

int fill_windows_then_start(int argc, char** argv) {
    while (win_open(1, 1, 3, 3) >= 0) {
    }
    return program_entry(argc, argv);
}

TEST_F(Startup, MainWindowThatCannotOpenEndsTheRunWithoutDrawing) {
    pc::HeadlessSetup setup;
    setup.directory = dir_.string();
    pc::HeadlessResult r = pc::run_headless(setup, fill_windows_then_start);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.screen.text().find("Not enough memory to run"), std::string::npos);
    EXPECT_EQ(r.screen.text().find("Disklog"), std::string::npos);
    EXPECT_FALSE(r.video.cursor_hidden());
}

TEST_F(Startup, F10EndsWithVectorsCursorAndScreenPutBack) {
    pc::HeadlessResult r = run("F10");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen.text(), "");
    EXPECT_EQ(r.screen.attr_at(1, 1), 0x07);
    EXPECT_EQ(r.video.cursor_row, 0);
    EXPECT_EQ(r.video.cursor_column, 0);
    EXPECT_EQ(r.video.cursor_start, 6);  // the shape found at start, shown again
    EXPECT_EQ(r.video.cursor_end, 7);
    EXPECT_EQ(r.vector_segment[0x24], 0xF000);
    EXPECT_EQ(r.vector_offset[0x24], 0x24 * 4);
    EXPECT_EQ(r.vector_segment[0x23], 0xF000);
    EXPECT_EQ(r.vector_offset[0x23], 0x23 * 4);
    EXPECT_FALSE(r.break_checking);
}

TEST_F(Startup, KeyScriptThatRunsOutIsAnErrorNotAHang) {
    pc::HeadlessResult r = run("F1 F2");
    EXPECT_EQ(r.error, "the key script ran out while the program waited for a key");
}

}  // namespace
