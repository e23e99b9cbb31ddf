// An image the scan pool holds mapped while the file changes under it: cut to nothing, to half
// (a read past the new end raises SIGBUS), within its last page (no fault at all), or written in
// place. Each change is seen, the scan of it says the image changed instead of reading a disk,
// and every byte can still be read without a fault; add then fails the image and writes none of
// it. An image left alone is read as sha256sum reads it; only a regular file within the limit is
// held, and a FIFO is not waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "add_disk.h"
#include "catalog.h"
#include "disk_batch.h"
#include "disk_fixture.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "held_image.h"
#include "scan_pool.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

constexpr uint64_t LIMIT = uint64_t{64} << 20;
constexpr uint64_t FLOPPY = 1474560;

std::string hex(const uint8_t* bytes, size_t length) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// A floppy whose file's time lies an hour back, so that a write now cannot share it.
std::string held_floppy(const TempDir& dir) {
    std::string image = dir.at("disk.img");
    make_image(image, {"HELD", {{"A.TXT", 3000, ""}, {"SUB/", 0, ""}, {"B.DAT", 70000, "", FILE_TIME, 'b'}}});
    must("touch -d '1 hour ago' " + shell_quoted(image));
    return image;
}

struct Change {
    const char* name;
    uint64_t size_after;  // the file's size once changed
    void (*apply)(const std::string& image);
};

const Change CHANGES[] = {
    {"CutToNothing", 0, [](const std::string& image) { std::filesystem::resize_file(image, 0); }},
    {"CutToHalf", FLOPPY / 2, [](const std::string& image) { std::filesystem::resize_file(image, FLOPPY / 2); }},
    {"CutWithinLastPage", FLOPPY - 100,
     [](const std::string& image) { std::filesystem::resize_file(image, FLOPPY - 100); }},
    {"WrittenInPlace", FLOPPY, [](const std::string& image) { patch(image, 600, {'Z'}); }},
};

TEST(HeldImage, AFileChangedWhileHeldIsSeenAndReadsOfItNeverFault) {
    for (const Change& change : CHANGES) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        std::string image = held_floppy(dir);
        HeldImage held;
        ASSERT_TRUE(hold_image(image, LIMIT, held));
        ASSERT_EQ(held.size, FLOPPY);
        change.apply(image);
        ImageScan scan = scan_held_image(image, held, {true, true});
        EXPECT_TRUE(scan.changed);
        EXPECT_FALSE(scan.read);
        EXPECT_FALSE(held_image_unchanged(held));
        // Past the file's new end the mapping reads as zeros.
        size_t nonzero_past_end = 0;
        for (size_t i = change.size_after; i < held.size; ++i) nonzero_past_end += held.data[i] != 0;
        EXPECT_EQ(nonzero_past_end, 0u);
        release_image(held);
        EXPECT_EQ(held.data, nullptr);
    }
}

// The image cut while held, then given to add as the pool gives it: it fails as changed, nothing
// goes into the catalogue and its label stays free for the run.
TEST(HeldImage, AddFailsAnImageThatChangedWhileHeldAndWritesNothing) {
    TempDir dir;
    std::string image = held_floppy(dir), path = dir.at("dsklog.dbf");
    make_catalog(path);
    HeldImage held;
    ASSERT_TRUE(hold_image(image, LIMIT, held));
    std::filesystem::resize_file(image, FLOPPY / 2);
    ImageScan scan = scan_held_image(image, held, {true, true});
    release_image(held);
    Catalog catalog;
    ASSERT_TRUE(open_catalog("test", path.c_str(), CatalogUse::write, catalog));
    DiskBatch batch;
    batch.position_block = catalog.position_block;
    RunLabels labels;
    DiskResult result = add_image(batch, image.c_str(), &scan, {Clash::skip, false, false, true}, labels);
    std::string error;
    EXPECT_TRUE(commit_batch(batch, error)) << error;
    close_catalog(catalog);
    EXPECT_EQ(result.outcome, DiskOutcome::changed);
    EXPECT_EQ(result.entries, 0);
    EXPECT_TRUE(labels.empty());
    EXPECT_TRUE(contents(read_catalog(path)).empty());
}

TEST(HeldImage, AnImageLeftAloneIsReadAsTheFileHoldsIt) {
    TempDir dir;
    std::string image = held_floppy(dir);
    HeldImage held;
    ASSERT_TRUE(hold_image(image, LIMIT, held));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data), held.size), file_bytes(image));
    ImageScan scan = scan_held_image(image, held, {true, true});
    EXPECT_FALSE(scan.changed);
    ASSERT_TRUE(scan.read);
    ASSERT_TRUE(scan.whole);
    EXPECT_EQ(hex(scan.disk.image_sha256, 32), must("sha256sum " + shell_quoted(image)).substr(0, 64));
    EXPECT_EQ(scan.disk.entries.size(), 3u);
    EXPECT_TRUE(held_image_unchanged(held));
    release_image(held);
    // Held again once released, on the same thread.
    ASSERT_TRUE(hold_image(image, LIMIT, held));
    release_image(held);
}

// A thread's images share a region of mappings that is emptied when the next does not fit; one
// bigger than the region is mapped on its own. Each reads as its file, however many went before.
TEST(HeldImage, EveryImageOfAThreadReadsAsItsFile) {
    TempDir dir;
    std::string image = held_floppy(dir), big = dir.at("big.img");
    std::string floppy = file_bytes(image);
    write_file(image + ".other", std::string(FLOPPY, 'o'));
    HeldImage held;
    for (int i = 0; i < 25; ++i) {
        const std::string& path = i % 2 ? image + ".other" : image;
        ASSERT_TRUE(hold_image(path, LIMIT, held)) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data), held.size),
                  i % 2 ? std::string(FLOPPY, 'o') : floppy) << i;
        release_image(held);
    }
    constexpr size_t BIG = size_t{17} << 20;
    write_file(big, "first");
    std::filesystem::resize_file(big, BIG - 4);
    {
        FILE* f = std::fopen(big.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("last", f);
        std::fclose(f);
    }
    ASSERT_TRUE(hold_image(big, LIMIT, held));
    ASSERT_EQ(held.size, BIG);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data), 5), "first");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data) + BIG - 4, 4), "last");
    release_image(held);
    ASSERT_TRUE(hold_image(image, LIMIT, held));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data), held.size), floppy);
    release_image(held);
}

TEST(HeldImage, OnlyARegularFileWithinTheLimitIsHeld) {
    TempDir dir;
    std::string fifo = dir.at("fifo.img"), big = dir.at("big.img"), empty = dir.at("empty.img");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(big, std::string(4097, 'x'));
    write_file(empty, "");
    HeldImage held;
    for (const std::string& refused : {fifo, dir.path, dir.at("missing.img")}) {
        EXPECT_FALSE(hold_image(refused, LIMIT, held)) << refused;
        EXPECT_EQ(held.fd, -1);
    }
    EXPECT_FALSE(hold_image(big, 4096, held));
    EXPECT_EQ(held.fd, -1);
    ASSERT_TRUE(hold_image(big, 4097, held));
    release_image(held);
    // An empty file is held with no bytes, and the scan finds no disk in it.
    ASSERT_TRUE(hold_image(empty, LIMIT, held));
    EXPECT_EQ(held.size, 0u);
    ImageScan scan = scan_held_image(empty, held, {true, true});
    EXPECT_FALSE(scan.read);
    EXPECT_FALSE(scan.changed);
    release_image(held);
}

// The guard takes only a held image's faults: a SIGBUS sent to the process ends it, as it would
// without the guard, rather than being taken and leaving the guard switched off.
TEST(HeldImageDeathTest, ASentBusErrorStillEndsTheProcess) {
    TempDir dir;
    write_file(dir.at("a.img"), std::string(4096, 'x'));
    HeldImage held;
    ASSERT_TRUE(hold_image(dir.at("a.img"), LIMIT, held));
    release_image(held);
    // Killed by it; or, under the sanitizers, whose handler came before the guard's, ended by theirs.
    auto ended = [](int status) { return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) != 0; };
    EXPECT_EXIT(std::raise(SIGBUS), ended, "");
}

}  // namespace
