#include "net/Catalogue.h"

#include <gtest/gtest.h>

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
