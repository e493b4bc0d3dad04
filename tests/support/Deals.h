// Builds deal lines from the hands each seat is meant to get.
#pragma once

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/Cards.h"
#include "net/Catalogue.h"

namespace karune::testing {

// Hands of the given sizes that hold the listed cards; the rest of the deck
// fills them in code order.
inline std::vector<std::vector<int>> HandsHolding(const std::vector<std::vector<int>>& wanted,
                                                  const std::vector<size_t>& sizes) {
  std::vector<int> rest;
  for (int c = 0; c < CardCount; ++c) rest.push_back(c);
  rest.push_back(JokerCode);
  for (const auto& w : wanted)
    for (int c : w) rest.erase(std::find(rest.begin(), rest.end(), c));
  std::vector<std::vector<int>> hands = wanted;
  size_t next = 0;
  for (size_t h = 0; h < hands.size(); ++h)
    while (hands[h].size() < sizes[h]) hands[h].push_back(rest[next++]);
  return hands;
}

// The deal gives deck position k to seat k % n, so hand h's j-th card sits at
// position j * n + h.
inline std::array<int, DeckSize> DeckFromHands(const std::vector<std::vector<int>>& hands) {
  const size_t n = hands.size();
  std::array<int, DeckSize> deck{};
  deck.fill(-1);
  size_t total = 0;
  for (size_t h = 0; h < n; ++h) {
    for (size_t j = 0; j < hands[h].size(); ++j) {
      const size_t k = j * n + h;
      if (k >= DeckSize) throw std::logic_error("hand too long for its seat");
      deck[k] = hands[h][j];
      ++total;
    }
  }
  if (total != DeckSize) throw std::logic_error("hands must hold the 53 cards");
  return deck;
}

inline std::string DealLine(const std::array<int, DeckSize>& codes) {
  CardStack s;
  for (int c : codes) s.Push(c);
  return line::Deal(s);
}

inline std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int c = first; c <= last; ++c) v.push_back(c);
  return v;
}

inline std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

}  // namespace karune::testing
