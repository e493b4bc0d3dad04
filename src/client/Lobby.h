// What the lobby lines keep on a client: the user list, the chat log and the
// score list, as plain data that the window shows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace karune {

inline constexpr size_t ChatLogLines = 201;
inline constexpr size_t ScoreListItems = 64;

// One user's line of the host's score answer.
struct ScoreEntry {
  std::string handle;
  int32_t score = 0;
  bool operator==(const ScoreEntry&) const = default;
};

struct Lobby {
  std::vector<std::string> users;  // in the order the L lines came
  std::deque<std::string> chat;    // at most ChatLogLines, oldest first
  std::vector<ScoreEntry> scores;  // highest first; equal scores in answer order

  void OnUserJoined(std::string_view handle);
  void OnUserLeft(std::string_view handle);
  void OnChatLine(std::string_view text);  // the line after its letter
  void AppendChatLine(std::string_view text);
  // A whole "?" line; false (nothing changed) if it is too short.
  bool OnScoreLine(std::string_view line);
};

// A score list line as the score dialog shows it: the handle cut (between
// characters) or padded to 14 bytes, then the score in ten columns.
std::string ScoreItem(std::string_view handle, int score);

}  // namespace karune
