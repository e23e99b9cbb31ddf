/*
 * Creates catalogue files through the record engine, reads them back, and runs the whole program
 * headless so that tests can compare what it stored and showed. Records go from catalog_entry
 * through make_catalog into a file; read_catalog walks them out again, and contents turns them
 * into sorted strings. Between open and close the engine calls share one position block, and the
 * length is passed by address, so it is set again before each record transfer. A failed create,
 * open, insert or walk throws std::runtime_error.
 */
#include "disk_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/startup.h"
#include "platform/engine/record_engine.h"
#include "store/record_manager.h"

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

void make_catalog(const std::string& path, const std::vector<CatalogRecord>& records) {
    // A file left at this path goes first; a missing one is no error for remove.
    std::filesystem::remove(path);
    if (pc::engine_create(path.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create failed");
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    std::string key_path = path;
    if (pc::engine_call(OP_OPEN, position, owner, &length, key_path.data(), -1) != 0)
        throw std::runtime_error("cannot open " + path);
    // Each record is copied, so the engine gets a writable buffer and the caller's records stay as
    // they were.
    for (CatalogRecord record : records) {
        char key[256];
        length = CATALOG_RECORD_SIZE;
        if (pc::engine_call(OP_INSERT, position, record.bytes, &length, key, KEY_LABEL) != 0)
            throw std::runtime_error("insert failed");
    }
    pc::engine_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
}

CatalogRecord catalog_entry(const std::string& label, const std::string& name, uint32_t size) {
    CatalogRecord record{};
    // Blanks fill everything before the attribute, so shorter text there ends up blank-padded; the
    // bytes from the attribute on stay zero.
    std::memset(record.bytes, ' ', FIELD_ATTRIBUTE);
    size_t dot = name.find('.');
    // The split is at the first dot: "A.TXT" gives "A" and "TXT", while a name without a dot gives
    // an empty extension. Parts too long for their fields are cut off silently below.
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::memcpy(record.bytes + FIELD_NAME, base.data(), std::min<size_t>(base.size(), 8));
    std::memcpy(record.bytes + FIELD_EXTENSION, ext.data(), std::min<size_t>(ext.size(), 3));
    std::memcpy(record.bytes + FIELD_LABEL, label.data(), std::min<size_t>(label.size(), 11));
    record.bytes[FIELD_ATTRIBUTE] = 0x20;
    std::memcpy(record.bytes + FIELD_SIZE, &size, 4);
    return record;
}

std::vector<CatalogRecord> read_catalog(const std::string& path) {
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    std::string key_path = path;
    if (pc::engine_call(OP_OPEN, position, owner, &length, key_path.data(), -1) != 0)
        throw std::runtime_error("cannot open " + path);
    std::vector<CatalogRecord> records;
    CatalogRecord record;
    char key[256];
    length = CATALOG_RECORD_SIZE;
    uint16_t status = pc::engine_call(OP_GET_FIRST, position, record.bytes, &length, key, KEY_LABEL_NAME_EXT);
    while (status == 0) {
        records.push_back(record);
        length = CATALOG_RECORD_SIZE;
        status = pc::engine_call(OP_GET_NEXT, position, record.bytes, &length, key, KEY_LABEL_NAME_EXT);
    }
    pc::engine_call(OP_CLOSE, position, nullptr, &length, nullptr, 0);
    // Any nonzero status ends the loop, but only end of file means that every record was read. The
    // check follows the close, so the file is closed before a throw too.
    if (status != STATUS_END_OF_FILE) throw std::runtime_error("catalogue walk ended with " + std::to_string(status));
    return records;
}

std::string describe(const CatalogRecord& record) {
    auto text = [&](int offset, int width) {
        return trimmed(std::string(reinterpret_cast<const char*>(record.bytes + offset), width));
    };
    uint32_t size = 0;
    std::memcpy(&size, record.bytes + FIELD_SIZE, 4);
    std::string ext = text(FIELD_EXTENSION, 3);
    // An entry made from "DISK", "A.TXT" and 5 reads "DISK/A.TXT/5"; a blank extension drops its
    // dot as well.
    return text(FIELD_LABEL, 11) + "/" + text(FIELD_NAME, 8) + (ext.empty() ? "" : "." + ext) + "/" +
           std::to_string(size);
}

std::vector<std::string> contents(const std::vector<CatalogRecord>& records) {
    std::vector<std::string> out;
    for (const CatalogRecord& record : records) out.push_back(describe(record));
    std::sort(out.begin(), out.end());
    return out;
}

pc::HeadlessResult run_dsklog(const TempDir& dir, const std::string& keys, const std::string& image) {
    pc::HeadlessSetup setup;
    setup.keys = keys;
    setup.directory = dir.path;
    setup.environment = {{"DSKLOG", std::nullopt}};
    if (!image.empty()) setup.config.drives = {{'A', image}};
    return pc::run_headless(setup, program_entry);
}

std::vector<std::string> message_box_lines(const pc::Screen& screen) {
    const std::string prompt = "Press any key to continue...";
    // The prompt under the box is the sign that one is shown; a single differing character gives
    // an empty result.
    for (size_t i = 0; i < prompt.size(); ++i)
        if (screen.char_at(23, static_cast<int>(2 + i)) != static_cast<uint8_t>(prompt[i])) return {};
    // The box grows upwards with its text: a corner in row 20 leaves one line, row 21, and one in
    // row 17 leaves rows 18 to 21. The search stops at 17 even without a corner.
    int top = 20;
    while (top > 17 && screen.char_at(top, 1) != 0xC9) --top;  // the box's top left corner
    std::vector<std::string> lines;
    for (int row = top + 1; row <= 21; ++row) {
        std::string line;
        for (int column = 2; column <= 39; ++column) line += static_cast<char>(screen.char_at(row, column));
        lines.push_back(trimmed(line));
    }
    return lines;
}

// Key waits without a box are skipped, so an index here is not an index into key_waits. A box
// still showing at two waits appears twice.
std::vector<std::vector<std::string>> message_boxes(const pc::HeadlessResult& result) {
    std::vector<std::vector<std::string>> boxes;
    for (const pc::Screen& screen : result.key_waits) {
        std::vector<std::string> lines = message_box_lines(screen);
        if (!lines.empty()) boxes.push_back(lines);
    }
    return boxes;
}
