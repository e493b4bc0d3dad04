// The seat list of one game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Cards.h"

namespace karune {

inline constexpr int MaxSeats = 6;
inline constexpr int MinSeats = 3;

struct type_player {
  std::string name;  // handle as logged in, Shift-JIS bytes
  int32_t entryOrder = 0;
  int32_t position = 0;  // 0: the large panel of the local (or viewed) seat; 1..5 small panels
  int32_t score = 0;     // carried-in total plus this game's points
  int32_t passes = 0;    // 0..3
  uint8_t active = 1;    // still playing
  CardStack hand;
};

class CardPlayer {
 public:
  int32_t count = 0;
  std::array<type_player, MaxSeats> seats{};

  // Returns false (and adds nothing) when all six seats are taken.
  bool AddPlayer(std::string_view handle);
  // Later seats move down one place with all their fields.
  void RemovePlayer(int index);
  // count swaps of whole seats, each partner drawn over the whole list.
  void ShuffleSeats(RandomSource& random);

  type_player& operator[](int i) { return seats[static_cast<std::size_t>(i)]; }
  const type_player& operator[](int i) const { return seats[static_cast<std::size_t>(i)]; }
};

}  // namespace karune
