/*
 * Reads and writes whole files through streams, overwrites bytes in place, and takes write access
 * away and gives it back. The byte-vector functions go through the string ones. The flag
 * immutable_files links make_unwritable to make_tree_removable, so that clearing a tree runs
 * chattr only if this process has tried to set the attribute.
 */
#include "files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell.h"

namespace {
bool immutable_files = false;  // whether a file has been given the immutable attribute

bool writable(const std::string& path) {
    // Opening without O_CREAT or O_TRUNC leaves the file as it was; a missing file counts as not
    // writable.
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
}  // namespace

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();  // a directory or a missing file leaves it empty
    return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string bytes = file_bytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void patch(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // A write past the end would make the file grow. A failed assertion leaves only this function,
    // and the caller runs on.
    ASSERT_LE(offset + bytes.size(), std::filesystem::file_size(path)) << path;
    // Opening for both in and out keeps the content; out alone would truncate the file.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

bool make_unwritable(const std::string& path) {
    ::chmod(path.c_str(), 0444);
    // The mode is enough for an ordinary user, but root passes over it and needs the immutable
    // attribute.
    if (!writable(path)) return true;
    immutable_files = true;
    shell_status("chattr +i " + shell_quoted(path));
    return !writable(path);
}

void make_writable(const std::string& path) {
    // The attribute goes first, because chmod fails on an immutable file.
    shell_status("chattr -i " + shell_quoted(path));
    ::chmod(path.c_str(), 0644);
}

void make_tree_removable(const std::string& path) {
    if (immutable_files) shell_status("chattr -R -i " + shell_quoted(path));
}
