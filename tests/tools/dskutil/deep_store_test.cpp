// The deep tables in a catalogue: the in-place upgrade of a catalogue this release's dskutil
// wrote (records untouched, dsklog's screens unchanged), its rollback, the trigger through
// dsklog's F2 and F3, and a version newer than this dskutil knows.
#include <gtest/gtest.h>

#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"

namespace {

// The records of a catalogue byte for byte, through the engine.
std::vector<std::string> record_bytes(const std::string& path) {
    std::vector<std::string> bytes;
    for (const CatalogRecord& r : read_catalog(path))
        bytes.emplace_back(reinterpret_cast<const char*>(r.bytes), CATALOG_RECORD_SIZE);
    return bytes;
}

// dsklog's label list (F5) and listing by label (F6 F1), each screen it waited on as text.
std::vector<std::string> dsklog_screens(const TempDir& dir) {
    pc::HeadlessResult run = run_dsklog(dir, "F5 Space F6 F1 Space F10");
    EXPECT_EQ(run.error, "");
    std::vector<std::string> screens;
    for (const pc::Screen& s : run.key_waits) screens.push_back(s.text());
    return screens;
}

struct FixtureCopy {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    FixtureCopy() { std::filesystem::copy_file(earlier_release_fixture(), path); }
};

const DeepDisk fixture_disk = deep_disk("FIXTURE1", {deep_file("\\README.TXT", 6), deep_file("\\NOTES.DOC", 15)});

TEST(DeepStore, UpgradesACatalogueOfThisReleaseLosingNothing) {
    FixtureCopy f;
    std::vector<std::string> records = record_bytes(f.path);
    std::vector<std::string> screens = dsklog_screens(f.dir);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_NE(screens[1].find("FIXTURE1"), std::string::npos);
    ASSERT_NE(screens[1].find("OTHERDISK"), std::string::npos);

    ASSERT_EQ(store_deep(f.path, fixture_disk), "");
    EXPECT_EQ(record_bytes(f.path), records);
    EXPECT_EQ(dsklog_screens(f.dir), screens);
    EXPECT_EQ(deep_disk_labels(f.path), std::vector<std::string>{"FIXTURE1"});
    EXPECT_EQ(deep_entry_rows(f.path), (std::vector<std::string>{"FIXTURE1|\\README.TXT|6", "FIXTURE1|\\NOTES.DOC|15"}));

    // A second store upgrades nothing, replaces the disk's entries and keeps its note.
    std::vector<std::string> schema = schema_sql(f.path);
    ASSERT_EQ(run_sql(f.path, "UPDATE deep_disks SET note = 'box 3'"), "");
    ASSERT_EQ(store_deep(f.path, deep_disk("FIXTURE1", {deep_file("\\NEW.TXT", 1)})), "");
    EXPECT_EQ(schema_sql(f.path), schema);
    EXPECT_EQ(deep_entry_rows(f.path), std::vector<std::string>{"FIXTURE1|\\NEW.TXT|1"});
    EXPECT_EQ(sql_rows(f.path, "SELECT note, (SELECT group_concat(version) FROM deep_schema) FROM deep_disks"),
              std::vector<std::string>{"box 3|2"});
    EXPECT_EQ(record_bytes(f.path), records);
}

TEST(DeepStore, AnAbortedTransactionLeavesTheFileAsItWas) {
    FixtureCopy f;
    // The engine rebuilds a catalogue of its first format at the first write, in a transaction of
    // its own: that one has happened before the bytes are taken.
    ASSERT_EQ(store_deep(f.path, fixture_disk, false), "");
    std::string before = file_bytes(f.path);
    EXPECT_EQ(store_deep(f.path, fixture_disk, false), "");
    EXPECT_EQ(file_bytes(f.path), before);
    EXPECT_EQ(schema_sql(f.path).size(), 9u);  // the engine's four tables, four indexes and trigger alone
    for (const std::string& object : schema_sql(f.path)) EXPECT_EQ(object.find("deep"), std::string::npos) << object;
}

TEST(DeepStore, ANewerVersionIsRefusedAndNothingChanges) {
    FixtureCopy f;
    ASSERT_EQ(store_deep(f.path, fixture_disk), "");
    ASSERT_EQ(run_sql(f.path, "UPDATE deep_schema SET version = 3"), "");
    std::string before = file_bytes(f.path);
    EXPECT_EQ(store_deep(f.path, deep_disk("OTHERDISK", {})),
              "its deep tables are of version 3, newer than this dskutil's (2); use a newer dskutil");
    EXPECT_EQ(file_bytes(f.path), before);
    RunResult r = run_dskutil({{"disks", "--catalog=" + f.path}, f.dir.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dskutil disks: cannot read the catalogue " + f.path +
                         ": its deep tables are of version 3, newer than this dskutil's (2); use a newer dskutil\n");
}

// dsklog's F3 and F2 on WORK: its deep rows go with its last record, KEEP's stay.
struct TriggerCase {
    const char* what;
    const char* keys;
    bool drive;  // WORK in drive A
    std::vector<std::string> records_after;
};

void PrintTo(const TriggerCase& c, std::ostream* out) { *out << c.what; }

class DeepTrigger : public testing::TestWithParam<TriggerCase> {};

TEST_P(DeepTrigger, DsklogDropsTheDisksDeepRows) {
    const TriggerCase& c = GetParam();
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    make_catalog(path, {catalog_entry("WORK", "A.TXT", 5), catalog_entry("WORK", "OLD.TXT", 2),
                        catalog_entry("KEEP", "K.TXT", 1)});
    ASSERT_EQ(store_deep(path, deep_disk("WORK", {deep_file("\\A.TXT", 5), deep_file("\\OLD.TXT", 2)})), "");
    ASSERT_EQ(store_deep(path, deep_disk("KEEP", {deep_file("\\K.TXT", 1)})), "");
    std::string image = c.drive ? dir.at("a.img") : "";
    if (c.drive) make_image(image, ImageRecipe{"WORK", {{"A.TXT", 5, ""}, {"NEW.COM", 7, ""}}});

    pc::HeadlessResult result = run_dsklog(dir, c.keys, image);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(contents(read_catalog(path)), c.records_after);
    EXPECT_EQ(deep_disk_labels(path), std::vector<std::string>{"KEEP"});
    EXPECT_EQ(deep_entry_rows(path), std::vector<std::string>{"KEEP|\\K.TXT|1"});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeepTrigger,
    testing::Values(TriggerCase{"F3 removes WORK", R"(F3 "work" Enter F10)", false, {"KEEP/K.TXT/1"}},
                    TriggerCase{"F2 reads WORK's root again, which leaves it root only",
                                "F2 F10",
                                true,
                                {"KEEP/K.TXT/1", "WORK/A.TXT/5", "WORK/NEW.COM/7"}}));

}  // namespace
