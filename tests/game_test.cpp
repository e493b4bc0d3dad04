#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GameFixture.h"

namespace karune::testing {
namespace {

using Calls = std::vector<std::string>;

// The deck in code order, joker last: seat k % n gets code k.
std::array<int, DeckSize> OrderedDeck() {
  std::array<int, DeckSize> d{};
  for (int k = 0; k < 52; ++k) d[static_cast<size_t>(k)] = k;
  d[52] = JokerCode;
  return d;
}

std::array<int, DeckSize> ShuffledDeck(uint32_t seed) {
  CardStack deck = NewDeck();
  RandomSource r(seed);
  deck.Shuffle(r);
  std::array<int, DeckSize> d{};
  for (int k = 0; k < DeckSize; ++k) d[static_cast<size_t>(k)] = deck[k].card;
  return d;
}

// Calls IsMyMove and records the hand sizes at every pause.
class Probe : public NullPresentation {
 public:
  GameState* game = nullptr;
  std::vector<std::vector<int>> handsAtPause;
  void Pause(int) override {
    std::vector<int> sizes;
    for (int i = 0; i < game->players->count; ++i) sizes.push_back((*game->players)[i].hand.count);
    handsAtPause.push_back(sizes);
  }
};

TEST(Deal, CardCountsBySeats) {
  const std::vector<std::vector<int>> expected = {
      {18, 18, 17}, {14, 13, 13, 13}, {11, 11, 11, 10, 10}, {9, 9, 9, 9, 9, 8}};
  for (const auto& counts : expected) {
    const int n = static_cast<int>(counts.size());
    Probe probe;
    GameState g(probe);
    probe.game = &g;
    for (int i = 0; i < n; ++i) line::ApplyGameLine(g, line::Seat(i, 0, "p" + std::to_string(i)));
    line::ApplyGameLine(g, DealLine(OrderedDeck()));
    // At the first pause no seven has left yet.
    ASSERT_FALSE(probe.handsAtPause.empty());
    EXPECT_EQ(probe.handsAtPause.front(), counts) << n << " seats";
    int total = 0;
    for (int i = 0; i < n; ++i) {
      const CardStack& h = (*g.players)[i].hand;
      total += h.count;
      for (int e = 0; e < h.count; ++e) EXPECT_NE(RankOf(h[e].card), SevenRank);
    }
    EXPECT_EQ(total, 49);
    EXPECT_EQ(probe.handsAtPause.size(), 4u) << "one pause per seven";
  }
}

class GameOnOneCopy : public GameFixture {};

TEST_F(GameOnOneCopy, SeatLinesStartAGameAndFindTheOwnSeat) {
  game.ownHandle = "bob";
  Apply(line::Seat(0, -50, "amy"));
  Apply(line::Seat(1, 120, "bob"));
  Apply(line::Seat(2, 0, ""));
  ASSERT_TRUE(game.players);
  EXPECT_EQ(game.players->count, 3);
  EXPECT_EQ((*game.players)[0].score, -50);
  EXPECT_EQ((*game.players)[1].score, 120);
  EXPECT_EQ((*game.players)[2].name, "");
  EXPECT_TRUE(game.isPlayer);
  EXPECT_EQ(game.ownSeat, 1);
  EXPECT_FALSE(game.gameRunning);
  EXPECT_EQ(game.OnTable, FreshTable());
  EXPECT_EQ(view.calls, Calls{"ResetSeatDisplay"});
}

TEST_F(GameOnOneCopy, DealOnAPlayersCopyShowsEveryStepInOrder) {
  // Ordered deck, three seats: seat 0 holds 6 and 45, seat 1 holds 19 and the
  // joker, seat 2 holds 32. The local user sits at seat 2.
  game.ownHandle = "c";
  Apply(line::Seat(0, 0, "a"));
  Apply(line::Seat(1, 30, "b"));
  Apply(line::Seat(2, -10, "c"));
  view.calls.clear();
  Apply(DealLine(OrderedDeck()));

  Calls expected = {"SetSeatName 1 \"a\"",
                    "SetSeatScore 1 \"        0\"",
                    "SetSeatName 2 \"b\"",
                    "SetSeatScore 2 \"       30\"",
                    "SetSeatName 0 \"c\"",
                    "SetSeatScore 0 \"      -10\"",
                    "SetSeatName 3 \"\"",
                    "SetSeatScore 3 \"\"",
                    "SetSeatName 4 \"\"",
                    "SetSeatScore 4 \"\"",
                    "SetSeatName 5 \"\"",
                    "SetSeatScore 5 \"\"",
                    "HideRanks"};
  for (int c = 0; c < 52; ++c) expected.push_back("DrawTableCell " + std::to_string(c) + " 52");
  for (const char* s : {"DrawSeatHand 0", "DrawSeatHand 1", "DrawSeatHand 2", "DrawPassTokens 0 3",
                        "DrawPassTokens 1 3", "DrawPassTokens 2 3"}) {
    expected.push_back(s);
  }
  for (auto [seat, code] : {std::pair{0, 6}, {0, 45}, {1, 19}, {2, 32}}) {
    const std::string hand = "DrawSeatHand " + std::to_string(seat);
    expected.push_back(hand);
    expected.push_back("Pause 1000");
    expected.push_back("DrawTableCell " + std::to_string(code) + " " + std::to_string(code));
    expected.push_back(hand);
  }
  // Seat 1 moves first; it is not the local seat, so no turn cue.
  for (const char* s :
       {"SetTurnHighlight 1 off", "SetTurnHighlight 2 on", "SetTurnHighlight 0 off",
        "SetTurnHighlight 3 off", "SetTurnHighlight 4 off", "SetTurnHighlight 5 off"}) {
    expected.push_back(s);
  }
  EXPECT_EQ(view.calls, expected);
  EXPECT_EQ(game.turn, 1);
  EXPECT_TRUE(game.gameRunning);
  EXPECT_EQ(game.nextTopRank, 1);
  EXPECT_EQ(game.nextBottomRank, 3);
  EXPECT_EQ((*game.players)[2].position, 0);
  EXPECT_EQ((*game.players)[0].position, 1);
  EXPECT_EQ((*game.players)[1].position, 2);
}

TEST_F(GameOnOneCopy, PlayerSortsOnlyOwnHandSpectatorSortsAll) {
  const auto deck = ShuffledDeck(12345);
  const auto sorted = [](const CardStack& h) {
    for (int i = 1; i < h.count; ++i) {
      if (h[i - 1].card > h[i].card) return false;
    }
    return true;
  };
  for (const std::string own : {"b", "nobody"}) {
    RecordingPresentation v;
    GameState g(v);
    g.ownHandle = own;
    for (int i = 0; i < 4; ++i)
      line::ApplyGameLine(g, line::Seat(i, 0, std::string(1, char('a' + i))));
    line::ApplyGameLine(g, DealLine(deck));
    const bool spectator = own == "nobody";
    EXPECT_EQ(g.isPlayer, spectator ? 0 : 1);
    for (int i = 0; i < 4; ++i) {
      const bool expectSorted = spectator || i == 1;
      if (expectSorted) {
        EXPECT_TRUE(sorted((*g.players)[i].hand)) << own << " seat " << i;
      }
    }
    // The golden deck leaves seat 0 out of order, so an unsorted hand shows.
    if (!spectator) {
      EXPECT_FALSE(sorted((*g.players)[0].hand));
    }
  }
}

TEST_F(GameOnOneCopy, SpectatorNeverMovesAndHearsTurnOfViewedSeat) {
  // Seat 0 holds the seven of diamonds.
  game.ownHandle = "watcher";
  const std::vector<std::vector<int>> hands = {Concat({Range(13, 25), {JokerCode}}), Range(0, 12),
                                               Range(26, 38), Range(39, 51)};
  Start({"a", "b", "c", "d"}, hands);
  EXPECT_FALSE(game.isPlayer);
  EXPECT_EQ(game.ownSeat, 0);
  EXPECT_EQ(game.turn, 0);
  EXPECT_FALSE(game.IsMyMove());
  EXPECT_NE(std::find(view.calls.begin(), view.calls.end(), "PlayCue 1"), view.calls.end());
}

TEST_F(GameOnOneCopy, IsMyMoveFollowsTurnMoveSentAndGameEnd) {
  game.ownHandle = "a";
  const std::vector<std::vector<int>> hands = {Concat({Range(13, 25), {JokerCode}}), Range(0, 12),
                                               Range(26, 38), Range(39, 51)};
  Start({"a", "b", "c", "d"}, hands);
  ASSERT_EQ(game.turn, 0);
  EXPECT_TRUE(game.IsMyMove());
  game.local.moveSent = 1;
  EXPECT_FALSE(game.IsMyMove());
  Apply("T20");  // the relay comes back: moveSent clears, the turn passes
  EXPECT_EQ(game.local.moveSent, 0);
  EXPECT_EQ(game.turn, 1);
  EXPECT_FALSE(game.IsMyMove());
  Apply("T05");
  Apply("T31");
  Apply("T46");
  EXPECT_TRUE(game.IsMyMove());
  Apply("E");
  EXPECT_FALSE(game.gameRunning);
  EXPECT_FALSE(game.players);
  EXPECT_FALSE(game.IsMyMove());
  // Seated again but not dealt yet: still no move.
  Apply(line::Seat(0, 0, "a"));
  EXPECT_FALSE(game.IsMyMove());
}

TEST_F(GameOnOneCopy, TheDealAndAJokerPlayPauseWhereTheCardsMove) {
  // The local player at seat 0 starts; the deal pauses before each seven and
  // its own joker play before the forced card leaves another hand. (The
  // window holds the player's moves off while it still shows those.)
  Probe probe;
  GameState g(probe);
  probe.game = &g;
  g.ownHandle = "a";
  std::vector<std::vector<int>> hands = {
      Concat({{19, JokerCode}, Range(21, 25), Range(0, 5), {7}}),  // 14
      Concat({{20}, Range(13, 18), Range(8, 12), {6}}),            // 13
      Range(26, 38), Range(39, 51)};
  for (int i = 0; i < 4; ++i)
    line::ApplyGameLine(g, line::Seat(i, 0, std::string(1, char('a' + i))));
  line::ApplyGameLine(g, DealLine(DeckFromHands(hands)));
  ASSERT_EQ(g.turn, 0);
  ASSERT_TRUE(g.IsMyMove());
  // Own joker play: the nine of diamonds (21) with the joker forces out the
  // eight (20), which seat 1 holds.
  ASSERT_TRUE(g.MoveFits({Move::Joker, 21, 20}));
  line::ApplyGameLine(g, line::Joker(20, 21));
  EXPECT_EQ(g.turn, 1);
  EXPECT_EQ(probe.handsAtPause.size(), 5u) << "four sevens and the forced card";
}

TEST_F(GameOnOneCopy, AdvanceTurnSkipsInactiveSeatsAndWraps) {
  std::vector<std::vector<int>> hands = {Concat({Range(0, 12), {JokerCode}}), Range(13, 25),
                                         Range(26, 38), Range(39, 51)};
  // Seat 3 must hold the seven of diamonds to start: swap it with a spade.
  std::swap(hands[1][6], hands[3][0]);
  Start({"a", "b", "c", "d"}, hands);
  ASSERT_EQ(game.turn, 3);
  (*game.players)[0].active = 0;
  (*game.players)[1].active = 0;
  game.AdvanceTurn();
  EXPECT_EQ(game.turn, 2);
  (*game.players)[0].active = 1;
  game.AdvanceTurn();
  EXPECT_EQ(game.turn, 3);
  game.AdvanceTurn();
  EXPECT_EQ(game.turn, 0) << "from the last seat to seat 0";
}

// Only the seat whose turn the next move line brings moves next: not the seat
// to move, not a spectator, and a seat out of the game is passed over, from
// the last seat round to seat 0 as well.
TEST(MovesNext, TheFirstActiveSeatAfterTheOneToMove) {
  std::vector<std::vector<int>> hands = {Concat({Range(0, 12), {JokerCode}}), Range(13, 25),
                                         Range(26, 38), Range(39, 51)};
  std::swap(hands[1][6], hands[3][0]);  // seat 3 starts
  const struct {
    std::string own;
    std::vector<int> out;  // seats no longer in the game
    bool next;
  } cases[] = {
      {"a", {}, true},   {"d", {}, false},    {"b", {}, false},
      {"c", {}, false},  {"z", {}, false},    {"b", {0}, true},
      {"a", {0}, false}, {"c", {0, 1}, true}, {"b", {0, 1}, false},
  };
  for (const auto& c : cases) {
    NullPresentation view;
    GameState g(view);
    g.ownHandle = c.own;
    for (int i = 0; i < 4; ++i)
      line::ApplyGameLine(g, line::Seat(i, 0, std::string(1, static_cast<char>('a' + i))));
    line::ApplyGameLine(g, DealLine(DeckFromHands(hands)));
    ASSERT_EQ(g.turn, 3);
    for (int seat : c.out) (*g.players)[seat].active = 0;
    EXPECT_EQ(g.MovesNext(), c.next) << c.own << " with " << c.out.size() << " out";
  }
}

TEST_F(GameOnOneCopy, MovesNextEndsWithTheGame) {
  game.ownHandle = "b";
  Start({"a", "b", "c", "d"},
        {Concat({Range(13, 25), {JokerCode}}), Range(0, 12), Range(26, 38), Range(39, 51)});
  ASSERT_EQ(game.turn, 0);
  EXPECT_TRUE(game.MovesNext());
  Apply("T20");  // now b's own move
  EXPECT_FALSE(game.MovesNext());
  Apply("T05");
  Apply("T31");
  Apply("T46");
  EXPECT_TRUE(game.MovesNext());
  Apply("E");
  EXPECT_FALSE(game.MovesNext());
}

// Lines that cannot come from a well-behaved host change nothing.
TEST_F(GameOnOneCopy, UnfittingLinesLeaveTheStateAlone) {
  // Seat 0 (a) starts with the seven of diamonds; it holds the joker.
  std::vector<std::vector<int>> hands = {Concat({{19, JokerCode}, Range(21, 25), Range(0, 5), {7}}),
                                         Concat({{20}, Range(13, 18), Range(8, 12), {6}}),
                                         Range(26, 38), Range(39, 51)};
  Start({"a", "b", "c", "d"}, hands);
  ASSERT_EQ(game.turn, 0);
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"T", "too short"},
      {"T1", "too short"},
      {"J201", "too short"},
      {"S1", "too short"},
      {"D0001", "too short"},
      {"T99", "no such card"},
      {"T-1", "no such card"},
      {"T65", "the joker is not played alone"},
      {"T30", "seat 0 does not hold it"},
      {"T06", "already on the table"},
      {"J2122", "forced card held by the mover itself"},
      {"J0621", "forced card is on the table"},
      {"J6521", "forced code is the joker"},
      {"J2030", "own card not held"},
      {"S9         0x", "seat index beyond six seats"},
      {"S3         0late", "a fourth seat line after the deal"},
      {"D", "deal too short"},
      {"", "empty"},
      {"Zjunk", "unknown letter"},
  };
  for (const auto& c : cases) {
    const uint64_t before = game.Digest();
    const size_t calls = view.calls.size();
    Apply(c.line);
    EXPECT_EQ(game.Digest(), before) << c.line << ": " << c.why;
    EXPECT_EQ(view.calls.size(), calls) << c.line;
  }
  // A deal whose codes repeat or leave the deck is refused as a whole.
  auto deck = DeckFromHands(hands);
  deck[5] = deck[6];
  const uint64_t before = game.Digest();
  Apply(DealLine(deck));
  EXPECT_EQ(game.Digest(), before);
  deck = DeckFromHands(hands);
  deck[0] = 60;
  Apply(DealLine(deck));
  EXPECT_EQ(game.Digest(), before);
}

TEST_F(GameOnOneCopy, LinesWithoutAGameAreIgnored) {
  for (const char* l : {"T05", "J0506", "P", "E"}) {
    Apply(l);
    EXPECT_FALSE(game.players) << l;
    EXPECT_FALSE(game.gameRunning) << l;
  }
  // A deal with no seat list, and a seat line that is not the next seat.
  Apply(DealLine(OrderedDeck()));
  EXPECT_FALSE(game.players);
  Apply(line::Seat(2, 0, "x"));
  EXPECT_FALSE(game.players);
  Apply(line::Seat(0, 0, "a"));
  Apply(line::Seat(2, 0, "skipped"));
  EXPECT_EQ(game.players->count, 1);
  // Seated but not dealt: moves do nothing.
  const uint64_t before = game.Digest();
  Apply("P");
  Apply("E");
  EXPECT_EQ(game.Digest(), before);
  EXPECT_TRUE(game.players);
  EXPECT_TRUE(view.calls.size() >= 1);
}

TEST_F(GameOnOneCopy, SeventhSeatIsRefused) {
  for (int i = 0; i < 6; ++i) Apply(line::Seat(i, 0, "p" + std::to_string(i)));
  Apply("S6         0seventh");
  EXPECT_EQ(game.players->count, 6);
  Apply(line::Seat(7, 0, "x"));  // "S7..." is one digit too: outside 0..5
  EXPECT_EQ(game.players->count, 6);
}

TEST(Digest, SameLinesSameDigestOnEveryCopy) {
  const auto deck = ShuffledDeck(777);
  std::vector<std::unique_ptr<RecordingPresentation>> views;
  std::vector<std::unique_ptr<GameState>> copies;
  for (const char* own : {"a", "b", "c", "watcher"}) {
    views.push_back(std::make_unique<RecordingPresentation>());
    copies.push_back(std::make_unique<GameState>(*views.back()));
    copies.back()->ownHandle = own;
  }
  std::vector<std::string> lines = {line::Seat(0, 5, "a"), line::Seat(1, 0, "b"),
                                    line::Seat(2, -5, "c"), DealLine(deck)};
  for (auto& g : copies) {
    for (const auto& l : lines) line::ApplyGameLine(*g, l);
  }
  // Play the first fitting move of each turn for a while, on every copy.
  for (int step = 0; step < 30 && copies[0]->gameRunning; ++step) {
    const Move m = copies[0]->LegalMoves().front();
    const std::string l = line::ForMove(m);
    for (auto& g : copies) line::ApplyGameLine(*g, l);
    for (auto& g : copies) EXPECT_EQ(g->Digest(), copies[0]->Digest()) << "step " << step;
  }
}

TEST(Digest, EveryFieldCounts) {
  NullPresentation none;
  GameState g(none);
  for (int i = 0; i < 3; ++i)
    line::ApplyGameLine(g, line::Seat(i, 0, std::string(1, char('a' + i))));
  line::ApplyGameLine(g, DealLine(ShuffledDeck(3)));
  const uint64_t base = g.Digest();
  const auto changes = [&](const char* what, auto mutate, auto undo) {
    mutate();
    EXPECT_NE(g.Digest(), base) << what;
    undo();
    EXPECT_EQ(g.Digest(), base) << what;
  };
  type_player& p = (*g.players)[1];
  changes(
      "table", [&] { g.OnTable[0] ^= 1; }, [&] { g.OnTable[0] ^= 1; });
  changes(
      "handle", [&] { p.name = "z"; }, [&] { p.name = "b"; });
  changes(
      "score", [&] { ++p.score; }, [&] { --p.score; });
  changes(
      "passes", [&] { ++p.passes; }, [&] { --p.passes; });
  changes(
      "active", [&] { p.active ^= 1; }, [&] { p.active ^= 1; });
  const CardEntry last = p.hand[p.hand.count - 1];
  changes(
      "hand", [&] { p.hand.RemoveAt(p.hand.count - 1); }, [&] { p.hand.Push(last.card); });
  changes(
      "turn", [&] { g.turn = (g.turn + 1) % 3; }, [&] { g.turn = (g.turn + 2) % 3; });
  changes(
      "top rank", [&] { ++g.nextTopRank; }, [&] { --g.nextTopRank; });
  changes(
      "bottom rank", [&] { --g.nextBottomRank; }, [&] { ++g.nextBottomRank; });
  changes(
      "running", [&] { g.gameRunning = 0; }, [&] { g.gameRunning = 1; });
  // What differs between copies by design does not count.
  p.hand.SortByRank();
  p.hand[0].selected = 1;
  g.local = {1, 1, 1};  // the copy's own view: sort mode, stale tokens, a move on its way
  g.ownSeat = 2;
  p.position = 4;
  EXPECT_EQ(g.Digest(), base);
}

}  // namespace
}  // namespace karune::testing
