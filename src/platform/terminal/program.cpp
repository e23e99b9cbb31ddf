// run_program: the platform's options, the checks on the terminal (one that terminfo does not
// know, or that cannot move its cursor, is refused before anything is sent to it), the colour
// scheme, the boot of the substitute PC with the terminal front end, the run and the exit code.
#include "platform/terminal/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/pc/machine.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/options.h"
#include "platform/terminal/terminal_frontend.h"
#include "platform/terminal/terminfo.h"

namespace pc {

int run_program(int argc, char** argv, const ProgramInfo& info, ProgramEntry entry) {
    term::PlatformOptions options = term::parse_platform_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", info.name, options.error.c_str());
        return 1;
    }
    if (options.help) {
        std::fputs(info.usage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", info.name, info.version);
        return 0;
    }
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s: standard input is not a terminal\n", info.name);
        return 1;
    }
    // The screen goes to standard output, or to the terminal itself when that is redirected.
    int out_fd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out_fd < 0) {
        std::fprintf(stderr, "%s: standard output is not a terminal\n", info.name);
        return 1;
    }

    term::TerminalInfo terminal = term::read_terminfo(out_fd);
    if (!terminal.addresses_cursor) {
        const char* name = std::getenv("TERM");
        if (name == nullptr || *name == '\0')
            std::fprintf(stderr, "%s: TERM is not set: it must name a terminal that can move its cursor\n", info.name);
        else if (!terminal.known)
            std::fprintf(stderr, "%s: unknown terminal type '%s' (TERM)\n", info.name, name);
        else
            std::fprintf(stderr, "%s: the terminal '%s' cannot move its cursor, which a full screen needs\n", info.name, name);
        return 1;
    }
    const char* no_color = std::getenv("NO_COLOR");
    if ((no_color && *no_color) || (terminal.colours >= 0 && terminal.colours < 8)) options.config.monochrome = true;

    term::Style style;
    style.glyphs = term::make_glyphs(term::locale_is_utf8(), terminal.line_drawing);
    style.sixteen_colours = terminal.colours >= 16;
    style.motions = terminal.motions;
    term::TerminalFrontEnd front(STDIN_FILENO, out_fd, info.name, std::move(terminal.keys), term::locale_charset(),
                                 std::move(style));
    boot(options.config, &front);
    int exit_code = run_entry(entry, argc, argv);
    front.finish();
    return exit_code;
}

}  // namespace pc
