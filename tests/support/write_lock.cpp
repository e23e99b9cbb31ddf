/*
 * Forks a child that opens an SQLite database, begins a write transaction and then sleeps with it
 * open. The child reports through a pipe whether it got the lock, and the constructor waits for
 * that byte.
 */
#include "write_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

WriteLock::WriteLock(const std::string& path, unsigned seconds) {
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe for the lock holder";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        sqlite3* db = nullptr;
        bool locked = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        char byte = locked ? 'L' : 'F';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        if (seconds > 0) {
            sleep(seconds);
        } else {
            pause();
        }
        _exit(0);  // the transaction goes with the process
    }
    // With this end closed, a child that dies early makes the read return 0 instead of blocking.
    close(ready[1]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1 || byte != 'L') ADD_FAILURE() << "the lock on " << path << " was not taken";
    close(ready[0]);
}

void WriteLock::release() {
    // Makes a second call harmless, and keeps kill from getting -1, which would signal every
    // process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
