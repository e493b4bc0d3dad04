// Builds deal lines from the hands each seat is meant to get.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/Cards.h"
#include "net/Catalogue.h"

namespace karune::testing {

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
