// Helpers of the engine tests, on top of test_support: catalogue records written as
// "NAME.EXT@LABEL", calls on a position block, whole walks, file bytes and child processes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/record_engine.h"
#include "store/record_manager.h"
#include "store/catalog_record.h"
#include "files.h"
#include "run.h"
#include "temp_dir.h"

// "COMMAND.COM@DISK1" as a record: name and extension packed, label blank-padded to 11.
CatalogRecord make_record(const std::string& text);
// The record back as "NAME.EXT@LABEL", blanks trimmed (no dot without an extension).
std::string record_text(const uint8_t* record);
// The key value that key `key` of the catalogue has for the record `text`, built field by field.
std::string catalogue_key(const std::string& text, int key);
// A label blank-padded to 11 characters: the key value of key 0.
std::string label_key(const std::string& label);

// One position block and calls on it.
struct Block {
    uint8_t bytes[128] = {};
    uint16_t open(const std::string& path);
    uint16_t close();
    uint16_t insert(const std::string& text, int16_t key = 0);
    uint16_t call(uint16_t op, int16_t key = 0);  // no data, no key
    // A Get: the found record as text in `found` (status 0).
    uint16_t get(uint16_t op, int16_t key, std::string* found, const std::string& key_value = "");
};

// Every record of the file at `path` in the order of `key`, through a block of its own.
std::vector<std::string> walk(const std::string& path, int16_t key = KEY_NAME_EXT_LABEL);

bool exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> directory_names(const std::string& path);

// Runs `work` in a child process as the user nobody (root would pass every permission check);
// what it returns, or "no child" when the child could not become nobody.
std::string as_nobody(const std::function<std::string()>& work);

// A small tmpfs mounted on a new folder, unmounted at the end; `mounted` is false where mounting
// is not allowed (then the test says so and is skipped).
struct SmallFileSystem {
    TempDir dir;
    bool mounted = false;
    explicit SmallFileSystem(const char* size);
    ~SmallFileSystem();
    std::string at(const std::string& name) const { return dir.at(name); }
    bool make_read_only();
    // Fills what is left of it with one file.
    void fill();
};
