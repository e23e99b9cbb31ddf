// The renderer's bytes for small screen changes.
#include "platform/terminal/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pc::term::CursorView;
using pc::term::Shown;

// The third field hides the cursor. Row and column then have no effect, since a hidden cursor is
// not moved.
constexpr CursorView HIDDEN{0, 0, true};

// Row and column count from 0, while the terminal's addresses count from 1: the cell {3, 10} is
// expected at ESC[4;11H.
struct Cell {
    int row, column;
    uint8_t character, attribute;
};

// A blank screen (attribute 7) already on the terminal, cursor hidden.
class RenderTest : public ::testing::Test {
protected:
    // Paints the blank screen once and drops the bytes. What stays is shown_, the record of what
    // the terminal displays, against which change() renders. The terminal is left in attribute 7,
    // which is why cells of attribute 0x07 need no colour sequence in the expected strings.
    void start(uint8_t mode, pc::term::Style style = pc::term::default_style()) {
        mode_ = mode;
        style_ = std::move(style);
        for (size_t i = 0; i < sizeof video_; i += 2) {
            video_[i] = ' ';
            video_[i + 1] = 0x07;
        }
        // A fresh record makes the paint below a full one; a record kept from an earlier case
        // would hide cells that differ from it.
        shown_ = Shown{};
        std::string first;
        pc::term::render(shown_, video_, mode_, HIDDEN, first, style_);
    }
    // Puts the cells into video memory and returns the bytes that bring the terminal up to date.
    // Video memory and shown_ both persist, so successive calls in a test build on each other and
    // their order matters. With no cells, only the cursor can cause output.
    std::string change(const std::vector<Cell>& cells, CursorView cursor = HIDDEN) {
        for (const Cell& c : cells) {
            // Two bytes a cell, character first: row 3, column 10 is cell 250, so its character is
            // at byte 500 and its attribute at 501.
            video_[(c.row * 80 + c.column) * 2] = c.character;
            video_[(c.row * 80 + c.column) * 2 + 1] = c.attribute;
        }
        std::string out;
        pc::term::render(shown_, video_, mode_, cursor, out, style_);
        return out;
    }

    uint8_t mode_ = 3;
    pc::term::Style style_;
    // 25 rows of 80 cells, two bytes each.
    uint8_t video_[4000];
    Shown shown_;
};

// Does without start(), because it needs shown_ as constructed, with nothing known to be on the
// terminal.
TEST_F(RenderTest, FirstPaintWritesEveryCellRowByRow) {
    for (size_t i = 0; i < sizeof video_; i += 2) {
        video_[i] = ' ';
        video_[i + 1] = 0x07;
    }
    video_[(0 * 80 + 5) * 2] = 'A';
    video_[(0 * 80 + 5) * 2 + 1] = 0x1E;
    std::string out;
    pc::term::render(shown_, video_, 3, HIDDEN, out);

    // The first row is 5 blanks, the A and 74 blanks, 80 cells in all. Attribute 0x1E has
    // foreground 14, bright yellow (93), on background 1, blue (44). Both colours are set back
    // after it.
    std::string expected = "\x1b[H\x1b[0;37;40m     \x1b[93;44mA\x1b[37;40m" + std::string(74, ' ');
    // Each further row gets its own address, with the column left out because it is the first. No
    // colours are repeated, as attribute 7 is still in force.
    for (int row = 2; row <= 25; ++row) expected += "\x1b[" + std::to_string(row) + "H" + std::string(80, ' ');
    expected += "\x1b[?25l";
    EXPECT_EQ(out, expected);

    // The first render must have recorded everything it sent, the hidden cursor included, or this
    // one would send it again.
    std::string again;
    pc::term::render(shown_, video_, 3, HIDDEN, again);
    EXPECT_EQ(again, "") << "nothing changed, nothing written";
}

struct ChangeCase {
    const char* name;
    std::vector<Cell> cells;
    std::string expected;
};

TEST_F(RenderTest, ColourChanges) {
    // The attribute's low four bits are the foreground, the next three the background, the top bit
    // blink. CGA counts blue as 1 and red as 4, ANSI the other way round: 0x61 is blue (34) on
    // brown (43). 0x97 is therefore blink on background 1, giving 44;5. The gap between columns 10
    // and 15 is four blanks, cheaper to send than the seven bytes of ESC[4;16H.
    const ChangeCase cases[] = {
        {"one cell", {{3, 10, 'x', 0x07}}, "\x1b[4;11Hx"},
        {"a run", {{3, 10, 'a', 0x07}, {3, 11, 'b', 0x07}, {3, 12, 'c', 0x07}}, "\x1b[4;11Habc"},
        {"two runs", {{3, 10, 'a', 0x07}, {3, 30, 'b', 0x07}}, "\x1b[4;11Ha\x1b[4;31Hb"},
        {"a short gap is sent again rather than jumped", {{3, 10, 'a', 0x07}, {3, 15, 'b', 0x07}}, "\x1b[4;11Ha    b"},
        {"a run over the row's end", {{3, 79, 'a', 0x07}, {4, 0, 'b', 0x07}}, "\x1b[4;80Ha\x1b[5Hb"},
        {"background only", {{3, 10, 'a', 0x17}, {3, 11, 'b', 0x17}, {3, 12, 'c', 0x07}}, "\x1b[4;11H\x1b[44mab\x1b[40mc"},
        {"bright on blue", {{0, 0, 'B', 0x1F}}, "\x1b[H\x1b[97;44mB"},
        {"CGA order: blue on brown, grey on red", {{0, 0, 'a', 0x61}, {0, 1, 'b', 0x47}}, "\x1b[H\x1b[34;43ma\x1b[37;41mb"},
        {"blink takes the background's low bits", {{0, 0, 'W', 0x97}, {0, 1, 'x', 0x07}}, "\x1b[H\x1b[44;5mW\x1b[40;25mx"},
        {"box drawing and control glyphs", {{0, 0, 0xC9, 0x07}, {0, 1, 0xCD, 0x07}, {0, 2, 0x01, 0x07}, {0, 3, 0x7F, 0x07}},
         "\x1b[H\xe2\x95\x94\xe2\x95\x90\xe2\x98\xba\xe2\x8c\x82"},
        {"code 0 over a blank looks the same: nothing to send", {{0, 3, 0x00, 0x07}}, ""},
    };
    for (const ChangeCase& c : cases) {
        // Starting afresh keeps one case's cells and last colours out of the next one's bytes.
        start(3);
        EXPECT_EQ(change(c.cells), c.expected) << c.name;
    }
}

// A terminal of 8 colours: a bright foreground is its colour in bold; the background never is.
TEST_F(RenderTest, EightColoursShowBrightAsBold) {
    pc::term::Style eight;
    eight.sixteen_colours = false;
    // Foregrounds 8 to 15 become colour minus 8 with bold: 0x1E has 14, so 6, brown (33), plus 1.
    // For 0x1F the colour is 7, already in force, so only 44;1 is sent. Going back to a normal
    // foreground needs 22 to end the bold.
    const ChangeCase cases[] = {
        {"bright on blue, then normal", {{0, 0, 'B', 0x1F}, {0, 1, 'n', 0x17}}, "\x1b[H\x1b[44;1mB\x1b[22mn"},
        {"yellow is bright brown", {{0, 0, 'Y', 0x1E}}, "\x1b[H\x1b[33;44;1mY"},
        {"dark grey is bright black", {{0, 0, 'g', 0x08}}, "\x1b[H\x1b[30;1mg"},
        {"normal colours stay", {{0, 0, 'a', 0x47}}, "\x1b[H\x1b[41ma"},
        {"blink is not bold", {{0, 0, 'W', 0x97}}, "\x1b[H\x1b[44;5mW"},
    };
    for (const ChangeCase& c : cases) {
        start(3, eight);
        EXPECT_EQ(change(c.cells), c.expected) << c.name;
    }
}

// Outside a UTF-8 locale: frames through the terminal's line-drawing set, entered once for a run
// of line cells and left before other text and before the render ends; without a set, ASCII.
TEST_F(RenderTest, LineDrawingSetOrAscii) {
    // The first two strings enter and leave the set. The last holds pairs, a line's letter and the
    // byte to send for it; here both are the same. In these letters l, q and k are a frame's top
    // left corner, horizontal line and top right corner, and x is the vertical line.
    const pc::term::LineDrawing screen{"\x0e", "\x0f", "\x1b(B\x1b)0", "jjkkllmmnnqqttuuvvwwxx"};
    pc::term::Style drawing, ascii;
    drawing.glyphs = pc::term::make_glyphs(false, screen);
    ascii.glyphs = pc::term::make_glyphs(false, pc::term::LineDrawing{});
    // The double-line corners and line share the bytes l, q and k with the single ones. The text
    // OK splits the line cells in two, so the set is entered twice.
    const std::vector<Cell> frame = {{0, 0, 0xC9, 0x07}, {0, 1, 0xCD, 0x07}, {0, 2, 0xBB, 0x07},
                                     {0, 3, 'O', 0x07},  {0, 4, 'K', 0x07},  {0, 5, 0xB3, 0x07}};
    start(3, drawing);
    EXPECT_EQ(change(frame), "\x1b[H\x0elqk\x0fOK\x0ex\x0f");
    EXPECT_EQ(change({{1, 0, 0x82, 0x07}, {1, 1, 0x01, 0x07}}), "\x1b[2Heo") << "no line cells: the set is not entered";
    // This relies on the frame painted two calls earlier still being on the terminal: the
    // single-line codes lead to the same l, q and k, so the changed cells need no bytes.
    EXPECT_EQ(change({{0, 0, 0xDA, 0x07}, {0, 1, 0xC4, 0x07}, {0, 2, 0xBF, 0x07}}), "")
        << "single lines over double ones look the same in the set";
    start(3, ascii);
    EXPECT_EQ(change(frame), "\x1b[H+=+OK|");
    start(7, drawing);
    EXPECT_EQ(change({{0, 0, 0xC4, 0x00}, {0, 1, 0xC4, 0x07}}), "\x1b[H \x0eq\x0f") << "an invisible cell is a blank";
}

TEST_F(RenderTest, MonochromeAttributes) {
    struct MonoCase {
        uint8_t attribute;
        std::string expected;  // for the character X at row 4, column 11, after attribute 7
    };
    // Foreground 1 underlines, 0x08 is bold, 0x80 blinks and 0x70 is reverse video; they combine,
    // as 0x09 gives 1;4 and 0xF0 gives 7;5. Attributes 0x00, 0x08, 0x80 and 0x88 make the X
    // invisible: a blank is sent for it, without any attribute sequence.
    const MonoCase cases[] = {
        {0x07, "\x1b[4;11HX"},        {0x70, "\x1b[4;11H\x1b[7mX"},   {0x0F, "\x1b[4;11H\x1b[1mX"},
        {0x01, "\x1b[4;11H\x1b[4mX"}, {0x09, "\x1b[4;11H\x1b[1;4mX"}, {0x87, "\x1b[4;11H\x1b[5mX"},
        {0xF0, "\x1b[4;11H\x1b[7;5mX"}, {0x00, "\x1b[4;11H "},        {0x08, "\x1b[4;11H "},
        {0x80, "\x1b[4;11H "},        {0x88, "\x1b[4;11H "},
    };
    for (const MonoCase& c : cases) {
        start(7);
        EXPECT_EQ(change({{3, 10, 'X', c.attribute}}), c.expected) << "attribute " << int(c.attribute);
    }
    start(7);
    // Reverse video is ended by its own code, 27, not by a full reset.
    EXPECT_EQ(change({{3, 10, 'X', 0x70}, {3, 11, 'Y', 0x07}}), "\x1b[4;11H\x1b[7mX\x1b[27mY");
}

TEST_F(RenderTest, CursorPlaceAndVisibility) {
    start(3);
    // From here each call starts from the cursor the one before left, so the lines cannot be
    // reordered. View {5, 7} is address 6;8, and the cursor is shown only after it has been
    // placed.
    EXPECT_EQ(change({}, CursorView{5, 7, false}), "\x1b[6;8H\x1b[?25h");
    EXPECT_EQ(change({}, CursorView{5, 7, false}), "");
    // The cursor already stands at column 7, and writing the a carries it to column 8, where it is
    // wanted.
    EXPECT_EQ(change({{5, 7, 'a', 0x07}}, CursorView{5, 8, false}), "a") << "no moves: the cursor is already in place";
    // Painting elsewhere takes the visible cursor along, so it has to be brought back to 6;9
    // afterwards.
    EXPECT_EQ(change({{0, 0, 'b', 0x07}}, CursorView{5, 8, false}), "\x1b[Hb\x1b[6;9H");
    EXPECT_EQ(change({}, CursorView{5, 8, true}), "\x1b[?25l");
    EXPECT_EQ(change({}, CursorView{9, 9, true}), "") << "a hidden cursor is not moved";
}

// The motions and the repeat of a terminal such as xterm, and of one with fewer (vt100): the
// shortest way each time, and the repeat only for a printable byte whose run is long enough.
TEST_F(RenderTest, ShortestMovesAndRepeats) {
    pc::term::Style xterm, vt100;
    xterm.motions = pc::term::Motions{true, true, true, true, true};
    // With the last three off, the vt100 cases manage with line feeds, forward moves and full
    // addresses: no row-only or column-only address and no repeat.
    vt100.motions = pc::term::Motions{true, true, false, false, false};
    const pc::term::LineDrawing set{"\x0e", "\x0f", "", "jjkkllmmnnqqttuuvvwwxx"};
    // Copied after the motions are set, so both have xterm's motions and differ from it in one
    // respect each.
    pc::term::Style drawing = xterm, glyphs = xterm;
    // Repeating a character of several bytes is a separate permission; the plain repeat covers
    // single bytes only.
    glyphs.motions.repeat_glyphs = true;
    drawing.glyphs = pc::term::make_glyphs(false, set);
    // Both ends are included: columns 10 to 29 are 20 cells, expected as one x and a repeat of 19.
    auto row_of = [](int row, int from, int to, uint8_t character, uint8_t attribute) {
        std::vector<Cell> cells;
        for (int column = from; column <= to; ++column) cells.push_back({row, column, character, attribute});
        return cells;
    };
    auto column_of = [](int from, int to, int column, uint8_t character) {
        std::vector<Cell> cells;
        for (int row = from; row <= to; ++row) cells.push_back({row, column, character, 0x07});
        return cells;
    };
    // The second list is written after the first, so it wins where both name the same cell.
    auto plus = [](std::vector<Cell> a, const std::vector<Cell>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        const pc::term::Style& style;
        // What `before` paints is on the terminal already when `cells` are changed; only the bytes
        // for `cells` are compared.
        std::vector<Cell> before, cells;
        std::string expected;
    };
    // The expected strings follow from byte counts. Four x's stay as they are, since x and ESC[3b
    // would take five bytes; six become x and ESC[5b. Two UTF-8 glyphs take six bytes, one and its
    // repeat seven. Twenty rows down, ESC[21d beats twenty line feeds. A repeat may also cover
    // cells that are already right: blanks in columns 1 to 78 are one blank and a repeat of 77,
    // which leaves the cursor at column 79 for the b. Writing in the last column leaves the cursor
    // there, so a line feed alone reaches the cell below.
    const Case cases[] = {
        {"forward on the row", xterm, {}, {{3, 10, 'a', 0x07}, {3, 30, 'b', 0x07}}, "\x1b[4;11Ha\x1b[19Cb"},
        {"the next row's start from the last column", xterm, {}, {{3, 79, 'a', 0x07}, {4, 0, 'b', 0x07}},
         "\x1b[4;80Ha\n\rb"},
        {"line feeds keep the column", xterm, {}, {{3, 10, 'a', 0x07}, {5, 11, 'b', 0x07}}, "\x1b[4;11Ha\n\nb"},
        {"a row far down", xterm, {}, {{0, 0, 'a', 0x07}, {20, 1, 'b', 0x07}}, "\x1b[Ha\x1b[21db"},
        {"a column to the left", xterm, {}, {{3, 40, 'a', 0x07}, {4, 5, 'b', 0x07}}, "\x1b[4;41Ha\n\x1b[6Gb"},
        {"vt100: a line feed and forward", vt100, {}, {{3, 10, 'a', 0x07}, {4, 40, 'b', 0x07}}, "\x1b[4;11Ha\n\x1b[29Cb"},
        {"vt100: far away is an address", vt100, {}, {{3, 10, 'a', 0x07}, {20, 40, 'b', 0x07}}, "\x1b[4;11Ha\x1b[21;41Hb"},
        {"a gap in another colour is jumped", xterm, {{3, 11, ' ', 0x17}}, {{3, 10, 'a', 0x07}, {3, 12, 'b', 0x07}},
         "\x1b[4;11H\x1b[40ma\x1b[Cb"},
        {"a run repeated", xterm, {}, row_of(3, 10, 29, 'x', 0x07), "\x1b[4;11Hx\x1b[19b"},
        {"a run too short to repeat", xterm, {}, row_of(3, 10, 13, 'x', 0x07), "\x1b[4;11Hxxxx"},
        {"a run ends with its last changed cell", xterm, row_of(3, 16, 30, 'x', 0x07), row_of(3, 10, 15, 'x', 0x07),
         "\x1b[4;11Hx\x1b[5b"},
        {"a run goes over cells already alike", xterm, {{3, 20, 'x', 0x07}},
         plus(row_of(3, 10, 19, 'x', 0x07), row_of(3, 21, 30, 'x', 0x07)), "\x1b[4;11Hx\x1b[20b"},
        {"a run to the row's end, then the next row", xterm, {}, plus(row_of(3, 60, 79, '-', 0x07), {{4, 0, 'b', 0x07}}),
         "\x1b[4;61H-\x1b[19b\n\rb"},
        {"UTF-8 glyphs are not repeated unless the terminal showed it repeats them", xterm, {}, row_of(3, 10, 17, 0xCD, 0x07),
         "\x1b[4;11H\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90"},
        {"where it does, they are", glyphs, {}, row_of(3, 10, 17, 0xCD, 0x07), "\x1b[4;11H\xe2\x95\x90\x1b[7b"},
        {"two are shorter as they are", glyphs, {}, row_of(3, 10, 11, 0xCD, 0x07), "\x1b[4;11H\xe2\x95\x90\xe2\x95\x90"},
        {"a glyph's repeat runs on over alike cells too", glyphs,
         plus(row_of(3, 1, 39, 0xCD, 0x17), row_of(3, 40, 78, 0xCD, 0x07)),
         plus(row_of(3, 1, 39, 0xCD, 0x07), {{3, 79, 'b', 0x07}}), "\x1b[4;2H\xe2\x95\x90\x1b[77bb"},
        {"the line-drawing set's lines are", drawing, {}, row_of(0, 0, 19, 0xCD, 0x07), "\x1b[H\x0eq\x1b[19b\x0f"},
        {"without the repeat, every cell", vt100, {}, row_of(3, 10, 19, 'x', 0x07), "\x1b[4;11Hxxxxxxxxxx"},
        {"a repeat runs on over cells alike to the next one to send, saving the move", xterm, row_of(3, 1, 39, 'x', 0x07),
         plus(row_of(3, 1, 39, ' ', 0x07), {{3, 79, 'b', 0x07}}), "\x1b[4;2H \x1b[77bb"},
        {"the cursor stays on the last column", xterm, {}, {{3, 79, 'a', 0x07}, {4, 79, 'b', 0x07}}, "\x1b[4;80Ha\nb"},
        {"a frame's sides: the last column after the rest, down by line feeds", xterm, {},
         plus(column_of(3, 6, 0, 'l'), column_of(3, 6, 79, 'r')), "\x1b[4Hl\n\rl\n\rl\n\rl\x1b[4;80Hr\nr\nr\nr"},
        {"vt100: the same sides", vt100, {}, plus(column_of(3, 6, 0, 'l'), column_of(3, 6, 79, 'r')),
         "\x1b[4Hl\n\rl\n\rl\n\rl\x1b[4;80Hr\nr\nr\nr"},
        {"without line feeds the sides go row by row", pc::term::default_style(), {},
         plus(column_of(3, 4, 0, 'l'), column_of(3, 4, 79, 'r')), "\x1b[4Hl\x1b[4;80Hr\x1b[5Hl\x1b[5;80Hr"},
    };
    for (const Case& c : cases) {
        start(3, c.style);
        // The bytes are dropped on purpose; the call only brings the terminal and shown_ to the
        // starting picture.
        change(c.before);
        // Without this the first move could be a short one from wherever the previous render
        // ended, and the expected strings could not all begin with a full address.
        shown_.row = shown_.column = -1;  // the cursor where nobody knows
        EXPECT_EQ(change(c.cells), c.expected) << c.name;
    }
    start(3, xterm);
    // After the a the cursor is at column 8, so 22 columns forward reach column 30.
    EXPECT_EQ(change({{5, 7, 'a', 0x07}}, CursorView{5, 30, false}), "\x1b[6;8Ha\x1b[22C\x1b[?25h")
        << "the cursor placed the short way too";
}

// In a UTF-8 locale on a terminal whose line-drawing set has the single lines (xterm): a run of
// them long enough to pay for the way in and out goes through the set, one byte a cell and
// repeated; a short one, double lines and text stay UTF-8.
TEST_F(RenderTest, SingleLinesThroughTheSetBesideUtf8) {
    pc::term::Style xterm;
    xterm.motions = pc::term::Motions{true, true, true, true, true};
    // Here the ways in and out take three bytes each, six together, against one byte each in the
    // test of the set alone. That cost decides which runs go through the set.
    xterm.glyphs = pc::term::make_glyphs(true, {"\x1b(0", "\x1b(B", "", "jjkkllmmnnqqttuuvvwwxx"});
    // All cells get attribute 0x07, so no colour sequence comes between the glyphs.
    auto row_of = [](int row, int from, const std::vector<uint8_t>& codes) {
        std::vector<Cell> cells;
        for (uint8_t code : codes) cells.push_back({row, from++, code, 0x07});
        return cells;
    };
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        std::string expected;
        // Stands last and has a default, so most cases can leave it out.
        std::vector<Cell> before = {};  // on the terminal already
    };
    // A single line is three bytes in UTF-8 and one in the set, so each cell saves two. Three
    // cells save six, just the cost of entering and leaving, and stay UTF-8; four save eight and
    // go through the set. Cells down the last column count as one run, because the line feeds
    // between them can be sent inside the set. Text breaks such a run: the side above the a is
    // alone and stays UTF-8, while the four below it pay.
    const Case cases[] = {
        {"a frame's top", row_of(3, 10, {0xDA, 0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xBF}),
         "\x1b[4;11H\x1b(0lq\x1b[5bk\x1b(B"},
        {"lines, then text", row_of(3, 10, {0xC3, 0xC4, 0xC4, 0xC4, 'A', 'B'}), "\x1b[4;11H\x1b(0tqqq\x1b(BAB"},
        {"a side between text", row_of(3, 10, {'a', 0xB3, 'b'}), "\x1b[4;11Ha\xe2\x94\x82" "b"},
        {"three lines save no more than the way in and out", row_of(3, 10, {0xC0, 0xC4, 0xD9}),
         "\x1b[4;11H\xe2\x94\x94\xe2\x94\x80\xe2\x94\x98"},
        {"double lines stay UTF-8", row_of(3, 10, {0xCD, 0xCD, 0xCD, 0xCD, 0xC4, 0xC4, 0xC4, 0xC4}),
         "\x1b[4;11H\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\x1b(0qqqq\x1b(B"},
        {"a line already shown between is sent again in the set", row_of(3, 10, {0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xB3}),
         "\x1b[4;11H\x1b(0qqqqqx\x1b(B", {{3, 14, 0xC4, 0x07}}},
        {"a side in the last column: its cells together pay for the way in and out",
         {{3, 79, 0xB3, 0x07}, {4, 79, 0xB3, 0x07}, {5, 79, 0xB3, 0x07}, {6, 79, 0xB3, 0x07}},
         "\x1b[4;80H\x1b(0x\nx\nx\nx\x1b(B"},
        {"not those beyond text",
         {{3, 79, 0xB3, 0x07}, {4, 79, 'a', 0x07}, {5, 79, 0xB3, 0x07}, {6, 79, 0xB3, 0x07}, {7, 79, 0xB3, 0x07},
          {8, 79, 0xB3, 0x07}},
         "\x1b[4;80H\xe2\x94\x82\na\n\x1b(0x\nx\nx\nx\x1b(B"},
    };
    for (const Case& c : cases) {
        start(3, xterm);
        change(c.before);
        shown_.row = shown_.column = -1;
        EXPECT_EQ(change(c.cells), c.expected) << c.name;
    }
}

TEST_F(RenderTest, InvalidateRepaintsEverything) {
    start(3);
    // The video memory is unchanged since start(), so all output below comes from the record
    // having been made void.
    pc::term::invalidate(shown_);
    std::string out = change({});
    size_t moves = 0;
    // The screen is blank, so an H can only be the end of a cursor address, one for each of the 25
    // rows.
    for (size_t at = out.find("H"); at != std::string::npos; at = out.find("H", at + 1)) ++moves;
    EXPECT_EQ(moves, 25u);
    // Fourteen bytes are the address (3), the colours (10) and the first blank. The leading 0
    // resets the terminal, whose attributes are no longer taken as known.
    EXPECT_EQ(out.substr(0, 14), "\x1b[H\x1b[0;37;40m ");
}

}  // namespace
