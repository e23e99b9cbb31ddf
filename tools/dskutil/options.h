// A subcommand's words, read as GNU programs read theirs (getopt_long): --name, --name=VALUE or
// --name VALUE, -h or --help, "--" after which every word is an operand; options and operands in
// any order. An option's value may not be empty.
#pragma once
#include <vector>

struct Option {
    const char* name;        // "catalog", for --catalog
    const char* value_name;  // "PATH", as the messages name it; nullptr: the option takes no value
    bool given;
    const char* value;  // the last one given
};

struct CommandWords {
    const char* command;  // "add", for the messages
    const char* help;     // printed on stdout by --help
    Option* options;
    int option_count;
    std::vector<const char*> operands;
};

// `argv[0]` is the command's own name. False when the command is to end at once with *exit_code:
// 0 after --help (1 when standard output could not take it), 2 after a word it does not know or
// an option without its value (one line on stderr says which).
bool read_command_words(int argc, char** argv, CommandWords& words, int* exit_code);

// The value of the option, or nullptr when it was not given.
const char* option_value(const Option& option);

// "dskutil COMMAND: MESSAGE (try dskutil COMMAND --help)" on stderr; returns the usage exit code.
int usage_error(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

