// The floppy image reader: libdsk's decoding of one container, in a process of its own, so that
// a damaged container that crashes or hangs one of libdsk's drivers ends this process and never
// the program that started it. floppy_reply.h says what it is given and what it writes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/media/floppy_decode.h"
#include "platform/media/whole_io.h"

namespace {

using namespace pc::media;

bool parse_bytes(const char* text, uint64_t& bytes) {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    bytes = value;
    return true;
}

floppy_reply::Outcome decode_standard_input(const char* driver, uint64_t max_image_bytes, DecodedFloppy& floppy,
                                            std::string& why) {
    // libdsk reads files by name and seeks in them: the container must be a file.
    struct stat st;
    if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the floppy image reader was not given the container as a file";
        return floppy_reply::REFUSED;
    }
    return decode_container_file("/proc/self/fd/0", driver, max_image_bytes, floppy, why);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace floppy_reply;
    // A fault or the alarm ends the reader at once, whatever a sanitizer made of them: its parent
    // says the container was refused.
    for (int fault : {SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(fault, SIG_DFL);
    ::alarm(SECONDS);  // also when the parent is gone and no one waits to end it
    uint64_t max_image_bytes = 0;
    if (argc != ARGUMENTS || !parse_bytes(argv[MAX_IMAGE_BYTES], max_image_bytes)) return EXIT_FAILURE;
    DecodedFloppy floppy;
    std::string why;
    Outcome outcome = decode_standard_input(argv[DRIVER], max_image_bytes, floppy, why);
    if (why.size() > MAX_REASON) why.resize(MAX_REASON);
    uint8_t header[HEADER];
    pc::put(header, OUTCOME, outcome);
    pc::put(header, MISSING, floppy.missing_sectors);
    pc::put(header, REASON_LENGTH, static_cast<uint32_t>(why.size()));
    bool written = write_all(STDOUT_FILENO, header, sizeof header) &&
                   write_all(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(why.data()), why.size()) &&
                   (outcome != DECODED || write_all(STDOUT_FILENO, floppy.image.data(), floppy.image.size()));
    return written ? REPLIED : EXIT_FAILURE;
}
