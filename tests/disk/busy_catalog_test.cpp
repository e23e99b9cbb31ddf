// F3 while another program holds the catalogue's write lock: the command waits for it, up to the
// bound that DSKLOG_BUSY_WAIT sets, then does its work; past the bound it changes nothing and
// says so.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "disk_fixture.h"
#include "write_lock.h"

namespace {

using Lines = std::vector<std::string>;
const Lines UNCHANGED = {"Catalog unchanged: the disk could", "not be read or the catalog not", "written."};

// F3 of WORK, then F10 (after a key for a message box, when one shows).
pc::HeadlessResult remove_work(const TempDir& dir, const char* bound, const char* keys_after) {
    pc::HeadlessSetup setup;
    setup.keys = std::string("F3 \"WORK\" Enter ") + keys_after;
    setup.directory = dir.path;
    setup.environment = {{"DSKLOG", std::nullopt}, {"DSKLOG_BUSY_WAIT", std::string(bound)}};
    return pc::run_headless(setup, program_entry);
}

TEST(BusyCatalogue, RemoveWaitsForTheOtherWriterUpToTheBound) {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    make_catalog(catalog, {catalog_entry("WORK", "A.TXT", 1), catalog_entry("KEEP", "B.TXT", 2)});
    {
        // Released after three seconds, longer than a plain busy timeout: F3 waits for the lock
        // and removes the disk.
        WriteLock lock(catalog, 3);
        pc::HeadlessResult r = remove_work(dir, "60", "F10");
        EXPECT_EQ(r.exit_code, 0) << r.error;
        EXPECT_TRUE(message_boxes(r).empty());
        EXPECT_EQ(contents(read_catalog(catalog)), Lines{"KEEP/B.TXT/2"});
    }
    make_catalog(dir.at("second.dbf"), {catalog_entry("WORK", "A.TXT", 1)});
    std::rename(dir.at("second.dbf").c_str(), catalog.c_str());
    {
        // Kept past a bound of one second: F3 gives up and says the catalogue is unchanged.
        WriteLock lock(catalog, 0);
        pc::HeadlessResult r = remove_work(dir, "1", "Space F10");
        lock.release();
        EXPECT_EQ(r.exit_code, 0) << r.error;
        EXPECT_EQ(message_boxes(r), std::vector<Lines>{UNCHANGED});
        EXPECT_EQ(contents(read_catalog(catalog)), Lines{"WORK/A.TXT/1"});
    }
}

}  // namespace
