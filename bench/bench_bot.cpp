// Computer player figures: whole 6-seat games through a host and six bots on
// loopback, and the smart strategy's strength against random players.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Figures.h"
#include "bot/BotThread.h"
#include "bot/LocalGame.h"
#include "net/Catalogue.h"

namespace karune::bot {
namespace {

using Clock = std::chrono::steady_clock;

struct Throughput {
  double gamesPerSecond = 0;
  double movesPerGame = 0;
  double microsPerMove = 0;
};

// Games per second of one host (watching) and six bots, measured from the
// end of the first game to the end of the last, so logins do not count.
Throughput NetworkGames(Strategy strategy, int samples, int games) {
  BotSettings hs;
  hs.connect = {true, "host", "", "0"};
  for (int i = 0; i < 6; ++i) hs.start.push_back("bot" + std::to_string(i));
  hs.games = games;
  hs.seed = 1;
  BotThread host(hs);
  std::vector<Clock::time_point> ends;
  long moves = 0, movesAtFirstEnd = 0;
  host.On([&] {
    host.player().onResult = [&](const std::string&) {
      ends.push_back(Clock::now());
      if (ends.size() == 1) movesAtFirstEnd = moves;
    };
    host.player().afterGameLine = [&](char kind) { moves += line::IsMoveLine(kind) ? 1 : 0; };
    std::string error;
    return host.player().Start(error);
  });
  const int port = host.On([&] { return host.player().connection().port(); });
  std::vector<std::unique_ptr<BotThread>> bots;
  for (int i = 0; i < 6; ++i) {
    BotSettings s;
    s.connect = {false, hs.start[static_cast<size_t>(i)], "127.0.0.1", std::to_string(port)};
    s.strategy = strategy;
    s.smart.samples = samples;
    s.seed = 100 + static_cast<uint32_t>(i);
    bots.push_back(std::make_unique<BotThread>(s));
    bots.back()->On([&] {
      std::string error;
      return bots.back()->player().Start(error);
    });
  }
  while (!host.On([&] { return host.player().done(); }))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto times = host.On([&] { return ends; });
  const long counted = host.On([&] { return moves - movesAtFirstEnd; });
  Throughput t;
  if (times.size() < 2) return t;
  const double seconds = std::chrono::duration<double>(times.back() - times.front()).count();
  const double n = static_cast<double>(times.size() - 1);
  t.gamesPerSecond = n / seconds;
  t.movesPerGame = static_cast<double>(counted) / n;
  t.microsPerMove = seconds * 1e6 / static_cast<double>(counted);
  return t;
}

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
  // The goal is the network's: the random players take next to no time to
  // choose. The smart ones show what their thinking adds to it.
  const Net nets[] = {
      {"random", Strategy::Random, 0, 400},
      {"smart, no look-ahead", Strategy::Smart, 0, 1000},
      {"smart, default", Strategy::Smart, defaultSamples, 200},
  };
  for (const Net& n : nets) {
    // The goal's figure is the median of three runs: one run swings with
    // whatever else the machine does.
    std::vector<Throughput> runs;
    for (int r = 0; r < (n.strategy == Strategy::Random ? 3 : 1); ++r) {
      runs.push_back(NetworkGames(n.strategy, n.samples, n.games));
    }
    std::sort(runs.begin(), runs.end(), [](const Throughput& a, const Throughput& b) {
      return a.gamesPerSecond < b.gamesPerSecond;
    });
    const Throughput t = runs[runs.size() / 2];
    char note[96];
    std::snprintf(note, sizeof note, "(%.1f moves/game, %.0f us/move)", t.movesPerGame,
                  t.microsPerMove);
    const std::string name =
        std::string("network: 6-seat games, host + 6 ") + n.name + " bots, loopback, pauses off";
    if (n.strategy == Strategy::Random) {
      karune::bench::Print({name, t.gamesPerSecond, "games/s", true, 200, 0, note});
    } else {
      karune::bench::PrintReference(name, t.gamesPerSecond, "games/s", 0, note);
    }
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
