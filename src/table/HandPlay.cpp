// The local hand by keyboard and mouse: choosing a card, playing it, the
// joker and the pass by key, the double click, the marks on the cards that
// may be played, why a card is refused, and the names a screen reader reads.
#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>

#include "table/HandText.h"
#include "table/Mainunit.h"

namespace karune {

namespace {
constexpr int kRefusalShownMs = 8000;
}  // namespace

void TForm1::SetUpHandControls() {
  // A click or Tab gives the hand the keys; Esc goes between it and the chat.
  Image2->setFocusPolicy(Qt::StrongFocus);
  Image2->installEventFilter(this);
  Image2->onDoubleClick = [this](int x, int y) { Image2DoubleClick(x, y); };
  view.onLocalHandDrawn = [this] { RefreshOwnHand(); };
  connect(&mainThread, &QtMainThread::played, this, [this] { RefreshOwnHand(); });

  cues.onNoAudio = [this] { AppendChatText(tr("※ 音を鳴らせません: 音声の出力が見つかりません")); };

  Image1->setAccessibleName(tr("場"));
  Button1->setAccessibleDescription(tr("パスします（手札で P キー）"));
  Button2->setAccessibleDescription(tr("手札をスートの順と数の順で並べ替えます"));
  Button3->setAccessibleDescription(tr("カードの裏の模様を変えます"));
  Edit6->setAccessibleName(tr("チャットの入力"));
  RichEdit1->setAccessibleName(tr("チャットとゲームの記録"));
  ListBox1->setAccessibleName(tr("接続しているユーザー"));
  UpdateAccessibleNames();
}

bool TForm1::HandControlEvent(QObject* watched, QEvent* e) {
  if (watched == Edit6 && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    Image2->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  if (watched != Image2) return false;
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
    RefreshOwnHand();
    return false;
  }
  if (e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  // The menus' Ctrl and Alt keys stay theirs.
  if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const CardStack* hand = HandToChoose();
  const int at = ChosenEntry();
  switch (k->key()) {
    case Qt::Key_Left:
      if (hand) ChooseEntry(std::max(at - 1, 0));
      return true;
    case Qt::Key_Right:
      if (hand) ChooseEntry(at + 1);
      return true;
    case Qt::Key_Home:
      if (hand) ChooseEntry(0);
      return true;
    case Qt::Key_End:
      if (hand) ChooseEntry(hand->count - 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (hand && at >= 0) PlayEntry(at);
      return true;
    case Qt::Key_J:
      if (hand && at >= 0) PlayJokerWith(at);
      return true;
    case Qt::Key_P:
      // The button's own path, with whatever it asks first.
      Button1Click();
      Image2->setFocus(Qt::OtherFocusReason);
      return true;
    case Qt::Key_Escape:
      Edit6->setFocus(Qt::ShortcutFocusReason);
      return true;
    default:
      return false;
  }
}

CardStack* TForm1::HandToChoose() {
  if (!game.gameRunning || !game.isPlayer || !game.players || view.busy()) return nullptr;
  if (game.ownSeat < 0 || game.ownSeat >= game.players->count) return nullptr;
  CardStack& hand = (*game.players)[game.ownSeat].hand;
  return hand.count > 0 ? &hand : nullptr;
}

int TForm1::ChosenEntry() {
  const CardStack* hand = HandToChoose();
  if (!hand) return -1;
  // The same card while it is held (a sort moves it), else the same place.
  const int i = chosenCard_ >= 0 ? hand->Find(chosenCard_) : -1;
  return i >= 0 ? i : std::clamp(chosenIndex_, 0, hand->count - 1);
}

void TForm1::ChooseEntry(int index) {
  CardStack* hand = HandToChoose();
  if (!hand) return;
  index = std::clamp(index, 0, hand->count - 1);
  chosenIndex_ = index;
  chosenCard_ = (*hand)[index].card;
  // The chosen card rises as the left click raises it; the joker stays down,
  // since it goes with the raised card.
  if (game.IsMyMove() && IsCard(chosenCard_)) {
    for (int e = 0; e < hand->count; ++e) (*hand)[e].selected = e == index ? 1 : 0;
    view.DrawSeatHand(game.HandShown(game.ownSeat));  // marks it again once drawn
  }
  RefreshOwnHand();
}

void TForm1::PlayEntry(int index) {
  CardStack* hand = HandToChoose();
  if (!hand || index < 0 || index >= hand->count || game.local.moveSent) return;
  const int c = (*hand)[index].card;
  if (IsJoker(c)) {
    PlayJokerWith(index);
    return;
  }
  const Move play{Move::Play, c, 0};
  if (game.IsMyMove() && game.MoveFits(play)) {
    SendMove(play);
    RefreshOwnHand();
    return;
  }
  if (game.IsMyMove()) {
    for (int e = 0; e < hand->count; ++e) (*hand)[e].selected = e == index ? 1 : 0;
    chosenIndex_ = index;
    chosenCard_ = c;
    view.DrawSeatHand(game.HandShown(game.ownSeat));
  }
  ExplainRefusal(c, false);
}

void TForm1::PlayJokerWith(int index) {
  CardStack* hand = HandToChoose();
  if (!hand || index < 0 || index >= hand->count || game.local.moveSent) return;
  int c = (*hand)[index].card;
  if (IsJoker(c)) {
    // On the joker itself: the raised card goes with it.
    c = -1;
    for (int e = 0; e < hand->count && c < 0; ++e) {
      if ((*hand)[e].selected && IsCard((*hand)[e].card)) c = (*hand)[e].card;
    }
    if (c < 0) {
      ExplainRefusal(JokerCode, true);
      return;
    }
  }
  if (game.IsMyMove()) {
    for (const Move& m : game.LegalMoves()) {
      if (m.kind == Move::Joker && m.card == c) {
        SendMove(m);
        RefreshOwnHand();
        return;
      }
    }
  }
  ExplainRefusal(c, true);
}

void TForm1::Image2DoubleClick(int x, int y) {
  CardStack* hand = HandToChoose();
  if (!hand) return;
  const int i = HandCardAt(*hand, x, y, {0, 0, LocalHandWidth, LocalHandHeight});
  if (i < 0) return;
  PlayEntry(i);
}

void TForm1::ExplainRefusal(int card, bool withJoker) {
  // Only to a player still in the game; a spectator's clicks stay silent.
  if (!game.gameRunning || !game.isPlayer || !game.players || game.local.moveSent) return;
  if (game.ownSeat < 0 || game.ownSeat >= game.players->count) return;
  if (!(*game.players)[game.ownSeat].active) return;
  const QString why = WhyNotPlayable(game, card, withJoker);
  if (!why.isEmpty()) StatusBar1->showMessage(why, kRefusalShownMs);
}

void TForm1::RefreshOwnHand() {
  UpdateAccessibleNames();
  if (!mainThread.showing() || view.busy()) return;
  const bool ownHandShown = game.gameRunning && game.players && game.ownSeat >= 0 &&
                            game.ownSeat < game.players->count &&
                            (*game.players)[game.ownSeat].position == 0;
  if (!ownHandShown) {
    view.MarkLocalHand(nullptr);
    return;
  }
  HandMarks marks;
  bool marked = false;
  // The hand as drawn: with nothing left to show, the game's own.
  const CardStack& hand = view.localHand().cards;
  if (game.IsMyMove()) {
    marked = true;
    const std::vector<Move> moves = game.LegalMoves();
    const auto has = [&](Move::Kind kind, int card) {
      return std::any_of(moves.begin(), moves.end(),
                         [&](const Move& m) { return m.kind == kind && m.card == card; });
    };
    int raised = -1;
    for (int e = 0; e < hand.count && raised < 0; ++e) {
      if (hand[e].selected && IsCard(hand[e].card)) raised = hand[e].card;
    }
    for (int e = 0; e < hand.count; ++e) {
      const auto k = static_cast<size_t>(e);
      const int c = hand[e].card;
      if (IsCard(c)) {
        const bool plain = has(Move::Play, c), joker = has(Move::Joker, c);
        marks.dim[k] = !plain && !joker;
        marks.withJoker[k] = joker && !plain;
      } else {
        // The joker is lit when it can go with the raised card.
        marks.dim[k] = raised < 0 || !has(Move::Joker, raised);
      }
    }
  }
  if (Image2->hasFocus() && game.isPlayer) {
    marks.focus = ChosenEntry();
    marked = marked || marks.focus >= 0;
  }
  view.MarkLocalHand(marked ? &marks : nullptr);
}

void TForm1::UpdateAccessibleNames() {
  const bool mine = game.IsMyMove();
  const CardStack* hand = HandToChoose();
  const int i = hand ? ChosenEntry() : -1;
  const QString name = i >= 0 ? CardName((*hand)[i].card) : tr("手札");
  if (Image2->accessibleName() != name) Image2->setAccessibleName(name);
  const QString turn = mine ? tr("あなたの番です") : QString();
  const QString keys =
      tr("←→ で選び、Enter かスペースで出します。J でジョーカーと一緒に、P でパス");
  //: The turn, then how the hand is played.
  const QString help = mine ? tr("%1。%2").arg(turn, keys) : keys;
  if (Image2->accessibleDescription() != help) Image2->setAccessibleDescription(help);
  for (size_t p = 0; p < seats.seatPanels.size(); ++p) {
    QWidget* panel = seats.seatPanels[p];
    const QString seat = p == 0 ? tr("自分の席") : tr("席 %1").arg(p);
    const QString handle = seats.nameFields[p] ? seats.nameFields[p]->text() : QString();
    //: A seat and the handle of its player.
    const QString seatName = tr("%1: %2").arg(seat, handle);
    if (panel && panel->accessibleName() != seatName) panel->setAccessibleName(seatName);
  }
  if (Panel7->accessibleDescription() != turn) Panel7->setAccessibleDescription(turn);
}

}  // namespace karune
