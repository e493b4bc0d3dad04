// A game on one copy, fed lines as the host would relay them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Game.h"
#include "net/Catalogue.h"
#include "support/Deals.h"

namespace karune::testing {

class GameFixture : public ::testing::Test {
 protected:
  RecordingPresentation view;
  GameState game{view};

  void Apply(const std::string& l) { line::ApplyGameLine(game, l); }

  // Seats the handles with the given carried-in scores and deals the hands.
  void Start(const std::vector<std::string>& handles, const std::vector<std::vector<int>>& hands,
             const std::vector<int>& scores = {}) {
    for (size_t i = 0; i < handles.size(); ++i) {
      Apply(line::Seat(static_cast<int>(i), scores.empty() ? 0 : scores[i], handles[i]));
    }
    Apply(DealLine(DeckFromHands(hands)));
  }

  // Applies a line that the given seat sends, checking that it is that seat's turn.
  void Step(int seat, const std::string& l) {
    ASSERT_TRUE(game.gameRunning) << "no game for " << l;
    ASSERT_EQ(game.turn, seat) << "before " << l;
    Apply(l);
  }

  std::vector<int> Hand(int seat) const {
    std::vector<int> v;
    const CardStack& h = (*game.players)[seat].hand;
    for (int i = 0; i < h.count; ++i) v.push_back(h[i].card);
    return v;
  }

  // Calls recorded since the given mark.
  std::vector<std::string> CallsSince(size_t mark) const {
    return {view.calls.begin() + static_cast<long>(mark), view.calls.end()};
  }
};

}  // namespace karune::testing
