#include "disk_fixture.h"

#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "app/startup.h"
#include "platform/engine/record_engine.h"
#include "store/record_manager.h"

namespace {

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void must(const std::string& command) {
    if (shell(command) != 0) throw std::runtime_error("fixture command failed: " + command);
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dsklog-disk-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    shell("chattr -R -i " + shell_quoted(path));
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

int shell(const std::string& command) {
    int status = std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_output(const std::string& command) {
    FILE* pipe = popen(("MTOOLS_SKIP_CHECK=1 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

void make_image(const std::string& path, const ImageRecipe& layout) {
    std::filesystem::remove(path);
    must("mkfs.fat " + layout.format + " -C " + shell_quoted(path) + " " + std::to_string(layout.kib));
    std::string image = " -i " + shell_quoted(path) + " ";
    if (!layout.label.empty()) must("mlabel" + image + shell_quoted("::" + layout.label));

    // Files go in with one mcopy per run of files, so that big directories are quick to make;
    // the entries stand in the directory in the order given.
    std::string source = path + ".files";
    std::tm file_tm{};
    file_tm.tm_year = 2021 - 1900, file_tm.tm_mon = 2, file_tm.tm_mday = 4;
    file_tm.tm_hour = 5, file_tm.tm_min = 6, file_tm.tm_sec = 8, file_tm.tm_isdst = -1;
    const timeval file_time[2] = {{std::mktime(&file_tm), 0}, {std::mktime(&file_tm), 0}};
    std::string batch;
    auto copy_batch = [&] {
        if (!batch.empty()) must("mcopy -m" + image + batch + " ::");
        batch.clear();
    };
    for (const ImageEntry& entry : layout.entries) {
        if (entry.name.back() == '/') {
            copy_batch();
            must("mmd" + image + shell_quoted("::" + entry.name.substr(0, entry.name.size() - 1)));
            continue;
        }
        std::filesystem::create_directories(source);
        std::string file = source + "/" + entry.name;
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) throw std::runtime_error("cannot write " + file);
        for (uint32_t i = 0; i < entry.size; ++i) std::fputc('x', out);
        std::fclose(out);
        utimes(file.c_str(), file_time);
        batch += " " + shell_quoted(file);
        if (batch.size() > 60000) copy_batch();
    }
    copy_batch();
    for (const ImageEntry& entry : layout.entries) {
        if (entry.attributes.empty()) continue;
        std::string name = entry.name.back() == '/' ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        must("mattrib" + image + entry.attributes + " " + shell_quoted("::" + name));
    }
    std::filesystem::remove_all(source);
}

bool write_protect(const std::string& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    if (geteuid() == 0 && shell("chattr +i " + shell_quoted(path)) != 0) return false;
    FILE* probe = std::fopen(path.c_str(), "r+b");
    if (probe) std::fclose(probe);
    return probe == nullptr;
}

std::string image_label(const std::string& path) {
    std::string out = shell_output("mlabel -s -i " + shell_quoted(path) + " ::");
    const std::string prefix = " Volume label is ";
    if (out.rfind(prefix, 0) != 0) return "";
    out = out.substr(prefix.size());
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool image_is_clean(const std::string& path) { return shell("fsck.fat -n " + shell_quoted(path)) == 0; }

std::vector<std::string> mdir_names(const std::string& path) {
    std::string out = shell_output("mdir -a -i " + shell_quoted(path) + " ::");
    std::vector<std::string> names;
    bool listing = false;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("Directory for", 0) == 0) {
            listing = true;
            continue;
        }
        if (!listing || line.empty()) continue;
        if (line[0] == ' ') break;  // the summary after the entries
        std::string name = trimmed(line.substr(0, 8)), ext = trimmed(line.substr(9, 3));
        names.push_back(ext.empty() ? name : name + "." + ext);
    }
    return names;
}

void make_catalog(const std::string& path, const std::vector<CatalogRecord>& records) {
    std::filesystem::remove(path);
    if (pc::engine_create(path.c_str(), catalog_file_layout()) != 0) throw std::runtime_error("engine_create failed");
    uint8_t position[POSITION_BLOCK_SIZE] = {};
    char owner[1] = {};
    uint16_t length = 0;
    std::string key_path = path;
    if (pc::engine_call(OP_OPEN, position, owner, &length, key_path.data(), -1) != 0)
        throw std::runtime_error("cannot open " + path);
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
    std::memset(record.bytes, ' ', FIELD_ATTRIBUTE);
    size_t dot = name.find('.');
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
    for (size_t i = 0; i < prompt.size(); ++i)
        if (screen.char_at(23, static_cast<int>(2 + i)) != static_cast<uint8_t>(prompt[i])) return {};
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

std::vector<std::vector<std::string>> message_boxes(const pc::HeadlessResult& result) {
    std::vector<std::vector<std::string>> boxes;
    for (const pc::Screen& screen : result.key_waits) {
        std::vector<std::string> lines = message_box_lines(screen);
        if (!lines.empty()) boxes.push_back(lines);
    }
    return boxes;
}
