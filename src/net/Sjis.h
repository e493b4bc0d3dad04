// Shift-JIS, the program's own text: where its characters begin and end, and
// its conversions, to ISO-2022-JP for the wire and to and from UTF-8 for the
// terminal and the window. Every cut of a text and every conversion goes
// through here, so that a cut can never split what the wire sends as one
// character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karune {

// 〓, put where a character has no Shift-JIS form.
inline constexpr std::string_view SjisReplacement = "\x81\xac";

struct SjisText {
  std::string bytes;  // always valid Shift-JIS
  int replaced = 0;   // characters that became SjisReplacement
};

namespace sjis {

// A double-byte character is a lead byte with a second byte after it. The
// lead bytes are those the wire can carry as JIS X 0208: 0xF0 to 0xFC (the
// user-defined area of code page 932) have no JIS form, so they go out and
// come back as single bytes and count as single bytes here too.
constexpr bool IsLeadByte(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}
constexpr bool IsSecondByte(uint8_t t) {
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
}

// Bytes of the character that starts at pos (pos < text.size()): 2 for a
// lead byte with a valid second byte after it, else 1. A lead byte without
// one stands alone. Characters are only found by walking from the start.
inline size_t CharLength(std::string_view text, size_t pos) {
  return IsLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size() &&
                 IsSecondByte(static_cast<uint8_t>(text[pos + 1]))
             ? 2
             : 1;
}

// The longest start of text of at most maxBytes bytes that ends between two
// characters.
std::string_view CutToBytes(std::string_view text, size_t maxBytes);

// Bytes of SjisToJis(text), without making it.
size_t WireLength(std::string_view text);

// The longest start of text, up to its first NUL, that ends between two
// characters and whose wire form is at most maxWireBytes bytes.
std::string_view CutToWire(std::string_view text, size_t maxWireBytes);

// Code page 932 to and from UTF-8; nothing when a byte or a character has no
// counterpart.
std::optional<std::string> ToUtf8(std::string_view text);
std::optional<std::string> FromUtf8(std::string_view utf8);

// Code page 932 to UTF-8 that never fails: a byte that starts no valid
// character becomes U+FFFD, one per byte, so nothing is lost silently.
std::string ToUtf8Marking(std::string_view text);

// UTF-8 to Shift-JIS that never fails. Code page 932 first; a character it
// lacks gets its JIS X 0208 form where there is one (the wave dash, the minus
// sign...), else SjisReplacement.
SjisText FromUtf8Replacing(std::string_view utf8);

}  // namespace sjis

// The wire conversions, one NUL-terminated text at a time, without state
// between calls; both read their source only up to its first NUL.

// Shift-JIS to ISO-2022-JP. Double-byte runs are wrapped in ESC $ B .. ESC ( B;
// every other byte, invalid Shift-JIS included, is copied as it is. The result
// always ends in single-byte mode and may be up to three times longer.
std::string SjisToJis(std::string_view text);

// ISO-2022-JP to Shift-JIS. Unrecognised escapes are copied, an escape cut
// off by the end of the text is dropped. Never makes a text longer.
std::string JisToSjis(std::string_view text);

}  // namespace karune
