// F6 on the headless PC: the order window, its refused keys, and the pages of the listing.
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace {

using namespace report_test;

// Fits the text to the 78 interior columns, 2 to 79, so a comparison also proves that the rest of
// the row is blank. Longer text would be cut without notice.
std::string padded(std::string text) {
    text.resize(78, ' ');
    return text;
}

// The body window's interior row r is screen row 4 + r.
std::string body_row(const pc::Screen& screen, int row) { return text_at(screen, 4 + row, 2, 78); }

// Each name is already in the 11-character form: F, three digits, four spaces and DAT, so entry 7
// is "F007    DAT". The leading zeros make name order the same as number order up to 999, and the
// shared label leaves the name to decide the sort.
std::vector<CatalogRecord> numbered_entries(int count) {
    std::vector<CatalogRecord> records;
    for (int i = 0; i < count; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "F%03d    DAT", i);
        records.push_back(make_record(name, "DISK"));
    }
    return records;
}

// Builds the row expected for the record that numbered_entries makes with the same number. Size,
// date, time and label are fixed text here, so they have to agree with what make_record puts in a
// record.
std::string numbered_line(int i) {
    char name[24];
    std::snprintf(name, sizeof name, "F%03d    ", i);
    return name + std::string(" DAT DISK          1234  3-01-86 12:30a      ");
}

void expect_order_window(const pc::Screen& screen) {
    EXPECT_EQ(text_at(screen, 12, 33, 14), "List files by:");
    EXPECT_EQ(text_at(screen, 14, 33, 15), "F1:  Disk Label");
    EXPECT_EQ(text_at(screen, 15, 33, 14), "F2:  File name");
    EXPECT_EQ(text_at(screen, 16, 33, 19), "F3:  File extension");
    EXPECT_EQ(text_at(screen, 24, 13, 28), "Press F key or Esc to quit..");
    EXPECT_EQ(screen.attr_at(12, 33), 0x07);  // a new window's attribute, no colours of its own
}

// The page holds entries [first, end) on its first rows and `prompt` on row 20.
void expect_listing_page(const pc::Screen& screen, int first, int end, const std::string& prompt) {
    EXPECT_EQ(text_at(screen, 2, 2, 78), padded(" Sorted by: Label name, File name, ext"));
    EXPECT_EQ(text_at(screen, 3, 2, 78), padded("Name         Label         Size     Date  Time   Attr"));
    EXPECT_EQ(screen.attr_at(2, 2), 0x71);  // the heading pair
    EXPECT_EQ(screen.attr_at(5, 2), 0x17);  // the screen pair
    // Row 19 is checked although a page has at most 18 entries: it has to stay blank above the
    // prompt. With first 18 and end 19, row 1 holds entry 18 and rows 2 to 19 are blank.
    for (int row = 1; row <= 19; ++row) {
        int entry = first + row - 1;
        EXPECT_EQ(body_row(screen, row), padded(entry < end ? numbered_line(entry) : "")) << "row " << row;
    }
    EXPECT_EQ(body_row(screen, 20), padded(prompt));
}

const char* const page_prompt = "Press Esc to quit, Space to continue..";
const char* const last_prompt = "Press any key to continue..";

TEST(OrderWindow, EscReturnsToTheMenuWithoutAListing) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", numbered_entries(3));
    pc::HeadlessResult run = run_dsklog(dir.path, "F6 Esc F10");
    // The run records one screen for each key it waits for: 0 is the menu, 1 the order window, and
    // 2 the menu again, where F10 is read.
    ASSERT_EQ(run.key_waits.size(), 3u);
    expect_order_window(run.key_waits[1]);
    EXPECT_EQ(run.key_waits[2].text(), run.key_waits[0].text());
    EXPECT_EQ(run.bells, 0);
}

TEST(OrderWindow, RefusedKeysRingAndKeepItWaiting) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", numbered_entries(3));
    // F4 lies just past the three valid choices, and F10, which ends the run at the menu, must not
    // do so here.
    const char* const refused[] = {"\"a\"", "\"5\"", "Enter", "Space", "F4", "F10", "S-F1", "Up", "PgDn"};
    std::string keys = "F6";
    for (const char* key : refused) keys += std::string(" ") + key;
    pc::HeadlessResult run = run_dsklog(dir.path, keys + " Esc F10");
    // The three extra waits are for F6, Esc and F10.
    ASSERT_EQ(run.key_waits.size(), std::size(refused) + 3);
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i]);
        // Refused key i is read at wait 1 + i, so its bell first shows in the count at wait 2 + i:
        // "a" is read at wait 1, and wait 2 sees one bell.
        EXPECT_EQ(run.bells_at_wait[2 + i], int(i + 1));
        expect_order_window(run.key_waits[2 + i]);
    }
    EXPECT_EQ(run.key_waits.back().text(), run.key_waits[0].text());
}

class ScreenListingPages : public testing::TestWithParam<int> {};

TEST_P(ScreenListingPages, ShowEighteenEntriesAPage) {
    int count = GetParam();
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", numbered_entries(count));
    // Any key but Esc goes on at a page prompt.
    pc::HeadlessResult run = run_dsklog(dir.path, "F6 F1 \"x\" Space F10");
    // Five keys, five waits: menu, order window, first page, second page, menu. Both counts give
    // the same number, since 18 entries also lead to a second page.
    ASSERT_EQ(run.key_waits.size(), 5u);
    expect_listing_page(run.key_waits[2], 0, 18, page_prompt);
    expect_listing_page(run.key_waits[3], 18, count, last_prompt);
    EXPECT_EQ(run.key_waits[4].text(), run.key_waits[0].text());
}

// The two sides of the page limit. With 18 the first page is exactly full and still shows the page
// prompt, and the second has no entries. With 19, F018 stands alone on the second page.
INSTANTIATE_TEST_SUITE_P(Entries, ScreenListingPages, testing::Values(18, 19));

// Forty entries would fill pages of 18, 18 and 4. Another page after Esc would add a wait, so four
// waits show that the listing stopped at the first prompt.
TEST(ScreenListing, EscAtAPagePromptEndsAtOnce) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", numbered_entries(40));
    pc::HeadlessResult run = run_dsklog(dir.path, "F6 F1 Esc F10");
    ASSERT_EQ(run.key_waits.size(), 4u);
    expect_listing_page(run.key_waits[2], 0, 18, page_prompt);
    EXPECT_EQ(run.key_waits[3].text(), run.key_waits[0].text());
}

// With first and end both 0, every entry row must be blank. The last prompt comes straight away,
// with no page prompt before it, unlike the listing of exactly 18 entries.
TEST(ScreenListing, EmptyCatalogueShowsTheHeadingAndTheLastPrompt) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", {});
    pc::HeadlessResult run = run_dsklog(dir.path, "F6 F1 Space F10");
    ASSERT_EQ(run.key_waits.size(), 4u);
    expect_listing_page(run.key_waits[2], 0, 0, last_prompt);
}

}  // namespace
