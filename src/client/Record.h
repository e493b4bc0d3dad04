// Game records: the game lines a copy applied, kept as one UTF-8 text file
// per game, and read back to replay the game.
//
// The first line says when, who and how the game ended, tab-separated:
//   karune-record 1  when=ISO-8601  own=H  seat=H ...  game=N  digest=HEX  finished|unfinished
// then one game line (S, D, T, J, P, E) a line, as the copy applied it after
// the wire conversion. Text is Shift-JIS in memory and UTF-8 in the file; a
// backslash, a control byte and any byte that has no exact UTF-8 round trip
// are written as \\ or \xHH, so that every line reads back byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/Game.h"
#include "settings/Confunit.h"

namespace karune {

struct GameRecord {
  std::string when;                // ISO 8601, local time with its offset
  std::string ownHandle;           // Shift-JIS, as the other handles
  std::vector<std::string> seats;  // seating order
  int number = 0;                  // among the games this copy finished
  uint64_t digest = 0;             // GameState::Digest at the end
  bool finished = true;            // false: cut short by the connection's end
  std::vector<std::string> lines;  // Shift-JIS game lines
};

std::string FormatRecord(const GameRecord& record);
// Nothing for a text that is not a whole record; error then says why (UTF-8).
std::optional<GameRecord> ParseRecord(std::string_view text, std::string& error);
std::optional<GameRecord> ReadRecordFile(const std::string& path, std::string& error);

// What a replay ends in: the state at the game's end, or after the last line
// of an unfinished game.
struct ReplayOutcome {
  uint64_t digest = 0;
  bool ended = false;
};
// Applies the first `count` lines (all with -1) to a fresh game, which takes
// the record's own handle. The game's own onGameEnd is still called.
ReplayOutcome ReplayRecord(const GameRecord& record, GameState& game, int count = -1);

// $XDG_DATA_HOME/karune/records, or ~/.local/share/karune/records; empty
// when neither says where.
std::string RecordsFolder();

// Keeps each game a copy applies; fed by the connection with every game line.
class GameRecorder {
 public:
  // Off until configured; the folder is made (0700) at the first write.
  void Configure(const RecordSettings& settings, std::string folder);
  bool on() const { return settings_.keep && !folder_.empty(); }

  // Applies a game line to the game (line::ApplyGameLine) and keeps it; a
  // game's file is written when the game ends.
  bool Apply(GameState& game, std::string_view line);
  // The connection has ended: a game still under way is kept, unfinished.
  void ConnectionEnded(const GameState& game);

  // Called on the first file that cannot be written, with the folder; the
  // game goes on and later failures stay silent.
  std::function<void(const std::string& folder)> onCannotWrite;
  const std::string& lastWritten() const { return lastWritten_; }

 private:
  void Keep(const GameState& game, bool finished, uint64_t digest);
  bool Write(const GameRecord& record);
  void Trim();

  RecordSettings settings_{false, 0};
  std::string folder_;
  bool inGame_ = false;
  std::vector<std::string> lines_;
  int finished_ = 0;
  bool warned_ = false;
  std::string lastWritten_;
  std::string lastStamp_;  // the second of the last name, and its number
  int lastNumber_ = 0;
};

}  // namespace karune
