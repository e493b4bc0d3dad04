// The score dialog: every logged-in user's score, highest first, as the
// host's answer to a score request fills it.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "client/Lobby.h"

class QListWidget;
class QPushButton;

namespace karune {

class BevelPanel;
class TForm1;

// "%-14.14s%10d": the handle (Shift-JIS) cut or padded to 14 bytes, then
// the score in 10 columns.
std::string ScoreItem(const ScoreEntry& entry);

class TForm5 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm5(TForm1& main);

  BevelPanel* Panel1 = nullptr;
  QListWidget* ListBox1 = nullptr;  // ScoreItem lines, fixed-pitch
  QPushButton* Button1 = nullptr;

  // The main window's score command: beside its corner.
  void ShowFromMainWindow();
  // Shows the scores in their order, one ScoreItem line each.
  void Fill(const std::vector<ScoreEntry>& scores);
  // Refills from the connection's current score list.
  void ScoresChanged();
  void Button1Click();

 private:
  TForm1& main_;
};

}  // namespace karune
