// Whole writes and positioned whole reads on a descriptor, through short counts and EINTR (the
// floppy image reader's reply, images and devices read by the drives and by dskutil). A failed
// call leaves errno as the system call set it; a read past the end fails with errno unchanged.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace pc::media {

inline bool write_all(int fd, const uint8_t* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool read_all(int fd, uint64_t offset, uint8_t* into, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace pc::media
