/*
 * Keeps runs of bytes in one temporary file that the first append creates. Appends follow the
 * descriptor's own position, while each reader passes pread an offset of its own, so many runs can
 * be read side by side through one descriptor. A reader holds a pointer to its SpillFile, which
 * must therefore outlive it and stay where it is.
 */
#include "find_spill.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

std::string failed(const char* what, const std::string& dir, int code) {
    return std::string("a temporary file ") + what + " in " + dir + ": " + std::strerror(code);
}

bool make(SpillFile& file, std::string& error) {
    std::string dir = folder();
    file.fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A kernel that does not know O_TMPFILE sees a directory opened for writing and answers
    // EISDIR.
    if (file.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {  // a file system without unnamed files
        std::string path = dir + "/dskutil-XXXXXX";
        file.fd = mkostemp(path.data(), O_CLOEXEC);
        if (file.fd >= 0) unlink(path.c_str());
    }
    if (file.fd < 0) error = failed("could not be made", dir, errno);
    return file.fd >= 0;
}

// write() with SIGXFSZ held back on this thread: past the file size limit it fails with EFBIG,
// and the signal it raised is taken here rather than ending the process.
ssize_t write_held(int fd, const void* bytes, size_t size) {
    sigset_t xfsz, old;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz, &old);
    ssize_t n = write(fd, bytes, size);
    int code = errno;
    // The blocked signal is still pending and would be delivered once the old mask returns, so it
    // is consumed first, with a zero timeout that never waits. If the caller had SIGXFSZ blocked
    // already, it is left pending.
    if (n < 0 && code == EFBIG && !sigismember(&old, SIGXFSZ)) {
        timespec now{};
        sigtimedwait(&xfsz, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = code;
    return n;
}

}  // namespace

SpillFile::~SpillFile() {
    if (fd >= 0) close(fd);
}

bool spill_append(SpillFile& file, const void* bytes, size_t size, std::string& error) {
    if (file.fd < 0 && !make(file, error)) return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t n = write_held(file.fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        if (n <= 0) {
            error = failed("could not be written", folder(), n < 0 ? errno : ENOSPC);
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
        file.size += static_cast<uint64_t>(n);
    }
    return true;
}

SpillReader spill_reader(const SpillFile& file, uint64_t begin, uint64_t end, size_t room) {
    SpillReader reader;
    reader.file = &file;
    reader.at = begin;
    reader.end = end;
    reader.buffer.resize(room);
    return reader;
}

const uint8_t* spill_read(SpillReader& r, size_t size, std::string& error) {
    // Unread bytes move to the front before the refill, so an item is handed out in one piece.
    // With a 64-byte buffer and 24-byte items, the 16 bytes left after two items are kept and up
    // to 48 more are read, never past the run's end.
    if (r.filled - r.used < size) {
        size_t left = r.filled - r.used;
        std::memmove(r.buffer.data(), r.buffer.data() + r.used, left);
        r.used = 0;
        r.filled = left;
        size_t want = static_cast<size_t>(std::min<uint64_t>(r.buffer.size() - left, r.end - r.at));
        while (want > 0) {
            ssize_t n = pread(r.file->fd, r.buffer.data() + r.filled, want, static_cast<off_t>(r.at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = failed("could not be read back", folder(), n < 0 ? errno : EIO);
                return nullptr;
            }
            r.filled += static_cast<size_t>(n);
            r.at += static_cast<uint64_t>(n);
            want -= static_cast<size_t>(n);
        }
        if (r.filled < size) {  // the run's end; a piece of an item is a file that changed under us
            error = r.filled == 0 ? "" : failed("was cut short", folder(), EIO);
            return nullptr;
        }
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.buffer.data()) + r.used;
    r.used += size;
    return bytes;
}
