#include "bot/Bot.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "net/Catalogue.h"

namespace karune::bot {

void PacedPresentation::Pause(int milliseconds) {
  // A line's pauses follow one another, as the steps of a window's do.
  const auto from = std::max(std::chrono::steady_clock::now(), until_);
  until_ = from + std::chrono::milliseconds(milliseconds) * percent_ / 100;
  main_.NotBefore(until_);
}

std::string ResultLine(int number, const GameState& game) {
  std::string out = "game " + std::to_string(number) + ":";
  if (game.players) {
    const CardPlayer& ps = *game.players;
    for (int i = 0; i < ps.count; ++i) out += " " + ps[i].name + "=" + std::to_string(ps[i].score);
  }
  char digest[32];
  std::snprintf(digest, sizeof digest, " digest=%016" PRIx64, game.Digest());
  return out + digest;
}

namespace {
std::unique_ptr<Presentation> MakeView(MainThread& main, const BotSettings& settings) {
  if (settings.pacedReal) return std::make_unique<PacedPresentation>(main, settings.pacePercent);
  return std::make_unique<NullPresentation>();
}
}  // namespace

BotPlayer::BotPlayer(MainThread& main, BotSettings settings)
    : main_(main),
      settings_(std::move(settings)),
      view_(MakeView(main, settings_)),
      game_(*view_),
      deck_(settings_.seed),
      // Its own stream: the deck's shuffles must not shift with the moves.
      random_(settings_.seed * 2654435761u + 1u) {
  if (settings_.pacedReal) paced_ = static_cast<PacedPresentation*>(view_.get());
  game_.onGameEnd = [this](const GameState& g) {
    ++gamesSeen_;
    gameEnded_ = true;
    results_.push_back(ResultLine(gamesSeen_, g));
    if (onResult) onResult(results_.back());
  };
  connection_ = std::make_unique<ClientConnection>(main_, game_, registry_, *this, deck_);
}

BotPlayer::~BotPlayer() {
  // The end of the connection calls back here, so end it while this is whole.
  if (started_ && !done_) {
    if (connection_->connecting()) connection_->CancelConnection();
    Leave();
    while (!done_) main_.ProcessPending(std::chrono::milliseconds(10));
  }
  connection_.reset();
}

void BotPlayer::Later(std::function<void()> work) {
  later_.push_back(std::move(work));
}

void BotPlayer::LeaveSoon() {
  if (leaveScheduled_) return;
  leaveScheduled_ = true;
  leaveAt_ = std::max(std::chrono::steady_clock::now(), PausesEnd()) + LeaveGrace;
}

std::chrono::steady_clock::time_point BotPlayer::PausesEnd() const {
  return paced_ ? paced_->until() : std::chrono::steady_clock::time_point{};
}

void BotPlayer::RunDue() {
  if (!later_.empty() && std::chrono::steady_clock::now() >= PausesEnd()) {
    std::vector<std::function<void()>> due;
    due.swap(later_);
    for (auto& work : due) work();
  }
  if (leaveAt_ != std::chrono::steady_clock::time_point{} &&
      std::chrono::steady_clock::now() >= leaveAt_) {
    leaveAt_ = {};
    Leave();
  }
}

std::chrono::milliseconds BotPlayer::NextWait(std::chrono::milliseconds cap) const {
  const auto now = std::chrono::steady_clock::now();
  // Rounded up: nothing is due before its time.
  const auto until = [&](std::chrono::steady_clock::time_point t) {
    return std::clamp(std::chrono::ceil<std::chrono::milliseconds>(t - now),
                      std::chrono::milliseconds(0), cap);
  };
  auto wait = cap;
  if (!later_.empty()) wait = std::min(wait, until(PausesEnd()));
  if (leaveAt_ != std::chrono::steady_clock::time_point{}) wait = std::min(wait, until(leaveAt_));
  return wait;
}

int BotPlayer::Start(std::string& error) {
  if (started_ && !done_) return -1;
  queried_ = synced_ = leaving_ = gameStarted_ = leaveScheduled_ = false;
  leaveAt_ = {};
  startError_.clear();
  const ConnectError e = connection_->StartConnection(settings_.connect);
  if (!e.ok()) {
    error = ConnectMessage(e);
    startError_ = error;
    return -1;
  }
  started_ = true;
  done_ = false;
  return 0;
}

void BotPlayer::ConnectFinished(const ConnectError& result) {
  if (!result.ok()) {
    // Never connected: done as if the connection had ended.
    startError_ = ConnectMessage(result);
    done_ = true;
  }
  if (onStarted) onStarted(result.ok());
  if (!result.ok() && onDone) onDone();
}

void BotPlayer::Leave() {
  leaving_ = true;
  // A start under way ends as cancelled, and with it this player.
  if (connection_->connecting()) connection_->CancelConnection();
  connection_->Disconnect();
}

void BotPlayer::UserListChanged() {
  if (!connection_->connected()) return;  // the list emptied at the end
  // Our own user list has arrived, so the host has taken the login and any
  // game log follows it; the answer to this query comes after both.
  if (!queried_) {
    queried_ = true;
    connection_->SendToHost(line::ScoreQuery());
  }
  MaybeStartGame();
}

void BotPlayer::UserJoined(std::string_view handle) {
  if (onLobbyLine) onLobbyLine('L', handle);
}

void BotPlayer::UserLeft(std::string_view handle) {
  if (onLobbyLine) onLobbyLine('O', handle);
}

void BotPlayer::ChatLineAdded(std::string_view text) {
  if (onLobbyLine) onLobbyLine('C', text);
}

void BotPlayer::ScoreListChanged() {
  if (synced_) return;
  synced_ = true;
  if (settings_.standIn) {
    // In after the game's end, or seated by no S line: nothing to play.
    if (!game_.gameRunning.load() || !game_.isPlayer) {
      Leave();
      return;
    }
    connection_->SendChat(StandInChatText);
  }
  MaybeStartGame();
  MaybeMove();
}

void BotPlayer::GameLineApplied(char kind) {
  if (afterGameLine) afterGameLine(kind);
  if (gameEnded_) {
    gameEnded_ = false;
    gameStarted_ = false;
    const bool enough = settings_.standIn || (settings_.games > 0 && gamesSeen_ >= settings_.games);
    if (connection_->isHost()) {
      if (enough) {
        LeaveSoon();
      } else {
        // Not from inside the line's hand-over: the start sends on our own
        // connection while its thread waits here.
        Later([this] { MaybeStartGame(); });
      }
    } else if (enough) {
      Leave();
    }
    return;
  }
  // Paced, the move waits for the line's pauses, as it would behind a
  // window's steps.
  if (paced_) {
    Later([this] { MaybeMove(); });
  } else {
    MaybeMove();
  }
}

void BotPlayer::ConnectionEnded() {
  done_ = true;
  // Whatever game was on stays as it was; nothing may be played from it.
  game_.gameRunning.store(0);
  if (onDone) onDone();
}

void BotPlayer::MaybeMove() {
  if (!synced_ || leaving_ || !game_.IsMyMove()) return;
  const Move m = ChooseMove(game_, settings_.strategy, random_, settings_.smart);
  connection_->SendToHost(line::ForMove(m));
  game_.local.moveSent = 1;
}

bool BotPlayer::EverySeatLoggedIn() const {
  // The registry, not this copy's user list: a user who has just left may
  // still be on the list, and a game started for it could miss the user's
  // return (a login before this copy has applied the deal gets no replay).
  type_ulist users;
  connection_->host()->registry().Snapshot(users);
  const auto first = users.handle.begin(), last = first + users.count;
  return std::all_of(settings_.start.begin(), settings_.start.end(),
                     [&](const std::string& h) { return std::find(first, last, h) != last; });
}

void BotPlayer::MaybeStartGame() {
  if (!connection_->isHost() || !connection_->connected() || !synced_ || leaving_) return;
  if (gameStarted_ || settings_.start.empty()) return;
  if (settings_.games > 0 && gamesStarted_ >= settings_.games) return;
  if (connection_->host()->GameInProgress() || !EverySeatLoggedIn()) return;
  gameStarted_ = true;
  ++gamesStarted_;
  connection_->StartGame(settings_.start);
}

}  // namespace karune::bot
