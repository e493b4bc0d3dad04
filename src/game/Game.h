// The game every copy runs on the lines the host relays (lockstep): seating,
// deal, moves, ranks, scores and the game end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Cards.h"
#include "Events.h"
#include "Players.h"
#include "Presentation.h"
#include "Table.h"

namespace karune {

// Points for rank 1..n, by the number of seats n (3..6).
extern const int32_t ScoreTable[4][6];
int32_t RankPoints(int seats, int rank);

// Texts the game shows, as Shift-JIS bytes.
inline constexpr std::string_view WinnerText = "\x97\x44\x8f\x9f";  // 優勝
std::string RankText(int rank);                                     // "優勝" or "%d位"
std::string ScoreText(int score);                                   // "%9d", as the seats show it

struct Move {
  enum Kind : uint8_t { Play, Joker, Pass };
  Kind kind = Pass;
  int card = 0;    // Play: the card; Joker: the player's own card
  int forced = 0;  // Joker: the card the joker stands for
  bool operator==(const Move&) const = default;
};

// What only this copy sees of the game: every copy has its own, and no two
// copies need agree on it, so it stays out of the digest. The seats' display
// positions and the raised flags of the hands are of the same kind; they stay
// in the seats and the card stacks, where the drawing reads them.
struct CopyView {
  int32_t sortMode = 0;  // 0 by code, 1 by rank
  uint8_t tokensStale = 0;
  uint8_t moveSent = 0;  // a move line is on its way to the host and back
};

class GameState {
 public:
  explicit GameState(Presentation& view) : view_(&view) {}
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  TableFlags OnTable = FreshTable();
  std::unique_ptr<CardPlayer> players;  // none between games
  uint8_t isPlayer = 0;
  int32_t ownSeat = 0;  // the local seat, or the viewed seat of a spectator
  int32_t turn = 0;
  CopyView local;
  // Atomic, so that a test or a watcher may look at it from another thread.
  std::atomic<uint8_t> gameRunning{0};
  int32_t nextTopRank = 1;
  int32_t nextBottomRank = 0;

  std::string ownHandle;  // the handle this copy logged in with
  // Called at every game end with the final state, before the seats are released.
  std::function<void(const GameState&)> onGameEnd;
  // Hears what happens, in step with the presentation calls; none by default.
  GameEvents* events = nullptr;

  // Line handlers. Lines that do not fit the state are ignored.
  void OnSeatLine(int seat, int score, std::string_view handle);
  void OnDealLine(const std::array<int, DeckSize>& codes);
  void OnPlayLine(int card);
  void OnJokerLine(int forced, int own);
  void OnPassLine();
  // A T, J or P line's move, to the handler of its kind.
  void ApplyMove(const Move& move);
  // The E line, and the end after the last rank; ignored while no game runs.
  void EndGame();

  // Whether the local player may move now, as far as the game knows; the
  // window also holds moves off while it is still showing earlier lines.
  bool IsMyMove() const;
  // Whether the local player's turn comes after the seat to move: the next
  // move line makes it the local player's move, unless that move ends the
  // game.
  bool MovesNext() const;

  void AdvanceTurn();
  void AwardTopRank(int seat);
  void AwardLastRank();
  void EliminateSeat(int seat);

  // Sorts a hand by the current sortMode.
  void SortHand(int seat);
  // The seat's hand as it shows now, and the call that shows it.
  SeatHand HandShown(int seat) const;
  void ShowHand(int seat);
  bool MoveIsOwn() const { return turn == ownSeat && isPlayer; }
  int SeatCount() const { return players ? players->count : 0; }
  // Where a seat is shown: the local (or viewed) seat at 0, the others in
  // seating order after it.
  int PositionOf(int seat) const { return (SeatCount() + seat - ownSeat) % SeatCount(); }

  // Whether the seat to move may make this move now: the card is held and
  // playable; for a joker play the joker is held and the forced card is held
  // by another seat. Passing always fits a running game.
  bool MoveFits(const Move& move) const;
  // Every move that fits for the seat to move, in a fixed order: plays by
  // hand order, joker plays by hand order, then the pass.
  std::vector<Move> LegalMoves() const;

  // Stable digest of everything all copies share: table flags, seats (handle,
  // score, passes, active, the set of cards in the hand), turn, rank counters
  // and gameRunning. What only this copy sees (`local`, the display
  // positions, the hand order, the raised flags) is left out.
  uint64_t Digest() const;

  // Every seat as it stands now; nothing between games.
  GameResult Result() const;

  Presentation& view() { return *view_; }
  void SetView(Presentation& view) { view_ = &view; }

 private:
  bool Running() const { return gameRunning.load(std::memory_order_relaxed) != 0 && players; }
  int HolderOf(int card, int except) const;
  // The end of every move: the last rank when the counters meet, else the
  // turn passes on.
  void FinishMove();
  void Tell(GameEvent event) {
    if (events) events->OnGameEvent(event);
  }
  GameEvent About(GameEvent::Kind kind, int seat) const;

  Presentation* view_;
  // Only for the telling: each copy derives them from the same lines.
  std::array<int32_t, MaxSeats> carriedIn_{};
  std::array<int, MaxSeats> ranks_{};
};

}  // namespace karune
