/*
 * Scans the command line from left to right and gathers the words that begin with two dashes into
 * one result; the first bad word ends the scan with the error set and earlier settings kept.
 */
#include "platform/terminal/options.h"

#include <cctype>
#include <string_view>

namespace pc::term {
namespace {

constexpr std::string_view DRIVE_PREFIX = "--drive=";

// "X:PATH" into a mapping; false when the letter is not A, B or D or the path is empty.
bool parse_drive(std::string_view value, DriveMapping& mapping) {
    // Three characters at least, so an empty path fails: "B:" is refused, while "b:x" gives letter
    // B and path "x".
    if (value.size() < 3 || value[1] != ':') return false;
    // toupper is undefined for a negative char, hence the cast to unsigned char.
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    if (letter != 'A' && letter != 'B' && letter != 'D') return false;
    mapping = DriveMapping{letter, std::string(value.substr(2))};
    return true;
}

void map_drive(MachineConfig& config, const DriveMapping& mapping) {
    for (DriveMapping& existing : config.drives) {
        if (existing.letter == mapping.letter) {
            existing.path = mapping.path;
            return;
        }
    }
    config.drives.push_back(mapping);
}

}  // namespace

PlatformOptions parse_platform_options(int argc, char** argv) {
    PlatformOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        // A bare "--" passes this test and ends as an unknown option.
        if (!word.starts_with("--")) continue;
        if (word == "--mono") {
            options.config.monochrome = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else if (word.starts_with(DRIVE_PREFIX) || word == "--drive") {
            DriveMapping mapping;
            // The prefix test must come first: a bare --drive has 7 characters, and substr(8) on
            // it would throw out_of_range.
            if (!word.starts_with(DRIVE_PREFIX) || !parse_drive(word.substr(DRIVE_PREFIX.size()), mapping)) {
                options.error = "bad drive mapping '" + std::string(word) + "': write --drive=X:PATH with X one of A, B, D";
                return options;
            }
            map_drive(options.config, mapping);
        } else {
            options.error = "unknown option '" + std::string(word) + "' (see --help)";
            return options;
        }
    }
    return options;
}

}  // namespace pc::term
