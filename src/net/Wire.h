// The two text forms of a line: Shift-JIS inside the program, ISO-2022-JP on
// the wire. Both conversions are stateless and read their source only up to
// its first NUL byte, the way the texts are NUL-terminated everywhere else.
#pragma once

#include <string>
#include <string_view>

namespace karune {

// A received line, wire form and CR LF together, fits one buffer of this
// size, so a wire text is at most 4094 bytes; a longer one ends the connection.
inline constexpr int LineBufferSize = 4096;
inline constexpr int MaxWireLine = LineBufferSize - 2;

// A connection's hook for the text it sends or receives.
using Conversion = std::string (*)(std::string_view);

// Shift-JIS to ISO-2022-JP. Double-byte runs are wrapped in ESC $ B .. ESC ( B;
// every other byte, invalid Shift-JIS included, is copied as it is. The result
// always ends in single-byte mode and may be up to three times longer.
std::string SjisToJis(std::string_view text);

// ISO-2022-JP to Shift-JIS. Unrecognised escapes are copied, an escape cut
// off by the end of the text is dropped. Never makes a text longer.
std::string JisToSjis(std::string_view text);

}  // namespace karune
