/*
 * Splits a path by asking the host what exists, first for the whole path and then for the part
 * before each '@', from the last one back.
 */
#include "platform/media/medium_path.h"

#include <sys/stat.h>

namespace pc::media {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    // Directories and devices count too, not just regular files.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

MediumPath split_medium_path(const std::string& path) {
    MediumPath split{path, {}};
    if (exists(path)) return split;
    // Stopping at position 0 keeps the file part from being empty and at - 1 from wrapping.
    for (size_t at = path.rfind('@'); at != std::string::npos && at > 0; at = path.rfind('@', at - 1)) {
        std::string file = path.substr(0, at);
        if (!exists(file)) continue;
        split.file = file;
        // Empty parts are kept: "A.ZIP@" gives one empty selector.
        for (size_t from = at + 1;;) {
            size_t end = path.find('@', from);
            split.selectors.push_back(path.substr(from, end == std::string::npos ? std::string::npos : end - from));
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return split;
    }
    return split;
}

}  // namespace pc::media
