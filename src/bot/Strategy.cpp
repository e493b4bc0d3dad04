#include "bot/Strategy.h"

#include <algorithm>
#include <vector>

namespace karune::bot {

std::optional<Strategy> ParseStrategy(std::string_view name) {
  if (name == "random") return Strategy::Random;
  if (name == "smart") return Strategy::Smart;
  return std::nullopt;
}

const char* StrategyName(Strategy s) {
  return s == Strategy::Random ? "random" : "smart";
}

namespace {

Mask HandMask(const CardStack& hand) {
  Mask m = 0;
  for (int e = 0; e < hand.count; ++e) {
    const int c = hand[e].card;
    m |= IsJoker(c) ? JokerMask : Bit(c);
  }
  return m;
}

int Popcount(Mask m) {
  return __builtin_popcountll(m);
}

}  // namespace

Seen Seen::From(const GameState& game) {
  Seen s;
  if (!game.players) return s;
  const CardPlayer& ps = *game.players;
  s.n = ps.count;
  s.me = game.turn;
  for (int c = 0; c < CardCount; ++c) {
    if (game.OnTable[static_cast<size_t>(c)]) s.table |= Bit(c);
  }
  for (int i = 0; i < s.n; ++i) {
    const auto k = static_cast<size_t>(i);
    s.count[k] = ps[i].hand.count;
    s.passes[k] = static_cast<uint8_t>(ps[i].passes);
    s.active[k] = ps[i].active;
  }
  s.own = HandMask(ps[s.me].hand);
  s.nextTop = game.nextTopRank;
  s.nextBottom = game.nextBottomRank;
  // Where the joker is follows from the hand sizes alone.
  int others = 0;
  for (int i = 0; i < s.n; ++i) {
    if (i != s.me) others += s.count[static_cast<size_t>(i)];
  }
  const int unseen = CardCount - Popcount(s.table) - Popcount(s.own & CardsMask);
  if (!(s.own & JokerMask) && others > unseen) {
    s.jokerAt = MaxSeats;
    for (int i = 0; i < s.n; ++i) {
      const auto k = static_cast<size_t>(i);
      if (i != s.me && !s.active[k] && s.count[k] == 1) s.jokerAt = i;
    }
  }
  return s;
}

Seen Seen::From(const SimGame& g, int seat) {
  Seen s;
  s.n = g.n;
  s.me = seat;
  s.own = g.hand[static_cast<size_t>(seat)];
  s.table = g.table;
  for (int i = 0; i < g.n; ++i) {
    const auto k = static_cast<size_t>(i);
    s.count[k] = g.Count(i);
    s.passes[k] = g.passes[k];
    s.active[k] = g.active[k];
    if (i != seat && (g.hand[k] & JokerMask)) s.jokerAt = g.active[k] ? MaxSeats : i;
  }
  s.nextTop = g.nextTop;
  s.nextBottom = g.nextBottom;
  return s;
}

SimGame Determinize(const Seen& seen, FastRandom& rng) {
  SimGame g;
  g.n = seen.n;
  g.table = seen.table;
  g.turn = seen.me;
  g.nextTop = seen.nextTop;
  g.nextBottom = seen.nextBottom;
  std::array<int8_t, DeckSize> pool{};
  int size = 0;
  const Mask unseen = CardsMask & ~seen.table & ~seen.own;
  for (Mask m = unseen; m; m &= m - 1)
    pool[static_cast<size_t>(size++)] = static_cast<int8_t>(__builtin_ctzll(m));
  if (seen.jokerAt == MaxSeats) pool[static_cast<size_t>(size++)] = JokerBit;
  for (int i = size - 1; i > 0; --i) {
    const auto j = rng.Below(static_cast<uint32_t>(i + 1));
    std::swap(pool[static_cast<size_t>(i)], pool[j]);
  }
  int next = 0;
  for (int i = 0; i < seen.n; ++i) {
    const auto k = static_cast<size_t>(i);
    g.passes[k] = seen.passes[k];
    g.active[k] = seen.active[k];
    if (i == seen.me) {
      g.hand[k] = seen.own;
    } else if (seen.active[k]) {
      for (int c = 0; c < seen.count[k] && next < size; ++c) {
        g.hand[k] |= Mask{1} << pool[static_cast<size_t>(next++)];
      }
    } else if (seen.jokerAt == i) {
      g.hand[k] = JokerMask;
    }
  }
  return g;
}

namespace {

// ---- random ----

Move ChooseRandom(const GameState& game, RandomSource& random) {
  std::vector<Move> moves = game.LegalMoves();
  const bool lastPass = (*game.players)[game.turn].passes >= 3;
  if (lastPass && moves.size() > 1) moves.pop_back();  // the pass is last
  return moves[static_cast<size_t>(random.Next()) % moves.size()];
}

// ---- the heuristic ----

// The cards of a suit not yet out, in the order the suit can be built: eight
// up to king, then ace up to six. The head (upper side) can be played while
// the lower side has a gap, the tail while the upper side has one; once one
// side is complete the suit goes on from the far end only.
struct SuitLine {
  std::array<int8_t, 12> rank{};
  int len = 0;
  bool headOpen = false;
  bool tailOpen = false;
};

SuitLine LineOf(uint16_t pattern) {
  SuitLine l;
  bool upper = false, lower = false;
  for (int r = 7; r <= 12; ++r) {
    if (!((pattern >> r) & 1u)) {
      l.rank[static_cast<size_t>(l.len++)] = static_cast<int8_t>(r);
      upper = true;
    }
  }
  for (int r = 0; r <= 5; ++r) {
    if (!((pattern >> r) & 1u)) {
      l.rank[static_cast<size_t>(l.len++)] = static_cast<int8_t>(r);
      lower = true;
    }
  }
  l.headOpen = lower;
  l.tailOpen = upper;
  return l;
}

struct Features {
  int cards = 0;       // own cards, the joker included
  int dependency = 0;  // others' cards that must go before each own card, summed (capped)
  int frozen = 0;      // others' cards that only own cards keep back
  int ownPlayable = 0;
  int oppPlayable = 0;
};

Features Measure(Mask table, Mask hand) {
  Features f;
  f.cards = Popcount(hand);
  for (int s = 0; s < 4; ++s) {
    const uint16_t p = SuitPattern(table, s);
    const SuitLine l = LineOf(p);
    if (l.len == 0) continue;
    const auto own = static_cast<uint16_t>((hand >> (13 * s)) & 0x1fff);
    const auto mine = [&](int i) { return ((own >> l.rank[static_cast<size_t>(i)]) & 1u) != 0; };
    // Counts along the line before each position.
    std::array<int8_t, 13> ownBefore{}, oppBefore{};
    for (int i = 0; i < l.len; ++i) {
      const auto k = static_cast<size_t>(i);
      ownBefore[k + 1] = static_cast<int8_t>(ownBefore[k] + (mine(i) ? 1 : 0));
      oppBefore[k + 1] = static_cast<int8_t>(oppBefore[k] + (mine(i) ? 0 : 1));
    }
    const int ownAll = ownBefore[static_cast<size_t>(l.len)];
    const int oppAll = oppBefore[static_cast<size_t>(l.len)];
    constexpr int kClosed = 99;
    for (int i = 0; i < l.len; ++i) {
      const auto k = static_cast<size_t>(i);
      if (mine(i)) {
        const int viaHead = l.headOpen ? oppBefore[k] : kClosed;
        const int viaTail = l.tailOpen ? oppAll - oppBefore[k + 1] : kClosed;
        f.dependency += std::min(std::min(viaHead, viaTail), 3);
      } else {
        const int viaHead = l.headOpen ? ownBefore[k] : kClosed;
        const int viaTail = l.tailOpen ? ownAll - ownBefore[k + 1] : kClosed;
        if (std::min(viaHead, viaTail) > 0) ++f.frozen;
      }
    }
    const uint16_t playable = SuitMovesFor(p).plain;
    f.ownPlayable += __builtin_popcount(playable & own);
    f.oppPlayable += __builtin_popcount(playable & ~own & 0x1fff);
  }
  return f;
}

// pressure: how close the others are to their fourth pass, 0..1; a card
// they cannot reach is worth more the fewer passes they have left.
double Value(const Features& f, bool joker, double pressure) {
  double v = -10.0 * f.cards - 3.0 * f.dependency + (1.5 + 1.5 * pressure) * f.frozen +
             1.0 * f.ownPlayable - 2.0 * f.oppPlayable;
  if (f.oppPlayable == 0) v += 3.0;
  if (joker) {
    const int others = f.cards - 1;
    if (others == 0) return -1e6;  // a lone joker can never be played
    // Kept, it breaks a stop later; but it needs a card to go out with.
    v += others <= 2 ? -6.0 * (3 - others) : 20.0;
  }
  if (f.cards == 0) v += 1000.0;
  return v;
}

double Pressure(const SimGame& g, int me) {
  int seats = 0, used = 0;
  for (int i = 0; i < g.n; ++i) {
    const auto k = static_cast<size_t>(i);
    if (i == me || !g.active[k]) continue;
    ++seats;
    used += g.passes[k];
  }
  return seats ? used / (3.0 * seats) : 0.0;
}

double MoveValue(const SimGame& g, SimMove m, double pressure) {
  Mask table = g.table;
  Mask hand = g.hand[static_cast<size_t>(g.turn)];
  if (m.kind == Move::Play) {
    table |= Bit(m.card);
    hand &= ~Bit(m.card);
  } else {
    table |= Bit(m.card) | Bit(m.forced);
    hand &= ~(Bit(m.card) | JokerMask);
  }
  return Value(Measure(table, hand & CardsMask), (hand & JokerMask) != 0, pressure);
}

// What a pass costs by the passes already used: the last ones are worth keeping.
constexpr double kPassCost[3] = {6.0, 10.0, 22.0};

// Every move but the pass, for the seat to move.
struct MoveList {
  int count = 0;
  std::array<SimMove, 24> moves{};
};

MoveList NonPassMoves(const SimGame& g) {
  MoveList out;
  const Mask hand = g.hand[static_cast<size_t>(g.turn)];
  for (Mask m = PlayableCards(g.table, hand); m; m &= m - 1) {
    out.moves[static_cast<size_t>(out.count++)] =
        SimMove{Move::Play, static_cast<int8_t>(__builtin_ctzll(m)), 0};
  }
  const JokerPlays jp = JokerPlaysFor(g.table, hand);
  for (int i = 0; i < jp.count; ++i)
    out.moves[static_cast<size_t>(out.count++)] = jp.moves[static_cast<size_t>(i)];
  return out;
}

}  // namespace

SimMove HeuristicMove(const SimGame& g) {
  const auto me = static_cast<size_t>(g.turn);
  const MoveList list = NonPassMoves(g);
  if (list.count == 0) return SimMove{};
  const double pressure = Pressure(g, g.turn);
  SimMove best = list.moves[0];
  double bestValue = MoveValue(g, best, pressure);
  for (int i = 1; i < list.count; ++i) {
    const double v = MoveValue(g, list.moves[static_cast<size_t>(i)], pressure);
    if (v > bestValue) {
      best = list.moves[static_cast<size_t>(i)];
      bestValue = v;
    }
  }
  if (g.passes[me] < 3) {
    const Mask hand = g.hand[me];
    const double stay =
        Value(Measure(g.table, hand & CardsMask), (hand & JokerMask) != 0, pressure) -
        kPassCost[g.passes[me]];
    if (stay > bestValue) return SimMove{};
  }
  return best;
}

SimMove PlayoutMove(const SimGame& g, FastRandom& rng) {
  // As the random strategy plays: any move, the pass while passes are left.
  // Tried against heuristic playouts, it judged moves as well or better and
  // costs less.
  const MoveList list = NonPassMoves(g);
  const bool pass = g.passes[static_cast<size_t>(g.turn)] < 3 || list.count == 0;
  const uint32_t k = rng.Below(static_cast<uint32_t>(list.count + (pass ? 1 : 0)));
  return k < static_cast<uint32_t>(list.count) ? list.moves[k] : SimMove{};
}

namespace {

int32_t Playout(SimGame g, int me, FastRandom& rng) {
  // A game ends within 53 plays and 4 passes a seat; the guard only stops a broken rule.
  for (int guard = 0; !g.over && guard < 400; ++guard) g.Apply(PlayoutMove(g, rng));
  return g.points[static_cast<size_t>(me)];
}

Move ChooseSmart(const GameState& game, RandomSource& random, const SmartSettings& settings) {
  const std::vector<Move> legal = game.LegalMoves();
  const int me = game.turn;
  const bool lastPass = (*game.players)[me].passes >= 3;
  std::vector<Move> candidates;
  for (const Move& m : legal) {
    if (m.kind == Move::Pass && lastPass && legal.size() > 1) continue;
    candidates.push_back(m);
  }
  if (candidates.size() == 1) return candidates.front();

  // The look-ahead's seed comes from the game's generator: the same state and
  // seed give the same move.
  uint64_t seed = 0;
  for (int i = 0; i < 4; ++i) seed = (seed << 15) ^ static_cast<uint64_t>(random.Next());
  FastRandom rng(seed);
  const Seen seen = Seen::From(game);

  // The heuristic may judge on any consistent deal: it reads only its own hand.
  Move preferred = ToMove(HeuristicMove(Determinize(seen, rng)));
  if (std::find(candidates.begin(), candidates.end(), preferred) == candidates.end()) {
    preferred = candidates.front();
  }
  if (settings.samples <= 0) return preferred;

  std::vector<int64_t> total(candidates.size(), 0);
  for (int k = 0; k < settings.samples; ++k) {
    const SimGame deal = Determinize(seen, rng);
    const uint64_t playoutSeed = rng.Next();
    for (size_t c = 0; c < candidates.size(); ++c) {
      SimGame g = deal;
      g.Apply(FromMove(candidates[c]));
      // The same playout noise for every candidate: only the move differs.
      FastRandom noise(playoutSeed);
      total[c] += Playout(g, me, noise);
    }
  }
  // Ties go to the heuristic's choice.
  size_t best = static_cast<size_t>(std::find(candidates.begin(), candidates.end(), preferred) -
                                    candidates.begin());
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (total[c] > total[best]) best = c;
  }
  return candidates[best];
}

}  // namespace

Move ChooseMove(const GameState& game, Strategy strategy, RandomSource& random,
                const SmartSettings& smart) {
  if (!game.players || !game.gameRunning.load()) return Move{};
  if (strategy == Strategy::Random) return ChooseRandom(game, random);
  return ChooseSmart(game, random, smart);
}

}  // namespace karune::bot
