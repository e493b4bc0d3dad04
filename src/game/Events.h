// What happens in a game, told as it happens: for the window's event log,
// turn cue and game summary. Nothing of it goes on the wire; every copy tells
// its own from the lines it applies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karune {

// One seat of a game as it stands: carried-in score, current total, rank
// (0 while none is given).
struct SeatResult {
  std::string handle;  // Shift-JIS
  int32_t carriedIn = 0;
  int32_t total = 0;
  int rank = 0;
  int32_t points() const { return total - carriedIn; }
  bool operator==(const SeatResult&) const = default;
};

// Every seat in seat order; stopped when the game was ended by an E line
// before the ranks were all given.
struct GameResult {
  std::vector<SeatResult> seats;
  bool stopped = false;
  bool operator==(const GameResult&) const = default;
};

struct GameEvent {
  enum Kind : uint8_t {
    GameStarted,  // result: the seating with the carried-in scores; seat moves first
    Turn,         // seat is to move; own: it is this copy's player
    Pass,         // seat passed; tokensLeft after it
    Joker,        // seat played the joker with card, forcing forced out of other's hand
    Finished,     // seat took rank with points; lastLeft: the one left when the others were done
    Eliminated,   // seat's fourth pass: rank with points
    GameEnded,    // result: the final standing
    StandIn,      // a stand-in (name) takes over seat from otherName; gaveBack: it left
                  // the seat again, returned: because otherName took it back (host only)
  };
  Kind kind = Turn;
  int seat = -1;
  std::string name;  // the seat's handle, Shift-JIS
  int other = -1;
  std::string otherName;
  int card = 0;
  int forced = 0;
  int tokensLeft = 0;
  int rank = 0;
  int32_t points = 0;
  bool own = false;
  bool lastLeft = false;
  bool gaveBack = false;
  bool returned = false;
  GameResult result;
};

// Told on the main thread, in the order of the presentation calls around it:
// a window that queues its drawing queues these with it.
class GameEvents {
 public:
  virtual ~GameEvents() = default;
  virtual void OnGameEvent(const GameEvent& event) = 0;
};

// Keeps every event, for tests.
class RecordingEvents : public GameEvents {
 public:
  std::vector<GameEvent> events;
  void OnGameEvent(const GameEvent& event) override { events.push_back(event); }
};

}  // namespace karune
