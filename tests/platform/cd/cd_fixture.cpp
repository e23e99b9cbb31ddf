/*
 * Builds the test images and reads them in two ways. A fixed host tree is written with pinned file
 * times and mastered by an outside tool; the image is then either listed by isoinfo, whose text is
 * parsed into records, or loaded into memory, mounted and walked by the reader under test. Tests
 * that need damage find a directory record by name and overwrite its numbers. The byte source
 * takes its size when it is made, so an image is cut or patched before it is mounted.
 */
#include "cd_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "files.h"
#include "shell.h"

namespace cd_test {

namespace {

constexpr unsigned WALK_ALARM_SECONDS = 20;

// The i / 251 term keeps blocks apart: i * 131 alone repeats every 256 bytes, so all 2048-byte
// blocks would be alike and one read from the wrong place would pass. With it, byte 0 is 0 but
// byte 2048 is 2048 / 251 = 8.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

int month_number(const std::string& name) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == months[i]) return i + 1;
    ADD_FAILURE() << "isoinfo printed an unknown month " << name;
    return 0;
}

struct Collecting {
    std::vector<std::string>* contents;
    uint32_t entry;
};
void begin(void* c, uint32_t entry) {
    auto& k = *static_cast<Collecting*>(c);
    k.entry = entry;
    // Entries skipped on the way stay empty strings, and the vector ends at the last entry begun,
    // so it can be shorter than the tree's entries.
    if (k.contents->size() <= entry) k.contents->resize(entry + 1);
    (*k.contents)[entry].clear();
}
void collect(void* c, const uint8_t* data, uint32_t length) {
    auto& k = *static_cast<Collecting*>(c);
    (*k.contents)[k.entry].append(reinterpret_cast<const char*>(data), length);
}
void end(void*, uint32_t, bool) {}

}  // namespace

const std::vector<HostFile>& host_files() {
    static const std::vector<HostFile> files = {
        {"README.TXT", "read me\r\n"},
        {"readme.txt", "lower case"},
        {"A long file name.text", pattern(300)},
        {"longname one.txt", "one"},
        {"longname two.txt", "two two"},
        {"EMPTY.DAT", ""},
        {"OLD.TXT", "from 1975"},
        {"HIDDEN.TXT", "hidden"},
        {"Sub Dir/inner.txt", "inner"},
        {"Sub Dir/Long inner name.text", "a long name below the root"},
        {"Sub Dir/deeper/z.bin", pattern(5000)},
    };
    return files;
}

void make_host_tree(const std::string& root) {
    for (const HostFile& f : host_files()) {
        std::string path = root + "/" + f.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, f.bytes);
        // The time is set after the write, which would otherwise reset it; directories keep the
        // time of their making.
        const char* stamp = f.path == "OLD.TXT" ? "1975-06-01 10:00:00" : "2001-03-04 14:37:08";
        must("TZ=UTC touch -d " + shell_quoted(stamp) + " " + shell_quoted(path));
    }
}

void master(const std::string& tool, const std::string& options, const std::string& volume_id,
            const std::string& root, const std::string& image) {
    must("TZ=UTC " + tool + " -quiet " + options + " -V " + shell_quoted(volume_id) + " -o " + shell_quoted(image) +
         " " + shell_quoted(root));
}

std::vector<Listed> isoinfo_listing(const std::string& image, bool joliet) {
    std::istringstream out(must(std::string("isoinfo ") + (joliet ? "-J " : "") + "-l -i " + shell_quoted(image)));
    std::vector<Listed> listed;
    std::string line, directory;
    const std::string heading = "Directory listing of ";
    while (std::getline(out, line)) {
        if (line.rfind(heading, 0) == 0) {
            directory = line.substr(heading.size());
            continue;
        }
        // In a line such as "---------- 0 0 0 9 Mar 4 2001 [ 35 00]  README.TXT;1" the fields
        // before '[' are split on blanks, stoul reads 35 and stops at the next blank, and close +
        // 3 skips the bracket and two blanks.
        size_t open = line.find('['), close = line.find(']');
        if (line.size() < 10 || open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(line.substr(0, open));
        std::string mode, month;
        int links, uid, gid;
        Listed l{};
        fields >> mode >> links >> uid >> gid >> l.size >> month >> l.day >> l.year;
        l.month = month_number(month);
        l.directory = mode[0] == 'd';
        l.extent = static_cast<uint32_t>(std::stoul(line.substr(open + 1)));
        std::string name = line.substr(close + 3);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name == "." || name == "..") continue;
        if (size_t version = name.find(';'); version != std::string::npos) name.erase(version);
        l.path = directory + name;
        listed.push_back(l);
    }
    return listed;
}

bool Image::read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
    // The offset is tested first so that the subtraction cannot wrap; adding offset and length
    // instead could overflow. A read that runs past the end fails whole, with nothing copied.
    if (offset > bytes->size() || length > bytes->size() - offset) return false;
    std::memcpy(buffer, bytes->data() + offset, length);
    return true;
}

void load(const std::string& path, Image& image) {
    image.bytes = read_bytes(path);
    // A failed ASSERT leaves only this function, so the calling test runs on with a volume that is
    // not mounted.
    ASSERT_EQ(pc::cd::mount(image.source(), image.volume), pc::fat::Status::ok) << path;
}

pc::fat::Tree walk(const Image& image, std::vector<std::string>* contents) {
    Collecting collecting{contents, 0};
    pc::fat::ContentSink sink{&collecting, begin, collect, end};
    pc::fat::Tree tree;
    // SIGALRM ends the whole test process if the walk hangs; alarm(0) cancels it so that it cannot
    // strike a later test.
    alarm(WALK_ALARM_SECONDS);
    pc::cd::walk_tree(image.volume, contents ? &sink : nullptr, tree);
    alarm(0);
    return tree;
}

uint64_t record_offset(const Image& image, uint32_t block, const std::string& name) {
    // The length byte recorded just before a name is part of the search, so "OLD.TXT;1" is sought
    // as 9 and then its text and cannot match the tail of a longer name. Only the directory's
    // first block is searched.
    std::string wanted = std::string(1, static_cast<char>(name.size())) + name;
    uint64_t start = uint64_t{block} * pc::cd::BLOCK_SIZE;
    std::string bytes(image.bytes.begin() + static_cast<long>(start),
                      image.bytes.begin() + static_cast<long>(start + pc::cd::BLOCK_SIZE));
    size_t found = bytes.find(wanted);
    EXPECT_NE(found, std::string::npos) << name << " is not recorded in block " << block;
    return found == std::string::npos ? 0 : start + found - pc::cd::record::NAME_LENGTH.offset;
}

// Fills eight bytes from both ends inwards: 0x12345678 becomes 78 56 34 12 12 34 56 78.
void put_both_endian(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        bytes[offset + 7 - i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void put_both_endian_16(std::vector<uint8_t>& bytes, uint64_t offset, uint16_t value) {
    bytes[offset] = bytes[offset + 3] = static_cast<uint8_t>(value);
    bytes[offset + 1] = bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
}

}  // namespace cd_test
