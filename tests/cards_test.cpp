/*
 * Pins the random generator and the card stack to exact values, so a change in either that alters
 * a shuffled deck shows at once. The generator tests fix both the drawn numbers and the 32-bit
 * state. The shuffle tests then compare a whole deck and the state left behind, which also catches
 * a shuffle that makes extra draws. The remaining tests cover sorting, removal, lookup and the
 * 53-card limit.
 */
#include "game/Cards.h"

#include <gtest/gtest.h>

#include <vector>

namespace karune {
namespace {

std::vector<int> Codes(const CardStack& s) {
  std::vector<int> v;
  for (int i = 0; i < s.count; ++i) v.push_back(s[i].card);
  return v;
}

// Both values can be traced by hand: seed 0 steps to state 1, whose bits from 16 up are 0, and
// seed 1 steps to 22695477 + 1 = 22695478, whose bits from 16 up are 346.
TEST(RandomSource, FirstDrawsAfterSeeding) {
  RandomSource zero(0);
  EXPECT_EQ(zero.Next(), 0);
  RandomSource one(1);
  EXPECT_EQ(one.Next(), 346);
}

TEST(RandomSource, GoldenSequence) {
  RandomSource r(0);
  const std::vector<int> expected = {0, 346, 130, 10982, 1090, 11656, 7117, 17595};
  std::vector<int> got;
  for (size_t i = 0; i < expected.size(); ++i) got.push_back(r.Next());
  EXPECT_EQ(got, expected);

  RandomSource s(12345);
  const std::vector<int> expected2 = {15301, 24996, 10921, 23577, 19316, 10386, 21959, 16484};
  got.clear();
  for (size_t i = 0; i < expected2.size(); ++i) got.push_back(s.Next());
  EXPECT_EQ(got, expected2);
}

TEST(RandomSource, StateWrapsModulo32Bits) {
  RandomSource r(0xffffffffu);
  r.Next();
  EXPECT_EQ(r.state(), 0xffffffffu * 22695477u + 1u);
  // 0x80000000 times an odd number, plus 1, wraps to 0x80000001, so the top bit is set when the
  // number is drawn. It must neither turn the result negative nor lift it above 32767.
  RandomSource big(0x80000000u);
  const int v = big.Next();
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 32767);
}

TEST(CardStack, NewDeckIsAscendingThenJoker) {
  const CardStack deck = NewDeck();
  ASSERT_EQ(deck.count, 53);
  for (int i = 0; i < 52; ++i) EXPECT_EQ(deck[i].card, i);
  EXPECT_EQ(deck[52].card, JokerCode);
  for (int i = 0; i < 53; ++i) EXPECT_EQ(deck[i].selected, 0);
}

TEST(CardStack, ShuffleMatchesGoldenDeck) {
  CardStack deck = NewDeck();
  RandomSource r(12345);
  deck.Shuffle(r);
  const std::vector<int> expected = {19, 7,  16, 40, 49, 20, 9,  33, 10, 13, 48, 42, 46, 17,
                                     5,  11, 25, 21, 6,  43, 31, 0,  44, 4,  15, 2,  29, 35,
                                     37, 50, 47, 39, 12, 65, 36, 18, 23, 27, 34, 51, 45, 1,
                                     22, 28, 8,  32, 14, 26, 30, 24, 3,  38, 41};
  EXPECT_EQ(Codes(deck), expected);
  // Exactly count draws were made.
  RandomSource check(12345);
  for (int i = 0; i < 53; ++i) check.Next();
  EXPECT_EQ(r.state(), check.state());
}

// Shuffling nothing must leave the generator at its seed, and shuffling one card must keep both
// its code and its flag.
TEST(CardStack, ShuffleOfTinyStacks) {
  RandomSource r(7);
  CardStack empty;
  empty.Shuffle(r);
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(r.state(), 7u);

  CardStack one;
  one.Push(12, true);
  one.Shuffle(r);
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(one[0].card, 12);
  EXPECT_EQ(one[0].selected, 1);
}

TEST(CardStack, ShuffleMovesSelectedFlagWithCard) {
  CardStack s;
  // Only card 4 is flagged, so a flag that stayed at its old position while the cards moved would
  // be found on another card.
  for (int c = 0; c < 10; ++c) s.Push(c, c == 4);
  RandomSource r(99);
  s.Shuffle(r);
  for (int i = 0; i < s.count; ++i) EXPECT_EQ(s[i].selected, s[i].card == 4 ? 1 : 0);
}

// Rank is code % 13, but the joker needs care: 65 % 13 is 0, which would place it among the aces,
// and yet it must come last. In the first case 40, 26 and 12 have ranks 1, 0 and 12, which gives
// 26, 40, 12, 65.
TEST(CardStack, SortOrders) {
  struct Case {
    std::vector<int> in;
    std::vector<int> byCode;
    std::vector<int> byRank;
  };
  const Case cases[] = {
      {{40, 65, 26, 12}, {12, 26, 40, 65}, {26, 40, 12, 65}},
      {{65, 0}, {0, 65}, {0, 65}},
      {{0, 65}, {0, 65}, {0, 65}},
      // Aces of every suit before any two; suits in order within a rank.
      {{14, 39, 1, 13, 26, 0}, {0, 1, 13, 14, 26, 39}, {0, 13, 26, 39, 1, 14}},
      {{51, 38, 25, 12, 11}, {11, 12, 25, 38, 51}, {11, 12, 25, 38, 51}},
  };
  for (const Case& c : cases) {
    CardStack a, b;
    for (int v : c.in) {
      a.Push(v, v == 65);
      b.Push(v, v == 65);
    }
    a.SortByCode();
    b.SortByRank();
    EXPECT_EQ(Codes(a), c.byCode);
    EXPECT_EQ(Codes(b), c.byRank);
    for (int i = 0; i < a.count; ++i) EXPECT_EQ(a[i].selected, a[i].card == 65 ? 1 : 0);
    for (int i = 0; i < b.count; ++i) EXPECT_EQ(b[i].selected, b[i].card == 65 ? 1 : 0);
  }
}

TEST(CardStack, RemoveAtKeepsOrder) {
  CardStack s;
  s.Push(5);
  s.Push(9);
  s.Push(3);
  s.RemoveAt(0);
  EXPECT_EQ(Codes(s), (std::vector<int>{9, 3}));
  s.RemoveAt(1);
  EXPECT_EQ(Codes(s), (std::vector<int>{9}));
  s.RemoveAt(5);  // out of range: nothing
  s.RemoveAt(-1);
  EXPECT_EQ(Codes(s), (std::vector<int>{9}));
}

TEST(CardStack, PushBeyondCapacityIsIgnored) {
  CardStack s = NewDeck();
  s.Push(3);
  EXPECT_EQ(s.count, 53);
  EXPECT_EQ(s[52].card, JokerCode);
}

TEST(CardStack, FindAndJoker) {
  CardStack s;
  s.Push(3);
  s.Push(65);
  s.Push(7);
  EXPECT_EQ(s.Find(7), 2);
  EXPECT_EQ(s.Find(8), -1);
  EXPECT_EQ(s.FindJoker(), 1);
  s.RemoveAt(1);
  EXPECT_EQ(s.FindJoker(), -1);
}

}  // namespace
}  // namespace karune
