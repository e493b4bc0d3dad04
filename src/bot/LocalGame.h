// Whole games on one GameState with no network: every seat's move chosen in
// turn. For the strength figures and the tests of the strategies.
#pragma once

#include <functional>
#include <vector>

#include "bot/Strategy.h"
#include "game/Cards.h"
#include "game/Game.h"

namespace karune::bot {

struct LocalGameResult {
  std::vector<int32_t> points;  // by seat
  int moves = 0;
};

// Seat i plays strategies[i] (3 to 6 seats); the deck is shuffled first, as
// the host does. onMove sees each chosen move before it is applied.
LocalGameResult PlayLocalGame(
    const std::vector<Strategy>& strategies, DeckSource& deck, RandomSource& random,
    const SmartSettings& smart = {},
    const std::function<void(const GameState&, const Move&)>& onMove = {});

}  // namespace karune::bot
