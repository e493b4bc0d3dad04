#include "table/Style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace karune {

namespace {

// The menu bar's overflow button (never seen at this window's width) takes
// its icon from the style, which decodes it from pictures at every size:
// a millisecond of the start. This one is drawn only if it ever shows.
class ChevronIcon : public QIconEngine {
 public:
  void paint(QPainter* p, const QRect& r, QIcon::Mode, QIcon::State) override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    const int h = r.height() / 3, w = r.width() / 5;
    for (int k = 0; k < 2; ++k) {
      const int x = r.center().x() - w + k * w;
      p->drawPolyline(
          QPolygon({QPoint(x - w / 2, r.center().y() - h / 2), QPoint(x + w / 2, r.center().y()),
                    QPoint(x - w / 2, r.center().y() + h / 2)}));
    }
    p->restore();
  }
  QIconEngine* clone() const override { return new ChevronIcon; }
};

// One-pixel lines as rectangles: QPainter's line drawing costs several times
// as much, and the window draws some two hundred edge lines at its start.
void HLine(QPainter* p, int x1, int x2, int y, const QColor& c) {
  p->fillRect(x1, y, x2 - x1 + 1, 1, c);
}
void VLine(QPainter* p, int x, int y1, int y2, const QColor& c) {
  p->fillRect(x, y1, 1, y2 - y1 + 1, c);
}

// A classic two-pixel edge: the outer ring, then the inner one, each in one
// colour above and left and another below and right.
struct Edge {
  QPalette::ColorRole outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
};
constexpr Edge kSunken{QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Midlight};
constexpr Edge kRaised{QPalette::Light, QPalette::Midlight, QPalette::Shadow, QPalette::Dark};

void DrawEdge(QPainter* p, const QRect& r, const QPalette& pal, const Edge& e) {
  const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  for (int i = 0; i < 2; ++i) {
    const QColor topLeft = pal.color(i == 0 ? e.outerTopLeft : e.innerTopLeft);
    const QColor bottomRight = pal.color(i == 0 ? e.outerBottomRight : e.innerBottomRight);
    HLine(p, l + i, rt - 1 - i, t + i, topLeft);
    VLine(p, l + i, t + i, b - 1 - i, topLeft);
    HLine(p, l + i, rt - i, b - i, bottomRight);
    VLine(p, rt - i, t + i, b - i, bottomRight);
  }
}

class WindowStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton) return QIcon(new ChevronIcon);
    return QProxyStyle::standardIcon(which, option, widget);
  }
  // Edit fields and buttons keep the classic edges of the window's panels.
  // The base style's rounded, smoothed and shaded ones also took a fifth of
  // the first paint.
  void drawPrimitive(PrimitiveElement which, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (frame != nullptr && frame->lineWidth > 0 &&
        (which == PE_PanelLineEdit || which == PE_FrameLineEdit)) {
      if (which == PE_PanelLineEdit)
        p->fillRect(option->rect.adjusted(2, 2, -2, -2), option->palette.base());
      DrawEdge(p, option->rect, option->palette, kSunken);
      return;
    }
    if (which == PE_PanelButtonCommand) {
      QRect r = option->rect;
      p->fillRect(r, option->palette.button());
      const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
      if (button != nullptr && (button->features & QStyleOptionButton::DefaultButton) != 0) {
        p->setPen(option->palette.color(QPalette::Shadow));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
      }
      DrawEdge(p, r, option->palette,
               (option->state & (State_Sunken | State_On)) != 0 ? kSunken : kRaised);
      return;
    }
    QProxyStyle::drawPrimitive(which, option, p, widget);
  }
};

}  // namespace

void UseWindowStyle() {
  if (dynamic_cast<WindowStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new WindowStyle(QApplication::style()->name()));
}

BevelPanel::BevelPanel(QWidget* parent, Bevel bevel, QColor color)
    : QWidget(parent), bevel_(bevel) {
  if (color.isValid()) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
  }
  setAutoFillBackground(true);
}

void BevelPanel::SetFrame(QColor color) {
  if (frame_ == color) return;
  frame_ = color;
  update();
}

void BevelPanel::paintEvent(QPaintEvent*) {
  if (bevel_ == NoBevel) return;
  QPainter p(this);
  if (frame_.isValid()) {
    // Three pixels wide, where the bevel would be: seen at a glance.
    const int w = this->width(), h = this->height();
    for (int i = 0; i < 3; ++i) {
      HLine(&p, i, w - 1 - i, i, frame_);
      HLine(&p, i, w - 1 - i, h - 1 - i, frame_);
      VLine(&p, i, i, h - 1 - i, frame_);
      VLine(&p, w - 1 - i, i, h - 1 - i, frame_);
    }
    return;
  }
  const int width = bevel_ == InnerLowered2 ? 2 : 1;
  const QColor dark = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  const int w = this->width(), h = this->height();
  for (int i = 0; i < width; ++i) {
    HLine(&p, i, w - 1 - i, i, dark);
    VLine(&p, i, i, h - 1 - i, dark);
    HLine(&p, i + 1, w - 1 - i, h - 1 - i, light);
    VLine(&p, w - 1 - i, i + 1, h - 1 - i, light);
  }
}

}  // namespace karune
