// Terminal bytes to DOS key codes, as a table.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::term::DosKey;
using pc::term::KeyDecoder;
using Bytes = std::vector<int>;

// The DOS bytes of the keys decoded from `reads`, one feed per read; with `then_timeout` the
// escape delay passes after the last read.
Bytes decode(KeyDecoder& decoder, const std::vector<std::string>& reads, bool then_timeout) {
    // One list takes the keys of all the feeds, so a sequence split over two reads gives the same
    // result as one that arrives whole.
    std::vector<DosKey> keys;
    for (const std::string& read : reads)
        decoder.feed(reinterpret_cast<const uint8_t*>(read.data()), read.size(), keys);
    // Without this step, bytes that may still start a longer sequence stay in the decoder and are
    // missing from the result: a lone ESC gives nothing, and 27 only after the timeout.
    if (then_timeout) decoder.timeout(keys);
    Bytes out;
    for (const DosKey& key : keys) {
        // An extended key becomes two numbers, 0 and then its code, so F1 reads {0, 59} in the
        // tables.
        if (key.extended) out.push_back(0);
        out.push_back(key.code);
    }
    return out;
}

struct DecodeCase {
    std::vector<std::string> reads;
    bool timeout;
    Bytes expected;
};

// Runs each case on a decoder of its own, so bytes held at the end of one case cannot leak into
// the next. With the default empty `terminal_keys`, only the built-in forms apply.
void check(const std::vector<DecodeCase>& cases, const std::vector<pc::term::KeyString>& terminal_keys = {}) {
    for (const DecodeCase& c : cases) {
        KeyDecoder decoder(terminal_keys);
        std::string shown;
        for (const std::string& read : c.reads) {
            // ESC is spelled out, since the raw byte in a failure message would act on the
            // terminal that shows it.
            for (unsigned char byte : read) shown += byte == 27 ? std::string("ESC") : std::string(1, static_cast<char>(byte));
            shown += " | ";
        }
        EXPECT_EQ(decode(decoder, c.reads, c.timeout), c.expected) << shown << (c.timeout ? "timeout" : "");
        // Only a timeout must leave nothing held; a case without one may rightly end in the middle
        // of a sequence.
        if (c.timeout) {
            EXPECT_FALSE(decoder.pending()) << shown;
        }
    }
}

// DEL and backspace both give 8, and bytes above 0x7F pass through one by one. NUL needs the
// counted constructor, because a literal would end at it and give an empty read.
TEST(KeyDecoder, OrdinaryBytes) {
    check({
        {{"aZ5 "}, false, {'a', 'Z', '5', ' '}},
        {{"\r"}, false, {13}},
        {{"\n"}, false, {10}},  // Ctrl-J, which the PC keeps apart from Enter
        {{"\x7f"}, false, {8}},
        {{"\b"}, false, {8}},
        {{"\t"}, false, {9}},
        {{"\x03"}, false, {3}},
        {{std::string(1, '\0')}, false, {0, 3}},  // Ctrl-@, as the PC reports it
        {{"\xc3\xa9"}, false, {0xc3, 0xa9}},
    });
}

// A second ESC settles the first but is itself held, hence a single 27 without the timeout. ESC [
// falls back to two plain keys, while a sequence that already has parameters is dropped.
TEST(KeyDecoder, EscapeAlone) {
    check({
        {{"\x1b"}, false, {}},
        {{"\x1b"}, true, {27}},
        {{"\x1b\x1b"}, true, {27, 27}},
        {{"\x1b", "\x1b"}, false, {27}},
        {{"\x1b,"}, false, {27, ','}},
        {{"\x1b\r"}, false, {27, 13}},
        {{"\x1b["}, true, {27, '['}},
        {{"\x1b[1;"}, true, {}},
        {{"\x1b[1;", "a"}, false, {}},
    });
}

// The modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4. F1 to F10 start at 59 plain, 84 with
// Shift, 94 with Ctrl and 104 with Alt, so 1;5Q, Ctrl-F2, is 94 + 1 = 95. With 7, Ctrl and Alt
// together, Ctrl wins: F9 gives 94 + 8 = 102.
TEST(KeyDecoder, FunctionKeys) {
    check({
        {{"\x1bOP"}, false, {0, 59}},       {{"\x1bOS"}, false, {0, 62}},      {{"\x1b[11~"}, false, {0, 59}},
        {{"\x1b[15~"}, false, {0, 63}},     {{"\x1b[17~"}, false, {0, 64}},    {{"\x1b[21~"}, false, {0, 68}},
        {{"\x1b[23~"}, false, {0, 133}},    {{"\x1b[24~"}, false, {0, 134}},   {{"\x1b[1;2P"}, false, {0, 84}},
        {{"\x1b[1;5Q"}, false, {0, 95}},    {{"\x1b[1;3S"}, false, {0, 107}},  {{"\x1b[15;5~"}, false, {0, 98}},
        {{"\x1b[21;2~"}, false, {0, 93}},   {{"\x1b[21;3~"}, false, {0, 113}}, {{"\x1b[24;2~"}, false, {0, 136}},
        {{"\x1b[23;5~"}, false, {0, 137}},  {{"\x1b[20;7~"}, false, {0, 102}}, {{"\x1bO2P"}, false, {0, 84}},
        {{"\x1b[[A"}, false, {0, 59}},      {{"\x1b[[E"}, false, {0, 63}},     {{"\x1b[11^"}, false, {0, 94}},
        {{"\x1b[23$"}, false, {0, 135}},    {{"\x1b[25~"}, false, {0, 86}},    {{"\x1b[34~"}, false, {0, 93}},
    });
}

// Shift does not change a cursor key: 1;2D is still Left, 75. Ctrl and Alt have codes of their
// own, as 141 for Ctrl-Up and 157 for Alt-Right.
TEST(KeyDecoder, CursorAndEditingKeys) {
    check({
        {{"\x1b[A"}, false, {0, 72}},     {{"\x1bOB"}, false, {0, 80}},     {{"\x1b[C"}, false, {0, 77}},
        {{"\x1bOD"}, false, {0, 75}},     {{"\x1b[1;5A"}, false, {0, 141}}, {{"\x1b[1;2D"}, false, {0, 75}},
        {{"\x1b[1;3C"}, false, {0, 157}}, {{"\x1b[H"}, false, {0, 71}},     {{"\x1bOH"}, false, {0, 71}},
        {{"\x1b[1~"}, false, {0, 71}},    {{"\x1b[7~"}, false, {0, 71}},    {{"\x1bOF"}, false, {0, 79}},
        {{"\x1b[4~"}, false, {0, 79}},    {{"\x1b[1;5F"}, false, {0, 117}}, {{"\x1b[5~"}, false, {0, 73}},
        {{"\x1b[6;5~"}, false, {0, 118}}, {{"\x1b[2~"}, false, {0, 82}},    {{"\x1b[3~"}, false, {0, 83}},
        {{"\x1b[3;5~"}, false, {0, 147}}, {{"\x1bOa"}, false, {0, 141}},    {{"\x1b[b"}, false, {0, 80}},
        {{"\x1b[Z"}, false, {0, 15}},
    });
}

// Letter codes follow the keyboard's layout, not the alphabet, and ignore case; digit 0 comes
// after 9. Some literals are split because a hex escape would otherwise swallow the digit or
// letter A after it.
TEST(KeyDecoder, AltWithLetterOrDigit) {
    check({
        {{"\x1bx"}, false, {0, 45}},
        {{"\x1bq"}, false, {0, 16}},
        {{"\x1b" "A"}, false, {0, 30}},
        {{"\x1bm"}, false, {0, 50}},
        {{"\x1b" "1"}, false, {0, 120}},
        {{"\x1b" "0"}, false, {0, 129}},
        {{"\x1bO"}, true, {0, 24}},  // Alt-O, once no sequence follows
    });
}

TEST(KeyDecoder, SplitReadsAndMixedInput) {
    check({
        {{"\x1b[1", "5~"}, false, {0, 63}},
        {{"\x1b", "OP"}, false, {0, 59}},
        {{"\x1b", "[", "1", ";", "5", "A"}, false, {0, 141}},
        {{"ab\x1bOPc"}, false, {'a', 'b', 0, 59, 'c'}},
        {{"\x1b[A\x1b[B"}, false, {0, 72, 0, 80}},
        {{"x\x1b"}, false, {'x'}},
    });
}

// The final byte goes with its sequence, so no parameter or terminator turns up as a typed key.
// That holds for an overlong sequence too, even when it is split over reads and cut off by the
// timeout.
TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    check({
        {{"\x1b[99~a"}, false, {'a'}},
        {{"\x1b[?1;2c"}, false, {}},
        {{"\x1b[1;5E"}, false, {}},
        {{"\x1bOx"}, false, {}},
        {{"\x1b[[Zb"}, false, {'b'}},
        {{"\x1b[12;3;4~z"}, false, {'z'}},
        {{"\x1b[1;\x1bOP"}, false, {0, 59}},  // an unfinished sequence gives way to the next
        {{"\x1b[" + std::string(40, '1') + "~b"}, false, {'b'}},
        {{"\x1b[" + std::string(40, '1'), "2;5"}, true, {}},
    });
}

// A string that extends a built-in form delays it: ESC q could still become ESC q 1, so Alt-Q, 16,
// comes only with the timeout.
TEST(KeyDecoder, TerminalKeyStringsComeFirst) {
    const std::vector<pc::term::KeyString> terminal = {
        {"\x1bOt", DosKey{true, 63}},   // a key the built-in forms do not know
        {"\x1bq1", DosKey{true, 59}},   // longer than Alt-Q
        {"\x1b[A1", DosKey{true, 60}},  // longer than Up
    };
    check({
        {{"\x1bOt"}, false, {0, 63}},
        {{"\x1bq1"}, false, {0, 59}},
        {{"\x1bq"}, true, {0, 16}},
        {{"\x1b[A1"}, false, {0, 60}},
        {{"\x1b[A"}, true, {0, 72}},
        {{"\x1b[A2"}, false, {}},
    }, terminal);
}

}  // namespace

// The terminal's answer to a cursor position request is kept for the caller, never a key; on the
// first row the same form is xterm's modified F3.
TEST(KeyDecoder, CursorReportsAreNoKeys) {
    struct ReportCase {
        std::vector<std::string> reads;
        Bytes keys;
        int row, column;  // 0: no report
    };
    // The form is ESC [ row ; column R. In the split case the pieces join to row 25, column 2, and
    // the letters around the report still arrive as keys.
    const ReportCase cases[] = {
        {{"\x1b[25;3R"}, {}, 25, 3},
        {{"a\x1b[2", "5;2", "Rb"}, {'a', 'b'}, 25, 2},
        {{"\x1b[24;13R\x1b[25;3R"}, {}, 25, 3},  // the last one counts
        {{"\x1b[1;3R"}, {0, 106}, 0, 0},        // Alt-F3
        {{"\x1b[1;2R"}, {0, 86}, 0, 0},         // Shift-F3
    };
    for (const ReportCase& c : cases) {
        KeyDecoder decoder;
        EXPECT_EQ(decode(decoder, c.reads, false), c.keys) << c.reads[0];
        // Both start at 0 because the cases without a report expect them to be still 0 after the
        // call.
        int row = 0, column = 0;
        EXPECT_EQ(decoder.take_cursor_report(row, column), c.row != 0) << c.reads[0];
        EXPECT_EQ(row, c.row) << c.reads[0];
        EXPECT_EQ(column, c.column) << c.reads[0];
        // Comes after the comparisons, as it passes the same two variables again.
        EXPECT_FALSE(decoder.take_cursor_report(row, column)) << "taken once";
    }
}
