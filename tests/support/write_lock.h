// Another program holding a catalogue's write lock, as a writer in the middle of its work does:
// a process of its own with a write transaction open (a connection in the test's own process
// would be inherited by every child the test forks).
#pragma once
#include <sys/types.h>

#include <string>

class WriteLock {
public:
    // Holds the lock for `seconds`, or with 0 until release(); the lock is held on return.
    WriteLock(const std::string& path, unsigned seconds);
    ~WriteLock() { release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    // Ends the holder by a signal, not a pipe: a forked program would inherit a pipe's end.
    void release();

private:
    pid_t pid_ = -1;
};
