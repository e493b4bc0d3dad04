// What a copy tells of the game it applies: the events beside the drawing,
// in the order of the presentation calls, and the standing they carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GameFixture.h"

namespace karune::testing {
namespace {

using Texts = std::vector<std::string>;

// One short text per event; turns are left to their own test.
std::string Brief(const GameEvent& e) {
  const std::string n = e.name;
  switch (e.kind) {
    case GameEvent::GameStarted:
      return "start " + n;
    case GameEvent::Turn:
      return "turn " + n + (e.own ? " own" : "");
    case GameEvent::Pass:
      return "pass " + n + " " + std::to_string(e.tokensLeft);
    case GameEvent::Joker:
      return "joker " + n + " " + std::to_string(e.card) + " forces " + std::to_string(e.forced) +
             " from " + e.otherName;
    case GameEvent::Finished:
      return std::string(e.lastLeft ? "last " : "finish ") + n + " " + std::to_string(e.rank) +
             " " + std::to_string(e.points);
    case GameEvent::Eliminated:
      return "out " + n + " " + std::to_string(e.rank) + " " + std::to_string(e.points);
    case GameEvent::GameEnded:
      return e.result.stopped ? "stopped" : "ended";
    case GameEvent::StandIn:
      return "standin";
  }
  return "?";
}

// a starts (seven of diamonds) and holds the joker.
const std::vector<std::vector<int>> kThreeHands = {
    Concat({{19, JokerCode}, Range(0, 12), Range(13, 15)}), Concat({Range(16, 18), Range(20, 34)}),
    Range(35, 51)};

class Events : public GameFixture {
 protected:
  RecordingEvents told;
  void SetUp() override {
    game.events = &told;
    game.ownHandle = "a";
  }
  Texts Told(bool turns = false) const {
    Texts t;
    for (const GameEvent& e : told.events)
      if (turns || e.kind != GameEvent::Turn) t.push_back(Brief(e));
    return t;
  }
  void Moves(std::initializer_list<std::pair<int, const char*>> moves) {
    for (const auto& [seat, l] : moves) Step(seat, l);
  }
};

TEST_F(Events, AFourSeatGameIsToldMoveByMove) {
  // a: clubs but the king, the diamond ten, the joker. b: diamonds but the
  // ten, the club king. c: hearts. d: spades.
  Start({"a", "b", "c", "d"},
        {Concat({Range(0, 11), {22, JokerCode}}), Concat({Range(13, 21), {23, 24, 25, 12}}),
         Range(26, 38), Range(39, 51)},
        {100, -20, 0, 30});
  ASSERT_EQ(Told(), Texts{"start b"});
  const GameResult seating = told.events[0].result;
  EXPECT_EQ(seating.seats.size(), 4u);
  EXPECT_EQ(seating.seats[0], (SeatResult{"a", 100, 100, 0}));
  EXPECT_EQ(seating.seats[3], (SeatResult{"d", 30, 30, 0}));

  Moves({{1, "T20"},
         {2, "P"},
         {3, "T46"},
         {0, "J2122"},
         {1, "T23"},
         {2, "P"},
         {3, "T47"},
         {0, "T07"},
         {1, "T24"},
         {2, "P"},
         {3, "T48"},
         {0, "T08"},
         {1, "T25"},
         {2, "P"}});
  Moves({{3, "T49"}, {0, "T09"}, {1, "T13"}, {3, "T50"}, {0, "T10"}, {1, "T14"},
         {3, "T51"}, {0, "T11"}, {1, "T15"}, {3, "T39"}, {0, "T05"}, {1, "T16"},
         {3, "T40"}, {0, "T04"}, {1, "T17"}, {3, "T41"}, {0, "T03"}, {1, "T18"},
         {3, "T42"}, {0, "T02"}, {1, "T12"}, {3, "T43"}, {0, "T00"}, {3, "T44"}});
  EXPECT_EQ(Told(),
            (Texts{"start b", "pass c 2", "joker a 22 forces 21 from b", "pass c 1", "pass c 0",
                   "out c 4 -50", "finish b 1 50", "finish d 2 10", "last a 3 -10", "ended"}));
  const GameResult end = told.events.back().result;
  EXPECT_EQ(end.seats,
            (std::vector<SeatResult>{
                {"a", 100, 90, 3}, {"b", -20, 30, 1}, {"c", 0, -50, 4}, {"d", 30, 40, 2}}));
  EXPECT_FALSE(end.stopped);
}

TEST_F(Events, TurnsFollowTheHighlightAndSayWhoseMoveIsOwn) {
  Start({"a", "b", "c"}, kThreeHands);
  Moves({{0, "P"}, {1, "P"}});
  EXPECT_EQ(Told(true),
            (Texts{"start a", "turn a own", "pass a 2", "turn b", "pass b 2", "turn c"}));
  // The turn is told after its highlight, so a window shows both at once.
  ASSERT_FALSE(view.calls.empty());
  EXPECT_EQ(view.calls.back(), "SetTurnHighlight 1 off");
}

TEST_F(Events, AnEndLineMidwayIsToldAsStoppedAndClearsTheTurn) {
  Start({"a", "b", "c"}, kThreeHands, {10, -50, 0});
  Moves({{0, "P"}});
  const size_t mark = view.calls.size();
  Apply(line::End());
  const auto calls = CallsSince(mark);
  for (int p = 0; p < MaxSeats; ++p) {
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "SetTurnHighlight " + std::to_string(p) + " off"),
        calls.end())
        << p;
  }
  ASSERT_EQ(Told().back(), "stopped");
  EXPECT_EQ(told.events.back().result.seats,
            (std::vector<SeatResult>{{"a", 10, 10, 0}, {"b", -50, -50, 0}, {"c", 0, 0, 0}}));
  // A second E tells nothing.
  const size_t count = told.events.size();
  Apply(line::End());
  EXPECT_EQ(told.events.size(), count);
}

}  // namespace
}  // namespace karune::testing
