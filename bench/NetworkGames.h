// Whole 6-seat games through a host and six computer players on loopback,
// each with a main thread of its own in this process.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bot/BotThread.h"
#include "net/Catalogue.h"

namespace karune::bench {

struct Throughput {
  double gamesPerSecond = 0;
  double movesPerGame = 0;
  double microsPerMove = 0;
};

// Games per second of one host (watching) and six bots, measured from the
// end of the first game to the end of the last, so logins do not count.
// The time per move is that time over the move lines (cards, jokers and
// passes) the host relayed in it: a move is one line from the mover to the
// host and out again to every copy, the next mover's choice included. The
// deals and game starts in between are a few lines a game, counted in the
// time but not as moves.
inline Throughput NetworkGames(bot::Strategy strategy, int samples, int games) {
  using Clock = std::chrono::steady_clock;
  bot::BotSettings hs;
  hs.connect = {true, "host", "", "0"};
  for (int i = 0; i < 6; ++i) hs.start.push_back("bot" + std::to_string(i));
  hs.games = games;
  hs.seed = 1;
  bot::BotThread host(hs);
  std::vector<Clock::time_point> ends;
  long moves = 0, movesAtFirstEnd = 0;
  host.On([&] {
    host.player().onResult = [&](const std::string&) {
      ends.push_back(Clock::now());
      if (ends.size() == 1) movesAtFirstEnd = moves;
    };
    host.player().afterGameLine = [&](char kind) { moves += line::IsMoveLine(kind) ? 1 : 0; };
  });
  std::string error;
  host.StartAndWait(error);
  const int port = host.On([&] { return host.player().connection().port(); });
  std::vector<std::unique_ptr<bot::BotThread>> bots;
  for (int i = 0; i < 6; ++i) {
    bot::BotSettings s;
    s.connect = {false, hs.start[static_cast<size_t>(i)], "127.0.0.1", std::to_string(port)};
    s.strategy = strategy;
    s.smart.samples = samples;
    s.seed = 100 + static_cast<uint32_t>(i);
    bots.push_back(std::make_unique<bot::BotThread>(s));
    bots.back()->StartAndWait(error);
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

}  // namespace karune::bench
