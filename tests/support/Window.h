// A main window for tests: a fixed card set, silent cues, short pauses, and
// the mouse moves a user makes on it.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "table/Mainunit.h"

namespace karune::testing {

// The pauses keep their number of steps; only each step is short.
inline std::unique_ptr<TForm1> MakeWindow(std::unique_ptr<CardsDLL> cards) {
  auto form = std::make_unique<TForm1>(std::move(cards));
  form->mainThread.SetStepLength(std::chrono::milliseconds(1));
  form->cues.settings = [] {
    SoundSettings s;
    s.enabled = false;
    return s;
  };
  form->show();
  return form;
}

inline std::unique_ptr<TForm1> MakeWindow(uint32_t seed = 5) {
  return MakeWindow(std::make_unique<CardsDLL>(QString(), seed));
}

// Waits until the window has shown every step it was given; false if it
// still shows after the timeout. It runs an event loop of its own, since
// the steps follow on the window's timer.
inline bool WaitShown(TForm1& form, int timeoutMs = 20000) {
  if (!form.view.busy()) return true;
  QEventLoop loop;
  QObject::connect(&form.mainThread, &QtMainThread::played, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return !form.view.busy();
}

inline const CardStack& OwnHand(TForm1& form) {
  return (*form.game.players)[form.game.ownSeat].hand;
}

// Presses a mouse button over a card of the local hand, where that card
// shows (not under the next one).
inline void ClickCard(TForm1& form, int code, Qt::MouseButton button = Qt::LeftButton) {
  const CardStack& hand = OwnHand(form);
  const int i = hand.Find(code);
  ASSERT_GE(i, 0) << "card " << code << " is not in the hand";
  const int step = HandStep(hand.count, LocalHandWidth, CardWidth);
  const int x = i * step + (i == hand.count - 1 ? CardWidth / 2 : step / 2);
  QTest::mouseClick(form.Image2, button, {}, QPoint(x, 60));
}

inline void ClickButton(QPushButton* b) {
  QTest::mouseClick(b, Qt::LeftButton);
}

// Makes the chosen move the way a user does: raise with the left button,
// then play with the right one, or left-click the joker, or press pass.
inline void MakeMove(TForm1& form, const Move& m) {
  const CardStack& hand = OwnHand(form);
  switch (m.kind) {
    case Move::Play:
      if (!hand[hand.Find(m.card)].selected) ClickCard(form, m.card);
      ClickCard(form, m.card, Qt::RightButton);
      break;
    case Move::Joker:
      if (!hand[hand.Find(m.card)].selected) ClickCard(form, m.card);
      ClickCard(form, hand[hand.FindJoker()].card);
      break;
    case Move::Pass:
      ClickButton(form.Button1);
      break;
  }
}

}  // namespace karune::testing
