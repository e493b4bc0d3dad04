/*
 * Applies the host's lobby lines to plain data: joins and leaves edit the user list, chat goes
 * into a bounded log, and score answers build a sorted list that ScoreItem formats for display.
 */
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
  // Only the first match goes, so a handle listed twice stays once; an unknown handle changes
  // nothing.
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

bool Lobby::OnScoreLine(std::string_view l) {
  const auto f = line::ReadScoreAnswer(l);
  if (!f) return false;
  ScoreEntry entry{std::string(f->handle), f->score};
  // Index 0 starts a new answer, so the previous list is dropped here.
  if (f->index == 0) {
    scores.clear();
    scores.push_back(std::move(entry));
    return true;
  }
  if (scores.size() >= ScoreListItems) return false;
  // After every entry with at least this score: the list stays sorted.
  const auto at =
      std::upper_bound(scores.begin(), scores.end(), entry,
                       [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
  // With scores 30, 20, 10, a new 20 goes in at position 2.
  scores.insert(at, std::move(entry));
  return true;
}

}  // namespace karune
