/*
 * Turns score entries into fixed-width text lines and lists them in a small dialog. ScoresChanged
 * fetches the main window's current scores and passes them to Fill, which rebuilds the list.
 * ShowFromMainWindow only places and raises the window, so opening it does not refresh the list.
 */
#include "dialogs/Scorunit.h"

#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "table/Mainunit.h"
#include "table/Placement.h"
#include "table/QtText.h"

namespace karune {

std::string ScoreItem(const ScoreEntry& entry) {
  return ScoreItem(entry.handle, entry.score);
}

TForm5::TForm5(TForm1& main) : QWidget(nullptr, Qt::Dialog), main_(main) {
  setWindowTitle(tr("カルネ　得点表示"));
  setFont(ProportionalFont(15));
  setAttribute(Qt::WA_QuitOnClose, false);

  Panel1 = new BevelPanel(this, BevelPanel::Lowered);
  Panel1->setGeometry(8, 8, 233, 214);
  ListBox1 = new QListWidget(Panel1);
  ListBox1->setGeometry(4, 4, 225, 206);
  // Fixed pitch, so that the score column lines up.
  ListBox1->setFont(FixedFont(12));
  ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
  ListBox1->setFocusPolicy(Qt::NoFocus);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(87, 230, 75, 27);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  setFixedSize(249, 265);
}

void TForm5::ShowFromMainWindow() {
  MoveOnScreen(*this, main_.pos() + QPoint(100, 100));
  show();
  raise();
  activateWindow();
}

void TForm5::Fill(const std::vector<ScoreEntry>& scores) {
  ListBox1->clear();
  // Converted only after formatting: the padding counts Shift-JIS bytes, and a double-byte
  // character takes two columns in the fixed font.
  for (const ScoreEntry& e : scores) ListBox1->addItem(FromSjis(ScoreItem(e)));
}

void TForm5::ScoresChanged() {
  Fill(main_.Scores());
}

void TForm5::Button1Click() {
  close();
}

}  // namespace karune
