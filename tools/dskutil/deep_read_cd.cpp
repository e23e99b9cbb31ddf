/*
 * Mounts a source as a CD-ROM and, only once that succeeds, fills in the disk's facts and walks
 * the tree, so a failed mount leaves both untouched. The sector size also serves as the cluster
 * size.
 */
#include "deep_read_cd.h"

#include "platform/cd/iso_facts.h"
#include "platform/cd/iso_tree.h"

bool walk_cd(const pc::fat::ByteSource& source, const pc::fat::ContentSink* sink, DeepDisk& disk, pc::fat::Tree& tree) {
    pc::cd::Volume volume;
    if (pc::cd::mount(source, volume) != pc::fat::Status::ok) return false;
    pc::cd::DiskFacts facts = pc::cd::disk_facts(volume);
    disk.has_serial = false;
    disk.serial = 0;
    disk.oem_name.clear();
    disk.fat_type = facts.kind;
    disk.bytes_per_sector = static_cast<uint16_t>(facts.bytes_per_sector);
    disk.cluster_size = facts.bytes_per_sector;
    disk.capacity = facts.capacity;
    disk.free_bytes = 0;
    pc::cd::walk_tree(volume, sink, tree);
    return true;
}
