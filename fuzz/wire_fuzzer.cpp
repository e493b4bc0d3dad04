// Both wire conversions on arbitrary bytes, the round trip of text made of
// single bytes and valid double-byte characters, and the cuts that must agree
// with the conversion on where characters end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Check.h"
#include "net/Sjis.h"

namespace {

using karune::sjis::IsLeadByte;
using karune::sjis::IsSecondByte;

// A start of text ends between two characters exactly when its wire form,
// less a closing ESC ( B, is a start of the whole text's wire form.
bool EndsBetweenCharacters(std::string_view text, size_t end) {
  std::string wire = karune::SjisToJis(text.substr(0, end));
  if (wire.size() >= 3 && wire.compare(wire.size() - 3, 3, "\x1B(B") == 0) {
    wire.resize(wire.size() - 3);
  }
  return karune::SjisToJis(text).compare(0, wire.size(), wire) == 0;
}

// Text that converts to the wire form and back unchanged: every lead byte
// gets a valid second byte, and NUL and ESC (which would start an escape on
// the way back) become printable ASCII.
std::string Convertible(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(in[i]);
    if (IsLeadByte(b) && i + 1 < in.size()) {
      uint8_t t = static_cast<uint8_t>(in[++i]);
      if (!IsSecondByte(t)) t = static_cast<uint8_t>(t % 63 + 0x40);
      out += static_cast<char>(b);
      out += static_cast<char>(t);
      continue;
    }
    if (b == 0 || b == 0x1B || IsLeadByte(b)) b = static_cast<uint8_t>(b % 0x5E + 0x21);
    out += static_cast<char>(b);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karune;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // Both read only up to the first NUL.
  const size_t n = std::min(in.find('\0'), in.size());

  const std::string jis = SjisToJis(in);
  // Each double-byte run adds two escapes of three bytes and holds at least
  // one pair: at most three added bytes per byte of text.
  FUZZ_CHECK(jis.size() <= 4 * n);
  FUZZ_CHECK(jis.find('\0') == std::string::npos);
  // A malformed pair may map to a NUL byte (the mapping is taken modulo
  // 256); a received line ends there, which the transport takes care of.
  const std::string sjis = JisToSjis(in);
  FUZZ_CHECK(sjis.size() <= n);
  // The wire form of anything converts back without growing.
  FUZZ_CHECK(JisToSjis(jis).size() <= jis.size());

  FUZZ_CHECK(sjis::WireLength(in) == jis.size());

  // Cuts to a limit taken from the input: never longer, always between
  // characters, and no character more would have fitted.
  const size_t limit = n == 0 ? 0 : static_cast<uint8_t>(in[0]) % (jis.size() + 1);
  const std::string_view head = in.substr(0, n);
  const std::string_view toWire = sjis::CutToWire(in, limit);
  FUZZ_CHECK(SjisToJis(toWire).size() <= limit);
  FUZZ_CHECK(EndsBetweenCharacters(head, toWire.size()));
  if (toWire.size() < n) {
    const size_t next = toWire.size() + sjis::CharLength(head, toWire.size());
    FUZZ_CHECK(SjisToJis(head.substr(0, next)).size() > limit);
  }
  const std::string_view toBytes = sjis::CutToBytes(head, limit);
  FUZZ_CHECK(toBytes.size() <= limit && EndsBetweenCharacters(head, toBytes.size()));
  FUZZ_CHECK(toBytes.size() == n ||
             toBytes.size() + sjis::CharLength(head, toBytes.size()) > limit);

  const std::string text = Convertible(in);
  const std::string wire = SjisToJis(text);
  FUZZ_CHECK(JisToSjis(wire) == text);
  FUZZ_CHECK(wire.size() <= 4 * text.size());
  // Every double-byte character went into its 7-bit form.
  for (char c : wire) FUZZ_CHECK(!IsLeadByte(static_cast<uint8_t>(c)));
  return 0;
}
