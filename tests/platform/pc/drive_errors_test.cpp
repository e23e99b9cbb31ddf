// Drives without a disk, the critical-error protocol (Ignore, Retry, the default handler), and a
// disk changed between two requests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dos_driver.h"
#include "platform/pc/cpu.h"
#include "platform/pc/drive_access.h"
#include "platform/pc/memory.h"
#include "tool_fixture.h"

namespace {

using namespace drives_test;

struct Outcomes {
    DosResult find, create;
    uint8_t label;
};

// Makes one find, one label search and one create, in that order, so a drive that fails at once
// raises three critical errors. The drive letter must be lower case: "b" gives the FCB drive
// number 2.
Outcomes every_request(const std::string& drive) {
    Outcomes o{};
    find_all(drive + ":*.*", 0x16, &o.find);
    o.label = search_label(static_cast<uint8_t>(drive[0] - 'a' + 1));
    o.create = create(drive + ":\\NEWLABEL");
    return o;
}

// SIGALRM ends the test binary unless the object goes first.
struct Alarm {
    explicit Alarm(unsigned seconds) { ::alarm(seconds); }
    ~Alarm() { ::alarm(0); }
};

TEST(DriveErrors, NoDiskIsNotReady) {
    // Only a regular file or a block device holds a disk; a FIFO without a writer would block its
    // open, and its reads, for ever: the alarm ends the test instead of letting it hang.
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.at("fifo.img").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.at("folder.img"));
    struct Case {
        const char* what;
        std::vector<pc::DriveMapping> drives;
        const char* drive;
    } cases[] = {
        {"drive not mapped", {}, "b"},
        {"image missing", {{'D', dir.at("missing.img")}}, "d"},
        {"path through a file", {{'A', "/dev/null/x.img"}}, "a"},
        {"a FIFO", {{'A', dir.at("fifo.img")}}, "a"},
        {"a folder", {{'A', dir.at("folder.img")}}, "a"},
        {"a character device", {{'B', "/dev/zero"}}, "b"},
    };
    // One alarm spans the loop, so all the cases together have 20 seconds.
    Alarm guard(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Booting empties the record of critical errors, so the count below belongs to this case
        // alone.
        boot_machine(c.drives);
        Outcomes o = every_request(c.drive);
        EXPECT_TRUE(o.find.carry);
        EXPECT_EQ(o.find.ax, 0x15);
        EXPECT_EQ(o.label, 0xFF);
        EXPECT_TRUE(o.create.carry);
        EXPECT_EQ(o.create.ax, 0x15);
        // One error for each of the three requests: an ignored error is not raised again. The
        // assertion also stops the test before a wrong list is looked through.
        ASSERT_EQ(critical_calls().size(), 3u);
        for (const CriticalCall& call : critical_calls()) {
            EXPECT_EQ(call.di, 0x02);
            // The handler counts drives from 0 while the FCB counts from 1: for "d" AL is 3,
            // though the label search was given 4.
            EXPECT_EQ(call.al, c.drive[0] - 'a');
            EXPECT_EQ(call.ah & 0x38, 0x38);  // Fail, Retry and Ignore allowed
        }
    }
}

TEST(DriveErrors, UnreadableImagesAreAGeneralFailure) {
    TempDir dir;
    // One byte short of a 512-byte sector. The image of zeros has the length but no usable boot
    // sector, and both must give the same error.
    write_bytes(dir.at("short.img"), std::vector<uint8_t>(511, 0xF6));
    write_bytes(dir.at("zeros.img"), std::vector<uint8_t>(2048, 0));
    for (const char* name : {"short.img", "zeros.img"}) {
        SCOPED_TRACE(name);
        boot_machine({{'A', dir.at(name)}});
        Outcomes o = every_request("a");
        EXPECT_EQ(o.find.ax, 0x1F);
        EXPECT_EQ(o.label, 0xFF);
        EXPECT_TRUE(o.create.carry);
        ASSERT_FALSE(critical_calls().empty());
        EXPECT_EQ(critical_calls()[0].di, 0x0C);
    }
}

TEST(DriveErrors, WithTheDefaultHandlerTheRequestSimplyFails) {
    TempDir dir;
    write_bytes(dir.at("short.img"), std::vector<uint8_t>(100, 0));
    // With no recording handler installed the list of errors stays empty, yet the requests must
    // return the same codes as with an ignored error.
    boot_machine({{'A', dir.at("short.img")}}, Answer::none);
    Outcomes o = every_request("a");
    EXPECT_TRUE(o.find.carry);
    EXPECT_EQ(o.find.ax, 0x1F);
    EXPECT_EQ(o.label, 0xFF);
    EXPECT_TRUE(o.create.carry);
    EXPECT_TRUE(critical_calls().empty());
    // The same machine goes on without a reboot; only the drive differs, and the code changes from
    // 1Fh to 15h.
    o = every_request("b");  // not mapped
    EXPECT_EQ(o.find.ax, 0x15);
    EXPECT_EQ(o.create.ax, 0x15);
}

TEST(DriveErrors, RetryIsTriedAFewTimesOnly) {
    boot_machine({}, Answer::retry);
    DosResult r{};
    // find_all makes no find next after a failed find first, so every recorded error comes from
    // attempts at a single request.
    find_all("a:*.*", 0x16, &r);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x15);
    EXPECT_EQ(critical_calls().size(), static_cast<size_t>(pc::MAX_ATTEMPTS));
}

TEST(DriveErrors, RetryAfterTheDiskIsPutInSucceeds) {
    TempDir dir;
    std::string ready = dir.at("ready.img"), drive = dir.at("drive.img");
    make_image(ready, "-n INSERTED", 1440);
    // No file exists at the drive's path when the machine boots. The handler moves the image there
    // before it answers, so the retry must open the path again. A second error would make the
    // rename throw, as the source is gone by then.
    boot_machine({{'A', drive}}, Answer::retry, [&] { std::filesystem::rename(ready, drive); });
    std::string label;
    EXPECT_EQ(search_label(1, &label), 0x00);
    EXPECT_EQ(label, "INSERTED   ");
    EXPECT_EQ(critical_calls().size(), 1u);
}

TEST(DriveErrors, RetryAfterTheWriteProtectionIsRemovedWritesTheLabel) {
    TempDir dir;
    std::string image = dir.at("c.img");
    make_image(image, "", 1440);
    if (!make_unwritable(image)) GTEST_SKIP() << "this host cannot make a file unwritable for this user";
    // The first attempt meets the write protection, the handler lifts it, and the second attempt
    // writes. One recorded error shows that the retry was enough.
    boot_machine({{'A', image}}, Answer::retry, [&] { make_writable(image); });
    DosResult r = create("A:\\UNLOCKED");
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(critical_calls().size(), 1u);
    EXPECT_EQ(image_label(image), "UNLOCKED");
}

TEST(DriveErrors, AChangedDiskIsSeenByTheNextRequest) {
    TempDir dir;
    std::string one = dir.at("one.img"), two = dir.at("two.img"), drive = dir.at("drive.img");
    make_image(one, "-n ONE", 1440);
    add_file(one, "FIRST.TXT", 1);
    // The second disk differs in FAT type and size as well as in label, so a layout remembered
    // from the first would not find its root.
    make_image(two, "-F 16 -s 1 -n TWO", 4096);
    add_file(two, "SECOND.TXT", 2);
    std::filesystem::copy_file(one, drive);
    boot_machine({{'A', drive}});
    std::string label;
    ASSERT_EQ(search_label(1, &label), 0x00);
    EXPECT_EQ(label, "ONE        ");
    std::vector<Entry> found = find_all("a:*.*", 0x16);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "FIRST.TXT");

    // The rename replaces the file without a reboot. A file kept open from the earlier requests
    // would still show the disk ONE.
    std::filesystem::rename(two, drive);
    ASSERT_EQ(search_label(1, &label), 0x00);
    EXPECT_EQ(label, "TWO        ");
    found = find_all("a:*.*", 0x16);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "SECOND.TXT");
    EXPECT_TRUE(create("A:\\NEWLABEL").carry);  // TWO has a label

    std::filesystem::remove(drive);
    EXPECT_EQ(search_label(1), 0xFF);
    // The missing disk is the only critical error since boot: the create refused because of the
    // existing label raised none.
    EXPECT_EQ(critical_calls().size(), 1u);
    EXPECT_EQ(critical_calls()[0].di, 0x02);
}

TEST(DriveErrors, BuffersOutsideMemoryFailTheRequest) {
    TempDir dir;
    std::string image = dir.at("c.img");
    make_image(image, "-n MIXED", 1440);
    boot_machine({{'A', image}});
    pc::Registers regs;
    pc::current_segments(regs);
    // Function 1Ah is raised directly because set_dta uses the current data segment. FFFF:FFF0 is
    // linear address 10FFE0h, beyond 100000h, and the bad area shows in the find that follows, as
    // error 09h.
    regs.ax = 0x1A00;
    regs.ds = 0xFFFF;
    regs.dx = 0xFFF0;  // the search area would end past 1 MiB
    pc::software_interrupt(0x21, regs);
    DosResult r = find_first("a:*.*", 0x16);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x09);
    EXPECT_EQ(search_label(1), 0x00);  // search_label sets its own DTA

    // The segments are loaded afresh because DS was changed above. This time the path pointer of
    // the create lies outside memory.
    pc::current_segments(regs);
    regs.ax = 0x3C00;
    regs.cx = 0x08;
    regs.ds = 0xFFFF;
    regs.dx = 0xFFFF;
    pc::software_interrupt(0x21, regs);
    EXPECT_TRUE(regs.flags & pc::CARRY_FLAG);
    EXPECT_EQ(regs.ax, 0x09);
}

}  // namespace
