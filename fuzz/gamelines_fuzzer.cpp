// Arbitrary sequences of lines through the client's dispatch: the lobby
// lines to the lobby, the game lines to the game. Two copies, a player's and
// a spectator's, apply the same lines and must agree after every one of them.
//
// An input starting with '#' gets a proper game start in front of its lines
// (3 to 6 seats from the second byte, a deal shuffled with the next four), so
// that the moves after it meet a running game.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "client/Lobby.h"
#include "game/Game.h"
#include "net/Catalogue.h"

namespace {

using namespace karune;

// Fails on any index that the window would use out of its arrays.
class CheckingPresentation : public Presentation {
 public:
  void ResetSeatDisplay() override {}
  void DrawTableCell(int code, int image) override {
    FUZZ_CHECK(code >= 0 && code < CardCount);
    FUZZ_CHECK(image >= 0 && image <= JokerCode);
  }
  void DrawSeatHand(const SeatHand& hand) override {
    FUZZ_CHECK(hand.seat >= 0 && hand.seat < MaxSeats);
    Position(hand.position);
  }
  void SetSeatName(int position, std::string_view) override { Position(position); }
  void SetSeatScore(int position, std::string_view) override { Position(position); }
  void ShowRank(int position, std::string_view) override { Position(position); }
  void HideRanks() override {}
  void SetTurnHighlight(int position, bool) override { Position(position); }
  void DrawPassTokens(int position, int) override { Position(position); }
  void BurnPassToken(int) override {}
  void PlayCue(int cue) override { FUZZ_CHECK(cue >= CueTurn && cue <= CueDefeat); }
  void Pause(int milliseconds) override { FUZZ_CHECK(milliseconds >= 0); }

 private:
  static void Position(int p) { FUZZ_CHECK(p >= 0 && p < MaxSeats); }
};

struct Copy {
  CheckingPresentation view;
  GameState game{view};
  Lobby lobby;

  // The same dispatch as the client's line handler.
  void Apply(std::string_view l) {
    switch (line::Kind(l)) {
      case 'L':
        lobby.OnUserJoined(line::TextField(l));
        break;
      case 'O':
        lobby.OnUserLeft(line::TextField(l));
        break;
      case 'C':
        lobby.OnChatLine(line::TextField(l));
        break;
      case '?':
        lobby.OnScoreLine(l);
        break;
      default:
        line::ApplyGameLine(game, l);
        break;
    }
    FUZZ_CHECK(lobby.chat.size() <= ChatLogLines);
  }
};

// The host carries every final score into the next game's seat lines: each
// one must still fit their ten columns.
void ScoresFit(const GameState& g) {
  for (int i = 0; i < g.SeatCount(); ++i) {
    const type_player& p = (*g.players)[i];
    const auto back = line::ReadSeat(line::Seat(i, p.score, p.name));
    FUZZ_CHECK(back && back->score == p.score);
  }
}

std::vector<std::string> GameStart(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  if (size < 6 || data[0] != '#') return lines;
  const int seats = 3 + data[1] % 4;
  uint32_t seed = 0;
  std::memcpy(&seed, data + 2, 4);
  for (int s = 0; s < seats; ++s)
    lines.push_back(line::Seat(s, s * 10 - 20, std::string(1, static_cast<char>('a' + s))));
  DeckSource deck(seed);
  lines.push_back(line::Deal(deck.deck));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Copy player, spectator;
  player.game.ownHandle = "a";
  spectator.game.ownHandle = "watcher";
  int ends = 0;
  player.game.onGameEnd = [&](const GameState& g) {
    ++ends;
    (void)g.Digest();
    ScoresFit(g);
  };

  std::vector<std::string> lines = GameStart(data, size);
  size_t pos = lines.empty() ? 0 : 6;
  while (pos < size) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + pos, '\n', size - pos));
    const size_t len = (end ? static_cast<size_t>(end - data) : size) - pos;
    std::string l(reinterpret_cast<const char*>(data + pos), len);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // A received line ends at its first NUL.
    l.resize(std::strlen(l.c_str()));
    lines.push_back(std::move(l));
    pos += len + 1;
  }

  for (const std::string& l : lines) {
    // Each line in a buffer of exactly its length: a read past it is caught.
    const std::unique_ptr<char[]> exact(new char[l.size() ? l.size() : 1]);
    std::memcpy(exact.get(), l.data(), l.size());
    const std::string_view view(exact.get(), l.size());
    player.Apply(view);
    spectator.Apply(view);
    FUZZ_CHECK(player.game.Digest() == spectator.game.Digest());
    FUZZ_CHECK(player.game.SeatCount() >= 0 && player.game.SeatCount() <= MaxSeats);
    ScoresFit(player.game);
    if (player.game.gameRunning && player.game.players) {
      FUZZ_CHECK(player.game.turn >= 0 && player.game.turn < player.game.SeatCount());
      (void)player.game.LegalMoves();
      (void)player.game.IsMyMove();
    }
  }
  (void)ends;
  return 0;
}
