// Shell commands of the fixtures (mtools run without their geometry check and with code page 437
// for names above 7Fh).
#pragma once
#include <string>

// `text` as one word for the shell.
std::string shell_quoted(const std::string& text);
// Runs `command`; its standard output (standard error as the command leaves it), and its exit
// status in `status`.
std::string shell(const std::string& command, int* status = nullptr);
// Runs `command` with its output thrown away; its exit status.
int shell_status(const std::string& command);
// Runs a command that must succeed: a failed fixture step fails the test. Its output.
std::string must(const std::string& command);
