#include "platform/pc/file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace pc {

namespace {

constexpr int TEMPORARY_COUNT = 100;  // two digits after the stem
constexpr int MAX_LINK_HOPS = 40;     // as the kernel allows, so a loop of links ends
constexpr mode_t MODE_BITS = 07777;
constexpr mode_t NEW_FILE_MODE = 0666;  // less the umask, as the streams create a file

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory part of `path` with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that `name` stands for: the end of its chain of symbolic links, which need not exist
// (a dangling link names the file to create). False for a loop or an unreadable link.
bool resolve_links(const char* name, std::string& target) {
    target = name;
    for (int hop = 0;; ++hop) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        if (hop == MAX_LINK_HOPS) return false;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) == sizeof link) return false;
        std::string next(link, static_cast<size_t>(length));
        target = next[0] == '/' ? next : directory_of(target) + next;
    }
}

std::string temporary_name(const std::string& directory, const char* stem, int number) {
    char digits[3] = {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), '\0'};
    return directory + stem + digits;
}

// Removes the temporary at `path` when nothing holds its lock: the program that wrote it has
// ended without renaming it. Links and other kinds of file are never ours and stay.
void remove_if_stale(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && same_file(held, named))
        unlink(path.c_str());
    close(fd);
}

// A new temporary in `directory`, locked; -1 when none could be made.
int create_temporary(const std::string& directory, const char* stem, std::string& name) {
    for (int number = 0; number < TEMPORARY_COUNT; ++number) {
        name = temporary_name(directory, stem, number);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Only a sweep of stale temporaries can hold the lock of a file just made, and only for a
        // moment; if it removed the file meanwhile, the name is taken again by the next one.
        // Where the file system has no locks the file is written unlocked: no sweep can then
        // prove it stale either.
        int result;
        do result = flock(fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        bool locked = result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
        struct stat held, named;
        if (locked && fstat(fd, &held) == 0 && lstat(name.c_str(), &named) == 0 && same_file(held, named))
            return fd;
        close(fd);
    }
    return -1;
}

// The mode and, where we may, the owner of the file being replaced.
void copy_mode_and_owner(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not ours to give away: the new file stays ours, in our group.
    }
    fchmod(fd, old.st_mode & MODE_BITS);
}

}  // namespace

std::FILE* open_regular_file(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    std::FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, 0) == 0) file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

bool replacement_begin(const char* name, const char* stem, Replacement& replacement) {
    replacement = Replacement{};
    if (!resolve_links(name, replacement.target)) return false;
    struct stat old;
    bool exists = stat(replacement.target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;
    // A plain rewrite could not open it for writing: a read-only file, a directory. A FIFO or a
    // device is not a file to replace.
    if (exists && (!S_ISREG(old.st_mode) || access(replacement.target.c_str(), W_OK) != 0)) return false;

    std::string directory = directory_of(replacement.target);
    for (int number = 0; number < TEMPORARY_COUNT; ++number) remove_if_stale(temporary_name(directory, stem, number));
    int fd = create_temporary(directory, stem, replacement.temporary);
    if (fd < 0) return false;
    if (exists) copy_mode_and_owner(fd, old);
    // The stream writes through its own descriptor, so closing it reports a failed write while
    // the lock stays held until the rename.
    int stream_fd = dup(fd);
    replacement.file = stream_fd < 0 ? nullptr : fdopen(stream_fd, "wb");
    if (!replacement.file) {
        if (stream_fd >= 0) close(stream_fd);
        unlink(replacement.temporary.c_str());
        close(fd);
        return false;
    }
    replacement.lock = fd;
    return true;
}

bool replacement_finish(Replacement& replacement, bool complete) {
    complete = std::fflush(replacement.file) == 0 && !std::ferror(replacement.file) && complete;
    complete = std::fclose(replacement.file) == 0 && complete;
    replacement.file = nullptr;
    bool replaced = complete && std::rename(replacement.temporary.c_str(), replacement.target.c_str()) == 0;
    if (!replaced) unlink(replacement.temporary.c_str());
    close(replacement.lock);
    replacement.lock = -1;
    return replaced;
}

}  // namespace pc
