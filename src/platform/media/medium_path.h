// How a drive's PATH names a medium: the file itself, then, after each '@', the ZIP member or the
// partition number the layers on it take (DISKS.ZIP@GAMES.IMD, HD.IMG@2, SET.ZIP@HD.IMG@2). A
// path that names a file as it stands is that file, '@' and all.
#pragma once
#include <string>
#include <vector>

namespace pc::media {

struct MediumPath {
    std::string file;
    std::vector<std::string> selectors;
};

// The longest part of `path` before an '@' that names something on the host, and the selectors
// after it; the whole path, with none, when nothing does (the drive then finds no disk there).
MediumPath split_medium_path(const std::string& path);

}  // namespace pc::media
