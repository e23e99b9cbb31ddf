/*
 * Opens a stored image by peeling it one layer at a time. open_medium looks at the first bytes of
 * the current source and hands it to one step of Opening, which pushes a Layer and puts a reader
 * over it in medium.source, so that the next round examines the result. The steps share one cursor
 * into the selectors, so the order of the layers decides which of them takes which selector. A
 * source keeps a bare pointer into its layer, so the layers must live as long as the source is
 * read. disk_members judges ZIP members by the same test that picks one when no name is given.
 */
#include "platform/media/medium.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/cd/iso_volume.h"
#include "platform/media/content_kind.h"
#include "platform/media/floppy_container.h"
#include "platform/media/partitions.h"
#include "platform/media/unpack.h"

namespace pc::media {

namespace {

bool read_memory(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const auto& bytes = *static_cast<const std::vector<uint8_t>*>(context);
    // The length is held against what is left after offset, so no sum can overflow: of 512 bytes,
    // 20 from offset 500 fail because 20 > 12. A read is whole or refused, never short.
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
    if (length > 0) std::memcpy(buffer, bytes.data() + offset, length);
    return true;
}

// The context is the Layer itself and offset counts from the partition's start, so offset 0 reads
// `below` at layer.offset.
bool read_window(void* context, uint64_t offset, uint8_t* buffer, uint32_t length) {
    const Layer& layer = *static_cast<const Layer*>(context);
    if (offset > layer.length || length > layer.length - offset) return false;  // never the next partition's
    return layer.below.read(layer.below.context, layer.offset + offset, buffer, length);
}

ContentKind kind_of(const fat::ByteSource& source) {
    uint8_t head[SIGNATURE_BYTES] = {};
    // A source shorter than SIGNATURE_BYTES is read only as far as it goes, and length tells
    // content_kind how much of head is real.
    auto length = static_cast<uint32_t>(std::min<uint64_t>(SIGNATURE_BYTES, source.size));
    // An unreadable head counts as raw, which sends the source on to the partition step instead of
    // failing here.
    if (!source.read(source.context, 0, head, length)) return ContentKind::raw;
    return content_kind(head, length);
}

bool mounts(const fat::ByteSource& source) {
    fat::Volume volume;
    return fat::mount(source, volume) == fat::Status::ok;
}

// A partition number, 1 up.
bool partition_number(const std::string& text, uint32_t& number) {
    // The whole text must be digits: "2" gives 2, while "", "2x", "-1", "0" and a number past 32
    // bits are refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size() && number > 0;
}

Layer& push_layer(Medium& m, LayerKind kind) {
    m.layers.push_back(std::make_unique<Layer>());
    Layer& layer = *m.layers.back();
    layer.kind = kind;
    return layer;
}

// Whether the member's bytes hold a disk (a FAT or ISO 9660 volume, or a layer of the stack): the
// first member that does is the image of a ZIP opened without a member's name.
bool holds_disk(const std::vector<uint8_t>& bytes) {
    fat::ByteSource s = memory_source(bytes);
    // The signature alone is enough here: a gzip or ZIP inside the archive counts as a disk
    // without being unpacked, so a member chosen this way can still fail to open later.
    if (kind_of(s) != ContentKind::raw) return true;
    std::vector<Partition> partitions;
    cd::Volume cd;
    return mounts(s) || cd::mount(s, cd) == fat::Status::ok || read_partitions(s, partitions) != PartitionTable::none;
}

struct MemberChoice {
    const std::string* wanted;  // nullptr: the first that holds a disk
    std::vector<uint8_t> bytes;
    bool found = false;
};

// Called by each_zip_member for each member: true asks for the next one, false ends the walk. The
// name must match exactly, with its case and any directories in it. The swap takes the bytes over
// without a copy, which matters for a large image.
bool choose_member(void* context, const std::string& name, std::vector<uint8_t>& bytes) {
    auto& choice = *static_cast<MemberChoice*>(context);
    bool chosen = choice.wanted != nullptr ? name == *choice.wanted : holds_disk(bytes);
    if (!chosen) return true;
    choice.bytes.swap(bytes);
    choice.found = true;
    return false;
}

// Damaged and too big both become refused; only the text in `why` tells them apart.
MediumStatus unpacked_status(Unpacked u) {
    return u == Unpacked::ok ? MediumStatus::ok : MediumStatus::refused;
}

// One step of the stack on m.source: false when the source is the raw image on top.
struct Opening {
    Medium& medium;
    const std::vector<std::string>& selectors;
    size_t next_selector = 0;
    const Limits& limits;
    std::string& why;

    // Gives each selector out once, in order, then nullptr. The pointer leads into the caller's
    // vector.
    const std::string* take_selector() {
        return next_selector < selectors.size() ? &selectors[next_selector++] : nullptr;
    }

    // Call it once layer.bytes is final, as the source takes its size now. read_only then stays
    // set for whatever is opened above, a partition included.
    MediumStatus in_memory(Layer& layer) {
        medium.source = memory_source(layer.bytes);
        medium.read_only = true;
        return MediumStatus::ok;
    }

    // gunzip writes straight into the new layer while medium.source still reads the packed bytes;
    // in_memory replaces the source only after success.
    MediumStatus gzip() {
        Layer& layer = push_layer(medium, LayerKind::gzip);
        MediumStatus s = unpacked_status(gunzip(medium.source, limits, layer.bytes, why));
        return s == MediumStatus::ok ? in_memory(layer) : s;
    }

    MediumStatus zip() {
        const std::string* wanted = take_selector();
        MemberChoice choice{wanted, {}};
        MediumStatus s = unpacked_status(each_zip_member(medium.source, limits, choose_member, &choice, why));
        if (s != MediumStatus::ok) return s;
        // each_zip_member returns ok both when the taker stopped it and when the members ran out,
        // so only `found` tells whether there is an image.
        if (!choice.found) {
            why = wanted != nullptr ? "the ZIP archive has no member " + *wanted : "the ZIP archive holds no disk image";
            return wanted != nullptr ? MediumStatus::no_selection : MediumStatus::no_image;
        }
        Layer& layer = push_layer(medium, LayerKind::zip);
        layer.bytes.swap(choice.bytes);
        return in_memory(layer);
    }

    MediumStatus container(ContentKind kind) {
        // Tested before the buffer is allocated. With the default 64 MiB it also keeps the size
        // within the 32-bit length of the read below.
        if (medium.source.size > limits.container_bytes) {
            why = std::string("a ") + kind_name(kind) + " container past " + size_text(limits.container_bytes);
            return MediumStatus::refused;
        }
        std::vector<uint8_t> stored(medium.source.size);
        if (!medium.source.read(medium.source.context, 0, stored.data(), static_cast<uint32_t>(stored.size()))) {
            why = "the container could not be read";
            return MediumStatus::unreadable;
        }
        Layer& layer = push_layer(medium, LayerKind::floppy_container);
        DecodedFloppy floppy;
        if (!decode_floppy_container(stored, kind, limits, floppy, why)) return MediumStatus::refused;
        layer.bytes.swap(floppy.image);
        medium.missing_sectors += floppy.missing_sectors;
        return in_memory(layer);
    }

    // A partition of a partitioned image, unless the source is a volume itself and none was asked for.
    MediumStatus partition(bool& was_raw) {
        const std::string* wanted = take_selector();
        std::vector<Partition> partitions;
        // Tried before the table, because a FAT boot sector ends in the same 55h AAh signature as
        // an MBR. A given selector skips this test and goes to the table.
        if (wanted == nullptr && mounts(medium.source)) {
            was_raw = true;
            return MediumStatus::ok;
        }
        if (read_partitions(medium.source, partitions) == PartitionTable::none) {
            if (wanted == nullptr) {
                was_raw = true;  // the volume reader says what is wrong with it
                return MediumStatus::ok;
            }
            why = "the image holds no partition table, so it has no partition " + *wanted;
            return MediumStatus::no_selection;
        }
        uint32_t number = 0;
        // A name that no ZIP layer took also ends up here, which is why the message speaks of
        // members as well.
        if (wanted != nullptr && !partition_number(*wanted, number)) {
            why = "no ZIP member or partition is named " + *wanted + " (a partition is a number, 1 up)";
            return MediumStatus::no_selection;
        }
        // A number picks its partition whatever the type; without one the first FAT partition
        // wins, so a non-FAT 1 and a FAT 2 give 2.
        auto chosen = std::find_if(partitions.begin(), partitions.end(),
                                   [&](const Partition& p) { return wanted != nullptr ? p.number == number : p.fat; });
        if (chosen == partitions.end() && wanted == nullptr) {
            was_raw = true;  // no FAT partition: the whole image may hold another volume (a hybrid CD-ROM)
            return MediumStatus::ok;
        }
        if (chosen == partitions.end()) {
            why = "the image has no partition " + *wanted;
            return MediumStatus::no_selection;
        }
        Layer& layer = push_layer(medium, LayerKind::partition);
        // `below` must be copied before medium.source is replaced, or read_window would end up
        // calling itself.
        layer.below = medium.source;
        layer.offset = chosen->offset;
        layer.length = chosen->size;
        medium.source = fat::ByteSource{read_window, &layer, chosen->size};
        // Once a layer is in memory, the offset no longer leads to a place in the file, so it is
        // left alone. On a raw image a partition at sector 63 gives 63 * 512 = 32256.
        if (!medium.read_only) medium.file_offset += chosen->offset;
        was_raw = true;  // a partition holds a volume, not another stack
        return MediumStatus::ok;
    }
};

}  // namespace

fat::ByteSource memory_source(const std::vector<uint8_t>& bytes) {
    // The cast only fits the void* context; read_memory turns it back to const and does not write.
    return fat::ByteSource{read_memory, const_cast<std::vector<uint8_t>*>(&bytes), bytes.size()};
}

MediumStatus open_medium(const fat::ByteSource& file, const std::vector<std::string>& selectors, const Limits& limits,
                         Medium& medium, std::string& why) {
    // Drops the layers of an earlier opening, so `file` must not refer to this medium's own source
    // or read through its layers.
    medium = Medium{};
    medium.source = file;
    Opening opening{medium, selectors, 0, limits, why};
    // A gzip, ZIP or container step leaves `raw` false, so its result is examined in turn; the cap
    // ends this for an image that keeps unpacking into another packed one.
    for (uint32_t depth = 0;; ++depth) {
        if (depth == MAX_LAYERS) {
            why = "packed images nested more than " + std::to_string(MAX_LAYERS) + " deep";
            return MediumStatus::refused;
        }
        ContentKind kind = kind_of(medium.source);
        MediumStatus s = MediumStatus::ok;
        bool raw = false;
        if (kind == ContentKind::gzip) s = opening.gzip();
        else if (kind == ContentKind::zip) s = opening.zip();
        else if (is_floppy_container(kind)) s = opening.container(kind);
        else s = opening.partition(raw);
        if (s != MediumStatus::ok) return s;
        if (raw) break;
    }
    // A leftover selector means that the caller asked for something that was not opened: A.IMG, 2
    // and 3 on a ZIP of a partitioned image leave 3, which is reported.
    if (opening.next_selector < selectors.size()) {
        why = "nothing in the image is named " + selectors[opening.next_selector];
        return MediumStatus::no_selection;
    }
    return MediumStatus::ok;
}

namespace {

// Returns true for each member so that the walk reaches the end; every regular member is unpacked
// to be judged.
bool name_disk_member(void* context, const std::string& name, std::vector<uint8_t>& bytes) {
    if (holds_disk(bytes)) static_cast<std::vector<std::string>*>(context)->push_back(name);
    return true;
}

}  // namespace

MediumStatus disk_members(const fat::ByteSource& file, const Limits& limits, std::vector<std::string>& names,
                          std::string& why) {
    names.clear();
    // Only the outermost layer counts: a gzip of a ZIP gives ok and no names. If the walk fails
    // midway, the names found before that stay in the list.
    if (kind_of(file) != ContentKind::zip) return MediumStatus::ok;
    return unpacked_status(each_zip_member(file, limits, name_disk_member, &names, why));
}

}  // namespace pc::media
