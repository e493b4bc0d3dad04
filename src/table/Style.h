// How the program's windows look: the classic edges of fields, buttons and
// panels, drawn by the program's own style and panel.
#pragma once

#include <QColor>
#include <QWidget>

namespace karune {

// Once per program, before the first control: changing the style later
// would polish every control again.
void UseWindowStyle();

// A panel: a filled rectangle with an optional lowered bevel.
class BevelPanel : public QWidget {
  Q_OBJECT

 public:
  enum Bevel { NoBevel, Lowered, InnerLowered2 };
  // An invalid colour keeps the platform's face colour.
  BevelPanel(QWidget* parent, Bevel bevel, QColor color = QColor());
  // A frame in that colour over the bevel (the seat to move); an invalid
  // colour takes it away.
  void SetFrame(QColor color);
  QColor frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Bevel bevel_;
  QColor frame_;
};

}  // namespace karune
