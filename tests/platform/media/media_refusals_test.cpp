// What the sector sources refuse, on files made by the real tools and then cut or patched: each
// gives its reason and nothing else (no crash, no volume); a DOS 1.x disk mounts only with the
// size and the FAT bytes of its layout. Through a drive, a refused medium is a general failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dos_driver.h"
#include "files.h"
#include "media_fixture.h"
#include "platform/media/medium.h"
#include "platform/media/medium_path.h"
#include "shell.h"

namespace {

using namespace media_test;
namespace media = pc::media;

// Builds unusable media in a temporary directory and checks each one twice. The bytes of the file
// are first opened directly as a medium, where the status and a piece of the reason are compared.
// The same path is then put behind drive A, where a search must end in a critical error. A case
// expecting ok has to open and then fail to mount.
struct RefusalCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // a drive PATH
    media::MediumStatus status;
    std::string message;  // a piece of the reason; empty: the medium opens but holds no volume
};

// Rewrites the file in place and hands its path back, so that a case can wrap it around the call
// that made the file. A file no longer than `keep` stays as it was.
std::string cut(const std::string& path, size_t keep) {
    write_file(path, file_bytes(path).substr(0, keep));
    return path;
}

std::string floppy(const TempDir& d) { return raw_floppy(d, "floppy.img", "FLOPPY"); }

const RefusalCase REFUSALS[] = {
    {"a CopyQM file cut short, on which libdsk's driver crashes",
     [](const TempDir& d) { return cut(container(d, floppy(d), "copyqm"), 300); }, media::MediumStatus::refused,
     "libdsk failed on the container"},
    {"a TeleDisk signature before nothing of the kind",
     [](const TempDir& d) {
         // The explicit length 4 keeps the NUL inside the literal; without it the string would end
         // after "TD".
         write_file(d.at("fake.td0"), std::string("TD\0\x15", 4) + std::string(600, '\x5A'));
         return d.at("fake.td0");
     },
     media::MediumStatus::refused, "libdsk"},
    {"DOS 1.x 360K a byte longer",
     [](const TempDir& d) {
         std::string p = dos1_disk(d, 360);
         // Only the size is wrong here: the added NUL comes after the last sector and leaves the
         // FAT bytes alone.
         write_file(p, file_bytes(p) + '\0');
         return p;
     },
     media::MediumStatus::ok, ""},
    {"DOS 1.x 360K whose FAT says 160K",
     [](const TempDir& d) {
         std::string p = dos1_disk(d, 360);
         // Offset 512 is the first byte of the FAT, right behind the boot sector; the size stays
         // that of a 360K disk, so the two disagree.
         patch(p, 512, {0xFE});
         return p;
     },
     media::MediumStatus::ok, ""},
    {"DOS 1.x 360K whose FAT's second byte is not FFh",
     [](const TempDir& d) {
         std::string p = dos1_disk(d, 360);
         patch(p, 513, {0x00});
         return p;
     },
     media::MediumStatus::ok, ""},
    {"an MBR image asked for a partition it lacks", [](const TempDir& d) { return partitioned(d, Table::mbr) + "@3"; },
     media::MediumStatus::no_selection, "the image has no partition 3"},
    {"a floppy asked for a partition", [](const TempDir& d) { return floppy(d) + "@2"; }, media::MediumStatus::no_selection,
     "holds no partition table"},
    {"a ZIP asked for a member it lacks", [](const TempDir& d) { return zipped(d, "one.zip", {floppy(d)}) + "@OTHER.IMG"; },
     media::MediumStatus::no_selection, "has no member OTHER.IMG"},
    {"a ZIP of a text alone",
     [](const TempDir& d) {
         write_file(d.at("notes.txt"), "not a disk\n");
         return zipped(d, "text.zip", {d.at("notes.txt")});
     },
     media::MediumStatus::no_image, "holds no disk image"},
    {"a ZIP whose member is damaged",
     [](const TempDir& d) {
         std::string z = zipped(d, "one.zip", {floppy(d)});
         std::string bytes = file_bytes(z);
         // Inverting a byte always changes it, which writing a constant would not ensure. The
         // second condition keeps the loop inside an archive shorter than 160 bytes.
         for (size_t i = 100; i < 160 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
         write_file(z, bytes);
         return z;
     },
     media::MediumStatus::refused, "damaged"},
};

bool read_string(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const std::string& s = *static_cast<const std::string*>(context);
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. With 1000 bytes, offset 990 and length 20, 20 exceeds the 10 left and the
    // read fails.
    if (offset > s.size() || length > s.size() - offset) return false;
    std::copy_n(s.data() + offset, length, buffer);
    return true;
}

class MediaRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MediaRefusals, GiveTheReasonAndNoVolume) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    std::string path = c.make(dir);
    media::MediumPath named = media::split_medium_path(path);
    // The medium reads through a pointer to this string, so it must stay alive and unchanged until
    // the mount below is done.
    std::string bytes = file_bytes(named.file);
    media::Medium medium;
    std::string why;
    EXPECT_EQ(media::open_medium({read_string, &bytes, bytes.size()}, named.selectors, {}, medium, why), c.status) << why;
    // An empty message is found at position 0 in any string, so this check holds for the cases
    // that expect ok.
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
    if (c.status == media::MediumStatus::ok) {
        pc::fat::Volume volume;
        EXPECT_EQ(pc::fat::mount(medium.source, volume), pc::fat::Status::failure);
    }
    // The drive gets the whole path, selector included, and has to split it by itself.
    drives_test::boot_machine({{'A', path}});
    EXPECT_TRUE(drives_test::find_first("A:*.*", 0x16).carry);
    // Stops the test here if no critical error was raised, since the next line reads the first
    // one.
    ASSERT_FALSE(drives_test::critical_calls().empty());
    EXPECT_EQ(drives_test::critical_calls()[0].di, 0x0C) << "general failure";
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaRefusals, ::testing::ValuesIn(REFUSALS), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, so "a floppy asked for a
    // partition" becomes "a_floppy_asked_for_a_partition". The cast matters because isalnum is
    // undefined for negative char values.
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace
