// Packed images within limits: a bomb is refused with a message that says which limit, and a
// small image that packs very tightly (a blank floppy) is not; the packed files are made by gzip
// and zip. Through the drive a refused image is a general failure.
#include <gtest/gtest.h>

#include <functional>

#include "dos_driver.h"
#include "files.h"
#include "media_fixture.h"
#include "platform/media/medium.h"
#include "shell.h"

namespace {

using namespace media_test;
namespace media = pc::media;

struct LimitCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // the packed file
    // An empty {} in a row means the default limits; the helpers below start from those and
    // tighten only what their case is about, so no other limit is made easier to hit.
    media::Limits limits;
    media::MediumStatus status;
    std::string message;  // a piece of `why`; empty when it opens
};

// Deflate reaches about 1032:1 at best, so 20 MiB of zeros packs to a little over 20 KB and passes
// 1000:1 only narrowly. Data less uniform than this would stay under the ratio.
std::string zeros(const TempDir& d, int mib) {
    std::string path = d.at("zeros.img");
    must("head -c " + std::to_string(mib) + "M /dev/zero > " + path);
    return path;
}

media::Limits small_container() {
    media::Limits l;
    l.container_bytes = 4 << 10;
    return l;
}
// 64 KiB is far below the 360 KiB of a raw floppy, so unpacking has to stop partway.
media::Limits small_image() {
    media::Limits l;
    l.image_bytes = 64 << 10;
    return l;
}

// One 800 KiB member stays under the 1 MiB floor, while three come to 2400 KiB and pass it.
// Raising the floor above that or shrinking the members would change which limit the ZIP case
// meets.
media::Limits tight_ratio() {
    media::Limits l;
    l.ratio = 100;
    l.ratio_floor = 1 << 20;
    return l;
}

const LimitCase LIMITS[] = {
    {"gzip of 20 MiB of zeros passes 1000:1", [](const TempDir& d) { return gzipped(d, zeros(d, 20)); }, {},
     media::MediumStatus::refused, "unpacks past 1000 times its packed size"},
    {"ZIP of 20 MiB of zeros passes 1000:1", [](const TempDir& d) { return zipped(d, "z.zip", {zeros(d, 20)}); }, {},
     media::MediumStatus::refused, "unpacks past 1000 times its packed size"},
    {"a blank floppy packs past 1000:1 and opens",
     [](const TempDir& d) {
         // 1440 KiB, nearly all zeros: its ratio alone looks like a bomb's, and its small size is
         // what sets it apart from the 20 MiB cases.
         std::string blank = d.at("blank.img");
         make_image(blank, "-F 12", 1440);
         return gzipped(d, blank);
     },
     {}, media::MediumStatus::ok, ""},
    {"a container past its limit", [](const TempDir& d) { return gzipped(d, container(d, raw_floppy(d, "f.img", "F"), "imd")); },
     small_container(), media::MediumStatus::refused, "a packed floppy image container unpacks past 4 KiB"},
    {"an image past its limit", [](const TempDir& d) { return gzipped(d, raw_floppy(d, "f.img", "F")); }, small_image(),
     media::MediumStatus::refused, "a packed image unpacks past 64 KiB"},
    {"a ZIP member past its limit", [](const TempDir& d) { return zipped(d, "f.zip", {raw_floppy(d, "f.img", "F")}); },
     small_image(), media::MediumStatus::refused, "a packed image unpacks past 64 KiB (member f.img)"},
    {"ZIP members each within the ratio, all of them past it",
     [](const TempDir& d) {
         std::vector<std::string> members;
         for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
             members.push_back(d.at(name));
             must("head -c 800K /dev/zero > " + members.back());
         }
         return zipped(d, "three.zip", members);
     },
     tight_ratio(), media::MediumStatus::refused, "the ZIP archive's members unpack past 100 times its size"},
    {"a gzip cut short",
     [](const TempDir& d) {
         std::string packed = gzipped(d, raw_floppy(d, "f.img", "F"));
         std::string bytes = file_bytes(packed);
         // Half the file keeps the gzip header but ends inside the packed data, before the
         // trailer. The expected message is just its opening words.
         write_file(packed, bytes.substr(0, bytes.size() / 2));
         return packed;
     },
     {}, media::MediumStatus::refused, "the gzip data is"},
};

// Reads from the std::string that context points to. The length is compared with what is left
// after offset, because offset + length could wrap around; a read past the end fails whole and
// copies nothing.
bool read_string(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const std::string& s = *static_cast<const std::string*>(context);
    if (offset > s.size() || length > s.size() - offset) return false;
    std::copy_n(s.data() + offset, length, buffer);
    return true;
}

class PackedLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PackedLimits, RefusedWithTheLimitNamed) {
    const LimitCase& c = GetParam();
    TempDir dir;
    // The medium reads from this string through a pointer, so it is declared first and outlives
    // the medium.
    std::string bytes = file_bytes(c.make(dir));
    media::Medium medium;
    std::string why;
    EXPECT_EQ(media::open_medium({read_string, &bytes, bytes.size()}, {}, c.limits, medium, why), c.status) << why;
    if (!c.message.empty()) {
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
}

// Punctuation becomes an underscore, 1000:1 turning into 1000_1; the results must differ from row
// to row.
INSTANTIATE_TEST_SUITE_P(Cases, PackedLimits, ::testing::ValuesIn(LIMITS), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

TEST(PackedLimits, ABombInADriveIsAGeneralFailure) {
    TempDir dir;
    std::string bomb = gzipped(dir, zeros(dir, 20));
    drives_test::boot_machine({{'A', bomb}});
    drives_test::DosResult r = drives_test::find_first("A:*.*", 0x16);
    EXPECT_TRUE(r.carry);
    // ASSERT, since the next line indexes the first call and would read past an empty list.
    ASSERT_FALSE(drives_test::critical_calls().empty());
    // DOS passes the critical error handler its error code in DI; 0x0C is general failure.
    EXPECT_EQ(drives_test::critical_calls()[0].di, 0x0C);
}

}  // namespace
