// How soon a link that dies without a FIN is noticed, with the timers as
// shipped: a client in a network namespace of its own is logged in to a
// host, then its end of the link goes down. Timed from the cut: the host
// announcing it (O line) to a user on loopback, and the client's own
// connection ending. Needs root for the namespace; says so otherwise.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Figures.h"
#include "net/Socktcp.h"
#include "support/Copy.h"
#include "support/Netns.h"
#include "support/RawClient.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using karune::testing::Copy;
using karune::testing::Netns;
using karune::testing::RawClient;

namespace {

constexpr double Goal = 30;

void Skip(const std::string& why) {
  std::printf("dead link noticed: skipped (%s)\n", why.c_str());
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  Netns ns;
  if (!ns.ok()) {
    Skip(ns.why);
    return 0;
  }
  Copy host;
  if (host.Host("host") != 0) {
    Skip("the host did not start: " + host.lastError);
    return 1;
  }
  RawClient watcher(host.port());
  watcher.SendLine("Lw");
  // The client: the program's own socket layer, made inside the namespace.
  karune::SockTCP clientSock;
  std::unique_ptr<karune::SockDesc> client;
  ns.Inside([&] { client = clientSock.Connect(ns.nearAddress, host.port()); });
  if (!client) {
    Skip("no connection from the namespace");
    return 1;
  }
  client->SendLine("Lv");
  std::string line;
  for (int i = 0; i < 3; ++i) client->ReceiveLine(line);  // Lhost, Lw, Lv
  auto got = watcher.ReadLine(5s);
  while (got && *got != "Lv") got = watcher.ReadLine(5s);
  if (!got) {
    Skip("the client's login did not reach the others");
    return 1;
  }

  if (!ns.Cut()) {
    Skip("the link could not be cut");
    return 1;
  }
  const auto cut = Clock::now();
  auto clientEnd = std::async(std::launch::async, [&] {
    std::string l;
    while (client->ReceiveLine(l) >= 0) {
    }
    return Clock::now() - cut;
  });
  double announced = -1;
  while (Clock::now() - cut < 60s) {
    got = watcher.ReadLine(1s);
    if (got && *got == "Ov") {
      announced = Seconds(Clock::now() - cut);
      break;
    }
  }
  if (clientEnd.wait_for(60s - (Clock::now() - cut)) != std::future_status::ready) {
    client->Shutdown();
  }
  const double lost = Seconds(clientEnd.get());
  karune::bench::Print({"dead link: the host announces the cut user",
                        announced < 0 ? 60 : announced, "s", false, Goal, 1,
                        announced < 0 ? "(never)" : ""});
  karune::bench::Print(
      {"dead link: the client knows its host is lost", lost, "s", false, Goal, 1, ""});
  client.reset();
  return 0;
}
