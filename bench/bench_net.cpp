// Network figures on loopback: a move in a 6-seat game of computer players
// and chat fan-out at a steady rate, each against the raw relayed hop measured
// in between (loopback_hop.cpp), so that a loaded machine moves both sides of
// the ratio; a move's round trip with six users, and a chat burst to 64 users.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Main.h"
#include "NetworkGames.h"
#include "RawHop.h"
#include "client/Guesunit.h"
#include "handover/MainThread.h"
#include "net/Catalogue.h"
#include "net/Socktcp.h"

namespace karune {
namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// One copy with its own main thread, playing the first fitting move on its
// turn and timing each move from sending it to applying its relay.
class TimedCopy : public ClientView {
 public:
  explicit TimedCopy(uint32_t seed) : deck_(seed) {
    std::promise<void> bound;
    loop_ = std::thread([&] {
      main.Bind();
      bound.set_value();
      main.Run();
    });
    bound.get_future().wait();
    main.RunAndWait(
        [&] { client = std::make_unique<ClientConnection>(main, game, registry, *this, deck_); });
    game.onGameEnd = [this](const GameState&) { ++games; };
  }
  ~TimedCopy() override {
    main.RunAndWait([&] { client.reset(); });
    main.Quit();
    loop_.join();
  }
  void GameLineApplied(char) override {
    if (sentAt_) {
      roundTrips.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - *sentAt_).count());
      sentAt_.reset();
    }
    if (!game.IsMyMove()) return;
    const Move m = game.LegalMoves().front();
    sentAt_ = Clock::now();
    client->SendToHost(line::ForMove(m));
    game.local.moveSent = 1;
  }

  QueueMainThread main;
  NullPresentation view;
  GameState game{view};
  UserCTL registry;
  std::unique_ptr<ClientConnection> client;
  std::vector<double> roundTrips;  // main thread
  std::atomic<int> games{0};

 private:
  DeckSource deck_;
  std::thread loop_;
  std::optional<Clock::time_point> sentAt_;
};

void BM_MoveRoundTripSixUsers(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<std::unique_ptr<TimedCopy>> copies;
    std::vector<std::string> handles;
    for (int i = 0; i < 6; ++i) {
      copies.push_back(std::make_unique<TimedCopy>(100 + i));
      handles.push_back("p" + std::to_string(i));
    }
    std::string error;
    copies[0]->main.RunAndWait([&] {
      copies[0]->client->StartConnection({true, handles[0], "", "0"}, error);
    });
    const int port = copies[0]->client->port();
    for (int i = 1; i < 6; ++i) {
      copies[static_cast<size_t>(i)]->main.RunAndWait([&] {
        copies[static_cast<size_t>(i)]->client->StartConnection(
            {false, handles[static_cast<size_t>(i)], "127.0.0.1", std::to_string(port)}, error);
      });
    }
    while (copies[0]->main.IsMainThread() || [&] {
      size_t n = 0;
      copies[0]->main.RunAndWait([&] { n = copies[0]->client->lobby().users.size(); });
      return n;
    }() < 6) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    constexpr int kGames = 20;
    for (int g = 0; g < kGames; ++g) {
      copies[0]->main.RunAndWait([&] { copies[0]->client->StartGame(handles); });
      while (copies[0]->games.load() <= g)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<double> all;
    for (auto& c : copies) {
      c->main.RunAndWait(
          [&] { all.insert(all.end(), c->roundTrips.begin(), c->roundTrips.end()); });
    }
    st.counters["moves"] = static_cast<double>(all.size());
    st.counters["p50_us"] = Percentile(all, 0.50);
    st.counters["p99_us"] = Percentile(all, 0.99);
    bench::Later({"move round trip, 6 users, p99", Percentile(all, 0.99), "us", false, 1000, 0,
                  "(p50 " + bench::Number(Percentile(all, 0.50), 0) + " us, " +
                      bench::Number(static_cast<double>(all.size()), 0) + " moves)"});
  }
  st.SetLabel("goal: p99 < 1000 us");
}
BENCHMARK(BM_MoveRoundTripSixUsers)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A move in the game is one line from the mover to the host and back out to
// the next mover, with each copy's handling: the host reads it, checks it and
// relays it to all seven copies, the next mover applies it and chooses its
// own. A raw hop is the same path with nothing but a read and a write in each
// of three processes: mover, relay, next mover. So the ratio is what the
// program's handling adds to one relayed hop.
void BM_MoveAgainstRawHop(benchmark::State& st) {
  constexpr int kRounds = 5;
  constexpr int kGames = 200;
  for (auto _ : st) {
    // hop, game, hop, game, ..., hop: each game between two hops.
    std::vector<double> hops{bench::RawHopMicros()}, moves, ratios, gamesPerSecond, movesPerGame;
    for (int r = 0; r < kRounds; ++r) {
      const bench::Throughput t = bench::NetworkGames(bot::Strategy::Random, 0, kGames);
      hops.push_back(bench::RawHopMicros());
      const double before = hops[hops.size() - 2], after = hops.back();
      if (before <= 0 || after <= 0 || t.microsPerMove <= 0) {
        st.SkipWithError("the raw hop or the game did not run");
        return;
      }
      moves.push_back(t.microsPerMove);
      gamesPerSecond.push_back(t.gamesPerSecond);
      movesPerGame.push_back(t.movesPerGame);
      ratios.push_back(t.microsPerMove / ((before + after) / 2));
    }
    const double hop = bench::Median(hops), move = bench::Median(moves),
                 ratio = bench::Median(ratios);
    st.counters["hop_us"] = hop;
    st.counters["move_us"] = move;
    st.counters["ratio"] = ratio;
    bench::Later({"move in a 6-seat game of random bots through the host / raw relayed hop", ratio,
                  "x", false, 1.5, 2,
                  "(move " + bench::Number(move, 0) + " us, hop " + bench::Number(hop, 1) +
                      " us, median of " + std::to_string(kRounds) + " rounds)"});
    bench::Later(
        bench::Reference("network: 6-seat games, host + 6 random bots, loopback, pauses off",
                         bench::Median(gamesPerSecond), "games/s", 0,
                         "(" + bench::Number(bench::Median(movesPerGame), 1) + " moves/game, " +
                             bench::Number(move, 0) + " us/move)"));
  }
  st.SetLabel("goal: move <= 1.5 raw hops");
}
BENCHMARK(BM_MoveAgainstRawHop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 64 users: the host's own copy and 63 plain connections, one of which talks.
struct ChatRoom {
  TimedCopy host{1};
  SockTCP layer;
  std::vector<std::unique_ptr<SockDesc>> users;
  std::vector<std::thread> readers;
  std::vector<std::vector<double>> latencies;
  std::atomic<long> delivered{0};

  ChatRoom() {
    std::string error;
    host.main.RunAndWait([&] { host.client->StartConnection({true, "host", "", "0"}, error); });
    const int port = host.client->port();
    for (int i = 0; i < 63; ++i) {
      auto c = layer.Connect("127.0.0.1", port);
      c->recvConvert = JisToSjis;
      c->sendConvert = SjisToJis;
      c->SendLine(line::Login("u" + std::to_string(i)));
      std::string l;
      do {
        c->ReceiveLine(l);
      } while (l != "Lu" + std::to_string(i));
      users.push_back(std::move(c));
    }
    latencies.resize(users.size());
  }
  ~ChatRoom() {
    for (auto& u : users) u->Shutdown();
    for (auto& t : readers) t.join();
  }
  // Receivers 1..62 time every chat line, stamped by the sender.
  void StartReaders(long expectedEach) {
    for (size_t i = 1; i < users.size(); ++i) {
      readers.emplace_back([this, i, expectedEach] {
        std::string l;
        long got = 0;
        while (got < expectedEach && users[i]->ReceiveLine(l) >= 0) {
          if (l.rfind("Cu0> ", 0) != 0) continue;
          const long long sent = std::stoll(l.substr(5, 20));
          const long long now = Clock::now().time_since_epoch().count();
          latencies[i].push_back(static_cast<double>(now - sent) / 1000.0);
          ++got;
          delivered.fetch_add(1, std::memory_order_relaxed);
        }
      });
    }
  }
  void Send() {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%020lld",
                  static_cast<long long>(Clock::now().time_since_epoch().count()));
    users[0]->SendLine(line::Chat(std::string(stamp) + std::string(80, 'x')));
  }
  std::vector<double> All() {
    std::vector<double> v;
    for (auto& l : latencies) v.insert(v.end(), l.begin(), l.end());
    return v;
  }
};

void BM_ChatBurst64Users(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    ChatRoom room;
    constexpr long kLines = 2000;
    room.StartReaders(kLines);
    st.ResumeTiming();
    const auto start = Clock::now();
    for (long i = 0; i < kLines; ++i) room.Send();
    for (auto& t : room.readers) t.join();
    room.readers.clear();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    const auto all = room.All();
    st.counters["deliveries_per_s"] = static_cast<double>(room.delivered.load()) / secs;
    st.counters["p50_us"] = Percentile(all, 0.50);
    st.counters["p99_us"] = Percentile(all, 0.99);
    bench::Later({"chat fan-out to 64 users, burst of 2,000 lines",
                  static_cast<double>(room.delivered.load()) / secs, "deliveries/s", true, 700000,
                  0,
                  "(p50 " + bench::Number(Percentile(all, 0.50), 0) + " us, p99 " +
                      bench::Number(Percentile(all, 0.99), 0) + " us)"});
  }
  st.SetLabel("goal: >= 700000 deliveries/s");
}
BENCHMARK(BM_ChatBurst64Users)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Judged in raw hops, since a line to each user is a relayed hop with the
// host's fan-out added; the hops run between the rounds.
void BM_ChatSteady64Users(benchmark::State& st) {
  constexpr int kRounds = 3;
  constexpr double kGoalHops = 8;
  for (auto _ : st) {
    std::vector<double> hops{bench::RawHopMicros()}, p50s, p99s, ratios;
    size_t deliveries = 0;
    for (int r = 0; r < kRounds; ++r) {
      std::vector<double> all;
      {
        ChatRoom room;
        constexpr long kLines = 2000;  // two seconds at 1,000 lines per second
        room.StartReaders(kLines);
        const auto start = Clock::now();
        for (long i = 0; i < kLines; ++i) {
          std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
          room.Send();
        }
        for (auto& t : room.readers) t.join();
        room.readers.clear();
        all = room.All();
      }
      hops.push_back(bench::RawHopMicros());
      const double before = hops[hops.size() - 2], after = hops.back();
      if (before <= 0 || after <= 0) {
        st.SkipWithError("the raw hop did not run");
        return;
      }
      deliveries += all.size();
      p50s.push_back(Percentile(all, 0.50));
      p99s.push_back(Percentile(all, 0.99));
      ratios.push_back(p99s.back() / ((before + after) / 2));
    }
    const double hop = bench::Median(hops), p99 = bench::Median(p99s);
    st.counters["p50_us"] = bench::Median(p50s);
    st.counters["p99_us"] = p99;
    st.counters["hop_us"] = hop;
    bench::Later({"chat fan-out to 64 users at 1,000 lines/s, p99 / raw relayed hop",
                  bench::Median(ratios), "x", false, kGoalHops, 1,
                  "(p99 " + bench::Number(p99, 0) + " us, hop " + bench::Number(hop, 1) +
                      " us, median of " + std::to_string(kRounds) + " rounds)"});
    bench::Later(bench::Reference("chat fan-out to 64 users at 1,000 lines/s, p99", p99, "us", 0,
                                  "(p50 " + bench::Number(bench::Median(p50s), 0) + " us, " +
                                      bench::Number(static_cast<double>(deliveries), 0) +
                                      " deliveries)"));
  }
  st.SetLabel("goal: p99 <= 8 raw hops at 1000 lines/s");
}
BENCHMARK(BM_ChatSteady64Users)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace karune

int main(int argc, char** argv) {
  return karune::bench::RunAll(argc, argv);
}
