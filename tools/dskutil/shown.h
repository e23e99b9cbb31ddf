// Text from outside (an image path, a catalogue path, a word of the command line) as dskutil shows
// it on a terminal. Printable UTF-8 stays as it is; text with a control character or a byte that
// is not UTF-8 is shown as the shell would quote it, as ls does: 'a'$'\033''b'. So no byte of a
// name can act on the terminal, and the shown text, pasted into a shell, names the same file.
#pragma once
#include <string>

// The text as it is when it is all printable, else shell-quoted.
std::string shown(const char* text);
// The text in quotes: 'text' when it is all printable, else shell-quoted.
std::string quoted(const char* text);
