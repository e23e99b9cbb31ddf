// F7: the whole catalogue, in the order the user picks, grouped by label, name or extension,
// into dsklog.lst in the current directory (into the file it links to, when it is a symbolic
// link). The listing is written under a temporary name beside that file and takes its name only
// when complete, so a failed write leaves an earlier listing as it was.
#include <cstdio>
#include <cstring>

#include "report/entry_format.h"
#include "platform/pc/file_access.h"
#include "report/list_order.h"
#include "report/report_commands.h"
#include "report/text_stream.h"
#include "screen/boxes.h"
#include "screen/windows.h"
#include "store/record_manager.h"

namespace {

constexpr const char* LISTING_FILE_NAME = "dsklog.lst";

// Indexed by key number: how many leading characters of an entry's key value make its group.
const int16_t group_lengths[4] = {11, 8, 11, 3};

constexpr const char* TEMPORARY_STEM = "dsklog.$";  // and two digits
constexpr size_t WRITE_BUFFER_SIZE = 64 * 1024;

const char* const not_written_message[] = {
    "Listing file not written.\n",
    "Disk full or write protected.\n",
};

bool write_group_heading(std::FILE* file, const char* group) {
    char line[LINE_BUFFER_SIZE];
    std::snprintf(line, sizeof line, "\n\n---%s---\n\n", group);
    if (!text_write(file, line)) return false;
    format_column_header(line, sizeof line);
    return text_write(file, line);
}

bool write_entry(std::FILE* file, const CatalogRecord& record) {
    char line[LINE_BUFFER_SIZE + 1] = "\n";
    format_entry_line(line + 1, LINE_BUFFER_SIZE, entry_values(record));
    return text_write(file, line);
}

// Every entry in the order of `key_number`; false when a write failed.
bool write_listing(std::FILE* file, uint8_t* position_block, int16_t key_number) {
    char line[LINE_BUFFER_SIZE];
    std::snprintf(line, sizeof line, "\n\f\nKEY %s", sort_descriptions[key_number]);
    if (!text_write(file, line)) return false;

    CatalogRecord record;
    uint16_t data_length = CATALOG_RECORD_SIZE;
    char key[KEY_BUFFER_SIZE];
    char group[KEY_BUFFER_SIZE] = {};
    size_t group_length = static_cast<size_t>(group_lengths[key_number]);
    bool first = true;
    uint16_t status = record_manager_call(OP_GET_FIRST, position_block, &record, &data_length, key, key_number);
    while (status == STATUS_OK) {
        if (first || std::memcmp(key, group, group_length) != 0) {
            std::memcpy(group, key, group_length);
            group[group_length] = '\0';
            if (!write_group_heading(file, group)) return false;
            first = false;
        }
        if (!write_entry(file, record)) return false;
        status = record_manager_call(OP_GET_NEXT, position_block, &record, &data_length, key, key_number);
    }
    return true;
}

// Writes the listing and gives it its name; false, with nothing changed, when that failed.
bool replace_listing(uint8_t* position_block, int16_t key_number) {
    pc::Replacement replacement;
    if (!pc::replacement_begin(LISTING_FILE_NAME, TEMPORARY_STEM, replacement)) return false;
    // A large catalogue makes a listing of many megabytes: fewer, larger writes.
    std::setvbuf(replacement.file, nullptr, _IOFBF, WRITE_BUFFER_SIZE);
    bool written = write_listing(replacement.file, position_block, key_number);
    return pc::replacement_finish(replacement, written);
}

}  // namespace

void list_to_file(uint8_t* position_block) {
    int16_t key_number = choose_list_order();
    if (key_number == 0) return;
    WindowHandle wait = wait_box();
    bool written = replace_listing(position_block, key_number);
    if (wait >= 0) win_close(wait);
    if (!written) message_box(2, not_written_message);
}
