// Every line the program sends or reads: builders with the fixed formats and
// readers that take exactly the fixed columns. A reader returns nothing for a
// line shorter than its fixed fields; what to do with it is the caller's call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/Cards.h"
#include "game/Game.h"

namespace karune {
namespace line {

// Reads a fixed field the way atoi does: leading white space, an optional
// sign, digits up to the first non-digit; no digits read as 0. Values beyond
// 32 bits are clamped rather than wrapped.
int32_t ReadNumber(std::string_view field);

// Builders (text inside the program, without CR LF). The text of an L, O, C
// or ? line is cut between characters so that the line's wire form fits one
// line; an S line is not, since the referee and every copy must see the
// handle the host has registered.
std::string Login(std::string_view handle);                               // "L%s"
std::string Refused();                                                    // "X"
std::string Left(std::string_view handle);                                // "O%s"
std::string Chat(std::string_view text);                                  // "C%s"
std::string RelayedChat(std::string_view handle, std::string_view text);  // "C%s> %s"
std::string ScoreQuery();                                                 // "?"
std::string ScoreAnswer(int index, int score, std::string_view handle);   // "?%02d%10d%s"
std::string Seat(int seat, int score, std::string_view handle);           // "S%1d%10d%s"
std::string Deal(const CardStack& deck);                                  // "D" + 53 x "%02d"
std::string Play(int card);                                               // "T%02d"
std::string Joker(int forced, int own);                                   // "J%02d%02d"
std::string Pass();                                                       // "P"
std::string End();                                                        // "E"

// Readers.
struct SeatFields {
  int seat;
  int score;
  std::string_view handle;
};
struct ScoreFields {
  int index;
  int score;
  std::string_view handle;
};
struct JokerFields {
  int forced;
  int own;
};

std::optional<SeatFields> ReadSeat(std::string_view line);
std::optional<std::array<int, DeckSize>> ReadDeal(std::string_view line);
std::optional<int> ReadPlay(std::string_view line);
std::optional<JokerFields> ReadJoker(std::string_view line);
std::optional<ScoreFields> ReadScoreAnswer(std::string_view line);
// The one mapping between a move and its line: T, J or P.
std::string ForMove(const Move& move);
// A T, J or P line as a move; nothing for any other letter or a line too
// short for its fields.
std::optional<Move> ReadMove(std::string_view line);

// The text after the letter of an L, O or C line.
inline std::string_view TextField(std::string_view line) {
  return line.empty() ? line : line.substr(1);
}

inline char Kind(std::string_view line) {
  return line.empty() ? '\0' : line[0];
}
inline bool IsGameLine(char kind) {
  return kind == 'S' || kind == 'D' || kind == 'T' || kind == 'J' || kind == 'P' || kind == 'E';
}
inline bool IsMoveLine(char kind) {
  return kind == 'T' || kind == 'J' || kind == 'P';
}

// The longest start of prefix + text that ends between two characters (of
// the whole, as the wire conversion sees them) and whose wire form fits one
// line. Only a prefix that alone is too long is cut into.
std::string FitLine(std::string_view prefix, std::string_view text);

// Applies an S, D, T, J, P or E line to the game. Returns false for any other
// letter and for a line too short for its fields, which change nothing.
bool ApplyGameLine(GameState& game, std::string_view line);

}  // namespace line
}  // namespace karune
