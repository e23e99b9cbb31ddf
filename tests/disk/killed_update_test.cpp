// The real program in tmux, killed with SIGKILL while F2 replaces the records of a big directory:
// the catalogue afterwards holds the disk exactly as before the update.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "disk_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int FILES = 3000;

// True while another process holds the catalogue's write lock, which the program takes with
// Begin Transaction and keeps until End or Abort.
bool write_locked(sqlite3* db) {
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc == SQLITE_BUSY;
}

TEST(KilledUpdate, LeavesTheDiskAsItWasCatalogued) {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf"), image = dir.at("big.img");
    ImageRecipe layout{"BIGDISK", {}, "-F 32", 65536};
    for (int i = 0; i < FILES; ++i) layout.entries.push_back({"F" + std::to_string(10000 + i) + ".DAT", 0, ""});
    make_image(image, layout);
    make_catalog(catalog);
    ASSERT_EQ(run_dsklog(dir, "F1 F10", image).error, "");
    std::vector<std::string> before = contents(read_catalog(catalog));
    ASSERT_EQ(before.size(), static_cast<size_t>(FILES));
    ASSERT_EQ(shell_status("mdel -i " + image + " ::F10000.DAT"), 0);  // so that F2 would change the records

    // How long a whole F2 takes here, on copies: the kill comes a quarter of that time after F2
    // began to write, late enough for a catalogue written record by record to show it, early
    // enough to be inside the update even when this run goes faster than the measured one.
    TempDir copy;
    std::filesystem::copy_file(catalog, copy.at("dsklog.dbf"));
    std::filesystem::copy_file(image, copy.at("big.img"));
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run_dsklog(copy, "F2 F10", copy.at("big.img")).error, "");
    auto kill_delay = (std::chrono::steady_clock::now() - started) / 4;

    std::string tmux = "tmux -S " + dir.at("tmux.sock") + " ";
    ASSERT_EQ(shell_status(tmux + "new-session -d -s killed -x 80 -y 25 'cd " + dir.path + " && exec " DSKLOG_BINARY
                           " --drive=A:" + image + "'"),
              0);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (shell(tmux + "capture-pane -p -t killed").find("F10 - Exit") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the menu never showed";
        std::this_thread::sleep_for(50ms);
    }
    pid_t program = std::stoi(shell(tmux + "display -p -t killed '#{pane_pid}'"));

    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open_v2(catalog.c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(shell_status(tmux + "send-keys -t killed F2"), 0);
    bool writing = false;
    deadline = std::chrono::steady_clock::now() + 60s;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        writing = write_locked(probe);
        if (!writing) std::this_thread::sleep_for(1ms);
    }
    sqlite3_close(probe);
    std::this_thread::sleep_for(kill_delay);
    bool killed = writing && ::kill(program, SIGKILL) == 0;
    while (::kill(program, 0) == 0) std::this_thread::sleep_for(10ms);
    shell_status(tmux + "kill-server");
    ASSERT_TRUE(killed) << "F2 never took the catalogue's write lock";

    EXPECT_EQ(contents(read_catalog(catalog)), before);
    // Run to its end, the same F2 does change the catalogue: the kill came in the middle.
    ASSERT_EQ(run_dsklog(dir, "F2 F10", image).error, "");
    EXPECT_EQ(read_catalog(catalog).size(), static_cast<size_t>(FILES - 1));
}

}  // namespace
