// Applies whole recorded 6-seat games on one copy with the null presentation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Main.h"
#include "game/Game.h"
#include "net/Catalogue.h"

namespace karune {
namespace {

// Plays games with random fitting moves and keeps their lines.
std::vector<std::vector<std::string>> RecordGames(int count, int seats) {
  std::vector<std::vector<std::string>> games;
  RandomSource random(2024);
  // One deck serves all the games and is shuffled again for each, starting from the order the last
  // shuffle left. With the fixed seed above, the recorded games are the same in every run.
  CardStack deck = NewDeck();
  NullPresentation none;
  for (int g = 0; g < count; ++g) {
    GameState state(none);
    std::vector<std::string> lines;
    for (int s = 0; s < seats; ++s) lines.push_back(line::Seat(s, 0, "player" + std::to_string(s)));
    deck.Shuffle(random);
    lines.push_back(line::Deal(deck));
    for (const auto& l : lines) line::ApplyGameLine(state, l);
    while (state.gameRunning) {
      // The draw leaves out the last entry of the list: with 5 moves the index is 0 to 3. A lone
      // move is taken as it is, which also keeps the modulus from being zero.
      const auto moves = state.LegalMoves();
      // Prefer cards over passes so games run their full length.
      const Move m = moves.size() > 1
                         ? moves[static_cast<size_t>(random.Next()) % (moves.size() - 1)]
                         : moves.front();
      const std::string l = line::ForMove(m);
      lines.push_back(l);
      // The state must advance by the same line that is kept, or the next legal moves would not
      // fit the recording.
      line::ApplyGameLine(state, l);
    }
    games.push_back(std::move(lines));
  }
  return games;
}

void BM_ReplaySixSeatGames(benchmark::State& st) {
  const auto games = RecordGames(64, 6);
  size_t lines = 0;
  for (const auto& g : games) lines += g.size();
  NullPresentation none;
  // One state takes every replay, so each game's own seat and deal lines have to set it up again.
  GameState state(none);
  size_t i = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    for (const auto& l : games[i]) line::ApplyGameLine(state, l);
    benchmark::DoNotOptimize(state.nextTopRank);
    i = (i + 1) % games.size();
  }
  st.counters["games/s"] =
      benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["lines/game"] = static_cast<double>(lines) / static_cast<double>(games.size());
  st.SetLabel("goal: >= 100000 games/s on one core");
  // The figure needs a plain number, so the time is taken here as well: 250,000 iterations in 2 s
  // give 125,000 games/s.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bench::Later({"game core: 6-seat games replayed on one core",
                static_cast<double>(st.iterations()) / seconds, "games/s", true, 100000, 0, ""});
}
BENCHMARK(BM_ReplaySixSeatGames);

}  // namespace
}  // namespace karune

int main(int argc, char** argv) {
  return karune::bench::RunAll(argc, argv);
}
