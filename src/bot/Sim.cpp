/*
 * Plays games forward on bit masks instead of full game objects. A card is bit suit * 13 + rank,
 * so each suit's table state is a 13-bit pattern that indexes a precomputed list of plain and
 * joker moves. SimGame::From takes a snapshot of a running game; Apply then advances it, handing
 * out finishing ranks from both ends until one is left. Apply does not check legality, so moves
 * must come from the move finders or a pass.
 */
#include "bot/Sim.h"

#include <vector>

#include "game/Table.h"

namespace karune::bot {

namespace {

// Asks TestPlay about all 8192 patterns of one suit once, so that later lookups follow the same
// rules as the real game.
std::vector<SuitMoves> BuildSuitMoves() {
  std::vector<SuitMoves> out(1u << 13);
  for (uint32_t p = 0; p < out.size(); ++p) {
    TableFlags t{};
    for (int r = 0; r < 13; ++r) t[static_cast<size_t>(r)] = (p >> r) & 1u;
    SuitMoves& m = out[p];
    int k = 0;
    for (int r = 0; r < 13; ++r) {
      if ((p >> r) & 1u) continue;  // on the table: never in a hand
      if (TestPlay(t, r, r) == 0) m.plain = static_cast<uint16_t>(m.plain | (1u << r));
      const int forced = TestPlay(t, r, JokerCode);
      // A forced card on the table (the seven as "none") can never be taken.
      if (forced >= 0 && !((p >> forced) & 1u) && k < 2) {
        m.jokerOwn[k] = static_cast<int8_t>(r);
        m.jokerForced[k] = static_cast<int8_t>(forced);
        ++k;
      }
    }
  }
  return out;
}

}  // namespace

const SuitMoves& SuitMovesFor(uint16_t pattern) {
  static const std::vector<SuitMoves> table = BuildSuitMoves();
  return table[pattern & 0x1fffu];
}

Mask PlayableCards(Mask table, Mask hand) {
  Mask playable = 0;
  for (int s = 0; s < 4; ++s) {
    // The suit's ranks move to their place in the full mask: rank 5 of suit 2 becomes bit 31.
    playable |= Mask{SuitMovesFor(SuitPattern(table, s)).plain} << (13 * s);
  }
  return playable & hand & CardsMask;
}

JokerPlays JokerPlaysFor(Mask table, Mask hand) {
  JokerPlays out;
  if (!(hand & JokerMask)) return out;
  for (int s = 0; s < 4; ++s) {
    const SuitMoves& m = SuitMovesFor(SuitPattern(table, s));
    for (int k = 0; k < 2; ++k) {
      if (m.jokerOwn[k] < 0) continue;
      const int own = s * 13 + m.jokerOwn[k];
      const int forced = s * 13 + m.jokerForced[k];
      // The player must hold the card played beside the joker, and the forced card must not be in
      // the same hand.
      if ((hand & Bit(own)) && !(hand & Bit(forced))) {
        out.moves[static_cast<size_t>(out.count++)] =
            SimMove{Move::Joker, static_cast<int8_t>(own), static_cast<int8_t>(forced)};
      }
    }
  }
  return out;
}

SimGame SimGame::From(const GameState& game) {
  SimGame g;
  // Without a running game the result is marked over, which makes Apply do nothing.
  if (!game.players || !game.gameRunning.load()) {
    g.over = true;
    return g;
  }
  const CardPlayer& ps = *game.players;
  g.n = ps.count;
  for (int c = 0; c < CardCount; ++c) {
    if (game.OnTable[static_cast<size_t>(c)]) g.table |= Bit(c);
  }
  for (int i = 0; i < g.n; ++i) {
    const type_player& p = ps[i];
    const auto s = static_cast<size_t>(i);
    for (int e = 0; e < p.hand.count; ++e) {
      const int c = p.hand[e].card;
      g.hand[s] |= IsJoker(c) ? JokerMask : Bit(c);
    }
    g.passes[s] = static_cast<uint8_t>(p.passes);
    g.active[s] = p.active;
  }
  g.turn = game.turn;
  g.nextTop = game.nextTopRank;
  g.nextBottom = game.nextBottomRank;
  return g;
}

void SimGame::AwardTop(int seat) {
  const auto s = static_cast<size_t>(seat);
  active[s] = 0;
  points[s] += RankPoints(n, nextTop);
  ++nextTop;
}

void SimGame::AwardLast() {
  for (int i = 0; i < n; ++i) {
    const auto s = static_cast<size_t>(i);
    if (active[s]) {
      active[s] = 0;
      points[s] += RankPoints(n, nextTop);
      break;
    }
  }
  over = true;
}

// The seat takes the worst rank still free, and its cards go to the table, where they count as
// played for everyone.
void SimGame::Eliminate(int seat) {
  const auto s = static_cast<size_t>(seat);
  table |= hand[s] & CardsMask;
  hand[s] &= JokerMask;  // the joker stays in the hand
  active[s] = 0;
  points[s] += RankPoints(n, nextBottom);
  --nextBottom;
}

void SimGame::Advance() {
  for (int step = 0; step < n; ++step) {
    turn = (turn + 1) % n;
    if (active[static_cast<size_t>(turn)]) return;
  }
}

// Equal ends mean a single rank is left, which goes to the seat still active.
void SimGame::Finish() {
  if (nextTop == nextBottom) {
    AwardLast();
  } else {
    Advance();
  }
}

void SimGame::Apply(SimMove m) {
  if (over) return;
  const auto t = static_cast<size_t>(turn);
  switch (m.kind) {
    case Move::Play:
      hand[t] &= ~Bit(m.card);
      table |= Bit(m.card);
      if (hand[t] == 0) AwardTop(turn);
      Finish();
      return;
    case Move::Joker: {
      hand[t] &= ~(JokerMask | Bit(m.card));
      table |= Bit(m.card) | Bit(m.forced);
      int holder = -1;
      for (int i = 0; i < n; ++i) {
        if (i != turn && (hand[static_cast<size_t>(i)] & Bit(m.forced))) {
          holder = i;
          break;
        }
      }
      if (holder >= 0) {
        hand[static_cast<size_t>(holder)] &= ~Bit(m.forced);
        // The holder is ranked before the mover: if both hands empty with nextTop at 2, the holder
        // gets 2 and the mover 3.
        if (hand[static_cast<size_t>(holder)] == 0) AwardTop(holder);
        if (nextTop == nextBottom) {
          AwardLast();
          return;
        }
      }
      if (hand[t] == 0) AwardTop(turn);
      Finish();
      return;
    }
    case Move::Pass:
      // Three passes are only counted; the fourth eliminates the seat.
      if (passes[t] < 3) {
        ++passes[t];
      } else {
        Eliminate(turn);
      }
      Finish();
      return;
  }
}

}  // namespace karune::bot
