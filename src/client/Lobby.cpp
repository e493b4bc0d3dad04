#include "client/Lobby.h"

#include <algorithm>
#include <cstdio>

#include "net/Catalogue.h"
#include "net/Sjis.h"

namespace karune {

void Lobby::OnUserJoined(std::string_view handle) {
  users.emplace_back(handle);
}

void Lobby::OnUserLeft(std::string_view handle) {
  auto it = std::find(users.begin(), users.end(), handle);
  if (it != users.end()) users.erase(it);
}

void Lobby::OnChatLine(std::string_view text) {
  AppendChatLine(text);
}

void Lobby::AppendChatLine(std::string_view text) {
  chat.emplace_back(text);
  while (chat.size() > ChatLogLines) chat.pop_front();
}

std::string ScoreItem(std::string_view handle, int score) {
  // Cut (between characters) or pad the handle to exactly 14 bytes.
  std::string item(sjis::CutToBytes(handle, 14));
  item.resize(14, ' ');
  char num[16];
  std::snprintf(num, sizeof num, "%10d", score);
  return item + num;
}

bool CompareScoreLines(const std::string& a, const std::string& b) {
  const auto key = [](const std::string& s) {
    return s.size() > 14 ? line::ReadNumber(std::string_view(s).substr(14, 10)) : 0;
  };
  return key(a) > key(b);
}

bool Lobby::OnScoreLine(std::string_view l) {
  const auto f = line::ReadScoreAnswer(l);
  if (!f) return false;
  std::string item = ScoreItem(f->handle, f->score);
  if (f->index == 0) {
    scores.clear();
    scores.push_back(std::move(item));
    return true;
  }
  if (scores.size() >= ScoreListItems) return false;
  scores.push_back(std::move(item));
  std::stable_sort(scores.begin(), scores.end(), CompareScoreLines);
  return true;
}

}  // namespace karune
