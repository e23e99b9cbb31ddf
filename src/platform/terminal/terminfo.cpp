/*
 * Looks up in the terminfo database what the terminal can do and gathers it into one TerminalInfo.
 * read_terminfo loads the entry first, because every later lookup reads that current entry, and
 * frees it last; string_capability copies each text, so none points into the freed entry. Motions
 * count only when their expansion matches, byte for byte, what the renderer writes.
 */
#include "platform/terminal/terminfo.h"

#include <term.h>

#include <cstdio>
#include <string>

#include "platform/pc/keys.h"

namespace pc::term {
namespace {

struct Capability {
    const char* name;
    uint8_t scan;
};

const Capability key_capabilities[] = {
    {"kcuu1", SCAN_UP},   {"kcud1", SCAN_DOWN}, {"kcub1", SCAN_LEFT}, {"kcuf1", SCAN_RIGHT},
    {"khome", SCAN_HOME}, {"kend", SCAN_END},   {"kpp", SCAN_PGUP},   {"knp", SCAN_PGDN},
    {"kich1", SCAN_INS},  {"kdch1", SCAN_DEL},  {"kcbt", SCAN_BACK_TAB},
};

// A string capability; empty when the terminal has none.
std::string string_capability(const char* capability) {
    const char* value = tigetstr(capability);
    // Null means the terminal lacks the capability, -1 that the name is no string capability.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

void add_key(TerminalInfo& info, const char* capability, uint8_t scan) {
    std::string value = string_capability(capability);
    // An absent key, being empty, is dropped here too.
    if (value.size() < 2 || value[0] != '\x1b') return;  // only escape sequences need a table
    info.keys.push_back(KeyString{value, DosKey{true, scan}});
}

// True when the capability, given the parameters, is `expected`: the ECMA-48 form that the
// renderer writes itself.
bool gives(const char* capability, const std::string& expected, int first, int second = 0) {
    std::string value = string_capability(capability);
    if (value.empty()) return false;
    // tiparm's result lasts only until its next call, so it is compared at once.
    const char* text = tiparm(value.c_str(), first, second);
    return text != nullptr && expected == text;
}

Motions read_motions() {
    Motions motions;
    motions.return_and_down = string_capability("cr") == "\r" && string_capability("cud1") == "\n";
    // Two samples each, so a text that ignores its parameter cannot pass.
    motions.forward = gives("cuf", "\x1b[5C", 5) && gives("cuf", "\x1b[78C", 78);
    // hpa and vpa count from 0, CSI from 1: column 79 must give 80.
    motions.to_column = gives("hpa", "\x1b[6G", 5) && gives("hpa", "\x1b[80G", 79);
    motions.to_row = gives("vpa", "\x1b[6d", 5) && gives("vpa", "\x1b[25d", 24);
    // rep takes the total: 5 is one x and 4 repeats.
    motions.repeat = gives("rep", "x\x1b[4b", 'x', 5) && gives("rep", "-\x1b[78b", '-', 79);
    return motions;
}

}  // namespace

TerminalInfo read_terminfo(int fd) {
    TerminalInfo info;
    int error = 0;
    // With an error pointer, setupterm returns on failure instead of exiting the process.
    if (setupterm(nullptr, fd, &error) != 0 || error != 1) return info;  // 1: the terminal was found
    info.known = true;
    info.addresses_cursor = !string_capability("cup").empty();
    info.colours = tigetnum("colors");
    if (info.colours < 0) info.colours = 0;  // absent (-1) or cancelled (-2): no colours
    char name[16];  // "kf" and any int, as the compiler counts it
    for (int f = 1; f <= 12; ++f) {
        snprintf(name, sizeof name, "kf%d", f);
        add_key(info, name, function_key_scan(f, Modifier::none));
    }
    for (const Capability& capability : key_capabilities) add_key(info, capability.name, capability.scan);
    info.line_drawing = LineDrawing{string_capability("smacs"), string_capability("rmacs"),
                                    string_capability("enacs"), string_capability("acsc"),
                                    tigetnum("U8") > 0};
    info.motions = read_motions();
    del_curterm(cur_term);
    return info;
}

}  // namespace pc::term
