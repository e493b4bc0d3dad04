#include "game/Players.h"

#include <gtest/gtest.h>

namespace karune {
namespace {

TEST(CardPlayer, NewSeatStartsClean) {
  CardPlayer ps;
  ps.AddPlayer("a");
  ps[0].score = 40;
  ps[0].passes = 2;
  ps[0].active = 0;
  ps[0].hand.Push(3);
  ps.RemovePlayer(0);
  ps.AddPlayer("b");
  ASSERT_EQ(ps.count, 1);
  EXPECT_EQ(ps[0].name, "b");
  EXPECT_EQ(ps[0].entryOrder, 0);
  EXPECT_EQ(ps[0].position, 0);
  EXPECT_EQ(ps[0].score, 0);
  EXPECT_EQ(ps[0].passes, 0);
  EXPECT_EQ(ps[0].active, 1);
  EXPECT_EQ(ps[0].hand.count, 0);
}

TEST(CardPlayer, AddRefusesSeventhSeat) {
  CardPlayer ps;
  for (const char* h : {"a", "b", "c", "d", "e", "f"}) EXPECT_TRUE(ps.AddPlayer(h));
  EXPECT_FALSE(ps.AddPlayer("g"));
  EXPECT_EQ(ps.count, 6);
  EXPECT_EQ(ps[5].name, "f");
  EXPECT_EQ(ps[5].entryOrder, 5);
}

TEST(CardPlayer, RemoveFirstOfThreeMovesOthersDown) {
  CardPlayer ps;
  for (const char* h : {"a", "b", "c"}) ps.AddPlayer(h);
  ps[1].hand.Push(11);
  ps[2].hand.Push(22);
  ps[2].hand.Push(23);
  ps.RemovePlayer(0);
  ASSERT_EQ(ps.count, 2);
  EXPECT_EQ(ps[0].name, "b");
  EXPECT_EQ(ps[0].hand.count, 1);
  EXPECT_EQ(ps[0].hand[0].card, 11);
  EXPECT_EQ(ps[1].name, "c");
  EXPECT_EQ(ps[1].hand.count, 2);
  EXPECT_EQ(ps[1].entryOrder, 2);  // fields move with the seat
}

TEST(CardPlayer, ShuffleKeepsSeatsWhole) {
  CardPlayer ps;
  for (const char* h : {"a", "b", "c", "d", "e"}) ps.AddPlayer(h);
  for (int i = 0; i < 5; ++i) {
    ps[i].score = i * 10;
    ps[i].hand.Push(i);
  }
  RandomSource r(1);
  ps.ShuffleSeats(r);
  // Five draws from seed 1: 346, 130, 10982, 1090, 11656 -> partners 1, 0, 2, 0, 1.
  // a b c d e -> b a c d e -> a b c d e -> a b c d e -> d b c a e -> d e c a b
  const char* expected[] = {"d", "e", "c", "a", "b"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ps[i].name, expected[i]);
    const int original = ps[i].name[0] - 'a';
    EXPECT_EQ(ps[i].entryOrder, original);
    EXPECT_EQ(ps[i].score, original * 10);
    ASSERT_EQ(ps[i].hand.count, 1);
    EXPECT_EQ(ps[i].hand[0].card, original);
  }

  CardPlayer one;
  one.AddPlayer("solo");
  RandomSource r1(5);
  one.ShuffleSeats(r1);
  EXPECT_EQ(one[0].name, "solo");
}

}  // namespace
}  // namespace karune
