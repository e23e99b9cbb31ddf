// dskutil remove: disks out of the catalogue by their labels exactly as catalogued, also those
// that F3 cannot type; a label that is not there is named and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "dskutil_run.h"

namespace {

struct Catalogue {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    Catalogue() {
        make_catalog(path, {catalog_entry("GAMES", "DOOM.EXE", 1), catalog_entry("GAMES", "DOOM.WAD", 2),
                            catalog_entry("My Disk", "NOTES.TXT", 3), catalog_entry("ABCDEFGHIJK", "A.A", 4),
                            catalog_entry("KEEP", "K.K", 5)});
    }
    RunResult remove(const std::vector<std::string>& labels) {
        std::vector<std::string> words = {"remove", "--catalog=" + path};
        words.insert(words.end(), labels.begin(), labels.end());
        return run_dskutil({words, dir.path});
    }
    std::vector<std::string> catalogued() { return contents(read_catalog(path)); }
};

TEST(DskutilRemove, LabelsAsCataloguedAndInTheirDottedForm) {
    Catalogue c;
    RunResult r = c.remove({"My Disk", "GAMES", "ABCDEFGH.IJK"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"removed 'My Disk': 1 entries", "removed 'GAMES': 2 entries",
                                                         "removed 'ABCDEFGHIJK': 1 entries"}));
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(c.catalogued(), std::vector<std::string>{"KEEP/K.K/5"});
}

TEST(DskutilRemove, ALabelNotCataloguedIsNamedAndTheOthersGo) {
    Catalogue c;
    std::vector<std::string> before = c.catalogued();
    // Another case is another label, as dsklog keys it; a prefix is not the label.
    RunResult r = c.remove({"my disk", "GAME", "KEEP"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"removed 'KEEP': 1 entries"});
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                   "dskutil remove: no disk labelled 'my disk' in the catalogue (labels are given as "
                                   "catalogued: 'My Disk'?)",
                                   "dskutil remove: no disk labelled 'GAME' in the catalogue"}));
    before.erase(std::find(before.begin(), before.end(), "KEEP/K.K/5"));
    EXPECT_EQ(c.catalogued(), before);
}

}  // namespace
