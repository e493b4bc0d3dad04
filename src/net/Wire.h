// The limits of a line on the wire and a connection's conversion hooks. The
// conversions themselves, and every rule about Shift-JIS characters, are in
// Sjis.h.
#pragma once

#include <string>
#include <string_view>

#include "net/Sjis.h"

namespace karune {

// A received line, wire form and CR LF together, fits one buffer of this
// size, so a wire text is at most 4094 bytes; a longer one ends the connection.
inline constexpr int LineBufferSize = 4096;
inline constexpr int MaxWireLine = LineBufferSize - 2;

// A connection's hook for the text it sends or receives: SjisToJis, JisToSjis.
using Conversion = std::string (*)(std::string_view);

}  // namespace karune
