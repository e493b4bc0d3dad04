/*
 * Turns game events into protocol lines and back, by fixed columns rather than separators.
 * Builders format the numbers and append the text last; readers check the length and the letter
 * first, then cut out the same columns and pass them to ReadNumber. ApplyGameLine sits on top of
 * the readers and drives a GameState from a line. Nothing here keeps state between calls.
 */
#include "net/Catalogue.h"

#include <cstdio>
#include <limits>

#include "game/Game.h"
#include "net/Sjis.h"
#include "net/Wire.h"

namespace karune::line {

// "   -15" gives -15, "7x" gives 7 and "x7" gives 0, so a malformed field cannot be told from a
// real zero.
int32_t ReadNumber(std::string_view field) {
  size_t i = 0;
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (i < field.size() && space(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  int64_t value = 0;
  // One above the largest int32_t, so that -2147483648 survives the clamp; a positive value is
  // brought down by one after the sign is applied.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    // Clamped at every digit, so that a long run of digits cannot overflow the 64-bit value
    // either.
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

namespace {
template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  // snprintf returns the full length even when it cuts the output, so every format used here must
  // stay below 64 characters; the longest, a letter and two numbers, needs at most 23.
  return std::string(buf, static_cast<size_t>(n < 0 ? 0 : n));
}
std::string WithText(char kind, std::string_view text) {
  std::string s;
  s.reserve(text.size() + 1);
  s += kind;
  s += text;
  return s;
}
}  // namespace

std::string Login(std::string_view handle) {
  return FitLine("L", handle);
}
std::string Refused() {
  return "X";
}
std::string Left(std::string_view handle) {
  return FitLine("O", handle);
}
std::string Chat(std::string_view text) {
  return FitLine("C", text);
}
std::string RelayedChat(std::string_view handle, std::string_view text) {
  std::string s = WithText('C', handle);
  s += "> ";
  return FitLine(s, text);
}
std::string ScoreQuery() {
  return "?";
}
std::string ScoreAnswer(int index, int score, std::string_view handle) {
  return FitLine(Format("?%02d%10d", index, score), handle);
}
// Seat 2 with score -15 gives "S2", seven spaces, "-15" and then the handle, which therefore
// starts at column 12, where ReadSeat looks for it.
std::string Seat(int seat, int score, std::string_view handle) {
  return Format("S%1d%10d", seat, score) + std::string(handle);
}
std::string Deal(const CardStack& deck) {
  std::string s = "D";
  for (int i = 0; i < deck.count; ++i) s += Format("%02d", deck[i].card);
  return s;
}
std::string Play(int card) {
  return Format("T%02d", card);
}
std::string Joker(int forced, int own) {
  return Format("J%02d%02d", forced, own);
}
std::string Pass() {
  return "P";
}
std::string End() {
  return "E";
}

// The handle in the result is a view into the line, so the line must outlive it.
std::optional<SeatFields> ReadSeat(std::string_view l) {
  if (l.size() < 12 || l[0] != 'S') return std::nullopt;
  return SeatFields{ReadNumber(l.substr(1, 1)), ReadNumber(l.substr(2, 10)), l.substr(12)};
}

std::optional<std::array<int, DeckSize>> ReadDeal(std::string_view l) {
  // One letter and two digits a card: 107 characters for 53 cards. Anything after them is ignored.
  if (l.size() < 1 + 2 * DeckSize || l[0] != 'D') return std::nullopt;
  std::array<int, DeckSize> codes{};
  for (int k = 0; k < DeckSize; ++k) {
    codes[static_cast<size_t>(k)] = ReadNumber(l.substr(1 + 2 * static_cast<size_t>(k), 2));
  }
  return codes;
}

std::optional<int> ReadPlay(std::string_view l) {
  if (l.size() < 3 || l[0] != 'T') return std::nullopt;
  return ReadNumber(l.substr(1, 2));
}

std::optional<JokerFields> ReadJoker(std::string_view l) {
  if (l.size() < 5 || l[0] != 'J') return std::nullopt;
  return JokerFields{ReadNumber(l.substr(1, 2)), ReadNumber(l.substr(3, 2))};
}

std::string ForMove(const Move& move) {
  switch (move.kind) {
    case Move::Play:
      return Play(move.card);
    case Move::Joker:
      return Joker(move.forced, move.card);
    case Move::Pass:
      break;
  }
  // Reached by a pass through the break; placed after the switch, it gives every path a return
  // value.
  return Pass();
}

std::optional<Move> ReadMove(std::string_view l) {
  switch (Kind(l)) {
    case 'T':
      if (auto card = ReadPlay(l)) return Move{Move::Play, *card, 0};
      return std::nullopt;
    case 'J':
      // The line has the forced card first, while Move takes its own card first: "J0552" becomes
      // own card 52, forced card 5.
      if (auto f = ReadJoker(l)) return Move{Move::Joker, f->own, f->forced};
      return std::nullopt;
    case 'P':
      return Move{Move::Pass, 0, 0};
    default:
      return std::nullopt;
  }
}

std::optional<ScoreFields> ReadScoreAnswer(std::string_view l) {
  if (l.size() < 13 || l[0] != '?') return std::nullopt;
  return ScoreFields{ReadNumber(l.substr(1, 2)), ReadNumber(l.substr(3, 10)), l.substr(13)};
}

std::string FitLine(std::string_view prefix, std::string_view text) {
  std::string whole(prefix);
  whole += text;
  // Only the length of the cut is used, to shorten the joined string in place.
  whole.resize(sjis::CutToWire(whole, MaxWireLine).size());
  return whole;
}

// True means that the line was complete and handed to the game; whether the game accepted the move
// is not reported.
bool ApplyGameLine(GameState& game, std::string_view l) {
  switch (Kind(l)) {
    case 'S':
      if (auto f = ReadSeat(l)) {
        game.OnSeatLine(f->seat, f->score, f->handle);
        return true;
      }
      return false;
    case 'D':
      if (auto codes = ReadDeal(l)) {
        game.OnDealLine(*codes);
        return true;
      }
      return false;
    case 'T':
    case 'J':
    case 'P':
      if (auto m = ReadMove(l)) {
        game.ApplyMove(*m);
        return true;
      }
      return false;
    case 'E':
      game.EndGame();
      return true;
    default:
      return false;
  }
}

}  // namespace karune::line
