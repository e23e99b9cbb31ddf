// F7 on the headless PC: the bytes of dsklog.lst in each order, and what happens to an earlier
// listing when the command is left or cannot write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <ostream>

#include "report_fixture.h"

namespace {

using namespace report_test;
namespace fs = std::filesystem;

// Stored in an order that matches none of the three listings, so entries written unsorted would
// fail. README TXT appears under two labels to test how equal names are ordered, MAKEFILE has no
// extension, and 2147483648 is one more than a signed 32-bit integer holds.
std::vector<CatalogRecord> small_catalogue() {
    return {
        make_record("README  TXT", "WORK", 0x20, dos_date(1986, 3, 1), dos_time(12, 30), 1234),
        make_record("MAKEFILE", "WORK", 0x20, dos_date(1991, 11, 11), dos_time(5, 0), 512),
        make_record("A       C", "WORK", 0x01, dos_date(2000, 1, 1), dos_time(13, 5), 77),
        make_record("README  TXT", "GAMES", 0x20, dos_date(1999, 12, 31), dos_time(0, 15), 99),
        make_record("CHESS   EXE", "GAMES", 0x07, dos_date(2023, 5, 17), dos_time(17, 45), 2147483648u),
    };
}

// The header and the entry lines begin with their line break instead of ending with one, so a
// listing has none after its last entry.
const std::string header = "\r\nName         Label         Size     Date  Time   Attr";
const std::string readme_work = "\r\nREADME   TXT WORK          1234  3-01-86 12:30a      ";
const std::string makefile = "\r\nMAKEFILE     WORK           512 11-11-91 05:00a      ";
// The year is printed as years since 1900, so 2000 gives 100. Flags are right-aligned in six
// columns: 0x01 gives a lone R, 0x07 gives RHS and 0x20 leaves them blank.
const std::string a_c = "\r\nA        C   WORK            77  1-01-100 01:05p     R";
const std::string readme_games = "\r\nREADME   TXT GAMES           99 12-31-99 00:15a      ";
// Ten digits overflow the six-column size field and push the rest of the line right; nothing is
// cut.
const std::string chess = "\r\nCHESS    EXE GAMES       2147483648  5-17-123 05:45p   RHS";

// The caller pads `text` to its field width (label 11, name 8, extension 3). The break that opens
// `header` follows the one ending the key line, which makes the empty line between them.
std::string group(const std::string& text) { return "\r\n\r\n---" + text + "---\r\n" + header; }

const std::string by_label = "\r\n\f\r\nKEY Label name, File name, ext";

struct OrderCase {
    // Answers the question about the order that F7 asks.
    const char* key;
    std::string bytes;
};

class ListingFileOrders : public testing::TestWithParam<OrderCase> {};

// The three key waits are the menu taking F7, the order question taking the case's key, and the
// menu again taking F10.
TEST_P(ListingFileOrders, WritesEveryEntryGroupedExactly) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", small_catalogue());
    pc::HeadlessResult run = run_dsklog(dir.path, std::string("F7 ") + GetParam().key + " F10");
    EXPECT_EQ(file_bytes(dir.path / "dsklog.lst"), GetParam().bytes);
    ASSERT_EQ(run.key_waits.size(), 3u);
    EXPECT_EQ(run.key_waits[2].text(), run.key_waits[0].text());  // the wait box is gone
}

// A new group starts when the leading key field changes, and the other fields sort within it.
// Under F2 both README entries share one group, GAMES before WORK; under F3 the blank extension of
// MAKEFILE comes first.
INSTANTIATE_TEST_SUITE_P(
    Orders, ListingFileOrders,
    testing::Values(OrderCase{"F1", by_label + group("GAMES      ") + chess + readme_games + group("WORK       ") +
                                        a_c + makefile + readme_work},
                    OrderCase{"F2", "\r\n\f\r\nKEY File name, extension, Label name" + group("A       ") + a_c +
                                        group("CHESS   ") + chess + group("MAKEFILE") + makefile +
                                        group("README  ") + readme_games + readme_work},
                    OrderCase{"F3", "\r\n\f\r\nKEY File ext, name, Label name" + group("   ") + makefile +
                                        group("C  ") + a_c + group("EXE") + chess + group("TXT") + readme_games +
                                        readme_work}));

// Column headers belong to a group, so with no entries they are missing too.
TEST(ListingFile, EmptyCatalogueGivesTheHeadingAlone) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", {});
    run_dsklog(dir.path, "F7 F1 F10");
    EXPECT_EQ(file_bytes(dir.path / "dsklog.lst"), by_label);
}

// Matches by prefix, whatever follows the dollar sign.
bool temporary_files_left(const fs::path& dir) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("dsklog.$", 0) == 0) return true;
    return false;
}

TEST(ListingFile, EscCreatesNoFile) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", small_catalogue());
    pc::HeadlessResult run = run_dsklog(dir.path, "F7 Esc F10");
    EXPECT_FALSE(fs::exists(dir.path / "dsklog.lst"));
    EXPECT_FALSE(temporary_files_left(dir.path));
    ASSERT_EQ(run.key_waits.size(), 3u);
    EXPECT_EQ(run.key_waits[2].text(), run.key_waits[0].text());
}

TEST(ListingFile, EscLeavesAnEarlierListing) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", small_catalogue());
    write_file(dir.path / "dsklog.lst", "earlier listing\r\n");
    run_dsklog(dir.path, "F7 Esc F10");
    EXPECT_EQ(file_bytes(dir.path / "dsklog.lst"), "earlier listing\r\n");
}

// Both runs happen in one session and in different orders, so appended text or a leftover F2
// heading would show.
TEST(ListingFile, SecondListingReplacesTheFirst) {
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", {small_catalogue()[1]});
    run_dsklog(dir.path, "F7 F2 F7 F1 F10");
    EXPECT_EQ(file_bytes(dir.path / "dsklog.lst"), by_label + group("WORK       ") + makefile);
    EXPECT_FALSE(temporary_files_left(dir.path));
}

// Writes beyond `limit` bytes fail (EFBIG) for the run, root included.
pc::HeadlessResult run_with_file_size_limit(const fs::path& dir, const std::string& dsklog, rlim_t limit) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; when it is ignored, the write returns an error that the
    // program can handle. It has to be set before the limit drops.
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // Only the soft limit is lowered. The hard limit stays, so the saved value can be set again
    // without privileges.
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
    pc::HeadlessResult run = run_dsklog(dir, "F7 F1 Space F10", dsklog);
    // The limit holds for the whole process, so it is lifted before the old handler returns and
    // before later tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    return run;
}

// The numbered names fill all eight characters and differ from each other, and the shared label
// puts every entry into one group under F1.
std::vector<CatalogRecord> many_entries(int count) {
    std::vector<CatalogRecord> records;
    for (int i = 0; i < count; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "F%07d", i);
        records.push_back(make_record(name, "BIG DISK"));
    }
    return records;
}

const std::string earlier = "earlier listing\r\n";

// The listing goes into `work`; the catalogue lies elsewhere, named through DSKLOG.
struct FailureCase {
    // Printed through PrintTo when a case fails, as the test names are only indexes.
    const char* what;
    bool needs_permissions;  // root writes through permission bits
    void (*prepare)(const fs::path& work);
    pc::HeadlessResult (*run)(const fs::path& work, const std::string& dsklog);
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

void earlier_listing(const fs::path& work) { write_file(work / "dsklog.lst", earlier); }
// Space closes the failure message, and F10 then leaves from the menu.
pc::HeadlessResult plain_run(const fs::path& work, const std::string& dsklog) {
    return run_dsklog(work, "F7 F1 Space F10", dsklog);
}

const FailureCase failure_cases[] = {
    {"a directory named dsklog.lst", false,
     [](const fs::path& work) {
         // The file inside keeps the directory from being empty and carries the text that must
         // survive.
         fs::create_directory(work / "dsklog.lst");
         write_file(work / "dsklog.lst" / "inside", earlier);
     },
     plain_run},
    {"a disk that fills up", false, earlier_listing,
     [](const fs::path& work, const std::string& dsklog) {
         // Each entry takes about 55 bytes, so 2000 entries need some 110,000, well over the limit
         // of 65,536.
         return run_with_file_size_limit(work, dsklog, 64 * 1024);
     }},
    {"a read-only listing file", true,
     [](const fs::path& work) {
         earlier_listing(work);
         // The directory stays writable, so a rename could still replace the file; the test
         // requires the file's own mode to be respected.
         fs::permissions(work / "dsklog.lst", fs::perms::owner_read);
     },
     plain_run},
    {"a read-only directory", true,
     [](const fs::path& work) {
         earlier_listing(work);
         // The earlier listing can still be read and is itself writable, but no new file can be
         // created beside it.
         fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
     },
     plain_run},
};

class ListingFileFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ListingFileFailure, SaysSoAndLeavesTheEarlierListing) {
    const FailureCase& c = GetParam();
    if (c.needs_permissions && geteuid() == 0) GTEST_SKIP() << "root writes regardless of permission bits";
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", many_entries(2000));
    fs::path work = dir.path / "work";
    fs::create_directory(work);
    c.prepare(work);
    // DSKLOG points to the parent directory, so the catalogue stays usable whatever `prepare` did
    // to `work`.
    pc::HeadlessResult run = c.run(work, dir.path.string() + "/");
    // Done before the first ASSERT, which may return early, so that the scratch directory can be
    // removed in every case.
    fs::permissions(work, fs::perms::owner_all);

    // The waits are the menu, the order question, the failure box and the menu again.
    ASSERT_EQ(run.key_waits.size(), 4u);
    const pc::Screen& box = run.key_waits[2];
    // Compared over 38 columns with the trailing blanks, so remains of earlier text in the box
    // would fail too.
    EXPECT_EQ(text_at(box, 20, 2, 38), "Listing file not written.             ");
    EXPECT_EQ(text_at(box, 21, 2, 38), "Disk full or write protected.         ");
    EXPECT_EQ(text_at(box, 23, 2, 38), "Press any key to continue...          ");
    EXPECT_FALSE(shows(box, "One moment please.."));
    EXPECT_EQ(run.key_waits[3].text(), run.key_waits[0].text());
    // In the directory case the earlier text lies in the file inside it.
    fs::path kept = fs::is_directory(work / "dsklog.lst") ? work / "dsklog.lst" / "inside" : work / "dsklog.lst";
    EXPECT_EQ(file_bytes(kept), earlier);
    EXPECT_FALSE(temporary_files_left(work));
}

// The descriptions contain blanks, which GoogleTest does not allow in test names, so the index is
// used.
INSTANTIATE_TEST_SUITE_P(Failures, ListingFileFailure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::to_string(info.index); });

}  // namespace
