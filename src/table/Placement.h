// Windows put where they were designed to open, but never off the screen:
// with a scale factor the designed pixels may lie beyond its edge.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace karune {

// The top-left corner nearest to wanted at which a window of the given
// outer size lies inside available (its top-left kept in when too big).
QPoint OnScreen(QPoint wanted, QSize outer, QRect available);

// Moves the window to wanted, or as near as keeps it on its screen's
// available area. Before the window has a frame its title bar is guessed.
void MoveOnScreen(QWidget& window, QPoint wanted);

}  // namespace karune
