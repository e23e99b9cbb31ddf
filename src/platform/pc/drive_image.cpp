#include "platform/pc/drive_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/media/medium_path.h"
#include "platform/media/whole_io.h"

namespace pc {

namespace {

bool refused_write(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

bool no_disk(int error) {
    return error == ENOENT || error == ENOTDIR || error == EISDIR || error == ENXIO || error == ENODEV ||
           error == ENOMEDIUM;
}

// Reads of the file as stored, beneath the medium's layers.
bool read_at(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    return media::read_all(static_cast<DriveImage*>(context)->fd, offset, buffer, length);
}

}  // namespace

FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{.device = st.st_dev,
                        .inode = st.st_ino,
                        .size = static_cast<uint64_t>(st.st_size),
                        .modified_seconds = st.st_mtim.tv_sec,
                        .modified_nanoseconds = st.st_mtim.tv_nsec,
                        .changed_seconds = st.st_ctim.tv_sec,
                        .changed_nanoseconds = st.st_ctim.tv_nsec};
}

DriveImage::~DriveImage() { close_image(*this); }

void close_image(DriveImage& image) {
    if (image.fd >= 0) ::close(image.fd);
    image.fd = -1;
    image.medium = media::Medium{};
    end_watch(image.watch);
}

bool image_unchanged(const std::string& path, DriveImage& image, bool quick) {
    if (image.fd < 0) return false;
    // The events are taken before the look, so that a change after the look is reported next time.
    if (path_quiet(image.watch) && quick) return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && identity_of(st) == image.identity;
}

bool open_image(const std::string& drive_path, bool writing, DriveImage& image, CriticalError& error) {
    close_image(image);
    media::MediumPath named = media::split_medium_path(drive_path);
    const std::string& path = named.file;
    // Without blocking, so that a FIFO or a terminal named as a drive cannot stop the machine;
    // what was opened is then looked at through the descriptor, so a swap of the name cannot bite.
    image.fd = ::open(path.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (image.fd < 0) {
        int e = errno;
        error = no_disk(e) ? CriticalError::not_ready
                : writing && refused_write(e) ? CriticalError::write_protect
                                              : CriticalError::general_failure;
        return false;
    }
    struct stat st;
    bool looked = ::fstat(image.fd, &st) == 0;
    if (looked && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        error = CriticalError::not_ready;  // no disk can stand behind anything else
        close_image(image);
        return false;
    }
    int flags = looked ? ::fcntl(image.fd, F_GETFL) : -1;
    off_t end = ::lseek(image.fd, 0, SEEK_END);  // the size of a file and of a block device alike
    if (flags < 0 || ::fcntl(image.fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || end < 0) {
        error = CriticalError::general_failure;
        close_image(image);
        return false;
    }
    image.file_path = path;
    image.size = static_cast<uint64_t>(end);
    image.identity = identity_of(st);
    image.block_device = S_ISBLK(st.st_mode);
    // Watched from here on; a change since the descriptor was looked at shows in the path's file.
    if (!image.block_device && watch_path(path, image.watch) && !image_unchanged(path, image, false))
        end_watch(image.watch);
    std::string why;
    media::MediumStatus opened =
        media::open_medium(fat::ByteSource{read_at, &image, image.size}, named.selectors, media::Limits{}, image.medium, why);
    if (opened != media::MediumStatus::ok || (writing && image.medium.read_only)) {
        error = opened == media::MediumStatus::ok ? CriticalError::write_protect : CriticalError::general_failure;
        close_image(image);
        return false;
    }
    return true;
}

fat::ByteSource image_source(DriveImage& image) { return image.medium.source; }

bool write_image(DriveImage& image, uint64_t offset, const uint8_t* data, uint32_t length, CriticalError& error) {
    const media::Medium& m = image.medium;
    if (m.read_only) {
        error = CriticalError::write_protect;
        return false;
    }
    if (offset > m.source.size || length > m.source.size - offset) {
        error = CriticalError::general_failure;  // past the partition: another volume's bytes
        return false;
    }
    offset += m.file_offset;
    while (length > 0) {
        ssize_t n = ::pwrite(image.fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 && refused_write(errno) ? CriticalError::write_protect : CriticalError::general_failure;
            return false;
        }
        data += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint32_t>(n);
    }
    return true;
}

bool sync_image(DriveImage& image, CriticalError& error) {
    if (::fsync(image.fd) == 0) return true;
    error = errno == EROFS ? CriticalError::write_protect : CriticalError::general_failure;
    return false;
}

}  // namespace pc
