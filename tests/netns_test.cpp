// karune-bot processes, each in a network namespace of its own, on one
// Ethernet whose link to the host takes 80 ± 20 ms each way: a whole 6-seat
// series, a seated player cut off mid-game (announced, played on by a
// stand-in, back under its handle), and a client cut off from the host.
// Each case prints the times it measured. Needs root, ip, vde_switch and
// wirefilter, and nft for the cuts; a case skips, saying why, without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/NetnsLan.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr char kStandInChat[] =
    "\xef\xbc\x88\xe3\x82\xb3\xe3\x83\xb3\xe3\x83\x94\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xbf"
    "\xe3\x83\xbc\xe3\x81\x8c\xe4\xbb\xa3\xe3\x82\x8f\xe3\x82\x8a\xe3\x81\xab\xe6\x89\x93"
    "\xe3\x81\xa1\xe3\x81\xbe\xe3\x81\x99\xef\xbc\x89";  // （コンピューターが代わりに打ちます）

// Past the 30 s in which a dead link is noticed, for a loaded machine.
constexpr auto kNoticeWait = 45s;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A line without its "game N:", which counts the games that one process saw.
std::string Unnumbered(const std::string& line) {
  const size_t colon = line.find(':');
  return colon == std::string::npos ? line : line.substr(colon + 1);
}

// The host in member 0, its link slowed; the players in the members after it.
class Table : public ::testing::Test {
 protected:
  static constexpr int kMembers = 7;

  void SetUp() override {
    if (!lan_.ok()) GTEST_SKIP() << lan_.why;
    if (!lan_.Slow(0, "80+20")) GTEST_SKIP() << lan_.why;
    // 60 ms at least each way, whatever else the machine is doing; the
    // first handshake also waits for the address resolution.
    lan_.Handshake(1, 0);
    roundTrip_ = lan_.Handshake(1, 0);
    ASSERT_GE(roundTrip_, 120ms) << "the host's link is not slowed";
  }

  // The host, with --log, once it listens; nullptr if it did not start.
  LanProgram* StartHost(const Lines& seats, const Lines& more) {
    std::string start;
    for (const std::string& s : seats) start += (start.empty() ? "" : ",") + s;
    Lines args = {KARUNE_BOT_PATH, "--serve", "--port", "0",      "--handle",
                  seats.front(),   "--start", start,    "--seed", "11",
                  "--think",       "4",       "--log"};
    args.insert(args.end(), more.begin(), more.end());
    LanProgram& host = lan_.Start(0, args);
    const std::string marker = "listening on port ";
    if (!lan_.WaitFor([&] { return host.FindErr(marker) || !host.running(); }, 20s)) return nullptr;
    const LanProgram::Line* l = host.FindErr(marker);
    if (!l) return nullptr;
    port_ = std::stoi(l->text.substr(l->text.find(marker) + marker.size()));
    return &host;
  }

  LanProgram& StartClient(int member, const std::string& handle, const Lines& more = {}) {
    Lines args = {KARUNE_BOT_PATH, "--connect", lan_.Address(0), "--handle", handle, "--log"};
    args.insert(args.end(), {"--port", std::to_string(port_), "--think", "4"});
    args.insert(args.end(), {"--seed", std::to_string(member * 7 + 1)});
    args.insert(args.end(), more.begin(), more.end());
    return lan_.Start(member, args);
  }

  // Until `who` has logged every handle in.
  bool AllIn(LanProgram& who, const Lines& handles) {
    return lan_.WaitFor(
        [&] {
          for (const std::string& h : handles) {
            if (!who.FindErr("karune-bot: L " + h)) return false;
          }
          return true;
        },
        30s);
  }

  bool Ended(const std::vector<LanProgram*>& programs, Clock::duration timeout) {
    return lan_.WaitFor(
        [&] {
          for (LanProgram* p : programs) {
            if (p->running()) return false;
          }
          return true;
        },
        timeout);
  }

  NetnsLan lan_{kMembers};
  int port_ = 0;
  std::chrono::microseconds roundTrip_{};
};

TEST_F(Table, SixSeatsOverADelayedLinkPrintTheSameLines) {
  constexpr int kGames = 2;
  const Lines seats = {"h", "p1", "p2", "p3", "p4", "p5"};
  const auto begin = Clock::now();
  LanProgram* host = StartHost(seats, {"--games", std::to_string(kGames)});
  ASSERT_TRUE(host) << lan_.why;
  std::vector<LanProgram*> all = {host};
  // And one more copy that only watches.
  for (int m = 1; m <= 6; ++m) {
    const std::string handle = m <= 5 ? seats[static_cast<size_t>(m)] : "w";
    all.push_back(&StartClient(m, handle, {"--games", std::to_string(kGames)}));
  }
  ASSERT_TRUE(AllIn(*host, {"p1", "p2", "p3", "p4", "p5", "w"})) << host->ErrText();
  // The first game starts once the host has seen the last seat's login.
  auto seated = begin;
  for (size_t i = 1; i < seats.size(); ++i)
    seated = std::max(seated, host->FindErr("karune-bot: L " + seats[i])->at);
  ASSERT_TRUE(lan_.WaitFor([&] { return host->out().size() >= kGames; }, 90s)) << host->ErrText();
  const auto first = host->out().front().at, last = host->out().back().at;
  ASSERT_TRUE(Ended(all, 30s));
  const Lines expected = host->OutTexts();
  ASSERT_EQ(expected.size(), static_cast<size_t>(kGames));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->status(), 0) << "copy " << i << ": " << all[i]->ErrText();
    EXPECT_EQ(all[i]->OutTexts(), expected) << "copy " << i;
  }
  for (const std::string& h : seats) {
    EXPECT_NE(expected.front().find(" " + h + "="), std::string::npos) << expected.front();
  }
  std::printf(
      "6 seats, 80+-20 ms each way to the host (a handshake %.0f ms): logins %.1f s, game 1 "
      "%.1f s, game 2 %.1f s\n",
      Seconds(roundTrip_) * 1000, Seconds(seated - begin), Seconds(first - seated),
      Seconds(last - first));
}

// Whether the host's karune-bot plays for a seat whose player is gone.
bool HostHasStandIns() {
  std::unique_ptr<FILE, int (*)(FILE*)> help(popen(KARUNE_BOT_PATH " --help", "r"), pclose);
  if (!help) return false;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, help.get())) > 0;) text.append(buf, n);
  return text.find("--stand-in") != std::string::npos;
}

// The cut player comes back as soon as it has given up, likely while its
// stand-in still plays, or once the game is over.
class CutPlayer : public Table, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!HostHasStandIns()) GTEST_SKIP() << "karune-bot --serve has no --stand-in here";
    Table::SetUp();
  }
};

TEST_P(CutPlayer, IsAnnouncedPlayedForAndTakesItsSeatBack) {
  const bool backAtOnce = GetParam();
  if (!lan_.CanCut()) GTEST_SKIP() << lan_.why;
  const Lines seats = {"h", "p1", "p2", "p3", "p4", "p5"};
  constexpr int kCut = 3;  // p3, in member 3
  LanProgram* host = StartHost(seats, {"--games", "2", "--stand-in", "0"});
  ASSERT_TRUE(host) << lan_.why;
  std::vector<LanProgram*> players;  // by member; [0] the host
  players.push_back(host);
  for (int m = 1; m <= 5; ++m) players.push_back(&StartClient(m, seats[static_cast<size_t>(m)]));
  LanProgram& gone = *players[kCut];
  ASSERT_TRUE(AllIn(*host, {"p1", "p2", "p3", "p4", "p5"})) << host->ErrText();
  // A few of the first game's moves, over the slowed link: well inside it.
  lan_.WaitFor([] { return false; }, 1500ms);
  ASSERT_TRUE(lan_.Cut(kCut)) << lan_.why;
  const auto cut = Clock::now();

  const std::string left = "karune-bot: O p3";
  ASSERT_TRUE(lan_.WaitFor([&] { return host->FindErr(left) != nullptr; }, kNoticeWait))
      << host->ErrText();
  const auto announced = host->FindErr(left)->at;
  EXPECT_LT(announced - cut, 30s);
  ASSERT_TRUE(lan_.WaitFor([&] { return players[1]->FindErr(left) != nullptr; }, 10s))
      << "the others see it go: " << players[1]->ErrText();
  ASSERT_TRUE(lan_.WaitFor([&] { return players[1]->FindErr(kStandInChat) != nullptr; }, 15s))
      << players[1]->ErrText();
  const auto standIn = players[1]->FindErr(kStandInChat)->at;
  // The cut copy itself: the host is lost to it in the middle of the game.
  ASSERT_TRUE(lan_.WaitFor([&] { return !gone.running(); }, kNoticeWait)) << gone.ErrText();
  EXPECT_EQ(gone.status(), 3) << gone.ErrText();
  EXPECT_TRUE(gone.FindErr("link lost: the connection to the host failed during a game"))
      << gone.ErrText();
  // Back under its handle, a new process on the healed link.
  LanProgram* back = nullptr;
  const auto comeBack = [&] {
    EXPECT_TRUE(lan_.Heal());
    back = &StartClient(kCut, "p3");
  };
  if (backAtOnce) comeBack();
  // The seat is played to the end, by the stand-in or by the player back in
  // it, and every copy still in sees the same end.
  ASSERT_TRUE(lan_.WaitFor([&] { return !host->out().empty(); }, 40s)) << host->ErrText();
  const auto firstEnd = host->out().front().at;
  const std::string first = host->out().front().text;
  const std::vector<LanProgram*> others = {players[1], players[2], players[4], players[5]};
  ASSERT_TRUE(lan_.WaitFor(
      [&] {
        for (LanProgram* p : others) {
          if (p->out().empty()) return false;
        }
        return true;
      },
      10s));
  for (LanProgram* p : others) EXPECT_EQ(p->out().front().text, first) << p->ErrText();
  EXPECT_TRUE(gone.out().empty()) << "the cut copy never saw that end";
  if (!backAtOnce) comeBack();

  // It takes its seat back in the running game or the next, which waits for it.
  std::vector<LanProgram*> remaining = others;
  remaining.push_back(host);
  remaining.push_back(back);
  ASSERT_TRUE(Ended(remaining, 60s)) << host->ErrText();
  EXPECT_EQ(host->status(), 0) << host->ErrText();
  const Lines expected = host->OutTexts();
  ASSERT_EQ(expected.size(), 2u);
  for (LanProgram* p : others) {
    EXPECT_EQ(p->OutTexts(), expected) << p->ErrText();
    // Without --games, a client stays until the host has gone.
    EXPECT_EQ(p->status(), 3) << p->ErrText();
  }
  EXPECT_EQ(back->status(), 3) << "not refused, and in until the host went: " << back->ErrText();
  const Lines seen = back->OutTexts();
  ASSERT_TRUE(seen.size() == 1 || seen.size() == 2) << back->ErrText();
  if (!backAtOnce) {
    EXPECT_EQ(seen.size(), 1u) << "it came after the first game";
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(Unnumbered(seen[i]), Unnumbered(expected[expected.size() - seen.size() + i]));
  }
  std::printf(
      "cut player p3: announced by the host after %.1f s, its stand-in spoke after %.1f s, "
      "the cut copy gave up after %.1f s, the game ended after %.1f s; back %s\n",
      Seconds(announced - cut), Seconds(standIn - cut), Seconds(gone.err().back().at - cut),
      Seconds(firstEnd - cut), seen.size() == 2 ? "in the running game" : "for the next game");
}

INSTANTIATE_TEST_SUITE_P(Back, CutPlayer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AtOnce" : "AfterTheGame"; });

// The host's link to one client is cut; the rest of the network is whole.
// The client, seated or watching, says it lost the host.
class LostHost : public Table, public ::testing::WithParamInterface<bool> {};

TEST_P(LostHost, ClientExitsThreeSayingSo) {
  const bool seated = GetParam();
  if (!lan_.CanCut()) GTEST_SKIP() << lan_.why;
  LanProgram* host = StartHost({"h", "p1", "p2"}, {"--games", "1000"});
  ASSERT_TRUE(host) << lan_.why;
  LanProgram& p1 = StartClient(1, "p1");
  LanProgram& p2 = StartClient(2, "p2");
  LanProgram& w = StartClient(3, "w");
  LanProgram& target = seated ? p1 : w;
  ASSERT_TRUE(AllIn(*host, {"p1", "p2", "w"})) << host->ErrText();
  ASSERT_TRUE(lan_.WaitFor([&] { return !target.out().empty(); }, 40s))
      << "a first game: " << target.ErrText();
  ASSERT_TRUE(lan_.Cut(seated ? 1 : 3, 0)) << lan_.why;
  const auto cut = Clock::now();
  ASSERT_TRUE(lan_.WaitFor([&] { return !target.running(); }, kNoticeWait)) << target.ErrText();
  EXPECT_EQ(target.status(), 3) << target.ErrText();
  const LanProgram::Line* said =
      target.FindErr("karune-bot: link lost: the connection to the host");
  ASSERT_TRUE(said) << target.ErrText();
  EXPECT_LT(said->at - cut, 30s);
  EXPECT_EQ(target.err().back().text, said->text) << "its last word";
  // Only that link is cut: the others are still in.
  EXPECT_TRUE(host->running() && p2.running()) << host->ErrText();
  std::printf("host cut off from %s: it said so after %.1f s\n",
              seated ? "a seated player" : "a spectator", Seconds(said->at - cut));
}

INSTANTIATE_TEST_SUITE_P(Client, LostHost, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Seated" : "Watching"; });

}  // namespace
}  // namespace karune::testing
