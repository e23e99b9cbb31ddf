// Bytes the real program sends for a message box opened and closed (F9 without a help file, then
// a key), as a share of its full paint of the menu, driven through a pseudo-terminal: on
// xterm-256color as terminfo has it and on a copy of it without rep (made with infocmp and tic),
// in a UTF-8 locale and in the C locale (the line-drawing set), then on tmux-256color, screen,
// linux and vt100 as terminfo has them. The program asks a terminal with rep whether it repeats
// a UTF-8 glyph; the pseudo-terminal answers as xterm does (yes: the cursor two columns on), and
// for the second xterm-256color line as tmux does (no: one column on). Target: open and close
// together at most 30 % of a full repaint. box_bytes [DIRECTORY]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/record_engine.h"
#include "pty_child.h"
#include "store/catalog_record.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "box_bytes: %s\n", what.c_str());
    std::exit(1);
}

// Runs argv (no shell) with its standard output into `out`; false unless it ends with status 0.
bool run(std::vector<const char*> argv, const char* out = "/dev/null") {
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = 0;
    bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// A terminfo directory holding xterm-256color without rep.
void make_terminfo_without_rep(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    std::string described = (directory / "xterm.src").string(), source = (directory / "norep.src").string();
    if (!run({"infocmp", "-1", "-x", "xterm-256color"}, described.c_str())) fail("infocmp failed");
    std::ifstream in(described);
    std::ofstream out(source);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t") == std::string::npos || line.compare(line.find_first_not_of(" \t"), 4, "rep=") != 0)
            out << line << "\n";
    out.close();
    if (!run({"tic", "-x", "-o", directory.c_str(), source.c_str()})) fail("tic failed");
}

struct Figures {
    size_t full, open, close;
};

// The answers to the program's question at the start: the cursor at the start of the last row
// was moved on by a glyph and its repeat (3), or by the glyph alone (2).
constexpr char GLYPH_REPEATED[] = "\x1b[25;3R";
constexpr char BYTE_REPEATED[] = "\x1b[25;2R";

Figures measure(const std::string& directory, const std::string& terminfo, const std::string& locale,
                const std::string& term = "xterm-256color", const char* cursor_report = GLYPH_REPEATED) {
    std::vector<std::string> environment = {"TERM=" + term, "LANG=" + locale, "LC_ALL=" + locale, "HOME=/tmp"};
    if (!terminfo.empty()) environment.push_back("TERMINFO=" + terminfo);
    bench::PtyChild child = bench::pty_start({DSKLOG_BINARY}, directory, environment);
    child.cursor_report = cursor_report;
    Figures f{};
    f.full = bench::pty_exchange(child, "", 300);
    f.open = bench::pty_exchange(child, "\x1b[20~", 300);  // F9: "Help file not found"
    f.close = bench::pty_exchange(child, " ", 300);
    bench::pty_exchange(child, "\x1b[21~", 300);  // F10
    if (bench::pty_wait(child) != 0) fail("dsklog did not end with status 0");
    return f;
}

void report(const char* what, const Figures& f) {
    size_t both = f.open + f.close;
    std::printf("%-38s full %5zu  open %5zu  close %5zu  both %5zu = %5.1f %% of the full repaint (target 30 %%: %s)\n",
                what, f.full, f.open, f.close, both, 100.0 * both / f.full, both * 10 <= f.full * 3 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path directory = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "box_bytes";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    if (pc::engine_create((directory / "dsklog.dbf").c_str(), catalog_file_layout()) != 0) fail("cannot make the catalogue");
    std::filesystem::path terminfo = directory / "norep";
    make_terminfo_without_rep(terminfo);

    for (const char* locale : {"C.UTF-8", "C"}) {
        Figures with = measure(directory, "", locale), without = measure(directory, terminfo, locale);
        std::printf("%s:\n", locale);
        report("  xterm-256color", with);
        report("  xterm-256color, rep of bytes alone", measure(directory, "", locale, "xterm-256color", BYTE_REPEATED));
        report("  xterm-256color without rep", without);
        std::printf("  open and close with rep = %.1f %% of the full repaint without it\n",
                    100.0 * (with.open + with.close) / without.full);
        for (const char* term : {"tmux-256color", "screen", "linux", "vt100"})
            report((std::string("  ") + term).c_str(), measure(directory, "", locale, term));
    }
    return 0;
}
