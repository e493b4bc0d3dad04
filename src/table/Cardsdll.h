// Every card picture the program draws: 52 faces, 13 backs and the joker, as
// full-size (71 x 96) and small (24 x 34) images, with the deck.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "game/Cards.h"
#include "table/CardArt.h"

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

  // The pictures for a screen of scale device pixels to a pixel (clamped to
  // 1..MaxPictureScale): the arrays above at 1, else 71 x 96 and 24 x 34
  // squares of scale x scale pixels with that device pixel ratio. The own
  // set is drawn afresh at that size, a library file's bitmaps are scaled
  // smoothly, the joker's pixels are smoothed; the small images are cut from
  // those as at 1. Made the first time a scale is asked for, then kept.
  const std::array<QImage, ImageCount>& Images(int scale) const;
  const std::array<QImage, ImageCount>& SmallImages(int scale) const;

 private:
  struct Scaled {
    std::array<QImage, ImageCount> images, smallImages;
  };
  const Scaled* At(int scale) const;
  mutable std::array<std::unique_ptr<Scaled>, MaxPictureScale + 1> scaled_;
};

inline constexpr int LibraryBitmapCount = 65;

// Where the 65 bitmaps lie in the one build of the library file we read; its
// own headers and resource directory are not interpreted.
inline constexpr std::array<uint32_t, LibraryBitmapCount> CardLibraryOffsets = {{
    0xC8B0,  0xCD50,  0xD1F0,  0xD690,  0xDB30,  0xDFD0,  0xE470,  0xE910,  0xEDB0,  0xF250,
    0xF6F0,  0x104C0, 0x11290, 0x12060, 0x12510, 0x129C0, 0x12E70, 0x13320, 0x137D0, 0x13C80,
    0x14130, 0x145E0, 0x14A90, 0x14F40, 0x15D10, 0x16AE0, 0x178B0, 0x17D60, 0x18210, 0x186C0,
    0x18B70, 0x19020, 0x194D0, 0x19980, 0x19E30, 0x1A2E0, 0x1A790, 0x1B560, 0x1C330, 0x1D100,
    0x1D5A0, 0x1DA40, 0x1DEE0, 0x1E380, 0x1E820, 0x1ECC0, 0x1F160, 0x1F600, 0x1FAA0, 0x1FF40,
    0x20D10, 0x21AE0, 0xBD70,  0x1800,  0x25D0,  0x33A0,  0x4160,  0x4F50,  0x5D10,  0x6AD0,
    0x78A0,  0x8670,  0x9430,  0xA1F0,  0xAFB0,
}};

// Reads the 65 bitmaps of a card library file at the fixed offsets; false
// (images untouched) when the file is missing, short or not such a library.
bool ReadCardLibrary(const QString& path, std::array<QImage, ImageCount>& images);

}  // namespace karune
