/*
 * Checks the conversion between Shift JIS text and its wire form, where double-byte characters
 * travel as JIS bytes between ESC $ B and ESC ( B, together with the helpers that measure and cut
 * text without splitting a pair. Two tables fix the exact output for chosen inputs, and the later
 * tests sweep byte ranges or use seeded random text. IsLead states the lead-byte ranges apart from
 * the code under test, so the sweeps have something independent to compare with. The wire-cut test
 * uses SjisToJis itself as its measure, so its verdict means little while the table tests fail.
 */
#include "net/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace karune {
namespace {

// Takes ints so that values above 0x7F can be listed without a cast each. Zero bytes are kept,
// which a string literal converted to std::string would not allow: it would stop at the first NUL.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    // Where char is signed, 0x88 is negative, and shifting it would index before the start of
    // digits; the cast makes it 136, giving '8' and '8'.
    const auto b = static_cast<uint8_t>(c);
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

constexpr int ESC = 0x1B;
// Expands to three list elements, so it works only inside a braced list such as the argument of
// Bytes.
#define TO_JIS ESC, '$', 'B'
#define TO_ASCII ESC, '(', 'B'

struct Case {
  const char* name;
  std::string from;
  std::string to;
};

// 亜 88 9F / 30 21, あいう 82 A0.. / 24 22.., ア 83 41 / 25 22, ム 83 80 / 25 60,
// 漾 E0 40 / 5F 21, 熙 EA A4 / 74 26: one for each arm of the mapping.
const std::vector<Case> SjisToJisCases = {
    {"empty", "", ""},
    {"ascii only", "T05", "T05"},
    {"three double-byte", Bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}),
     Bytes({TO_JIS, 0x24, 0x22, 0x24, 0x24, 0x24, 0x26, TO_ASCII})},
    {"trail ranges and high leads", Bytes({0x83, 0x41, 0x83, 0x80, 0xE0, 0x40, 0xEA, 0xA4}),
     Bytes({TO_JIS, 0x25, 0x22, 0x25, 0x60, 0x5F, 0x21, 0x74, 0x26, TO_ASCII})},
    {"ascii then kanji at the end", Bytes({'a', 'b', 0x88, 0x9F}),
     Bytes({'a', 'b', TO_JIS, 0x30, 0x21, TO_ASCII})},
    {"kanji then ascii", Bytes({0x88, 0x9F, 'x', 'y'}),
     Bytes({TO_JIS, 0x30, 0x21, TO_ASCII, 'x', 'y'})},
    {"half-width katakana", Bytes({0xB1, 0xDF, 'a', 0xA1}), Bytes({0xB1, 0xDF, 'a', 0xA1})},
    {"katakana after kanji", Bytes({0x88, 0x9F, 0xB1}),
     Bytes({TO_JIS, 0x30, 0x21, TO_ASCII, 0xB1})},
    {"0x80 and 0xA0 are single", Bytes({0x80, 0x40, 0xA0, 0x40}), Bytes({0x80, 0x40, 0xA0, 0x40})},
    {"lead 0xF0 alone", Bytes({0xF0, 0x40}), Bytes({0xF0, 0x40})},
    {"byte after 0xF0 starts a pair", Bytes({0xF0, 0x88, 0x9F}),
     Bytes({0xF0, TO_JIS, 0x30, 0x21, TO_ASCII})},
    {"lone lead at end", Bytes({'a', 0x88}), Bytes({'a', 0x88})},
    {"lone lead at end after kanji", Bytes({0x88, 0x9F, 0x88}),
     Bytes({TO_JIS, 0x30, 0x21, TO_ASCII, 0x88})},
    {"invalid second bytes", Bytes({0x88, '1', 0x88, 0x7F, 0x88, 0xFD}),
     Bytes({0x88, '1', 0x88, 0x7F, 0x88, 0xFD})},
    {"invalid second byte after kanji", Bytes({0x88, 0x9F, 0x88, ' ', 0x88, 0x9F}),
     Bytes({TO_JIS, 0x30, 0x21, TO_ASCII, 0x88, ' ', TO_JIS, 0x30, 0x21, TO_ASCII})},
    {"lead as second byte", Bytes({0x88, 0x88, 0x9F}), Bytes({TO_JIS, 0x2F, 0x68, TO_ASCII, 0x9F})},
    {"cr lf ends in single-byte mode", Bytes({0x88, 0x9F, '\r', '\n', 0x88, 0x9F}),
     Bytes({TO_JIS, 0x30, 0x21, TO_ASCII, '\r', '\n', TO_JIS, 0x30, 0x21, TO_ASCII})},
    {"text ends at NUL", Bytes({'a', 0, 0x88, 0x9F}), "a"},
};

// The odd results follow from the row arithmetic. Row 0x30 gives lead 0x81 + (0x30 - 0x21) / 2 =
// 0x88, and an even row adds 0x7E to its partner, so a missing partner counts as 0 and yields
// 0x7E. Row 0x31 is odd and adds 0x1F, hence 89 1F. An escape sequence cut off by the end of the
// text is dropped, while a complete but unknown one passes through.
const std::vector<Case> JisToSjisCases = {
    {"empty", "", ""},
    {"three double-byte", Bytes({TO_JIS, 0x24, 0x22, 0x24, 0x24, 0x24, 0x26, TO_ASCII}),
     Bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4})},
    {"8-bit bytes in ascii state", Bytes({0xB1, 0xDF, 0x80, 0xFF}),
     Bytes({0xB1, 0xDF, 0x80, 0xFF})},
    {"ESC ( J passes", Bytes({ESC, '(', 'J', 'a'}), Bytes({ESC, '(', 'J', 'a'})},
    {"ESC $ @ passes", Bytes({ESC, '$', 0x40, 'a'}), Bytes({ESC, '$', 0x40, 'a'})},
    {"ESC then other", Bytes({ESC, 'x'}), Bytes({ESC, 'x'})},
    {"ESC $ B in kanji leaves it", Bytes({TO_JIS, 0x30, 0x21, ESC, '$', 'B', 0x30, 0x21}),
     Bytes({0x88, 0x9F, ESC, '$', 'B', 0x30, 0x21})},
    {"ESC ( other in kanji", Bytes({TO_JIS, 0x30, 0x21, ESC, '(', 'J', 'a'}),
     Bytes({0x88, 0x9F, ESC, '(', 'J', 'a'})},
    {"incomplete ESC at end", Bytes({'a', ESC}), "a"},
    {"incomplete ESC $ at end", Bytes({'a', ESC, '$'}), "a"},
    {"incomplete ESC in kanji", Bytes({TO_JIS, 0x30, 0x21, ESC}), Bytes({0x88, 0x9F})},
    {"incomplete ESC ( in kanji", Bytes({TO_JIS, 0x30, 0x21, ESC, '('}), Bytes({0x88, 0x9F})},
    {"kanji mode with nothing in it", Bytes({TO_JIS}), ""},
    {"partner is the terminator, even row", Bytes({TO_JIS, 0x30}), Bytes({0x88, 0x7E})},
    {"partner is the terminator, odd row", Bytes({TO_JIS, 0x31}), Bytes({0x89, 0x1F})},
    {"partner is an embedded NUL", Bytes({TO_JIS, 0x30, 0, 0x21}), Bytes({0x88, 0x7E})},
    {"row below 0x21 rounds down", Bytes({TO_JIS, 0x20, 0x20}), Bytes({0x80, 0x9E})},
    {"results wrap to a byte", Bytes({TO_JIS, 0xFF, 0xFF}), Bytes({0x30, 0x1F})},
    {"row above 0x5E", Bytes({TO_JIS, 0x7F, 0x7F}), Bytes({0xF0, 0x9F})},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failures then show the case's name instead of a dump of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Empty fixtures, but two distinct types are needed: values are instantiated per suite, and one
// shared class would run both tables through both conversions.
class SjisToJisTable : public testing::TestWithParam<Case> {};
class JisToSjisTable : public testing::TestWithParam<Case> {};

TEST_P(SjisToJisTable, Converts) {
  EXPECT_EQ(Hex(SjisToJis(GetParam().from)), Hex(GetParam().to));
}

TEST_P(JisToSjisTable, Converts) {
  EXPECT_EQ(Hex(JisToSjis(GetParam().from)), Hex(GetParam().to));
}

// GoogleTest accepts only letters, digits and underscores here and wants unique names within a
// suite. "ESC ( J passes" becomes "ESC___J_passes", so two names in one table must differ in more
// than their punctuation.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    const char c = *p;
    name.push_back(
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_');
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Wire, SjisToJisTable, testing::ValuesIn(SjisToJisCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Wire, JisToSjisTable, testing::ValuesIn(JisToSjisCases), CaseName);

bool IsLead(int c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// What the conversion pairs and what every cut keeps together must be the
// same set of bytes; the user-defined area 0xF0-0xFC has no JIS form and is
// single bytes on both counts.
TEST(SjisCharacters, LeadAndSecondBytesAreTheWireOnes) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(sjis::IsLeadByte(static_cast<uint8_t>(b)), IsLead(b)) << b;
    // 0x7F is the one gap inside the range of second bytes, and 0xFD to 0xFF lie above it.
    const bool second = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    EXPECT_EQ(sjis::IsSecondByte(static_cast<uint8_t>(b)), second) << b;
  }
}

TEST(SjisCharacters, CharacterLengthsAndByteCuts) {
  // A lead byte counts as two only when a valid second byte follows; otherwise it is a character
  // of one byte, as in the conversion.
  const struct {
    const char* name;
    std::string text;
    size_t pos;
    size_t length;
  } lengths[] = {
      {"ascii", "ab", 0, 1},
      {"low lead with second", Bytes({0x88, 0x9F}), 0, 2},
      {"high lead with second", Bytes({0xEF, 0xFC}), 0, 2},
      {"lead at the end", Bytes({'a', 0x88}), 1, 1},
      {"lead before an invalid second", Bytes({0x88, 0x7F}), 0, 1},
      {"lead before a control byte", Bytes({0x88, '\r'}), 0, 1},
      {"lead before NUL", Bytes({0x88, 0}), 0, 1},
      {"lead as the second byte", Bytes({0x88, 0x88}), 0, 2},
      {"user-defined area", Bytes({0xF0, 0x40}), 0, 1},
      {"0xFC", Bytes({0xFC, 0xFC}), 0, 1},
      {"half-width katakana", Bytes({0xB1, 0xB1}), 0, 1},
      {"0x80 and 0xA0", Bytes({0x80, 0x40, 0xA0, 0x40}), 2, 1},
  };
  for (const auto& c : lengths) EXPECT_EQ(sjis::CharLength(c.text, c.pos), c.length) << c.name;

  // A limit that falls inside a pair drops the whole pair: F0 81 40 cut to 2 leaves F0, since 81
  // 40 would need 3. The last two lead-byte rows differ only in what follows 0x88: a space is no
  // second byte, so the lone lead stays, while 'x' (0x78) is one, so nothing fits in 1 byte.
  const struct {
    std::string text;
    size_t maxBytes;
    std::string cut;
  } cuts[] = {
      {"abc", 2, "ab"},
      {"abc", 9, "abc"},
      {Bytes({'a', 'b', 0x88, 0x9F}), 3, "ab"},
      {Bytes({'a', 'b', 0x88, 0x9F}), 4, Bytes({'a', 'b', 0x88, 0x9F})},
      {Bytes({0xF0, 0x81, 0x40}), 2, Bytes({0xF0})},
      {Bytes({0xF0, 0x81, 0x40}), 1, Bytes({0xF0})},
      {Bytes({0x88, 0x88, 0x9F}), 1, ""},
      {Bytes({0x88, 0x88, 0x9F}), 2, Bytes({0x88, 0x88})},
      {Bytes({0xB1, 0xB2}), 1, Bytes({0xB1})},
      {Bytes({0x88, ' '}), 1, Bytes({0x88})},
      {Bytes({0x88, 'x'}), 1, ""},
      {"", 5, ""},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(Hex(std::string(sjis::CutToBytes(c.text, c.maxBytes))), Hex(c.cut))
        << Hex(c.text) << " to " << c.maxBytes;
  }
}

// Texts with every kind of byte, a lead byte more often than not, so that
// pairs, lone leads and switches of mode all come up.
std::string RandomText(std::mt19937& random, size_t length) {
  const int kinds[] = {'a', 0x88, 0xEA, 0xF0, 0xB1, 0x9F, 0x40, 0x7F, 0xFD, 0x80};
  // The range starts at 1 because a NUL would end the conversion and leave the rest of the text
  // untested.
  std::uniform_int_distribution<int> pick(0, 9), any(1, 255);
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    const int k = pick(random);
    text.push_back(static_cast<char>(k == 0 ? any(random) : kinds[k]));
  }
  return text;
}

// A start of text ends between two characters exactly when its wire form,
// less a closing ESC ( B, is a start of the whole text's wire form: a lead
// byte cut off from its second byte goes out raw, where the whole text has
// the JIS form of the pair.
bool EndsBetweenCharacters(const std::string& text, size_t end) {
  std::string wire = SjisToJis(text.substr(0, end));
  const std::string close = Bytes({TO_ASCII});
  // For 88 9F 82 A0 and end 2, the start's wire form is ESC $ B 30 21 ESC ( B, but the whole text
  // goes on with 24 22 before it closes, so the close must go before comparing. With end 3 the
  // form ends in a raw 82, nothing is stripped, and the comparison fails at the first ESC ( B.
  if (wire.size() >= 3 && wire.compare(wire.size() - 3, 3, close) == 0)
    wire.resize(wire.size() - 3);
  return SjisToJis(text).compare(0, wire.size(), wire) == 0;
}

TEST(SjisCharacters, WireCutsAreTheLongestThatFit) {
  std::mt19937 random(932);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random, static_cast<size_t>(round % 60));
    const std::string wire = SjisToJis(text);
    ASSERT_EQ(sjis::WireLength(text), wire.size()) << Hex(text);
    // Limits run from 0 to one more than the full wire size, so they include cuts to nothing,
    // exact fits and limits with room to spare.
    const size_t limit = static_cast<size_t>(round) % (wire.size() + 2);
    const std::string cut(sjis::CutToWire(text, limit));
    ASSERT_EQ(text.compare(0, cut.size(), cut), 0);
    ASSERT_LE(SjisToJis(cut).size(), limit) << Hex(text) << " to " << limit;
    ASSERT_TRUE(EndsBetweenCharacters(text, cut.size())) << Hex(text) << " to " << limit;
    // No longer start fits and ends between characters.
    for (size_t end = cut.size() + 1; end <= std::min(text.size(), cut.size() + 2); ++end) {
      // Looking two bytes ahead is enough: a character has at most two bytes, so the next boundary
      // lies within that reach.
      ASSERT_FALSE(SjisToJis(text.substr(0, end)).size() <= limit &&
                   EndsBetweenCharacters(text, end))
          << Hex(text) << " to " << limit << ", " << end << " bytes";
    }
  }
  // The cut ends at the text's NUL, as the conversion does.
  EXPECT_EQ(std::string(sjis::CutToWire(Bytes({'a', 0, 'b'}), 10)), "a");
  // Three bytes for ESC $ B, two for the character and three for ESC ( B; the NUL and the 'b'
  // after it add nothing.
  EXPECT_EQ(sjis::WireLength(Bytes({0x88, 0x9F, 0, 'b'})), 8u);
}

// Bytes that stand alone on both sides: no lead byte, no ESC, no NUL.
std::vector<int> SingleBytes() {
  std::vector<int> v;
  for (int b = 1; b < 256; ++b) {
    // An ESC would be read as the start of a sequence on the way back, and a lead byte could pair
    // with the byte after it.
    if (b != ESC && !IsLead(b)) v.push_back(b);
  }
  return v;
}

// Gives 188 values: the 189 from 0x40 to 0xFC, less 0x7F.
std::vector<int> TrailBytes() {
  std::vector<int> v;
  for (int t = 0x40; t <= 0xFC; ++t) {
    if (t != 0x7F) v.push_back(t);
  }
  return v;
}

TEST(WireRoundTrip, EveryDoubleByteCharacterAmongSingleBytes) {
  const std::vector<int> singles = SingleBytes();
  size_t nextSingle = 0;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (!IsLead(lead)) continue;
    std::string text;
    int run = 0;
    for (const int trail : TrailBytes()) {
      text.push_back(static_cast<char>(lead));
      text.push_back(static_cast<char>(trail));
      // Runs of 1 to 4 characters, then one or two single bytes, so every
      // character is met both at the edge and in the middle of a run.
      if (++run == 1 + trail % 4) {
        run = 0;
        for (int n = 0; n <= trail % 2; ++n) {
          text.push_back(static_cast<char>(singles[nextSingle++ % singles.size()]));
        }
      }
    }
    const std::string wire = SjisToJis(text);
    ASSERT_EQ(Hex(JisToSjis(wire)), Hex(text)) << "lead " << lead;
  }
}

TEST(WireRoundTrip, DoubleByteCharactersBecomeSevenBitJis) {
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (!IsLead(lead)) continue;
    for (const int trail : TrailBytes()) {
      const std::string wire = SjisToJis(Bytes({lead, trail}));
      ASSERT_EQ(wire.size(), 8u);
      // Positions 3 and 4 hold the JIS pair, after the three bytes of ESC $ B. The extremes are 81
      // 40, which becomes 21 21, and EF FC, which becomes 7E 7E.
      for (const size_t i : {3u, 4u}) {
        const auto b = static_cast<uint8_t>(wire[i]);
        ASSERT_TRUE(b >= 0x21 && b <= 0x7E) << Hex(wire);
      }
    }
  }
}

// The host converts a whole replay of several lines at once; the receiver
// converts each line on its own.
TEST(WireRoundTrip, LinesOfOneConversionConvertBackSeparately) {
  // The second Japanese line ends in a lone lead byte on purpose: it must not swallow the CR that
  // follows it in the joined text.
  const std::vector<std::string> lines = {"S0         0" + Bytes({0x88, 0x9F, 0x82, 0xA0}), "Cabc",
                                          Bytes({'C', 0x88, 0x9F, 0xB1, 0x88}),
                                          Bytes({0x82, 0xA0})};
  std::string text;
  for (const auto& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  const std::string wire = SjisToJis(text);
  size_t start = 0;
  for (const auto& l : lines) {
    // The last line has no CR LF after it; find then returns npos, which min turns into the end of
    // the wire text.
    const size_t end = std::min(wire.find("\r\n", start), wire.size());
    EXPECT_EQ(Hex(JisToSjis(wire.substr(start, end - start))), Hex(l));
    start = end + 2;
  }
  // After the last line start is two past the end, so a smaller value would mean that the wire
  // text held more lines than went in.
  EXPECT_GE(start, wire.size());
}

// The receiver relies on it to convert into a buffer of the wire line's size.
TEST(WireRoundTrip, JisToSjisNeverGrowsArbitraryBytes) {
  std::mt19937 random(7974);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> escapeChar(0, 5);
  const char escapeBytes[] = {ESC, '$', '(', 'B', 'J', '@'};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = round % 40;
    for (int i = 0; i < length; ++i) {
      // Mostly escape material, so that every state is visited often.
      text.push_back(byte(random) % 2 ? escapeBytes[escapeChar(random)]
                                      : static_cast<char>(byte(random)));
    }
    // A row byte without a partner turns one byte into two, but the ESC $ B before it has already
    // paid for that: ESC $ B 30 is four bytes in and 88 7E is two out.
    ASSERT_LE(JisToSjis(text).size(), text.size()) << Hex(text);
  }
}

}  // namespace
}  // namespace karune
