/*
 * Converts catalogue records between readable text and blank-padded byte fields, and passes calls
 * to the engine through a position block. Records and expected key values start from the same
 * split of the text, so the two agree on padding. A block has to be opened first, and later calls
 * hand the engine the same bytes again. The remaining helpers give tests special surroundings: a
 * child process without root's rights, and a small file system that can be filled or made
 * read-only.
 */
#include "engine_test_support.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>


namespace fs = std::filesystem;

namespace {

std::string trimmed(const uint8_t* bytes, int length) {
    std::string s(reinterpret_cast<const char*>(bytes), length);
    // In an all-blank field the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string padded(std::string s, size_t length) {
    // Also cuts: "LONGERNAME" padded to 8 becomes "LONGERNA", so the fixed-size copies in
    // make_record stay within the string.
    s.resize(length, ' ');
    return s;
}

// The text needs its '@'. "COMMAND.COM@DISK1" gives "COMMAND ", "COM" and "DISK1" with six blanks;
// the dot is sought only before the '@', so a label may contain one.
void split(const std::string& text, std::string& name, std::string& ext, std::string& label) {
    size_t at = text.find('@');
    std::string file = text.substr(0, at);
    label = padded(text.substr(at + 1), 11);
    size_t dot = file.find('.');
    name = padded(file.substr(0, dot), 8);
    ext = padded(dot == std::string::npos ? "" : file.substr(dot + 1), 3);
}

}  // namespace

CatalogRecord make_record(const std::string& text) {
    std::string name, ext, label;
    split(text, name, ext, label);
    CatalogRecord r{};
    std::memcpy(r.bytes + FIELD_NAME, name.data(), 8);
    std::memcpy(r.bytes + FIELD_EXTENSION, ext.data(), 3);
    std::memcpy(r.bytes + FIELD_LABEL, label.data(), 11);
    r.bytes[FIELD_ATTRIBUTE] = 0x20;
    // Nonzero filler stands out from zeroed bytes, so a comparison of whole records notices when
    // it is lost.
    std::memset(r.bytes + FIELD_FILLER, 0xA5, CATALOG_RECORD_SIZE - FIELD_FILLER);
    return r;
}

std::string record_text(const uint8_t* record) {
    std::string ext = trimmed(record + FIELD_EXTENSION, 3);
    return trimmed(record + FIELD_NAME, 8) + (ext.empty() ? "" : "." + ext) + "@" + trimmed(record + FIELD_LABEL, 11);
}

std::string catalogue_key(const std::string& text, int key) {
    std::string name, ext, label;
    split(text, name, ext, label);
    switch (key) {
    case KEY_LABEL: return label;
    case KEY_NAME_EXT_LABEL: return name + ext + label;
    case KEY_LABEL_NAME_EXT: return label + name + ext;
    default: return ext + name + label;
    }
}

std::string label_key(const std::string& label) { return padded(label, 11); }

uint16_t Block::open(const std::string& path) {
    char owner[1] = {0};
    uint16_t length = 0;
    // The path travels in the key buffer's place.
    return pc::engine_call(OP_OPEN, bytes, owner, &length, const_cast<char*>(path.c_str()), -1);
}

uint16_t Block::close() { return call(OP_CLOSE); }

uint16_t Block::insert(const std::string& text, int16_t key) {
    CatalogRecord r = make_record(text);
    uint16_t length = CATALOG_RECORD_SIZE;
    uint8_t scratch[256];
    return pc::engine_call(OP_INSERT, bytes, r.bytes, &length, scratch, key);
}

// Suits operations that need only the block's state, such as deleting the record a get has just
// found.
uint16_t Block::call(uint16_t op, int16_t key) { return pc::engine_call(op, bytes, nullptr, nullptr, nullptr, key); }

uint16_t Block::get(uint16_t op, int16_t key, std::string* found, const std::string& key_value) {
    uint8_t record[CATALOG_RECORD_SIZE];
    uint16_t length = sizeof record;
    // Zeros follow a shorter key value, and the copy below stops at 256 bytes.
    char value[256] = {};
    std::memcpy(value, key_value.data(), std::min(key_value.size(), sizeof value));
    uint16_t status = pc::engine_call(op, bytes, record, &length, value, key);
    // On any other status the caller's string keeps its old content.
    if (status == 0 && found) *found = record_text(record);
    return status;
}

std::vector<std::string> walk(const std::string& path, int16_t key) {
    Block b;
    std::vector<std::string> records;
    if (b.open(path) != 0) throw std::runtime_error("cannot open " + path);
    std::string found;
    // Any nonzero status ends the walk, not just the one for the end of the file.
    for (uint16_t s = b.get(OP_GET_FIRST, key, &found); s == 0; s = b.get(OP_GET_NEXT, key, &found))
        records.push_back(found);
    b.close();
    return records;
}

// Does not follow links, so a dangling symlink counts as existing.
bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

std::vector<std::string> directory_names(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string as_nobody(const std::function<std::string()>& work) {
    constexpr uid_t NOBODY = 65534;
    int result[2];
    if (pipe(result) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(result[0]);
        // Groups go before the user id, because a process that has given up root may no longer
        // change them. Setting the saved ids too leaves no way back.
        if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 || setresuid(NOBODY, NOBODY, NOBODY) != 0)
            _exit(1);
        std::string text = work();
        if (write(result[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(0);
    }
    // While the parent held this end open, its read loop would never see the end of the data.
    close(result[1]);
    std::string text;
    char buffer[512];
    // Reads before waiting: a child with more text than the pipe holds would block in write while
    // the parent blocked in waitpid.
    for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    close(result[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 ? text : "no child";
}

SmallFileSystem::SmallFileSystem(const char* size) {
    std::string options = std::string("size=") + size + ",mode=0755";
    mounted = mount("tmpfs", dir.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // Detaching works even with files still open, and this body runs before `dir` is destroyed.
    if (mounted) umount2(dir.path.c_str(), MNT_DETACH);
}

bool SmallFileSystem::make_read_only() {
    // The kernel refuses this while a file on the mount is open for writing.
    return mount(nullptr, dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Call only when `mounted` is true, or the loop fills the file system that holds the folder.
void SmallFileSystem::fill() {
    std::ofstream out(at("filler"), std::ios::binary);
    std::string block(4096, 'x');
    while (out.write(block.data(), block.size())) {
    }
}
