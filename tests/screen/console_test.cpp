// The console writer and the screen primitives.
#include <cstring>

#include "screen_fixture.h"

namespace {

using Console = ScreenTest;

// Where the cursor ends after a text written from a starting place (rows and columns from 1).
TEST_F(Console, ControlCodesMoveTheCursor) {
    // A tab adds eight columns and does not look for a tab stop: 71 goes to 79, while 72 would
    // reach 80 and acts as a line feed instead. On row 25 a line feed or a wrap only returns to
    // column 1.
    struct Case {
        const char* name;
        int row, column;
        const char* text;
        int end_row, end_column;
    } cases[] = {
        {"line feed on row 25 stays on row 25", 25, 10, "\n", 25, 1},
        {"character in column 80 wraps", 5, 80, "x", 6, 1},
        {"character in column 80 of row 25 stays on row 25", 25, 80, "x", 25, 1},
        {"tab from column 72 is a line feed", 3, 72, "\t", 4, 1},
        {"tab from column 71 moves to 79", 3, 71, "\t", 3, 79},
        {"backspace in column 2", 3, 2, "\b", 3, 1},
        {"carriage return", 3, 40, "\r", 3, 1},
    };
    for (const Case& c : cases) {
        scr_set_cursor(c.row, c.column);
        con_printf("%s", c.text);
        EXPECT_EQ(cursor_row(), c.end_row) << c.name;
        EXPECT_EQ(cursor_column(), c.end_column) << c.name;
    }
}

// The second line feed leaves the cursor on row 25, so "again" covers "last". Had the screen
// scrolled, "above" would have left row 24.
TEST_F(Console, LineFeedOnTheLastRowOverwritesItWithoutScrolling) {
    scr_set_cursor(24, 1);
    con_printf("above\nlast\nagain");
    EXPECT_EQ(text(24, 1, 5), "above");
    EXPECT_EQ(text(25, 1, 5), "again");
}

// There is no column to go back to, so the code is stored as character 8 and the cursor moves on.
// From column 2 the same code only moves the cursor.
TEST_F(Console, BackspaceInColumnOneIsWrittenAsACharacter) {
    scr_set_cursor(4, 1);
    con_printf("\b");
    EXPECT_EQ(ch(4, 1), 8);
    EXPECT_EQ(cursor_column(), 2);
}

TEST_F(Console, FormFeedBlanksInTheTextAttributeAndHomes) {
    scr_set_cursor(10, 10);
    con_printf("junk");
    text_attr = 0x1E;
    // The form feed counts as a character, hence 2. It blanks the whole screen in the current
    // text_attr, which is why the far corner is checked below as well as the place where "junk"
    // stood.
    EXPECT_EQ(con_printf("\fA"), 2);
    text_attr = 7;
    EXPECT_EQ(ch(1, 1), 'A');
    EXPECT_EQ(attr(1, 1), 0x1E);
    EXPECT_EQ(ch(10, 10), ' ');
    EXPECT_EQ(attr(25, 80), 0x1E);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 2);
}

TEST_F(Console, CountIncludesControlCharactersAndLongTextIsCut) {
    EXPECT_EQ(con_printf("\nab\tc"), 5);
    std::string long_text(600, 'x');
    // The result is the length after the cut, not the 600 characters asked for. One byte of the
    // buffer is kept for the terminating zero, and the text must stay longer than the buffer for
    // this check to mean anything.
    EXPECT_EQ(con_printf("%s", long_text.c_str()), CON_BUFFER_SIZE - 1);
    EXPECT_EQ(std::strlen(con_buffer), static_cast<size_t>(CON_BUFFER_SIZE - 1));
}

TEST_F(Console, ClearBlanksTheScreen) {
    con_printf("hello");
    con_clear();
    EXPECT_EQ(ch(1, 1), ' ');
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
}

// Boots again in monochrome, then looks at both buffers: the character must arrive in one and
// leave the other blank.
TEST_F(Console, WritesGoToTheMonochromeBufferInMode7) {
    reset(true);
    con_printf("M");
    EXPECT_EQ(pc::far_pointer(pc::MONO_VIDEO_SEGMENT, 0)[0], 'M');
    EXPECT_EQ(pc::far_pointer(pc::COLOR_VIDEO_SEGMENT, 0)[0], ' ');
}

using Primitives = ScreenTest;

// Differs from con_printf, which goes to column 1 after writing the last cell: here the cursor
// stays on column 80. On other rows it wraps to the next one.
TEST_F(Primitives, PutCharOnTheLastCellStaysThere) {
    scr_set_cursor(25, 80);
    scr_put_char('z');
    EXPECT_EQ(ch(25, 80), 'z');
    EXPECT_EQ(cursor_row(), 25);
    EXPECT_EQ(cursor_column(), 80);
    scr_set_cursor(3, 80);
    scr_put_char('y');
    EXPECT_EQ(cursor_row(), 4);
    EXPECT_EQ(cursor_column(), 1);
}

// The two leave the cursor differently. A run of 3 from column 5 ends past its last cell, in
// column 8; a column of 3 from row 5 ends on its last cell, in row 7.
TEST_F(Primitives, RunAndColumnWriteInTheTextAttribute) {
    text_attr = 0x4F;
    scr_set_cursor(2, 5);
    scr_put_run(3, 'r');
    EXPECT_EQ(text(2, 5, 4), "rrr ");
    EXPECT_EQ(cursor_column(), 8);
    scr_set_cursor(5, 9);
    scr_put_column(3, 'c');
    EXPECT_EQ(ch(7, 9), 'c');
    EXPECT_EQ(attr(7, 9), 0x4F);
    EXPECT_EQ(ch(8, 9), ' ');
    EXPECT_EQ(cursor_row(), 7);
    text_attr = 7;
}

TEST_F(Primitives, CopyOutAndBackLeavesTheScreenUnchanged) {
    for (int r = 1; r <= 25; ++r) {
        scr_set_cursor(r, 1);
        con_printf("row %02d with some text", r);
    }
    std::vector<uint8_t> before = screen();
    // Rows 3 to 7 by columns 2 to 21, two bytes a cell: character, then attribute. The last
    // argument of scr_copy_rect gives the direction: 0 from the screen to the buffer, 1 back.
    uint8_t buffer[5 * 20 * 2];
    scr_copy_rect(3, 2, 7, 21, buffer, 0);
    EXPECT_EQ(buffer[0], 'o');  // row 3, column 2
    scr_copy_rect(3, 2, 7, 21, buffer, 1);
    EXPECT_EQ(screen(), before);
}

TEST_F(Primitives, ScrollWithZeroLinesBlanksExactlyTheRectangle) {
    for (int r = 1; r <= 25; ++r) {
        scr_set_cursor(r, 1);
        // Eighty characters fill a row exactly. The wrap after row 25 does not scroll, so the rows
        // above keep their text.
        con_printf("%s", std::string(80, 'x').c_str());
    }
    text_attr = 0x17;
    // A line count of 0 blanks the whole rectangle, as in the BIOS scroll call. The blanks take
    // text_attr, and both edges belong to the rectangle.
    scr_scroll_rect(5, 10, 8, 20, 0, 0);
    text_attr = 7;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            bool inside = r >= 5 && r <= 8 && c >= 10 && c <= 20;
            ASSERT_EQ(ch(r, c), inside ? ' ' : 'x') << r << "," << c;
            ASSERT_EQ(attr(r, c), inside ? 0x17 : 0x07) << r << "," << c;
        }
    }
}

TEST_F(Primitives, ScrollUpAndDownMoveTheContents) {
    for (int r = 1; r <= 4; ++r) {
        scr_set_cursor(r, 1);
        con_printf("%d", r);
    }
    // One line up leaves 2, 3, 4 and a blank row. Two lines down from there leaves two blank rows,
    // then 2 and 3, so '2' ends on row 3.
    scr_scroll_rect(1, 1, 4, 5, 1, 0);
    EXPECT_EQ(ch(1, 1), '2');
    EXPECT_EQ(ch(4, 1), ' ');
    scr_scroll_rect(1, 1, 4, 5, 2, 1);
    EXPECT_EQ(ch(1, 1), ' ');
    EXPECT_EQ(ch(3, 1), '2');
}

TEST_F(Primitives, SegmentFollowsTheVideoModeAndBlankingUsesTheModePort) {
    // This call has to come before the check of mono_display: reset leaves that at 1, and
    // scr_segment sets it from the video mode.
    EXPECT_EQ(scr_segment(), pc::COLOR_VIDEO_SEGMENT);
    EXPECT_EQ(mono_display, 0);
    scr_display_off();
    // 0x21 and 0x29 differ only in bit 3, the video enable bit of the colour adapter's mode
    // register.
    EXPECT_EQ(pc::port_in(0x3D8), 0x21);
    scr_display_on();
    EXPECT_EQ(pc::port_in(0x3D8), 0x29);
    reset(true);
    EXPECT_EQ(scr_segment(), pc::MONO_VIDEO_SEGMENT);
    scr_display_off();
    EXPECT_EQ(pc::port_in(0x3D8), 0x29);  // the monochrome display is never blanked
}

}  // namespace
