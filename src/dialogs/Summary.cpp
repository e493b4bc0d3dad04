/*
 * Turns a session's game results into the window shown at the end of a game: a ranking table of
 * the last game and a line chart over all of them. GameEnded fetches the session's games from the
 * main window and gives them to ShowGames, which fills the table and passes the same list through
 * ChartLines to the chart. The chart keeps its own copy of the lines and redraws from that
 * whenever Qt asks. NextGameClick hands control back to the main window's start command.
 */
#include "dialogs/Summary.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "game/Game.h"
#include "table/Mainunit.h"
#include "table/Messages.h"
#include "table/QtText.h"

namespace karune {

// Games are numbered from 1, so x = 0 stands for the state before the first game. Lines are
// matched by handle, not by seat, which keeps a player on one line after a change of seat.
std::vector<ChartLine> ChartLines(const std::vector<GameResult>& games) {
  std::vector<ChartLine> lines;
  for (size_t g = 0; g < games.size(); ++g) {
    const int number = static_cast<int>(g) + 1;
    for (const SeatResult& s : games[g].seats) {
      auto it = std::find_if(lines.begin(), lines.end(),
                             [&](const ChartLine& l) { return l.handle == s.handle; });
      if (it == lines.end()) {
        lines.push_back({s.handle, {}});
        // push_back may reallocate the vector and invalidate the iterator, so it is set again to
        // the new last line.
        it = lines.end() - 1;
      }
      // Where the game began for this player, unless the line is there
      // already (a cleared score or a game sat out starts it again).
      auto& pts = it->points;
      // Example: carried in 0, then totals 5 and 3, give (0,0), (1,5), (2,3); the second game
      // starts at (1,5), which is already there. Had the score been cleared to 0 in between, (1,0)
      // would be added and the line would drop vertically at x = 1.
      if (pts.empty() || pts.back() != std::pair<int, int>(number - 1, s.carriedIn))
        pts.emplace_back(number - 1, s.carriedIn);
      pts.emplace_back(number, s.total);
    }
  }
  return lines;
}

// ---------------------------------------------------------------------------

ScoreChart::ScoreChart(QWidget* parent) : QWidget(parent) {
  setMinimumSize(360, 200);
  // A child widget does not fill its own background by default; with this the white Window colour
  // set below is painted before each paintEvent.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

void ScoreChart::SetLines(std::vector<ChartLine> lines, int games) {
  lines_ = std::move(lines);
  games_ = games;
  update();
}

QColor ScoreChart::LineColour(size_t index) {
  static const QColor colours[] = {QColor(200, 0, 0),   QColor(0, 0, 200),   QColor(0, 140, 0),
                                   QColor(200, 120, 0), QColor(140, 0, 160), QColor(0, 140, 160)};
  // The colours repeat from the seventh line on: index 6 is drawn like index 0.
  return colours[index % std::size(colours)];
}

void ScoreChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = p.fontMetrics();
  const int legendWidth = [&] {
    int w = 0;
    for (const ChartLine& l : lines_) w = std::max(w, fm.horizontalAdvance(FromSjis(l.handle)));
    return w + 30;
  }();
  // Both start at 0, so the zero line lies inside the plot even when all totals have the same
  // sign.
  int low = 0, high = 0;
  for (const ChartLine& l : lines_) {
    for (const auto& [x, y] : l.points) {
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  // With every total at 0, or no lines at all, the range would be empty and at() would divide by
  // zero. It becomes 0 to 10 here, and -1 to 11 after the padding.
  if (high == low) high = low + 10;
  const int pad = std::max(1, (high - low) / 10);
  low -= pad;
  high += pad;
  const QString lowText = QString::number(low), highText = QString::number(high);
  const int left = 8 + std::max(fm.horizontalAdvance(lowText), fm.horizontalAdvance(highText));
  const QRect plot(left, 8, width() - left - legendWidth - 16, height() - 16 - fm.height() - 8);
  // In a small window the labels and the legend can use up all the room; then nothing is drawn.
  if (plot.width() <= 0 || plot.height() <= 0) return;
  // At least 1, because at() divides by it and there may be no games yet.
  const int last = std::max(games_, 1);
  // Maps a game number and a total to widget coordinates, where y grows downwards. Totals from 0
  // to 30 are padded to -3 and 33, so a total of 15 lies (15 + 3) / 36, half the plot's height,
  // above the bottom.
  const auto at = [&](int x, int y) {
    return QPointF(plot.left() + plot.width() * double(x) / last,
                   plot.bottom() - plot.height() * double(y - low) / (high - low));
  };

  // Axes, the zero line, and every game number.
  p.setPen(Qt::black);
  p.drawRect(plot);
  p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
  p.drawLine(at(0, 0), at(last, 0));
  p.setPen(Qt::black);
  p.drawText(QRect(0, plot.top(), left - 4, fm.height()), Qt::AlignRight, highText);
  p.drawText(QRect(0, plot.bottom() - fm.height(), left - 4, fm.height()), Qt::AlignRight, lowText);
  p.drawText(QRect(0, int(at(0, 0).y()) - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight,
             QStringLiteral("0"));
  // Thins out the numbers on longer sessions: up to 19 games are numbered singly, while 25 games
  // give a step of 2 and the numbers 0, 2, ... 24.
  const int step = std::max(1, last / 10);
  for (int x = 0; x <= last; x += step) {
    const QPointF base = at(x, low);
    p.drawText(QRectF(base.x() - 20, plot.bottom() + 4, 40, fm.height()), Qt::AlignHCenter,
               QString::number(x));
  }

  for (size_t i = 0; i < lines_.size(); ++i) {
    const ChartLine& l = lines_[i];
    const QColor c = LineColour(i);
    p.setPen(QPen(c, 2));
    for (size_t k = 1; k < l.points.size(); ++k)
      p.drawLine(at(l.points[k - 1].first, l.points[k - 1].second),
                 at(l.points[k].first, l.points[k].second));
    p.setBrush(c);
    for (const auto& [x, y] : l.points) p.drawEllipse(at(x, y), 2.5, 2.5);
    // The legend: a piece of the line and the handle.
    const int ly = plot.top() + static_cast<int>(i) * (fm.height() + 4) + fm.ascent() / 2;
    const int lx = plot.right() + 10;
    p.drawLine(lx, ly, lx + 16, ly);
    p.setPen(Qt::black);
    p.drawText(lx + 22, ly + fm.ascent() / 2 - 1, FromSjis(l.handle));
  }
}

// ---------------------------------------------------------------------------

TGameSummary::TGameSummary(TForm1& main) : QWidget(nullptr, Qt::Dialog), main_(main) {
  setWindowTitle(tr("カルネ　ゲーム結果"));
  setFont(ProportionalFont(15));
  setAttribute(Qt::WA_QuitOnClose, false);

  auto* column = new QVBoxLayout(this);
  Ranks = new QTableWidget(0, 4, this);
  Ranks->setObjectName(QStringLiteral("Ranks"));
  Ranks->setHorizontalHeaderLabels({tr("順位"), tr("名前"),
                                    //: The points of this game.
                                    tr("今回"), tr("合計")});
  Ranks->verticalHeader()->hide();
  Ranks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Ranks->setSelectionMode(QAbstractItemView::NoSelection);
  Ranks->setFocusPolicy(Qt::NoFocus);
  Ranks->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  Ranks->setMinimumHeight(6 * 24 + 30);
  column->addWidget(Ranks);
  Chart = new ScoreChart(this);
  Chart->setObjectName(QStringLiteral("Chart"));
  column->addWidget(Chart, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  NextGame = new QPushButton(tr("次のゲーム"), this);
  NextGame->setObjectName(QStringLiteral("NextGame"));
  CloseButton = new QPushButton(tr("閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  buttons->addWidget(NextGame);
  buttons->addWidget(CloseButton);
  column->addLayout(buttons);
  connect(NextGame, &QPushButton::clicked, this, [this] { NextGameClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
  resize(420, 460);
}

// With no games the table is emptied and the chart gets no lines, but the window title stays as it
// was.
void TGameSummary::ShowGames(const std::vector<GameResult>& games) {
  Ranks->setRowCount(0);
  if (!games.empty()) {
    const GameResult& g = games.back();
    std::vector<const SeatResult*> order;
    for (const SeatResult& s : g.seats) order.push_back(&s);
    std::stable_sort(order.begin(), order.end(), [](const SeatResult* a, const SeatResult* b) {
      // Rank 0 means no rank was given; counting it as MaxSeats + 1 puts such seats below the
      // ranked ones, and the stable sort keeps them in seat order among themselves.
      return (a->rank == 0 ? MaxSeats + 1 : a->rank) < (b->rank == 0 ? MaxSeats + 1 : b->rank);
    });
    for (const SeatResult* s : order) {
      const int row = Ranks->rowCount();
      Ranks->insertRow(row);
      const auto cell = [&](int col, const QString& text, Qt::Alignment align) {
        auto* it = new QTableWidgetItem(text);
        it->setTextAlignment(align | Qt::AlignVCenter);
        Ranks->setItem(row, col, it);
      };
      cell(0,
           s->rank > 0 ? RankName(s->rank)
                       //: No place: the game was stopped before this player's was decided.
                       : tr("－"),
           Qt::AlignHCenter);
      cell(1, FromSjis(s->handle), Qt::AlignLeft);
      cell(2, QString::asprintf("%+d", s->points()), Qt::AlignRight);
      cell(3, QString::number(s->total), Qt::AlignRight);
    }
    setWindowTitle(g.stopped ? tr("カルネ　ゲーム結果（中止）") : tr("カルネ　ゲーム結果"));
  }
  // Done after the rows are in, since the width is taken from their contents.
  Ranks->resizeColumnToContents(0);
  Chart->SetLines(ChartLines(games), static_cast<int>(games.size()));
}

void TGameSummary::GameEnded() {
  ShowGames(main_.SessionGames());
  // Only the host starts games; its menu is back to idle by now.
  NextGame->setVisible(main_.HostPort() != 0);
  NextGame->setEnabled(main_.menuState() == MenuState::HostIdle);
  // Placed only when it comes up from hidden, so a window still open from the last game stays
  // where the user moved it.
  if (!isVisible()) move(main_.pos() + QPoint(120, 60));
  show();
  raise();
}

void TGameSummary::NextGameClick() {
  close();
  main_.MENU_STARTClick();
}

}  // namespace karune
