#include "bot/BotThread.h"

#include <future>

namespace karune::bot {

void BotThread::Loop() {
  // The player's own due work runs between drains, off every hand-over.
  // The last hand-over may still wait for a pause to pass.
  while (!stopped_ || main_.holding()) {
    main_.ProcessPending(player_ ? player_->NextWait(Idle) : Idle);
    if (player_) {
      player_->RunDue();
      if (player_->done()) done_.store(true);
    }
  }
}

BotThread::BotThread(BotSettings settings) {
  std::promise<void> bound;
  loop_ = std::thread([this, &bound] {
    main_.Bind();
    bound.set_value();
    Loop();
    Ended();
  });
  bound.get_future().wait();
  On([&] { player_ = std::make_unique<BotPlayer>(main_, std::move(settings)); });
}

BotThread::BotThread(BotSettings settings, MainThread& owner, std::function<void(BotPlayer&)> setUp,
                     std::function<void(bool connected)> started) {
  loop_ = std::thread([this, &owner, settings = std::move(settings), setUp = std::move(setUp),
                       started = std::move(started)]() mutable {
    main_.Bind();
    player_ = std::make_unique<BotPlayer>(main_, std::move(settings));
    if (setUp) setUp(*player_);
    const auto tell = [this, &owner, started](bool connected) {
      if (!connected) done_.store(true);
      if (started) owner.Post([started, connected] { started(connected); });
    };
    player_->onStarted = tell;
    std::string error;
    if (player_->Start(error) != 0) tell(false);
    Loop();
    Ended();
  });
}

void BotThread::Ended() {
  if (!onEnded_) return;
  leaveOwner_->Post(onEnded_);
}

int BotThread::StartAndWait(std::string& error) {
  std::promise<bool> ended;
  std::future<bool> connected = ended.get_future();
  const int r = On([&] {
    player_->onStarted = [&ended](bool ok) { ended.set_value(ok); };
    return player_->Start(error);
  });
  const bool ok = r == 0 && connected.get();
  On([&] {
    player_->onStarted = nullptr;
    if (r == 0 && !ok) error = player_->startError();
  });
  return ok ? 0 : -1;
}

void BotThread::Leave(MainThread& owner, std::function<void()> ended) {
  if (leaving_.exchange(true)) return;
  main_.Post([this, &owner, ended = std::move(ended)] {
    leaveOwner_ = &owner;
    onEnded_ = ended ? ended : [] {};
    End();
  });
}

void BotThread::End() {
  // The player's connection ends here, on its own thread, however long its
  // last lines take; an owner of a Leave hears of it once the loop is over.
  player_.reset();
  done_.store(true);
  stopped_ = true;
}

BotThread::~BotThread() {
  if (!leaving_.load()) On([this] { End(); });
  loop_.join();
}

}  // namespace karune::bot
