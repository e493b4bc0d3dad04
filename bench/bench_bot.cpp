// Computer player figures: whole 6-seat games of smart players through a host
// on loopback, and the smart strategy's strength against random players.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Figures.h"
#include "NetworkGames.h"
#include "bot/LocalGame.h"
#include "net/Catalogue.h"

namespace karune::bot {
namespace {

using Clock = std::chrono::steady_clock;

struct Strength {
  double mean = 0;
  double half = 0;  // of the 95% interval
  double msPerGame = 0;
};

// One smart seat (it moves round the table) against three random ones.
Strength SmartAgainstRandom(int games, int samples) {
  DeckSource deck(2024);
  RandomSource random(7);
  double sum = 0, squares = 0;
  const auto t0 = Clock::now();
  for (int g = 0; g < games; ++g) {
    std::vector<Strategy> seats(4, Strategy::Random);
    const int me = g % 4;
    seats[static_cast<size_t>(me)] = Strategy::Smart;
    const double p =
        PlayLocalGame(seats, deck, random, SmartSettings{samples}).points[static_cast<size_t>(me)];
    sum += p;
    squares += p * p;
  }
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  Strength s;
  s.mean = sum / games;
  const double variance = (squares - games * s.mean * s.mean) / (games - 1);
  s.half = 1.96 * std::sqrt(variance / games);
  s.msPerGame = elapsed / games;
  return s;
}

}  // namespace
}  // namespace karune::bot

int main() {
  using namespace karune::bot;
  const int defaultSamples = SmartSettings{}.samples;
  std::printf("bench_bot\n");
  std::fflush(stdout);

  struct Net {
    const char* name;
    Strategy strategy;
    int samples;
    int games;
  };
  // What the smart players' thinking adds to a game through the host; the
  // random players' games, with the goal, are bench_net's, judged there
  // against the raw relayed hop.
  const Net nets[] = {
      {"smart, no look-ahead", Strategy::Smart, 0, 1000},
      {"smart, default", Strategy::Smart, defaultSamples, 200},
  };
  for (const Net& n : nets) {
    const karune::bench::Throughput t = karune::bench::NetworkGames(n.strategy, n.samples, n.games);
    char note[96];
    std::snprintf(note, sizeof note, "(%.1f moves/game, %.0f us/move)", t.movesPerGame,
                  t.microsPerMove);
    const std::string name =
        std::string("network: 6-seat games, host + 6 ") + n.name + " bots, loopback, pauses off";
    karune::bench::PrintReference(name, t.gamesPerSecond, "games/s", 0, note);
  }

  const int games = 2000;
  for (int samples : {defaultSamples, 0}) {
    const Strength s = SmartAgainstRandom(games, samples);
    char name[96], note[96];
    std::snprintf(name, sizeof name,
                  "strength: smart (%d deals per move) vs 3 random, 4 seats, %d games", samples,
                  games);
    std::snprintf(note, sizeof note, "(95%% interval %+.1f..%+.1f, %.2f ms/game)", s.mean - s.half,
                  s.mean + s.half, s.msPerGame);
    if (samples == defaultSamples) {
      karune::bench::Print({name, s.mean, "points/game", true, 20, 1, note});
    } else {
      karune::bench::PrintReference(name, s.mean, "points/game", 1, note);
    }
  }
  return 0;
}
