#include "net/Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/Lobby.h"
#include "net/Wire.h"

namespace karune {
namespace {

TEST(Catalogue, BuildersWriteTheFixedColumns) {
  CardStack deck = NewDeck();
  const struct {
    std::string got, want;
  } cases[] = {
      {line::Seat(2, -50, "amy"), "S2       -50amy"},
      {line::Seat(0, 0, ""), "S0         0"},
      {line::ScoreAnswer(3, 0, "bob"), "?03         0bob"},
      {line::ScoreAnswer(12, 1234567890, "x"), "?121234567890x"},
      {line::Play(5), "T05"},
      {line::Joker(20, 21), "J2021"},
      {line::Joker(0, 1), "J0001"},
      {line::RelayedChat("amy", "hi"), "Camy> hi"},
      {line::Login("amy"), "Lamy"},
      {line::Left("amy"), "Oamy"},
      {line::Chat("x y"), "Cx y"},
      {line::Pass(), "P"},
      {line::End(), "E"},
      {line::ScoreQuery(), "?"},
      {line::Refused(), "X"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  const std::string d = line::Deal(deck);
  EXPECT_EQ(d.size(), 107u);
  EXPECT_EQ(d.substr(0, 7), "D000102");
  EXPECT_EQ(d.substr(103), "5165");
}

TEST(Catalogue, NumbersReadLikeAtoi) {
  const struct {
    const char* field;
    int value;
  } cases[] = {
      {"       -50", -50},
      {"        12", 12},
      {"+7", 7},
      {"", 0},
      {"  ", 0},
      {"ab", 0},
      {"05", 5},
      {"-", 0},
      {"12x4", 12},
      {"\t3", 3},
      {"9999999999", 2147483647},
      {"-9999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(line::ReadNumber(c.field), c.value) << c.field;
}

TEST(Catalogue, ReadersTakeExactColumnsAndRefuseShortLines) {
  const auto s = line::ReadSeat("S2       -50amy");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->seat, 2);
  EXPECT_EQ(s->score, -50);
  EXPECT_EQ(s->handle, "amy");
  // The score field is exactly ten columns, whatever follows.
  const auto t = line::ReadSeat("S1123456789012");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->score, 1234567890);
  EXPECT_EQ(t->handle, "12");

  EXPECT_FALSE(line::ReadSeat("S2       -5"));
  EXPECT_FALSE(line::ReadPlay("T1"));
  EXPECT_FALSE(line::ReadJoker("J202"));
  EXPECT_FALSE(line::ReadDeal(std::string(105, '0').insert(0, "D")));
  EXPECT_FALSE(line::ReadScoreAnswer("?03        "));
  EXPECT_EQ(*line::ReadPlay("T05junk"), 5);
  EXPECT_EQ(line::ReadJoker("J2021")->forced, 20);
  EXPECT_EQ(line::ReadJoker("J2021")->own, 21);
}

TEST(Catalogue, MovesAndTheirLinesMapBothWays) {
  const struct {
    Move move;
    std::string line;
  } cases[] = {
      {{Move::Play, 5, 0}, "T05"},
      {{Move::Play, 51, 0}, "T51"},
      // The forced card comes first on the line, the own card second.
      {{Move::Joker, 21, 20}, "J2021"},
      {{Move::Joker, 1, 0}, "J0001"},
      {{Move::Pass, 0, 0}, "P"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line::ForMove(c.move), c.line);
    EXPECT_EQ(line::ReadMove(c.line), c.move) << c.line;
  }
  // Lines too short for their fields, and lines that are no move.
  for (const char* l : {"", "T", "T5", "J202", "E", "S0         0a", "?", "X"}) {
    EXPECT_FALSE(line::ReadMove(l).has_value()) << l;
  }
}

TEST(Catalogue, FitLineCutsBetweenCharacters) {
  // Single bytes: exactly the limit.
  const std::string prefix = "Cbob> ";
  std::string fitted = line::FitLine(prefix, std::string(5000, 'a'));
  EXPECT_EQ(SjisToJis(fitted).size(), static_cast<size_t>(MaxWireLine));
  // Short text is kept whole.
  EXPECT_EQ(line::FitLine(prefix, "hello"), "Cbob> hello");
  // Alternating kana and ASCII grows most on the wire; the cut never splits a pair.
  std::string mixed;
  for (int i = 0; i < 2000; ++i) mixed += "\x82\xa0x";
  fitted = line::FitLine(prefix, mixed);
  EXPECT_LE(SjisToJis(fitted).size(), static_cast<size_t>(MaxWireLine));
  const std::string kept = fitted.substr(prefix.size());
  EXPECT_EQ(mixed.compare(0, kept.size(), kept), 0);
  EXPECT_NE(kept.back(), '\x82');
}

std::string Hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

// A start of a line ends between two characters exactly when its wire form,
// less a closing ESC ( B, is a start of the whole line's wire form: a lead
// byte cut off from its second byte goes out raw, where the whole line has
// the JIS form of the pair.
bool EndsBetweenCharacters(const std::string& whole, size_t end) {
  std::string wire = SjisToJis(whole.substr(0, end));
  if (wire.size() >= 3 && wire.compare(wire.size() - 3, 3, "\x1B(B") == 0) {
    wire.resize(wire.size() - 3);
  }
  return SjisToJis(whole).compare(0, wire.size(), wire) == 0;
}

// Every builder that carries a text, and FitLine as the client and the host
// use it for chat; uncut is the same line without any cut.
struct TextLine {
  const char* name;
  size_t before;  // wire bytes of the line ahead of the text
  std::string (*build)(const std::string& text);
  std::string (*uncut)(const std::string& text);
};

const TextLine TextLines[] = {
    {"chat", 1, [](const std::string& t) { return line::Chat(t); },
     [](const std::string& t) { return "C" + t; }},
    {"relayed chat", 6, [](const std::string& t) { return line::RelayedChat("bob", t); },
     [](const std::string& t) { return "Cbob> " + t; }},
    {"relayed chat, cut by the host", 6,
     [](const std::string& t) { return line::FitLine(line::RelayedChat("bob", ""), t); },
     [](const std::string& t) { return "Cbob> " + t; }},
    {"relayed chat, long handle", 1,
     [](const std::string& t) { return line::RelayedChat(t, "hi"); },
     [](const std::string& t) { return "C" + t + "> hi"; }},
    {"score answer", 13, [](const std::string& t) { return line::ScoreAnswer(3, -50, t); },
     [](const std::string& t) { return "?03       -50" + t; }},
    {"login", 1, [](const std::string& t) { return line::Login(t); },
     [](const std::string& t) { return "L" + t; }},
    {"leaving", 1, [](const std::string& t) { return line::Left(t); },
     [](const std::string& t) { return "O" + t; }},
};

// A byte of each class, then 0x81 0x40: after a lead byte of the wire,
// that byte and 0x81 are one character; after any other byte, 0x81 0x40 are.
const struct {
  const char* name;
  int first, last;
} ByteClasses[] = {
    {"lead 0x81-0x9F", 0x81, 0x9F},         {"lead 0xE0-0xEF", 0xE0, 0xEF},
    {"user-defined 0xF0-0xFC", 0xF0, 0xFC}, {"ascii", 0x21, 0x7E},
    {"half-width katakana", 0xA1, 0xDF},
};

// Filler of ASCII or of double-byte characters brings the limit to
// `room` wire bytes before the byte of the class; room 0 to 12 puts it
// before, inside, on and after the characters that follow.
TEST(Catalogue, EveryLineWithATextEndsBetweenCharactersAndFits) {
  for (const TextLine& l : TextLines) {
    for (const auto& bytes : ByteClasses) {
      // Where a class starts, its middle and where it ends: a cut looks only
      // at the class of a byte.
      for (const int b : {bytes.first, (bytes.first + bytes.last) / 2, bytes.last}) {
        for (const bool doubleByteFiller : {false, true}) {
          for (size_t room = 0; room <= 12; ++room) {
            const size_t fill = static_cast<size_t>(MaxWireLine) - l.before - room;
            // Double-byte filler: ESC $ B, pairs, and an odd byte of ASCII
            // ahead of them where the count is odd; the closing ESC ( B
            // comes after the byte of the class.
            std::string text(doubleByteFiller ? (fill - 6) % 2 : fill, 'a');
            while (text.size() < fill - 6 && doubleByteFiller) text += "\x88\x9F";
            text += static_cast<char>(b);
            text += "\x81\x40zz";
            const std::string whole = l.uncut(text);
            const std::string got = l.build(text);
            const std::string where = std::string(l.name) + ", " + bytes.name + " " +
                                      std::to_string(b) + ", room " + std::to_string(room) +
                                      (doubleByteFiller ? ", double-byte filler" : "");
            ASSERT_LE(SjisToJis(got).size() + 2, static_cast<size_t>(LineBufferSize)) << where;
            ASSERT_EQ(whole.compare(0, got.size(), got), 0) << where;
            ASSERT_TRUE(EndsBetweenCharacters(whole, got.size()))
                << where << ": ends in " << Hex(got.substr(got.size() - 4));
            // And nothing longer would have done.
            for (size_t end = got.size() + 1; end <= std::min(whole.size(), got.size() + 2);
                 ++end) {
              ASSERT_FALSE(SjisToJis(whole.substr(0, end)).size() <= MaxWireLine &&
                           EndsBetweenCharacters(whole, end))
                  << where << ": " << end << " bytes fit too";
            }
          }
        }
      }
    }
  }
}

TEST(Catalogue, CutsThatMustNotSplitACharacter) {
  // 0xF0 has no JIS form and goes out alone; 0x81 0x40 after it is one
  // character, which must not lose its second byte.
  const std::string filler(MaxWireLine - 4, 'a');
  const std::string chat = line::Chat(filler + "\xF0\x81\x40");
  EXPECT_EQ(Hex(chat.substr(chat.size() - 2)), Hex("a\xF0"));
  // A handle that alone is longer than a line is cut between its characters.
  std::string handle;
  while (handle.size() < 5000) handle += "\x88\x9F";
  for (const std::string& l :
       {line::Login(handle), line::RelayedChat(handle, "hi"), line::ScoreAnswer(0, 0, handle)}) {
    EXPECT_LE(SjisToJis(l).size(), static_cast<size_t>(MaxWireLine)) << l.substr(0, 13);
    EXPECT_EQ(l.substr(l.size() - 2), "\x88\x9F") << l.substr(0, 13);
  }
  // Lines that fit are not touched, whatever their bytes.
  const std::string odd = "\x88 \x88\x9F\xF0\x40\xB1\x88";
  EXPECT_EQ(line::Chat(odd), "C" + odd);
  EXPECT_EQ(line::RelayedChat(odd, odd), "C" + odd + "> " + odd);
  EXPECT_EQ(line::ScoreAnswer(1, 2, odd), "?01         2" + odd);
}

TEST(Lobby, ScoreItemCutsTheHandleBetweenCharacters) {
  const struct {
    std::string handle, item;
  } cases[] = {
      {"abcdefghijklmnopqrst", "abcdefghijklmn"},
      {"abc", "abc           "},
      // A double-byte character across byte 14 goes whole, a space instead.
      {"abcdefghijklm\x88\x9Fz", "abcdefghijklm "},
      {"abcdefghijkl\x88\x9Fz", "abcdefghijkl\x88\x9F"},
      {"\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F",
       "\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F"},
      {"a\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F",
       "a\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F "},
      // Bytes the wire sends alone are characters of their own.
      {"abcdefghijklm\xF0\x40", "abcdefghijklm\xF0"},
      {"abcdefghijklm\xB1\xB2", "abcdefghijklm\xB1"},
  };
  for (const auto& c : cases) {
    const std::string item = ScoreItem(c.handle, 7);
    EXPECT_EQ(Hex(item), Hex(c.item + "         7")) << c.handle;
  }
}

TEST(Lobby, UserListFollowsJoinsAndLeaves) {
  Lobby l;
  for (const char* h : {"a", "b", "a", "c"}) l.OnUserJoined(h);
  l.OnUserLeft("zz");
  EXPECT_EQ(l.users, (std::vector<std::string>{"a", "b", "a", "c"}));
  l.OnUserLeft("a");
  EXPECT_EQ(l.users, (std::vector<std::string>{"b", "a", "c"}));
}

TEST(Lobby, ChatKeepsTheLast201Lines) {
  Lobby l;
  for (int i = 0; i < 202; ++i) l.OnChatLine("a> " + std::to_string(i));
  ASSERT_EQ(l.chat.size(), 201u);
  EXPECT_EQ(l.chat.front(), "a> 1");
  EXPECT_EQ(l.chat.back(), "a> 201");
}

TEST(Lobby, ScoreListIsSortedHighestFirstAndReplacedByIndexZero) {
  Lobby l;
  EXPECT_TRUE(l.OnScoreLine(line::ScoreAnswer(0, 10, "ten")));
  EXPECT_TRUE(l.OnScoreLine(line::ScoreAnswer(1, 50, "fifty")));
  EXPECT_TRUE(l.OnScoreLine(line::ScoreAnswer(2, -20, "minus")));
  EXPECT_TRUE(l.OnScoreLine(line::ScoreAnswer(3, 10, "ten again")));
  // The whole handle and the number, read once; equal scores in answer order.
  EXPECT_EQ(l.scores, (std::vector<ScoreEntry>{
                          {"fifty", 50}, {"ten", 10}, {"ten again", 10}, {"minus", -20}}));
  EXPECT_TRUE(l.OnScoreLine(line::ScoreAnswer(0, 5, "abcdefghijklmnopqrst")));
  EXPECT_EQ(l.scores, (std::vector<ScoreEntry>{{"abcdefghijklmnopqrst", 5}}));
  EXPECT_FALSE(l.OnScoreLine("?01"));
  // The list never grows past 64 items.
  for (int i = 1; i < 70; ++i) l.OnScoreLine(line::ScoreAnswer(i, i, "u"));
  EXPECT_EQ(l.scores.size(), 64u);
}

}  // namespace
}  // namespace karune
