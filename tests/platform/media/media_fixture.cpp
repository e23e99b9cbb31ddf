/*
 * Builds the test media by running real tools through the shell, then reads them back through the
 * emulated DOS drive. A builder first gets a FAT image from make_image, and the wrapping ones
 * (container, gzipped, zipped) turn an existing file into a new one in the same temporary
 * directory and return its path, so they can be nested. Output names come from the type, table,
 * size or input name, so repeating a call in one directory reuses the same path.
 */
#include "media_fixture.h"

#include <gtest/gtest.h>

#include "dos_driver.h"
#include "files.h"
#include "shell.h"

namespace media_test {

namespace {

// Makes a FAT volume to `format` over `kib`, holding root_files(), at `path`.
void volume(const std::string& path, const std::string& label, const std::string& format, int kib) {
    make_image(path, ImageRecipe{label, root_files(), format, kib});
}

}  // namespace

const std::vector<ImageEntry>& root_files() {
    static const std::vector<ImageEntry> files = {{"README.TXT", 10}, {"GAME.EXE", 3000}, {"DATA/", 0}};
    return files;
}

// Same order as root_files(), since drive_root's result is compared with this list in order; the
// slash that marks DATA/ as a directory is dropped.
std::vector<std::string> root_names() { return {"README.TXT", "GAME.EXE", "DATA"}; }

ImageRecipe floppy_recipe(const std::string& label) { return ImageRecipe{label, root_files(), "-F 12", 360}; }

std::string raw_floppy(const TempDir& dir, const std::string& name, const std::string& label) {
    std::string path = dir.at(name);
    make_image(path, floppy_recipe(label));
    return path;
}

std::string container(const TempDir& dir, const std::string& raw, const std::string& type, const std::string& format) {
    std::string path = dir.at("container." + type);
    must("dsktrans -itype raw -otype " + type + (format.empty() ? "" : " -format " + format) + " " + shell_quoted(raw) +
         " " + shell_quoted(path) + " >/dev/null 2>&1");
    return path;
}

std::string dos1_disk(const TempDir& dir, int kib) {
    // The layouts DOS 1.x gave each size: sectors a cluster, root entries, media byte, geometry.
    struct Layout {
        int kib;
        const char* options;
    };
    static const Layout layouts[] = {{160, "-s 1 -r 64 -M 0xFE -g 1/8"},
                                     {180, "-s 1 -r 64 -M 0xFC -g 1/9"},
                                     {320, "-s 2 -r 112 -M 0xFF -g 2/8"},
                                     {360, "-s 2 -r 112 -M 0xFD -g 2/9"}};
    std::string options;
    for (const Layout& l : layouts)
        if (l.kib == kib) options = l.options;
    // A size outside the table fails the test here; ASSERT_ cannot be used in a function that
    // returns a value.
    EXPECT_FALSE(options.empty()) << kib;
    std::string path = dir.at("dos1-" + std::to_string(kib) + ".img");
    volume(path, "", std::string("-a -F 12 -S 512 -R 1 -f 2 ") + options, kib);
    // Zeroes bytes 11 to 61, 51 in all, and must follow mkfs.fat, which writes them.
    patch(path, 11, std::vector<uint8_t>(62 - 11, 0));  // the parameter block and the extended record after it
    return path;
}

std::string partitioned(const TempDir& dir, Table table) {
    std::string path = dir.at(table == Table::gpt ? "gpt.img" : table == Table::mbr ? "mbr.img" : "extended.img");
    std::string one = dir.at("part1.img"), two = dir.at("part2.img");
    // 4096 KiB is the 8192 sectors the table gives partition 1; one sector a cluster keeps it
    // above the 4085 clusters FAT16 needs.
    volume(one, "PARTONE", "-F 16 -s 1", 4096);
    volume(two, "PARTTWO", "-F 12", 1024);
    must("truncate -s 7M " + shell_quoted(path));
    const char* script =
        table == Table::gpt ? "label: gpt\\nstart=2048, size=8192, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n"
                              "start=10240, size=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n"
        : table == Table::mbr ? "label: dos\\nstart=2048, size=8192, type=6\\nstart=10240, size=2048, type=1\\n"
                              : "label: dos\\nstart=2048, size=8192, type=6\\nstart=10240, type=5\\nsize=2048, type=1\\n";
    // printf turns each \n into a line end. The logical partition names no start, so sfdisk's own
    // choice has to match LOGICAL_PARTITION_OFFSET, sector 12288.
    must("printf '" + std::string(script) + "' | sfdisk -q " + shell_quoted(path));
    uint64_t second = table == Table::extended ? LOGICAL_PARTITION_OFFSET : SECOND_PARTITION_OFFSET;
    // Without notrunc dd would cut the image after the copied volume and lose a GPT's backup table
    // at the end.
    must("dd if=" + shell_quoted(one) + " of=" + shell_quoted(path) + " bs=512 seek=2048 conv=notrunc status=none");
    must("dd if=" + shell_quoted(two) + " of=" + shell_quoted(path) + " bs=512 seek=" + std::to_string(second / 512) +
         " conv=notrunc status=none");
    return path;
}

std::string gzipped(const TempDir& dir, const std::string& file) {
    std::string path = dir.at(file.substr(file.rfind('/') + 1) + ".gz");
    must("gzip -c " + shell_quoted(file) + " > " + shell_quoted(path));
    return path;
}

std::string zipped(const TempDir& dir, const std::string& name, const std::vector<std::string>& files) {
    std::string path = dir.at(name);
    std::string words;
    for (const std::string& f : files) words += " " + shell_quoted(f);
    must("zip -q -j " + shell_quoted(path) + words);
    return path;
}

std::vector<std::string> drive_root(const std::string& path) {
    drives_test::boot_machine({{'A', path}});
    // 0x16 asks for hidden, system and directory entries: DATA is listed, the volume label (0x08)
    // is not.
    return drives_test::names_of(drives_test::find_all("A:*.*", 0x16));
}

std::string drive_label(const std::string& path) {
    drives_test::boot_machine({{'A', path}});
    std::string label;
    if (drives_test::search_label(1, &label) != 0) return "";
    // Drops the padding; for an all-blank label npos + 1 is 0, so the whole string goes.
    return label.erase(label.find_last_not_of(' ') + 1);
}

}  // namespace media_test
