// F5 on the headless PC: every label once, three to a row, 54 to a page, a prompt on each page.
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace {

using namespace report_test;

// The body window's interior row r is screen row 3 + r, its column 1 screen column 2.
std::string body_row(const pc::Screen& screen, int row) { return text_at(screen, 3 + row, 2, 78); }

std::string padded(std::string text) {
    text.resize(78, ' ');
    return text;
}

// The page shows exactly `labels`, three to a row, and the prompt on row 21.
void expect_label_page(const pc::Screen& screen, const std::vector<std::string>& labels) {
    EXPECT_EQ(text_at(screen, 2, 2, 78), padded("  Disk Labels in Catalog:"));
    EXPECT_EQ(screen.attr_at(2, 2), 0x71);  // the heading pair
    EXPECT_EQ(screen.attr_at(4, 2), 0x17);  // the screen pair
    for (int row = 1; row <= 20; ++row) {
        std::string expected;
        for (size_t i = (row - 1) * 3; i < labels.size() && i < size_t(row) * 3; ++i)
            expected += (labels[i] + "           ").substr(0, 11) + "-   ";
        EXPECT_EQ(body_row(screen, row), padded(expected)) << "row " << row;
    }
    EXPECT_EQ(body_row(screen, 21), padded("Press any key to continue.."));
}

std::vector<std::string> label_names(int first, int end) {
    std::vector<std::string> names;
    for (int i = first; i < end; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DISK%03d", i);
        names.push_back(name);
    }
    return names;
}

class LabelListPaging : public testing::TestWithParam<int> {};

TEST_P(LabelListPaging, FillsPagesOf54AndEndsWithAPrompt) {
    int count = GetParam();
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", one_entry_per_label(count));
    int pages = count / 54 + 1;
    std::string keys = "F5";
    for (int i = 0; i < pages; ++i) keys += " Space";
    pc::HeadlessResult run = run_dsklog(dir.path, keys + " F10");

    ASSERT_EQ(run.key_waits.size(), size_t(pages + 2));  // the menu before and after
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        expect_label_page(run.key_waits[1 + page], label_names(page * 54, std::min(count, page * 54 + 54)));
    }
    EXPECT_EQ(run.key_waits.back().text(), run.key_waits[0].text());
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelListPaging, testing::Values(0, 4, 54, 55));

TEST(LabelList, ShowsADiskOnceHoweverManyEntriesItHas) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf",
                   {make_record("A       TXT", "MANY"), make_record("B       TXT", "MANY"),
                    make_record("C       TXT", "MANY"), make_record("D       TXT", "ONE"),
                    make_record("E       TXT", "MANY"), make_record("F       TXT", "MANY1")});
    pc::HeadlessResult run = run_dsklog(dir.path, "F5 Space F10");
    ASSERT_EQ(run.key_waits.size(), 3u);
    expect_label_page(run.key_waits[1], {"MANY", "MANY1", "ONE"});
}

}  // namespace
