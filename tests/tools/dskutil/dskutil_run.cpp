/*
 * Turns a RunSetup into the one Command that both run_dskutil and start_dskutil use, so a run gets
 * the same words, environment and redirections either way, and splits captured output into lines
 * for the tests to compare.
 */
#include "dskutil_run.h"

#include <optional>
#include <sstream>

namespace {

// Null becomes an empty optional while "" stays a value, so an unset variable and one set to
// nothing remain distinct.
std::optional<std::string> value(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

Command dskutil_command(const RunSetup& setup) {
    return Command{DSKUTIL_BINARY,
                   setup.args,
                   setup.directory,
                   {{"DSKLOG", value(setup.dsklog)}, {"DSKLOG_BUSY_WAIT", value(setup.busy_wait)}},
                   setup.stderr_terminal,
                   setup.stdout_path,
                   setup.alarm_seconds};
}

}  // namespace

RunResult run_dskutil(const RunSetup& setup) { return run_program(dskutil_command(setup)); }

StartedRun start_dskutil(const RunSetup& setup, const TempDir& scratch, const std::string& name) {
    return start_program(dskutil_command(setup), scratch, name);
}

// "a\nb" and "a\nb\n" both give two lines; an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line holding the piece twice is still returned once.
std::vector<std::string> lines_with(const std::string& text, const std::string& piece) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(text))
        if (line.find(piece) != std::string::npos) found.push_back(line);
    return found;
}
