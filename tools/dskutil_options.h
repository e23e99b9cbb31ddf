// A subcommand's words: its options (--name, or --name=VALUE for one whose name ends in '='),
// --help, "--" after which every word is an operand, and the operands in order.
#pragma once
#include <vector>

struct Option {
    const char* name;  // "--update", "--format="
    bool given;
    const char* value;  // what followed '=' (the last one given)
};

struct CommandWords {
    const char* command;  // "add", for the messages
    const char* help;     // printed on stdout by --help
    Option* options;
    int option_count;
    std::vector<const char*> operands;
};

// False when the command is to end at once with *exit_code: 0 after --help, 2 after a word it does
// not know (one line on stderr says which).
bool read_command_words(int argc, char** argv, CommandWords& words, int* exit_code);

// "dskutil COMMAND: MESSAGE (try dskutil COMMAND --help)" on stderr; returns the usage exit code.
int usage_error(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
