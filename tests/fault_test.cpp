// Faults against a real host over loopback: peers that vanish at any stage,
// the host's own user leaving, floods, garbage, a full registry, churn and a
// peer that stops reading. Every case checks that the host goes on serving
// the others, that the copies still agree at the game end, and that no
// connection thread is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Copy.h"
#include "support/RawClient.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

// ThreadSanitizer runs these many times slower: fewer rounds, same checks.
#if defined(__SANITIZE_THREAD__)
constexpr int kScale = 2;
#else
constexpr int kScale = 1;
#endif

class Fault : public ::testing::Test {
 protected:
  // What the host allows; a fixture that is about something else than
  // floods widens the flood rule.
  virtual HostLimits Limits() { return {}; }
  void SetUp() override {
    host.On([&] { host.client->hostLimits = Limits(); });
    ASSERT_EQ(host.Host("host"), 0) << host.lastError;
    port = host.port();
    server = host.On([&] { return host.client->host(); });
    ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  }
  // Ends the host: every other copy is disconnected, every thread has ended.
  void TearDown() override {
    host.On([&] { host.client->Disconnect(); });
    EXPECT_TRUE(host.WaitFor([&] { return host.ended == 1; }, 20s)) << "a host thread never ended";
    EXPECT_EQ(host.registry.Count(), 0);
  }

  std::unique_ptr<Copy> Join(const std::string& handle, uint32_t seed) {
    auto c = std::make_unique<Copy>(seed);
    EXPECT_EQ(c->Join(handle, port), 0);
    EXPECT_TRUE(c->WaitFor([&] { return !c->client->lobby().users.empty(); })) << handle;
    return c;
  }
  std::unique_ptr<RawClient> LogIn(const std::string& handle) {
    auto c = std::make_unique<RawClient>(port);
    EXPECT_TRUE(c->connected());
    c->SendLine("L" + handle);
    for (int i = 0; i <= MaxUsers; ++i) {
      const auto l = c->ReadLine();
      if (!l || *l == "L" + handle) break;
    }
    return c;
  }
  // The connections the host holds, and no more threads than one for each
  // and the accept thread.
  bool ThreadsSettleAt(int connections, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server->ConnectionCount() != connections || server->ThreadCount() > connections + 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  bool UsersOnHost(size_t n) {
    return host.WaitFor([&] { return host.client->lobby().users.size() == n; });
  }
  bool StalledOn(const std::string& seat) {
    return host.WaitFor([&] {
      const GameState& g = host.game;
      return g.gameRunning && g.players && (*g.players)[g.turn].name == seat;
    });
  }
  void StartGame(const std::vector<std::string>& seats) {
    host.On([&] { host.client->StartGame(seats); });
  }
  // Every copy has ended `games` games, all with the host's digests.
  void ExpectSameEnds(const std::vector<Copy*>& copies, size_t games) {
    ASSERT_TRUE(host.WaitFor([&] { return host.endDigests.size() == games; }, 20s));
    for (Copy* c : copies) {
      ASSERT_TRUE(c->WaitFor([&] { return c->endDigests.size() == games; }, 20s));
    }
    const auto digests = host.On([&] { return host.endDigests; });
    for (Copy* c : copies) EXPECT_EQ(c->On([&] { return c->endDigests; }), digests);
  }

  Copy host{1};
  int port = 0;
  HostServer* server = nullptr;
};

// A peer closes its socket without a word at each stage of a connection,
// while a game waits for a seat that never moves ("s"). The host's user then
// stops the game, and every copy ends it alike.
enum class Stage { BeforeLogin, MidLogin, SeatedMidGame, DuringReplay };

class KilledPeer : public Fault, public ::testing::WithParamInterface<Stage> {};

TEST_P(KilledPeer, OthersGoOnAndNothingIsLeft) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  auto s = LogIn("s");
  ASSERT_TRUE(UsersOnHost(4));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  StartGame({"host", "a", "b", "s"});
  ASSERT_TRUE(StalledOn("s"));
  ASSERT_TRUE(ThreadsSettleAt(4));

  int left = 4;  // connections after the kill
  switch (GetParam()) {
    case Stage::BeforeLogin: {
      RawClient v(port);
      ASSERT_TRUE(v.connected());
      ASSERT_TRUE(ThreadsSettleAt(5));
      break;
    }
    case Stage::MidLogin: {
      RawClient v(port);
      v.Send("Lhalf-a-lo");
      ASSERT_TRUE(ThreadsSettleAt(5));
      break;
    }
    case Stage::SeatedMidGame:
      s.reset();
      left = 3;
      break;
    case Stage::DuringReplay: {
      RawClient v(port);
      v.SendLine("Lv");  // and gone before reading the user list and the log
      ASSERT_TRUE(ThreadsSettleAt(5));
      break;
    }
  }
  ASSERT_TRUE(ThreadsSettleAt(left));
  ASSERT_TRUE(UsersOnHost(static_cast<size_t>(left)));

  a->On([&] { a->client->SendChat("still here"); });
  ASSERT_TRUE(b->WaitFor([&] { return !b->chat.empty() && b->chat.back() == "a> still here"; }));
  ASSERT_TRUE(
      host.WaitFor([&] { return !host.chat.empty() && host.chat.back() == "a> still here"; }));

  host.On([&] { host.client->SendToHost("E"); });
  ExpectSameEnds({a.get(), b.get()}, 1);
  if (s) {
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {
      const auto l = s->ReadLine(2s);
      if (!l) break;
      ended = *l == "E";
    }
    EXPECT_TRUE(ended) << "the seat that never moved still sees the end";
  }
  // Another game goes all the way.
  StartGame({"host", "a", "b"});
  ExpectSameEnds({a.get(), b.get()}, 2);
}

INSTANTIATE_TEST_SUITE_P(AtEveryStage, KilledPeer,
                         ::testing::Values(Stage::BeforeLogin, Stage::MidLogin,
                                           Stage::SeatedMidGame, Stage::DuringReplay),
                         [](const ::testing::TestParamInfo<Stage>& info) {
                           switch (info.param) {
                             case Stage::BeforeLogin:
                               return std::string("BeforeLogin");
                             case Stage::MidLogin:
                               return std::string("MidLogin");
                             case Stage::SeatedMidGame:
                               return std::string("SeatedMidGame");
                             case Stage::DuringReplay:
                               return std::string("DuringReplay");
                           }
                           return std::string("Unknown");
                         });

// The host's user leaves mid-game with ten users on: everybody is
// disconnected, nobody hears of a departure, and all tables show the same.
TEST_F(Fault, HostLeavingMidGameWithTenUsers) {
  std::vector<std::unique_ptr<Copy>> copies;
  for (int i = 0; i < 8; ++i)
    copies.push_back(Join(std::string(1, static_cast<char>('a' + i)), 10 + i));
  auto s = LogIn("s");
  ASSERT_TRUE(UsersOnHost(10));
  host.AutoPlay(true);
  for (auto& c : copies) c->AutoPlay(true);
  StartGame({"host", "a", "b", "c", "d", "s"});
  ASSERT_TRUE(StalledOn("s"));
  const uint64_t digest = host.Digest();
  for (auto& c : copies) {
    EXPECT_TRUE(c->WaitFor([&] { return c->Digest() == digest; })) << "copies agree before the end";
  }
  host.On([&] { host.client->Disconnect(); });
  for (auto& c : copies) EXPECT_TRUE(c->WaitFor([&] { return c->ended == 1; }));
  // The seat left behind gets no O line, only the end of its connection.
  bool sawLeft = false;
  while (auto l = s->ReadLine(2s)) sawLeft = sawLeft || line::Kind(*l) == 'O';
  EXPECT_TRUE(s->closed());
  EXPECT_FALSE(sawLeft);
  EXPECT_TRUE(host.WaitFor([&] { return host.ended == 1; }));
  // The game stays on every table as it was.
  for (auto& c : copies) EXPECT_EQ(c->Digest(), digest);
  EXPECT_EQ(host.Digest(), digest);
}

// Chat far past the flood rule, for the cases about the relay under load.
class HeavyChat : public Fault {
 protected:
  HostLimits Limits() override {
    HostLimits l;
    l.burstLines = l.burstBytes = 1e12;
    return l;
  }
};

// A spectator floods chat while three games are played: every game ends
// alike everywhere and every chat line arrives.
TEST_F(HeavyChat, SpectatorChatFloodDuringGames) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  auto w = LogIn("w");
  ASSERT_TRUE(UsersOnHost(4));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  const int lines = 3000 / kScale;
  std::thread flood([&] {
    for (int i = 0; i < lines; ++i)
      w->SendLine("Cflood " + std::to_string(i) + std::string(150, '.'));
  });
  for (size_t g = 1; g <= 3; ++g) {
    StartGame({"host", "a", "b"});
    if (!host.WaitFor([&] { return host.endDigests.size() == g; }, 20s)) {
      ADD_FAILURE() << "game " << g << " did not end";
      break;
    }
  }
  flood.join();
  ExpectSameEnds({a.get(), b.get()}, 3);
  for (Copy* c : {&host, a.get(), b.get()}) {
    EXPECT_TRUE(c->WaitFor([&] { return c->chat.size() == static_cast<size_t>(lines); }, 30s));
    EXPECT_EQ(
        c->On([&] { return c->chat.back(); }).rfind("w> flood " + std::to_string(lines - 1), 0),
        0u);
  }
  EXPECT_TRUE(ThreadsSettleAt(4));
}

// Garbage bytes and then an over-long line from one logged-in user while the
// others play: that user is dropped, nothing else changes.
TEST_F(Fault, GarbageAndOverLongLineWhileAGameRuns) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  auto g = LogIn("g");
  ASSERT_TRUE(UsersOnHost(4));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  StartGame({"host", "a", "b"});

  std::mt19937 random(7);
  std::string junk;
  for (int i = 0; i < 20000; ++i) {
    const auto byte = static_cast<char>(random() % 256);
    // No line may reach the limit here: only the last one does.
    junk += (i % 1000 == 999) ? '\n' : byte;
    if (i % 1000 == 999) junk.insert(junk.size() - 1, "\r");
  }
  // Lines the host never takes from a user, and escapes cut off anywhere.
  junk += "S0         0g\r\nD0102\r\nX\r\nOa\r\nLa\r\nT\r\nJ1\r\n\x1b$B\x1b(\r\n\r\n";
  g->Send(junk);
  g->Send("C" + std::string(MaxWireLine, 'z') + "\r\n");
  EXPECT_TRUE(g->WaitClosed(10s));
  ASSERT_TRUE(UsersOnHost(3));
  ASSERT_TRUE(a->WaitFor([&] { return a->client->lobby().users.size() == 3; }));
  EXPECT_TRUE(ThreadsSettleAt(3));

  ExpectSameEnds({a.get(), b.get()}, 1);
  StartGame({"host", "a", "b"});
  ExpectSameEnds({a.get(), b.get()}, 2);
}

// A full registry: the 65th connection is closed, and so is every one after
// it while the 64 stay; the players among them finish a game alike.
TEST_F(Fault, SixtyFourUsersAndASixtyFifth) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  std::vector<std::unique_ptr<RawClient>> raw;
  // One at a time, so that the registry holds them in this order.
  for (int i = 3; i < MaxUsers; ++i) raw.push_back(LogIn("u" + std::to_string(i)));
  ASSERT_TRUE(UsersOnHost(MaxUsers));
  for (int i = 0; i < 3; ++i) {
    RawClient extra(port);
    extra.SendLine("Lextra");
    bool listed = false;
    while (auto l = extra.ReadLine()) listed = listed || *l == "Lhost";
    EXPECT_TRUE(extra.closed());
    EXPECT_FALSE(listed);
  }
  ASSERT_TRUE(ThreadsSettleAt(MaxUsers));

  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);
  StartGame({"host", "a", "b"});
  ExpectSameEnds({a.get(), b.get()}, 1);
  // The last watcher to get in saw the deal and the moves too.
  int deals = 0, moves = 0;
  while (auto l = raw.back()->ReadLine(500ms)) {
    deals += line::Kind(*l) == 'D';
    moves += line::IsMoveLine(line::Kind(*l));
  }
  EXPECT_EQ(deals, 1);
  EXPECT_GT(moves, 0);

  raw.clear();
  ASSERT_TRUE(ThreadsSettleAt(3));
  ASSERT_TRUE(UsersOnHost(3));
}

// Connections come and go one after the other, ending at every stage: the
// host keeps no thread, entry or user of any of them.
TEST_F(Fault, ConnectDisconnectChurn) {
  auto a = Join("a", 2);
  ASSERT_TRUE(ThreadsSettleAt(2));
  const int rounds = 1000 / kScale;
  int loggedIn = 0;
  for (int i = 0; i < rounds; ++i) {
    {
      RawClient c(port);
      ASSERT_TRUE(c.connected()) << i;
      switch (i % 4) {
        case 0:  // nothing at all
          break;
        case 1:  // half a login
          c.Send("Lchurn");
          break;
        case 2:  // a login, unread
          c.SendLine("Lchurn" + std::to_string(i));
          ++loggedIn;
          break;
        case 3:  // a login read through, a chat line
          c.SendLine("Lchurn" + std::to_string(i));
          ASSERT_TRUE(c.ReadLine().has_value());
          c.SendLine("Cbye");
          ++loggedIn;
          break;
      }
    }
    // Each one is gone before the next, so the backlog never fills.
    ASSERT_TRUE(ThreadsSettleAt(2)) << "round " << i;
  }
  EXPECT_EQ(host.registry.Count(), 2);
  ASSERT_TRUE(UsersOnHost(2));
  EXPECT_TRUE(a->WaitFor([&] { return a->client->lobby().users.size() == 2; }));
  // Half the churn logged in; a saw some of their chat and nobody stayed.
  EXPECT_GT(loggedIn, 0);
  auto late = Join("late", 9);
  a->On([&] { a->client->SendChat("after the churn"); });
  EXPECT_TRUE(late->WaitFor(
      [&] { return !late->chat.empty() && late->chat.back() == "a> after the churn"; }));
}

// A logged-in user stops reading while the others play and chat: it is
// dropped once it holds up too much, and the games never wait for it.
TEST_F(HeavyChat, StoppedReaderWhileOthersPlayAndChat) {
  auto a = Join("a", 2);
  auto b = Join("b", 3);
  RawClient stalled(port);
  stalled.SetSmallReceiveBuffer();
  stalled.SendLine("Lstalled");  // and never reads again
  ASSERT_TRUE(UsersOnHost(4));
  auto talker = LogIn("talker");
  ASSERT_TRUE(UsersOnHost(5));
  for (Copy* c : {&host, a.get(), b.get()}) c->AutoPlay(true);

  // Steady chat, not a flood: the readers keep up, the stalled one does not.
  // The talker stays only a few lines ahead of the slowest reader, so that
  // a loaded machine never lets a player fall a queue limit behind (it would
  // be dropped as well, rightly, and its game would wait for it).
  std::atomic<bool> stop{false};
  std::thread chat([&] {
    const std::string text(3000, 'z');
    const auto seen = [&](Copy& c) { return c.On([&] { return c.chat.size(); }); };
    for (size_t sent = 0; !stop; ++sent) {
      while (!stop && sent > std::min(seen(*a), seen(*b)) + 16) std::this_thread::sleep_for(1ms);
      talker->SendLine("C" + text);
      std::this_thread::sleep_for(std::chrono::microseconds(2000 * kScale));
    }
  });
  // The talker watches the games; its lines must not pile up either.
  std::thread drain([&] {
    while (!stop) talker->ReadLine(50ms);
  });
  size_t games = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool dropped = false;
  while (!dropped && std::chrono::steady_clock::now() < deadline) {
    StartGame({"host", "a", "b"});
    ++games;
    if (!host.WaitFor([&] { return host.endDigests.size() == games; }, 20s)) {
      ADD_FAILURE() << "game " << games << " did not end";
      break;
    }
    dropped = host.On([&] {
      const auto& u = host.client->lobby().users;
      return std::find(u.begin(), u.end(), "stalled") == u.end();
    });
    std::this_thread::sleep_for(20ms);
  }
  stop = true;
  chat.join();
  drain.join();
  EXPECT_TRUE(dropped);
  ExpectSameEnds({a.get(), b.get()}, games);
  EXPECT_TRUE(a->WaitFor([&] { return a->client->lobby().users.size() == 4; }));
  talker.reset();
  EXPECT_TRUE(ThreadsSettleAt(3));
}

// ------------------------------------------------------------ hostile peers

// A host with its limits cut down, so that every rule is met within a
// fraction of a second.
class Hostile : public Fault {
 protected:
  HostLimits Limits() override {
    HostLimits l;
    l.loginTimeout = 300ms;
    l.maxPending = 12;
    l.maxPendingPerPeer = 8;
    l.burstLines = 50;
    l.linesPerSecond = 20;
    l.burstBytes = 64 * 1024;
    l.bytesPerSecond = 32 * 1024;
    l.queueLimit = 64 * 1024;
    l.ownRoom = 64 * 1024;
    return l;
  }
  // The most any connection of a logged-in user holds, sampled until stop.
  std::thread WatchHeld(std::atomic<bool>& stop, std::atomic<size_t>& most,
                        std::atomic<size_t>& mostOwn) {
    return std::thread([&, h = host.client->host()] {
      while (!stop) {
        type_ulist users;
        h->registry().Snapshot(users);
        for (int i = 0; i < users.count; ++i) {
          const size_t held = users.conn[static_cast<size_t>(i)]->HeldBytes();
          std::atomic<size_t>& m = users.handle[static_cast<size_t>(i)] == "host" ? mostOwn : most;
          if (held > m) m = held;
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  // A user's login through a raw connection; true once its own L came back.
  bool LogsIn(RawClient& c, const std::string& handle, std::chrono::milliseconds within) {
    c.SendLine("L" + handle);
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const auto l = c.ReadLine(left);
      if (!l) return false;
      if (*l == "L" + handle) return true;
    }
  }
};

// Connections that never log in, and others that send a byte now and then
// and never end a line, while real users log in among them: every real login
// gets in at once, the others are closed within the login time, and those
// waiting never pass their caps nor take a logged-in user's place.
TEST_F(Hostile, SilentAndSlowlorisConnectionsRacingRealLogins) {
  std::atomic<bool> stop{false};
  std::atomic<int> mostPending{0}, mostThreads{0};
  std::thread watch([&, h = server] {
    while (!stop) {
      const int n = h->PendingCount();
      if (n > mostPending) mostPending = n;
      const int t = h->ThreadCount();
      if (t > mostThreads) mostThreads = t;
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::unique_ptr<RawClient>> idle, slow;
  std::thread slowloris([&] {
    for (int round = 0; !stop; ++round) {
      if (slow.size() < 40) slow.push_back(std::make_unique<RawClient>(port));
      for (auto& c : slow) c->Send(std::string(1, static_cast<char>('a' + round % 26)));
      std::this_thread::sleep_for(10ms);
    }
  });
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<RawClient>(port));
  int late = 0;
  std::vector<std::unique_ptr<RawClient>> real;
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 10; ++k) idle.push_back(std::make_unique<RawClient>(port));
    real.push_back(std::make_unique<RawClient>(port));
    if (!LogsIn(*real.back(), "real" + std::to_string(i), 1s)) ++late;
  }
  stop = true;
  slowloris.join();
  watch.join();
  EXPECT_EQ(late, 0) << "real logins kept out";
  EXPECT_LE(mostPending, 12);
  // The accept thread, the host's own user and the real ones: those waiting
  // for their login have no thread.
  EXPECT_LE(mostThreads, 2 + 10);
  for (auto& c : idle) EXPECT_TRUE(c->WaitClosed(2s));
  for (auto& c : slow) EXPECT_TRUE(c->WaitClosed(2s));
  ASSERT_TRUE(ThreadsSettleAt(1 + 10));
  EXPECT_EQ(server->PendingCount(), 0);
  EXPECT_TRUE(UsersOnHost(11));
  EXPECT_TRUE(host.Connected());
}

TEST_F(Hostile, WaitingConnectionsTakeNoPlaceOfAUser) {
  std::vector<std::unique_ptr<RawClient>> users;
  for (int i = 2; i < MaxUsers; ++i) {
    users.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(LogsIn(*users.back(), "u" + std::to_string(i), 2s)) << i;
  }
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawClient>(port));
  ASSERT_TRUE(ThreadsSettleAt(MaxUsers - 1 + 8));
  RawClient last(port);
  EXPECT_TRUE(LogsIn(last, "last", 2s));
  ASSERT_TRUE(UsersOnHost(MaxUsers));
  // A full house: one more is closed without a word once it tries.
  RawClient extra(port);
  extra.SendLine("Lextra");
  EXPECT_TRUE(extra.WaitClosed(2s));
  EXPECT_EQ(extra.pending(), "");
}

// A chat flooder past the flood rule: it is ended and announced with an O
// line, and nothing held passes its bound meanwhile.
TEST_F(Hostile, FlooderIsEndedAndAnnounced) {
  auto watcher = LogIn("watcher");
  auto flooder = LogIn("flooder");
  ASSERT_TRUE(UsersOnHost(3));
  std::atomic<bool> stop{false};
  std::atomic<size_t> most{0}, mostOwn{0};
  std::thread watch = WatchHeld(stop, most, mostOwn);
  std::thread flood([&] {
    const std::string text = "C" + std::string(2000, 'f');
    while (!stop && !flooder->closed()) {
      flooder->SendLine(text);
      flooder->ReadLine(0ms);
    }
  });
  bool announced = false;
  while (auto l = watcher->ReadLine(3s)) {
    if (*l == "Oflooder") {
      announced = true;
      break;
    }
  }
  stop = true;
  flood.join();
  watch.join();
  EXPECT_TRUE(announced);
  EXPECT_TRUE(flooder->WaitClosed(2s));
  EXPECT_TRUE(host.Connected());
  EXPECT_TRUE(UsersOnHost(2));
  EXPECT_LE(most, 64 * 1024u);
  EXPECT_TRUE(ThreadsSettleAt(2));
}

// Chat within the flood rule, for the cases about readers.
class Readers : public Hostile {
 protected:
  HostLimits Limits() override {
    HostLimits l = Hostile::Limits();
    l.burstLines = 1e9;
    l.linesPerSecond = 1000;
    l.burstBytes = 1e12;
    l.bytesPerSecond = 2 << 20;
    return l;
  }
};

// A chat flooder with only the host's own copy listening, whose main thread
// is busy meanwhile: the host's own user is never dropped and its queue
// stays within its room; the flooder is held back instead (its lines wait
// unread), and every line arrives once the host reads again.
TEST_F(Readers, FlooderWithTheHostsOwnCopyIsHeldBack) {
  auto flooder = LogIn("flooder");
  ASSERT_TRUE(UsersOnHost(2));
  std::atomic<bool> stop{false};
  std::atomic<size_t> most{0}, mostOwn{0};
  std::thread watch = WatchHeld(stop, most, mostOwn);
  constexpr int kLines = 1500;  // 4.5 MB, far more than the sockets buffer
  std::thread flood([&] {
    const std::string text = "C" + std::string(3000, 'f');
    for (int i = 0; i < kLines; ++i) flooder->SendLine(text);
  });
  // Busy until the own queue is full, or for a while under a slow build.
  host.On([&] {
    const auto until = std::chrono::steady_clock::now() + 8s;
    while (mostOwn < 60 * 1024u && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
  });
  flood.join();
  EXPECT_TRUE(host.WaitFor([&] { return host.chat.size() == static_cast<size_t>(kLines); }));
  stop = true;
  watch.join();
  EXPECT_TRUE(host.Connected());
  EXPECT_TRUE(UsersOnHost(2));
  EXPECT_GT(mostOwn, 32 * 1024u) << "the host's own queue never filled: nothing was held back";
  EXPECT_LE(mostOwn, 64 * 1024 + 4096u);
  EXPECT_FALSE(flooder->closed());
}

// Chat within the flood rule but faster than one reader can take: the fast
// reader gets every line, the slow one is dropped at its bound.
TEST_F(Readers, FastReaderKeepsUpSlowReaderIsDropped) {
  auto fast = LogIn("fast");
  RawClient slow(port);
  slow.SetSmallReceiveBuffer();
  ASSERT_TRUE(LogsIn(slow, "slow", 2s));
  auto talker = LogIn("talker");
  ASSERT_TRUE(UsersOnHost(4));
  std::atomic<bool> stop{false};
  std::atomic<size_t> most{0}, mostOwn{0};
  std::thread watch = WatchHeld(stop, most, mostOwn);
  constexpr int kLines = 600;
  std::thread talk([&] {
    const std::string text = "C" + std::string(3000, 't');
    for (int i = 0; i < kLines; ++i) {
      talker->SendLine(text);
      std::this_thread::sleep_for(2ms);
    }
  });
  std::thread drip([&] {
    while (!stop && slow.ReadLine(100ms)) std::this_thread::sleep_for(100ms);
  });
  int got = 0;
  bool slowLeft = false;
  while (auto l = fast->ReadLine(3s)) {
    got += l->rfind("Ctalker> ", 0) == 0;
    slowLeft = slowLeft || *l == "Oslow";
    if (got == kLines && slowLeft) break;
  }
  stop = true;
  talk.join();
  drip.join();
  watch.join();
  EXPECT_EQ(got, kLines);
  EXPECT_TRUE(slowLeft);
  EXPECT_LE(most, 64 * 1024u);
  EXPECT_TRUE(host.WaitFor([&] { return host.chat.size() == static_cast<size_t>(kLines); }));
  EXPECT_TRUE(UsersOnHost(3));
}

}  // namespace
}  // namespace karune::testing
