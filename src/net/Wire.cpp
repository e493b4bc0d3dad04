/*
 * Converts text in memory between Shift-JIS and the JIS form in which escape sequences switch
 * between single-byte and double-byte characters. SjisToJis sorts the bytes into pairs and singles
 * and writes an escape when the kind changes; JisToSjis follows the same escapes with a state
 * machine. Both cut the input at its first NUL, start in single-byte mode and keep nothing between
 * calls, so a call needs a whole text. Bytes that fit no rule are passed on, not rejected.
 */
#include "net/Wire.h"

#include <cstdint>

namespace karune {

namespace {

constexpr char Esc = 0x1B;
constexpr std::string_view ToDoubleByte = "\x1B$B";
constexpr std::string_view ToSingleByte = "\x1B(B";

std::string_view UpToNul(std::string_view text) {
  const size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// Leads stop at 0xEF because its pairs reach row 0x7E, the last 7-bit row; bytes from 0xF0 up go
// out as singles.
bool IsLead(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

bool IsTrail(uint8_t t) {
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
}

// Two JIS rows share a lead byte, and the trail byte picks one: up to 0x9E the odd row, above it
// the even one. For 0x82 0xA0, r = 1 * 2 + 0x22 = 0x24 and k = 0xA0 - 0x7E = 0x22. The bytes must
// have passed IsLead and IsTrail.
void PutSjisAsJis(std::string& out, uint8_t c, uint8_t t) {
  const int base = c <= 0x9F ? 0x81 : 0xC1;
  const int r = (c - base) * 2 + (t <= 0x9E ? 0x21 : 0x22);
  const int k = t <= 0x7E ? t - 0x1F : (t <= 0x9E ? t - 0x20 : t - 0x7E);
  out.push_back(static_cast<char>(r));
  out.push_back(static_cast<char>(k));
}

// Applied to whatever bytes arrive in double-byte mode, valid or not, so the
// arithmetic must floor (rows below 0x21) and wrap like byte arithmetic does.
void PutJisAsSjis(std::string& out, uint8_t r, uint8_t k) {
  const int d = r - 0x21;
  // Row 0x20 gives d = -1 and half = -1, so c is 0x80; plain division would give half = 0.
  const int half = d >= 0 ? d / 2 : (d - 1) / 2;
  const int c = (r <= 0x5E ? 0x81 : 0xC1) + half;
  const int t = (r & 1) ? (k <= 0x5F ? k + 0x1F : k + 0x20) : k + 0x7E;
  out.push_back(static_cast<char>(static_cast<uint8_t>(c & 0xFF)));
  out.push_back(static_cast<char>(static_cast<uint8_t>(t & 0xFF)));
}

}  // namespace

std::string SjisToJis(std::string_view text) {
  text = UpToNul(text);
  std::string out;
  out.reserve(text.size() + 8);
  bool doubleByte = false;
  const auto leaveDoubleByte = [&] {
    if (doubleByte) out += ToSingleByte;
    doubleByte = false;
  };
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    const bool pair =
        IsLead(c) && i + 1 < text.size() && IsTrail(static_cast<uint8_t>(text[i + 1]));
    if (pair) {
      if (!doubleByte) out += ToDoubleByte;
      doubleByte = true;
      PutSjisAsJis(out, c, static_cast<uint8_t>(text[i + 1]));
      i += 2;
    } else {
      // A single byte, a lead byte at the very end, or a lead byte without a
      // valid partner: all go out alone, in single-byte mode.
      leaveDoubleByte();
      out.push_back(text[i]);
      i += 1;
    }
  }
  leaveDoubleByte();
  return out;
}

std::string JisToSjis(std::string_view text) {
  text = UpToNul(text);
  enum class State { Ascii, Esc, EscDollar, Kanji, KanjiEsc, KanjiEscParen };
  std::string out;
  out.reserve(text.size());
  State state = State::Ascii;
  size_t i = 0;
  while (i < text.size()) {
    const char b = text[i++];
    switch (state) {
      case State::Ascii:
        if (b == Esc) {
          state = State::Esc;
        } else {
          out.push_back(b);
        }
        break;
      case State::Esc:
        if (b == '$') {
          state = State::EscDollar;
        } else {
          out.push_back(Esc);
          out.push_back(b);
          state = State::Ascii;
        }
        break;
      case State::EscDollar:
        if (b == 'B') {
          state = State::Kanji;
        } else {
          out.push_back(Esc);
          out.push_back('$');
          out.push_back(b);
          state = State::Ascii;
        }
        break;
      case State::Kanji:
        // Esc counts only where a row byte is due; as the second byte of a pair it is taken as a
        // cell.
        if (b == Esc) {
          state = State::KanjiEsc;
        } else {
          // A row byte whose cell would be the terminator still yields a
          // character, with cell 0, and ends the text.
          const uint8_t k = i < text.size() ? static_cast<uint8_t>(text[i++]) : 0;
          PutJisAsSjis(out, static_cast<uint8_t>(b), k);
        }
        break;
      case State::KanjiEsc:
        if (b == '(') {
          state = State::KanjiEscParen;
        } else {
          // A failed escape also leaves double-byte mode: what follows is read as single bytes.
          out.push_back(Esc);
          out.push_back(b);
          state = State::Ascii;
        }
        break;
      case State::KanjiEscParen:
        if (b == 'B') {
          state = State::Ascii;
        } else {
          out.push_back(Esc);
          out.push_back('(');
          out.push_back(b);
          state = State::Ascii;
        }
        break;
    }
  }
  return out;
}

}  // namespace karune
