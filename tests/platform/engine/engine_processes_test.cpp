// One catalogue file used by two processes at once: a writer that keeps its transaction makes the
// other process's writes fail with 85 after the bound, a walk that stays open holds off no
// writer, and the file stays whole throughout, also when the writer dies mid-transaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine_test_support.h"

namespace {

// engine_peer running in the background, with a pipe to its stdin and one from its stdout.
struct Peer {
    // Above 0 only while there is a child to wait for; the destructor goes by this.
    pid_t pid = -1;
    int to_peer = -1;
    FILE* from_peer = nullptr;

    // Returns nothing because the ASSERT macros need a void function. A caller that has to know
    // the peer is ready waits for its first line.
    void start(const std::vector<std::string>& args) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Were the child to keep the writing end of its own stdin pipe, it would not see the
            // end of input when the test closes its side.
            close(in[1]);
            close(out[0]);
            exec_program(ENGINE_PEER_PATH, args);
        }
        // The parent gives up the child's ends. With its own copy of out[1] open, read_line would
        // hang after the peer's death instead of meeting the end of the output.
        close(in[0]);
        close(out[1]);
        to_peer = in[1];
        // The stream now owns the descriptor, so fclose is what closes it.
        from_peer = fdopen(out[0], "r");
    }
    // Blocks until a line or the end of the output, which gives an empty string. The newline is
    // kept, hence "held 0\n" in the tests.
    std::string read_line() {
        char line[64] = {};
        return std::fgets(line, sizeof line, from_peer) ? line : "";
    }
    // The peer waits in fgets; the newline lets it go on to End and Close.
    void go_on() { ASSERT_EQ(write(to_peer, "\n", 1), 1); }
    // Gives -1 for a peer ended by a signal. Clearing pid keeps the destructor from signalling a
    // process that is already reaped.
    int wait_exit() {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        pid = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    // A test that stops early leaves the peer waiting with its transaction open, so it is killed
    // and reaped here.
    ~Peer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (to_peer >= 0) close(to_peer);
        if (from_peer) fclose(from_peer);
    }
};

// Reads through a connection of its own, apart from the engine. A whole file gives "ok", a damaged
// one its messages run together, and one that cannot be opened an empty string.
std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

class TwoProcesses : public testing::Test {
protected:
    // Has to stand before `path`, whose initializer uses it.
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    void SetUp() override {
        ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
        Block b;
        ASSERT_EQ(b.open(path), 0);
        for (const char* r : {"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK2"}) ASSERT_EQ(b.insert(r), 0);
        ASSERT_EQ(b.close(), 0);
    }
};

TEST_F(TwoProcesses, WriterKeepingItsTransactionMakesOtherWritesBusy) {
    Peer peer;
    peer.start({path, "hold", "P.TXT@PEER"});
    // Waiting for this line makes sure the peer has inserted inside its transaction before the
    // test tries to write.
    ASSERT_EQ(peer.read_line(), "held 0\n");

    setenv("DSKLOG_BUSY_WAIT", "1", 1);  // a write waits this long for the lock
    Block b;
    ASSERT_EQ(b.open(path), 0);
    unsetenv("DSKLOG_BUSY_WAIT");
    std::string found;
    EXPECT_EQ(b.get(OP_GET_FIRST, KEY_LABEL, &found), 0);  // reading goes on meanwhile
    EXPECT_EQ(found, "A.TXT@DISK1");
    EXPECT_EQ(b.get(OP_GET_EQUAL, KEY_LABEL, &found, label_key("PEER")), 4);  // not committed yet
    EXPECT_EQ(b.insert("X.TXT@MINE"), 85);
    // Begin is refused as well, so a transaction meets the lock at its start and not at its first
    // write.
    EXPECT_EQ(b.call(OP_BEGIN_TRANSACTION), 85);
    EXPECT_EQ(integrity(path), "ok");

    peer.go_on();
    EXPECT_EQ(peer.wait_exit(), 0);
    // The same block writes after its refusals, without a new open.
    EXPECT_EQ(b.insert("X.TXT@MINE"), 0);
    EXPECT_EQ(b.close(), 0);
    EXPECT_EQ(integrity(path), "ok");
    EXPECT_EQ(walk(path), (std::vector<std::string>{"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK2", "P.TXT@PEER",
                                                     "X.TXT@MINE"}));
}

TEST_F(TwoProcesses, WalkLeftOpenHoldsOffNoWriter) {
    Block b;
    ASSERT_EQ(b.open(path), 0);
    std::string found;
    ASSERT_EQ(b.get(OP_GET_FIRST, KEY_LABEL, &found), 0);  // the walk's statement stays open
    // The peer has finished by the time its exit code is here, so its insert falls between the two
    // Gets of the walk.
    RunResult other = run_program(ENGINE_PEER_PATH, {path, "insert", "P.TXT@PEER"});
    EXPECT_EQ(other.exit_code, 0);
    ASSERT_EQ(b.get(OP_GET_NEXT, KEY_LABEL, &found), 0);
    EXPECT_EQ(found, "B.TXT@DISK1");
    EXPECT_EQ(b.close(), 0);
    EXPECT_EQ(integrity(path), "ok");
    EXPECT_EQ(walk(path, KEY_LABEL),
              (std::vector<std::string>{"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK2", "P.TXT@PEER"}));
}

TEST_F(TwoProcesses, WriterDyingInItsTransactionLeavesTheFileWhole) {
    Peer peer;
    peer.start({path, "hold", "P.TXT@PEER"});
    ASSERT_EQ(peer.read_line(), "held 0\n");
    kill(peer.pid, SIGKILL);
    // Waits until the process is really gone, so that its locks are released before the file is
    // opened.
    peer.wait_exit();

    Block b;
    ASSERT_EQ(b.open(path), 0);
    EXPECT_EQ(b.insert("X.TXT@MINE"), 0);
    EXPECT_EQ(b.close(), 0);
    EXPECT_EQ(integrity(path), "ok");
    // P.TXT@PEER was never committed, so it must be missing, while the three earlier records and
    // the new one are there.
    EXPECT_EQ(walk(path), (std::vector<std::string>{"A.TXT@DISK1", "B.TXT@DISK1", "C.TXT@DISK2", "X.TXT@MINE"}));
}

}  // namespace
