// The computer player without a network: its copy of the rules, what it may
// know, the moves it chooses, and the texts it prints.
#include "bot/Bot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bot/LocalGame.h"
#include "bot/Sim.h"
#include "bot/Strategy.h"
#include "bot/Text.h"
#include "net/Catalogue.h"
#include "support/Deals.h"

namespace karune::bot {
namespace {

using testing::DeckFromHands;
using testing::Range;

std::set<std::tuple<int, int, int>> AsSet(const std::vector<Move>& moves) {
  std::set<std::tuple<int, int, int>> s;
  for (const Move& m : moves) s.insert({m.kind, m.card, m.forced});
  return s;
}

// The legal moves by the simulator's rules, in the same form.
std::set<std::tuple<int, int, int>> SimLegal(const SimGame& g) {
  std::set<std::tuple<int, int, int>> s;
  const Mask hand = g.hand[static_cast<size_t>(g.turn)];
  for (Mask m = PlayableCards(g.table, hand); m; m &= m - 1)
    s.insert({Move::Play, __builtin_ctzll(m), 0});
  const JokerPlays jp = JokerPlaysFor(g.table, hand);
  for (int i = 0; i < jp.count; ++i) {
    const SimMove& j = jp.moves[static_cast<size_t>(i)];
    s.insert({Move::Joker, j.card, j.forced});
  }
  s.insert({Move::Pass, 0, 0});
  return s;
}

void ExpectSame(const SimGame& a, const SimGame& b, const std::string& where) {
  EXPECT_EQ(a.over, b.over) << where;
  if (a.over || b.over) return;
  EXPECT_EQ(a.table, b.table) << where;
  EXPECT_EQ(a.turn, b.turn) << where;
  EXPECT_EQ(a.nextTop, b.nextTop) << where;
  EXPECT_EQ(a.nextBottom, b.nextBottom) << where;
  for (int i = 0; i < a.n; ++i) {
    const auto k = static_cast<size_t>(i);
    EXPECT_EQ(a.hand[k], b.hand[k]) << where << " seat " << i;
    EXPECT_EQ(a.passes[k], b.passes[k]) << where << " seat " << i;
    EXPECT_EQ(a.active[k], b.active[k]) << where << " seat " << i;
  }
}

// The look-ahead's copy of the rules must be the game's: the same legal moves
// in every state, the same state after every move, the same points at the end.
TEST(Simulator, FollowsTheGameThroughWholeGames) {
  for (int n = 3; n <= 6; ++n) {
    DeckSource deck(100 + static_cast<uint32_t>(n));
    RandomSource random(7);
    for (int game = 0; game < 60; ++game) {
      SimGame sim;
      bool first = true;
      std::vector<Strategy> seats(static_cast<size_t>(n), Strategy::Random);
      const LocalGameResult r =
          PlayLocalGame(seats, deck, random, {}, [&](const GameState& g, const Move& m) {
            const SimGame now = SimGame::From(g);
            if (first) {
              sim = now;
              first = false;
            }
            const std::string where = std::to_string(n) + " seats, game " + std::to_string(game);
            ExpectSame(sim, now, where);
            EXPECT_EQ(SimLegal(now), AsSet(g.LegalMoves())) << where;
            sim.Apply(FromMove(m));
          });
      ASSERT_TRUE(sim.over) << "the simulator did not end where the game did";
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(sim.points[static_cast<size_t>(i)], r.points[static_cast<size_t>(i)]);
    }
  }
}

// A running 3-seat game, seat 0 to move with `hand`; besides the sevens
// `table` is out, and seats 1 and 2 share everything else.
std::unique_ptr<GameState> Arranged(Presentation& view, const std::vector<int>& hand,
                                    const std::vector<int>& table) {
  auto g = std::make_unique<GameState>(view);
  for (int i = 0; i < 3; ++i) line::ApplyGameLine(*g, line::Seat(i, 0, "p" + std::to_string(i)));
  std::vector<std::vector<int>> deal = {Range(0, 17), Range(18, 35), Range(36, 51)};
  deal[2].push_back(JokerCode);
  line::ApplyGameLine(*g, testing::DealLine(DeckFromHands(deal)));
  CardPlayer& ps = *g->players;
  for (int i = 0; i < 3; ++i) ps[i].hand.Clear();
  for (int c : table) g->OnTable[static_cast<size_t>(c)] = 1;
  for (int c : hand) ps[0].hand.Push(c);
  int next = 1;
  for (int c = 0; c <= JokerCode; ++c) {
    if (c >= CardCount && c != JokerCode) continue;
    if ((IsCard(c) && g->OnTable[static_cast<size_t>(c)]) || ps[0].hand.Holds(c)) continue;
    ps[next].hand.Push(c);
    next = 3 - next;
  }
  g->turn = 0;
  return g;
}

// What the other seats hold must not change the choice: only the counts and
// the table are public.
TEST(Strategies, ChoiceIgnoresTheOtherHands) {
  DeckSource deck(5);
  RandomSource random(9);
  int probed = 0;
  for (int g = 0; g < 12; ++g) {
    std::vector<Strategy> seats(4, Strategy::Random);
    PlayLocalGame(seats, deck, random, {}, [&](const GameState& cg, const Move&) {
      auto& s = const_cast<GameState&>(cg);
      const int a = (s.turn + 1) % 4, b = (s.turn + 2) % 4;
      CardStack& ha = (*s.players)[a].hand;
      CardStack& hb = (*s.players)[b].hand;
      if (ha.count == 0 || hb.count == 0 || !(*s.players)[a].active || !(*s.players)[b].active)
        return;
      RandomSource r1(42), r2(42);
      const Move before = ChooseMove(s, Strategy::Smart, r1, SmartSettings{6});
      // Trade one card between two other hands (the joker included), sizes kept.
      std::swap(ha[0].card, hb[hb.count - 1].card);
      const Move after = ChooseMove(s, Strategy::Smart, r2, SmartSettings{6});
      std::swap(ha[0].card, hb[hb.count - 1].card);
      EXPECT_EQ(before, after) << "game " << g;
      ++probed;
    });
  }
  EXPECT_GT(probed, 200);
}

// Every sampled deal fits what the seat has seen.
TEST(Determinize, DealsFitWhatWasSeen) {
  DeckSource deck(11);
  RandomSource random(3);
  FastRandom rng(99);
  int jokerSomewhere = 0, jokerKnocked = 0;
  for (int g = 0; g < 40; ++g) {
    std::vector<Strategy> seats(static_cast<size_t>(3 + g % 4), Strategy::Random);
    PlayLocalGame(seats, deck, random, {}, [&](const GameState& s, const Move&) {
      const Seen seen = Seen::From(s);
      const SimGame truth = SimGame::From(s);
      jokerSomewhere += seen.jokerAt == MaxSeats;
      jokerKnocked += seen.jokerAt >= 0 && seen.jokerAt < MaxSeats;
      const SimGame d = Determinize(seen, rng);
      Mask all = d.table;
      for (int i = 0; i < d.n; ++i) {
        const auto k = static_cast<size_t>(i);
        EXPECT_EQ(d.Count(i), truth.Count(i)) << "seat " << i;
        EXPECT_EQ(all & d.hand[k], 0u) << "a card dealt twice";
        all |= d.hand[k];
        EXPECT_EQ(d.active[k], truth.active[k]);
        EXPECT_EQ(d.passes[k], truth.passes[k]);
        // A seat out of the game holds nothing, or its joker if it was knocked out with it.
        if (!truth.active[k]) {
          EXPECT_EQ(d.hand[k], truth.hand[k]) << "seat " << i;
        }
      }
      EXPECT_EQ(d.hand[static_cast<size_t>(s.turn)], truth.hand[static_cast<size_t>(s.turn)]);
      EXPECT_EQ(d.table, truth.table);
      const bool jokerInPlay = std::any_of(truth.hand.begin(), truth.hand.end(),
                                           [](Mask h) { return (h & JokerMask) != 0; });
      EXPECT_EQ(all, CardsMask | (jokerInPlay ? JokerMask : 0));
    });
  }
  EXPECT_GT(jokerSomewhere, 0);
  EXPECT_GT(jokerKnocked, 0);
}

// Both strategies only ever choose what the copy itself would send and the
// host would relay, and never give up the game with a move in hand.
TEST(Strategies, OnlyLegalMovesAndNoNeedlessFourthPass) {
  struct Case {
    const char* name;
    std::vector<Strategy> seats;
    int samples;
  };
  const std::vector<Case> cases = {
      {"3 smart", {Strategy::Smart, Strategy::Smart, Strategy::Smart}, 4},
      {"smart vs random, 4",
       {Strategy::Smart, Strategy::Random, Strategy::Random, Strategy::Random},
       8},
      {"5 mixed",
       {Strategy::Random, Strategy::Smart, Strategy::Random, Strategy::Smart, Strategy::Random},
       0},
      {"6 smart heuristic", std::vector<Strategy>(6, Strategy::Smart), 0},
      {"6 random", std::vector<Strategy>(6, Strategy::Random), 0},
  };
  for (const Case& c : cases) {
    DeckSource deck(21);
    RandomSource random(22);
    int fourthPasses = 0, moves = 0;
    for (int g = 0; g < 40; ++g) {
      PlayLocalGame(
          c.seats, deck, random, SmartSettings{c.samples}, [&](const GameState& s, const Move& m) {
            ++moves;
            ASSERT_TRUE(s.MoveFits(m)) << c.name;
            const std::vector<Move> legal = s.LegalMoves();
            ASSERT_NE(std::find(legal.begin(), legal.end(), m), legal.end()) << c.name;
            if (m.kind == Move::Pass && (*s.players)[s.turn].passes == 3) {
              ++fourthPasses;
              EXPECT_EQ(legal.size(), 1u) << c.name << ": a fourth pass with a move in hand";
            }
          });
    }
    EXPECT_GT(moves, 40 * 20) << c.name;
    // Hands do run dry of moves; the rule above was really tried.
    if (c.seats.size() >= 5) {
      EXPECT_GT(fourthPasses, 0) << c.name;
    }
  }
}

TEST(Strategies, SameSeedSameGame) {
  const auto play = [](uint32_t seed) {
    DeckSource deck(seed);
    RandomSource random(seed);
    std::vector<Move> log;
    const std::vector<Strategy> seats = {Strategy::Smart, Strategy::Random, Strategy::Smart,
                                         Strategy::Random};
    for (int g = 0; g < 3; ++g) {
      PlayLocalGame(seats, deck, random, SmartSettings{8},
                    [&](const GameState&, const Move& m) { log.push_back(m); });
    }
    return log;
  };
  EXPECT_EQ(play(4), play(4));
  EXPECT_NE(play(4), play(5));
}

TEST(Strategies, RandomPassesWhilePassesLast) {
  DeckSource deck(8);
  RandomSource random(8);
  int voluntary = 0;
  for (int g = 0; g < 20; ++g) {
    PlayLocalGame(std::vector<Strategy>(4, Strategy::Random), deck, random, {},
                  [&](const GameState& s, const Move& m) {
                    if (m.kind == Move::Pass && s.LegalMoves().size() > 1) ++voluntary;
                  });
  }
  EXPECT_GT(voluntary, 20);
}

TEST(Strategies, SmartBeatsRandom) {
  DeckSource deck(31);
  RandomSource random(32);
  long total = 0;
  const int games = 200;
  for (int g = 0; g < games; ++g) {
    std::vector<Strategy> seats(4, Strategy::Random);
    const int me = g % 4;
    seats[static_cast<size_t>(me)] = Strategy::Smart;
    total += PlayLocalGame(seats, deck, random, SmartSettings{16}).points[static_cast<size_t>(me)];
  }
  // Random seats average 0 by symmetry; a working smart player is far above.
  EXPECT_GT(static_cast<double>(total) / games, 8.0);
}

// The game in hand: a move that empties the hand is always taken.
TEST(Strategies, TakeTheWinWhenItIsThere) {
  struct Case {
    const char* name;
    std::vector<int> hand;
    Move expected;
  };
  // Codes: the six of clubs is 5, the eight 7, the nine 8.
  const std::vector<Case> cases = {
      {"last card", {5}, {Move::Play, 5, 0}},
      {"the joker and its card", {JokerCode, 8}, {Move::Joker, 8, 7}},
  };
  NullPresentation quiet;
  for (const Case& c : cases) {
    for (int passes = 0; passes <= 3; ++passes) {
      for (int samples : {0, 16}) {
        auto g = Arranged(quiet, c.hand, {});
        (*g->players)[0].passes = passes;
        RandomSource r(1);
        EXPECT_EQ(ChooseMove(*g, Strategy::Smart, r, SmartSettings{samples}), c.expected)
            << c.name << ", " << passes << " passes, " << samples << " samples";
      }
    }
  }
}

TEST(Output, ResultLineFormat) {
  NullPresentation quiet;
  GameState g(quiet);
  line::ApplyGameLine(g, line::Seat(0, 40, "b"));
  line::ApplyGameLine(g, line::Seat(1, -10, "\x91\xbe\x98\x59"));  // 太郎
  line::ApplyGameLine(g, line::Seat(2, 0, "a"));
  std::vector<std::vector<int>> hands = {Range(0, 17), Range(18, 35), Range(36, 51)};
  hands[2].push_back(JokerCode);
  line::ApplyGameLine(g, testing::DealLine(DeckFromHands(hands)));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(g.Digest()));
  EXPECT_EQ(ResultLine(7, g), std::string("game 7: b=40 \x91\xbe\x98\x59=-10 a=0 digest=") + hex);
  EXPECT_EQ(std::string(hex).find_first_of("ABCDEF"), std::string::npos);
}

TEST(Output, ShiftJisAndUtf8) {
  EXPECT_EQ(SjisToUtf8("\x91\xbe\x98\x59 x"), "\xe5\xa4\xaa\xe9\x83\x8e x");  // 太郎
  EXPECT_EQ(Utf8ToSjis("\xe5\xa4\xaa\xe9\x83\x8e"), "\x91\xbe\x98\x59");
  EXPECT_EQ(Utf8ToSjis("plain"), "plain");
  EXPECT_EQ(Utf8ToSjis(""), "");
  EXPECT_FALSE(Utf8ToSjis("\xf0\x9f\x98\x80").has_value());  // an emoji has no Shift-JIS form
  EXPECT_FALSE(Utf8ToSjis("\xff").has_value());
  // Long text crosses the converter's buffer.
  std::string many;
  for (int i = 0; i < 500; ++i) many += "\x91\xbe";
  EXPECT_EQ(Utf8ToSjis(*SjisToUtf8(many)), many);
}

}  // namespace
}  // namespace karune::bot
