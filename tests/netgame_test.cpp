// Games through a real host over loopback: the seat and deal lines on the
// wire, the relay's checks, replays to late joiners and lockstep play.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Copy.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/RawClient.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;

class NetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Host("host"), 0);
    port = host.port();
    ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 1; }));
  }
  std::unique_ptr<RawClient> LogIn(const std::string& handle, size_t users) {
    auto c = std::make_unique<RawClient>(port);
    c->SendLine("L" + handle);
    EXPECT_EQ(ReadLines(*c, users).size(), users);
    return c;
  }
  void StartGame(const Lines& handles) {
    host.On([&] { host.client->StartGame(handles); });
  }
  bool HostRunning() {
    return host.WaitFor([&] { return host.game.gameRunning.load() != 0; });
  }

  Copy host;
  int port = 0;
};

TEST_F(NetGame, SeatAndDealLinesOnTheWire) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  auto watcher = LogIn("w", 4);
  ReadLines(*a, 2);
  ReadLines(*b, 1);
  host.On([&] { host.registry.SetScore("b", -50); });
  StartGame({"host", "a", "b"});
  for (RawClient* c : {a.get(), b.get(), watcher.get()}) {
    const Lines got = ReadLines(*c, 4);
    ASSERT_EQ(got.size(), 4u);
    std::vector<std::string> seated;
    for (int i = 0; i < 3; ++i) {
      const std::string& s = got[static_cast<size_t>(i)];
      ASSERT_GE(s.size(), 13u);
      EXPECT_EQ(s[0], 'S');
      EXPECT_EQ(s[1], static_cast<char>('0' + i));
      const std::string handle = s.substr(12);
      seated.push_back(handle);
      EXPECT_EQ(s.substr(2, 10), handle == "b" ? "       -50" : "         0") << s;
    }
    std::sort(seated.begin(), seated.end());
    EXPECT_EQ(seated, (Lines{"a", "b", "host"}));
    const std::string& d = got[3];
    ASSERT_EQ(d.size(), 107u);
    EXPECT_EQ(d[0], 'D');
    std::vector<int> codes;
    for (int k = 0; k < 53; ++k) codes.push_back(std::stoi(d.substr(1 + 2 * k, 2)));
    std::sort(codes.begin(), codes.end());
    std::vector<int> deck;
    for (int c2 = 0; c2 < 52; ++c2) deck.push_back(c2);
    deck.push_back(65);
    EXPECT_EQ(codes, deck);
  }
  ASSERT_TRUE(HostRunning());
  const std::string log = host.On([&] { return host.client->host()->GameLogBytes(); });
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(NetGame, OnlyTheSeatToMoveIsRelayedAndOnlyTheHostEnds) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  auto w = LogIn("w", 4);
  ReadLines(*a, 2);
  ReadLines(*b, 1);
  StartGame({"a", "b", "w2"});  // w2 is not logged in: its seat waits
  ReadLines(*a, 4);
  ReadLines(*b, 4);
  ReadLines(*w, 4);
  ASSERT_TRUE(HostRunning());
  const auto [turnName, legal] = host.On([&] {
    const GameState& g = host.game;
    return std::pair{(*g.players)[g.turn].name, g.LegalMoves()};
  });
  // A spectator may not play for anybody, nor may a player out of turn.
  w->SendLine("P");
  RawClient* mover = turnName == "a" ? a.get() : turnName == "b" ? b.get() : nullptr;
  RawClient* other = turnName == "a" ? b.get() : a.get();
  other->SendLine("P");
  a->SendLine("E");  // a client cannot stop the game
  b->SendLine("T99");
  EXPECT_TRUE(Quiet(*a));
  EXPECT_TRUE(Quiet(*w));
  if (mover) {
    // A card that the mover does not hold or may not play is refused too.
    mover->SendLine("T06");
    EXPECT_TRUE(Quiet(*w));
    const Move m = legal.front();
    const std::string l = line::ForMove(m);
    mover->SendLine(l);
    EXPECT_EQ(w->ReadLine(), l);
    EXPECT_EQ(mover->ReadLine(), l) << "the sender gets its move back";
  }
  host.On([&] { host.client->SendToHost("E"); });
  EXPECT_EQ(w->ReadLine(), "E");
  EXPECT_TRUE(host.WaitFor([&] { return !host.game.gameRunning; }));
  EXPECT_EQ(host.On([&] { return host.client->menuState(); }), MenuState::HostIdle);
  EXPECT_FALSE(host.On([&] { return host.client->host()->GameInProgress(); }));
}

TEST_F(NetGame, LateJoinerGetsTheLogAfterTheUserList) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  ReadLines(*a, 1);
  StartGame({"host", "a", "b"});
  ReadLines(*a, 4);
  ReadLines(*b, 4);
  ASSERT_TRUE(HostRunning());
  // One move from whoever is to move.
  const auto [turnName, move] = host.On([&] {
    const GameState& g = host.game;
    return std::pair{(*g.players)[g.turn].name, g.LegalMoves().front()};
  });
  const std::string l = line::ForMove(move);
  if (turnName == "host") {
    host.On([&] { host.client->SendToHost(l); });
  } else {
    (turnName == "a" ? a : b)->SendLine(l);
  }
  EXPECT_EQ(a->ReadLine(), l);
  const std::string log = host.On([&] { return host.client->host()->GameLogBytes(); });

  RawClient late(port);
  late.SendLine("Llate");
  EXPECT_EQ(ReadLines(late, 4), (Lines{"Lhost", "La", "Lb", "Llate"}));
  Lines replay;
  std::string expected = log;
  while (true) {
    const size_t eol = expected.find("\r\n");
    if (eol == std::string::npos) break;
    replay.push_back(expected.substr(0, eol));
    expected.erase(0, eol + 2);
  }
  EXPECT_EQ(ReadLines(late, replay.size()), replay);
  EXPECT_TRUE(Quiet(late));
}

TEST_F(NetGame, ReplayOfTheLongestHandlesIsWhole) {
  // Handles are at most 31 bytes, so the log of a game always fits the one
  // line that a replay may take.
  Lines seats;
  std::vector<std::unique_ptr<RawClient>> users;
  for (char c = 'a'; c < 'g'; ++c) {
    seats.push_back(std::string(1, c) + std::string(MaxHandleBytes - 1, 'h'));
    users.push_back(LogIn(seats.back(), users.size() + 2));
  }
  StartGame(seats);
  ASSERT_TRUE(HostRunning());
  const std::string log = host.On([&] { return host.client->host()->GameLogBytes(); });
  RawClient late(port);
  late.SendLine("Llate");
  ReadLines(late, seats.size() + 2);
  std::string got;
  while (auto l = late.ReadLine(300ms)) got += *l + "\r\n";
  EXPECT_EQ(got, log);
}

TEST_F(NetGame, JoinerBeforeTheHostAppliedTheDealGetsTheLog) {
  auto a = LogIn("a", 2);
  auto b = LogIn("b", 3);
  ReadLines(*a, 1);
  std::unique_ptr<RawClient> late;
  std::string log;
  // Start the game and log a user in while the host's own copy cannot yet
  // apply the deal (its main thread is busy here): the game is on for the
  // host all the same.
  host.On([&] {
    host.client->StartGame({"host", "a", "b"});
    log = host.client->host()->GameLogBytes();
    late = std::make_unique<RawClient>(port);
    late->SendLine("Llate");
    EXPECT_EQ(ReadLines(*late, 4), (Lines{"Lhost", "La", "Lb", "Llate"}));
  });
  std::string got;
  for (const auto& l : ReadLines(*late, 4)) got += l + "\r\n";
  EXPECT_EQ(got, log);
  EXPECT_TRUE(Quiet(*late));
  ASSERT_TRUE(HostRunning());
}

// Every copy plays its own seat; all of them end with the same digest.
TEST(Lockstep, ThreeCopiesPlayAWholeGame) {
  Copy host(11), a(12), b(13);
  ASSERT_EQ(host.Host("host"), 0);
  const int port = host.port();
  ASSERT_EQ(a.Join("a", port), 0);
  ASSERT_EQ(b.Join("b", port, "localhost"), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  for (Copy* c : {&host, &a, &b}) c->AutoPlay(true);
  for (int game = 0; game < 3; ++game) {
    host.On([&] { host.client->StartGame({"host", "a", "b"}); });
    for (Copy* c : {&host, &a, &b}) {
      ASSERT_TRUE(
          c->WaitFor([&] { return c->endDigests.size() == static_cast<size_t>(game + 1); }, 10s));
    }
  }
  const auto d = host.On([&] { return host.endDigests; });
  EXPECT_EQ(a.On([&] { return a.endDigests; }), d);
  EXPECT_EQ(b.On([&] { return b.endDigests; }), d);
  // The scores the host stored are the ones every copy saw at the end.
  host.On([&] { host.client->SendToHost("?"); });
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().scores.size() == 3; }));
  // A client leaving is seen by the others; the host leaving ends everyone.
  b.On([&] { b.client->Disconnect(); });
  EXPECT_TRUE(a.WaitFor([&] { return a.client->lobby().users.size() == 2; }));
  host.On([&] { host.client->Disconnect(); });
  EXPECT_TRUE(a.WaitFor([&] { return a.ended == 1; }));
  EXPECT_TRUE(host.WaitFor([&] { return host.ended == 1; }));
}

// Each copy knows why its connection ended: its own disconnect, the host
// closing it (its user left, here in a game), or its handle refused.
TEST(Lockstep, EveryCopyKnowsWhyItsConnectionEnded) {
  Copy host(21), a(22), b(23), same(24);
  ASSERT_EQ(host.Host("host"), 0);
  const int port = host.port();
  ASSERT_EQ(a.Join("a", port), 0);
  ASSERT_EQ(b.Join("b", port), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  ASSERT_EQ(same.Join("a", port), 0);
  ASSERT_TRUE(same.WaitFor([&] { return same.ended == 1; }));
  host.On([&] { host.client->StartGame({"host", "a", "b"}); });
  ASSERT_TRUE(a.WaitFor([&] { return a.game.gameRunning.load() != 0; }));
  b.On([&] { b.client->Disconnect(); });
  ASSERT_TRUE(b.WaitFor([&] { return b.ended == 1; }));
  host.On([&] { host.client->Disconnect(); });
  for (Copy* c : {&host, &a}) ASSERT_TRUE(c->WaitFor([&] { return c->ended == 1; }));
  const struct {
    Copy* copy;
    EndCause cause;
  } cases[] = {{&same, EndCause::HandleRefused},
               {&b, EndCause::OwnDisconnect},
               {&host, EndCause::OwnDisconnect},
               {&a, EndCause::HostClosed}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.copy->On([&] { return c.copy->client->endCause(); }), c.cause)
        << c.copy->On([&] { return c.copy->client->ownHandle(); });
  }
  // A new start forgets the last end.
  ASSERT_EQ(host.Host("host"), 0);
  EXPECT_EQ(host.On([&] { return host.client->endCause(); }), EndCause::None);
}

// Users who log in while moves are being relayed still see every line of
// the game once and in order: their copies end each game they saw whole, or
// joined during, with the players' digest.
TEST(Lockstep, LateJoinersNeverDiverge) {
  Copy host(21), a(22), b(23);
  ASSERT_EQ(host.Host("host"), 0);
  const int port = host.port();
  ASSERT_EQ(a.Join("a", port), 0);
  ASSERT_EQ(b.Join("b", port), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 3; }));
  for (Copy* c : {&host, &a, &b}) c->AutoPlay(true);
  constexpr int kGames = 6;
  std::vector<std::unique_ptr<Copy>> watchers;
  for (int game = 0; game < kGames; ++game) {
    host.On([&] { host.client->StartGame({"host", "a", "b"}); });
    // Someone logs in while this game is being played.
    watchers.push_back(std::make_unique<Copy>(30 + game));
    ASSERT_EQ(watchers.back()->Join("w" + std::to_string(game), port), 0);
    // Logged in before the next game starts, so it sees that one from its
    // first line.
    Copy& w = *watchers.back();
    ASSERT_TRUE(w.WaitFor([&] { return !w.client->lobby().users.empty(); }));
    ASSERT_TRUE(
        host.WaitFor([&] { return host.endDigests.size() == static_cast<size_t>(game + 1); }, 10s));
  }
  // One more game that every watcher sees from its start.
  host.On([&] { host.client->StartGame({"host", "a", "b"}); });
  ASSERT_TRUE(host.WaitFor([&] { return host.endDigests.size() == kGames + 1; }, 10s));
  const auto digests = host.On([&] { return host.endDigests; });
  // The last line reaches the copies in no fixed order.
  for (Copy* c : {&a, &b}) {
    EXPECT_TRUE(c->WaitFor([&] { return c->endDigests.size() == digests.size(); }));
    EXPECT_EQ(c->On([&] { return c->endDigests; }), digests);
  }
  for (size_t w = 0; w < watchers.size(); ++w) {
    Copy& c = *watchers[w];
    const size_t later = digests.size() - w - 1;  // games started after it logged in
    // It saw the last game through, whatever else it saw.
    ASSERT_TRUE(c.WaitFor([&] {
      return !c.endDigests.empty() && c.endDigests.back() == digests.back();
    })) << "watcher "
        << w;
    const auto seen = c.On([&] { return c.endDigests; });
    ASSERT_GE(seen.size(), later);
    ASSERT_LE(seen.size(), later + 1);
    // Whatever it saw is the end of the players' list.
    EXPECT_TRUE(std::equal(seen.rbegin(), seen.rend(), digests.rbegin())) << "watcher " << w;
  }
}

// A copy whose turn comes next reads for the line it answers awake for a
// while before it blocks: the line is taken whole whether it comes at once,
// in pieces across that while or long after it, and an end of the connection
// meanwhile is seen as the host's close.
TEST(NextMover, TakesTheLineItAnswersHoweverItComes) {
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    std::chrono::milliseconds before, between;
    bool close;
  } cases[] = {
      {"at once", {"T20\r\n"}, 0ms, 0ms, false},
      {"in pieces", {"T", "2", "0\r", "\n"}, 0ms, 1ms, false},
      {"late", {"T20\r\n"}, 100ms, 0ms, false},
      {"closed", {}, 5ms, 0ms, true},
  };
  const std::vector<std::vector<int>> hands = {Concat({Range(13, 25), {JokerCode}}), Range(0, 12),
                                               Range(26, 38), Range(39, 51)};
  for (const auto& c : cases) {
    FakeHost host;
    Copy me;
    ASSERT_EQ(me.Join("b", host.port()), 0) << c.what;
    ASSERT_TRUE(host.Accept()) << c.what;
    ASSERT_EQ(host.ReadLine(), "Lb") << c.what;
    for (int i = 0; i < 4; ++i) host.SendLine(line::Seat(i, 0, std::string(1, char('a' + i))));
    host.SendLine(DealLine(DeckFromHands(hands)));
    ASSERT_TRUE(me.WaitFor([&] { return me.gameLines.size() == 5; })) << c.what;
    ASSERT_TRUE(me.On([&] { return me.game.MovesNext(); })) << c.what;
    std::this_thread::sleep_for(c.before);
    for (const std::string& p : c.pieces) {
      host.Send(p);
      std::this_thread::sleep_for(c.between);
    }
    if (c.close) {
      host.ClosePeer();
      ASSERT_TRUE(me.WaitFor([&] { return me.ended == 1; })) << c.what;
      EXPECT_EQ(me.On([&] { return me.client->endCause(); }), EndCause::HostClosed) << c.what;
      continue;
    }
    ASSERT_TRUE(me.WaitFor([&] { return me.gameLines.size() == 6; })) << c.what;
    EXPECT_TRUE(me.On([&] { return me.game.IsMyMove(); })) << c.what;
    EXPECT_FALSE(me.On([&] { return me.game.MovesNext(); })) << c.what;
    // The next line is read as ever, with the thread asleep.
    host.SendLine("T05");
    ASSERT_TRUE(me.WaitFor([&] { return me.gameLines.size() == 7; })) << c.what;
    EXPECT_EQ(me.On([&] { return me.game.turn; }), 2) << c.what;
  }
}

TEST(Connecting, Failures) {
  Copy c;
  // Nothing listens there (a port just freed).
  int freePort = 0;
  {
    Copy probe;
    ASSERT_EQ(probe.Host("p"), 0);
    freePort = probe.port();
  }
  EXPECT_EQ(c.Join("x", freePort), -1);
  EXPECT_EQ(c.lastError,
            ConnectMessage({ConnectError::HostRefused, "127.0.0.1", std::to_string(freePort)}));
  EXPECT_NE(c.lastError.find(std::to_string(freePort)), std::string::npos);
  EXPECT_EQ(c.On([&] { return c.client->menuState(); }), MenuState::NotConnected);

  EXPECT_EQ(c.Start({false, "x", "127.0.0.1", "12a"}), -1);
  EXPECT_EQ(c.lastError, ConnectMessage(CheckConnectSettings({false, "x", "127.0.0.1", "12a"})));
  EXPECT_EQ(c.lastError.rfind("'12a' ", 0), 0u) << c.lastError;
  EXPECT_EQ(c.Start({false, std::string(32, 'h'), "127.0.0.1", "7974"}), -1);
  EXPECT_FALSE(c.lastError.empty());
  EXPECT_EQ(c.Start({false, "x", std::string(128, 'a'), "7974"}), -1);
  EXPECT_FALSE(c.lastError.empty());
  EXPECT_EQ(c.Start({false, "x", "127.0.0.1", "70000"}), -1);
  EXPECT_FALSE(c.lastError.empty());
  // The start refuses what the one check refuses, with its message.
  for (const ConnectSettings& s :
       {ConnectSettings{false, "", "127.0.0.1", "7974"}, ConnectSettings{false, "x", "", "7974"},
        ConnectSettings{false, "x", "127.0.0.1", "0"}}) {
    EXPECT_EQ(c.Start(s), -1);
    EXPECT_EQ(c.lastError, ConnectMessage(CheckConnectSettings(s)));
  }

  // The port is taken: hosting fails with no thread left behind.
  Copy first;
  ASSERT_EQ(first.Host("one"), 0);
  Copy second;
  EXPECT_EQ(second.Host("two", first.port()), -1);
  EXPECT_EQ(second.lastError,
            ConnectMessage({ConnectError::CannotListen, "", std::to_string(first.port())}));
  EXPECT_EQ(second.On([&] { return second.client->sock() == nullptr; }), true);
  const ConnectError taken = second.On([&] {
    return second.client->ConnectAndWait({true, "two", "", std::to_string(first.port())});
  });
  EXPECT_EQ(taken.code, ConnectError::CannotListen);

  SockTCP::SimulateStartFailure(true);
  EXPECT_EQ(c.Join("x", first.port()), -1);
  EXPECT_EQ(c.lastError, ConnectMessage({ConnectError::NoNetwork, "", ""}));
  SockTCP::SimulateStartFailure(false);

  // A refused handle ends the connection without a message.
  EXPECT_EQ(c.Join("one", first.port()), 0);
  EXPECT_TRUE(c.WaitFor([&] { return c.ended == 1; }));
  EXPECT_TRUE(c.On([&] { return c.client->loginRefused(); }));
  EXPECT_TRUE(c.Users().empty());
}

TEST(Chat, LongTextIsCutToFitTheRelayedLine) {
  Copy host, a;
  ASSERT_EQ(host.Host("host"), 0);
  ASSERT_EQ(a.Join("abc", host.port()), 0);
  ASSERT_TRUE(host.WaitFor([&] { return host.client->lobby().users.size() == 2; }));
  // Double-byte text: each character is two bytes, never cut in half.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "\x82\xa0";  // あ
  const std::string shown = a.On([&] { return a.client->SendChat(text); });
  ASSERT_TRUE(host.WaitFor([&] { return !host.chat.empty(); }));
  const std::string got = host.On([&] { return host.chat.back(); });
  EXPECT_EQ(got, shown);
  EXPECT_EQ((got.size() - 5) % 2, 0u);
  EXPECT_LE(SjisToJis("C" + got).size(), 4094u);
  EXPECT_GT(SjisToJis("C" + got + "\x82\xa0").size(), 4094u);
}

}  // namespace
}  // namespace karune::testing
