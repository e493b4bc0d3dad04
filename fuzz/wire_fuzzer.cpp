// Both wire conversions on arbitrary bytes, and the round trip of text made
// of single bytes and valid double-byte characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Check.h"
#include "net/Wire.h"

namespace {

bool IsLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}
bool IsSecond(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Text that converts to the wire form and back unchanged: every lead byte
// gets a valid second byte, and NUL and ESC (which would start an escape on
// the way back) become printable ASCII.
std::string Convertible(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(in[i]);
    if (IsLead(b) && i + 1 < in.size()) {
      uint8_t t = static_cast<uint8_t>(in[++i]);
      if (!IsSecond(t)) t = static_cast<uint8_t>(t % 63 + 0x40);
      out += static_cast<char>(b);
      out += static_cast<char>(t);
      continue;
    }
    if (b == 0 || b == 0x1B || IsLead(b)) b = static_cast<uint8_t>(b % 0x5E + 0x21);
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

  const std::string text = Convertible(in);
  const std::string wire = SjisToJis(text);
  FUZZ_CHECK(JisToSjis(wire) == text);
  FUZZ_CHECK(wire.size() <= 4 * text.size());
  // Every double-byte character went into its 7-bit form.
  for (char c : wire) FUZZ_CHECK(!IsLead(static_cast<uint8_t>(c)));
  return 0;
}
