#include "dialogs/Icon.h"

#include <QPainter>
#include <QPainterPath>

#include "table/CardArt.h"

namespace karune {

QImage DrawProgramIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);

  // The table: a green rounded square with a darker rim.
  p.setPen(QPen(QColor(0, 80, 0), 2));
  p.setBrush(QColor(0, 128, 0));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

  // Three cards fanned from a point below the middle, the seven of hearts
  // on top; each shows one suit symbol.
  const struct {
    double angle;
    int suit;
  } cards[] = {{-24, 3}, {0, 0}, {24, 2}};
  for (const auto& c : cards) {
    p.save();
    p.translate(32, 50);
    p.rotate(c.angle);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-11, -38, 22, 32), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c.suit == 1 || c.suit == 2 ? QColor(204, 0, 0) : QColor(0, 0, 0));
    p.translate(-7, -29);
    p.scale(14, 14);
    p.drawPath(SuitPath(c.suit));
    p.restore();
  }
  return image;
}

}  // namespace karune
