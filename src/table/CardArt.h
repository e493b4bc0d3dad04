// The program's own card pictures, used when no card library file is found:
// 52 faces and 13 back designs, 71 x 96, drawn at start-up.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <span>

namespace karune {

inline constexpr int OwnArtCount = 65;  // faces 0..51, then the 13 backs
inline constexpr int BackDesignCount = 13;

// The largest number of pixels a side of a card pixel that pictures are drawn at.
inline constexpr int MaxPictureScale = 8;

// Fills images[0..64] (Format_RGB32, 71 x 96 card pixels of scale x scale
// pixels each, with that device pixel ratio): faces in card-code order, then
// the backs. At scale 1 every picture is the pixel design itself.
void DrawOwnSet(std::span<QImage, OwnArtCount> images, int scale = 1);

// A pixel picture scale times as large each way, its steps smoothed into
// slopes and its straight edges kept sharp; scale 1 gives it unchanged.
QImage ScalePixelArt(const QImage& image, int scale);

// A suit symbol (0 clubs, 1 diamonds, 2 hearts, 3 spades) filling the unit
// square; scale it to the size wanted. Also used by the bitmap generator.
const QPainterPath& SuitPath(int suit);

}  // namespace karune
