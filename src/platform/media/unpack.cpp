/*
 * Unpacks gzip and ZIP data into memory chunk by chunk, asking a Budget after each chunk, so that
 * growth stops near the limit whatever size the packed data claims. gunzip drives zlib over a
 * whole source and fills one vector. each_zip_member lets libarchive pull the archive through the
 * archive_ callbacks and hands each regular member, fully unpacked, to the caller's function until
 * that has seen enough. A failure leaves its reason in `why`.
 */
#include "platform/media/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "platform/media/content_kind.h"

namespace pc::media {

namespace {

constexpr uint32_t CHUNK = 64 * 1024;
constexpr uint8_t GZIP_MAGIC = 0x1F;  // a member's first byte

// The running check of one unpacked image against the limits: the limit for its kind once its
// first bytes are there, the ratio past the floor.
struct Budget {
    const Limits& limits;
    uint64_t packed_size;
    uint64_t limit;

    // An empty source counts as one byte, so the ratio never divides by zero.
    Budget(const Limits& l, uint64_t packed) : limits(l), packed_size(std::max<uint64_t>(packed, 1)), limit(l.image_bytes) {}

    // Whether what `bytes` holds so far stays within the limits; `why` otherwise. It is asked
    // after each chunk (of CHUNK bytes at most) is added, so the kind is known from the first one
    // on, long before any limit is near.
    bool fits(const std::vector<uint8_t>& bytes, std::string& why) {
        // Once lowered, the limit stays so for this image.
        if (is_floppy_container(content_kind(bytes.data(), bytes.size()))) limit = limits.container_bytes;
        uint64_t size = bytes.size();
        if (size > limit) {
            why = std::string(limit == limits.container_bytes ? "a packed floppy image container" : "a packed image") +
                  " unpacks past " + size_text(limit);
            return false;
        }
        // Whole-number division lets the ratio run slightly over: at 20000 packed bytes and a
        // ratio of 1000, 20019999 bytes still pass and 20020000 are refused.
        if (size > limits.ratio_floor && size / packed_size > limits.ratio) {
            why = "a packed image unpacks past " + std::to_string(limits.ratio) + " times its packed size";
            return false;
        }
        return true;
    }
};

void append(std::vector<uint8_t>& bytes, const uint8_t* data, size_t length) {
    bytes.insert(bytes.end(), data, data + length);
}

}  // namespace

// Uses the largest unit that divides the size evenly, so nothing is rounded: 64 << 20 gives "64
// MiB", one and a half GiB gives "1536 MiB", and 1000 gives "1000 bytes".
std::string size_text(uint64_t bytes) {
    static const char* const UNITS[] = {"GiB", "MiB", "KiB"};
    for (int i = 0; i < 3; ++i) {
        uint64_t unit = uint64_t{1} << (30 - 10 * i);
        if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + UNITS[i];
    }
    return std::to_string(bytes) + " bytes";
}

Unpacked gunzip(const fat::ByteSource& packed, const Limits& limits, std::vector<uint8_t>& bytes, std::string& why) {
    bytes.clear();
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {  // 16: a gzip header and trailer
        why = "zlib could not start";
        return Unpacked::damaged;
    }
    // Set up only after zlib has started; from here on each return frees its state.
    std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&z, inflateEnd);
    Budget budget(limits, packed.size);
    std::vector<uint8_t> in(CHUNK), out(CHUNK);
    uint64_t read = 0;
    int status = Z_OK;
    for (;;) {
        // Refilled only when used up, because z.next_in points into `in` and unread input would be
        // overwritten. It comes before the test for another member, so one that begins exactly at
        // a chunk's edge is still seen.
        if (z.avail_in == 0 && read < packed.size) {
            auto length = static_cast<uint32_t>(std::min<uint64_t>(CHUNK, packed.size - read));
            if (!packed.read(packed.context, read, in.data(), length)) {
                why = "the packed image could not be read";
                return Unpacked::damaged;
            }
            read += length;
            z.next_in = in.data();
            z.avail_in = length;
        }
        if (status == Z_STREAM_END) {
            // Another gzip member may follow; anything else after the end (padding) is ignored,
            // as gzip -d ignores it.
            if (z.avail_in == 0 || z.next_in[0] != GZIP_MAGIC) break;
            // The reset keeps the gzip setting and the place in the input. The next member's
            // output is appended, so the members form one image.
            if (inflateReset(&z) != Z_OK) {
                why = "zlib could not go on";
                return Unpacked::damaged;
            }
        }
        z.next_out = out.data();
        z.avail_out = CHUNK;
        status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that zlib could not move on, which does no harm while more input
        // is to come. Once the source is used up it means a cut, and an empty source ends here as
        // well.
        if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && z.avail_in == 0 && read < packed.size)) {
            why = "the gzip data is damaged or cut short";
            return Unpacked::damaged;
        }
        size_t produced = CHUNK - z.avail_out;
        append(bytes, out.data(), produced);
        // Asked after the chunk is added, so the vector exceeds a limit by at most CHUNK bytes.
        if (!budget.fits(bytes, why)) return Unpacked::too_big;
        // Used-up input alone is no proof of a cut: zlib may still hold output that did not fit in
        // the last chunk, so the loop goes on as long as something is produced.
        if (status != Z_STREAM_END && z.avail_in == 0 && read == packed.size && produced == 0) {
            why = "the gzip data is cut short";
            return Unpacked::damaged;
        }
    }
    return Unpacked::ok;
}

namespace {

// libarchive reads the archive through these, from the source below.
struct ArchiveInput {
    fat::ByteSource source;
    uint64_t position = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(CHUNK);
};

// Returns 0 at the end of the source, which libarchive takes as the end of the file, and -1 on
// failure. The data stays in in.buffer, which the next call overwrites.
la_ssize_t archive_read(struct archive* a, void* context, const void** data) {
    auto& in = *static_cast<ArchiveInput*>(context);
    auto length = static_cast<uint32_t>(std::min<uint64_t>(CHUNK, in.source.size - std::min(in.position, in.source.size)));
    if (length > 0 && !in.source.read(in.source.context, in.position, in.buffer.data(), length)) {
        archive_set_error(a, EIO, "the archive could not be read");
        return -1;
    }
    in.position += length;
    *data = in.buffer.data();
    return length;
}

// A ZIP keeps its directory at the end, so libarchive has to jump there and back. A target equal
// to the size is allowed, and the next read then gives 0.
la_int64_t archive_seek(struct archive*, void* context, la_int64_t offset, int whence) {
    auto& in = *static_cast<ArchiveInput*>(context);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(in.position)
                                                               : static_cast<int64_t>(in.source.size);
    int64_t to = base + offset;
    if (to < 0 || static_cast<uint64_t>(to) > in.source.size) return ARCHIVE_FATAL;
    in.position = static_cast<uint64_t>(to);
    return to;
}

// May skip less than asked; the count returned tells libarchive how far it really got.
la_int64_t archive_skip(struct archive*, void* context, la_int64_t request) {
    auto& in = *static_cast<ArchiveInput*>(context);
    uint64_t left = in.source.size - std::min(in.position, in.source.size);
    auto skipped = static_cast<uint64_t>(std::max<la_int64_t>(request, 0));
    skipped = std::min(skipped, left);
    in.position += skipped;
    return static_cast<la_int64_t>(skipped);
}

std::string archive_reason(struct archive* a) {
    // There is no text when libarchive recorded no error, and a null must not reach std::string.
    const char* text = archive_error_string(a);
    return text != nullptr ? std::string("the ZIP archive is damaged: ") + text : "the ZIP archive is damaged";
}

}  // namespace

Unpacked each_zip_member(const fat::ByteSource& packed, const Limits& limits, MemberTaker take, void* context,
                         std::string& why) {
    std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_read_new(), archive_read_free);
    ArchiveInput input{packed};
    // The format and callbacks must be in place before archive_read_open1, which starts reading
    // through them.
    if (!a || archive_read_support_format_zip(a.get()) != ARCHIVE_OK ||
        archive_read_set_read_callback(a.get(), archive_read) != ARCHIVE_OK ||
        archive_read_set_seek_callback(a.get(), archive_seek) != ARCHIVE_OK ||
        archive_read_set_skip_callback(a.get(), archive_skip) != ARCHIVE_OK ||
        archive_read_set_callback_data(a.get(), &input) != ARCHIVE_OK || archive_read_open1(a.get()) != ARCHIVE_OK) {
        why = a ? archive_reason(a.get()) : "libarchive could not start";
        return Unpacked::damaged;
    }
    std::vector<uint8_t> bytes, chunk(CHUNK);
    // Catches what the check on one member cannot: with the default floor of 16 MiB, members of 2
    // MiB each pass alone, but the ninth takes the sum past it, and an archive of 10000 bytes is
    // then refused.
    uint64_t unpacked = 0;  // by all members so far
    for (;;) {
        struct archive_entry* entry = nullptr;
        int next = archive_read_next_header(a.get(), &entry);
        if (next == ARCHIVE_EOF) return Unpacked::ok;
        // After ARCHIVE_WARN the entry can still be used, so it is read like any other.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            why = archive_reason(a.get());
            return Unpacked::damaged;
        }
        // Directories and links hold no image; the next header call passes over their data.
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        const char* name = archive_entry_pathname(entry);
        std::string member = name != nullptr ? name : "";
        // A new budget for each member, since each may be of another kind and so have another
        // limit. The packed size is the whole archive's, not the member's.
        Budget budget(limits, packed.size);
        // The caller's function may have swapped the vector's content, so it is emptied before
        // each member.
        bytes.clear();
        for (;;) {
            la_ssize_t n = archive_read_data(a.get(), chunk.data(), chunk.size());
            if (n == 0) break;
            if (n < 0) {
                why = archive_reason(a.get()) + " (member " + member + ")";
                return Unpacked::damaged;
            }
            append(bytes, chunk.data(), static_cast<size_t>(n));
            unpacked += static_cast<uint64_t>(n);
            if (!budget.fits(bytes, why)) {
                why += " (member " + member + ")";
                return Unpacked::too_big;
            }
            // Members that overlap in the archive each unpack the same bytes: the ratio holds for
            // all of them together too.
            if (unpacked > limits.ratio_floor && unpacked / std::max<uint64_t>(packed.size, 1) > limits.ratio) {
                why = "the ZIP archive's members unpack past " + std::to_string(limits.ratio) + " times its size";
                return Unpacked::too_big;
            }
        }
        // Stopping early is a success, and members after this one are neither read nor checked.
        if (!take(context, member, bytes)) return Unpacked::ok;
    }
}

}  // namespace pc::media
