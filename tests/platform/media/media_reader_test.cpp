// The floppy image reader as its callers meet it: containers made by dsktrans decoded from several
// threads at once while other threads allocate (where a forked child of a threaded process could
// hang in the allocator), and a reader that cannot be started, dies, or replies short, each a
// refusal with its reason. The reader is given the container, two memory files and /dev/null,
// nothing else of the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "files.h"
#include "media_fixture.h"
#include "platform/media/floppy_container.h"

namespace {

using namespace media_test;
namespace media = pc::media;

// A packed image with its kind, which the decoder is told and does not have to find out.
struct Container {
    media::ContentKind kind;
    std::vector<uint8_t> bytes;
};

TEST(FloppyReader, DecodesFromManyThreadsWhileOthersAllocate) {
    TempDir dir;
    std::string raw = raw_floppy(dir, "floppy.img", "FLOPPY");
    std::vector<uint8_t> expected = read_bytes(raw);
    // Made before a thread starts and only read afterwards, so the decoders share them without a
    // lock. Each type gets its own file name, so the four can stand in one directory.
    const std::vector<Container> containers = {
        {media::ContentKind::imagedisk, read_bytes(container(dir, raw, "imd"))},
        {media::ContentKind::teledisk, read_bytes(container(dir, raw, "tele"))},
        {media::ContentKind::copyqm, read_bytes(container(dir, raw, "copyqm"))},
        {media::ContentKind::extended_dsk, read_bytes(container(dir, raw, "edsk"))},
    };
    constexpr int DECODERS = 4, ROUNDS = 6, ALLOCATORS = 4;
    std::atomic<bool> decoding{true};
    std::vector<std::thread> allocators;
    for (int a = 0; a < ALLOCATORS; ++a)
        allocators.emplace_back([&decoding, a] {
            // Allocations of many sizes keep the allocator's locks taken at any moment.
            for (size_t n = 0; decoding.load(std::memory_order_relaxed); ++n) {
                // Freed at the end of each pass, so the allocator is busy with both calls. Sizes
                // run from 16 to 70015 bytes: for a = 0, n = 1, i = 2 it is 16 + (131 + 8198) =
                // 8345.
                std::vector<std::unique_ptr<char[]>> blocks;
                for (size_t i = 0; i < 64; ++i) blocks.emplace_back(new char[16 + (n * 131 + i * 4099 + a) % 70000]);
            }
        });
    // One string for each decoder, sized beforehand, so a thread writes only its own element and
    // needs no lock; the main thread reads them after the joins.
    std::vector<std::string> failures(DECODERS);
    std::vector<std::thread> decoders;
    for (int t = 0; t < DECODERS; ++t)
        decoders.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                // In round 0 the four decoders take the four kinds, one each, and every round
                // moves them on by one. Six rounds thus bring each decoder through all kinds while
                // different ones are decoded side by side.
                const Container& c = containers[(t + round) % containers.size()];
                media::DecodedFloppy floppy;
                std::string why;
                if (!media::decode_floppy_container(c.bytes, c.kind, {}, floppy, why))
                    failures[t] += std::string(media::kind_name(c.kind)) + ": " + why + "\n";
                else if (floppy.image != expected || floppy.missing_sectors != 0)
                    failures[t] += std::string(media::kind_name(c.kind)) + ": not the image it was made from\n";
            }
        });
    // The order matters: the allocators have to run until the last decode is done, and they end
    // only once the flag is false, so joining them before clearing it would wait forever.
    for (std::thread& t : decoders) t.join();
    decoding = false;
    for (std::thread& t : allocators) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
}

// The reader named by DSKLOG_FLOPPY_READER while the object lives.
struct ReaderOverride {
    // setenv copies the string, so path need not outlive the call. The environment belongs to the
    // whole process, so an override also applies to decodes in other threads.
    explicit ReaderOverride(const std::string& path) { setenv("DSKLOG_FLOPPY_READER", path.c_str(), 1); }
    // Removes the variable and does not bring back a value it had before.
    ~ReaderOverride() { unsetenv("DSKLOG_FLOPPY_READER"); }
};

std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir.at(name);
    write_file(path, "#!/bin/sh\n" + body + "\n");
    // The execute bit has to be set here; the "not executable" case relies on write_file leaving
    // it off.
    chmod(path.c_str(), 0755);
    return path;
}

struct ReaderCase {
    const char* name;
    std::function<std::string(const TempDir&)> reader;
    std::string reason;  // a piece of it
};

const ReaderCase READERS[] = {
    {"missing", [](const TempDir& d) { return d.at("no-such-reader"); }, "could not be started: No such file"},
    {"not executable", [](const TempDir& d) { write_file(d.at("plain"), "x"); return d.at("plain"); },
     "could not be started: Permission denied"},
    {"whose libraries cannot be loaded", [](const TempDir& d) { return script(d, "loader", "exit 127"); },
     "could not be started"},
    {"killed by a fault", [](const TempDir& d) { return script(d, "faulted", "kill -SEGV $$"); },
     "libdsk failed on the container (it is damaged)"},
    {"ended by its alarm", [](const TempDir& d) { return script(d, "alarmed", "kill -ALRM $$"); },
     "libdsk took too long over the container"},
    {"replying nothing", [](const TempDir&) { return std::string("/bin/true"); }, "could not be read back"},
    {"replying a header cut short", [](const TempDir& d) { return script(d, "short", "printf '\\001\\000\\000'"); },
     "could not be read back"},
    {"replying a reason longer than its reply",
     [](const TempDir& d) { return script(d, "long", "printf '\\001\\000\\000\\000\\000\\000\\000\\000\\377\\000\\000\\000'"); },
     "could not be read back"},
    {"replying an image past the limit",
     [](const TempDir& d) {
         // The whole header, with no reason this time, and then 2000 bytes of image against the
         // limit of 1000 that the test sets.
         return script(d, "big", "printf '\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000'; head -c 2000 /dev/zero");
     },
     "of more than 1000 bytes"},
};

class ReaderFailures : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderFailures, AreRefusalsWithTheirReason) {
    TempDir dir;
    // A named object, so the variable stays set until the test ends; a temporary would clear it
    // before the decode.
    ReaderOverride reader(GetParam().reader(dir));
    media::Limits limits;
    limits.container_bytes = 1000;
    media::DecodedFloppy floppy;
    std::string why;
    // The 600 bytes are no real container, which does not matter, as none of these readers looks
    // at them; they are below the limit of 1000, so the input itself is not what gets refused.
    EXPECT_FALSE(media::decode_floppy_container(std::vector<uint8_t>(600, 0x5A), media::ContentKind::imagedisk, limits,
                                                floppy, why));
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    // A refusal must leave no partial image behind, even where the reader did send some bytes.
    EXPECT_TRUE(floppy.image.empty());
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderFailures, ::testing::ValuesIn(READERS), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

TEST(FloppyReader, IsGivenTheContainerAndNothingElseOfTheProgram) {
    TempDir dir;
    // A plain exec would hand this descriptor on, so its absence in the reader shows that it was
    // closed on the way.
    int open_here = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(open_here, 0);
    std::string fd = std::to_string(open_here);
    // The script saves its standard input, then notes what it was given: a line if the descriptor
    // is open, the number of environment lines that name the variable, the target of standard
    // error, and whether standard output is a memory file. It writes to files because its output
    // is taken for the reply.
    ReaderOverride reader(script(dir, "spy",
                                 "cat > " + dir.at("input") + "\n" +
                                 "if [ -e /proc/$$/fd/" + fd + " ]; then echo inherited > " + dir.at("leaks") + "; fi\n" +
                                 "env | grep -c DSKLOG_FLOPPY_READER >> " + dir.at("leaks") + "\n" +
                                 "readlink /proc/$$/fd/2 >> " + dir.at("leaks") + "\n" +
                                 "readlink /proc/$$/fd/1 | grep -c memfd: >> " + dir.at("leaks") + "\n" +
                                 "exit 1"));
    std::vector<uint8_t> imd = read_bytes(container(dir, raw_floppy(dir, "f.img", "FLOPPY"), "imd"));
    media::DecodedFloppy floppy;
    std::string why;
    // The script exits with 1 and sends no reply, so a refusal is expected; the findings are in
    // the two files.
    EXPECT_FALSE(media::decode_floppy_container(imd, media::ContentKind::imagedisk, {}, floppy, why));
    ::close(open_here);
    EXPECT_EQ(read_bytes(dir.at("input")), imd);
    // No "inherited" line, no variable in the environment, errors going to /dev/null, and one
    // match for a memory file as output.
    EXPECT_EQ(file_bytes(dir.at("leaks")), "0\n/dev/null\n1\n");
}

}  // namespace
