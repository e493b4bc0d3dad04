/*
 * Steps through a recorded game by feeding its lines to a GameState that draws on the main
 * window's table. Going forward applies the next line to the present state; going back builds a
 * new state and replays the record up to the wanted line. Both draw through the quiet wrapper, and
 * only timed play switches to the window's own presentation, for one line at a time. The table is
 * claimed in the constructor and given back once, by closing or destruction, after which the
 * navigation methods do nothing.
 */
#include "dialogs/Replay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "net/Catalogue.h"
#include "table/Mainunit.h"
#include "table/QtText.h"

namespace karune {

ReplayViewer::ReplayViewer(TForm1& form, GameRecord record)
    : QDialog(&form), form_(form), record_(std::move(record)), quiet_(form.view) {
  setObjectName(QStringLiteral("ReplayViewer"));
  setWindowTitle(tr("棋譜再生"));
  auto* column = new QVBoxLayout(this);
  QStringList seats;
  for (const std::string& s : record_.seats) seats << FromSjis(s);
  //: Between the handles of the players, in seating order.
  const QString who = seats.join(tr("、"));
  //: The game's date and time, then its players.
  QString about = tr("%1　%2").arg(QString::fromStdString(record_.when), who);
  if (!record_.finished) about = tr("%1（途中で切れたゲーム）").arg(about);
  column->addWidget(new QLabel(about, this));
  where_ = new QLabel(this);
  where_->setObjectName(QStringLiteral("ReplayPosition"));
  column->addWidget(where_);
  auto* row = new QHBoxLayout;
  const auto button = [this, row](const char* name, const QString& caption,
                                  void (ReplayViewer::*f)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press one of
    // them.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, f] { (this->*f)(); });
    row->addWidget(b);
    return b;
  };
  start_ = button("ReplayStart", tr("|◀ 最初"), &ReplayViewer::ToStart);
  back_ = button("ReplayBack", tr("◀ 戻る"), &ReplayViewer::Back);
  play_ = button("ReplayPlay", tr("再生"), &ReplayViewer::Play);
  forward_ = button("ReplayForward", tr("進む ▶"), &ReplayViewer::Forward);
  end_ = button("ReplayEnd", tr("最後 ▶|"), &ReplayViewer::ToEnd);
  column->addLayout(row);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { PlayStep(); });

  // The table is claimed before GoTo draws on it. GoTo(0) also creates the first GameState, which
  // game() and ApplyNext dereference without a check.
  form_.SetReplaying(true);
  GoTo(0);
}

ReplayViewer::~ReplayViewer() {
  Release();
}

void ReplayViewer::done(int result) {
  Release();
  QDialog::done(result);
}

// Reached from done() and again from the destructor; the flag lets only the first call hand the
// table back.
void ReplayViewer::Release() {
  if (released_) return;
  released_ = true;
  timer_.stop();
  // The table stays as the replay left it, as after a live game.
  form_.SetReplaying(false);
}

void ReplayViewer::GoTo(int n) {
  if (released_) return;
  Stop();
  n = std::clamp(n, 0, lineCount());
  form_.CardSet();  // the drawing needs the card set bound
  game_ = std::make_unique<GameState>(quiet_);
  quiet_.ResetSeatDisplay();
  // Wipes what a later position may have left on the table, since the replay draws only what its
  // own lines cause.
  for (int code = 0; code < CardCount; ++code) quiet_.DrawTableCell(code, EmptyCellImage);
  for (int p = 0; p < MaxSeats; ++p) {
    quiet_.SetSeatName(p, "");
    quiet_.SetSeatScore(p, "");
    quiet_.SetTurnHighlight(p, false);
  }
  quiet_.HideRanks();
  ReplayRecord(record_, *game_, n);
  position_ = n;
  ShowPosition();
}

void ReplayViewer::ApplyNext() {
  if (position_ >= lineCount()) return;
  line::ApplyGameLine(*game_, record_.lines[static_cast<size_t>(position_)]);
  ++position_;
  ShowPosition();
}

void ReplayViewer::Forward() {
  if (released_) return;
  Stop();
  ApplyNext();
}

void ReplayViewer::Back() {
  GoTo(position_ - 1);
}

void ReplayViewer::ToStart() {
  GoTo(0);
}

void ReplayViewer::ToEnd() {
  if (released_) return;
  Stop();
  while (position_ < lineCount()) ApplyNext();
}

void ReplayViewer::Play() {
  if (released_) return;
  if (playing()) {
    Stop();
    return;
  }
  // Play at the end starts over. GoTo calls Stop, which resets the caption, so the new caption
  // must be set after it.
  if (position_ >= lineCount()) GoTo(0);
  play_->setText(tr("停止"));
  // The first line plays without the gap that precedes the later ones.
  gapWaited_ = true;
  timer_.start(0);
}

void ReplayViewer::Stop() {
  timer_.stop();
  if (play_) play_->setText(tr("再生"));
}

// The timer is single-shot and already inactive here, so each path must either restart it or call
// Stop; otherwise playing() would be false while the button still offered to stop.
void ReplayViewer::PlayStep() {
  // Driven by the timer and never waiting inside a line: the window's
  // presentation plays each line's steps and pauses from its own queue.
  if (form_.view.busy()) {
    timer_.start(10);
    return;
  }
  if (!gapWaited_) {
    gapWaited_ = true;
    // With pacePercent 25 the wait is 400 * 25 / 100 = 100 ms; a negative pace counts as 0.
    timer_.start(LineGap * std::max(pacePercent, 0) / 100);
    return;
  }
  // The window's presentation is set for this one line only, so that a later Forward or ToEnd
  // draws without pauses and sounds.
  game_->SetView(form_.view);
  ApplyNext();
  game_->SetView(quiet_);
  gapWaited_ = false;
  if (position_ >= lineCount()) {
    Stop();
    return;
  }
  timer_.start(0);
}

void ReplayViewer::ShowPosition() {
  where_->setText(QStringLiteral("%1 / %2").arg(position_).arg(lineCount()));
  start_->setEnabled(position_ > 0);
  back_->setEnabled(position_ > 0);
  forward_->setEnabled(position_ < lineCount());
  end_->setEnabled(position_ < lineCount());
}

}  // namespace karune
