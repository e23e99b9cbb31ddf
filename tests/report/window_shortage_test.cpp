// The commands when the window table runs out: a window that could not be opened is never
// written to nor waited on, and the help file is closed all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "report/report_commands.h"
#include "report_fixture.h"
#include "screen/windows.h"
#include "store/record_manager.h"

namespace {

using namespace report_test;
namespace fs = std::filesystem;

int free_windows;  // set before each run; the child sees it

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Leaves `free_windows` slots free, then runs the four commands; exit code 0 when no file stayed open.
int commands_with_few_windows(int, char**) {
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    char path[] = "dsklog.dbf";
    if (record_manager_call(OP_OPEN, position, owner, &length, path, -1) != 0) return 2;
    while (open_window_count < MAX_WINDOWS - free_windows) win_open(1, 1, 25, 80);
    int descriptors = open_descriptors();
    list_labels(position);
    list_to_screen(position);
    list_to_file(position);
    show_help();
    return open_descriptors() == descriptors ? 0 : 1;
}

struct ShortageCase {
    int free_windows;
    const char* keys;   // every key the commands may read; one more would end the run in error
    bool listing_written;
};

void PrintTo(const ShortageCase& c, std::ostream* out) { *out << c.free_windows << " window(s) free"; }

class WindowShortage : public testing::TestWithParam<ShortageCase> {};

TEST_P(WindowShortage, UsesNoFailedWindow) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", one_entry_per_label(3));
    write_file(dir.path / "dsklog.hlp", "help\n");
    free_windows = GetParam().free_windows;
    pc::HeadlessSetup setup;
    setup.keys = GetParam().keys;
    setup.directory = dir.path.string();
    pc::HeadlessResult run = pc::run_headless(setup, commands_with_few_windows);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(fs::exists(dir.path / "dsklog.lst"), GetParam().listing_written);
}

// With no window free nothing shows and no key is read. With one free, the order window opens
// (F1), the listings' second windows and the wait box do not, the listing file is still written
// and the help window opens (Space answers its prompt).
INSTANTIATE_TEST_SUITE_P(Windows, WindowShortage,
                         testing::Values(ShortageCase{0, "", false}, ShortageCase{1, "F1 F1 Space", true}));

}  // namespace
