// The connector against addresses that never answer, inside a network
// namespace of the test's own: each try's time limit, the cancel of a try
// that hangs, which failure a connect names when its addresses fail
// differently, and Happy Eyeballs going on to IPv4 while IPv6 is silent.
// Skips, saying why, where the namespace cannot be made.
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/Connector.h"
#include "support/Addresses.h"
#include "support/SilentNet.h"

namespace karune::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Above what the connector should need, for a loaded machine.
constexpr auto Slack = 250ms;

class ConnectorNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!net_.ok()) GTEST_SKIP() << net_.why;
  }
  SilentNet net_;
};

struct Outcome {
  ConnectResult result;
  Clock::duration took{};
  std::vector<std::pair<std::string, Clock::duration>> tried;
};

Outcome Connect(const std::vector<std::string>& addresses, int port, const ConnectOptions& options,
                const CancelSignal& cancel) {
  Outcome o;
  AddressList list;
  for (const std::string& a : addresses) list.Add(a.c_str());
  const auto began = Clock::now();
  o.result = ConnectToAddresses(list.get(), port, options, cancel, [&](const std::string& a) {
    o.tried.emplace_back(a, Clock::now() - began);
  });
  o.took = Clock::now() - began;
  return o;
}

TEST_F(ConnectorNetns, EachAddressHasItsOwnLimitAndTheMostTellingFailureIsNamed) {
  const std::string silent = net_.silentAddress, silent6 = net_.silentAddress6,
                    own = net_.ownAddress, unreachable = net_.unreachableAddress,
                    noRoute = net_.noRouteAddress;
  const struct {
    std::vector<std::string> addresses;
    ConnectFailure failure;
    int error;
    std::string address;
    Clock::duration least, most;  // how long it took, most exclusive
  } cases[] = {
      {{silent}, ConnectFailure::TimedOut, ETIMEDOUT, silent, 300ms, 300ms + Slack},
      {{silent6}, ConnectFailure::TimedOut, ETIMEDOUT, silent6, 300ms, 300ms + Slack},
      {{own}, ConnectFailure::Refused, ECONNREFUSED, own, 0ms, Slack},
      {{unreachable}, ConnectFailure::NetworkUnreachable, EHOSTUNREACH, unreachable, 0ms, Slack},
      {{noRoute}, ConnectFailure::NetworkUnreachable, ENETUNREACH, noRoute, 0ms, Slack},
      // The refusal after the stagger outweighs the silence, which still
      // has its whole limit.
      {{silent, own}, ConnectFailure::Refused, ECONNREFUSED, own, 300ms, 300ms + Slack},
      // Unreachable goes at once and makes way; the silence is named.
      {{unreachable, silent}, ConnectFailure::TimedOut, ETIMEDOUT, silent, 300ms, 300ms + Slack},
      {{silent, noRoute}, ConnectFailure::TimedOut, ETIMEDOUT, silent, 300ms, 300ms + Slack},
      // Both silent: the second starts after the stagger and ends its own limit later.
      {{silent6, silent}, ConnectFailure::TimedOut, ETIMEDOUT, silent, 550ms, 550ms + Slack},
  };
  ConnectOptions options;
  options.perAddress = 300ms;
  for (const auto& c : cases) {
    std::string names;
    for (const std::string& a : c.addresses) names += a + " ";
    SCOPED_TRACE(names);
    Outcome o;
    ASSERT_TRUE(net_.Inside([&] {
      CancelSignal cancel;
      o = Connect(c.addresses, 7974, options, cancel);
    }));
    EXPECT_EQ(o.result.fd, -1);
    EXPECT_EQ(o.result.failure, c.failure);
    EXPECT_EQ(o.result.error, c.error);
    EXPECT_EQ(o.result.address, c.address);
    EXPECT_GE(o.took, c.least);
    EXPECT_LT(o.took, c.most);
    EXPECT_EQ(o.tried.size(), c.addresses.size());
  }
}

// The stagger's wait, and the next try at once after a failure.
TEST_F(ConnectorNetns, NextTryComesAfterTheStaggerOrAtOnceAfterAFailure) {
  Outcome staggered, atOnce;
  ConnectOptions options;
  options.perAddress = 400ms;
  options.stagger = 100ms;
  ASSERT_TRUE(net_.Inside([&] {
    CancelSignal cancel;
    staggered = Connect({net_.silentAddress6, net_.silentAddress}, 7974, options, cancel);
    atOnce = Connect({net_.ownAddress, net_.silentAddress}, 7974, options, cancel);
  }));
  ASSERT_EQ(staggered.tried.size(), 2u);
  EXPECT_GE(staggered.tried[1].second, 100ms);
  EXPECT_LT(staggered.tried[1].second, 100ms + Slack);
  ASSERT_EQ(atOnce.tried.size(), 2u);
  EXPECT_LT(atOnce.tried[1].second, 50ms);
  EXPECT_EQ(atOnce.result.failure, ConnectFailure::Refused);
}

TEST_F(ConnectorNetns, CancelStopsATryThatHangs) {
  for (const std::string& address : {net_.silentAddress, net_.silentAddress6}) {
    SCOPED_TRACE(address);
    CancelSignal cancel;
    std::promise<std::pair<ConnectResult, Clock::time_point>> done;
    auto ended = done.get_future();
    std::thread connecting([&] {
      net_.Inside([&] {
        const ConnectResult r = ConnectTo(address, 7974, {}, cancel);
        done.set_value({r, Clock::now()});
      });
    });
    EXPECT_EQ(ended.wait_for(100ms), std::future_status::timeout);
    const auto cancelledAt = Clock::now();
    cancel.Cancel();
    const bool ready = ended.wait_for(5s) == std::future_status::ready;
    connecting.join();
    ASSERT_TRUE(ready);
    const auto [r, at] = ended.get();
    EXPECT_EQ(r.failure, ConnectFailure::Cancelled);
    EXPECT_EQ(r.error, ECANCELED);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.address, address);
    EXPECT_LT(at - cancelledAt, 100ms);
  }
}

// Every name is IPv6-silent-then-IPv4-loopback here.
std::string lookedUp6;
int DualLookup(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
  addrinfo numeric = *hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  addrinfo* v4 = nullptr;
  if (const int e = getaddrinfo(lookedUp6.c_str(), service, &numeric, result); e != 0) return e;
  if (const int e = getaddrinfo("127.0.0.1", service, &numeric, &v4); e != 0) return e;
  addrinfo* tail = *result;
  while (tail->ai_next) tail = tail->ai_next;
  tail->ai_next = v4;
  return 0;
}

TEST_F(ConnectorNetns, HappyEyeballsTakesIPv4WhileIPv6IsSilent) {
  lookedUp6 = net_.silentAddress6;
  SetNameLookupForTests(&DualLookup);
  struct Reset {
    ~Reset() { SetNameLookupForTests(nullptr); }
  } reset;
  const std::vector<std::vector<std::string>> lists = {
      {net_.silentAddress6, "127.0.0.1"},
      {net_.silentAddress6, net_.silentAddress6, "127.0.0.1"},
      {},  // the name, through the lookup
  };
  for (const auto& addresses : lists) {
    SCOPED_TRACE(addresses.empty() ? "dual.example" : addresses.front());
    Outcome o;
    bool answered = false;
    ASSERT_TRUE(net_.Inside([&] {
      Port listener(AF_INET, true);
      ASSERT_GT(listener.port, 0);
      CancelSignal cancel;
      if (addresses.empty()) {
        const auto began = Clock::now();
        o.result = ConnectTo("dual.example", listener.port, {}, cancel, [&](const std::string& a) {
          o.tried.emplace_back(a, Clock::now() - began);
        });
        o.took = Clock::now() - began;
      } else {
        o = Connect(addresses, listener.port, {}, cancel);
      }
      answered = listener.Answered();
    }));
    if (o.result.fd >= 0) close(o.result.fd);
    EXPECT_GE(o.result.fd, 0);
    EXPECT_EQ(o.result.address, "127.0.0.1");
    EXPECT_TRUE(answered);
    ASSERT_EQ(o.tried.size(), 2u);
    EXPECT_EQ(o.tried[0].first, net_.silentAddress6);
    EXPECT_GE(o.took, 250ms);
    EXPECT_LT(o.took, 250ms + Slack);
  }
}

}  // namespace
}  // namespace karune::testing
