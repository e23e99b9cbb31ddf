// The disks the IMAGE operands of dskutil add and verify name. A file is one disk, but a ZIP
// archive holding several images is a disk for each (FILE@MEMBER); a folder is walked, with its
// subfolders, for files whose content holds a disk of any kind the drives read (other files are
// passed over without a word; one that cannot be read is named). --partition=N picks partition N
// of each (FILE@N).
#pragma once
#include <string>
#include <vector>

struct ImageOperand {
    std::string path;    // a drive's PATH: the file and its selectors
    std::string reason;  // not empty: the file cannot be read, and why
};

// The disks of `operand` in order (a folder's in the order of their paths); `partition` is
// nullptr or the number to append.
std::vector<ImageOperand> image_operands(const char* operand, const char* partition);

// Why the medium of the drive PATH `path` cannot be opened; empty when it can, or when the file
// itself cannot (the drive says so).
std::string medium_failure(const std::string& path);

// The file name a label is made from (--label-from-name) for the drive PATH `path`: a ZIP
// member's own name, and a partition's number after the name (HD.IMG@2: HD_2.IMG).
std::string label_source(const std::string& path);

// Whether `text` is a partition number (1 up), for --partition's check.
bool partition_number_text(const char* text);
