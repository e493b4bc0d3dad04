// Whole games replayed from their lines, with outcomes worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/GameFixture.h"

namespace karune::testing {
namespace {

using Calls = std::vector<std::string>;

// Result of one copy, taken inside its end callback, because the players are gone from the game
// once the ending line has been applied.
struct EndRecord {
  std::vector<std::string> names;
  std::vector<int> scores;
  uint64_t digest = 0;
};

// One spectator copy (the fixture's, with the recording view) and one copy per
// player; every line goes to all of them.
class Replay : public GameFixture {
 protected:
  // Held by pointer so that each view keeps its address while the vector grows; declared before
  // players, so the views are destroyed after the games built on them.
  std::vector<std::unique_ptr<NullPresentation>> quiet;
  std::vector<std::unique_ptr<GameState>> players;
  std::vector<EndRecord> ends;  // one per copy, spectator first

  // Sets up all copies, then seats and deals through ordinary lines. The callbacks go in before
  // the first line is sent. No handle may be "watcher", or the fixture's copy would stop being a
  // spectator, and scores needs an entry for each handle.
  void Seat(const std::vector<std::string>& handles, const std::vector<std::vector<int>>& hands,
            const std::vector<int>& scores) {
    game.ownHandle = "watcher";
    for (const auto& h : handles) {
      quiet.push_back(std::make_unique<NullPresentation>());
      players.push_back(std::make_unique<GameState>(*quiet.back()));
      players.back()->ownHandle = h;
    }
    ends.resize(handles.size() + 1);
    size_t i = 0;
    for (GameState* g : All()) {
      // The index is captured by value because i moves on with the loop. Names and scores are
      // appended, not replaced, so a second call for the same game would leave twice as many
      // entries.
      g->onGameEnd = [this, i](const GameState& s) {
        EndRecord& r = ends[i];
        for (int k = 0; k < s.players->count; ++k) {
          r.names.push_back((*s.players)[k].name);
          r.scores.push_back((*s.players)[k].score);
        }
        r.digest = s.Digest();
      };
      ++i;
    }
    // Seats go out in ascending order: a seat line that is not for the next free seat is ignored.
    for (size_t s = 0; s < handles.size(); ++s) {
      Send(line::Seat(static_cast<int>(s), scores[s], handles[s]));
    }
    Send(DealLine(DeckFromHands(hands)));
  }

  // The order matches ends: index 0 is the spectator and index k + 1 is the player at seat k.
  std::vector<GameState*> All() {
    std::vector<GameState*> v{&game};
    for (auto& p : players) v.push_back(p.get());
    return v;
  }

  void Send(const std::string& l) {
    for (GameState* g : All()) line::ApplyGameLine(*g, l);
  }

  // Plays a script of seat and line pairs, checking each before it is sent. A failed ASSERT leaves
  // this helper only; the calling test carries on.
  void Moves(std::initializer_list<std::pair<int, const char*>> moves) {
    for (const auto& [seat, l] : moves) {
      ASSERT_TRUE(game.gameRunning) << "game over before " << l;
      ASSERT_EQ(game.turn, seat) << "before " << l;
      // An unfitting line would be dropped silently by the copies, so a slip in the script has to
      // be caught here.
      ASSERT_TRUE(game.MoveFits(Parse(l))) << l << " would be refused by its sender";
      // The player to move may send it; nobody else may.
      for (size_t p = 0; p < players.size(); ++p) {
        EXPECT_EQ(players[p]->IsMyMove(), static_cast<int>(p) == seat) << l;
      }
      Send(l);
      // Comparing after each line pins a divergence to the move that caused it.
      for (GameState* g : All()) ASSERT_EQ(g->Digest(), game.Digest()) << "after " << l;
    }
  }

  // Turns a well-formed line into the move that MoveFits takes. A joker line names the forced card
  // first, while Move wants the own card first: J2122 becomes own 22, forced 21. Anything but T or
  // J counts as a pass.
  static Move Parse(const std::string& l) {
    if (l[0] == 'T') return {Move::Play, *line::ReadPlay(l), 0};
    if (l[0] == 'J') {
      const auto f = *line::ReadJoker(l);
      return {Move::Joker, f.own, f.forced};
    }
    return {Move::Pass, 0, 0};
  }

  // Checks the stored records, since the live games no longer have players. Digests have no
  // expected value; they only have to equal the spectator's.
  void ExpectEnd(const std::vector<std::string>& names, const std::vector<int>& scores) {
    EXPECT_FALSE(game.gameRunning);
    EXPECT_FALSE(game.players);
    for (size_t i = 0; i < ends.size(); ++i) {
      EXPECT_EQ(ends[i].names, names) << "copy " << i;
      EXPECT_EQ(ends[i].scores, scores) << "copy " << i;
      EXPECT_EQ(ends[i].digest, ends[0].digest) << "copy " << i;
    }
  }

  // Rank calls in the order they were shown. The spectator views from seat 0, so the position in
  // each call equals the seat number.
  std::vector<std::string> Ranks() const {
    std::vector<std::string> r;
    for (const auto& c : view.calls) {
      if (c.rfind("ShowRank", 0) == 0) r.push_back(c);
    }
    return r;
  }
};

const std::string kFirst = "\"\x97\x44\x8f\x9f\"";  // 優勝
// For ranks from 2 on; the winner's text is kFirst. The quotes are part of the text, as the
// recording view puts strings in quotes.
std::string Place(int r) {
  return "\"" + std::to_string(r) + "\x88\xca\"";
}

TEST_F(Replay, FourSeatsJokerEliminationAndCountersMeeting) {
  // a: clubs but the king, the diamond ten, the joker. b: diamonds but the
  // ten, the club king. c: hearts. d: spades.
  Seat({"a", "b", "c", "d"},
       {Concat({Range(0, 11), {22, JokerCode}}), Concat({Range(13, 21), {23, 24, 25, 12}}),
        Range(26, 38), Range(39, 51)},
       {100, -20, 0, 30});
  ASSERT_EQ(game.turn, 1) << "b holds the seven of diamonds";

  Moves({{1, "T20"}, {2, "P"}, {3, "T46"}});
  size_t mark = view.calls.size();
  // The joker (65) first stands in cell 21 beside the ten in 22, then b's nine takes its place.
  Moves({{0, "J2122"}});  // the ten of diamonds with the joker forces out b's nine
  const Calls joker = CallsSince(mark);
  const Calls expectedJoker = {"DrawSeatHand 0",      "Pause 500",           "DrawSeatHand 0",
                               "DrawTableCell 21 65", "DrawTableCell 22 22", "DrawSeatHand 1",
                               "Pause 500",           "DrawSeatHand 1",      "DrawTableCell 21 21"};
  // Guards the iterator range below; only the leading calls are compared.
  ASSERT_GE(joker.size(), expectedJoker.size());
  EXPECT_EQ(Calls(joker.begin(), joker.begin() + static_cast<long>(expectedJoker.size())),
            expectedJoker);
  EXPECT_EQ(game.turn, 1) << "the turn passes on from the joker player";
  // The deal left a 13 cards and b 12, their sevens being gone. a gave up the ten and the joker, b
  // the eight and the forced nine.
  EXPECT_EQ(Hand(0).size(), 11u);
  EXPECT_EQ(Hand(1).size(), 10u);

  Moves({{1, "T23"},
         {2, "P"},
         {3, "T47"},
         {0, "T07"},
         {1, "T24"},
         {2, "P"},
         {3, "T48"},
         {0, "T08"},
         {1, "T25"}});
  mark = view.calls.size();
  Moves({{2, "P"}});  // c's fourth pass
  const Calls fourth = CallsSince(mark);
  // Two cues and the rank, then four calls for each of c's 12 remaining hearts. The second call of
  // each group is the pause, hence index 3 + 4 * k + 1.
  ASSERT_GE(fourth.size(), 3u + 12 * 4);
  EXPECT_EQ(fourth[0], "PlayCue 2");
  EXPECT_EQ(fourth[1], "PlayCue 4");
  EXPECT_EQ(fourth[2], "ShowRank 2 " + Place(4));
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(fourth[3 + 4 * k + 1], "Pause 500");
  }
  for (int code = 26; code <= 38; ++code) EXPECT_EQ(game.OnTable[static_cast<size_t>(code)], 1);
  EXPECT_EQ(game.nextBottomRank, 3);
  EXPECT_EQ(game.turn, 3);

  // c is skipped from here on. A suit continues from king to ace: b's T13 fits because the king,
  // 25, is down, and d's T39 follows T51.
  Moves({{3, "T49"}, {0, "T09"}, {1, "T13"}, {3, "T50"}, {0, "T10"}, {1, "T14"}, {3, "T51"},
         {0, "T11"}, {1, "T15"}, {3, "T39"}, {0, "T05"}, {1, "T16"}, {3, "T40"}, {0, "T04"},
         {1, "T17"}, {3, "T41"}, {0, "T03"}, {1, "T18"}, {3, "T42"}, {0, "T02"}});
  Moves({{1, "T12"}});  // b's last card
  EXPECT_EQ(game.nextTopRank, 2);
  Moves({{3, "T43"}, {0, "T00"}, {3, "T44"}});  // d finishes; the counters meet at 3

  EXPECT_EQ(Ranks(), (Calls{"ShowRank 2 " + Place(4), "ShowRank 1 " + kFirst,
                            "ShowRank 3 " + Place(2), "ShowRank 0 " + Place(3)}));
  // Ranks 1 to 4 bring 50, 10, -10 and -50 on top of the carried scores, so a in third place goes
  // from 100 to 90.
  ExpectEnd({"a", "b", "c", "d"}, {90, 30, -50, 40});
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "PlayCue 3"), 1);
}

TEST_F(Replay, JokerPlayEmptiesBothHands) {
  Seat({"a", "b", "c", "d"},
       {Concat({Range(1, 11), {22, 44, JokerCode}}), Concat({Range(13, 21), {23, 24, 25, 12}}),
        Range(26, 38), Concat({Range(39, 43), Range(45, 51), {0}})},
       {0, 0, 0, 0});
  // d's closing pass keeps the ace of clubs in hand although b's king has just made it playable;
  // the joker play below needs it there. c has used its three passes and still holds three hearts.
  Moves({{1, "T20"}, {2, "P"},   {3, "T46"}, {0, "T07"}, {1, "T21"}, {2, "P"},   {3, "T47"},
         {0, "T22"}, {1, "T23"}, {2, "P"},   {3, "T48"}, {0, "T08"}, {1, "T24"}, {2, "T33"},
         {3, "T49"}, {0, "T09"}, {1, "T25"}, {2, "T34"}, {3, "T50"}, {0, "T10"}, {1, "T13"},
         {2, "T35"}, {3, "T51"}, {0, "T11"}, {1, "T14"}, {2, "T36"}, {3, "T39"}, {0, "T05"},
         {1, "T15"}, {2, "T37"}, {3, "T40"}, {0, "T04"}, {1, "T16"}, {2, "T38"}, {3, "T41"},
         {0, "T03"}, {1, "T17"}, {2, "T26"}, {3, "T42"}, {0, "T02"}, {1, "T18"}, {2, "T27"},
         {3, "T43"}, {0, "T44"}, {1, "T12"}, {2, "T28"}, {3, "P"}});
  EXPECT_EQ(Hand(0), (std::vector<int>{1, JokerCode}));
  EXPECT_EQ(Hand(3), (std::vector<int>{0}));
  // The two of clubs with the joker forces out d's ace: both hands empty, the
  // holder of the forced card takes the better rank.
  Moves({{0, "J0001"}});
  EXPECT_EQ(Ranks(), (Calls{"ShowRank 1 " + kFirst, "ShowRank 3 " + Place(2),
                            "ShowRank 0 " + Place(3), "ShowRank 2 " + Place(4)}));
  // All started from 0, so these are the bare rank points.
  ExpectEnd({"a", "b", "c", "d"}, {-10, 50, -50, 10});
}

class ThreeSeats : public Replay {
 protected:
  // a starts (seven of diamonds) and holds the joker.
  const std::vector<std::vector<int>> hands = {
      Concat({{19, JokerCode}, Range(0, 12), Range(13, 15)}),
      Concat({Range(16, 18), Range(20, 34)}), Range(35, 51)};
};

TEST_F(ThreeSeats, FourthPassKeepsTheJokerAndLastPlayerStandingWins) {
  Seat({"a", "b", "c"}, hands, {0, 0, 0});
  ASSERT_EQ(game.turn, 0);
  // Three passes each use up the tokens without putting anyone out; the fourth does that.
  Moves({{0, "P"}, {1, "P"}, {2, "P"}, {0, "P"}, {1, "P"}, {2, "P"}, {0, "P"}, {1, "P"}, {2, "P"}});
  EXPECT_EQ((*game.players)[0].passes, 3);
  const size_t mark = view.calls.size();
  Moves({{0, "P"}});
  // The other 15 cards went to the table, and the pass count stays at 3 instead of reaching 4.
  EXPECT_EQ(Hand(0), (std::vector<int>{JokerCode}));
  EXPECT_EQ((*game.players)[0].hand[0].selected, 1) << "the joker stays raised";
  EXPECT_EQ((*game.players)[0].passes, 3);
  EXPECT_EQ(CallsSince(mark)[0], "PlayCue 2");
  EXPECT_EQ(CallsSince(mark)[1], "PlayCue 4");
  for (int code = 0; code <= 15; ++code) {
    EXPECT_EQ(game.OnTable[static_cast<size_t>(code)], 1) << code;
  }
  // b takes the next rank from the bottom, 2, and c wins without having laid a card from its hand
  // after the deal.
  Moves({{1, "P"}});  // b out too: c is the only one left
  EXPECT_EQ(Ranks(),
            (Calls{"ShowRank 0 " + Place(3), "ShowRank 1 " + Place(2), "ShowRank 2 " + kFirst}));
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "PlayCue 3"), 1);
  // With three seats the middle rank brings nothing: -50, 0 and 50.
  ExpectEnd({"a", "b", "c"}, {-50, 0, 50});
}

TEST_F(ThreeSeats, EndLineMidwayKeepsCarriedScores) {
  Seat({"a", "b", "c"}, hands, {10, -50, 0});
  Moves({{0, "P"}, {1, "P"}, {2, "T46"}});
  const size_t mark = view.calls.size();
  Send(line::End());
  // No rank points are added. Highlights are cleared at all six positions, even those without a
  // seat.
  EXPECT_EQ(CallsSince(mark),
            (Calls{"SetSeatScore 0 \"       10\"", "SetSeatScore 1 \"      -50\"",
                   "SetSeatScore 2 \"        0\"", "SetTurnHighlight 0 off",
                   "SetTurnHighlight 1 off", "SetTurnHighlight 2 off", "SetTurnHighlight 3 off",
                   "SetTurnHighlight 4 off", "SetTurnHighlight 5 off"}));
  ExpectEnd({"a", "b", "c"}, {10, -50, 0});
  // A second E after the end touches nothing.
  const size_t calls = view.calls.size();
  Send(line::End());
  // The callback appends, so a repeated end would show as six names.
  EXPECT_EQ(ends[0].names.size(), 3u);
  EXPECT_EQ(view.calls.size(), calls);
}

TEST_F(ThreeSeats, PassTokensBurnAtTheOwnPositionOnly) {
  // The fixture's copy is a's here, so a sits at position 0.
  game.ownHandle = "a";
  // Uses the fixture's Start, not Seat, which would turn this copy back into the spectator.
  Start({"a", "b", "c"}, hands);
  ASSERT_TRUE(game.IsMyMove());
  size_t mark = view.calls.size();
  Apply("P");
  Calls after = CallsSince(mark);
  EXPECT_EQ(after[0], "PlayCue 2");
  // The number is what remains after the pass: 2 of 3.
  EXPECT_EQ(after[1], "BurnPassToken 2");
  mark = view.calls.size();
  Apply("P");  // b passes: its small panel loses a token
  after = CallsSince(mark);
  EXPECT_EQ(after[1], "DrawPassTokens 1 2");
  Apply("P");
  // Back at a: the burnt token is replaced by the tokens left.
  mark = view.calls.size();
  EXPECT_TRUE(game.IsMyMove());
  Apply("P");
  Apply("P");
  Apply("P");
  after = CallsSince(mark);
  // a's second pass leaves one token. The plain redraw is searched for across all three passes, so
  // its exact place among the calls is left open.
  EXPECT_NE(std::find(after.begin(), after.end(), "DrawPassTokens 0 1"), after.end());
}

}  // namespace
}  // namespace karune::testing
