// A compact copy of one game for the computer player's look-ahead: hands and
// table as bit masks, the same moves, ranks and points as GameState, none of
// the presentation. Playouts run it thousands of times per decision.
#pragma once

#include <array>
#include <cstdint>

#include "game/Cards.h"
#include "game/Game.h"
#include "game/Players.h"

namespace karune::bot {

// Bit suit * 13 + rank for each card, JokerBit for the joker.
using Mask = uint64_t;
inline constexpr int JokerBit = 52;
inline constexpr Mask JokerMask = Mask{1} << JokerBit;
inline constexpr Mask CardsMask = (Mask{1} << CardCount) - 1;
inline constexpr Mask Bit(int card) {
  return Mask{1} << card;
}

// What TestPlay says about one suit, for every pattern of its cards on the
// table (bit = rank). Built from TestPlay itself, so the two cannot disagree.
struct SuitMoves {
  uint16_t plain = 0;                // ranks playable now
  int8_t jokerOwn[2] = {-1, -1};     // ranks a joker play may put down...
  int8_t jokerForced[2] = {-1, -1};  // ...and the rank it forces out
};
const SuitMoves& SuitMovesFor(uint16_t pattern);

inline uint16_t SuitPattern(Mask table, int suit) {
  return static_cast<uint16_t>((table >> (13 * suit)) & 0x1fff);
}

// splitmix64: the look-ahead needs many more draws than RandomSource gives well.
class FastRandom {
 public:
  explicit FastRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // 0 .. bound-1
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(((Next() >> 32) * bound) >> 32); }

 private:
  uint64_t state_;
};

struct SimMove {
  Move::Kind kind = Move::Pass;
  int8_t card = 0;    // Play: the card; Joker: the own card
  int8_t forced = 0;  // Joker: the card forced out
  bool operator==(const SimMove&) const = default;
};

inline Move ToMove(SimMove m) {
  return Move{m.kind, m.card, m.forced};
}
inline SimMove FromMove(const Move& m) {
  return SimMove{m.kind, static_cast<int8_t>(m.card), static_cast<int8_t>(m.forced)};
}

// Plain plays of a hand on a table, as a mask of cards.
Mask PlayableCards(Mask table, Mask hand);

// At most 8 joker plays exist (two per suit).
struct JokerPlays {
  int count = 0;
  std::array<SimMove, 8> moves{};
};
// Joker plays for a hand that holds the joker: the forced card must not be in
// the hand itself (everything off the table and out of it is in another hand).
JokerPlays JokerPlaysFor(Mask table, Mask hand);

struct SimGame {
  int n = 0;
  std::array<Mask, MaxSeats> hand{};
  Mask table = 0;
  std::array<uint8_t, MaxSeats> passes{};
  std::array<uint8_t, MaxSeats> active{};
  std::array<int32_t, MaxSeats> points{};  // this game's points so far
  int turn = 0;
  int nextTop = 1;
  int nextBottom = 0;
  bool over = false;

  // The running game of a GameState, every hand included (tests and the
  // in-process benchmark; a player's own view is built elsewhere).
  static SimGame From(const GameState& game);

  // Applies a move of the seat to move, as the line handlers would.
  void Apply(SimMove m);

  int Count(int seat) const { return __builtin_popcountll(hand[static_cast<size_t>(seat)]); }

 private:
  void AwardTop(int seat);
  void AwardLast();
  void Eliminate(int seat);
  void Advance();
  // The shared end of a move: the last rank when the counters meet, else the turn passes.
  void Finish();
};

}  // namespace karune::bot
