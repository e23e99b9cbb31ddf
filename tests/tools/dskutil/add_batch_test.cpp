// dskutil add with several disks a transaction: a disk that fails after writing is rolled back to
// its own savepoint while the disks around it stay (and a disk it was to replace comes back), and
// a run killed midway, by Ctrl-C or by SIGKILL, leaves only whole disks in a sound file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"

namespace {

struct Folder {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    Folder() { make_catalog(catalog); }
    RunResult add(std::vector<std::string> words) {
        words.insert(words.begin(), {"add", "--catalog=" + catalog});
        return run_dskutil({words, dir.path});
    }
};

// The records of a label ("NAME.EXT/size", as stored) and its deep rows ("path|size").
std::vector<std::string> disk_rows(const std::string& catalog, const std::string& label) {
    std::vector<std::string> rows;
    for (const std::string& r : contents(read_catalog(catalog)))
        if (r.rfind(label + "/", 0) == 0) rows.push_back(r);
    std::string sql = "SELECT path, size FROM deep_entries WHERE rtrim(CAST(label AS TEXT)) = '" + label +
                      "' ORDER BY path";
    for (const std::string& r : sql_rows(catalog, sql.c_str())) rows.push_back(r);
    return rows;
}

// The store refuses the disk BAD's deep row, after its records went in: the disk is rolled back
// alone, read through the pool (a clean image) or through the machine (an image cut short).
TEST(AddBatch, ADiskThatFailsMidwayIsRolledBackAloneAndWhatItReplacedStays) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "read by the machine" : "read by the pool");
        Folder f;
        std::string bad = f.dir.at("bad.img"), a = f.dir.at("a.img"), c = f.dir.at("c.img");
        make_image(bad, {"BAD", {{"OLD.TXT", 3, ""}, {"OLDDIR/", 0, ""}}});
        ASSERT_EQ(f.add({bad}).exit_code, 0);
        std::vector<std::string> before = disk_rows(f.catalog, "BAD");
        ASSERT_EQ(before.size(), 4u);
        for (const char* when : {"INSERT", "UPDATE"})
            ASSERT_EQ(run_sql(f.catalog, std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                                             " ON deep_disks WHEN rtrim(CAST(NEW.label AS TEXT)) = 'BAD' BEGIN "
                                             "SELECT RAISE(ABORT, 'refused by the test'); END"),
                      "");
        make_image(a, {"A", {{"A.TXT", 1, ""}}});
        make_image(c, {"C", {{"C.TXT", 2, ""}, {"CDIR/", 0, ""}}});
        make_image(bad, {"BAD", {{"NEW.TXT", 5, ""}, {"NEWER.TXT", 6, ""}}});
        if (cut) std::filesystem::resize_file(bad, 18000);
        RunResult r = f.add({"--update", a, bad, c});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(lines_with(r.err, bad + ": the catalogue could not be written: refused by the test").size(), 1u)
            << r.err;
        EXPECT_EQ(lines_of(r.out).back(), "added 2, updated 0, skipped 0, failed 1; entries catalogued: 3");
        EXPECT_EQ(disk_rows(f.catalog, "BAD"), before);
        EXPECT_EQ(disk_rows(f.catalog, "A"), (std::vector<std::string>{"A/A.TXT/1", "\\A.TXT|1"}));
        EXPECT_EQ(disk_rows(f.catalog, "C").size(), 4u);
        EXPECT_EQ(sql_rows(f.catalog, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
}

// The workers finish images in any order; the lines come in the order of the images.
TEST(AddBatch, LinesComeInTheOrderOfTheImages) {
    Folder f;
    std::vector<std::string> images, expected;
    for (int i = 0; i < 24; ++i) {
        std::string image = f.dir.at("i" + std::to_string(100 + i) + ".img");
        bool labelled = i % 3 == 0;
        make_image(image, {labelled ? "DISK" + std::to_string(i) : "", {{"F.TXT", static_cast<uint32_t>(i), ""}}, "-F 12",
                           i % 2 ? 1440 : 360});
        images.push_back(image);
        if (!labelled) expected.push_back("skipped " + image + ": the disk has no label (--label-from-name takes one "
                                          "from the file name)");
    }
    RunResult r = f.add(images);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    expected.push_back("added 8, updated 0, skipped 16, failed 0; entries catalogued: 8");
    EXPECT_EQ(lines_of(r.out), expected);
}

constexpr int MANY = 1500;  // several batches: a kill once the first is in comes midway
constexpr int FILES_PER_DISK = 3;  // and one directory

// Waits until the run has committed a first batch (a reader sees a disk), or has ended. No
// connection stays open while the run goes on.
void wait_for_first_commit(const std::string& catalog, pid_t pid) {
    for (int i = 0; i < 20000 && kill(pid, 0) == 0; ++i) {
        std::vector<std::string> disks = sql_rows(catalog, "SELECT count(*) FROM deep_disks");
        if (disks.size() == 1 && disks[0] != "0" && disks[0].rfind("error", 0) != 0) return;
        usleep(500);
    }
}

TEST(AddBatch, KilledMidwayLeavesWholeDisksOnly) {
    Folder f;
    // Small unlabelled copies of one image, each catalogued under a label from its name.
    std::string model = f.dir.at("model.img");
    make_image(model, {"", {{"ONE.TXT", 100, ""}, {"TWO.DAT", 2000, "+h"}, {"THREE.BIN", 30000, ""}, {"SUB/", 0, ""}},
                       "-F 12", 64});
    std::vector<std::string> images;
    for (int i = 0; i < MANY; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%04d.img", i);
        images.push_back(f.dir.at(name));
        std::filesystem::copy_file(model, images.back());
    }
    for (int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGKILL");
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.catalog + suffix);
        make_catalog(f.catalog);
        std::vector<std::string> words = {"add", "--catalog=" + f.catalog, "--label-from-name"};
        words.insert(words.end(), images.begin(), images.end());
        StartedRun run = start_dskutil({words, f.dir.path}, f.dir, "run");
        wait_for_first_commit(f.catalog, run.pid);
        kill(run.pid, signal);
        RunResult r = finish_program(run);
        EXPECT_EQ(r.exit_code, 128 + signal) << r.out << r.err;
        // The next writer to open the file recovers what a killed one left in its log.
        ASSERT_EQ(run_sql(f.catalog, "SELECT 1"), "");

        EXPECT_EQ(sql_rows(f.catalog, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        std::vector<std::string> counts = sql_rows(
            f.catalog, "SELECT (SELECT count(*) FROM deep_disks), (SELECT count(*) FROM records), "
                       "(SELECT count(*) FROM deep_entries)");
        long disks = 0, records = 0, entries = 0;
        ASSERT_EQ(std::sscanf(counts.at(0).c_str(), "%ld|%ld|%ld", &disks, &records, &entries), 3) << counts.at(0);
        EXPECT_GT(disks, 0);
        EXPECT_LT(disks, MANY) << "the run ended before it was killed";
        EXPECT_EQ(records, disks * (FILES_PER_DISK + 1));
        EXPECT_EQ(entries, disks * (FILES_PER_DISK + 1));
        // Every disk of the deep tables has its records, and no records are without a disk.
        EXPECT_EQ(sql_rows(f.catalog, "SELECT count(DISTINCT substr(data, 12, 11)) FROM records"),
                  std::vector<std::string>{std::to_string(disks)});
        EXPECT_EQ(sql_rows(f.catalog, "SELECT count(*) FROM deep_disks WHERE label NOT IN "
                                      "(SELECT substr(data, 12, 11) FROM records)"),
                  std::vector<std::string>{"0"});
    }
}

}  // namespace
