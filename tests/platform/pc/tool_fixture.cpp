#include "tool_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace drives_test {

namespace {

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

uint32_t word_at(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

bool immutable_files = false;  // whether a test has set the immutable attribute on a file

std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

}  // namespace

TempDir::TempDir() {
    char pattern[] = "/tmp/dsklog-drives-XXXXXX";
    char* made = ::mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path = made;
    // mtools: no geometry check on bare images, and code page 437 for names above 7Fh.
    std::ofstream(file("mtoolsrc")) << "MTOOLS_SKIP_CHECK=1\nDEFAULT_CODEPAGE=437\n";
    ::setenv("MTOOLSRC", file("mtoolsrc").c_str(), 1);
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
}

TempDir::~TempDir() {
    if (immutable_files) shell("chattr -R -i " + shell_quoted(path) + " 2>/dev/null");
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string shell(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int raw = ::pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

std::string must(const std::string& command) {
    int status = 0;
    std::string output = shell(command + " 2>&1", &status);
    if (status != 0) ADD_FAILURE() << "fixture command failed: " << command << "\n" << output;
    return output;
}

void make_image(const std::string& image, const std::string& options, int kilobytes) {
    must("mkfs.fat -C " + options + " " + shell_quoted(image) + " " + std::to_string(kilobytes));
}

void add_file(const TempDir& dir, const std::string& image, const std::string& name, int size,
              const std::string& stamp) {
    std::string host = dir.file("content");
    write_bytes(host, std::vector<uint8_t>(static_cast<size_t>(size), 'x'));
    must("touch -d " + shell_quoted(stamp) + " " + shell_quoted(host));
    must("mcopy -m -o -i " + shell_quoted(image) + " " + shell_quoted(host) + " " + shell_quoted("::" + name));
}

void add_files(const TempDir& dir, const std::string& image, int count, char letter) {
    std::string folder = dir.file("files");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    for (int i = 0; i < count; ++i) {
        std::string host = folder + "/" + letter + std::to_string(i) + ".DAT";
        write_bytes(host, std::vector<uint8_t>(static_cast<size_t>(7 * i), 'y'));
        std::tm local{};
        local.tm_year = 2011 - 1900;
        local.tm_mon = 10;
        local.tm_mday = 11;
        local.tm_hour = 11;
        local.tm_min = 11;
        local.tm_sec = 10 + i % 40;
        local.tm_isdst = -1;
        timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
        ::utimensat(AT_FDCWD, host.c_str(), times, 0);
    }
    must("mcopy -m -i " + shell_quoted(image) + " " + shell_quoted(folder) + "/* ::");
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void patch(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    ASSERT_LE(offset + bytes.size(), std::filesystem::file_size(path)) << path;
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

uint64_t fat_offset(const std::string& image) {
    std::vector<uint8_t> b = read_bytes(image);
    return static_cast<uint64_t>(word_at(b, 14)) * word_at(b, 11);
}

uint64_t root_offset(const std::string& image) {
    std::vector<uint8_t> b = read_bytes(image);
    uint64_t sectors = word_at(b, 14) + static_cast<uint64_t>(b[16]) * word_at(b, 22);
    return sectors * word_at(b, 11);
}

uint64_t entry_offset(const std::string& image, const std::string& name) {
    std::vector<uint8_t> b = read_bytes(image);
    uint64_t root = root_offset(image);
    uint64_t entries = word_at(b, 17);
    for (uint64_t i = 0; i < entries; ++i) {
        uint64_t at = root + i * 32;
        if (std::memcmp(b.data() + at, name.data(), 11) == 0) return at;
    }
    ADD_FAILURE() << "no root entry " << name;
    return 0;
}

void make_mixed_image(const TempDir& dir, const std::string& image) {
    make_image(image, "-n MIXED", 1440);
    add_file(dir, image, "NORMAL.TXT", 1234, "2001-03-04 14:37:08");
    add_file(dir, image, "READONLY.TXT", 10, "1999-12-31 23:59:58");
    add_file(dir, image, "HIDDEN.SYS", 20, "2010-06-15 08:05:00");
    add_file(dir, image, "SYSTEM.BIN", 30, "1985-01-01 00:00:00");
    add_file(dir, image, "NOARCH", 40, "2020-02-29 12:30:44");
    add_file(dir, image, "A long file name.text", 50, "2005-05-05 05:05:06");
    add_file(dir, image, "XSCAPE.DAT", 60, "2007-07-07 07:07:08");
    add_file(dir, image, "GONE.TXT", 70, "2008-08-08 08:08:08");
    std::string i = shell_quoted(image);
    must("mattrib -i " + i + " +r ::READONLY.TXT");
    must("mattrib -i " + i + " +h ::HIDDEN.SYS");
    must("mattrib -i " + i + " +s ::SYSTEM.BIN");
    must("mattrib -i " + i + " -a ::NOARCH");
    must("mdel -i " + i + " ::GONE.TXT");
    must("mmd -i " + i + " ::SUBDIR");
    patch(image, entry_offset(image, "XSCAPE  DAT"), {0x05});
}

bool make_unwritable(const std::string& path) {
    ::chmod(path.c_str(), 0444);
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return true;
    ::close(fd);
    immutable_files = true;
    shell("chattr +i " + shell_quoted(path) + " 2>/dev/null");
    fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

void make_writable(const std::string& path) {
    shell("chattr -i " + shell_quoted(path) + " 2>/dev/null");
    ::chmod(path.c_str(), 0644);
}

LoopDevice::LoopDevice(const std::string& image) {
    if (::geteuid() != 0) return;
    int status = 0;
    std::string out = shell("losetup -f --show " + shell_quoted(image) + " 2>/dev/null", &status);
    if (status == 0) path = trim_right(out);
}

LoopDevice::~LoopDevice() {
    if (!path.empty()) shell("losetup -d " + shell_quoted(path) + " 2>/dev/null");
}

std::string mlabel_label(const std::string& image) {
    std::string out = must("mlabel -s -i " + shell_quoted(image) + " ::");
    const std::string mark = "Volume label is ";
    size_t at = out.find(mark);
    return at == std::string::npos ? std::string() : trim_right(out.substr(at + mark.size()));
}

std::string fatlabel_label(const std::string& image) { return trim_right(must("fatlabel " + shell_quoted(image))); }

bool fsck_clean(const std::string& image, std::string* report) {
    int status = 0;
    std::string out = shell("fsck.fat -n " + shell_quoted(image) + " 2>&1", &status);
    if (report) *report = out;
    return status == 0;
}

}  // namespace drives_test
