// Every card picture the program draws: 52 faces, 13 backs and the joker, as
// full-size (71 x 96) and small (24 x 34) images, with the deck.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

#include "game/Cards.h"

namespace karune {

inline constexpr int ImageCount = 66;  // 0..51 faces, 52..64 backs, 65 the joker
inline constexpr int CardWidth = 71, CardHeight = 96;
inline constexpr int SmallWidth = 24, SmallHeight = 34;

class CardsDLL {
 public:
  // Loads the card library file when there is one (CARDS.DLL beside the
  // executable, or the path in KARUNE_CARDS), else draws the program's own
  // set; then cuts the small images and shuffles the deck once.
  CardsDLL();
  // For tests: the library file at the given path ("" draws the own set).
  explicit CardsDLL(const QString& libraryPath, uint32_t seed);
  // deck refers into this object.
  CardsDLL(const CardsDLL&) = delete;
  CardsDLL& operator=(const CardsDLL&) = delete;

  std::array<QImage, ImageCount> images;       // Format_RGB32, 71 x 96
  std::array<QImage, ImageCount> smallImages;  // Format_RGB32, 24 x 34
  int32_t jokerCode = JokerCode;
  int32_t backIndex = 53;
  DeckSource deckSource;  // the deck and the generator every shuffle draws from
  CardStack& deck = deckSource.deck;
  bool fromLibrary = false;  // whether the faces and backs came from a library file
};

// Reads the 65 bitmaps of a card library file at the fixed offsets; false
// (images untouched) when the file is missing, short or not such a library.
bool ReadCardLibrary(const QString& path, std::array<QImage, ImageCount>& images);

}  // namespace karune
