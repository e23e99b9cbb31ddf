// A mounted CD-ROM walked whole, into the same tree the FAT walker makes: every directory of the
// primary hierarchy from the root down, breadth first, each item with its full DOS path of 8.3
// names (as dos_entries.h gives them), its Joliet name in UTF-8 as its long name when the volume
// has a Joliet tree and the name is not the 8.3 name itself, its DOS attributes, size and date, and each file's content read as it is
// met. Damage never stops the walk: a file whose data lies outside the volume or past the end of
// the image is marked damaged; a directory whose blocks were already visited (a cycle), that lies
// outside the volume or deeper than fat::MAX_TREE_DEPTH is listed but not entered, with a warning.
// Each directory block is entered once, so the walk's work is bounded by the volume's blocks.
// A file's first block stands in TreeEntry::first_cluster.
#pragma once
#include "platform/cd/iso_volume.h"
#include "platform/fat/tree.h"

namespace pc::cd {

// Walks `volume` into `tree` (emptied first). With no sink no content is read: a file is whole
// when its data lies inside the volume and the image.
void walk_tree(const Volume& volume, const fat::ContentSink* sink, fat::Tree& tree);

}  // namespace pc::cd
