// The ARJ and ARC readers on their own, on archives made by arj and by fuzz/handmade_archives.py
// and then patched or cut: what tells a file for an archive, a header or a stored member that
// fails its check, an archive cut inside a header, and the member limit.
#include <gtest/gtest.h>

#include <cstring>

#include "archive_arc.h"
#include "archive_arj.h"
#include "archive_kind.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

struct Made {
    TempDir dir;
    std::vector<uint8_t> arj, arc;  // each holding ONE.TXT and TWO.TXT, stored
    Made() {
        write_file(dir.at("ONE.TXT"), "the first member\r\n");
        write_file(dir.at("TWO.TXT"), "the second member\r\n");
        must("cd " + shell_quoted(dir.path) + " && arj a -m0 t.arj ONE.TXT TWO.TXT >/dev/null && python3 " +
             shell_quoted(HANDMADE_ARCHIVES) + " arc t.arc ONE.TXT TWO.TXT");
        arj = read_bytes(dir.at("t.arj"));
        arc = read_bytes(dir.at("t.arc"));
    }
};

// Where `text` first stands in `bytes`.
size_t offset_of(const std::vector<uint8_t>& bytes, const char* text) {
    auto at = std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text));
    EXPECT_NE(at, bytes.end()) << text;
    return static_cast<size_t>(at - bytes.begin());
}

using Lister = void (*)(const uint8_t*, size_t, ArchiveListing&, const MemberContent&);

// The listing, and how many members' content was handed over.
ArchiveListing listed(Lister list, const std::vector<uint8_t>& bytes, int* contents = nullptr) {
    ArchiveListing listing;
    int given = 0;
    list(bytes.data(), bytes.size(), listing, [&](ArchiveListing&, const uint8_t*, size_t) { ++given; });
    if (contents) *contents = given;
    return listing;
}

std::vector<std::string> names(const ArchiveListing& listing) {
    std::vector<std::string> out;
    for (const ArchiveMember& m : listing.members) out.push_back(m.path + (m.damaged ? " damaged" : ""));
    return out;
}

TEST(ArchiveReaders, WholeArchivesListEveryStoredMember) {
    Made made;
    for (auto [list, bytes] : {std::pair{Lister(list_arj), made.arj}, std::pair{Lister(list_arc), made.arc}}) {
        int contents = 0;
        ArchiveListing listing = listed(list, bytes, &contents);
        EXPECT_EQ(names(listing), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
        EXPECT_FALSE(listing.damaged);
        EXPECT_EQ(contents, 2);
        EXPECT_EQ(listing.members[1].size, 19u);
    }
    EXPECT_EQ(archive_kind(made.arj.data(), made.arj.size()), ArchiveKind::arj);
    EXPECT_EQ(archive_kind(made.arc.data(), made.arc.size()), ArchiveKind::arc);
}

TEST(ArchiveReaders, FaultsEndOrMarkTheListing) {
    Made made;
    struct Case {
        const char* name;
        Lister list;
        std::vector<uint8_t> bytes;
        std::vector<std::string> members;
        bool damaged;
    };
    std::vector<Case> cases;
    // A byte of TWO.TXT's header name changed: the header's CRC-32 no longer matches.
    std::vector<uint8_t> arj = made.arj;
    arj[offset_of(arj, "TWO.TXT")] = 'X';
    cases.push_back({"ArjHeaderChecksum", list_arj, arj, {"ONE.TXT"}, true});
    // A byte of ONE.TXT's stored content changed: its CRC-32 fails, the listing goes on damaged.
    arj = made.arj;
    arj[offset_of(arj, "the first")] = 'T';
    cases.push_back({"ArjStoredContent", list_arj, arj, {"ONE.TXT damaged", "TWO.TXT"}, true});
    // Cut inside TWO.TXT's header, and inside its content.
    arj.assign(made.arj.begin(), made.arj.begin() + static_cast<long>(offset_of(made.arj, "TWO.TXT")));
    cases.push_back({"ArjCutInAHeader", list_arj, arj, {"ONE.TXT"}, true});
    std::vector<uint8_t> arc(made.arc.begin(), made.arc.end() - 6);
    cases.push_back({"ArcCutInContent", list_arc, arc, {"ONE.TXT", "TWO.TXT damaged"}, true});
    arc = made.arc;
    arc[offset_of(arc, "the second")] = 'T';
    cases.push_back({"ArcStoredContent", list_arc, arc, {"ONE.TXT", "TWO.TXT damaged"}, true});
    arc = made.arc;
    arc[offset_of(arc, "TWO.TXT") - 1] = 17;  // a method no ARC or PAK wrote
    cases.push_back({"ArcUnknownMethod", list_arc, arc, {"ONE.TXT"}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveListing listing = listed(c.list, c.bytes);
        EXPECT_EQ(names(listing), c.members);
        EXPECT_EQ(listing.damaged, c.damaged);
    }
}

// The header of ONE.TXT as a DOS host writes it: DOS date and time, DOS attributes (read-only,
// archive); its CRC-32 made anew with Python's zlib.
TEST(ArchiveReaders, ArjFromADosHostKeepsItsDosTimeAndAttributes) {
    Made made;
    std::vector<uint8_t> arj = made.arj;
    size_t header = offset_of(arj, "ONE.TXT");
    while (header > 0 && !(arj[header] == 0x60 && arj[header + 1] == 0xEA)) --header;
    size_t basic = header + 4, size = arj[header + 2] | arj[header + 3] << 8;
    const uint16_t date = (1994 - 1980) << 9 | 7 << 5 | 15, time = 13 << 11 | 45 << 5 | 30 / 2;
    arj[basic + 3] = 0;  // MS-DOS
    arj[basic + 8] = time & 0xFF, arj[basic + 9] = time >> 8, arj[basic + 10] = date & 0xFF, arj[basic + 11] = date >> 8;
    arj[basic + 26] = 0x21, arj[basic + 27] = 0;
    write_bytes(made.dir.at("dos.arj"), arj);
    must("python3 -c " + shell_quoted("import sys, zlib\n"
                                      "b = bytearray(open(sys.argv[1], 'rb').read()); at, n = int(sys.argv[2]), int(sys.argv[3])\n"
                                      "b[at + n:at + n + 4] = zlib.crc32(b[at:at + n]).to_bytes(4, 'little')\n"
                                      "open(sys.argv[1], 'wb').write(b)") +
         " " + shell_quoted(made.dir.at("dos.arj")) + " " + std::to_string(basic) + " " + std::to_string(size));
    ArchiveListing listing = listed(list_arj, read_bytes(made.dir.at("dos.arj")));
    ASSERT_EQ(names(listing), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
    EXPECT_EQ(listing.members[0].date, date);
    EXPECT_EQ(listing.members[0].time, time);
    EXPECT_EQ(listing.members[0].attributes, 0x21);
    EXPECT_EQ(listing.members[1].attributes, 0);  // a Unix host's mode is no DOS attribute
}

TEST(ArchiveReaders, KindIsToldByContentAlone) {
    Made made;
    std::vector<uint8_t> bad_main = made.arj;
    bad_main[offset_of(bad_main, "t.arj")] = 'x';  // the main header's checksum fails
    std::vector<uint8_t> text = {0x1A, 0x02, 'n', 'o', ' ', 'n', 'a', 'm', 'e'};
    text.resize(40, ' ');
    std::vector<uint8_t> empty_zip = {'P', 'K', 5, 6};
    empty_zip.resize(22, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ArchiveKind kind;
    } cases[] = {
        {"ArjWithABrokenMainHeader", bad_main, ArchiveKind::none},
        {"TextAfterAnArcMarker", text, ArchiveKind::none},
        {"EmptyZip", empty_zip, ArchiveKind::zip},
        {"NoBytes", {}, ArchiveKind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(archive_kind(c.bytes.data(), c.bytes.size()), c.kind) << c.name;
}

TEST(ArchiveReaders, MembersPastTheLimitAreLeftOutWithAWarning) {
    // Empty stored members, one more than the limit, then the end marker.
    std::vector<uint8_t> header = {0x1A, 0x02, 'E', '.', 'T', 'X', 'T', 0, 0, 0, 0, 0, 0, 0, 0};
    header.resize(29, 0);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i <= ARCHIVE_MEMBER_LIMIT; ++i) bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), {0x1A, 0x00});
    ArchiveListing listing = listed(list_arc, bytes);
    EXPECT_EQ(listing.members.size(), ARCHIVE_MEMBER_LIMIT);
    EXPECT_EQ(listing.warnings, std::vector<std::string>{MEMBER_LIMIT_WARNING});
    EXPECT_FALSE(listing.damaged);
}

}  // namespace
