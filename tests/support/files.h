// A file's bytes read and written whole, patched in place, and made unwritable (also for root).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The whole file; empty when it cannot be read.
std::string file_bytes(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
// The same as byte vectors, for the tests that patch images.
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Overwrites `bytes` at `offset`, inside the file (a failed assertion otherwise).
void patch(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// Makes `path` impossible to open for writing, even for root (immutable attribute); false when
// this host cannot. Undone by make_writable, or for a whole tree by make_tree_removable.
bool make_unwritable(const std::string& path);
void make_writable(const std::string& path);
void make_tree_removable(const std::string& path);
