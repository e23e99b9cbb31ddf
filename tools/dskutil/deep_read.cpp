#include "deep_read.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/fat/tree.h"
#include "platform/fat/tree_facts.h"

namespace {

using namespace pc::fat;

constexpr size_t READ_CHUNK = 1 << 20;

using Digest = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

Digest new_digest() { return Digest(EVP_MD_CTX_new(), EVP_MD_CTX_free); }

// The whole of a file or block device (whose size only seeking to its end tells).
bool read_image(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = size >= 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    if (ok) bytes.resize(static_cast<size_t>(size));
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::read(fd, bytes.data() + done, std::min(READ_CHUNK, bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (!ok) error = errno != 0 ? std::strerror(errno) : "it ended before its size";
    ::close(fd);
    return ok;
}

bool read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
    if (offset > bytes->size() || length > bytes->size() - offset) return false;
    std::memcpy(buffer, bytes->data() + offset, length);
    return true;
}

bool sha256(const uint8_t* data, size_t length, uint8_t out[SHA256_SIZE]) {
    Digest digest = new_digest();
    return digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1 &&
           EVP_DigestUpdate(digest.get(), data, length) == 1 && EVP_DigestFinal_ex(digest.get(), out, nullptr) == 1;
}

struct FileHash {
    bool hashed;
    uint32_t crc32;
    uint8_t sha256[SHA256_SIZE];
};

// The checksums of each file read whole, by its entry's index.
struct Hashing {
    std::vector<FileHash> files;
    Digest digest = new_digest();
    uint32_t crc = 0;
    bool failed = false;  // libcrypto refused: no hash is trusted
};

void begin_file(void* context, uint32_t) {
    Hashing& h = *static_cast<Hashing*>(context);
    h.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    if (!h.digest || EVP_DigestInit_ex(h.digest.get(), EVP_sha256(), nullptr) != 1) h.failed = true;
}

void file_bytes(void* context, const uint8_t* data, uint32_t length) {
    Hashing& h = *static_cast<Hashing*>(context);
    h.crc = static_cast<uint32_t>(crc32(h.crc, data, length));
    if (!h.failed && EVP_DigestUpdate(h.digest.get(), data, length) != 1) h.failed = true;
}

void end_file(void* context, uint32_t entry, bool whole) {
    Hashing& h = *static_cast<Hashing*>(context);
    if (h.failed || !whole) return;
    if (h.files.size() <= entry) h.files.resize(entry + 1);
    FileHash& f = h.files[entry];
    f.crc32 = h.crc;
    f.hashed = EVP_DigestFinal_ex(h.digest.get(), f.sha256, nullptr) == 1;
    h.failed = !f.hashed;
}

DeepEntry deep_entry(const TreeEntry& t) {
    DeepEntry e{};
    e.path = t.path;
    e.long_name = t.long_name;
    e.attributes = t.attributes;
    e.size = t.size;
    e.date = t.date;
    e.time = t.time;
    e.damaged = t.damaged;
    return e;
}

void take_facts(const DiskFacts& facts, DeepDisk& disk) {
    disk.has_serial = facts.has_serial;
    disk.serial = facts.serial;
    disk.oem_name = facts.oem_name;
    disk.fat_type = fat_type_name(facts.type);
    disk.bytes_per_sector = static_cast<uint16_t>(facts.bytes_per_sector);
    disk.cluster_size = facts.cluster_size;
    disk.capacity = facts.capacity;
    disk.free_bytes = facts.free_bytes;
}

}  // namespace

bool read_deep_disk(const char* image_path, bool hashes, DeepDisk& disk, std::string& error) {
    disk = DeepDisk{};
    std::vector<uint8_t> bytes;
    if (!read_image(image_path, bytes, error)) return false;
    std::error_code failed;
    disk.image_path = std::filesystem::absolute(image_path, failed).lexically_normal().string();
    if (failed) disk.image_path = image_path;
    disk.image_size = bytes.size();
    if (!sha256(bytes.data(), bytes.size(), disk.image_sha256)) {
        error = "SHA-256 is not available";
        return false;
    }

    Volume volume;
    DiskFacts facts;
    if (mount({read_memory, &bytes, bytes.size()}, volume) != Status::ok ||
        read_disk_facts(volume, facts) != Status::ok) {
        error = "it holds no FAT volume that can be read";
        return false;
    }
    take_facts(facts, disk);

    Tree tree;
    Hashing hashing;
    ContentSink sink{&hashing, begin_file, file_bytes, end_file};
    walk_tree(volume, hashes ? &sink : nullptr, tree);
    if (hashing.failed) {
        error = "SHA-256 is not available";
        return false;
    }
    disk.entries.reserve(tree.entries.size());
    for (uint32_t i = 0; i < tree.entries.size(); ++i) {
        DeepEntry e = deep_entry(tree.entries[i]);
        if (i < hashing.files.size() && hashing.files[i].hashed) {
            e.hashed = true;
            e.crc32 = hashing.files[i].crc32;
            std::memcpy(e.sha256, hashing.files[i].sha256, SHA256_SIZE);
        }
        disk.entries.push_back(std::move(e));
    }
    disk.warnings = std::move(tree.warnings);
    return true;
}
