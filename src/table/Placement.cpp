/*
 * Chooses the screen under the wanted point, else the window's own, else the primary one, and
 * clamps the window's outer rectangle to the area available there.
 */
#include "table/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace karune {

QPoint OnScreen(QPoint wanted, QSize outer, QRect available) {
  // QRect::right() is left + width - 1, hence the + 1. The max comes last so that the left edge
  // wins: 2000 wide on 0 to 1919 gives at most -80, then 0.
  const int x =
      std::max(std::min(wanted.x(), available.right() + 1 - outer.width()), available.left());
  const int y =
      std::max(std::min(wanted.y(), available.bottom() + 1 - outer.height()), available.top());
  return {x, y};
}

void MoveOnScreen(QWidget& window, QPoint wanted) {
  QScreen* screen = QGuiApplication::screenAt(wanted);
  if (!screen) screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    window.move(wanted);
    return;
  }
  QSize outer = window.frameGeometry().size();
  if (!window.isVisible() && outer == window.size()) outer += QSize(8, 32);  // no frame yet
  window.move(OnScreen(wanted, outer, screen->availableGeometry()));
}

}  // namespace karune
