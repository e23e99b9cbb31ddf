#include "platform/media/content_kind.h"

#include <cstring>
#include <string_view>

namespace pc::media {

namespace {

struct Signature {
    ContentKind kind;
    std::string_view bytes;  // at the start of the file
};

using namespace std::string_view_literals;

// TeleDisk's "TD" (or "td" when its advanced compression is used) is followed by the volume
// sequence number, 0 for the first volume of a set: the third byte keeps a text file out.
constexpr Signature SIGNATURES[] = {
    {ContentKind::gzip, "\x1F\x8B\x08"sv},           // gzip, deflate
    {ContentKind::zip, "PK\x03\x04"sv},              // a local file header
    {ContentKind::zip, "PK\x05\x06"sv},              // the end record of an empty archive
    {ContentKind::imagedisk, "IMD "sv},
    {ContentKind::teledisk, "TD\x00"sv},
    {ContentKind::teledisk, "td\x00"sv},
    {ContentKind::copyqm, "CQ\x14"sv},
    {ContentKind::cpcemu_dsk, "MV - CPC"sv},
    {ContentKind::extended_dsk, "EXTENDED CPC DSK"sv},
    {ContentKind::apridisk, "ACT Apricot disk image\x1A\x04"sv},
};

}  // namespace

ContentKind content_kind(const uint8_t* head, size_t length) {
    for (const Signature& s : SIGNATURES)
        if (length >= s.bytes.size() && std::memcmp(head, s.bytes.data(), s.bytes.size()) == 0) return s.kind;
    return ContentKind::raw;
}

const char* libdsk_driver(ContentKind kind) {
    switch (kind) {
    case ContentKind::imagedisk: return "imd";
    case ContentKind::teledisk: return "tele";
    case ContentKind::copyqm: return "copyqm";
    case ContentKind::cpcemu_dsk: return "dsk";
    case ContentKind::extended_dsk: return "edsk";
    case ContentKind::apridisk: return "apridisk";
    default: return nullptr;
    }
}

const char* kind_name(ContentKind kind) {
    switch (kind) {
    case ContentKind::raw: return "raw image";
    case ContentKind::gzip: return "gzip";
    case ContentKind::zip: return "ZIP";
    case ContentKind::imagedisk: return "ImageDisk";
    case ContentKind::teledisk: return "TeleDisk";
    case ContentKind::copyqm: return "CopyQM";
    case ContentKind::cpcemu_dsk: return "CPCEMU DSK";
    case ContentKind::extended_dsk: return "extended DSK";
    case ContentKind::apridisk: return "ApriDisk";
    }
    return "raw image";
}

}  // namespace pc::media
