/*
 * Implements the card collection on a fixed array in which only the first count entries are valid.
 * Adding, removing, sorting and searching all stay within that part, and what lies beyond it is
 * stale. NewDeck fills a stack in code order, ready for its first shuffle.
 */
#include "Cards.h"

#include <algorithm>
#include <utility>

namespace karune {

void CardStack::Push(int card, bool selected) {
  if (count >= Capacity) return;
  entries[static_cast<std::size_t>(count)] =
      CardEntry{static_cast<uint8_t>(selected ? 1 : 0), card};
  ++count;
}

void CardStack::RemoveAt(int index) {
  if (index < 0 || index >= count) return;
  std::move(entries.begin() + index + 1, entries.begin() + count, entries.begin() + index);
  --count;
}

void CardStack::Shuffle(RandomSource& random) {
  for (int i = 0; i < count; ++i) {
    // An empty stack never gets here, so the modulo is not by zero. The number and order of draws
    // determine the deal for a given seed.
    const int j = random.Next() % count;
    std::swap(entries[static_cast<std::size_t>(i)], entries[static_cast<std::size_t>(j)]);
  }
}

void CardStack::SortByCode() {
  std::sort(entries.begin(), entries.begin() + count,
            [](const CardEntry& a, const CardEntry& b) { return a.card < b.card; });
}

namespace {
// The rank outweighs the suit: the ace of spades has key 3, the two of clubs 100. Testing a first
// makes two jokers compare as equal, as std::sort requires.
bool RankOrderBefore(const CardEntry& a, const CardEntry& b) {
  if (IsJoker(a.card)) return false;
  if (IsJoker(b.card)) return true;
  return RankOf(a.card) * 100 + SuitOf(a.card) < RankOf(b.card) * 100 + SuitOf(b.card);
}
}  // namespace

void CardStack::SortByRank() {
  std::sort(entries.begin(), entries.begin() + count, RankOrderBefore);
}

int CardStack::Find(int card) const {
  for (int i = 0; i < count; ++i) {
    if (entries[static_cast<std::size_t>(i)].card == card) return i;
  }
  return -1;
}

int CardStack::FindJoker() const {
  for (int i = 0; i < count; ++i) {
    if (IsJoker(entries[static_cast<std::size_t>(i)].card)) return i;
  }
  return -1;
}

CardStack NewDeck() {
  CardStack deck;
  for (int c = 0; c < CardCount; ++c) deck.Push(c);
  deck.Push(JokerCode);
  return deck;
}

}  // namespace karune
