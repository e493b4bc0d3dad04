#include "net/Sjis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace karune {

namespace {

constexpr char Esc = 0x1B;
constexpr std::string_view ToDoubleByte = "\x1B$B";
constexpr std::string_view ToSingleByte = "\x1B(B";

std::string_view UpToNul(std::string_view text) {
  const size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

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
    if (sjis::CharLength(text, i) == 2) {
      if (!doubleByte) out += ToDoubleByte;
      doubleByte = true;
      PutSjisAsJis(out, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i + 1]));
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

namespace sjis {

std::string_view CutToBytes(std::string_view text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + CharLength(text, end);
    if (next > maxBytes) break;
    end = next;
  }
  return text.substr(0, end);
}

namespace {
// Walks text as SjisToJis does, keeping the wire length of the start read so
// far, and stops before the first character whose start would be longer than
// maxWireBytes. Returns the bytes of text taken and their wire length. The
// length of a start, with its closing ESC ( B, grows with every character, so
// the first one that does not fit ends the walk.
std::pair<size_t, size_t> WalkWire(std::string_view text, size_t maxWireBytes) {
  size_t end = 0, wire = 0;
  bool doubleByte = false;
  while (end < text.size()) {
    const size_t n = CharLength(text, end);
    const bool pair = n == 2;
    size_t longer = wire + n;
    if (pair != doubleByte) longer += pair ? ToDoubleByte.size() : ToSingleByte.size();
    if (longer + (pair ? ToSingleByte.size() : 0) > maxWireBytes) break;
    wire = longer;
    doubleByte = pair;
    end += n;
  }
  return {end, wire + (doubleByte ? ToSingleByte.size() : 0)};
}
}  // namespace

size_t WireLength(std::string_view text) {
  return WalkWire(UpToNul(text), std::string_view::npos).second;
}

std::string_view CutToWire(std::string_view text, size_t maxWireBytes) {
  text = UpToNul(text);
  return text.substr(0, WalkWire(text, maxWireBytes).first);
}

namespace {

// The one way to the C library's converter. A descriptor serves one call;
// iconv keeps no state that we rely on between calls.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as it can, appending to out; returns the errno of the
  // stop (EILSEQ, EINVAL), 0 when everything went. in and inLeft are left at
  // the byte it stopped on.
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char buf[256];
      char* o = buf;
      size_t oLeft = sizeof buf;
      char* i = const_cast<char*>(in);
      const size_t r = iconv(cd_, &i, &inLeft, &o, &oLeft);
      const int err = r == static_cast<size_t>(-1) ? errno : 0;
      in = i;
      out.append(buf, static_cast<size_t>(o - buf));
      if (err == E2BIG) continue;  // only the buffer was full
      if (err != 0) return err;
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
  Iconv cd(to, from);
  if (!cd.ok()) return std::nullopt;
  std::string out;
  const char* in = text.data();
  size_t left = text.size();
  if (cd.Run(in, left, out) != 0) return std::nullopt;
  return out;
}

constexpr std::string_view Utf8Replacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes of the UTF-8 sequence a byte starts (1 for a stray byte).
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::optional<std::string> ToUtf8(std::string_view text) {
  return Convert("UTF-8", "CP932", text);
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8);
}

std::string ToUtf8Marking(std::string_view text) {
  std::string out;
  Iconv cd("UTF-8", "CP932");
  const char* in = text.data();
  size_t left = text.size();
  while (left > 0) {
    if (cd.ok() && cd.Run(in, left, out) == 0) break;
    // An invalid or cut-off character: mark one byte and go on after it.
    out += Utf8Replacement;
    ++in;
    --left;
  }
  return out;
}

SjisText FromUtf8Replacing(std::string_view utf8) {
  SjisText result;
  Iconv cp932("CP932", "UTF-8");
  std::optional<Iconv> jis;  // opened only for a character code page 932 lacks
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (left > 0) {
    if (cp932.ok() && cp932.Run(in, left, result.bytes) == 0) break;
    const size_t len = std::min(left, Utf8Length(static_cast<uint8_t>(*in)));
    bool done = false;
    if (!jis) jis.emplace("SHIFT_JIS", "UTF-8");
    if (jis->ok()) {
      const char* one = in;
      size_t oneLeft = len;
      std::string bytes;
      if (jis->Run(one, oneLeft, bytes) == 0 && !bytes.empty()) {
        result.bytes += bytes;
        done = true;
      }
    }
    if (!done) {
      result.bytes += SjisReplacement;
      ++result.replaced;
    }
    in += len;
    left -= len;
  }
  return result;
}

}  // namespace sjis

}  // namespace karune
