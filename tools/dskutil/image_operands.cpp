#include "image_operands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/cd/iso_volume.h"
#include "platform/fat/fat_volume.h"
#include "platform/media/content_kind.h"
#include "platform/media/medium.h"
#include "platform/media/medium_path.h"
#include "platform/media/partitions.h"
#include "platform/media/whole_io.h"

namespace {

namespace media = pc::media;

struct OpenFile {
    int fd = -1;
    uint64_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

bool read_file(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const OpenFile& f = *static_cast<const OpenFile*>(context);
    return offset <= f.size && length <= f.size - offset && media::read_all(f.fd, offset, buffer, length);
}

// Opens a regular file or block device without waiting on anything else; `why` when it cannot.
bool open_file(const std::string& path, OpenFile& f, std::string& why) {
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        why = "not a regular file or a block device";
        return false;
    }
    off_t end = ::lseek(f.fd, 0, SEEK_END);
    if (end < 0) {
        why = std::strerror(errno);
        return false;
    }
    f.size = static_cast<uint64_t>(end);
    return true;
}

pc::fat::ByteSource source_of(OpenFile& f) { return {read_file, &f, f.size}; }

std::string with_partition(std::string path, const char* partition) {
    if (partition != nullptr) path += std::string("@") + partition;
    return path;
}

// Whether a file found in a folder holds a disk, by what its medium is: a volume (FAT or ISO 9660)
// mounts on it, or it is a floppy image container or a partition, whose volume add reads (and
// names when it cannot), or a partitioned image when a partition is asked for. A gzip or ZIP of
// something else is not a disk. False with `why` when the file cannot be read.
bool holds_disk(OpenFile& f, const char* partition, std::string& why) {
    // A container is one by its signature alone: add decodes it once, and says why when it can't.
    uint8_t head[media::SIGNATURE_BYTES] = {};
    size_t length = static_cast<size_t>(std::min<uint64_t>(f.size, sizeof head));
    if (read_file(&f, 0, head, static_cast<uint32_t>(length)) &&
        media::is_floppy_container(media::content_kind(head, length)))
        return true;
    media::Medium m;
    media::MediumStatus s = media::open_medium(source_of(f), {}, media::Limits{}, m, why);
    if (s == media::MediumStatus::no_image) {
        why.clear();
        return false;
    }
    if (s != media::MediumStatus::ok) return false;  // `why` names it
    pc::fat::Volume volume;
    if (pc::fat::mount(m.source, volume) == pc::fat::Status::ok) return true;
    pc::cd::Volume cd;
    if (pc::cd::mount(m.source, cd) == pc::fat::Status::ok) return true;
    std::vector<media::Partition> partitions;
    if (partition != nullptr && media::read_partitions(m.source, partitions) != media::PartitionTable::none) return true;
    return std::any_of(m.layers.begin(), m.layers.end(), [](const auto& layer) {
        return layer->kind == media::LayerKind::floppy_container || layer->kind == media::LayerKind::partition;
    });
}

// A file's disks; `walked`: it was found in a folder, so it is one only when its content holds one.
void file_disks(const std::string& file, const char* partition, bool walked, std::vector<ImageOperand>& out) {
    OpenFile f;
    std::string why;
    if (!open_file(file, f, why)) {
        out.push_back({walked ? file : with_partition(file, partition), walked ? why : ""});
        return;
    }
    std::vector<std::string> members;
    if (media::disk_members(source_of(f), media::Limits{}, members, why) != media::MediumStatus::ok) {
        out.push_back({file, why});
        return;
    }
    for (const std::string& member : members) out.push_back({with_partition(file + "@" + member, partition), ""});
    if (!members.empty()) return;
    why.clear();
    if (!walked || holds_disk(f, partition, why)) out.push_back({with_partition(file, partition), ""});
    else if (!why.empty()) out.push_back({file, why});
}

constexpr int MAX_FOLDER_DEPTH = 64;  // deeper than any collection; a bind-mount loop ends here

void folder_disks(const std::filesystem::path& folder, const char* partition, int depth,
                  std::vector<ImageOperand>& out) {
    std::error_code failed;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        entries.push_back(*it);
    if (failed) {
        out.push_back({folder.string(), failed.message()});
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::error_code ignored;
        if (entry.is_symlink(ignored) && entry.is_directory(ignored)) continue;  // a link may lead back up
        if (entry.is_directory(ignored)) {
            if (depth < MAX_FOLDER_DEPTH) folder_disks(entry.path(), partition, depth + 1, out);
        } else if (entry.is_regular_file(ignored)) {
            file_disks(entry.path().string(), partition, true, out);
        }
    }
}

}  // namespace

std::vector<ImageOperand> image_operands(const char* operand, const char* partition) {
    std::vector<ImageOperand> out;
    std::error_code ignored;
    if (std::filesystem::is_directory(operand, ignored)) folder_disks(operand, partition, 0, out);
    else file_disks(operand, partition, false, out);
    return out;
}

std::string medium_failure(const std::string& path) {
    media::MediumPath named = media::split_medium_path(path);
    OpenFile f;
    std::string why;
    if (!open_file(named.file, f, why)) return "";
    media::Medium m;
    return media::open_medium(source_of(f), named.selectors, media::Limits{}, m, why) == media::MediumStatus::ok ? ""
                                                                                                                 : why;
}

std::string label_source(const std::string& path) {
    media::MediumPath named = media::split_medium_path(path);
    std::string name = named.file, partition;
    for (const std::string& selector : named.selectors) {
        if (partition_number_text(selector.c_str())) partition = selector;
        else name = selector, partition.clear();
    }
    if (partition.empty()) return name;
    size_t slash = name.rfind('/'), dot = name.rfind('.');
    size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name.size() : dot;
    return name.insert(at, "_" + partition);
}

bool partition_number_text(const char* text) {
    if (text == nullptr || *text < '1' || *text > '9') return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9' || c - text > 9) return false;
    return true;
}
