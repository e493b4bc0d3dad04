// What the lobby lines keep on a client: the user list, the chat log and the
// score list, as plain data that the window shows.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace karune {

inline constexpr size_t ChatLogLines = 201;
inline constexpr size_t ScoreListItems = 64;

struct Lobby {
  std::vector<std::string> users;   // in the order the L lines came
  std::deque<std::string> chat;     // at most ChatLogLines, oldest first
  std::vector<std::string> scores;  // "%-14.14s%10d" items, highest first

  void OnUserJoined(std::string_view handle);
  void OnUserLeft(std::string_view handle);
  void OnChatLine(std::string_view text);  // the line after its letter
  void AppendChatLine(std::string_view text);
  // A whole "?" line; false (nothing changed) if it is too short.
  bool OnScoreLine(std::string_view line);
};

// Orders score items by the number in columns 15 to 24, highest first.
bool CompareScoreLines(const std::string& a, const std::string& b);
std::string ScoreItem(std::string_view handle, int score);

}  // namespace karune
