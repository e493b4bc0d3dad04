// One copy of the program in a test: its own main thread (a loop thread that
// drains a queue), game state, registry and connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/Guesunit.h"
#include "game/Game.h"
#include "handover/MainThread.h"
#include "host/Userctl.h"
#include "net/Catalogue.h"

namespace karune::testing {

// Runs one program instance on its own loop thread, so a test can hold several and connect them.
// Test code calls in through On(), which posts work to that thread and waits for the result; game,
// client and the recorded lists are touched there. ClientConnection reports back through the
// private ClientView overrides, which record what happened and, with auto-play on, send the next
// move.
class Copy : public ClientView {
 public:
  explicit Copy(uint32_t seed = 1) : deck_(seed) {
    std::promise<void> bound;
    loop_ = std::thread([this, &bound] {
      main.Bind();
      bound.set_value();
      main.Run();
    });
    // The first RunAndWait below must not come before Bind() has tied the queue to the loop
    // thread.
    bound.get_future().wait();
    game.onGameEnd = [this](const GameState& s) { endDigests.push_back(s.Digest()); };
    main.RunAndWait([this] {
      client = std::make_unique<ClientConnection>(main, game, registry, *this, deck_);
    });
  }
  ~Copy() override {
    // The client is destroyed on the loop thread while the loop still runs; after Quit() nothing
    // would drain the queue. The join must come last, since destroying a joinable std::thread
    // terminates the process.
    main.RunAndWait([this] { client.reset(); });
    main.Quit();
    loop_.join();
  }

  // Runs f on this copy's main thread and returns its result.
  template <typename F>
  auto On(F f) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
      main.RunAndWait(f);
    } else {
      // The result type must be default-constructible and assignable. Capturing by reference works
      // because RunAndWait blocks until f is done.
      R result{};
      main.RunAndWait([&] { result = f(); });
      return result;
    }
  }

  // Polls pred on the main thread with a 2 ms sleep between tries, so the loop stays free to
  // handle other work. A zero timeout returns false without calling pred.
  bool WaitFor(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (On(pred)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  int Host(const std::string& handle, int port = 0) {
    return Start({true, handle, "", std::to_string(port)});
  }
  int Join(const std::string& handle, int port, const std::string& address = "127.0.0.1") {
    return Start({false, handle, address, std::to_string(port)});
  }
  int Start(const ConnectSettings& s) {
    return On([&] {
      std::string error;
      const int r = client->StartConnection(s, error);
      lastError = error;
      return r;
    });
  }
  int port() {
    return On([this] { return client->port(); });
  }
  std::vector<std::string> Users() {
    return On([this] { return client->lobby().users; });
  }
  bool Connected() {
    return On([this] { return client->connected(); });
  }
  uint64_t Digest() {
    return On([this] { return game.Digest(); });
  }

  // Plays the first fitting move whenever it is this copy's turn.
  void AutoPlay(bool on) {
    On([this, on] {
      autoPlay_ = on;
      // Tries at once, because if it is already this copy's turn no further game line may come to
      // trigger a move.
      MaybeMove();
    });
  }

  QueueMainThread main;
  NullPresentation view;
  GameState game{view};
  UserCTL registry;
  std::unique_ptr<ClientConnection> client;
  std::string lastError;

  // Main thread only; read through On().
  std::vector<char> gameLines;
  std::vector<std::string> chat;
  std::vector<uint64_t> endDigests;
  int ended = 0;

 private:
  void GameLineApplied(char kind) override {
    gameLines.push_back(kind);
    MaybeMove();
  }
  void ChatLineAdded(std::string_view text) override { chat.emplace_back(text); }
  void ConnectionEnded() override { ++ended; }

  void MaybeMove() {
    if (!autoPlay_ || !game.IsMyMove()) return;
    const Move m = game.LegalMoves().front();
    // The move is only sent, not applied to game here.
    client->SendToHost(line::ForMove(m));
    game.local.moveSent = 1;
  }

  DeckSource deck_;
  std::thread loop_;
  bool autoPlay_ = false;
};

}  // namespace karune::testing
