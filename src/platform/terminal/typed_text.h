// Typed characters beyond ASCII, as the PC keyboard delivers them: one code page 437 code each.
// The terminal sends them in its locale's charset (UTF-8, or another that iconv knows); a
// character that code page 437 cannot show is refused, and the caller rings the bell. The
// control-code symbols (a face for 01h) are not typed characters: only codes 80h to FFh come out.
// ASCII bytes are the key decoder's; only bytes of 80h and above are fed here.
#pragma once
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::term {

class TypedText {
public:
    explicit TypedText(const std::string& charset);
    ~TypedText();
    TypedText(const TypedText&) = delete;
    TypedText& operator=(const TypedText&) = delete;

    enum class Result { pending, code, refused };
    // One byte of a character; with Result::code the character's code is in `code`.
    Result feed(uint8_t byte, uint8_t& code);
    // Another key came before the character was complete: true when one was begun (it is refused).
    bool interrupt();

    static constexpr size_t MAX_CHARACTER = 8;  // bytes of one character in any charset

private:
    Result convert(uint8_t& code);

    iconv_t to_utf8_;  // (iconv_t)-1 when iconv does not know the charset: every character refused
    uint8_t bytes_[MAX_CHARACTER] = {};
    size_t length_ = 0;
};

}  // namespace pc::term
