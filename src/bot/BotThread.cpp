#include "bot/BotThread.h"

#include <future>

namespace karune::bot {

BotThread::BotThread(BotSettings settings) {
  std::promise<void> bound;
  loop_ = std::thread([this, &bound] {
    main_.Bind();
    bound.set_value();
    // The player's own due work runs between drains, off every hand-over.
    // The last hand-over may still wait for a pause to pass.
    while (!stopped_ || main_.holding()) {
      main_.ProcessPending(player_ ? player_->NextWait(Idle) : Idle);
      if (player_) player_->RunDue();
    }
  });
  bound.get_future().wait();
  On([&] { player_ = std::make_unique<BotPlayer>(main_, std::move(settings)); });
}

BotThread::~BotThread() {
  On([this] {
    player_.reset();
    stopped_ = true;
  });
  loop_.join();
}

}  // namespace karune::bot
