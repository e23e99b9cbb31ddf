// Who else may hold the file, and what the file system allows: a walk lets go of its snapshot
// when the program waits for the user, a writer waits for another's write lock only when asked
// and up to the bound, another program's SQLite file is left byte for byte as it was, a file
// that cannot be written is read, and a full disk is said to be full with nothing left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine_test_support.h"

namespace {

const std::vector<std::string> RECORDS = {"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK2", "D.TXT@DISK3"};

void make_catalogue(const std::string& path) {
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    for (const std::string& r : RECORDS) ASSERT_EQ(b.insert(r), 0);
    ASSERT_EQ(b.close(), 0);
}

int exec_sql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The busy column of a TRUNCATE checkpoint: 0 when no reader kept the log from being emptied.
int truncating_checkpoint(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr);
    int busy = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return busy;
}

class BusyBound : public testing::Test {
protected:
    void TearDown() override { unsetenv("DSKLOG_BUSY_WAIT"); }
};

TEST(EngineIdle, WalkLetsGoOfItsSnapshotAndGoesOnWhereItWas) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    make_catalogue(path);
    Block b;
    ASSERT_EQ(b.open(path), 0);
    std::string found;
    ASSERT_EQ(b.get(OP_GET_FIRST, KEY_LABEL, &found), 0);
    ASSERT_EQ(b.get(OP_GET_NEXT, KEY_LABEL, &found), 0);
    ASSERT_EQ(found, "B.TXT@DISK1");
    pc::engine_idle();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(exec_sql(other, "DELETE FROM records WHERE CAST(key0 AS TEXT) = 'DISK2      '"), SQLITE_OK);
    EXPECT_EQ(truncating_checkpoint(other), 0);
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    sqlite3_close(other);

    ASSERT_EQ(b.get(OP_GET_NEXT, KEY_LABEL, &found), 0);  // C was deleted meanwhile
    EXPECT_EQ(found, "D.TXT@DISK3");
    EXPECT_EQ(b.get(OP_GET_NEXT, KEY_LABEL, &found), 9);
    EXPECT_EQ(b.close(), 0);
}

// engine_peer keeping its transaction until told to go on.
struct Holder {
    int to_peer[2], from_peer[2];
    pid_t pid;
    explicit Holder(const std::string& path) {
        if (pipe(to_peer) != 0 || pipe(from_peer) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            dup2(to_peer[0], 0);
            dup2(from_peer[1], 1);
            execl(ENGINE_PEER_PATH, ENGINE_PEER_PATH, path.c_str(), "hold", "P.TXT@PEER", nullptr);
            _exit(127);
        }
        char line[16] = {};
        read(from_peer[0], line, sizeof line - 1);
        held = std::string(line) == "held 0\n";
    }
    bool held = false;
    void release() {
        if (write(to_peer[1], "\n", 1) != 1) std::abort();
    }
    // After release: the peer's exit status, the status of its End (or of what failed before it).
    int finish() {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Holder() {
        if (pid > 0) kill(pid, SIGKILL);
        if (pid > 0) waitpid(pid, nullptr, 0);
        for (int fd : {to_peer[0], to_peer[1], from_peer[0], from_peer[1]}) close(fd);
    }
};

TEST_F(BusyBound, BeginWaitsOnlyWhenAskedAndUpToTheBound) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    make_catalogue(path);
    setenv("DSKLOG_BUSY_WAIT", "0", 1);
    Block at_once;
    ASSERT_EQ(at_once.open(path), 0);
    setenv("DSKLOG_BUSY_WAIT", "120", 1);
    Block waiting;
    ASSERT_EQ(waiting.open(path), 0);

    Holder holder(path);
    ASSERT_TRUE(holder.held);
    EXPECT_EQ(waiting.call(OP_BEGIN_TRANSACTION), 85);                   // a plain Begin never waits
    EXPECT_EQ(at_once.call(OP_BEGIN_TRANSACTION + BIAS_WAIT), 85);       // a bound of nothing
    std::thread release([&] {
        sleep(2);
        holder.release();
    });
    EXPECT_EQ(waiting.call(OP_BEGIN_TRANSACTION + BIAS_WAIT), 0);  // waits for the holder's commit
    release.join();
    EXPECT_EQ(holder.finish(), 0);  // its End committed, and it has closed the file
    EXPECT_EQ(waiting.insert("X.TXT@MINE"), 0);
    EXPECT_EQ(waiting.call(OP_END_TRANSACTION), 0);
    EXPECT_EQ(at_once.close(), 0);
    EXPECT_EQ(waiting.close(), 0);
    std::vector<std::string> all = walk(path, KEY_LABEL);
    EXPECT_EQ(all.size(), RECORDS.size() + 2);
}

TEST_F(BusyBound, BoundComesFromTheEnvironment) {
    const std::pair<const char*, int> cases[] = {{nullptr, 60}, {"", 60}, {"5", 5}, {"0", 0}, {"x", 60},
                                                 {"-1", 60}, {"5s", 60}, {"99999999", 60}};
    for (const auto& [text, seconds] : cases) {
        if (text) setenv("DSKLOG_BUSY_WAIT", text, 1);
        else unsetenv("DSKLOG_BUSY_WAIT");
        EXPECT_EQ(pc::engine_busy_wait_seconds(), seconds) << (text ? text : "unset");
    }
}

// Another program's file in WAL mode with a log not yet checkpointed: that program was killed.
void foreign_file_with_pending_log(const std::string& path) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        exec_sql(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                     "CREATE TABLE people(name TEXT); INSERT INTO people VALUES ('Ada'), ('Alan');");
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
}

TEST(EngineForeignFile, PendingLogIsNeitherCheckpointedNorRemoved) {
    TempDir dir;
    std::string path = dir.at("app.sqlite");
    foreign_file_with_pending_log(path);
    std::string file = file_bytes(path), log = file_bytes(path + "-wal");
    Block b;
    EXPECT_EQ(b.open(path), 30);
    EXPECT_TRUE(file_bytes(path) == file);
    EXPECT_TRUE(file_bytes(path + "-wal") == log);
    RunResult stats = run_program(DSKUTIL_PATH, {"stats", "--catalog=" + path});
    EXPECT_EQ(stats.err, "dskutil stats: " + path + " is not a catalogue file; it was left as it is\n");
    EXPECT_TRUE(file_bytes(path) == file);
    EXPECT_TRUE(file_bytes(path + "-wal") == log);
}

// What a reader sees of a catalogue that cannot be written, and what a writer is told.
std::string read_and_try_to_write(const std::string& path) {
    Block b;
    std::string result = "open " + std::to_string(b.open(path));
    std::string found;
    result += " first " + std::to_string(b.get(OP_GET_FIRST, KEY_LABEL, &found)) + " " + found;
    result += " begin " + std::to_string(b.call(OP_BEGIN_TRANSACTION));
    result += " insert " + std::to_string(b.insert("X.TXT@MINE"));
    result += " delete " + std::to_string(b.call(OP_DELETE));
    b.close();
    return result;
}
const std::string READ_ONLY_SEEN = "open 0 first 0 A.TXT@DISK1 begin 46 insert 46 delete 46";

struct ReadOnlyCase {
    const char* name;
    mode_t file_mode, folder_mode;
    bool log_left;  // a -wal and -shm beside it, as a writer killed mid-way leaves them
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyCatalogue : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyCatalogue, IsReadAndRefusesWrites) {
    const ReadOnlyCase& c = GetParam();
    TempDir dir;
    std::string folder = dir.at("cat");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string path = folder + "/dsklog.dbf";
    make_catalogue(path);
    sqlite3* db = nullptr;  // a writer that keeps the file open: its log and index stay beside it
    if (c.log_left) {
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(exec_sql(db, "PRAGMA wal_autocheckpoint=0; UPDATE engine_meta SET next_id = next_id"), SQLITE_OK);
        ASSERT_TRUE(exists(path + "-wal") && exists(path + "-shm"));
        chmod((path + "-wal").c_str(), c.file_mode);
        chmod((path + "-shm").c_str(), c.file_mode);
    }
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), c.file_mode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    std::vector<std::string> names = directory_names(folder);
    std::string bytes = file_bytes(path);

    EXPECT_EQ(as_nobody([&] { return read_and_try_to_write(path); }), READ_ONLY_SEEN);
    if (c.folder_mode == 0555) {
        EXPECT_EQ(directory_names(folder), names);
    }
    EXPECT_TRUE(file_bytes(path) == bytes);
    chmod(folder.c_str(), 0755);
    sqlite3_close(db);
}

const ReadOnlyCase READ_ONLY_CASES[] = {
    {"ReadOnlyFile", 0444, 0777, false},
    {"ReadOnlyFolder", 0666, 0555, false},
    {"ReadOnlyFileAndFolder", 0444, 0555, false},
    {"ReadOnlyFolderWithALogLeft", 0444, 0555, true},
};

INSTANTIATE_TEST_SUITE_P(Engine, ReadOnlyCatalogue, testing::ValuesIn(READ_ONLY_CASES),
                         [](const testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.name; });

TEST(EngineMedium, ReadOnlyMountIsReadAndRefusesWrites) {
    SmallFileSystem medium("1m");
    if (!medium.mounted) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::string path = medium.at("dsklog.dbf");
    make_catalogue(path);
    ASSERT_TRUE(medium.make_read_only());
    EXPECT_EQ(read_and_try_to_write(path), READ_ONLY_SEEN);
    EXPECT_EQ(directory_names(medium.dir.path), std::vector<std::string>{"dsklog.dbf"});
}

TEST(EngineMedium, FullDiskIsSaidAndNothingIsLeftBeside) {
    SmallFileSystem medium("256k");
    if (!medium.mounted) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::string path = medium.at("dsklog.dbf");
    make_catalogue(path);
    medium.fill();
    std::string bytes = file_bytes(path);
    Block b;
    EXPECT_EQ(b.open(path), 18);
    EXPECT_EQ(directory_names(medium.dir.path), (std::vector<std::string>{"dsklog.dbf", "filler"}));
    EXPECT_TRUE(file_bytes(path) == bytes);
    RunResult stats = run_program(DSKUTIL_PATH, {"stats", "--catalog=" + path});
    EXPECT_EQ(stats.err, "dskutil stats: cannot open the catalogue " + path + ": the disk is full\n");
    EXPECT_EQ(directory_names(medium.dir.path), (std::vector<std::string>{"dsklog.dbf", "filler"}));
}

}  // namespace
