// The rules dialog: the rules text, and an example table drawn with the
// program's own cards, under it every card that may be played there and a
// few that may not. "不満だ" answers with a walk of six jokers.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include "game/Table.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QTextEdit;
class QTimer;

namespace karune {

class BevelPanel;
class ImageView;
class TForm1;

// One example card under the table, left to right.
struct RuleExample {
  int card;
  bool withJoker;  // shown with the joker beside it
  int forced;      // the card the joker forces out; -1 without the joker
  bool playable;   // top row (may be played) or bottom row (may not)
};

// The cards out on the example table.
TableFlags ExampleTableFlags();
// The example cards, top row first.
const std::vector<RuleExample>& RuleExamples();
// The rules text, one entry per line; sections are separated by empty lines.
// Each line is its Japanese source text, translated where the dialog shows it.
const std::vector<const char*>& RulesTextLines();

class TForm7 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm7(TForm1& main);
  ~TForm7() override;

  // Controls, by their designed names; made with the pictures (Prepare).
  BevelPanel* Panel1 = nullptr;
  ImageView* Image1 = nullptr;  // the example table, 312 x 136
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  ImageView *Image2 = nullptr, *Image3 = nullptr, *Image4 = nullptr, *Image5 = nullptr,
            *Image6 = nullptr, *Image7 = nullptr, *Image8 = nullptr, *Image9 = nullptr,
            *Image10 = nullptr, *Image11 = nullptr, *Image12 = nullptr, *Image13 = nullptr,
            *Image14 = nullptr, *Image15 = nullptr, *Image16 = nullptr;  // top row
  ImageView *Image17 = nullptr, *Image18 = nullptr, *Image19 = nullptr;  // bottom row
  QTextEdit* RichEdit1 = nullptr;
  QPushButton* Button1 = nullptr;  // OK
  QPushButton* Button2 = nullptr;  // "不満だ"

  // Image2 to Image19, in order.
  std::array<ImageView*, 18> ExampleImages() const;

  // Each frame of the animation as it goes on screen, with the time it
  // stays there; frames follow on a timer. Tests shorten the frames.
  std::function<void(int milliseconds)> onFrame;
  std::chrono::milliseconds frameLength{0};  // 0: the frame's own time

  // The controls, the pictures and the text, made at the first show rather
  // than at program start (the card set comes only after the main window's
  // first paint, and start-up stays as quick as without the dialog). Safe
  // to call again.
  void Prepare();
  bool prepared() const { return prepared_; }

  void DrawExampleCell(int cell, int code);
  void DrawExampleTable();
  // 24 frames; a press during the animation runs it once more afterwards.
  void ShowJokerAnimation();
  bool animating() const { return animating_; }

  // The main window's rules command: on its corner.
  void ShowFromMainWindow();
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Build();
  void DrawFrame();
  void NextFrame();
  void StopAnimation();
  // False once the main window is closing: nothing more is drawn then.
  bool MayDraw() const;

  TForm1& main_;
  bool prepared_ = false;
  bool animating_ = false;
  int runsWaiting_ = 0;
  int frame_ = 0;
  QTimer* frameTimer_ = nullptr;
  bool closing_ = false;
};

}  // namespace karune
