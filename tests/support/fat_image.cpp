/*
 * Builds FAT images by running mkfs.fat and mtools as shell commands, and reads them back through
 * those tools, fatlabel, fsck.fat or the raw bytes. The recipe form of make_image formats the
 * file, sets a label, then hands over to add_entries, which stages files in a host folder beside
 * the image and copies them in batches. A step run through must records a test failure and carries
 * on, while fsck_clean and mdir_names judge no exit status themselves.
 */
#include "fat_image.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "files.h"
#include "shell.h"

namespace {

std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

void set_time(const std::string& file, const std::string& stamp) {
    std::tm local{};
    std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                &local.tm_min, &local.tm_sec);
    // struct tm counts years from 1900 and months from 0, so 2021-03 becomes 121 and 2. With
    // tm_isdst at -1, mktime works out whether summer time applied on that day.
    local.tm_year -= 1900, local.tm_mon -= 1, local.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    utimes(file.c_str(), times);
}

// Turns "SUB/" into "SUB" for mmd and mattrib. The name must not be empty, since back() needs a
// character.
std::string without_slash(const std::string& name) {
    return name.back() == '/' ? name.substr(0, name.size() - 1) : name;
}

}  // namespace

void make_image(const std::string& path, const std::string& options, int kib) {
    // mkfs.fat -C refuses to create a file that already exists.
    std::filesystem::remove(path);
    must("mkfs.fat -C " + options + " " + shell_quoted(path) + " " + std::to_string(kib));
}

void make_image(const std::string& path, const ImageRecipe& recipe) {
    make_image(path, recipe.format, recipe.kib);
    if (!recipe.label.empty()) must("mlabel -i " + shell_quoted(path) + " " + shell_quoted("::" + recipe.label));
    add_entries(path, recipe.entries);
}

void add_entries(const std::string& path, const std::vector<ImageEntry>& entries) {
    // Files go in with one mcopy per run of files, so that big directories are quick to make.
    std::string image = " -i " + shell_quoted(path) + " ";
    std::string source = path + ".files";
    std::string batch;
    // Copies the staged files in one go and empties the staging folder. With no batch pending it
    // still clears the folder; -o lets mcopy replace a file without asking, and -m keeps the
    // stamped times.
    auto copy_batch = [&] {
        if (!batch.empty()) must("mcopy -m -o" + image + batch + " ::");
        batch.clear();
        std::filesystem::remove_all(source);
    };
    for (const ImageEntry& entry : entries) {
        if (entry.name.back() == '/') {
            // Files still waiting must go in before this directory is made, or the root would not
            // follow the order of the entries.
            copy_batch();
            must("mmd" + image + shell_quoted("::" + without_slash(entry.name)));
            continue;
        }
        std::string file = source + "/" + entry.name;
        // The staging folder can hold one file of a name. The flush deletes the folder, which is
        // why it is created again on each pass.
        if (std::filesystem::exists(file)) copy_batch();  // the same name again: after the first
        std::filesystem::create_directories(source);
        write_file(file, std::string(entry.size, entry.fill));
        // Comes after the write, which would reset the modification time to now.
        set_time(file, entry.time);
        batch += " " + shell_quoted(file);
        // The whole command reaches sh as a single argument, which Linux caps at 128 KiB, so a
        // long list is split well before that.
        if (batch.size() > 60000) copy_batch();
    }
    copy_batch();
    // Attributes wait until every copy is done. A name listed twice is one file by then and gets
    // the attributes of both entries, in turn.
    for (const ImageEntry& entry : entries)
        if (!entry.attributes.empty())
            must("mattrib" + image + entry.attributes + " " + shell_quoted("::" + without_slash(entry.name)));
}

void make_tree_image(const std::string& path, const std::string& options, int kib, const std::string& folder) {
    make_image(path, options, kib);
    // directory_iterator promises no order, so callers can't count on the order of the entries in
    // the root.
    for (const auto& item : std::filesystem::directory_iterator(folder))
        must("mcopy -s -m -i " + shell_quoted(path) + " " + shell_quoted(item.path().string()) + " ::");
}

// Scans the raw image in 32-byte steps without following directories or clusters, so file content
// that looks like an entry would match too. The name is in its on-disk form, blank-padded and
// without a dot: "README  TXT" for README.TXT. Any other length than 11 skips the scan and fails
// the test; the 0 returned then is no real offset.
uint64_t entry_anywhere(const std::string& path, const std::string& name) {
    constexpr size_t ENTRY = 32, NAME = 11, ATTRIBUTE = 11;
    constexpr uint8_t LONG_NAME = 0x0F;
    std::vector<uint8_t> bytes = read_bytes(path);
    for (size_t at = 0; name.size() == NAME && at + ENTRY <= bytes.size(); at += ENTRY)
        if (std::equal(name.begin(), name.end(), bytes.begin() + at) && bytes[at + ATTRIBUTE] != LONG_NAME) return at;
    ADD_FAILURE() << "no entry " << name << " in " << path;
    return 0;
}

std::string image_label(const std::string& path) {
    std::string out = must("mlabel -s -i " + shell_quoted(path) + " ::");
    const std::string mark = "Volume label is ";
    size_t at = out.find(mark);
    return at == std::string::npos ? std::string() : trim_right(out.substr(at + mark.size()));
}

std::string fatlabel_label(const std::string& path) { return trim_right(must("fatlabel " + shell_quoted(path))); }

// The -n option keeps fsck.fat from changing the image. A run ended by a signal gives status -1
// and so counts as not clean.
bool fsck_clean(const std::string& path, std::string* report) {
    int status = 0;
    std::string out = shell("fsck.fat -n " + shell_quoted(path) + " 2>&1", &status);
    if (report) *report = out;
    return status == 0;
}

std::vector<std::string> mdir_names(const std::string& path) {
    std::string out = shell("mdir -a -i " + shell_quoted(path) + " ::");
    std::vector<std::string> names;
    bool listing = false;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("Directory for", 0) == 0) {
            listing = true;
            continue;
        }
        if (!listing || line.empty()) continue;
        if (line[0] == ' ') break;  // the summary after the entries
        // mdir prints the name in columns 0 to 7, a blank, then the extension in columns 9 to 11:
        // "A        TXT" becomes "A.TXT", and a blank extension leaves the name without a dot.
        std::string name = trim_right(line.substr(0, 8)), ext = trim_right(line.substr(9, 3));
        names.push_back(ext.empty() ? name : name + "." + ext);
    }
    return names;
}
