#include "platform/media/floppy_container.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/media/unpack.h"
#include "platform/media/whole_io.h"

namespace pc::media {

namespace {

constexpr const char* READER_VARIABLE = "DSKLOG_FLOPPY_READER";
constexpr const char* INSTALLED_READER = "../libexec/dsklog/floppy-reader";  // from the program's folder
constexpr const char* BUILT_READER = DSKLOG_FLOPPY_READER_BUILT;             // given by the build
constexpr const char* BUILD_TREE = DSKLOG_BUILD_TREE;  // only programs in it take the built reader
// The reader ends itself past floppy_reply::SECONDS; it is ended past this.
constexpr auto READER_BOUND = std::chrono::seconds(floppy_reply::SECONDS + 5);

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// An installed program runs the reader installed beside it, never one at the path its build
// had: that folder may be gone, and anyone may have made it again.
std::string reader_path() {
    if (const char* path = std::getenv(READER_VARIABLE); path != nullptr && *path != '\0') return path;
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe) return INSTALLED_READER;
    std::string program(exe, static_cast<size_t>(n));
    std::string installed = program.substr(0, program.rfind('/') + 1) + INSTALLED_READER;
    std::string tree = std::string(BUILD_TREE) + "/";
    bool built_here = program.compare(0, tree.size(), tree) == 0;
    return built_here && ::access(installed.c_str(), X_OK) != 0 ? BUILT_READER : installed;
}

// An anonymous memory file above the standard descriptors, so that making it the reader's
// standard input or output is a real copy, which drops close-on-exec.
int memory_file(const char* name) {
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = above;
    }
    return fd;
}

// posix_spawn, never fork: this process may have threads, and a forked child of one may call
// nothing that takes a lock (malloc, libdsk) before it execs. The reader gets the two memory
// files, /dev/null for its errors, no other descriptor, no environment, every signal at its
// default and none blocked. 0, or the error.
int spawn_reader(const std::string& path, char* const argv[], int in, int out, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int e = posix_spawn_file_actions_init(&actions); e != 0) return e;
    if (int e = posix_spawnattr_init(&attributes); e != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return e;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int e = posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (e == 0) e = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (e == 0) e = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (e == 0) e = posix_spawnattr_setsigmask(&attributes, &none);
    if (e == 0) e = posix_spawnattr_setsigdefault(&attributes, &all);
    if (e == 0) e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* no_environment[] = {nullptr};
    if (e == 0) e = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, no_environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return e;
}

// Waits for the reader alone (dskutil has children of its own), ending it past READER_BOUND.
// Where the kernel gives no process descriptor to wait on with a bound, the reader's own alarm
// bounds the wait.
bool wait_for_reader(pid_t pid, int& status, bool& ended_here) {
    ended_here = false;
    Descriptor process{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    if (process.fd >= 0) {
        auto deadline = std::chrono::steady_clock::now() + READER_BOUND;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd exited{process.fd, POLLIN, 0};
            int ready = left.count() > 0 ? ::poll(&exited, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                ::kill(pid, SIGKILL);  // not yet waited for, so the pid is still the reader's
                ended_here = true;
            }
            break;
        }
    }
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

std::string reader_failure(const std::string& path, int status, bool ended_here) {
    if (ended_here || (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM))
        return "libdsk took too long over the container";
    if (WIFEXITED(status) && WEXITSTATUS(status) == floppy_reply::NOT_STARTED)
        return "the floppy image reader " + path + " could not be started";
    return "libdsk failed on the container (it is damaged)";
}

// The reply the reader wrote into `reply`, read with the limit held again; false, with `why`,
// for a refusal or a reply that is not whole.
bool read_reply(int reply, const Limits& limits, DecodedFloppy& floppy, std::string& why) {
    using namespace floppy_reply;
    const char* not_whole = "the container's sectors could not be read back";
    uint8_t header[HEADER];
    struct stat st;
    if (::fstat(reply, &st) != 0 || !read_all(reply, 0, header, sizeof header)) {
        why = not_whole;
        return false;
    }
    uint32_t reason_length = std::min(get(header, REASON_LENGTH), MAX_REASON);
    uint64_t image_at = uint64_t{HEADER} + reason_length;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    std::string reason(reason_length, '\0');
    if (size < image_at || !read_all(reply, HEADER, reinterpret_cast<uint8_t*>(reason.data()), reason_length)) {
        why = not_whole;
        return false;
    }
    uint32_t outcome = get(header, OUTCOME);
    if (outcome == TOO_BIG || (outcome == DECODED && size - image_at > limits.container_bytes)) {
        why = "a floppy image container of more than " + size_text(limits.container_bytes);
        return false;
    }
    if (outcome != DECODED) {
        why = reason;
        return false;
    }
    floppy.missing_sectors = get(header, MISSING);
    floppy.image.resize(size - image_at);
    if (!read_all(reply, image_at, floppy.image.data(), floppy.image.size())) {
        floppy = DecodedFloppy{};
        why = not_whole;
        return false;
    }
    return true;
}

}  // namespace

bool decode_floppy_container(const std::vector<uint8_t>& container, ContentKind kind, const Limits& limits,
                             DecodedFloppy& floppy, std::string& why) {
    floppy = DecodedFloppy{};
    const char* driver_name = libdsk_driver(kind);
    if (driver_name == nullptr) {
        why = "not a floppy image container";
        return false;
    }
    if (container.size() > limits.container_bytes) {
        why = "a floppy image container past " + size_text(limits.container_bytes);
        return false;
    }
    Descriptor in{memory_file("floppy-container")}, out{memory_file("floppy-image")};
    // The reader's standard input starts at the container's first byte.
    if (in.fd < 0 || out.fd < 0 || !write_all(in.fd, container.data(), container.size()) ||
        ::lseek(in.fd, 0, SEEK_SET) != 0) {
        why = std::string("the container could not be held in memory: ") + std::strerror(errno);
        return false;
    }
    std::string path = reader_path();
    std::string max_image_bytes = std::to_string(limits.container_bytes);
    std::string driver = driver_name;
    char* argv[floppy_reply::ARGUMENTS + 1] = {};
    argv[0] = const_cast<char*>("floppy-reader");
    argv[floppy_reply::DRIVER] = driver.data();
    argv[floppy_reply::MAX_IMAGE_BYTES] = max_image_bytes.data();
    pid_t pid = -1;
    if (int e = spawn_reader(path, argv, in.fd, out.fd, pid); e != 0) {
        why = "the floppy image reader " + path + " could not be started: " + std::strerror(e);
        return false;
    }
    int status = 0;
    bool ended_here = false;
    if (!wait_for_reader(pid, status, ended_here)) {
        why = std::string("the floppy image reader could not be waited for: ") + std::strerror(errno);
        return false;
    }
    if (ended_here || !WIFEXITED(status) || WEXITSTATUS(status) != floppy_reply::REPLIED) {
        why = reader_failure(path, status, ended_here);
        return false;
    }
    return read_reply(out.fd, limits, floppy, why);
}

}  // namespace pc::media
