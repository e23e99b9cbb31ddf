/*
 * Builds catalogue records byte by byte, stores them through the record engine and runs the whole
 * program on the result. A test normally calls make_record, then create_catalog, then run_dsklog,
 * and reads the returned screens with text_at and shows. The catalogue is closed before the
 * program opens it, and the helpers share no state except the files on disk.
 */
#include "report_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/startup.h"
#include "platform/engine/record_engine.h"
#include "store/record_manager.h"

namespace report_test {

// Packs the year since 1980 from bit 9, the month from bit 5 and the day below: 1 March 1986 is 6,
// 3, 1 and gives 0x0C61. Years before 1980 do not fit.
uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are stored halved, so an odd second is rounded down.
uint16_t dos_time(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

CatalogRecord make_record(const char* name, const char* label, uint8_t attribute, uint16_t date, uint16_t time,
                          uint32_t size) {
    CatalogRecord record{};
    // Blanks everything before the attribute, so the copies below need no padding or terminator.
    // The caller keeps both texts within their fields.
    std::memset(record.bytes, ' ', FIELD_ATTRIBUTE);
    std::memcpy(record.bytes, name, std::strlen(name));
    std::memcpy(record.bytes + FIELD_LABEL, label, std::strlen(label));
    record.bytes[FIELD_ATTRIBUTE] = attribute;
    record.bytes[FIELD_DATE] = static_cast<uint8_t>(date);
    record.bytes[FIELD_DATE + 1] = static_cast<uint8_t>(date >> 8);
    record.bytes[FIELD_TIME] = static_cast<uint8_t>(time);
    record.bytes[FIELD_TIME + 1] = static_cast<uint8_t>(time >> 8);
    // Lowest byte first, like the date and time: 1234 is stored as D2 04 00 00.
    for (int i = 0; i < 4; ++i) record.bytes[FIELD_SIZE + i] = static_cast<uint8_t>(size >> (8 * i));
    return record;
}

std::vector<CatalogRecord> one_entry_per_label(int count) {
    std::vector<CatalogRecord> records;
    for (int i = 0; i < count; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "DISK%03d", i);
        records.push_back(make_record("FILE    DAT", label));
    }
    return records;
}

// A failed ASSERT returns from this function only; the test is marked as failed but goes on.
void create_catalog(const std::filesystem::path& path, const std::vector<CatalogRecord>& records) {
    ASSERT_EQ(pc::engine_create(path.c_str(), catalog_file_layout()), 0);
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    std::string name = path.string();
    ASSERT_EQ(pc::engine_call(OP_OPEN, position, owner, &length, name.data(), -1), 0);
    ASSERT_EQ(pc::engine_call(OP_BEGIN_TRANSACTION, position, nullptr, &length, nullptr, 0), 0);
    for (CatalogRecord record : records) {
        uint8_t key[256];
        // Passed by address, so it is set afresh for each insert.
        length = CATALOG_RECORD_SIZE;
        ASSERT_EQ(pc::engine_call(OP_INSERT, position, record.bytes, &length, key, 0), 0);
    }
    ASSERT_EQ(pc::engine_call(OP_END_TRANSACTION, position, nullptr, &length, nullptr, 0), 0);
    pc::engine_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
}

pc::HeadlessResult run_dsklog(const std::filesystem::path& directory, const std::string& keys,
                              const std::optional<std::string>& dsklog, const std::vector<std::string>& args) {
    pc::HeadlessSetup setup;
    setup.args = args;
    setup.keys = keys;
    setup.directory = directory.string();
    setup.environment.emplace_back("DSKLOG", dsklog);
    pc::HeadlessResult result = pc::run_headless(setup, program_entry);
    // Checked here for every run, so `keys` must lead out of the program. EXPECT is used because
    // ASSERT cannot return from a function with a result.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, 0);
    return result;
}

std::string text_at(const pc::Screen& screen, int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) text.push_back(static_cast<char>(screen.char_at(row, c)));
    return text;
}

// Searches row by row, so text that continues on the next row is not found.
bool shows(const pc::Screen& screen, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
        if (text_at(screen, row, 1, 80).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace report_test
