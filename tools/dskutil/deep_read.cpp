#include "deep_read.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive_collect.h"
#include "deep_read_cd.h"
#include "platform/fat/tree.h"
#include "platform/fat/tree_facts.h"
#include "platform/media/medium.h"
#include "platform/media/medium_path.h"
#include "platform/media/whole_io.h"

namespace {

using namespace pc::fat;

constexpr size_t READ_CHUNK = 1 << 20;

using Digest = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

Digest new_digest() { return Digest(EVP_MD_CTX_new(), EVP_MD_CTX_free); }

// Images up to this size are read into memory once, so that their hash and their walk see the
// same bytes; a bigger one (a partition) is hashed in one pass and then walked by reads of the file.
constexpr uint64_t IN_MEMORY_LIMIT = uint64_t{256} << 20;

struct Image {
    int fd = -1;
    uint64_t size = 0;
    bool in_memory = false;
    std::vector<uint8_t> bytes;  // the whole image when in_memory and read here
    const uint8_t* data = nullptr;  // the whole image when in_memory: `bytes`, or the caller's
    ~Image() {
        if (fd >= 0) ::close(fd);
    }
};

bool read_source(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const Image& image = *static_cast<const Image*>(context);
    if (offset > image.size || length > image.size - offset) return false;
    if (!image.in_memory) return pc::media::read_all(image.fd, offset, buffer, length);
    if (length > 0) std::memcpy(buffer, image.data + offset, length);  // an empty file has no data
    return true;
}

// Opens the file or block device (whose size only seeking to its end tells) and takes its SHA-256,
// holding its bytes when it is small enough.
bool read_image(const char* path, Image& image, uint8_t sha256[SHA256_SIZE], std::string& error) {
    image.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    off_t size = image.fd < 0 ? -1 : ::lseek(image.fd, 0, SEEK_END);
    if (size < 0) {
        error = std::strerror(errno);
        return false;
    }
    image.size = static_cast<uint64_t>(size);
    image.in_memory = image.size <= IN_MEMORY_LIMIT;
    Digest digest = new_digest();
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        error = "SHA-256 is not available";
        return false;
    }
    std::vector<uint8_t> chunk;
    if (image.in_memory) image.bytes.resize(image.size);
    else chunk.resize(READ_CHUNK);
    image.data = image.bytes.data();
    for (uint64_t done = 0; done < image.size;) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(READ_CHUNK, image.size - done));
        uint8_t* into = image.in_memory ? image.bytes.data() + done : chunk.data();
        errno = 0;
        if (!pc::media::read_all(image.fd, done, into, length)) {
            error = errno != 0 ? std::strerror(errno) : "it ended before its size";
            return false;
        }
        if (EVP_DigestUpdate(digest.get(), into, length) != 1) {
            error = "SHA-256 is not available";
            return false;
        }
        done += length;
    }
    if (EVP_DigestFinal_ex(digest.get(), sha256, nullptr) != 1) {
        error = "SHA-256 is not available";
        return false;
    }
    return true;
}

struct FileHash {
    bool hashed;
    uint32_t crc32;
    uint8_t sha256[SHA256_SIZE];
};

// The checksums of each file read whole, by its entry's index; the archives among the files.
struct Hashing {
    std::vector<FileHash> files;
    Digest digest = new_digest();
    uint32_t crc = 0;
    bool failed = false;  // libcrypto refused: no hash is trusted
    bool hashes = true;
    ArchiveCollector* archives = nullptr;  // when archives' members are listed
};

void begin_file(void* context, uint32_t) {
    Hashing& h = *static_cast<Hashing*>(context);
    if (h.archives) collect_begin(*h.archives);
    if (!h.hashes) return;
    h.crc = 0;  // libdeflate's CRC-32 uses carry-less multiplication where the CPU has it
    if (!h.digest || EVP_DigestInit_ex(h.digest.get(), EVP_sha256(), nullptr) != 1) h.failed = true;
}

void file_bytes(void* context, const uint8_t* data, uint32_t length) {
    Hashing& h = *static_cast<Hashing*>(context);
    if (h.archives) collect_bytes(*h.archives, data, length);
    if (!h.hashes) return;
    h.crc = libdeflate_crc32(h.crc, data, length);
    if (!h.failed && EVP_DigestUpdate(h.digest.get(), data, length) != 1) h.failed = true;
}

void end_file(void* context, uint32_t entry, bool whole) {
    Hashing& h = *static_cast<Hashing*>(context);
    if (h.archives) collect_end(*h.archives, entry);
    if (!h.hashes || h.failed || !whole) return;
    if (h.files.size() <= entry) h.files.resize(entry + 1);
    FileHash& f = h.files[entry];
    f.crc32 = h.crc;
    f.hashed = EVP_DigestFinal_ex(h.digest.get(), f.sha256, nullptr) == 1;
    h.failed = !f.hashed;
}

// The tree's entry, its strings taken rather than copied.
DeepEntry deep_entry(TreeEntry& t) {
    DeepEntry e{};
    e.path = std::move(t.path);
    e.long_name = std::move(t.long_name);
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

// The SHA-256 of an image held in memory.
bool hash_held_image(const Image& image, uint8_t sha256[SHA256_SIZE], std::string& error) {
    Digest digest = new_digest();
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(digest.get(), image.data, image.size) != 1 ||
        EVP_DigestFinal_ex(digest.get(), sha256, nullptr) != 1) {
        error = "SHA-256 is not available";
        return false;
    }
    return true;
}

// The rest of the read, once the image is open (or held) and hashed; through `opened` when the
// caller has opened its medium already (a container is then decoded once).
bool read_opened_disk(const pc::media::MediumPath& named, Image& image, const pc::media::Medium* opened, bool hashes,
                      DeepDisk& disk, std::string& error) {
    std::error_code failed;
    disk.image_path = std::filesystem::absolute(named.file, failed).lexically_normal().string();
    if (failed) disk.image_path = named.file;
    for (const std::string& selector : named.selectors) disk.image_path += "@" + selector;
    disk.image_size = image.size;

    pc::media::Medium own;
    if (opened == nullptr && pc::media::open_medium({read_source, &image, image.size}, named.selectors,
                                                    pc::media::Limits{}, own, error) != pc::media::MediumStatus::ok)
        return false;
    const pc::media::Medium& medium = opened != nullptr ? *opened : own;
    Tree tree;
    Hashing hashing;
    ArchiveCollector archives;
    hashing.hashes = hashes;
    if (archive_listing()) hashing.archives = &archives;
    ContentSink sink{&hashing, begin_file, file_bytes, end_file};
    const ContentSink* content = hashes || hashing.archives ? &sink : nullptr;
    Volume volume;
    DiskFacts facts;
    if (mount(medium.source, volume) == Status::ok && read_disk_facts(volume, facts) == Status::ok) {
        take_facts(facts, disk);
        walk_tree(volume, content, tree);
    } else if (!walk_cd(medium.source, content, disk, tree)) {
        error = "it holds no FAT volume that can be read";
        return false;
    }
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
        if (hashing.archives) append_members(archives, i, disk.entries, tree.warnings);
    }
    disk.warnings = std::move(tree.warnings);
    if (medium.missing_sectors > 0)
        disk.warnings.push_back("\\: the image container holds no data for " + std::to_string(medium.missing_sectors) +
                                (medium.missing_sectors == 1 ? " sector, which reads" : " sectors, which read") +
                                " as zeros");
    return true;
}

}  // namespace

bool read_deep_disk(const char* image_path, bool hashes, DeepDisk& disk, std::string& error) {
    disk = DeepDisk{};
    pc::media::MediumPath named = pc::media::split_medium_path(image_path);
    Image image;
    return read_image(named.file.c_str(), image, disk.image_sha256, error) &&
           read_opened_disk(named, image, nullptr, hashes, disk, error);
}

bool read_deep_image(const char* image_path, const uint8_t* bytes, size_t size, const pc::media::Medium& medium,
                     bool hashes, DeepDisk& disk, std::string& error) {
    disk = DeepDisk{};
    Image image;
    image.size = size;
    image.in_memory = true;
    image.data = bytes;
    return hash_held_image(image, disk.image_sha256, error) &&
           read_opened_disk(pc::media::split_medium_path(image_path), image, &medium, hashes, disk, error);
}
