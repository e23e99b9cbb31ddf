// F7 replacing an existing dsklog.lst: through a symbolic link, with the old file's mode and
// owner, refusing what is no file to replace, and past the temporaries a killed F7 left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "report_fixture.h"

namespace {

using namespace report_test;
namespace fs = std::filesystem;

const std::string listing = "\r\n\f\r\nKEY Label name, File name, ext\r\n\r\n---WORK       ---\r\n"
                            "\r\nName         Label         Size     Date  Time   Attr\r\n"
                            "README   TXT WORK          1234  3-01-86 12:30a      ";

std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("dsklog.$", 0) == 0) names.push_back(name);
    }
    return names;
}

// F7 in label order on a catalogue of one entry in `dir`; `keys` answer what follows.
pc::HeadlessResult run_f7(const fs::path& dir, const std::string& keys = "F10") {
    create_catalog(dir / "dsklog.dbf", {make_record("README  TXT", "WORK")});
    return run_dsklog(dir, "F7 F1 " + keys);
}

struct LinkCase {
    const char* what;
    const char* link;    // the text of the link dsklog.lst
    const char* target;  // the file it names, from the directory
    bool target_exists;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.what; }

class ListingThroughLink : public testing::TestWithParam<LinkCase> {};

TEST_P(ListingThroughLink, WritesTheFileTheLinkNames) {
    const LinkCase& c = GetParam();
    ScratchDirectory dir;
    fs::create_directory(dir.path / "keep");
    if (c.target_exists) write_file(dir.path / c.target, "earlier listing\r\n");
    fs::create_symlink(c.link, dir.path / "dsklog.lst");

    run_f7(dir.path);
    ASSERT_TRUE(fs::is_symlink(dir.path / "dsklog.lst"));
    EXPECT_EQ(fs::read_symlink(dir.path / "dsklog.lst"), c.link);
    EXPECT_EQ(file_bytes(dir.path / c.target), listing);
    EXPECT_EQ(temporaries_in(dir.path), std::vector<std::string>{});
    EXPECT_EQ(temporaries_in(dir.path / "keep"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Links, ListingThroughLink,
    testing::Values(LinkCase{"a relative link", "keep/lists.txt", "keep/lists.txt", true},
                    // A dangling link names the file to create, as a plain rewrite would create it.
                    LinkCase{"a dangling link", "keep/new.txt", "keep/new.txt", false}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::to_string(info.index); });

TEST(ListingThroughLink, FollowsAChainOfLinksToItsEnd) {
    ScratchDirectory dir;
    fs::create_directories(dir.path / "keep" / "old");
    write_file(dir.path / "keep" / "old" / "lists.txt", "earlier listing\r\n");
    fs::create_symlink("old/lists.txt", dir.path / "keep" / "current");
    fs::create_symlink(dir.path / "keep" / "current", dir.path / "dsklog.lst");  // absolute
    run_f7(dir.path);
    EXPECT_TRUE(fs::is_symlink(dir.path / "keep" / "current"));
    EXPECT_EQ(file_bytes(dir.path / "keep" / "old" / "lists.txt"), listing);
    EXPECT_EQ(temporaries_in(dir.path / "keep" / "old"), std::vector<std::string>{});
}

struct KeptCase {
    const char* what;
    mode_t mode;
    bool other_owner;  // owned by another user and group (only root can set that up)
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.what; }

class ListingKeepsFile : public testing::TestWithParam<KeptCase> {};

TEST_P(ListingKeepsFile, KeepsTheModeAndOwner) {
    const KeptCase& c = GetParam();
    if (c.other_owner && geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    ScratchDirectory dir;
    fs::path file = dir.path / "dsklog.lst";
    write_file(file, "earlier listing\r\n");
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    constexpr uid_t other_user = 4321;
    constexpr gid_t other_group = 4322;
    if (c.other_owner) {
        ASSERT_EQ(chown(file.c_str(), other_user, other_group), 0);
    }

    run_f7(dir.path);
    EXPECT_EQ(file_bytes(file), listing);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    if (c.other_owner) {
        EXPECT_EQ(info.st_uid, other_user);
        EXPECT_EQ(info.st_gid, other_group);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ListingKeepsFile,
                         testing::Values(KeptCase{"0600", 0600, false}, KeptCase{"0640", 0640, false},
                                         KeptCase{"0664 of another owner", 0664, true}),
                         [](const testing::TestParamInfo<KeptCase>& info) { return std::to_string(info.index); });

struct RefusedCase {
    const char* what;
    const char* link;  // the text of the link dsklog.lst
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class ListingRefused : public testing::TestWithParam<RefusedCase> {};

// What the link names is no file to replace: the box, and the link stays as it was.
TEST_P(ListingRefused, SaysSoAndKeepsTheLink) {
    ScratchDirectory dir;
    fs::create_symlink(GetParam().link, dir.path / "dsklog.lst");
    pc::HeadlessResult run = run_f7(dir.path, "Space F10");
    ASSERT_EQ(run.key_waits.size(), 4u);
    EXPECT_EQ(text_at(run.key_waits[2], 20, 2, 25), "Listing file not written.");
    EXPECT_EQ(text_at(run.key_waits[2], 21, 2, 29), "Disk full or write protected.");
    ASSERT_TRUE(fs::is_symlink(dir.path / "dsklog.lst"));
    EXPECT_EQ(fs::read_symlink(dir.path / "dsklog.lst"), GetParam().link);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(temporaries_in(dir.path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Refusals, ListingRefused,
                         testing::Values(RefusedCase{"a link to a device", "/dev/null"},
                                         RefusedCase{"a link to itself", "dsklog.lst"}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::to_string(info.index); });

// dsklog.$00 to dsklog.$99 as a killed F7 leaves them, one of them still being written by a live
// F7 (this process holds its lock): the stale ones go, the live one stays, and the listing is written.
TEST(ListingTemporaries, StaleOnesAreClearedAndALiveOneKept) {
    ScratchDirectory dir;
    for (int n = 0; n < 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "dsklog.$%02d", n);
        write_file(dir.path / name, std::string(4096, 'x'));
    }
    int live = open((dir.path / "dsklog.$37").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    pc::HeadlessResult run = run_f7(dir.path);
    close(live);
    EXPECT_EQ(file_bytes(dir.path / "dsklog.lst"), listing);
    EXPECT_EQ(temporaries_in(dir.path), std::vector<std::string>{"dsklog.$37"});
    EXPECT_EQ(file_bytes(dir.path / "dsklog.$37"), std::string(4096, 'x'));
    ASSERT_EQ(run.key_waits.size(), 3u);
    EXPECT_EQ(run.key_waits[2].text(), run.key_waits[0].text());
}

}  // namespace
