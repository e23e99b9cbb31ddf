// The entry line and the column header, from records to the exact text.
#include <gtest/gtest.h>

#include <cstring>

#include "report/entry_format.h"
#include "report_fixture.h"

namespace {

using report_test::dos_date;
using report_test::dos_time;
using report_test::make_record;

// One record and the exact line it must give, trailing blanks included; `what` appears only in
// failure messages.
struct EntryCase {
    const char* what;
    CatalogRecord record;
    const char* line;
};

class EntryLine : public testing::TestWithParam<EntryCase> {};

// Runs once for each EntryCase, taking the record through entry_values() and then
// format_entry_line(), so a failure may lie in either step.
TEST_P(EntryLine, FormatsExactly) {
    // The tests are named by index only, so this trace is what tells a reader which case failed.
    SCOPED_TRACE(GetParam().what);
    char line[LINE_BUFFER_SIZE];
    size_t length = format_entry_line(line, sizeof line, entry_values(GetParam().record));
    EXPECT_STREQ(line, GetParam().line);
    // The returned length leaves out the terminating null, as strlen does.
    EXPECT_EQ(length, std::strlen(GetParam().line));
}

const uint16_t march_86 = dos_date(1986, 3, 1);
const uint16_t nine = dos_time(9, 0);
const uint16_t may_2023 = dos_date(2023, 5, 17);
// The 58 seconds are there to show that they are dropped, not rounded up: the line says 05:45p.
const uint16_t evening = dos_time(17, 45, 58);

// The year is printed as years since 1900, so 1999 is 99, 2000 is 100 and 2023 is 123, which makes
// the line one character longer. Hours from 13 on lose 12 and get p; the hour 12 itself keeps a,
// and midnight stays 00. Sizes are right-aligned in six places, and a longer one pushes the rest
// to the right instead of being cut. Attribute bits 0x01, 0x02 and 0x04 give R, H and S, packed to
// the right: 0x05 is RS with no gap for the H. Bits 0x10 and 0x20 show nothing, so 0x37 prints as
// RHS.
INSTANTIATE_TEST_SUITE_P(
    Records, EntryLine,
    testing::Values(
        EntryCase{"half past noon is a.m.", make_record("README  TXT", "WORK", 0x20, march_86, dos_time(12, 30)),
                  "README   TXT WORK          1234  3-01-86 12:30a      "},
        EntryCase{"a quarter past midnight", make_record("README  TXT", "WORK", 0x20, march_86, dos_time(0, 15)),
                  "README   TXT WORK          1234  3-01-86 00:15a      "},
        EntryCase{"five past one p.m.", make_record("README  TXT", "WORK", 0x20, march_86, dos_time(13, 5)),
                  "README   TXT WORK          1234  3-01-86 01:05p      "},
        EntryCase{"last minute of the day", make_record("README  TXT", "WORK", 0x20, march_86, dos_time(23, 59)),
                  "README   TXT WORK          1234  3-01-86 11:59p      "},
        EntryCase{"last day of 1999, read-only",
                  make_record("COMMAND COM", "SYSTEM DISK", 0x01, dos_date(1999, 12, 31), nine, 25276),
                  "COMMAND  COM SYSTEM DISK  25276 12-31-99 09:00a     R"},
        EntryCase{"2000 has a three-digit year, hidden",
                  make_record("COMMAND COM", "SYSTEM DISK", 0x02, dos_date(2000, 1, 1), nine, 25276),
                  "COMMAND  COM SYSTEM DISK  25276  1-01-100 09:00a     H"},
        EntryCase{"2001, system", make_record("COMMAND COM", "SYSTEM DISK", 0x04, dos_date(2001, 10, 9), nine, 25276),
                  "COMMAND  COM SYSTEM DISK  25276 10-09-101 09:00a     S"},
        EntryCase{"six digits fill the size column, all three bits",
                  make_record("IO      SYS", "SYSTEM DISK", 0x07, dos_date(1991, 11, 11), dos_time(5, 0), 999999),
                  "IO       SYS SYSTEM DISK 999999 11-11-91 05:00a   RHS"},
        EntryCase{"seven digits widen the line",
                  make_record("MSDOS   SYS", "SYSTEM DISK", 0x03, dos_date(1991, 11, 11), dos_time(5, 0), 1234567),
                  "MSDOS    SYS SYSTEM DISK 1234567 11-11-91 05:00a    RH"},
        EntryCase{"the largest size is not negative",
                  make_record("BIG     ISO", "FAT32", 0x05, may_2023, evening, 4294967295u),
                  "BIG      ISO FAT32       4294967295  5-17-123 05:45p    RS"},
        EntryCase{"2 GiB is not negative", make_record("HALF    ISO", "FAT32", 0x06, may_2023, evening, 2147483648u),
                  "HALF     ISO FAT32       2147483648  5-17-123 05:45p    HS"},
        EntryCase{"no extension, no shown bits", make_record("EMPTY", "FAT32", 0x00, may_2023, evening, 0),
                  "EMPTY        FAT32            0  5-17-123 05:45p      "},
        EntryCase{"a subdirectory's bit is not shown", make_record("GAMES", "FAT32", 0x10, may_2023, evening, 0),
                  "GAMES        FAT32            0  5-17-123 05:45p      "},
        EntryCase{"archive and subdirectory bits beside RHS", make_record("GAMES", "FAT32", 0x37, may_2023, evening, 0),
                  "GAMES        FAT32            0  5-17-123 05:45p   RHS"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::to_string(info.index); });

TEST(ColumnHeader, StandsOverTheEntryColumns) {
    char line[LINE_BUFFER_SIZE];
    // 53 is also the length of an entry line whose year has two digits and whose size fits six
    // places; only such lines stand exactly under the header. A change to a column's width in the
    // entry line needs the same change here.
    EXPECT_EQ(format_column_header(line, sizeof line), 53u);
    EXPECT_STREQ(line, "Name         Label         Size     Date  Time   Attr");
}

}  // namespace
