// The game summary: shown when a game ends, with the ranks, this game's
// points and the totals, and a chart of every player's total over the games
// of this session. The host's copy offers the next game from it.
#pragma once

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "game/Events.h"

class QPushButton;
class QTableWidget;

namespace karune {

class TForm1;

// One player's line of the chart: (game number, total after it), from the
// total carried into the first game the player took part in (at the game
// before it). A player who sat out some games has no points there.
struct ChartLine {
  std::string handle;  // Shift-JIS
  std::vector<std::pair<int, int>> points;
  bool operator==(const ChartLine&) const = default;
};
// Players in the order they first took a seat.
std::vector<ChartLine> ChartLines(const std::vector<GameResult>& games);

// The totals over the games, drawn with a line per player and a legend.
class ScoreChart : public QWidget {
  Q_OBJECT

 public:
  explicit ScoreChart(QWidget* parent);
  void SetLines(std::vector<ChartLine> lines, int games);
  const std::vector<ChartLine>& lines() const { return lines_; }
  static QColor LineColour(size_t index);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<ChartLine> lines_;
  int games_ = 0;
};

class TGameSummary : public QWidget {
  Q_OBJECT

 public:
  explicit TGameSummary(TForm1& main);

  // Rank, handle, this game's points, total; ranked seats first, by rank.
  QTableWidget* Ranks = nullptr;
  ScoreChart* Chart = nullptr;
  QPushButton* NextGame = nullptr;  // the host's copy only
  QPushButton* CloseButton = nullptr;

  // Shows the last of the session's games, and the chart of them all.
  void ShowGames(const std::vector<GameResult>& games);
  // The window's game end: its session so far, beside the main window.
  void GameEnded();
  // The player selection, as the start command opens it.
  void NextGameClick();

 private:
  TForm1& main_;
};

}  // namespace karune
