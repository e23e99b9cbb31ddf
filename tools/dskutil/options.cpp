/*
 * Turns a subcommand's words into filled-in options and a list of operands, using a getopt_long
 * table built from the subcommand's own Option array. An option's code is 256 plus its index,
 * which leads a result or an error back to its Option. The scan works on getopt's global
 * variables, so two scans must not run at once.
 */
#include "options.h"

#include <getopt.h>

#include <cstdarg>
#include <cstdio>

#include "commands.h"
#include "output.h"
#include "shown.h"

namespace {

// getopt_long's code for words.options[i]; above every character, so never a short option.
constexpr int FIRST_OPTION_CODE = 256;

std::vector<option> long_options(const CommandWords& words) {
    std::vector<option> table;
    for (int i = 0; i < words.option_count; ++i) {
        const Option& o = words.options[i];
        table.push_back({o.name, o.value_name ? required_argument : no_argument, nullptr, FIRST_OPTION_CODE + i});
    }
    table.push_back({"help", no_argument, nullptr, 'h'});
    // getopt_long finds the end of the table by this all-zero row.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// The message for the word that getopt_long stopped at (argv[optind - 1]).
int refused_word(const CommandWords& words, char** argv, int code) {
    const char* word = argv[optind - 1];
    // getopt_long leaves the refused option's code in optopt. From 256 up the option is known: ':'
    // means that its value is missing, otherwise it was given a value it does not take.
    if (optopt >= FIRST_OPTION_CODE) {
        const Option& o = words.options[optopt - FIRST_OPTION_CODE];
        if (code == ':') return usage_error(words.command, "--%s needs a %s", o.name, o.value_name);
        return usage_error(words.command, "--%s takes no value", o.name);
    }
    if (optopt != 0 && word[0] == '-' && word[1] != '-') {
        char letter[3] = {'-', static_cast<char>(optopt), '\0'};
        return usage_error(words.command, "unknown option %s", quoted(letter).c_str());
    }
    return usage_error(words.command, "unknown option %s", quoted(word).c_str());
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

// A given option that takes no value also yields nullptr here; ask its `given` instead.
const char* option_value(const Option& option) { return option.given ? option.value : nullptr; }

bool read_command_words(int argc, char** argv, CommandWords& words, int* exit_code) {
    std::vector<option> table = long_options(words);
    optind = 0;  // a fresh scan, also when words were read before in this process
    opterr = 0;
    // The leading ':' makes a missing value come back as ':' rather than '?'.
    for (int code; (code = getopt_long(argc, argv, ":h", table.data(), nullptr)) != -1;) {
        if (code == 'h') {
            std::fputs(words.help, stdout);
            *exit_code = output_written(words.command) ? EXIT_DONE : EXIT_FAILED;
            return false;
        }
        if (code == '?' || code == ':') {
            *exit_code = refused_word(words, argv, code);
            return false;
        }
        Option& o = words.options[code - FIRST_OPTION_CODE];
        // `--catalog=` arrives as an empty optarg. value_name is tested first because optarg is
        // null for an option without a value.
        if (o.value_name && optarg[0] == '\0') {
            *exit_code = usage_error(words.command, "--%s needs a %s, not an empty word", o.name, o.value_name);
            return false;
        }
        o.given = true;
        o.value = optarg;
    }
    words.operands.assign(argv + optind, argv + argc);
    return true;
}
