// F9 on the headless PC: where the help file is found, and how it is paged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include "report_fixture.h"

namespace {

using namespace report_test;
namespace fs = std::filesystem;

std::string padded(std::string text) {
    text.resize(78, ' ');
    return text;
}

const char* const page_prompt = "Press Esc to quit, Space to continue..";
const char* const last_prompt = "Press any key to continue..";

// The help window's interior row r is screen row r + 1; rows 1 to 21 hold `rows` and blanks.
void expect_help_page(const pc::Screen& screen, const std::vector<std::string>& rows, const std::string& prompt) {
    for (int row = 1; row <= 21; ++row)
        EXPECT_EQ(text_at(screen, row + 1, 2, 78), padded(size_t(row) <= rows.size() ? rows[row - 1] : ""))
            << "row " << row;
    EXPECT_EQ(text_at(screen, 23, 2, 78), padded(prompt));
    EXPECT_EQ(screen.attr_at(2, 2), 0x07);  // a new window's attribute, no colours of its own
}

bool shows_not_found_box(const pc::Screen& screen) {
    return text_at(screen, 20, 2, 30) == "Help file not found in default" &&
           text_at(screen, 21, 2, 25) == "or Environment directory." &&
           text_at(screen, 23, 2, 28) == "Press any key to continue...";
}

// Where DSKLOG points: at a directory that holds a help file of its own, written in ways that
// find it or not.
enum class Environment { unset, with_slash, without_slash, name_of_100_bytes, name_of_101_bytes };

struct PlaceCase {
    const char* what;
    bool in_current_directory;
    Environment environment;
    const char* shown;  // the first line shown; nullptr when the not-found box shows
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.what; }

class HelpFilePlace : public testing::TestWithParam<PlaceCase> {};

// A directory under `base` whose path, with a trailing slash and "dsklog.hlp", is `length` characters.
fs::path directory_named_in(const fs::path& base, size_t length) {
    size_t padding = length - std::string("dsklog.hlp").size() - base.string().size() - 2;
    return base / std::string(padding, 'd');
}

TEST_P(HelpFilePlace, IsTheCurrentDirectoryThenDsklog) {
    const PlaceCase& c = GetParam();
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", {});
    if (c.in_current_directory) write_file(dir.path / "dsklog.hlp", "from the current directory\n");
    fs::path other = dir.path / "help";
    switch (c.environment) {
    case Environment::name_of_100_bytes: other = directory_named_in(dir.path, 99); break;
    case Environment::name_of_101_bytes: other = directory_named_in(dir.path, 100); break;
    default: break;
    }
    fs::create_directory(other);
    write_file(other / "dsklog.hlp", "from DSKLOG\n");
    std::optional<std::string> dsklog;
    if (c.environment == Environment::without_slash) dsklog = other.string();
    else if (c.environment != Environment::unset) dsklog = other.string() + "/";
    if (c.environment == Environment::name_of_100_bytes) {
        ASSERT_EQ(dsklog->size(), 89u);
    }
    if (c.environment == Environment::name_of_101_bytes) {
        ASSERT_EQ(dsklog->size(), 90u);
    }

    // The catalogue stays in the current directory whatever DSKLOG says.
    pc::HeadlessResult run = run_dsklog(dir.path, "F9 Space F10", dsklog, {"-cdsklog.dbf"});
    ASSERT_EQ(run.key_waits.size(), 3u);
    if (c.shown) expect_help_page(run.key_waits[1], {c.shown}, last_prompt);
    else EXPECT_TRUE(shows_not_found_box(run.key_waits[1])) << run.key_waits[1].text();
    EXPECT_EQ(run.key_waits[2].text(), run.key_waits[0].text());
}

INSTANTIATE_TEST_SUITE_P(
    Places, HelpFilePlace,
    testing::Values(
        PlaceCase{"the current directory comes first", true, Environment::with_slash, "from the current directory"},
        PlaceCase{"then the DSKLOG directory", false, Environment::with_slash, "from DSKLOG"},
        PlaceCase{"neither place", false, Environment::unset, nullptr},
        PlaceCase{"DSKLOG is joined without a separator", false, Environment::without_slash, nullptr},
        PlaceCase{"a joined name that just fits the buffer", false, Environment::name_of_100_bytes, "from DSKLOG"},
        PlaceCase{"a DSKLOG too long for the buffer", false, Environment::name_of_101_bytes, nullptr}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::to_string(info.index); });

// What stands at one of the two places under the name dsklog.hlp.
enum class Kind { regular, fifo, directory, link_to_regular };

void make_help_named(const fs::path& path, Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::regular: write_file(path, text); break;
    case Kind::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::directory: fs::create_directory(path); break;
    case Kind::link_to_regular:
        write_file(path.parent_path() / "real.hlp", text);
        fs::create_symlink("real.hlp", path);
        break;
    }
}

// While it lives, opens every FIFO in `fifos` for writing whenever a reader waits on it, and
// closes it again at once: a viewer that opened one blocking reads it as an empty file instead of
// hanging the test. A process of its own, not a thread: the program's run forks, and a fork
// beside a running thread may inherit a lock that thread held.
class FifoReleaser {
public:
    explicit FifoReleaser(const std::vector<fs::path>& fifos) {
        pid_ = fork();
        if (pid_ != 0) return;
        for (;;) {
            for (const fs::path& fifo : fifos) {
                int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) close(fd);
            }
            usleep(10000);
        }
    }
    ~FifoReleaser() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    FifoReleaser(const FifoReleaser&) = delete;
    FifoReleaser& operator=(const FifoReleaser&) = delete;

private:
    pid_t pid_ = -1;
};

struct KindCase {
    const char* what;
    Kind current;  // in the working directory
    Kind other;    // under DSKLOG
    const char* shown;  // the first line shown; nullptr when the not-found box shows
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.what; }

class HelpFileKind : public testing::TestWithParam<KindCase> {};

TEST_P(HelpFileKind, OnlyARegularFileIsFound) {
    const KindCase& c = GetParam();
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", {});
    fs::path other = dir.path / "help";
    fs::create_directory(other);
    make_help_named(dir.path / "dsklog.hlp", c.current, "from the current directory\n");
    make_help_named(other / "dsklog.hlp", c.other, "from DSKLOG\n");
    FifoReleaser releaser({dir.path / "dsklog.hlp", other / "dsklog.hlp"});
    pc::HeadlessResult run = run_dsklog(dir.path, "F9 Space F10", other.string() + "/", {"-cdsklog.dbf"});
    ASSERT_EQ(run.key_waits.size(), 3u);
    if (c.shown) expect_help_page(run.key_waits[1], {c.shown}, last_prompt);
    else EXPECT_TRUE(shows_not_found_box(run.key_waits[1])) << run.key_waits[1].text();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HelpFileKind,
    testing::Values(KindCase{"a FIFO here: DSKLOG's file", Kind::fifo, Kind::regular, "from DSKLOG"},
                    KindCase{"a directory here: DSKLOG's file", Kind::directory, Kind::regular, "from DSKLOG"},
                    KindCase{"a FIFO and a directory: not found", Kind::fifo, Kind::directory, nullptr},
                    KindCase{"a directory and a FIFO: not found", Kind::directory, Kind::fifo, nullptr},
                    KindCase{"a link to a file here is that file", Kind::link_to_regular, Kind::regular,
                             "from the current directory"}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::to_string(info.index); });

std::vector<std::string> numbered_lines(int first, int end) {
    std::vector<std::string> lines;
    for (int i = first; i < end; ++i) lines.push_back("Line " + std::to_string(i));
    return lines;
}

std::string file_of(const std::vector<std::string>& lines, const char* line_end = "\n") {
    std::string text;
    for (const std::string& line : lines) text += line + line_end;
    return text;
}

struct Page {
    std::vector<std::string> rows;
    const char* prompt;
};

struct PagingCase {
    const char* what;
    std::string file;
    std::string keys;         // after F9; the menu follows
    std::vector<Page> pages;  // the screen at each key wait of the viewer
};

void PrintTo(const PagingCase& c, std::ostream* out) { *out << c.what; }

const std::string long_line = std::string(77, 'a') + std::string(23, 'b');
const std::string line_of_77 = std::string(77, 'c');

class HelpPaging : public testing::TestWithParam<PagingCase> {};

TEST_P(HelpPaging, ShowsTwentyLinesAPage) {
    const PagingCase& c = GetParam();
    ScratchDirectory dir;
    create_catalog(dir.path / "dsklog.dbf", {});
    write_file(dir.path / "dsklog.hlp", c.file);
    pc::HeadlessResult run = run_dsklog(dir.path, "F9 " + c.keys + " F10");
    ASSERT_EQ(run.key_waits.size(), c.pages.size() + 2);
    for (size_t i = 0; i < c.pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        expect_help_page(run.key_waits[1 + i], c.pages[i].rows, c.pages[i].prompt);
    }
    EXPECT_EQ(run.key_waits.back().text(), run.key_waits[0].text());
}

std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HelpPaging,
    testing::Values(
        PagingCase{"an empty file shows no prompt", "", "", {}},
        PagingCase{"exactly 20 lines end with the page prompt",
                   file_of(numbered_lines(1, 21)),
                   "Space",
                   {{numbered_lines(1, 21), page_prompt}}},
        PagingCase{"21 lines go on to a second page on any key",
                   file_of(numbered_lines(1, 22)),
                   "\"x\" Space",
                   {{numbered_lines(1, 21), page_prompt}, {{"Line 21"}, last_prompt}}},
        PagingCase{"a 100-character line counts twice",
                   file_of(with({long_line}, numbered_lines(1, 19))),
                   "Space",
                   // The second piece goes on where the first ended, in the last column.
                   {{with({long_line.substr(0, 78), long_line.substr(78)}, numbered_lines(1, 19)), page_prompt}}},
        PagingCase{"Esc at a page prompt ends at once", file_of(numbered_lines(1, 46)), "Esc",
                   {{numbered_lines(1, 21), page_prompt}}},
        PagingCase{"a 77-character line and its CR LF count once",
                   file_of(std::vector<std::string>(20, line_of_77), "\r\n"),
                   "Space",
                   {{std::vector<std::string>(20, line_of_77), page_prompt}}},
        PagingCase{"Ctrl-Z ends the file", "one\r\ntwo\x1athree\r\nfour\r\n", "Space",
                   {{{"one", "two"}, last_prompt}}}),
    [](const testing::TestParamInfo<PagingCase>& info) { return std::to_string(info.index); });

}  // namespace
