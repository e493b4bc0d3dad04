// Computer players over loopback: whole series of games through a host,
// spectators that come late, a player that drops out and comes back, and the
// karune-bot program itself with its arguments, output and exit codes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bot/BotThread.h"
#include "bot/Text.h"
#include "game/Game.h"
#include "net/Catalogue.h"
#include "settings/ConnectError.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/RawClient.h"
#include "support/SilentNet.h"

extern char** environ;

namespace karune::bot {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// ---- checking a series of result lines ----

struct Result {
  int number = 0;
  std::vector<std::pair<std::string, int>> seats;
  std::string digest;
};

std::optional<Result> ParseResult(const std::string& text) {
  std::istringstream in(text);
  std::string word, number;
  Result r;
  if (!(in >> word >> number) || word != "game" || number.empty() || number.back() != ':')
    return std::nullopt;
  r.number = std::stoi(number.substr(0, number.size() - 1));
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return std::nullopt;
    if (word.substr(0, eq) == "digest") {
      r.digest = word.substr(eq + 1);
      break;
    }
    r.seats.emplace_back(word.substr(0, eq), std::stoi(word.substr(eq + 1)));
  }
  if (r.digest.size() != 16 ||
      r.digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return std::nullopt;
  }
  return r;
}

// Games numbered from 1; each game's points (the change of each seat's total)
// are exactly the score table's row for that many seats.
void CheckSeries(const Lines& lines, size_t games, size_t seats) {
  ASSERT_EQ(lines.size(), games);
  std::map<std::string, int> totals;
  std::set<std::string> digests;
  for (size_t g = 0; g < lines.size(); ++g) {
    const auto r = ParseResult(lines[g]);
    ASSERT_TRUE(r) << lines[g];
    EXPECT_EQ(r->number, static_cast<int>(g + 1)) << lines[g];
    ASSERT_EQ(r->seats.size(), seats) << lines[g];
    std::vector<int> points, row;
    for (const auto& [handle, total] : r->seats) {
      points.push_back(total - totals[handle]);
      totals[handle] = total;
    }
    for (int rank = 1; rank <= static_cast<int>(seats); ++rank)
      row.push_back(RankPoints(static_cast<int>(seats), rank));
    std::sort(points.begin(), points.end());
    std::sort(row.begin(), row.end());
    EXPECT_EQ(points, row) << lines[g];
    digests.insert(r->digest);
  }
  EXPECT_EQ(digests.size(), lines.size()) << "every game ends in its own state";
}

// ---- players on their own threads ----

BotSettings Settings(const std::string& handle, Strategy strategy, uint32_t seed) {
  BotSettings s;
  s.connect.handle = handle;
  s.connect.address = "127.0.0.1";
  s.strategy = strategy;
  s.smart.samples = 2;  // a little search keeps the games quick
  s.seed = seed;
  return s;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

int StartOn(BotThread& b) {
  std::string error;
  return b.StartAndWait(error);
}
bool Done(BotThread& b) {
  return b.On([&] { return b.player().done(); });
}
Lines Results(BotThread& b) {
  return b.On([&] { return b.player().results(); });
}

std::unique_ptr<BotThread> Host(const Lines& start, int games) {
  BotSettings s = Settings("host", Strategy::Smart, 1);
  s.connect.hostMode = true;
  s.connect.portText = "0";
  s.start = start;
  s.games = games;
  auto host = std::make_unique<BotThread>(s);
  EXPECT_EQ(StartOn(*host), 0);
  return host;
}

int PortOf(BotThread& host) {
  return host.On([&] { return host.player().connection().port(); });
}

std::unique_ptr<BotThread> Client(const std::string& handle, int port, Strategy strategy,
                                  uint32_t seed) {
  BotSettings s = Settings(handle, strategy, seed);
  s.connect.portText = std::to_string(port);
  return std::make_unique<BotThread>(s);
}

// Where a copy stands, for the message of a test that timed out.
std::string Describe(BotThread& b) {
  return b.On([&] {
    BotPlayer& p = b.player();
    const GameState& g = p.game();
    std::string s = p.settings().connect.handle + ": games " + std::to_string(p.gamesSeen()) +
                    (p.synced() ? " synced" : " not synced") + (p.done() ? " done" : "") +
                    (p.connection().connected() ? " connected" : "");
    if (g.gameRunning.load() && g.players) {
      s += " turn " + (*g.players)[g.turn].name + (g.local.moveSent ? " moveSent" : "") +
           (g.IsMyMove() ? " mine" : "");
    }
    return s + "\n";
  });
}

bool Synced(BotThread& b) {
  return WaitFor([&] { return b.On([&] { return b.player().synced(); }); });
}

struct SeriesCase {
  int seats;
  bool hostPlays;
};

void PrintTo(const SeriesCase& c, std::ostream* os) {
  *os << c.seats << " seats, the host " << (c.hostPlays ? "plays" : "watches");
}

class Series : public ::testing::TestWithParam<SeriesCase> {};

// Every copy, the host's own and a spectator's included, prints the same line
// for every game, and the lines add up.
TEST_P(Series, EveryCopyPrintsTheSameLines) {
  const SeriesCase c = GetParam();
  const int games = 20;
  Lines start;
  if (c.hostPlays) start.push_back("host");
  while (static_cast<int>(start.size()) < c.seats)
    start.push_back("p" + std::to_string(start.size()));
  auto host = Host(start, games);
  const int port = PortOf(*host);
  ASSERT_TRUE(Synced(*host));
  auto spectator = Client("watcher", port, Strategy::Smart, 99);
  ASSERT_EQ(StartOn(*spectator), 0);
  ASSERT_TRUE(Synced(*spectator));
  std::vector<std::unique_ptr<BotThread>> players;
  for (const std::string& h : start) {
    if (h == "host") continue;
    const auto i = static_cast<uint32_t>(players.size());
    players.push_back(Client(h, port, i % 2 ? Strategy::Random : Strategy::Smart, 10 + i));
    ASSERT_EQ(StartOn(*players.back()), 0);
  }
  // After its last game the host leaves, which ends every connection.
  if (!WaitFor([&] { return Done(*host); }, 60s)) {
    std::string state = Describe(*host) + Describe(*spectator);
    for (auto& p : players) state += Describe(*p);
    FAIL() << "the series did not end:\n" << state;
  }
  for (auto& p : players) ASSERT_TRUE(WaitFor([&] { return Done(*p); }));
  ASSERT_TRUE(WaitFor([&] { return Done(*spectator); }));

  const Lines expected = Results(*host);
  CheckSeries(expected, games, static_cast<size_t>(c.seats));
  EXPECT_EQ(Results(*spectator), expected);
  for (auto& p : players) EXPECT_EQ(Results(*p), expected);
}

INSTANTIATE_TEST_SUITE_P(Seats, Series,
                         ::testing::Values(SeriesCase{3, true}, SeriesCase{4, false},
                                           SeriesCase{5, true}, SeriesCase{6, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.seats) +
                                  (info.param.hostPlays ? "HostPlays" : "HostWatches");
                         });

// A spectator that logs in during a game gets the game so far and ends it
// in the same state as everybody.
TEST(LateCopies, SpectatorReplaysAndPrintsTheSameLine) {
  auto host = Host({"a", "b", "c"}, 1);
  const int port = PortOf(*host);
  auto a = Client("a", port, Strategy::Smart, 1);
  auto b = Client("b", port, Strategy::Random, 2);
  auto c = Client("c", port, Strategy::Random, 3);
  auto late = Client("late", port, Strategy::Smart, 4);
  // Ten lines into the game, on a's turn, a waits: the game cannot go on
  // until the spectator has caught up, and then it must go on from there.
  std::atomic<bool> caughtUp{false};
  int lines = 0;
  a->On([&] {
    a->player().afterGameLine = [&](char) {
      if (++lines < 10 || caughtUp || !a->player().game().IsMyMove()) return;
      EXPECT_EQ(StartOn(*late), 0);
      EXPECT_TRUE(Synced(*late));
      const uint64_t here = a->player().game().Digest();
      EXPECT_EQ(late->On([&] { return late->player().game().Digest(); }), here);
      EXPECT_TRUE(late->On([&] { return late->player().game().gameRunning.load() != 0; }));
      caughtUp = true;
    };
  });
  for (auto* p : {a.get(), b.get(), c.get()}) ASSERT_EQ(StartOn(*p), 0);
  ASSERT_TRUE(WaitFor([&] { return Done(*host); }));
  ASSERT_TRUE(WaitFor([&] { return Done(*late); }));
  EXPECT_TRUE(caughtUp);
  const Lines expected = Results(*host);
  CheckSeries(expected, 1, 3);
  EXPECT_EQ(Results(*late), expected);
  a->On([&] { a->player().afterGameLine = nullptr; });
}

// A seated player whose connection drops comes back under its handle, takes
// its seat from the replay and plays the game to its end.
TEST(LateCopies, DroppedPlayerTakesItsSeatBack) {
  auto host = Host({"a", "b", "c", "d"}, 3);
  const int port = PortOf(*host);
  std::vector<std::unique_ptr<BotThread>> ps;
  for (const char* h : {"a", "b", "c", "d"}) {
    ps.push_back(Client(h, port, Strategy::Smart, static_cast<uint32_t>(ps.size() + 5)));
  }
  BotThread& b = *ps[1];
  std::atomic<bool> dropped{false};
  int lines = 0, movesAfter = 0;
  b.On([&] {
    b.player().afterGameLine = [&](char) {
      // Just after the deal, with all thirteen or fourteen cards still to play.
      if (++lines == 6 && !dropped) {
        dropped = true;
        b.player().connection().Disconnect();
      }
      if (dropped && b.player().game().IsMyMove()) ++movesAfter;
    };
  });
  for (auto& p : ps) ASSERT_EQ(StartOn(*p), 0);
  ASSERT_TRUE(WaitFor([&] { return dropped && Done(b); }));
  EXPECT_TRUE(host->On([&] { return host->player().connection().host()->GameInProgress(); }));
  // Back as soon as the host has let the old connection go.
  ASSERT_TRUE(WaitFor([&] {
    return host->On([&] {
      const Lines& users = host->player().connection().lobby().users;
      return std::find(users.begin(), users.end(), "b") == users.end();
    });
  }));
  ASSERT_EQ(StartOn(b), 0);
  ASSERT_TRUE(WaitFor([&] { return Done(*host); }));
  for (auto& p : ps) ASSERT_TRUE(WaitFor([&] { return Done(*p); }));
  const Lines expected = Results(*host);
  CheckSeries(expected, 3, 4);
  for (auto& p : ps) EXPECT_EQ(Results(*p), expected);
  EXPECT_GT(b.On([&] { return movesAfter; }), 0);
  b.On([&] { b.player().afterGameLine = nullptr; });
}

// --pace real: a pause holds the line's hand-over for its time while the
// handler returns at once and the queue keeps running, with no drain nested.
TEST(Pace, AHandOverWaitsOutThePausesWithoutNesting) {
  QueueMainThread main;
  std::promise<void> bound;
  std::thread loop([&] {
    main.Bind();
    bound.set_value();
    main.Run();
  });
  bound.get_future().wait();
  PacedPresentation view(main);
  std::atomic<bool> paused{false}, handedBack{false};
  Clock::duration handler{}, handOver{};
  std::thread client([&] {
    const auto t0 = Clock::now();
    main.RunAndWait([&] {
      view.Pause(50);
      view.Pause(100);
      handler = Clock::now() - t0;
      paused = true;
    });
    handOver = Clock::now() - t0;
    handedBack = true;
  });
  ASSERT_TRUE(WaitFor([&] { return paused.load(); }));
  std::promise<bool> ranHeld;
  main.Post([&] { ranHeld.set_value(!handedBack.load()); });
  EXPECT_TRUE(ranHeld.get_future().get()) << "the queue ran on while the hand-over was held";
  client.join();
  EXPECT_LT(handler, 50ms);
  EXPECT_GE(handOver, 150ms);
  int deepest = 0;
  main.RunAndWait([&] { deepest = main.deepestDrain(); });
  EXPECT_EQ(deepest, 1);
  main.Quit();
  loop.join();
}

// With real pacing the lines on the wire keep the pauses: a player's move
// reaches the other copies no sooner than the mover's pauses of the line
// before it are over.
TEST(Pace, AMoveComesNoSoonerThanThePausesBeforeIt) {
  struct Seen {
    Clock::time_point at, pausesEnd;
    bool mine = false;
    int deepest = 0;
  };
  const auto paced = [](BotSettings s) {
    s.pacedReal = true;
    s.pacePercent = 4;  // 20 ms a card, 40 ms a seven at the deal
    return s;
  };
  BotSettings hs = paced(Settings("host", Strategy::Smart, 1));
  hs.connect.hostMode = true;
  hs.connect.portText = "0";
  hs.start = {"host", "a", "b"};
  hs.games = 1;
  std::vector<std::unique_ptr<BotThread>> bots;
  bots.push_back(std::make_unique<BotThread>(hs));
  ASSERT_EQ(StartOn(*bots[0]), 0);
  const int port = PortOf(*bots[0]);
  for (const char* h : {"a", "b"}) {
    BotSettings s = paced(Settings(h, Strategy::Smart, static_cast<uint32_t>(bots.size() + 3)));
    s.connect.portText = std::to_string(port);
    s.games = 1;
    bots.push_back(std::make_unique<BotThread>(s));
  }
  std::vector<std::vector<Seen>> seen(bots.size());
  for (size_t k = 0; k < bots.size(); ++k) {
    BotThread& b = *bots[k];
    b.On([&b, &log = seen[k]] {
      b.player().afterGameLine = [&b, &log](char) {
        BotPlayer& p = b.player();
        log.push_back({Clock::now(), p.PausesEnd(), p.game().IsMyMove(), b.main().deepestDrain()});
      };
    });
  }
  for (size_t k = 1; k < bots.size(); ++k) ASSERT_EQ(StartOn(*bots[k]), 0);
  for (auto& b : bots) ASSERT_TRUE(WaitFor([&] { return Done(*b); })) << Describe(*b);
  std::vector<std::vector<Seen>> logs;
  for (size_t k = 0; k < bots.size(); ++k) {
    logs.push_back(bots[k]->On([&] {
      bots[k]->player().afterGameLine = nullptr;
      return seen[k];
    }));
  }
  const size_t lines = logs[0].size();
  ASSERT_GT(lines, 20u);
  int moves = 0;
  for (size_t k = 0; k < logs.size(); ++k) {
    ASSERT_EQ(logs[k].size(), lines) << "copy " << k;
    for (size_t i = 0; i + 1 < lines; ++i) {
      EXPECT_EQ(logs[k][i].deepest, 1) << "copy " << k << " line " << i;
      if (!logs[k][i].mine) continue;
      if (logs[k][i].pausesEnd > logs[k][i].at) ++moves;  // not after a pass, which shows at once
      for (size_t c = 0; c < logs.size(); ++c) {
        if (c != k) {
          EXPECT_GE(logs[c][i + 1].at, logs[k][i].pausesEnd)
              << "copy " << k << "'s move after line " << i << ", seen by copy " << c;
        }
      }
    }
  }
  EXPECT_GT(moves, 10) << "moves after a line that paused";
}

// ---- the program ----

class Process {
 public:
  // The program speaks the language of its locale: English unless told.
  explicit Process(const Lines& args, const char* lang = "C") {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> all = {KARUNE_BOT_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view v = *e;
      if (v.rfind("LC_ALL=", 0) != 0 && v.rfind("LC_MESSAGES=", 0) != 0 && v.rfind("LANG=", 0) != 0)
        env.emplace_back(v);
    }
    env.push_back(std::string("LANG=") + lang);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, KARUNE_BOT_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
  }
  ~Process() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Wait(5s);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads until standard error holds the text; false on timeout.
  bool WaitForError(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = Clock::now() + timeout;
    while (err.find(text) == std::string::npos) {
      if (Clock::now() >= deadline || !Read(deadline)) return err.find(text) != std::string::npos;
    }
    return true;
  }
  // The exit status, or -1 if the program did not end in time.
  int Wait(std::chrono::milliseconds timeout = 20s) {
    const auto deadline = Clock::now() + timeout;
    while (Read(deadline)) {
    }
    while (status_ < 0 && Clock::now() < deadline) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      } else {
        std::this_thread::sleep_for(2ms);
      }
    }
    return status_;
  }
  void Signal(int sig) { kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  Lines OutLines() const {
    Lines l;
    std::istringstream in(out);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
  }

  std::string out, err;

 private:
  // False once both pipes are closed or the deadline passed.
  bool Read(Clock::time_point deadline) {
    std::vector<pollfd> fds;
    if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0});
    if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0});
    if (fds.empty()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) return false;
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(p.fd, buf, sizeof buf);
      int& fd = p.fd == outFd_ ? outFd_ : errFd_;
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (p.fd == outFd_ ? out : err).append(buf, static_cast<size_t>(n));
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int status_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
};

int ListeningPort(Process& host) {
  const std::string marker = "listening on port ";
  if (!host.WaitForError(marker) || !host.WaitForError("\n")) return -1;
  return std::stoi(host.err.substr(host.err.find(marker) + marker.size()));
}

// A port where nothing listens: bound but never listening, so that no other
// test running at the same time can take it meanwhile.
class DeadPort {
 public:
  DeadPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~DeadPort() { close(fd_); }
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = -1;
};

TEST(Program, HostClientsAndSpectatorPrintTheSameLines) {
  const std::string taro = "\xe5\xa4\xaa\xe9\x83\x8e";  // 太郎, as typed in a UTF-8 terminal
  Process host({"--serve", "--port", "0", "--handle", "host", "--start", "host,a," + taro + ",c",
                "--games", "20", "--seed", "5", "--think", "4"});
  const int port = ListeningPort(host);
  ASSERT_GT(port, 0) << host.err;
  const std::string p = std::to_string(port);
  // The spectator first, so that it sees every game: a bare connection shows
  // when it is in.
  testing::RawClient probe(port);
  probe.SendLine("Lprobe");
  Process watcher({"--connect", "127.0.0.1", "--port", p, "--handle", "w", "--seed", "1"});
  bool in = false;
  while (!in) {
    const auto l = probe.ReadLine(20s);
    ASSERT_TRUE(l) << "the spectator did not log in";
    in = *l == "Lw";
  }
  Process a({"--connect", "127.0.0.1", "--port", p, "--handle", "a", "--strategy", "random",
             "--seed", "2"});
  Process t(
      {"--connect", "localhost", "--port=" + p, "--handle", taro, "--seed", "3", "--think", "2"});
  Process c(
      {"--connect", "127.0.0.1", "--port", p, "--handle", "c", "--strategy=random", "--seed", "4"});
  EXPECT_EQ(host.Wait(60s), 0) << host.err;
  // With no --games of their own, the clients stay until the host has gone.
  for (Process* q : {&watcher, &a, &t, &c}) {
    EXPECT_EQ(q->Wait(60s), 3) << q->err;
    EXPECT_NE(q->err.find("host finished"), std::string::npos) << q->err;
  }
  const Lines expected = host.OutLines();
  CheckSeries(expected, 20, 4);
  EXPECT_NE(expected.front().find(" " + taro + "="), std::string::npos) << expected.front();
  for (Process* q : {&watcher, &a, &t, &c}) EXPECT_EQ(q->OutLines(), expected);
}

TEST(Program, ClientLeavesAfterItsGames) {
  Process host({"--serve", "--port", "0", "--handle", "h", "--start", "h,a,b", "--games", "5",
                "--seed", "8"});
  const int port = ListeningPort(host);
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  testing::RawClient probe(port);
  probe.SendLine("Lprobe");
  Process a({"--connect", "127.0.0.1", "--port", p, "--handle", "a", "--games", "5"});
  Process b(
      {"--connect", "127.0.0.1", "--port", p, "--handle", "b", "--games", "2", "--pace", "off"});
  // b leaves after two games; its seat waits in the third until it is back,
  // which it can be once the host has seen it go.
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(b.OutLines().size(), 2u);
  bool gone = false;
  while (!gone) {
    const auto l = probe.ReadLine(20s);
    ASSERT_TRUE(l) << "the host did not see b leave";
    gone = *l == "Ob";
  }
  Process again({"--connect", "127.0.0.1", "--port", p, "--handle", "b"});
  for (Process* q : {&host, &a}) EXPECT_EQ(q->Wait(), 0) << q->err;
  EXPECT_EQ(again.Wait(), 3) << "no --games: the host's end is a lost host\n" << again.err;
  EXPECT_EQ(host.OutLines().size(), 5u);
  EXPECT_EQ(a.OutLines(), host.OutLines());
}

// --log: the lobby as the copy sees it, on standard error in the order it
// came, its own login first and chat in the terminal's encoding; standard
// output keeps only the games' lines.
TEST(Program, LogWritesLobbyLinesToStandardError) {
  Process host({"--serve", "--port", "0", "--handle", "h", "--start", "h,a,b", "--log"});
  const int port = ListeningPort(host);
  ASSERT_GT(port, 0) << host.err;
  {
    testing::RawClient probe(port);
    probe.SendLine("Lprobe");
    ASSERT_TRUE(host.WaitForError("karune-bot: L probe\n")) << host.err;
    probe.SendLine("C\x1b$BB@O:\x1b(B");  // 太郎 in its ISO-2022-JP wire form
    ASSERT_TRUE(host.WaitForError("karune-bot: C probe> \xe5\xa4\xaa\xe9\x83\x8e\n")) << host.err;
  }
  ASSERT_TRUE(host.WaitForError("karune-bot: O probe\n")) << host.err;
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 1);
  std::vector<std::string> lobby;
  std::istringstream in(host.err);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("karune-bot: ", 0) == 0 && l.size() > 13 && l[13] == ' ')
      lobby.push_back(l.substr(12));
  }
  EXPECT_EQ(lobby, (Lines{"L h", "L probe", "C probe> \xe5\xa4\xaa\xe9\x83\x8e", "O probe"}))
      << host.err;
  EXPECT_TRUE(host.out.empty()) << host.out;
}

// A player killed mid-game: a stand-in takes the seat at once and says so;
// the player started again takes it back and plays the game to its end.
TEST(Program, StandInTakesAKilledPlayersSeatAndGivesItBack) {
  Process host({"--serve", "--port", "0", "--handle", "h", "--start", "h,a,b", "--seed", "4",
                "--think", "2", "--stand-in", "0", "--pace", "real"});
  const int port = ListeningPort(host);
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  testing::RawClient probe(port);
  probe.SendLine("Lprobe");
  Process a({"--connect", "127.0.0.1", "--port", p, "--handle", "a", "--pace", "real"});
  Process b({"--connect", "127.0.0.1", "--port", p, "--handle", "b"});
  const auto until = [&](const std::string& want) {
    while (const auto l = probe.ReadLine(20s)) {
      if (l->rfind(want, 0) == 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(until("D"));
  a.Signal(SIGKILL);
  ASSERT_TRUE(host.WaitForError("a computer player stands in for a")) << host.err;
  // Chat in its ISO-2022-JP wire form, as every copy gets it.
  ASSERT_TRUE(until("Ca> \x1b$B"));
  Process again({"--connect", "127.0.0.1", "--port", p, "--handle", "a", "--games", "1"});
  ASSERT_TRUE(host.WaitForError("the stand-in for a left (the player is back)")) << host.err;
  EXPECT_EQ(host.Wait(60s), 0) << host.err;
  EXPECT_EQ(again.Wait(60s), 0) << again.err;
  ASSERT_EQ(host.OutLines().size(), 1u);
  EXPECT_EQ(again.OutLines(), host.OutLines());
}

TEST(Program, BadArgumentsExitTwoWithAMessage) {
  struct Case {
    Lines args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{}, "exactly one of"},
      {{"--connect", "127.0.0.1", "--serve", "--handle", "h", "--start", "a,b,c"},
       "exactly one of"},
      {{"--connect", "127.0.0.1"}, "--handle"},
      {{"--connect", "127.0.0.1", "--handle"}, "needs a value"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--port", "70000"}, "--port"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--port", "0"}, "--port"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--port", "12a"}, "--port"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--games", "0"}, "--games"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--strategy", "clever"}, "--strategy"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--pace", "slow"}, "--pace"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--start", "a,b,c"}, "--start"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--handle", "i"}, "twice"},
      {{"--connect", "127.0.0.1", "--handle", std::string(32, 'h')},
       "--handle: The handle is too long"},
      {{"--connect", "127.0.0.1", "--handle", "\xf0\x9f\x98\x80"}, "--handle: "},
      {{"--connect", "127.0.0.1", "--handle", ""}, "--handle: "},
      {{"--connect", "127.0.0.1", "--handle", "h", "--bogus"}, "unknown argument"},
      {{"--serve", "--handle", "h"}, "--start"},
      {{"--serve", "--handle", "h", "--start", "a,b"}, "3 to 6"},
      {{"--serve", "--handle", "h", "--start", "a,b,c,d,e,f,g"}, "3 to 6"},
      {{"--serve", "--handle", "h", "--start", "a,b,a"}, "twice"},
      {{"--serve", "--handle", "h", "--start", "a,,c"}, "--start: "},
      {{"--replay", "game.log", "--log"}, "no other option"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--stand-in", "5"}, "--stand-in is for --serve"},
      {{"--serve", "--handle", "h", "--start", "a,b,c", "--stand-in", "soon"}, "--stand-in must"},
      {{"--serve", "--handle", "h", "--start", "a,b,c", "--stand-in", "86401"}, "--stand-in must"},
  };
  for (const Case& c : cases) {
    Process p(c.args);
    EXPECT_EQ(p.Wait(), 2) << c.says;
    EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
    EXPECT_TRUE(p.out.empty());
  }
  Process help({"--help"});
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(help.out.find("Usage:"), std::string::npos);
  EXPECT_NE(help.out.find("default " + std::to_string(DefaultPort)), std::string::npos);
}

// The refusals of the one connection check, in the words the connection
// dialog uses, after the option they are about.
TEST(Program, RefusesWhatTheConnectionDialogRefusesWithItsWords) {
  const std::string utf8Smiley = "\xf0\x9f\x98\x80";
  struct Case {
    Lines args;
    ConnectSettings as;  // the same, as the check takes it
    UnwritableText unwritable;
    const char* option;
  };
  const std::vector<Case> cases = {
      {{"--connect", "127.0.0.1", "--handle", ""},
       {false, "", "127.0.0.1", "7974"},
       {},
       "--handle"},
      {{"--connect", "127.0.0.1", "--handle", utf8Smiley},
       {false, "?", "127.0.0.1", "7974"},
       {true, false},
       "--handle"},
      {{"--connect", "127.0.0.1", "--handle", std::string(32, 'h')},
       {false, std::string(32, 'h'), "127.0.0.1", "7974"},
       {},
       "--handle"},
      {{"--connect", std::string(128, 'a'), "--handle", "h"},
       {false, "h", std::string(128, 'a'), "7974"},
       {},
       "--connect"},
      {{"--connect", "", "--handle", "h"}, {false, "h", "", "7974"}, {}, "--connect"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--port", "abc"},
       {false, "h", "127.0.0.1", "abc"},
       {},
       "--port"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--port", ""},
       {false, "h", "127.0.0.1", ""},
       {},
       "--port"},
      {{"--connect", "127.0.0.1", "--handle", "h", "--port", "65536"},
       {false, "h", "127.0.0.1", "65536"},
       {},
       "--port"},
      {{"--serve", "--handle", "h", "--port", "-1", "--start", "a,b,c"},
       {true, "h", "", "-1"},
       {},
       "--port"},
  };
  for (const Case& c : cases) {
    const ConnectError e = CheckConnectSettings(c.as, c.unwritable);
    ASSERT_FALSE(e.ok()) << c.option;
    Process p(c.args);
    EXPECT_EQ(p.Wait(), 2) << c.option;
    const std::string said = std::string(c.option) + ": " + ConnectMessage(e, Language::English);
    EXPECT_NE(p.err.find(said), std::string::npos) << p.err << "\nwanted: " << said;
  }
}

TEST(Program, ConnectionFailuresExitOne) {
  {
    DeadPort dead;
    ASSERT_GT(dead.port(), 0);
    Process p({"--connect", "127.0.0.1", "--port", std::to_string(dead.port()), "--handle", "h"});
    EXPECT_EQ(p.Wait(), 1);
    const std::string said = ConnectMessage(
        {ConnectError::HostRefused, "127.0.0.1", std::to_string(dead.port())}, Language::English);
    EXPECT_NE(p.err.find("karune-bot: " + said), std::string::npos) << p.err;
  }
  // A host waiting for players who never come; its own handle is taken.
  Process host({"--serve", "--port", "0", "--handle", "taken", "--start", "x,y,z"});
  const int port = ListeningPort(host);
  ASSERT_GT(port, 0);
  {
    Process p({"--connect", "127.0.0.1", "--port", std::to_string(port), "--handle", "taken"});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.err.find(HandleTakenMessage("taken", Language::English)), std::string::npos)
        << p.err;
  }
  {
    Process p({"--serve", "--port", std::to_string(port), "--handle", "h", "--start", "a,b,c"});
    EXPECT_EQ(p.Wait(), 1);
    const std::string said =
        ConnectMessage({ConnectError::CannotListen, "", std::to_string(port)}, Language::English);
    EXPECT_NE(p.err.find("karune-bot: " + said), std::string::npos) << p.err;
  }
  // Stopped from outside, the waiting host closes down and says so.
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 1);
  EXPECT_NE(host.err.find("stopped after 0 games"), std::string::npos) << host.err;
}

// Whether the process has a TCP connect waiting for its answer (SYN_SENT),
// as its network namespace's table shows.
bool Connecting(pid_t pid) {
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp6");
  std::ifstream table4("/proc/" + std::to_string(pid) + "/net/tcp");
  for (std::ifstream* t : {&table, &table4}) {
    std::string line;
    std::getline(*t, line);  // the heading
    while (std::getline(*t, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      if (fields >> slot >> local >> remote >> state && state == "02") return true;
    }
  }
  return false;
}

// A connect to a host that never answers ends at once on SIGTERM or SIGINT,
// not after its time limit.
TEST(Program, ASignalEndsAConnectThatHangs) {
  testing::SilentNet net;
  if (!net.ok()) GTEST_SKIP() << net.why;
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    std::unique_ptr<Process> p;
    // Started from inside, the program stays in the namespace.
    ASSERT_TRUE(net.Inside([&] {
      p = std::make_unique<Process>(Lines{"--connect", net.silentAddress, "--handle", "h"});
    }));
    const auto deadline = Clock::now() + 5s;
    while (!Connecting(p->pid()) && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(Connecting(p->pid())) << "the program never started its connect";
    const auto signalled = Clock::now();
    p->Signal(sig);
    EXPECT_EQ(p->Wait(5s), 1);
    EXPECT_LT(Clock::now() - signalled, 1s);
    EXPECT_NE(p->err.find("karune-bot: stopped after 0 games"), std::string::npos) << p->err;
  }
}

// Under a Japanese locale every line is the catalogue's Japanese.
TEST(Program, SpeaksJapaneseUnderAJapaneseLocale) {
  {
    Process p({"--connect", "127.0.0.1"}, "ja_JP.UTF-8");
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_EQ(p.err,
              "karune-bot: --handle を指定してください\n"
              "使い方は 'karune-bot --help' で表示されます。\n");
  }
  {
    Process p({"--connect", "127.0.0.1", "--handle", "h", "--port", "abc"}, "ja_JP.UTF-8");
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.err.find("karune-bot: --port: 'abc' は数値ではありません\n"), std::string::npos)
        << p.err;
  }
  {
    Process p({"--connect", "127.0.0.1", "--handle", std::string(32, 'h')}, "ja_JP.UTF-8");
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.err.find("karune-bot: --handle: ハンドル名が長すぎます。"), std::string::npos)
        << p.err;
  }
  Process host({"--serve", "--port", "0", "--handle", "h", "--start", "h,a,b"}, "ja_JP.UTF-8");
  ASSERT_TRUE(host.WaitForError(" で待っています\n")) << host.err;
  const std::string port = host.err.substr(host.err.find("ポート ") + std::strlen("ポート "));
  {
    Process p(
        {"--serve", "--port", port.substr(0, port.find(' ')), "--handle", "x", "--start", "x,y,z"},
        "ja_JP.UTF-8");
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.err.find("karune-bot: ポート " + port.substr(0, port.find(' ')) +
                         " でサーバーを起動できませんでした。"),
              std::string::npos)
        << p.err;
  }
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 1);
  EXPECT_NE(host.err.find("karune-bot: 0 ゲームで止めました\n"), std::string::npos) << host.err;
}

// A client whose host goes before it has seen its games exits with 3 and
// one line saying how the host went.
TEST(Program, ALostHostExitsThreeSayingHow) {
  enum How { Close, Reset, LongLine };
  struct Case {
    const char* what;
    bool midGame;
    How how;
    const char* says;
  } cases[] = {
      {"host left mid-game", true, Close,
       "karune-bot: host left: it closed the connection during game 1"},
      {"host done between games", false, Close, "karune-bot: host finished"},
      {"link reset mid-game", true, Reset,
       "karune-bot: link lost: the connection to the host failed during a game"},
      {"link reset idle", false, Reset,
       "karune-bot: link lost: the connection to the host failed after 0"},
      // Not a line the host would send: the link is as good as lost.
      {"line too long", false, LongLine, "karune-bot: link lost"},
  };
  for (const Case& c : cases) {
    testing::FakeHost host;
    ASSERT_GT(host.port(), 0);
    Process p({"--connect", "127.0.0.1", "--port", std::to_string(host.port()), "--handle", "me",
               "--games", "2", "--seed", "1"});
    ASSERT_TRUE(host.Accept()) << c.what;
    ASSERT_EQ(host.ReadLine(), "Lme") << c.what;
    if (c.midGame) {
      host.SendLine(line::Seat(0, 0, "a"));
      host.SendLine(line::Seat(1, 0, "b"));
      host.SendLine(line::Seat(2, 0, "c"));
      std::array<int, DeckSize> deck{};
      for (int k = 0; k < CardCount; ++k) deck[static_cast<size_t>(k)] = k;
      deck[CardCount] = JokerCode;
      host.SendLine(testing::DealLine(deck));
      // Read before the reset, which may drop what is still unread.
      std::this_thread::sleep_for(200ms);
    }
    switch (c.how) {
      case Close:
        host.ClosePeer();
        break;
      case Reset:
        host.ResetPeer();
        break;
      case LongLine:
        host.SendLine(std::string(LineBufferSize, 'C'));
        break;
    }
    EXPECT_EQ(p.Wait(), 3) << c.what << ": " << p.err;
    EXPECT_NE(p.err.find(c.says), std::string::npos) << c.what << ": " << p.err;
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << c.what << ": " << p.err;
  }
}

}  // namespace
}  // namespace karune::bot
