// Asking the user for a label: the "Label name: " window with its one-line editor, and the two
// forms of an entered label (the 11-character key and the dotted name it is written under).
#pragma once
#include <cstdint>

constexpr int16_t LABEL_MAXIMUM = 11;

// Reads codes until carriage return into buffer (maximum + 1 bytes), upper-cased, echoed on the
// DOS console; backspace is the only edit. Blank, "." and "\" are refused with the bell, as is a
// code past the maximum or a backspace on an empty line. Terminates the text; *count = its length.
void edit_line(char* buffer, int16_t maximum, int16_t* count);

// The label prompt: asks again until at least one code was typed. target: 12 bytes.
void prompt_label(char* target);

// "ABCDEFGHIJK" -> "ABCDEFGH.IJK"; 8 characters or fewer are copied. target: 13 bytes.
void label_to_dotted(const char* label, char* dotted);

// Prompts for a label; label (12 bytes) gets the 11-character key (blank padded, unterminated),
// dotted (13 bytes) the dotted name.
void enter_label(char* label, char* dotted);
