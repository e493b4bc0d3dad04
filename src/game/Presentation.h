// What the game asks of whatever shows it. The window implements it with
// drawing, sounds and pauses; the headless programs and tests use the null or
// the recording form below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Cards.h"

namespace karune {

enum SoundCue { CueTurn = 1, CuePass = 2, CueWinner = 3, CueDefeat = 4 };

// Image index of the empty table cell.
inline constexpr int EmptyCellImage = 52;

// A seat's hand as it is to be shown, taken when the call is made: the
// window may show it a while later, after the game has moved on.
struct SeatHand {
  int seat = 0;
  int position = 0;  // display position, 0 the local seat
  CardStack cards;   // with their raised flags
  bool faceUp = true;
};

class Presentation {
 public:
  virtual ~Presentation() = default;
  virtual void ResetSeatDisplay() = 0;
  virtual void DrawTableCell(int code, int image) = 0;
  virtual void DrawSeatHand(const SeatHand& hand) = 0;
  virtual void SetSeatName(int position, std::string_view text) = 0;
  virtual void SetSeatScore(int position, std::string_view text) = 0;
  virtual void ShowRank(int position, std::string_view text) = 0;
  virtual void HideRanks() = 0;
  virtual void SetTurnHighlight(int position, bool on) = 0;
  virtual void DrawPassTokens(int position, int number) = 0;
  virtual void BurnPassToken(int index) = 0;
  virtual void PlayCue(int cue) = 0;
  virtual void Pause(int milliseconds) = 0;
};

class NullPresentation : public Presentation {
 public:
  void ResetSeatDisplay() override {}
  void DrawTableCell(int, int) override {}
  void DrawSeatHand(const SeatHand&) override {}
  void SetSeatName(int, std::string_view) override {}
  void SetSeatScore(int, std::string_view) override {}
  void ShowRank(int, std::string_view) override {}
  void HideRanks() override {}
  void SetTurnHighlight(int, bool) override {}
  void DrawPassTokens(int, int) override {}
  void BurnPassToken(int) override {}
  void PlayCue(int) override {}
  void Pause(int) override {}
};

// Keeps every call as one text, e.g. "DrawTableCell 19 19" or "Pause 1000";
// a hand is recorded by its seat, "DrawSeatHand 2".
class RecordingPresentation : public Presentation {
 public:
  std::vector<std::string> calls;

  void ResetSeatDisplay() override;
  void DrawTableCell(int code, int image) override;
  void DrawSeatHand(const SeatHand& hand) override;
  void SetSeatName(int position, std::string_view text) override;
  void SetSeatScore(int position, std::string_view text) override;
  void ShowRank(int position, std::string_view text) override;
  void HideRanks() override;
  void SetTurnHighlight(int position, bool on) override;
  void DrawPassTokens(int position, int number) override;
  void BurnPassToken(int index) override;
  void PlayCue(int cue) override;
  void Pause(int milliseconds) override;
};

}  // namespace karune
