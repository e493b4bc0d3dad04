/*
 * Plays one whole game in memory: it seats the players, deals a shuffled deck, then chooses and
 * applies a move for the seat in turn until the game stops running.
 */
#include "bot/LocalGame.h"

#include <string>

namespace karune::bot {

LocalGameResult PlayLocalGame(const std::vector<Strategy>& strategies, DeckSource& deck,
                              RandomSource& random, const SmartSettings& smart,
                              const std::function<void(const GameState&, const Move&)>& onMove) {
  NullPresentation quiet;
  GameState game(quiet);
  LocalGameResult result;
  const int n = static_cast<int>(strategies.size());
  // The points come only from this callback, so they stay empty if the move guard stops the loop
  // before the game ends.
  game.onGameEnd = [&](const GameState& g) {
    for (int i = 0; i < n; ++i) result.points.push_back((*g.players)[i].score);
  };
  for (int i = 0; i < n; ++i) game.OnSeatLine(i, 0, "seat" + std::to_string(i));
  deck.deck.Shuffle(deck.random);
  std::array<int, DeckSize> codes{};
  for (int k = 0; k < DeckSize; ++k) codes[static_cast<size_t>(k)] = deck.deck[k].card;
  game.OnDealLine(codes);
  // Each game ends within 53 plays and 4 passes a seat; the guard only stops a broken rule.
  while (game.gameRunning.load() && result.moves < 1000) {
    const Move m = ChooseMove(game, strategies[static_cast<size_t>(game.turn)], random, smart);
    // Called before the move is applied, so the callback sees the state the choice was made from.
    if (onMove) onMove(game, m);
    game.ApplyMove(m);
    ++result.moves;
  }
  return result;
}

}  // namespace karune::bot
