// The about dialog: the program's name and version, its history and a page
// of thanks.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QShowEvent;
class QPushButton;
class QTabWidget;

namespace karune {

class BevelPanel;
class TForm1;

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(TForm1& main);

  // Controls, by their designed names; made at the first show (Build).
  BevelPanel* Panel2 = nullptr;
  QLabel* Image1 = nullptr;  // the program's icon, 41 x 41
  QLabel* Label1 = nullptr;  // name and version
  QLabel* Label5 = nullptr;  // beta edition mark, hidden
  QLabel* Label2 = nullptr;  // credit line
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "履歴"
  QPlainTextEdit* Memo1 = nullptr;
  QWidget* TabSheet2 = nullptr;  // "謝辞"
  QLabel* Label4 = nullptr;      // thanks text
  QLabel* Label3 = nullptr;      // heading of the contributors list
  QPlainTextEdit* Memo2 = nullptr;
  QPushButton* Button1 = nullptr;

  // The main window's about command: beside its corner.
  void ShowFromMainWindow();
  void Button1Click();
  void Build();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TForm1& main_;
};

}  // namespace karune
