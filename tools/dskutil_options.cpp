/*
 * Sorts a subcommand's words into options and operands and words its usage errors.
 * read_command_words looks each option up in the caller's table and records the result there, so
 * the caller reads its own array afterwards. Values and operands point into argv and are not
 * copied.
 */
#include "dskutil_options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dskutil_commands.h"

namespace {

// The option that `word` names, with its value; nullptr when there is none of that name.
Option* find_option(CommandWords& words, const char* word, const char** value) {
    for (int i = 0; i < words.option_count; ++i) {
        Option& option = words.options[i];
        size_t length = std::strlen(option.name);
        // The '=' at the end of the name selects the comparison: "--catalog=" matches as a prefix
        // and the rest is the value, while "--update" must match whole, so "--updates" is unknown.
        bool takes_value = option.name[length - 1] == '=';
        if (takes_value && std::strncmp(word, option.name, length) == 0) {
            *value = word + length;
            return &option;
        }
        if (!takes_value && std::strcmp(word, option.name) == 0) {
            *value = nullptr;
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

int usage_error(const char* command, const char* format, ...) {
    std::fprintf(stderr, "dskutil %s: ", command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, " (try dskutil %s --help)\n", command);
    return EXIT_USAGE;
}

bool read_command_words(int argc, char** argv, CommandWords& words, int* exit_code) {
    bool options_ended = false;
    for (int i = 0; i < argc; ++i) {
        const char* word = argv[i];
        // A word with a single dash, such as "-x", counts as an operand, and after "--" so does
        // "--help".
        if (options_ended || std::strncmp(word, "--", 2) != 0) {
            words.operands.push_back(word);
            continue;
        }
        if (std::strcmp(word, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(word, "--help") == 0) {
            // Takes effect where it stands: an unknown option before it is reported instead, and
            // words after it are not looked at.
            std::fputs(words.help, stdout);
            *exit_code = EXIT_DONE;
            return false;
        } else {
            const char* value = nullptr;
            Option* option = find_option(words, word, &value);
            if (!option) {
                *exit_code = usage_error(words.command, "unknown option '%s'", word);
                return false;
            }
            // A repeated option overwrites the earlier value, so the last one counts.
            option->given = true;
            option->value = value;
        }
    }
    return true;
}
