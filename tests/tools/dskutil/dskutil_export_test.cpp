// dskutil export and stats: the CSV read back with Python's csv module and the JSON with
// json.tool give every entry with its values, in each order; the counts of stats.
#include <gtest/gtest.h>

#include <cstring>

#include "dskutil_run.h"
#include "files.h"

namespace {

// Starts from catalog_entry and overwrites the three fields it takes no argument for here. The
// words are copied with memcpy because they lie at byte offsets in the record, where a uint16_t
// need not be aligned.
CatalogRecord entry(const std::string& label, const std::string& name, uint32_t size, uint8_t attribute,
                    uint16_t date, uint16_t time) {
    CatalogRecord record = catalog_entry(label, name, size);
    record.bytes[FIELD_ATTRIBUTE] = attribute;
    std::memcpy(record.bytes + FIELD_DATE, &date, 2);
    std::memcpy(record.bytes + FIELD_TIME, &time, 2);
    return record;
}

// Seven bits of years since 1980, four of month, five of day: 1994-05-31 is 14 << 9 | 5 << 5 | 31
// = 7359. Nothing is checked, and the test of impossible dates relies on that: month 13 and day 0
// still fit their bits.
constexpr uint16_t date_word(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are kept in steps of two, so an odd second is rounded down: 13:05:58 is 13 << 11 | 5 <<
// 5 | 29 = 26813. The records above use even seconds so that they read back unchanged.
constexpr uint16_t time_word(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// A label with a comma and a quote, code page 437 letters, every attribute, dates far apart.
const std::vector<CatalogRecord> RECORDS = {
    entry("DOS622", "COMMAND.COM", 54645, 0x21, date_word(1994, 5, 31), time_word(6, 22, 0)),
    entry("DOS622", "IO.SYS", 40774, 0x27, date_word(1994, 5, 31), time_word(13, 5, 58)),
    entry("A,\"B", "README", 0, 0x10, date_word(1980, 1, 1), time_word(0, 0, 0)),
    entry("\xe1" "ETA", "CAF\x82.TXT", 4294967295u, 0x02, date_word(2107, 12, 31), time_word(23, 59, 58)),
    entry("DOS622", "AUTOEXEC.BAT", 12, 0x20, date_word(2000, 2, 29), time_word(12, 30, 2)),
};

// Every entry as "label|name|extension|size|date|time|attributes", in label order.
const std::vector<std::string> BY_LABEL = {
    "A,\"B|README||0|1980-01-01|00:00:00|",
    "DOS622|AUTOEXEC|BAT|12|2000-02-29|12:30:02|",
    "DOS622|COMMAND|COM|54645|1994-05-31|06:22:00|R",
    "DOS622|IO|SYS|40774|1994-05-31|13:05:58|RHS",
    "\xc3\x9f" "ETA|CAF\xc3\xa9|TXT|4294967295|2107-12-31|23:59:58|H",
};
// Picks the same lines in the order AUTOEXEC, CAFé, COMMAND, IO, README. It copies from BY_LABEL
// when the program starts, so it must stay below it in this file.
const std::vector<std::string> BY_NAME = {BY_LABEL[1], BY_LABEL[4], BY_LABEL[2], BY_LABEL[3], BY_LABEL[0]};
// No extension sorts first, then BAT, COM, SYS, TXT, which for these records is also the label
// order.
const std::vector<std::string> BY_EXTENSION = {BY_LABEL[0], BY_LABEL[1], BY_LABEL[2], BY_LABEL[3], BY_LABEL[4]};

// Prints the first seven columns in the form of BY_LABEL. The csv module needs newline='' to see
// the line ends as they were written. A wrong header stops the script before it prints a row, so
// the comparison in the test fails.
const char* const READ_CSV =
    "import csv, sys\n"
    "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
    "assert rows[0][:7] == ['label', 'name', 'extension', 'size', 'date', 'time', 'attributes'], rows[0]\n"
    "for row in rows[1:]: print('|'.join(row[:7]))\n";
// Checks the order of the keys too, which json.load keeps. The type of size is asserted because
// str() would make a number and a quoted number print alike.
const char* const READ_JSON =
    "import json, sys\n"
    "keys = ['label', 'name', 'extension', 'size', 'date', 'time', 'attributes']\n"
    "for e in json.load(open(sys.argv[1], encoding='utf-8')):\n"
    "    assert list(e)[:7] == keys and isinstance(e['size'], int), e\n"
    "    print('|'.join(str(e[k]) for k in keys))\n";

// Points to a shared list, so the CSV and the JSON case by label are held to the same lines.
struct ExportCase {
    const char* name;
    std::vector<std::string> words;
    const std::vector<std::string>* expected;
};

const ExportCase EXPORT_CASES[] = {
    {"CsvByLabel", {"--format=csv"}, &BY_LABEL},
    {"CsvByName", {"--format=csv", "--order=name"}, &BY_NAME},
    {"JsonByLabel", {"--format=json", "--order=label"}, &BY_LABEL},
    {"JsonByExtension", {"--format=json", "--order=ext"}, &BY_EXTENSION},
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportTest : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportTest, ParsedBackGivesEveryEntry) {
    const ExportCase& c = GetParam();
    TempDir dir;
    // The file has the default name and the command runs in its folder, so no --catalog is needed.
    make_catalog(dir.at("dsklog.dbf"), RECORDS);
    std::vector<std::string> words = {"export"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = run_dskutil({words, dir.path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    std::string file = dir.at("out");
    // Binary mode keeps the CR LF of the CSV as dskutil wrote it.
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(r.out.data(), 1, r.out.size(), out);
    std::fclose(out);

    // The format must be the first word of each row in EXPORT_CASES, since the choice of checks
    // and script hangs on it.
    bool csv = c.words[0] == "--format=csv";
    if (csv) {
        // RFC 4180: every record ends in CR LF, a field with a comma or quote is quoted.
        EXPECT_EQ(r.out.rfind("label,name,extension,size,date,time,attributes,", 0), 0u);
        // Five records and the header make six lines with a CR.
        EXPECT_EQ(lines_with(r.out, "\r").size(), RECORDS.size() + 1);
        // The label A,"B is put in quotes with its own quote doubled; the empty extension stays an
        // empty field between two commas.
        EXPECT_NE(r.out.find("\"A,\"\"B\",README,,0,"), std::string::npos);
    } else {
        EXPECT_EQ(shell_status("python3 -m json.tool " + shell_quoted(file)), 0) << r.out;
    }
    std::string parsed = shell("python3 -c " + shell_quoted(csv ? READ_CSV : READ_JSON) + " " + shell_quoted(file));
    // The attribute column has letters for read-only, hidden and system only: 0x21 comes back as
    // R, 0x27 as RHS and 0x10 as nothing.
    EXPECT_EQ(lines_of(parsed), *c.expected) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Dskutil, ExportTest, testing::ValuesIn(EXPORT_CASES),
                         [](const testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

// With no entries the CSV still has its header line, and the JSON is an empty array, not empty
// output.
TEST(DskutilExport, EmptyCatalogue) {
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"));
    RunResult csv = run_dskutil({{"export", "--format=csv"}, dir.path});
    EXPECT_EQ(csv.exit_code, 0);
    EXPECT_EQ(csv.out, "label,name,extension,size,date,time,attributes,path,long_name,all_attributes,directory,crc32,"
                       "sha256,serial\r\n");
    RunResult json = run_dskutil({{"export", "--format=json"}, dir.path});
    EXPECT_EQ(json.exit_code, 0);
    // The JSON is an argument of printf and not its format, so a % in it would stay as it is.
    EXPECT_EQ(shell("printf %s " + shell_quoted(json.out) + " | python3 -c 'import json,sys; print(json.load(sys.stdin))'"),
              "[]\n");
}

// A date word that names no day is empty in CSV and null in JSON; the days around it stay dates.
TEST(DskutilExport, ADateThatIsNoDateIsEmptyOrNull) {
    // The extensions run from A to G in table order, so --order=ext gives the entries back in that
    // order and the result needs no sorting. The two rows for February 29 differ in the year: 2000
    // is a leap year, 1999 is not.
    const struct {
        const char* name;
        uint16_t date;
        const char* text;  // "": no date
    } cases[] = {
        {"MONTH13.A", date_word(1994, 13, 5), ""},
        {"DAY0.B", date_word(1994, 5, 0), ""},
        {"MONTH0.C", date_word(1994, 0, 5), ""},
        {"FEB30.D", date_word(2000, 2, 30), ""},
        {"FEB29.E", date_word(1999, 2, 29), ""},
        {"LEAP.F", date_word(2000, 2, 29), "2000-02-29"},
        {"DEC31.G", date_word(2107, 12, 31), "2107-12-31"},
    };
    TempDir dir;
    std::vector<CatalogRecord> records;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        records.push_back(entry("DATES", c.name, 1, 0x20, c.date, time_word(1, 2, 4)));
        expected.push_back(std::string(c.name) + "|" + c.text);
    }
    make_catalog(dir.at("dsklog.dbf"), records);
    // Both formats print an absent date as nothing after the |, so the assert tells them apart: an
    // empty string is accepted from CSV only, and JSON must use null. The time must survive a bad
    // date.
    const char* const read_dates =
        "import csv, json, sys\n"
        "f = open(sys.argv[2], newline='', encoding='utf-8')\n"
        "rows = list(csv.DictReader(f)) if sys.argv[1] == 'csv' else json.load(f)\n"
        "for e in rows:\n"
        "    assert (e['date'] != '' or sys.argv[1] == 'csv') and e['time'] == '01:02:04', e\n"
        "    print(e['name'] + '.' + e['extension'] + '|' + (e['date'] or ''))\n";
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        RunResult r = run_dskutil({{"export", std::string("--format=") + format, "--order=ext"}, dir.path});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string file = dir.at(std::string("out.") + format);
        write_file(file, r.out);
        std::string parsed = shell("python3 -c " + shell_quoted(read_dates) + " " + format + " " + shell_quoted(file));
        EXPECT_EQ(lines_of(parsed), expected) << r.out;
        if (std::string(format) == "json") {
            // Five of the seven rows have no date. Counting lines also shows that each entry
            // stands on a line of its own.
            EXPECT_EQ(lines_with(r.out, "\"date\":null").size(), 5u) << r.out;
        }
    }
}

TEST(DskutilStats, DisksEntriesBytesAndTheTenCommonestExtensions) {
    TempDir dir;
    std::vector<CatalogRecord> records;
    // Thirteen extensions: EXE on 5 entries, COM on 4, none on 3, TXT and DOC on 2 (a tie, shown in
    // extension order), eight on one entry each, of which the first five in order are shown.
    const std::vector<std::pair<const char*, int>> extensions = {
        {"EXE", 5}, {"COM", 4}, {"", 3}, {"TXT", 2}, {"DOC", 2}, {"ZZZ", 1}, {"AAA", 1},
        {"BBB", 1}, {"CCC", 1}, {"DDD", 1}, {"EEE", 1}, {"FFF", 1}};
    // Runs on across the extensions, from 0 to 22, so each file name is unique and the entries are
    // dealt in turn to three disks.
    int n = 0;
    for (const auto& [extension, count] : extensions)
        for (int i = 0; i < count; ++i, ++n) {
            // An empty extension adds no dot: entry 0 is F0.EXE, entry 9 is just F9.
            std::string name = "F" + std::to_string(n) + (*extension ? std::string(".") + extension : "");
            records.push_back(catalog_entry(n % 3 == 0 ? "ONE" : n % 3 == 1 ? "TWO" : "THREE", name, 1000u * n));
        }
    // The sizes before it add up to 1000 * (0 + 1 + ... + 22) = 253000; with this one the total is
    // 4295220295. It also brings the fourth disk and the 24th entry.
    records.push_back(catalog_entry("BIG", "HUGE.IMG", 4294967295u));  // totals past 32 bits
    make_catalog(dir.at("dsklog.dbf"), records);
    RunResult r = run_dskutil({{"stats"}, dir.path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The whole output is compared, so the order counts: DOC stands before TXT although TXT was
    // added first, and FFF, IMG and ZZZ fall off the end.
    EXPECT_EQ(r.out,
              "disks        4\n"
              "entries      24\n"
              "total bytes  4295220295\n"
              "most common extensions:\n"
              "  EXE     5\n"
              "  COM     4\n"
              "  (none)  3\n"
              "  DOC     2\n"
              "  TXT     2\n"
              "  AAA     1\n"
              "  BBB     1\n"
              "  CCC     1\n"
              "  DDD     1\n"
              "  EEE     1\n");
}

}  // namespace
