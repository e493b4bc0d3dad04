#include "game/Table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace karune {
namespace {

constexpr int C = 0, D = 13, H = 26, S = 39;  // first code of each suit
// Rank index: A=0 .. 7 of the suit = 6 .. K=12.

TableFlags TableWith(std::initializer_list<std::pair<int, std::vector<int>>> out) {
  TableFlags t = FreshTable();
  for (const auto& [suit, ranks] : out) {
    for (int r : ranks) t[static_cast<size_t>(suit + r)] = 1;
  }
  return t;
}

std::vector<int> Ranks(int first, int last) {
  std::vector<int> v;
  for (int r = first; r <= last; ++r) v.push_back(r);
  return v;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Cards the plain test accepts, and card -> forced card for the joker test,
// over all 52 codes.
std::set<int> PlainAccepted(const TableFlags& t) {
  std::set<int> s;
  for (int c = 0; c < 52; ++c) {
    if (TestPlay(t, c, c) == 0) s.insert(c);
  }
  return s;
}
std::map<int, int> JokerAccepted(const TableFlags& t) {
  std::map<int, int> m;
  for (int c = 0; c < 52; ++c) {
    const int b = TestPlay(t, c, JokerCode);
    if (b >= 0) m[c] = b;
  }
  return m;
}

TEST(TestPlay, FreshTable) {
  const TableFlags t = FreshTable();
  std::set<int> plain;
  std::map<int, int> joker;
  for (int s : {C, D, H, S}) {
    plain.insert({s + 5, s + 7});
    joker[s + 4] = s + 5;
    joker[s + 8] = s + 7;
  }
  EXPECT_EQ(PlainAccepted(t), plain);
  EXPECT_EQ(JokerAccepted(t), joker);
}

TEST(TestPlay, RulesExampleTable) {
  // Clubs seven to king, diamonds ace to seven, hearts two, three and seven to
  // king, spades two to seven.
  const TableFlags t = TableWith(
      {{C, Ranks(6, 12)}, {D, Ranks(0, 6)}, {H, Ranks(1, 2)}, {H, Ranks(6, 12)}, {S, Ranks(1, 6)}});
  EXPECT_EQ(PlainAccepted(t), (std::set<int>{C + 0, D + 12, H + 0, S + 0, S + 7}));
  EXPECT_EQ(
      JokerAccepted(t),
      (std::map<int, int>{
          {C + 1, C + 0}, {D + 11, D + 12}, {H + 3, H + 0}, {S + 12, S + 0}, {S + 8, S + 7}}));
  for (int refused : {C + 5, D + 7, H + 5}) {
    EXPECT_EQ(TestPlay(t, refused, refused), -1) << refused;
    EXPECT_EQ(TestPlay(t, refused, JokerCode), -1) << refused;
  }
}

TEST(TestPlay, RunShapes) {
  struct Case {
    const char* name;
    std::vector<int> out;  // ranks of clubs on the table besides the seven
    std::set<int> plain;   // club ranks accepted
    std::map<int, int> joker;
  };
  const Case cases[] = {
      {"only the king missing above", Ranks(7, 11), {12, 5}, {{0, 12}, {4, 5}}},
      {"upper run complete", Ranks(7, 12), {0}, {{1, 0}}},
      {"lower run complete", Ranks(0, 5), {12}, {{11, 12}}},
      // The eight "after" the closed six side matches, but no hand can hold it.
      {"complete suit", Ranks(0, 12), {}, {{7, 6}}},
      // Holes left by a dumped hand are stepped over: the nine is out but the
      // eight is not, so the ten waits.
      {"hole above", {8}, {7, 5}, {{9, 7}, {4, 5}}},
      {"hole below", {3}, {7, 5}, {{8, 7}, {4, 5}}},
      // King the only gap above, two to six out: the ace is both playable and
      // after the king.
      {"ace playable and joker target",
       Concat(Ranks(7, 11), Ranks(1, 5)),
       {12, 0},
       {{0, 12}, {12, 0}}},
      {"upper complete, ace out", Concat(Ranks(7, 12), {0}), {1}, {{2, 1}}},
      {"upper complete, only the six left", Concat(Ranks(7, 12), Ranks(0, 4)), {5}, {}},
      {"lower complete, only the eight left", Concat(Ranks(0, 5), Ranks(8, 12)), {7}, {}},
  };
  for (const Case& c : cases) {
    TableFlags t = FreshTable();
    for (int r : c.out) t[static_cast<size_t>(C + r)] = 1;
    std::set<int> plain;
    std::map<int, int> joker;
    for (int r = 0; r < 13; ++r) {
      if (r == SevenRank) continue;  // on the table from the start, never in a hand
      if (TestPlay(t, C + r, C + r) == 0) plain.insert(r);
      const int b = TestPlay(t, C + r, JokerCode);
      if (b >= 0) joker[r] = b - C;
    }
    EXPECT_EQ(plain, c.plain) << c.name;
    EXPECT_EQ(joker, c.joker) << c.name;
  }
}

TEST(TestPlay, SuitsAreIndependentAndBadCodesRefused) {
  TableFlags t = FreshTable();
  for (int r = 7; r <= 12; ++r) t[static_cast<size_t>(S + r)] = 1;
  EXPECT_EQ(TestPlay(t, D + 7, D + 7), 0);
  EXPECT_EQ(TestPlay(t, S + 7, S + 7), -1);
  for (int bad : {-1, 52, 65, 99}) {
    EXPECT_EQ(TestPlay(t, bad, bad), -1);
    EXPECT_EQ(TestPlay(t, bad, JokerCode), -1);
  }
}

}  // namespace
}  // namespace karune
