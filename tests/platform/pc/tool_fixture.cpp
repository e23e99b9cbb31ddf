/*
 * Builds the FAT images the drive tests read and finds the byte offsets they patch. Files go in
 * through add_entries, while attributes, deletion and the subdirectory are left to mtools
 * commands. The offset functions read the image anew at each call and work from the boot sector's
 * fields, so they need an image that is already formatted.
 */
#include "tool_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>


#include <cstdio>
#include <cstring>

namespace drives_test {

namespace {

uint32_t word_at(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

}  // namespace

void add_file(const std::string& image, const std::string& name, int size, const std::string& stamp) {
    add_entries(image, {{name, static_cast<uint32_t>(size), "", stamp}});
}

void add_files(const std::string& image, int count, char letter) {
    std::vector<ImageEntry> files;
    for (int i = 0; i < count; ++i) {
        char time[32];
        // File 3, for example, gets 21 bytes and the time 11:11:13; the remainder keeps the
        // seconds between 10 and 49, and file 0 is empty.
        std::snprintf(time, sizeof time, "2011-11-11 11:11:%02d", 10 + i % 40);
        files.push_back({letter + std::to_string(i) + ".DAT", static_cast<uint32_t>(7 * i), "", time, 'y'});
    }
    add_entries(image, files);
}

uint64_t fat_offset(const std::string& image) {
    std::vector<uint8_t> b = read_bytes(image);
    return static_cast<uint64_t>(word_at(b, 14)) * word_at(b, 11);
}

uint64_t root_offset(const std::string& image) {
    std::vector<uint8_t> b = read_bytes(image);
    // Reserved sectors plus all FAT copies: with 1 reserved and two FATs of 9 sectors, the root
    // starts at sector 19, byte 9728 for 512-byte sectors.
    uint64_t sectors = word_at(b, 14) + static_cast<uint64_t>(b[16]) * word_at(b, 22);
    return sectors * word_at(b, 11);
}

uint64_t entry_offset(const std::string& image, const std::string& name) {
    std::vector<uint8_t> b = read_bytes(image);
    uint64_t root = root_offset(image);
    uint64_t entries = word_at(b, 17);
    for (uint64_t i = 0; i < entries; ++i) {
        uint64_t at = root + i * 32;
        // Eleven bytes are compared whatever the length of name, so it must be in directory form:
        // blank-padded, without a dot.
        if (std::memcmp(b.data() + at, name.data(), 11) == 0) return at;
    }
    // This records the failure without stopping the test, and the caller carries on with offset 0.
    ADD_FAILURE() << "no root entry " << name;
    return 0;
}

void make_mixed_image(const std::string& image) {
    make_image(image, "-n MIXED", 1440);
    add_file(image, "NORMAL.TXT", 1234, "2001-03-04 14:37:08");
    add_file(image, "READONLY.TXT", 10, "1999-12-31 23:59:58");
    add_file(image, "HIDDEN.SYS", 20, "2010-06-15 08:05:00");
    add_file(image, "SYSTEM.BIN", 30, "1985-01-01 00:00:00");
    add_file(image, "NOARCH", 40, "2020-02-29 12:30:44");
    add_file(image, "A long file name.text", 50, "2005-05-05 05:05:06");
    add_file(image, "XSCAPE.DAT", 60, "2007-07-07 07:07:08");
    add_file(image, "GONE.TXT", 70, "2008-08-08 08:08:08");
    std::string i = shell_quoted(image);
    must("mattrib -i " + i + " +r ::READONLY.TXT");
    must("mattrib -i " + i + " +h ::HIDDEN.SYS");
    must("mattrib -i " + i + " +s ::SYSTEM.BIN");
    must("mattrib -i " + i + " -a ::NOARCH");
    must("mdel -i " + i + " ::GONE.TXT");
    must("mmd -i " + i + " ::SUBDIR");
    // A first byte of 05h stands for E5h, which would itself mark the entry deleted. Patched last,
    // since the entry can no longer be found as XSCAPE afterwards.
    patch(image, entry_offset(image, "XSCAPE  DAT"), {0x05});
}

LoopDevice::LoopDevice(const std::string& image) {
    if (::geteuid() != 0) return;
    int status = 0;
    std::string out = shell("losetup -f --show " + shell_quoted(image) + " 2>/dev/null", &status);
    // losetup prints the device's name and a newline, which is cut off; on failure path stays
    // empty and the destructor detaches nothing.
    if (status == 0) path = out.substr(0, out.find('\n'));
}

LoopDevice::~LoopDevice() {
    if (!path.empty()) shell("losetup -d " + shell_quoted(path) + " 2>/dev/null");
}

}  // namespace drives_test
