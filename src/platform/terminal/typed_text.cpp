/*
 * Turns the bytes of a typed character into one code page 437 code by way of UTF-8. feed() gathers
 * bytes and has convert() try the whole run again after each one, until iconv takes it as a
 * character or refuses it. interrupt() drops a run left unfinished.
 */
#include "platform/terminal/typed_text.h"

#include <cerrno>
#include <cstring>

#include "platform/pc/cp437.h"

namespace pc::term {
namespace {

const iconv_t NO_CONVERSION = reinterpret_cast<iconv_t>(-1);

}  // namespace

TypedText::TypedText(const std::string& charset) : to_utf8_(iconv_open("UTF-8", charset.c_str())) {}

TypedText::~TypedText() {
    if (to_utf8_ != NO_CONVERSION) iconv_close(to_utf8_);
}

TypedText::Result TypedText::feed(uint8_t byte, uint8_t& code) {
    bytes_[length_++] = byte;
    Result result = convert(code);
    if (result == Result::pending) return result;
    // A broken character: its last byte may begin the next one (a lead byte after a lead byte).
    bool broken = result == Result::refused && length_ > 1;
    length_ = 0;
    // In UTF-8, C3 C3 A9 refuses the first C3 but keeps the second, which A9 then completes.
    if (broken) {
        bytes_[length_++] = byte;
        uint8_t next = 0;
        if (convert(next) != Result::pending) length_ = 0;
    }
    return result;
}

bool TypedText::interrupt() {
    bool begun = length_ > 0;
    length_ = 0;
    return begun;
}

TypedText::Result TypedText::convert(uint8_t& code) {
    if (to_utf8_ == NO_CONVERSION) return Result::refused;
    iconv(to_utf8_, nullptr, nullptr, nullptr, nullptr);  // no shift state carried between characters
    char in[MAX_CHARACTER];
    std::memcpy(in, bytes_, length_);
    char out[4 * MAX_CHARACTER];
    char* in_at = in;
    char* out_at = out;
    size_t in_left = length_, out_left = sizeof out;
    if (iconv(to_utf8_, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
        // EINVAL means the input ends inside a character, so more bytes may complete it. At 8
        // bytes it is refused instead, which keeps feed() from writing past bytes_.
        if (errno == EINVAL && length_ < MAX_CHARACTER) return Result::pending;
        return Result::refused;
    }
    code = cp437_code_of(std::string_view(out, static_cast<size_t>(out_at - out)));
    return code != 0 ? Result::code : Result::refused;
}

}  // namespace pc::term
