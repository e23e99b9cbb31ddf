/*
 * Describes a volume, widening its block count so the capacity cannot wrap.
 */
#include "platform/cd/iso_facts.h"

namespace pc::cd {

DiskFacts disk_facts(const Volume& v) {
    return {v.joliet ? "ISO9660+Joliet" : "ISO9660", BLOCK_SIZE, uint64_t{v.space_blocks} * BLOCK_SIZE};
}

}  // namespace pc::cd
