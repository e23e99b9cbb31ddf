// Making a new file: never over anything that is there, never from a layout that cannot work,
// and nothing left behind when making it fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "engine_test_support.h"

namespace {

struct ExistingCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

const ExistingCase EXISTING[] = {
    {"File", [](const std::string& p) { write_file(p, "precious catalogue\n"); }},
    {"EmptyFile", [](const std::string& p) { write_file(p, ""); }},
    {"Directory", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
    {"DanglingLink", [](const std::string& p) { ASSERT_EQ(symlink("nowhere.dbf", p.c_str()), 0); }},
    // A WAL of an earlier file of that name would be read into the new file.
    {"LeftoverWal", [](const std::string& p) { write_file(p + "-wal", std::string(32, '\x37')); }},
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class CreateOverExisting : public testing::TestWithParam<ExistingCase> {};

TEST_P(CreateOverExisting, IsRefusedWithStatus59AndNothingChanges) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    GetParam().make(path);
    std::vector<std::string> names = directory_names(dir.path);
    std::string bytes = file_bytes(path), wal = file_bytes(path + "-wal");
    EXPECT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 59);
    EXPECT_EQ(directory_names(dir.path), names);
    EXPECT_EQ(file_bytes(path), bytes);
    EXPECT_EQ(file_bytes(path + "-wal"), wal);
}

INSTANTIATE_TEST_SUITE_P(Engine, CreateOverExisting, testing::ValuesIn(EXISTING),
                         [](const testing::TestParamInfo<ExistingCase>& info) { return info.param.name; });

struct LayoutCase {
    const char* name;
    std::function<void(pc::FileLayout& layout)> change;  // applied to the catalogue's layout
    uint16_t status;
};

const LayoutCase LAYOUTS[] = {
    {"RecordLengthZero", [](pc::FileLayout& s) { s.record_length = 0; }, 28},
    {"NoKeys", [](pc::FileLayout& s) { s.key_count = 0; }, 26},
    {"TooManyKeys", [](pc::FileLayout& s) { s.key_count = pc::MAX_KEY_PATHS + 1; }, 26},
    {"KeyWithoutSegments", [](pc::FileLayout& s) { s.keys[2].segment_count = 0; }, 29},
    {"KeyWithTooManySegments", [](pc::FileLayout& s) { s.keys[1].segment_count = pc::MAX_KEY_SEGMENTS + 1; }, 29},
    {"SegmentOfLengthZero", [](pc::FileLayout& s) { s.keys[0].segments[0].length = 0; }, 29},
    {"SegmentPastTheRecord", [](pc::FileLayout& s) { s.keys[3].segments[2] = {30, 11}; }, 27},
    {"KeyLongerThanAPositionHolds",
     [](pc::FileLayout& s) {
         s.record_length = 200;
         s.keys[0] = {4, {{0, 30}, {30, 30}, {60, 30}, {90, pc::MAX_KEY_PATH_LENGTH - 89}}, true};
     },
     29},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class CreateWithBadLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(CreateWithBadLayout, IsRefusedAndMakesNoFile) {
    TempDir dir;
    pc::FileLayout layout = catalog_file_layout();
    GetParam().change(layout);
    EXPECT_EQ(pc::engine_create(dir.at("dsklog.dbf").c_str(), layout), GetParam().status);
    EXPECT_TRUE(directory_names(dir.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Engine, CreateWithBadLayout, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(EngineCreate, LongestKeyThatFitsIsAccepted) {
    TempDir dir;
    pc::FileLayout layout{};
    layout.record_length = 200;
    layout.key_count = 1;
    layout.keys[0] = {4, {{0, 30}, {30, 30}, {60, 30}, {90, pc::MAX_KEY_PATH_LENGTH - 90}}, true};
    std::string path = dir.at("wide.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), layout), 0);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    uint8_t record[200], key[256], back[200];
    for (int i = 0; i < 200; ++i) record[i] = static_cast<uint8_t>(i);
    uint16_t length = sizeof record;
    ASSERT_EQ(pc::engine_call(OP_INSERT, b.bytes, record, &length, key, 0), 0);
    length = sizeof back;
    ASSERT_EQ(pc::engine_call(OP_GET_EQUAL, b.bytes, back, &length, key, 0), 0);
    EXPECT_EQ(std::memcmp(back, record, sizeof record), 0);
    EXPECT_EQ(b.close(), 0);
}

TEST(EngineCreate, MissingDirectoryGivesStatus25) {
    TempDir dir;
    EXPECT_EQ(pc::engine_create(dir.at("no/dsklog.dbf").c_str(), catalog_file_layout()), 25);
    EXPECT_TRUE(directory_names(dir.path).empty());
}

// A disk that fills up while the file is being made: the half-made file is taken away again.
TEST(EngineCreate, FailureWhileWritingLeavesNothing) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        struct rlimit limit = {2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(pc::engine_create(path.c_str(), catalog_file_layout()));
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 25);
    EXPECT_TRUE(directory_names(dir.path).empty());
}

// WAL mode is what lets a reader and a writer in two processes work at once; it is set when the
// file is made, because Open changes nothing.
TEST(EngineCreate, FileIsInWalMode) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    std::string bytes = file_bytes(path);
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes[18], 2);  // file format write version: WAL
    EXPECT_EQ(bytes[19], 2);  // read version: WAL
    EXPECT_EQ(directory_names(dir.path), std::vector<std::string>{"dsklog.dbf"});
}

}  // namespace
