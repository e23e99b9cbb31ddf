// The 11-character name form and the record made from a directory search result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/catalog_record.h"

namespace {

// The first dot moves on to the extension at position 8 and is not stored, so "." gives only
// spaces, while the second dot of ".." is kept as an extension character. Without a dot the text
// runs on through all 11 positions, which leaves a label with a space in it unchanged.
TEST(PackName, GivesTheElevenCharacterForm) {
    struct Case {
        const char* source;
        const char* packed;
    } cases[] = {
        {"COMMAND.COM", "COMMAND COM"},
        {"README", "README     "},
        {"A.B", "A       B  "},
        {".", "           "},
        {"..", "        .  "},
        {"ABCDEFGH.IJK", "ABCDEFGHIJK"},  // the dotted name of an entered label
        {"ABCDEFGH.I", "ABCDEFGHI  "},
        {"MY DISK    ", "MY DISK    "},  // a label as DOS keeps it: unchanged
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJK"},  // never more than 11 characters
        {"ABCDEFGH.IJKLM", "ABCDEFGHIJK"},
        {"", "           "},
    };
    for (const Case& c : cases) {
        // Eleven characters and the terminating zero take 12 bytes; the thirteenth keeps its '#'
        // as a guard.
        char target[13];
        std::memset(target, '#', sizeof target);
        pack_name(c.source, target);
        EXPECT_EQ(std::string(target), c.packed) << c.source;
        EXPECT_EQ(target[12], '#') << c.source << ": wrote past the 12-byte target";
    }
}

// A search result as DOS writes it into the transfer area.
void put_result(uint8_t* area, uint8_t attribute, uint16_t time, uint16_t date, uint32_t size, const char* name) {
    // The offsets are those of the DOS find-first result. The name starts at byte 30 of the
    // 44-byte area, which leaves room for the longest dotted name, 12 characters and a zero.
    area[21] = attribute;
    std::memcpy(area + 22, &time, 2);
    std::memcpy(area + 24, &date, 2);
    std::memcpy(area + 26, &size, 4);
    std::strcpy(reinterpret_cast<char*>(area + 30), name);
}

TEST(BuildCatalogRecord, TakesTheFieldsOfTheSearchResult) {
    struct Case {
        const char* name;
        uint8_t attribute;
        uint32_t size;
        const char* packed;
    } cases[] = {
        {"COMMAND.COM", 0x21, 0x0001E2F3, "COMMAND COM"},
        {"SUBDIR", 0x10, 0, "SUBDIR     "},  // a subdirectory is recorded like a file
        {"..", 0x10, 0, "        .  "},
        {"BIG.DAT", 0x27, 0xFFFFFFFF, "BIG     DAT"},
    };
    for (const Case& c : cases) {
        uint8_t area[44] = {};
        // The four bytes of time and date all differ, so a swap of the two fields or of their
        // bytes would show.
        put_result(area, c.attribute, 0xA1B2, 0xC3D4, c.size, c.name);
        CatalogRecord record;
        // Filling with 0xEE first lets the last loop tell untouched filler bytes from ones set to
        // zero.
        std::memset(record.bytes, 0xEE, sizeof record.bytes);
        build_catalog_record("DATA1      ", area, &record);
        const uint8_t* b = record.bytes;
        // The fields are read by length because no zero separates them: byte 11 is already the
        // first character of the label.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 11), c.packed) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 11), 11), "DATA1      ") << c.name;
        EXPECT_EQ(b[22], c.attribute) << c.name;
        // The record has the date before the time, the reverse of the search result.
        EXPECT_EQ(b[23] | b[24] << 8, 0xC3D4) << c.name << ": date";
        EXPECT_EQ(b[25] | b[26] << 8, 0xA1B2) << c.name << ": time";
        // The top byte is widened to unsigned before its shift; 0xFF shifted by 24 would not fit a
        // signed int.
        EXPECT_EQ(static_cast<uint32_t>(b[27] | b[28] << 8 | b[29] << 16 | static_cast<uint32_t>(b[30]) << 24), c.size)
            << c.name;
        for (int i = 31; i < 40; ++i) EXPECT_EQ(b[i], 0xEE) << c.name << ": filler byte " << i << " was set";
    }
}

}  // namespace
