// Which Joliet record names the same file as a primary one. The two hierarchies are recorded
// apart, so the pairs are found: a file by its data (the same first block and size, when no other
// file of either directory has them), then by name (the primary name equal to the Joliet name
// upper-cased with the characters a primary name cannot hold as "_", or a cut form of it), and
// at last the one item of a kind left on each side.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/cd/iso_directory.h"

namespace pc::cd {

constexpr uint32_t NO_PAIR = UINT32_MAX;

// For each item of `primary`, the index of its counterpart in `joliet`, or NO_PAIR.
std::vector<uint32_t> pair_joliet(const std::vector<Item>& primary, const std::vector<Item>& joliet);

}  // namespace pc::cd
