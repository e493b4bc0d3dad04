// How a computer player picks its move. Every choice comes from the seat's
// own hand and what all seats see (table, passes, hand sizes, who is still
// playing); the other hands on this copy are never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bot/Sim.h"
#include "game/Cards.h"
#include "game/Game.h"

namespace karune::bot {

enum class Strategy { Random, Smart };

std::optional<Strategy> ParseStrategy(std::string_view name);
const char* StrategyName(Strategy s);

struct SmartSettings {
  // Deals of the unseen cards played out per candidate move; 0 uses the
  // heuristic alone. 96 takes well under a millisecond a move and is close
  // to what more deals give against random players.
  int samples = 96;
};

// The move for the seat whose turn it is (game.turn); always one of
// game.LegalMoves(). Deterministic for a given state and random state.
Move ChooseMove(const GameState& game, Strategy strategy, RandomSource& random,
                const SmartSettings& smart = {});

// What the seat to move knows: its own hand and the public state.
struct Seen {
  int n = 0;
  int me = 0;
  Mask own = 0;
  Mask table = 0;
  std::array<int, MaxSeats> count{};
  std::array<uint8_t, MaxSeats> passes{};
  std::array<uint8_t, MaxSeats> active{};
  int nextTop = 1;
  int nextBottom = 0;
  // The joker off this hand: -1 nowhere (played, or held here), a seat index
  // for a seat known to hold it (one knocked out keeps it), or MaxSeats for
  // some seat still playing.
  int jokerAt = -1;

  static Seen From(const GameState& game);
  static Seen From(const SimGame& game, int seat);
};

// A random game consistent with what the seat has seen: the unseen cards
// (and the joker if it is out there) dealt to the other seats by hand size.
SimGame Determinize(const Seen& seen, FastRandom& rng);

// What every seat does in a playout: a uniform choice, as the random
// strategy makes it. Reads only the mover's own hand and public state.
SimMove PlayoutMove(const SimGame& g, FastRandom& rng);
// The smart move without search: the move that leaves the best hand by a
// few weighed features (cards left, how much of it waits on others' cards,
// others' cards only this hand holds back, what is playable for whom, the
// joker), or a pass when holding on is worth more than a pass costs.
SimMove HeuristicMove(const SimGame& g);

}  // namespace karune::bot
