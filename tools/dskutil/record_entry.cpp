/*
 * Decodes the fixed fields of one catalogue record into a DeepEntry, leaving the members it does
 * not set zeroed or empty.
 */
#include "record_entry.h"

namespace {

uint32_t number_at(const uint8_t* bytes, int length) {
    uint32_t value = 0;
    // Low byte first, so it reads from the end: 34 12 gives 12, then 1234 (hex).
    for (int i = length - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

std::string trimmed(const uint8_t* bytes, size_t length) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    // For all blanks npos + 1 wraps to 0 and everything is erased, so no dot is added.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

DeepEntry record_entry(const CatalogRecord& record) {
    const uint8_t* r = record.bytes;
    DeepEntry e{};
    std::string extension = trimmed(r + FIELD_EXTENSION, 3);
    e.path = "\\" + trimmed(r + FIELD_NAME, 8) + (extension.empty() ? "" : "." + extension);
    e.attributes = r[FIELD_ATTRIBUTE];
    e.size = number_at(r + FIELD_SIZE, 4);
    e.date = static_cast<uint16_t>(number_at(r + FIELD_DATE, 2));
    e.time = static_cast<uint16_t>(number_at(r + FIELD_TIME, 2));
    return e;
}
