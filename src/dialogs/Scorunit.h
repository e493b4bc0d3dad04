// The score dialog: every logged-in user's score, highest first, as the
// host's answer to a score request fills it.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace karune {

class BevelPanel;
class TForm1;

class TForm5 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm5(TForm1& main);

  BevelPanel* Panel1 = nullptr;
  QListWidget* ListBox1 = nullptr;  // "%-14.14s%10d" items, fixed-pitch
  QPushButton* Button1 = nullptr;

  // The main window's score command: beside its corner.
  void ShowFromMainWindow();
  // Shows the score items (Shift-JIS) as they stand, in their order.
  void Fill(const std::vector<std::string>& items);
  // Refills from the connection's current score list.
  void ScoresChanged();
  void Button1Click();

 private:
  TForm1& main_;
};

}  // namespace karune
