// A CD-ROM image in a drive of the whole program (headless): F1 catalogues its root under its
// volume label as DOS's CD-ROM extension listed it, F6 shows those records, and a label write is
// refused as on a write-protected disk, the image untouched.
#include <gtest/gtest.h>

#include <algorithm>

#include "cd_fixture.h"
#include "disk_fixture.h"

namespace {

using namespace cd_test;

const std::vector<std::string> WRITE_ERROR = {"DOS Write Error.  Check write", "Protect tab"};

// The root's files as isoinfo lists them, as "LABEL/NAME.EXT/size" records.
std::vector<std::string> isoinfo_root_records(const std::string& image, const std::string& label) {
    std::vector<std::string> records;
    for (const Listed& l : isoinfo_listing(image, false)) {
        if (l.path.find('/', 1) != std::string::npos) continue;
        records.push_back(label + "/" + l.path.substr(1) + "/" + std::to_string(l.directory ? 0 : l.size));
    }
    std::sort(records.begin(), records.end());
    return records;
}

TEST(CdDrive, F1CataloguesTheRootUnderTheVolumeLabelAndF6ListsIt) {
    TempDir dir;
    make_host_tree(dir.at("src"));
    master("xorriso -as mkisofs", "-J", "Shareware CD 1994", dir.at("src"), dir.at("cd.iso"));
    make_catalog(dir.at("dsklog.dbf"));
    pc::HeadlessResult result = run_dsklog(dir, "F1 F6 F1 Space F10", dir.at("cd.iso"));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(message_boxes(result), std::vector<std::vector<std::string>>{});
    std::vector<std::string> expected = isoinfo_root_records(dir.at("cd.iso"), "SHAREWARE C");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), expected);

    // The listing's page names each record under the label.
    std::string listing;
    for (const pc::Screen& s : result.key_waits)
        if (s.text().find("Sorted by:") != std::string::npos) listing = s.text();
    ASSERT_NE(listing, "");
    for (const char* shown : {"README0  TXT SHAREWARE C      9", "SUB_DIR      SHAREWARE C      0",
                              "OLD      TXT SHAREWARE C      9  1-01-80 00:00a     R"})
        EXPECT_NE(listing.find(shown), std::string::npos) << shown << "\n" << listing;
}

TEST(CdDrive, F4OnAnUnlabelledDiscIsRefusedAsWriteProtected) {
    TempDir dir;
    make_host_tree(dir.at("src"));
    master("xorriso -as mkisofs", "-J", "", dir.at("src"), dir.at("cd.iso"));
    make_catalog(dir.at("dsklog.dbf"));
    std::vector<uint8_t> before = read_bytes(dir.at("cd.iso"));
    pc::HeadlessResult result = run_dsklog(dir, R"(F4 "new" Enter Enter F10)", dir.at("cd.iso"));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(message_boxes(result), std::vector<std::vector<std::string>>{WRITE_ERROR});
    EXPECT_TRUE(read_bytes(dir.at("cd.iso")) == before);
    EXPECT_TRUE(read_catalog(dir.at("dsklog.dbf")).empty());
}

}  // namespace
