// The program's icon: three cards fanned out on the green of the table.
// Drawn, not loaded: the about dialog shows it, the window uses it, and
// tools/make_icon writes it as the PNG of the desktop entry.
#pragma once

#include <QImage>

namespace karune {

// A square image of the given size, transparent outside the icon.
QImage DrawProgramIcon(int size);

}  // namespace karune
