// A computer player of the random kind, connected to a host on loopback, for
// tests that need a whole game played against the window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bot/BotThread.h"

namespace karune::testing {

inline std::unique_ptr<bot::BotThread> RandomBot(const std::string& handle, int port,
                                                 uint32_t seed) {
  bot::BotSettings s;
  s.connect = {false, handle, "127.0.0.1", std::to_string(port)};
  s.strategy = bot::Strategy::Random;
  s.seed = seed;
  auto b = std::make_unique<bot::BotThread>(std::move(s));
  std::string error;
  EXPECT_EQ(b->StartAndWait(error), 0) << error;
  return b;
}

}  // namespace karune::testing
