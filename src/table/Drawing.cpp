/*
 * Paints cards, hands, marks and pass tokens into 32-bit images and shows them in the table's
 * widgets. The drawing functions take layout pixels and multiply them by the scale held in the
 * surface's device pixel ratio. ImageView owns such a surface and an optional overlay, joins them
 * when painting and turns mouse events into callbacks. TablePresentation hands its drawing calls
 * to pacer_ as closures; they paint and remember cells and hands, so that SetPixelScale can draw
 * these again at another size. Bind has to supply the cards and tokens before they can appear.
 */
#include "table/Drawing.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "table/Messages.h"
#include "table/QtMainThread.h"
#include "table/QtText.h"
#include "table/Sound.h"
#include "table/Style.h"

namespace karune {

namespace {

constexpr int kRankLabelWidth = 61;  // as designed for "優勝"

// Every surface is 32 bits a pixel, so a card is a row-by-row memcpy.
void Make32(QImage& canvas) {
  // A canvas that already has 32 bits keeps its format, alpha included. The functions below treat
  // rows as QRgb, so a surface of smaller depth would be written past the end of its rows.
  if (!canvas.isNull() && canvas.depth() != 32)
    canvas = canvas.convertToFormat(QImage::Format_RGB32);
}

// The device pixels (x0, y0)-(x1, y1), right and bottom exclusive, clipped.
void FillPixels(QImage& c, int x0, int y0, int x1, int y1, QRgb v) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, c.width());
  y1 = std::min(y1, c.height());
  // std::fill needs an ordered range, so a rectangle clipped away sideways must stop here; one
  // clipped away vertically simply runs no row.
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(c.scanLine(y));
    std::fill(row + x0, row + x1, v);
  }
}

// The rest take the layout's pixels, each a square of the surface's scale.
void SetPixel(QImage& c, int x, int y, QRgb v) {
  const int k = PixelScale(c);
  FillPixels(c, x * k, y * k, (x + 1) * k, (y + 1) * k, v);
}

// x0 to x1 inclusive.
void HLine(QImage& c, int x0, int x1, int y, QRgb v) {
  if (x0 > x1) return;
  const int k = PixelScale(c);
  // The inclusive end gains one before scaling, so that the last layout pixel is filled whole: at
  // scale 2, columns 2 to 68 become device columns 4 to 137.
  FillPixels(c, x0 * k, y * k, (x1 + 1) * k, (y + 1) * k, v);
}

// y0 to y1 inclusive.
void VLine(QImage& c, int x, int y0, int y1, QRgb v) {
  if (y0 > y1) return;
  const int k = PixelScale(c);
  FillPixels(c, x * k, y0 * k, (x + 1) * k, (y1 + 1) * k, v);
}

// The w x h pixels at (sx, sy) of src to (dx, dy) of dst, clipped to both.
void Copy(QImage& dst, int dx, int dy, const QImage& srcIn, int sx, int sy, int w, int h) {
  if (srcIn.isNull() || dst.isNull()) return;
  const QImage src = srcIn.depth() == 32 ? srcIn : srcIn.convertToFormat(QImage::Format_RGB32);
  // Clip against the source, then against the destination.
  if (sx < 0) {
    // A start left of the source drops the missing columns and moves the target along by as many:
    // sx = -3 with w = 10 becomes sx = 0 and w = 7, with dx three further right.
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  w = std::min(w, src.width() - sx);
  h = std::min(h, src.height() - sy);
  // Here the source start moves on by what w loses, so sx + w stays the same and the limits found
  // against the source still hold.
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  w = std::min(w, dst.width() - dx);
  h = std::min(h, dst.height() - dy);
  if (w <= 0 || h <= 0) return;
  const bool opaque = !src.hasAlphaChannel();
  for (int y = 0; y < h; ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(sy + y)) + sx;
    QRgb* to = reinterpret_cast<QRgb*>(dst.scanLine(dy + y)) + dx;
    if (opaque) {
      std::copy(from, from + w, to);
    } else {
      // Alpha is not blended: a see-through pixel lands with its stored colour, made opaque.
      for (int x = 0; x < w; ++x) to[x] = from[x] | 0xff000000u;
    }
  }
}

void FillRect(QImage& c, Rect r, QRgb v) {
  if (r.left >= r.right) return;
  const int k = PixelScale(c);
  FillPixels(c, r.left * k, r.top * k, r.right * k, r.bottom * k, v);
}

}  // namespace

int PixelScale(const QImage& surface) {
  return std::clamp(qRound(surface.devicePixelRatio()), 1, MaxPictureScale);
}

// The 0.01 absorbs rounding noise in the ratio: 1.5 gives 2, and 2.005 still gives 2 rather than
// 3.
int PixelScaleFor(qreal devicePixelRatio) {
  // A ratio between whole ones is drawn at the next one up and shown scaled
  // down smoothly: finer than scaling up, and every card stays the same.
  return std::clamp(static_cast<int>(std::ceil(devicePixelRatio - 0.01)), 1, MaxPictureScale);
}

// Spreads n cards so that the last one ends inside width: 13 cards of 71 in 400 get a step of 329
// / 12 = 27, and the last ends at 395. The cap lays a few cards edge to edge rather than apart,
// and one card or none avoids a division by zero. Drawing, marking and hit-testing share this so
// that they agree on where a card lies.
int HandStep(int n, int width, int cardWidth) {
  const int step = n > 1 ? (width - cardWidth) / (n - 1) : cardWidth;
  return std::min(step, cardWidth);
}

void DrawBitmap(QImage& canvas, const QImage& bitmap, int x, int y) {
  Make32(canvas);
  const int k = PixelScale(canvas);
  if (k == 1 || bitmap.isNull()) {
    Copy(canvas, x, y, bitmap, 0, 0, bitmap.width(), bitmap.height());
    return;
  }
  const QImage big = ScalePixelArt(bitmap, k);
  Copy(canvas, x * k, y * k, big, 0, 0, big.width(), big.height());
}

void DrawCard(const CardsDLL& set, QImage& canvas, int image, Rect r) {
  if (image < 0 || image >= ImageCount) return;
  Make32(canvas);
  const int L = r.left, T = r.top, k = PixelScale(canvas);
  // The picture's outer ring of pixels is left out, and the outline below takes its place. The set
  // is asked for at the canvas's own scale because Copy moves device pixels without resizing them.
  Copy(canvas, (L + 1) * k, (T + 1) * k, set.Images(k)[static_cast<size_t>(image)], k, k,
       std::min(69, r.right - 1 - (L + 1)) * k, std::min(94, r.bottom - 1 - (T + 1)) * k);
  // The outline leaves the corner pixels alone, so the card looks rounded.
  HLine(canvas, L + 2, L + 68, T, OutlineBlack);
  HLine(canvas, L + 2, L + 68, T + 95, OutlineBlack);
  VLine(canvas, L, T + 2, T + 93, OutlineBlack);
  VLine(canvas, L + 70, T + 2, T + 93, OutlineBlack);
  // With these four, three pixels at each corner keep the background and the one diagonally inside
  // them is black.
  SetPixel(canvas, L + 1, T + 1, OutlineBlack);
  SetPixel(canvas, L + 69, T + 1, OutlineBlack);
  SetPixel(canvas, L + 1, T + 94, OutlineBlack);
  SetPixel(canvas, L + 69, T + 94, OutlineBlack);
}

void DrawSmallCard(const CardsDLL& set, QImage& canvas, int image, Rect r) {
  if (image < 0 || image >= ImageCount) return;
  Make32(canvas);
  const int L = r.left, T = r.top, k = PixelScale(canvas);
  Copy(canvas, (L + 1) * k, (T + 1) * k, set.SmallImages(k)[static_cast<size_t>(image)], k, k,
       std::min(22, r.right - 1 - (L + 1)) * k, std::min(32, r.bottom - 1 - (T + 1)) * k);
  HLine(canvas, L + 1, L + 22, T, OutlineBlack);
  HLine(canvas, L + 1, L + 22, T + 33, OutlineBlack);
  VLine(canvas, L, T + 1, T + 32, OutlineBlack);
  VLine(canvas, L + 23, T + 1, T + 32, OutlineBlack);
}

void DrawHand(const CardStack& hand, const CardsDLL& set, QImage& canvas, Rect area, bool faceUp) {
  Make32(canvas);
  const int n = hand.count;
  const int step = HandStep(n, area.right - area.left, CardWidth);
  // The height left over above a card. Selected cards start at area.top and the others this much
  // lower, with their feet on area.bottom.
  const int drop = area.bottom - area.top - CardHeight;
  FillRect(canvas, area, HandGreen);
  for (int i = 0; i < n; ++i) {
    const CardEntry& e = hand[i];
    const int x = area.left + i * step;
    const int y = e.selected ? area.top : area.top + drop;
    DrawCard(set, canvas, faceUp ? e.card : set.backIndex, {x, y, x + CardWidth, y + CardHeight});
  }
}

// mark carries straight alpha, not premultiplied. Alpha 0 gives under and 255 gives mark, and the
// 127 rounds to nearest: a channel of 100 under black at alpha 128 is (100 * 127 + 127) / 255 =
// 50. The result is opaque.
QRgb Over(QRgb under, QRgb mark) {
  const int a = qAlpha(mark);
  const auto mix = [a](int c, int m) { return (c * (255 - a) + m * a + 127) / 255; };
  return qRgb(mix(qRed(under), qRed(mark)), mix(qGreen(under), qGreen(mark)),
              mix(qBlue(under), qBlue(mark)));
}

// Gives the colour a pixel shows once Composed has laid DimShade over it, since both go through
// Over.
QRgb Dimmed(QRgb pixel) {
  return Over(pixel, DimShade);
}

void DrawHandMarks(const CardStack& hand, QImage& overlay, Rect area, const HandMarks& marks) {
  // ARGB32 stores the straight alpha that Over expects. Clearing the overlay then leaves unmarked
  // pixels at alpha 0, which Composed skips.
  if (overlay.format() != QImage::Format_ARGB32)
    overlay = overlay.convertToFormat(QImage::Format_ARGB32);
  overlay.fill(0);
  const int n = hand.count;
  const int step = HandStep(n, area.right - area.left, CardWidth);
  const int drop = area.bottom - area.top - CardHeight;
  const auto place = [&](int i) {
    return QPoint(area.left + i * step, hand[i].selected ? area.top : area.top + drop);
  };
  // Card by card as they are drawn, so that each mark covers what shows of its card.
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    const QPoint at = place(i);
    FillRect(overlay, {at.x(), at.y(), at.x() + CardWidth, at.y() + CardHeight},
             marks.dim[k] ? DimShade : 0u);
    if (marks.withJoker[k]) {
      HLine(overlay, at.x() + 2, at.x() + 68, at.y() + 2, JokerLineBlue);
      HLine(overlay, at.x() + 2, at.x() + 68, at.y() + 3, JokerLineBlue);
    }
  }
  if (marks.focus >= 0 && marks.focus < n) {
    // Around the part of the chosen card that shows.
    const int i = marks.focus;
    const QPoint at = place(i);
    // The next card starts step pixels on and hides the rest, so with a step of 27 the frame is 27
    // wide; the last card is framed whole. Drawn after the loop, the frame is not wiped by the
    // fill of a later card.
    const int right = i + 1 < n ? at.x() + std::min(step, CardWidth) - 1 : at.x() + CardWidth - 1;
    const int bottom = at.y() + CardHeight - 1;
    for (int w = 0; w < 2; ++w) {
      HLine(overlay, at.x() + w, right, at.y() + w, FocusGold);
      HLine(overlay, at.x() + w, right, bottom - w, FocusGold);
      VLine(overlay, at.x() + w, at.y() + w, bottom - w, FocusGold);
      VLine(overlay, right - w, at.y() + w, bottom - w, FocusGold);
    }
  }
}

void DrawSmallHand(const CardStack& hand, const CardsDLL& set, QImage& canvas, Rect area,
                   bool faceUp) {
  Make32(canvas);
  const int n = hand.count;
  const int step = HandStep(n, area.right - area.left, SmallWidth);
  const int drop = area.bottom - area.top - SmallHeight;
  FillRect(canvas, area, HandGreen);
  for (int i = 0; i < n; ++i) {
    const CardEntry& e = hand[i];
    const int x = area.left + i * step;
    const int y = e.selected ? area.top : area.top + drop;
    // A raised card of a hidden hand is the one about to go on the table.
    const int image = faceUp || e.selected ? e.card : set.backIndex;
    DrawSmallCard(set, canvas, image, {x, y, x + SmallWidth, y + SmallHeight});
  }
}

// Takes a point in the same layout pixels as area and gives the index of the card seen there, or
// -1. Later cards lie on top, so the search runs from the last: with a step of 27 and area.left 0,
// x = 30 is on both cards 0 and 1, and 1 is found.
int HandCardAt(const CardStack& hand, int x, int y, Rect area) {
  const int n = hand.count;
  const int step = HandStep(n, area.right - area.left, CardWidth);
  const int drop = area.bottom - area.top - CardHeight;
  if (y < area.top || y >= area.bottom) return -1;
  for (int i = n - 1; i >= 0; --i) {
    const int cx = area.left + i * step;
    // A raised card keeps the strip it rose from: a right click at the point
    // of the left click that raised it still finds it.
    const int top = hand[i].selected ? area.top : area.top + drop;
    const int bottom = hand[i].selected ? area.bottom : top + CardHeight;
    if (cx <= x && x < cx + CardWidth && top <= y && y < bottom) return i;
  }
  return -1;
}

// Thirteen cells to a row: code 15 is column 2 of row 1, hence (48, 34) to (72, 68).
Rect TableCellRect(int code) {
  const int x = SmallWidth * (code % 13);
  const int y = SmallHeight * (code / 13);
  return {x, y, x + SmallWidth, y + SmallHeight};
}

// ---------------------------------------------------------------------------

ImageView::ImageView(QWidget* parent, int x, int y, int width, int height) : QWidget(parent) {
  setGeometry(x, y, width, height);
  // Nothing is drawn under the surface: an undrawn control shows its panel.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Made white on first use; until then paintEvent draws nothing. Writing through the reference does
// not ask for a repaint, so callers follow it with update or repaint.
QImage& ImageView::Canvas() {
  if (canvas_.isNull()) {
    canvas_ = Surface(QImage::Format_RGB32);
    canvas_.fill(TokenWhite);
  }
  return canvas_;
}

// The pixels start out uninitialised, so whoever takes a surface must fill it, as Canvas and
// DrawHandMarks do.
QImage ImageView::Surface(QImage::Format format) const {
  QImage s(width() * scale_, height() * scale_, format);
  s.setDevicePixelRatio(scale_);
  return s;
}

void ImageView::SetScale(int scale) {
  scale = std::clamp(scale, 1, MaxPictureScale);
  if (scale == scale_) return;
  scale_ = scale;
  // Both pictures were made for the old scale and are dropped, not resized. The owner has to draw
  // the content again, as TablePresentation::SetPixelScale does.
  canvas_ = QImage();
  overlay_ = QImage();
  shownKey_ = -1;
  update();
}

void ImageView::SetTransparentWhite(bool on) {
  if (transparentWhite_ == on) return;
  transparentWhite_ = on;
  shownKey_ = -1;
  update();
}

QImage ImageView::Shown() const {
  if (!transparentWhite_ || canvas_.isNull()) return canvas_;
  // cacheKey changes when the canvas is altered, so the copy with white made transparent is
  // rebuilt after drawing and reused for plain repaints. Setting shownKey_ to -1 elsewhere forces
  // a rebuild.
  if (shownKey_ != canvas_.cacheKey()) {
    shown_ = canvas_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown_.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(shown_.scanLine(y));
      for (int x = 0; x < shown_.width(); ++x) {
        if ((row[x] & 0x00ffffffu) == 0x00ffffffu) row[x] = 0;
      }
    }
    shownKey_ = canvas_.cacheKey();
  }
  return shown_;
}

void ImageView::SetOverlay(QImage overlay) {
  if (overlay.isNull() && overlay_.isNull()) return;
  overlay_ = std::move(overlay);
  update();
}

QImage ImageView::Composed() const {
  // out shares its pixels with canvas_ or shown_ until it is converted or written to, when Qt
  // gives it a copy of its own; the marks therefore do not get into the canvas.
  QImage out = transparentWhite_ ? Shown() : canvas_;
  if (overlay_.isNull() || out.isNull()) return out;
  out = out.convertToFormat(out.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int h = std::min(out.height(), overlay_.height());
  const int w = std::min(out.width(), overlay_.width());
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const QRgb* mark = reinterpret_cast<const QRgb*>(overlay_.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(mark[x]) != 0) row[x] = Over(row[x], mark[x]);
    }
  }
  return out;
}

void ImageView::paintEvent(QPaintEvent*) {
  ++paintCount;
  if (canvas_.isNull()) return;
  QPainter p(this);
  // A surface drawn at the screen's ratio is copied pixel for pixel. Scaled
  // by a whole factor every pixel becomes a square of pixels, sharp; by 1.5
  // and the like they would come out of uneven widths.
  const qreal ratio = devicePixelRatioF() / canvas_.devicePixelRatio();
  // A screen ratio of 2 with a canvas at 1 gives 2 and stays sharp; 1.5 with a canvas at 2 gives
  // 0.75 and is smoothed.
  if (ratio != std::floor(ratio)) p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(0, 0, overlay_.isNull() ? (transparentWhite_ ? Shown() : canvas_) : Composed());
}

void ImageView::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  const QPoint at = e->position().toPoint();
  if (onMouseDown) onMouseDown(e->button(), at.x(), at.y());
}

// Qt sends this in place of the second press of a quick pair. Without onDoubleClick it is handled
// as an ordinary press, or the second of two fast clicks would be lost. With it, pressed_ is set
// as well, so the release that follows can still call onClick.
void ImageView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !onDoubleClick) {
    mousePressEvent(e);
    return;
  }
  pressed_ = true;
  const QPoint at = e->position().toPoint();
  onDoubleClick(at.x(), at.y());
}

// A click needs a left press and a left release inside the widget. The release of any button
// clears pressed_, so letting go of another one while the left is held cancels the click.
void ImageView::mouseReleaseEvent(QMouseEvent* e) {
  const bool click =
      pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  if (click && onClick) onClick();
}

// ---------------------------------------------------------------------------

void SetFieldHighlight(QLineEdit* field, bool on) {
  if (!field) return;
  QPalette pal = field->palette();
  const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::Base);
  pal.setColor(QPalette::Base, on ? QColor::fromRgb(TurnLime) : normal);
  field->setPalette(pal);
}

TablePresentation::TablePresentation(const SeatControls& controls, QtMainThread& pacer)
    : c_(controls), pacer_(pacer) {}

// The pointers are kept and not owned, so the objects must outlive the steps that use them. A null
// one makes the drawing or sound that needs it drop out.
void TablePresentation::Bind(const CardsDLL* cards, const TokenBitmaps* tokens, CuePlayer* cues) {
  cards_ = cards;
  tokens_ = tokens;
  cues_ = cues;
}

bool TablePresentation::busy() const {
  return pacer_.playing();
}

void TablePresentation::ResetSeatDisplay() {
  pacer_.Show([this] { DoResetSeatDisplay(); });
}

void TablePresentation::DrawTableCell(int code, int image) {
  pacer_.Show([this, code, image] { DoDrawTableCell(code, image); });
}

void TablePresentation::DrawSeatHand(const SeatHand& hand) {
  pacer_.Show([this, hand] { DoDrawSeatHand(hand); });
}

// The text is copied into a string held by the closure, so that the step does not depend on the
// caller's buffer should it run later.
void TablePresentation::SetSeatName(int position, std::string_view text) {
  pacer_.Show([this, position, t = std::string(text)] {
    if (!ValidPosition(position)) return;
    if (QLineEdit* f = c_.nameFields[static_cast<size_t>(position)]) {
      f->setText(FromSjis(t));
      f->setCursorPosition(0);  // a long handle shows its start
    }
  });
}

void TablePresentation::SetSeatScore(int position, std::string_view text) {
  pacer_.Show([this, position, t = std::string(text)] {
    if (!ValidPosition(position)) return;
    if (QLineEdit* f = c_.scoreFields[static_cast<size_t>(position)]) {
      f->setText(FromSjis(t));
      f->setCursorPosition(0);
    }
  });
}

void TablePresentation::ShowRank(int position, std::string_view text) {
  pacer_.Show([this, position, t = std::string(text)] { DoShowRank(position, t); });
}

void TablePresentation::HideRanks() {
  pacer_.Show([this] { DoHideRanks(); });
}

void TablePresentation::SetTurnHighlight(int position, bool on) {
  pacer_.Show([this, position, on] {
    if (!ValidPosition(position)) return;
    SetFieldHighlight(c_.nameFields[static_cast<size_t>(position)], on);
    // The whole seat is framed too, to be seen at a glance.
    if (auto* panel = qobject_cast<BevelPanel*>(c_.seatPanels[static_cast<size_t>(position)]))
      panel->SetFrame(on ? QColor::fromRgb(TurnLime) : QColor());
  });
}

void TablePresentation::DrawPassTokens(int position, int number) {
  pacer_.Show([this, position, number] { DoDrawPassTokens(position, number); });
}

void TablePresentation::BurnPassToken(int index) {
  pacer_.Show([this, index] { DoBurnPassToken(index); });
}

void TablePresentation::PlayCue(int cue) {
  pacer_.Show([this, cue] {
    if (cues_) cues_->PlayCue(cue);
  });
}

void TablePresentation::Pause(int milliseconds) {
  // The marks come off before the pause starts, because MarkLocalHand returns without effect while
  // pacer_ is playing. A pause that amounts to no steps leaves them in place.
  if (marked_ && !pacer_.playing() && QtMainThread::PauseSteps(milliseconds) > 0)
    MarkLocalHand(nullptr);
  pacer_.Pause(milliseconds);
}

void TablePresentation::MarkLocalHand(const HandMarks* marks) {
  ImageView* v = c_.handImages[0];
  if (!v || pacer_.playing() || !pacer_.showing()) return;
  marked_ = marks != nullptr;
  if (!marks) {
    v->SetOverlay(QImage());
    return;
  }
  QImage overlay = v->Surface(QImage::Format_ARGB32);
  // The hand last drawn and the rectangle DrawHandOn uses for it, so the marks land on the cards
  // on screen.
  DrawHandMarks(lastLocal_.cards, overlay, {0, 0, LocalHandWidth, LocalHandHeight}, *marks);
  v->SetOverlay(std::move(overlay));
}

void TablePresentation::SetPixelScale(int scale) {
  scale = std::clamp(scale, 1, MaxPictureScale);
  if (scale == scale_) return;
  scale_ = scale;
  // Nothing but the drawn pictures is kept: what they show is drawn again
  // from what they were last told, at the new size.
  if (ImageView* t = c_.tableImage) {
    // Asked before SetScale, which throws the canvas away. A picture not drawn yet is left that
    // way, as calling Canvas would create it in white.
    const bool drawn = t->drawn();
    t->SetScale(scale);
    if (drawn && cards_) {
      QImage& canvas = t->Canvas();
      for (int code = 0; code < CardCount; ++code) {
        const int image = cells_[static_cast<size_t>(code)];
        if (image >= 0) DrawSmallCard(*cards_, canvas, image, TableCellRect(code));
      }
    }
  }
  for (size_t p = 0; p < MaxSeats; ++p) {
    ImageView* v = c_.handImages[p];
    if (!v) continue;
    const bool drawn = v->drawn();
    v->SetScale(scale);
    if (drawn && hands_[p]) DrawHandOn(*v, *hands_[p]);
  }
  if (marked_) {
    // SetScale has dropped the overlay, so no marks are left to track; the callback gives its
    // owner the chance to set them again at the new size.
    marked_ = false;
    if (onLocalHandDrawn && !pacer_.playing()) onLocalHandDrawn();
  }
}

void TablePresentation::DrawHandOn(ImageView& v, const SeatHand& hand) {
  if (!cards_) {
    // Before the card set is bound only the green of an empty hand shows.
    if (hand.cards.count == 0) v.Canvas().fill(HandGreen);
    return;
  }
  if (hand.position == 0) {
    DrawHand(hand.cards, *cards_, v.Canvas(), {0, 0, LocalHandWidth, LocalHandHeight}, true);
  } else {
    DrawSmallHand(hand.cards, *cards_, v.Canvas(), {0, 0, SmallHandWidth, SmallHandHeight},
                  hand.faceUp);
  }
}

void TablePresentation::DoResetSeatDisplay() {
  for (size_t p = 0; p < MaxSeats; ++p) {
    ImageView* v = c_.handImages[p];
    if (!v) continue;
    v->Canvas().fill(HandGreen);
    // An empty hand is drawn as the green it leaves.
    SeatHand none;
    none.position = static_cast<int>(p);
    hands_[p] = none;
    v->update();
  }
  DoDrawPassTokens(0, 3);
  if (!tokens_) return;
  for (int p = 1; p < MaxSeats; ++p) {
    ImageView* v = c_.tokenImages[static_cast<size_t>(p)];
    if (!v) continue;
    // Three tokens cover every earlier one, so no clearing first.
    for (int k = 0; k < 3; ++k) DrawBitmap(v->Canvas(), tokens_->matchS, 22 * k, 0);
    v->update();
  }
}

void TablePresentation::DoDrawTableCell(int code, int image) {
  if (!cards_ || !c_.tableImage || !IsCard(code)) return;
  DrawSmallCard(*cards_, c_.tableImage->Canvas(), image, TableCellRect(code));
  // Kept for SetPixelScale, backs as well as faces; it skips cells whose value is negative.
  cells_[static_cast<size_t>(code)] = static_cast<int16_t>(image);
  // A face going on the table is an animation step: on screen before the pause.
  if (image < CardCount) {
    c_.tableImage->repaint();
  } else {
    c_.tableImage->update();
  }
}

void TablePresentation::DoDrawSeatHand(const SeatHand& hand) {
  const int p = hand.position;
  if (!cards_ || !ValidPosition(p)) return;
  ImageView* v = c_.handImages[static_cast<size_t>(p)];
  if (!v) return;
  if (p == 0) {
    lastLocal_ = hand;
    // The marks were placed for the previous hand and would sit on the wrong cards of this one.
    if (marked_) v->SetOverlay(QImage());
    marked_ = false;
  }
  hands_[static_cast<size_t>(p)] = hand;
  DrawHandOn(*v, hand);
  v->repaint();
  // Comes last, when lastLocal_ and the screen hold the new hand, so that the listener can call
  // MarkLocalHand at once. During playback that call would do nothing, so the callback is skipped.
  if (p == 0 && onLocalHandDrawn && !pacer_.playing()) onLocalHandDrawn();
}

void TablePresentation::DoShowRank(int position, const std::string& text) {
  if (!ValidPosition(position)) return;
  const auto p = static_cast<size_t>(position);
  if (QLabel* l = c_.rankLabels[p]) {
    l->setText(RankLabelText(text));
    // A translation longer than the designed label grows it to the left, its
    // right edge where it was.
    const int wanted = l->fontMetrics().horizontalAdvance(l->text()) + 2;
    // Taken before the resize so that it can be kept: a label at x = 100, 61 wide, ends at 161,
    // and a wanted width of 80 moves it to x = 81. A shorter text later brings it back to 61.
    const int right = l->x() + l->width();
    const int width = std::max(kRankLabelWidth, wanted);
    if (l->width() != width) l->setGeometry(right - width, l->y(), width, l->height());
    l->show();
    l->raise();
  }
  if (QWidget* panel = c_.seatPanels[p]) panel->repaint();
}

void TablePresentation::DoHideRanks() {
  for (size_t p = 0; p < MaxSeats; ++p) {
    if (QLabel* l = c_.rankLabels[p]) l->hide();
    if (QWidget* panel = c_.seatPanels[p]) panel->repaint();
  }
}

void TablePresentation::DoDrawPassTokens(int position, int number) {
  if (!ValidPosition(position) || !tokens_) return;
  ImageView* v = c_.tokenImages[static_cast<size_t>(position)];
  if (!v) return;
  QImage& canvas = v->Canvas();
  // Wipes the earlier tokens, so that a smaller number leaves none of them behind.
  canvas.fill(TokenWhite);
  number = std::clamp(number, 0, 3);
  for (int k = 0; k < number; ++k) {
    if (position == 0) {
      DrawBitmap(canvas, tokens_->match, 42 * k, 10);
    } else {
      DrawBitmap(canvas, tokens_->matchS, 22 * k, 0);
    }
  }
  v->repaint();
}

// Burns a token of position 0. index counts in the same 42-pixel steps as DoDrawPassTokens uses
// for that position, so the flame falls on the token meant.
void TablePresentation::DoBurnPassToken(int index) {
  if (!tokens_ || index < 0 || index > 2) return;
  ImageView* v = c_.tokenImages[0];
  if (!v) return;
  // The flame's white hides the token and then shows the panel through.
  DrawBitmap(v->Canvas(), tokens_->fire, 42 * index, 0);
  v->SetTransparentWhite(true);
  v->repaint();
}

// Not passed through pacer_ like the drawing calls, so the text changes at once, even while steps
// are being played.
void TablePresentation::SetStatusText(int panel, std::string_view text) {
  if (panel < 0 || panel >= static_cast<int>(c_.statusPanels.size())) return;
  if (QLabel* l = c_.statusPanels[static_cast<size_t>(panel)]) l->setText(FromSjis(text));
}

}  // namespace karune
