/*
 * Keeps the seats packed in slots 0 to count - 1, so the next free slot is at count.
 */
#include "Players.h"

#include <utility>

namespace karune {

bool CardPlayer::AddPlayer(std::string_view handle) {
  if (count >= MaxSeats) return false;
  type_player& p = seats[static_cast<std::size_t>(count)];
  // Clears whatever the slot held before.
  p = type_player{};
  p.name.assign(handle);
  p.entryOrder = count;
  p.position = count;
  ++count;
  return true;
}

void CardPlayer::RemovePlayer(int index) {
  if (index < 0 || index >= count) return;
  // Ascending order matters: each slot is overwritten only after its content has moved down.
  for (int i = index; i + 1 < count; ++i) {
    seats[static_cast<std::size_t>(i)] = std::move(seats[static_cast<std::size_t>(i + 1)]);
  }
  seats[static_cast<std::size_t>(count - 1)] = type_player{};
  --count;
}

void CardPlayer::ShuffleSeats(RandomSource& random) {
  for (int i = 0; i < count; ++i) {
    const int j = random.Next() % count;
    if (i != j) std::swap(seats[static_cast<std::size_t>(i)], seats[static_cast<std::size_t>(j)]);
  }
}

}  // namespace karune
