/*
 * Makes a uniquely named folder under the system's temporary directory and deletes the whole tree
 * when the object is destroyed.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "files.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dsklog-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    make_tree_removable(path);
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
