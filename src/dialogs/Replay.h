// The replay viewer: a game record played on the main window's table with
// the game's own drawing, step by step or at the game's pace.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "client/Record.h"
#include "game/Game.h"
#include "game/Presentation.h"

class QLabel;
class QPushButton;

namespace karune {

class TForm1;

// The game's drawing without its pauses and sounds: the steps of a jump
// through the record show at once.
class QuietPresentation : public Presentation {
 public:
  explicit QuietPresentation(Presentation& target) : t_(target) {}

  void ResetSeatDisplay() override { t_.ResetSeatDisplay(); }
  void DrawTableCell(int code, int image) override { t_.DrawTableCell(code, image); }
  void DrawSeatHand(const SeatHand& hand) override { t_.DrawSeatHand(hand); }
  void SetSeatName(int position, std::string_view text) override { t_.SetSeatName(position, text); }
  void SetSeatScore(int position, std::string_view text) override {
    t_.SetSeatScore(position, text);
  }
  void ShowRank(int position, std::string_view text) override { t_.ShowRank(position, text); }
  void HideRanks() override { t_.HideRanks(); }
  void SetTurnHighlight(int position, bool on) override { t_.SetTurnHighlight(position, on); }
  void DrawPassTokens(int position, int number) override { t_.DrawPassTokens(position, number); }
  void BurnPassToken(int index) override { t_.BurnPassToken(index); }
  void PlayCue(int) override {}
  void Pause(int) override {}

 private:
  Presentation& t_;
};

class ReplayViewer : public QDialog {
  Q_OBJECT

 public:
  // Takes the window's table until it closes.
  ReplayViewer(TForm1& form, GameRecord record);
  ~ReplayViewer() override;

  void Forward();
  void Back();
  void ToStart();
  void ToEnd();
  // At the game's pace: each line with the window's own pauses and sounds,
  // the next once the window has shown it.
  void Play();
  void Stop();

  int position() const { return position_; }  // lines applied
  int lineCount() const { return static_cast<int>(record_.lines.size()); }
  bool playing() const { return timer_.isActive(); }
  const GameState& game() const { return *game_; }
  const GameRecord& record() const { return record_; }

  // The wait after each line has been shown, at the game's pace.
  static constexpr int LineGap = 400;
  // Tests speed the pace up; 100 is the game's.
  int pacePercent = 100;

 protected:
  void done(int result) override;

 private:
  // Back to the start and quietly on to line n.
  void GoTo(int n);
  void ApplyNext();
  void PlayStep();
  void Release();
  void ShowPosition();

  TForm1& form_;
  GameRecord record_;
  QuietPresentation quiet_;
  std::unique_ptr<GameState> game_;
  int position_ = 0;
  bool released_ = false;
  bool gapWaited_ = false;
  QTimer timer_;
  QLabel* where_ = nullptr;
  QPushButton *start_ = nullptr, *back_ = nullptr, *forward_ = nullptr, *end_ = nullptr,
              *play_ = nullptr;
};

}  // namespace karune
