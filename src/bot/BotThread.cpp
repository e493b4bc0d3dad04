#include "bot/BotThread.h"

#include <future>

namespace karune::bot {

BotThread::BotThread(BotSettings settings) {
  std::promise<void> bound;
  loop_ = std::thread([this, &bound] {
    main_.Bind();
    bound.set_value();
    main_.Run();
  });
  bound.get_future().wait();
  On([&] { player_ = std::make_unique<BotPlayer>(main_, std::move(settings)); });
}

BotThread::~BotThread() {
  On([this] { player_.reset(); });
  main_.Quit();
  loop_.join();
}

}  // namespace karune::bot
