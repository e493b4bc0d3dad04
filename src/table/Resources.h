// The program's own bitmaps, built into it: "JOKER" (71 x 96), "MATCH"
// (40 x 11), "MATCHS" (20 x 5) and "FIRE" (40 x 40), 16 colours on white.
#pragma once

#include <QImage>
#include <QString>

namespace karune {

// A null image for an unknown name.
QImage ProgramBitmap(const QString& name);

}  // namespace karune
