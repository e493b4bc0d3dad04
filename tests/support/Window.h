// A main window for tests: a fixed card set, silent cues, short pauses, and
// the mouse moves a user makes on it.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "table/Mainunit.h"

namespace karune::testing {

// The main window's controls, found in Qt's object tree by their designed
// names: the window keeps them to itself.
struct MainControls {
  template <class T>
  static T* Find(const QObject& f, const char* name) {
    T* c = f.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
  }
  explicit MainControls(const QObject& f)
      : Panel8(Find<BevelPanel>(f, "Panel8")),
        Panel1(Find<BevelPanel>(f, "Panel1")),
        Panel2(Find<BevelPanel>(f, "Panel2")),
        Panel3(Find<BevelPanel>(f, "Panel3")),
        Panel4(Find<BevelPanel>(f, "Panel4")),
        Panel5(Find<BevelPanel>(f, "Panel5")),
        Panel6(Find<BevelPanel>(f, "Panel6")),
        Panel7(Find<BevelPanel>(f, "Panel7")),
        Panel9(Find<BevelPanel>(f, "Panel9")),
        Panel10(Find<QWidget>(f, "Panel10")),
        Panel11(Find<QWidget>(f, "Panel11")),
        Image1(Find<ImageView>(f, "Image1")),
        Image2(Find<ImageView>(f, "Image2")),
        Image3(Find<ImageView>(f, "Image3")),
        Image4(Find<ImageView>(f, "Image4")),
        Image5(Find<ImageView>(f, "Image5")),
        Image6(Find<ImageView>(f, "Image6")),
        Image7(Find<ImageView>(f, "Image7")),
        Image8(Find<ImageView>(f, "Image8")),
        Image9(Find<ImageView>(f, "Image9")),
        Image10(Find<ImageView>(f, "Image10")),
        Image11(Find<ImageView>(f, "Image11")),
        Image12(Find<ImageView>(f, "Image12")),
        Image13(Find<ImageView>(f, "Image13")),
        Edit1(Find<QLineEdit>(f, "Edit1")),
        Edit2(Find<QLineEdit>(f, "Edit2")),
        Edit3(Find<QLineEdit>(f, "Edit3")),
        Edit4(Find<QLineEdit>(f, "Edit4")),
        Edit5(Find<QLineEdit>(f, "Edit5")),
        Edit6(Find<QLineEdit>(f, "Edit6")),
        Edit7(Find<QLineEdit>(f, "Edit7")),
        Edit8(Find<QLineEdit>(f, "Edit8")),
        Edit9(Find<QLineEdit>(f, "Edit9")),
        Edit10(Find<QLineEdit>(f, "Edit10")),
        Edit11(Find<QLineEdit>(f, "Edit11")),
        Edit12(Find<QLineEdit>(f, "Edit12")),
        Edit13(Find<QLineEdit>(f, "Edit13")),
        Label1(Find<QLabel>(f, "Label1")),
        Label2(Find<QLabel>(f, "Label2")),
        Label3(Find<QLabel>(f, "Label3")),
        Label4(Find<QLabel>(f, "Label4")),
        Label5(Find<QLabel>(f, "Label5")),
        Label6(Find<QLabel>(f, "Label6")),
        Button1(Find<QPushButton>(f, "Button1")),
        Button2(Find<QPushButton>(f, "Button2")),
        Button3(Find<QPushButton>(f, "Button3")),
        ListBox1(Find<QListWidget>(f, "ListBox1")),
        RichEdit1(Find<QPlainTextEdit>(f, "RichEdit1")),
        StatusBar1(Find<QStatusBar>(f, "StatusBar1")),
        MENU_CONNECT(Find<QAction>(f, "MENU_CONNECT")),
        MENU_DISCONNECT(Find<QAction>(f, "MENU_DISCONNECT")),
        MENU_EXIT(Find<QAction>(f, "MENU_EXIT")),
        MENU_START(Find<QAction>(f, "MENU_START")),
        MENU_SCORE(Find<QAction>(f, "MENU_SCORE")),
        MENU_STOP(Find<QAction>(f, "MENU_STOP")),
        MENU_SOUND(Find<QAction>(f, "MENU_SOUND")),
        MENU_RULE(Find<QAction>(f, "MENU_RULE")),
        MENU_WEB(Find<QAction>(f, "MENU_WEB")),
        About1(Find<QAction>(f, "About1")) {}
  BevelPanel *Panel8, *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel9;
  QWidget *Panel10, *Panel11;
  ImageView *Image1, *Image2, *Image3, *Image4, *Image5, *Image6, *Image7, *Image8, *Image9,
      *Image10, *Image11, *Image12, *Image13;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10,
      *Edit11, *Edit12, *Edit13;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  QPushButton *Button1, *Button2, *Button3;
  QListWidget* ListBox1;
  QPlainTextEdit* RichEdit1;
  QStatusBar* StatusBar1;
  QAction *MENU_CONNECT, *MENU_DISCONNECT, *MENU_EXIT, *MENU_START, *MENU_SCORE, *MENU_STOP,
      *MENU_SOUND, *MENU_RULE, *MENU_WEB, *About1;
};
inline MainControls Ui(const TForm1& form) {
  return MainControls(form);
}

// The host's registry of this copy, while it hosts.
inline UserCTL& HostRegistry(TForm1& form) {
  return form.connection()->host()->registry();
}

// The pauses keep their number of steps; only each step is short.
inline std::unique_ptr<TForm1> MakeWindow(std::unique_ptr<CardsDLL> cards) {
  auto form = std::make_unique<TForm1>(std::move(cards));
  form->mainThread.SetStepLength(std::chrono::milliseconds(1));
  form->SetSoundSource([] {
    SoundSettings s;
    s.enabled = false;
    return s;
  });
  // A question would wait for an answer nobody gives; the tests of the
  // questions turn them on.
  form->confirmSettings = {false, false, false, false};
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
  QTest::mouseClick(Ui(form).Image2, button, {}, QPoint(x, 60));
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
      ClickButton(Ui(form).Button1);
      break;
  }
}

}  // namespace karune::testing
