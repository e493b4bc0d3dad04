// Card codes, the random source and the ordered card collection that holds
// a hand or the deck.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace karune {

// 0..51: suit = code / 13 (clubs, diamonds, hearts, spades), rank = code % 13
// (0 the ace .. 12 the king). The joker is 65, not 52; every joker test is
// "52 or more" so that the joker's code can double as its image index.
inline constexpr int JokerCode = 65;
inline constexpr int CardCount = 52;
inline constexpr int DeckSize = 53;
inline constexpr int SevenRank = 6;
inline constexpr int SevenOfDiamonds = 19;

inline constexpr bool IsJoker(int code) {
  return code >= CardCount;
}
inline constexpr bool IsCard(int code) {
  return code >= 0 && code < CardCount;
}
inline constexpr int SuitOf(int code) {
  return code / 13;
}
inline constexpr int RankOf(int code) {
  return code % 13;
}

// Linear congruential generator; the constants and the bits taken are part of
// what every shuffle produces, so a fixed seed gives a fixed deal.
class RandomSource {
 public:
  explicit RandomSource(uint32_t seed = 0) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  // 0..32767
  int Next() {
    state_ = state_ * 22695477u + 1u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }
  uint32_t state() const { return state_; }

 private:
  uint32_t state_;
};

struct CardEntry {
  uint8_t selected = 0;  // raised in the hand: chosen by the user or animated
  int32_t card = 0;
};

class CardStack {
 public:
  static constexpr int Capacity = DeckSize;

  int32_t count = 0;
  std::array<CardEntry, Capacity> entries{};

  void Clear() { count = 0; }
  // A full stack ignores the push: no caller holds more than the deck.
  void Push(int card, bool selected = false);
  // Later entries move down one place, order kept; an index out of range is ignored.
  void RemoveAt(int index);
  // count swaps, each partner drawn over the whole stack (not Fisher-Yates).
  void Shuffle(RandomSource& random);
  void SortByCode();
  // Aces first (clubs, diamonds, hearts, spades), then twos, ..., kings, joker last.
  void SortByRank();

  // Index of the first entry holding the card, or -1.
  int Find(int card) const;
  // Index of the first joker entry (code 52 or more), or -1.
  int FindJoker() const;
  bool Holds(int card) const { return Find(card) >= 0; }
  const CardEntry& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
  CardEntry& operator[](int i) { return entries[static_cast<std::size_t>(i)]; }
};

// The deck of 53 codes as built before its first shuffle: 0..51, then the joker.
CardStack NewDeck();

// The deck and the generator that shuffles it and the seats. Built and
// shuffled once at start-up; each game's shuffle starts from the last order.
struct DeckSource {
  explicit DeckSource(uint32_t seed) : random(seed), deck(NewDeck()) { deck.Shuffle(random); }
  RandomSource random;
  CardStack deck;
};

}  // namespace karune
