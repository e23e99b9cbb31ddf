/*
 * Turns the items of a CD directory into FAT directory entries. short_names must see the whole
 * directory at once, because each name depends on those already given out; dos_entry then combines
 * one item with its name, using dos_date_time for the stamp. root_entries runs the whole path for
 * the root and puts the volume label in front.
 */
#include "platform/cd/dos_entries.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace pc::cd {

namespace {

constexpr uint32_t BASE = fat::dir_entry::NAME.size;
constexpr uint32_t EXTENSION = fat::dir_entry::EXTENSION.size;
constexpr int FIRST_YEAR = 1980, LAST_YEAR = 2107;
constexpr uint16_t LAST_TIME = (23 << 11) | (59 << 5) | (58 / 2);

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// The characters a DOS name may hold (no blank, nothing above 7Fh: a CD's names have no code page).
bool takes(uint8_t c) { return c > ' ' && c < 0x80 && std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr; }

// The name itself, when it is one DOS takes.
bool kept_name(const std::string& name, DosName& out) {
    out.fill(' ');
    // Splitting at the first dot leaves a second one in the extension, where takes refuses it:
    // "A.B.C" is not kept, while "README" passes with a blank extension.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > BASE || extension.size() > EXTENSION) return false;
    for (const std::string* part : {&base, &extension})
        for (char c : *part)
            if (!takes(static_cast<uint8_t>(c))) return false;
    std::transform(base.begin(), base.end(), out.begin(), [](char c) { return upper(static_cast<uint8_t>(c)); });
    std::transform(extension.begin(), extension.end(), out.begin() + BASE,
                   [](char c) { return upper(static_cast<uint8_t>(c)); });
    return true;
}

std::string taken_characters(const std::string& text, size_t limit) {
    std::string out;
    for (char c : text) {
        if (out.size() == limit) break;
        if (takes(static_cast<uint8_t>(c))) out += static_cast<char>(upper(static_cast<uint8_t>(c)));
    }
    return out;
}

// Numbered names: the next number to try for each base and extension, so that many names of one
// stem cost one look each rather than a count from 1.
struct Numbering {
    std::set<DosName> taken;
    std::map<std::string, uint32_t> next;

    // Builds stem, "~" and number within 8 characters, so a longer number shortens the stem:
    // ALONGFIL gives ALONGF~1 and, at ten, ALONG~10. A base with no usable character becomes "_",
    // giving _~1.
    DosName numbered(const std::string& name) {
        size_t dot = name.rfind('.');
        std::string base = taken_characters(name.substr(0, dot), BASE);
        std::string extension = dot == std::string::npos ? std::string() : taken_characters(name.substr(dot + 1), EXTENSION);
        if (base.empty()) base = "_";
        // The reference updates the map as n counts. It stays at the number just given, so the
        // next name of this key fails once and moves on. Bases that differ only in the characters
        // cut off have separate counters but can meet in one stem; the taken set settles that.
        uint32_t& n = next.try_emplace(base + "." + extension, 1).first->second;
        for (;; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string stem = base.substr(0, BASE - tail.size()) + tail;
            DosName out;
            out.fill(' ');
            std::copy(stem.begin(), stem.end(), out.begin());
            std::copy(extension.begin(), extension.end(), out.begin() + BASE);
            if (taken.insert(out).second) return out;
        }
    }
};

}  // namespace

// The first pass must finish before any number is given out, or a generated name could take one
// that a later item holds as its own. Of two equal kept names the first wins; whatever kept_name
// left in the other's slot is overwritten by the second pass.
std::vector<DosName> short_names(const std::vector<Item>& items) {
    std::vector<DosName> names(items.size());
    std::vector<bool> named(items.size());
    Numbering numbering;
    for (size_t i = 0; i < items.size(); ++i)
        named[i] = kept_name(items[i].name, names[i]) && numbering.taken.insert(names[i]).second;
    for (size_t i = 0; i < items.size(); ++i)
        if (!named[i]) names[i] = numbering.numbered(items[i].name);
    return names;
}

// The date word is year since 1980, month and day in 7, 4 and 5 bits; the time word counts seconds
// in twos. 24 December 1995 is 15, 12, 24, or 1F98h. The month and day are checked first, so a bad
// one gives 0 whatever the year.
void dos_date_time(const uint8_t d[record::DATE.size], uint16_t& dos_date, uint16_t& dos_time) {
    namespace r = record_date;
    int year = 1900 + d[r::YEARS_SINCE_1900];
    uint32_t month = d[r::MONTH], day = d[r::DAY], hour = d[r::HOUR], minute = d[r::MINUTE], second = d[r::SECOND];
    dos_date = dos_time = 0;
    if (month < 1 || month > 12 || day < 1 || day > 31) return;
    if (year < FIRST_YEAR) {
        dos_date = (1 << 5) | 1;
        return;
    }
    if (year > LAST_YEAR) {
        dos_date = static_cast<uint16_t>(((LAST_YEAR - FIRST_YEAR) << 9) | (12 << 5) | 31);
        dos_time = LAST_TIME;
        return;
    }
    dos_date = static_cast<uint16_t>(((year - FIRST_YEAR) << 9) | (month << 5) | day);
    // An impossible time leaves the valid date standing, with time 0.
    if (hour < 24 && minute < 60 && second < 60) dos_time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

DosEntry dos_entry(const Item& item, const DosName& name) {
    namespace e = fat::dir_entry;
    DosEntry entry{};
    std::copy(name.begin(), name.end(), entry.begin());
    uint8_t attributes = fat::ATTR_READ_ONLY;
    if (item.directory()) attributes |= fat::ATTR_DIRECTORY;
    if (item.flags & record::HIDDEN) attributes |= fat::ATTR_HIDDEN;
    put(entry.data(), e::ATTRIBUTE, attributes);
    uint16_t date = 0, time = 0;
    dos_date_time(item.date, date, time);
    put(entry.data(), e::DATE, date);
    put(entry.data(), e::TIME, time);
    // The size field has 32 bits, so a larger file shows the greatest value it can hold rather
    // than a wrapped one.
    uint64_t size = item.directory() ? 0 : std::min<uint64_t>(item.size, UINT32_MAX);
    put(entry.data(), e::SIZE, static_cast<uint32_t>(size));
    return entry;
}

bool volume_label(const Volume& v, DosName& label) {
    label.fill(' ');
    // The identifier must end in a zero byte for strlen. Control characters become "_", while
    // blanks and bytes above 7Fh stay, unlike in file names.
    size_t length = std::min<size_t>(std::strlen(v.volume_id), label.size());
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = upper(static_cast<uint8_t>(v.volume_id[i]));
        label[i] = c < ' ' ? '_' : c;
    }
    return length > 0;
}

Status root_entries(const Volume& v, std::vector<DosEntry>& entries) {
    entries.clear();
    std::vector<Item> items;
    Status status = read_items(v, v.root, Names::primary, items);
    DosName label;
    if (volume_label(v, label)) {
        // The empty item lends only its date. Its read-only attribute is then replaced, since a
        // label entry is marked by the volume attribute alone.
        Item root{};
        std::memcpy(root.date, v.root_date, sizeof root.date);
        DosEntry entry = dos_entry(root, label);
        put(entry.data(), fat::dir_entry::ATTRIBUTE, fat::ATTR_VOLUME);
        entries.push_back(entry);
    }
    // The label is not among the names handed to short_names, so it never forces a file into a
    // numbered name.
    std::vector<DosName> names = short_names(items);
    for (size_t i = 0; i < items.size(); ++i) entries.push_back(dos_entry(items[i], names[i]));
    return status;
}

}  // namespace pc::cd
