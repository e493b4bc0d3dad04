/*
 * Lets the host divide the logged-in users into players and watchers, add computer players and
 * start the game. Open fills both lists from the main window's user list, and the start button
 * passes the handles of the first list to StartGame. A computer player runs on its own thread and
 * stays pending in computers_ until UsersChanged finds its handle among the users, or until it
 * fails or times out. Threads given up move to leaving_, which owns them until they have ended.
 */
#include "dialogs/Makeunit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <random>

#include "game/Players.h"
#include "table/Mainunit.h"
#include "table/MessageBox.h"
#include "table/Placement.h"
#include "table/QtText.h"

namespace karune {

namespace {

QLabel* Heading(QWidget* parent, const QString& caption, int x) {
  auto* l = new QLabel(caption, parent);
  l->setGeometry(x, 8, 145, 22);
  l->setAlignment(Qt::AlignCenter);
  l->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return l;
}

QListWidget* List(QWidget* parent, int x) {
  auto* l = new QListWidget(parent);
  l->setGeometry(x, 30, 145, 124);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  return l;
}

QPushButton* Button(QWidget* parent, const QString& caption, int x, int y, int w, int h) {
  auto* b = new QPushButton(caption, parent);
  b->setGeometry(x, y, w, h);
  return b;
}

// The handle shows as text; the item keeps its Shift-JIS bytes, which go to
// the game start unchanged.
void AddHandle(QListWidget* list, const std::string& sjis, const TForm1& main) {
  // Made with the list as its parent, the item is appended to it and owned by it.
  auto* it = new QListWidgetItem(main.UserText(sjis), list);
  it->setData(Qt::UserRole, QByteArray(sjis.data(), static_cast<qsizetype>(sjis.size())));
}

}  // namespace

TForm4::TForm4(TForm1& main) : QWidget(nullptr, Qt::Dialog), main_(main) {
  setWindowTitle(tr("カルネ　対戦者選択"));
  setFont(ProportionalFont(15));
  // Closing this parentless window must not count as closing the application's last one.
  setAttribute(Qt::WA_QuitOnClose, false);

  Panel1 = Heading(this, tr("対戦者一覧"), 8);
  ListBox1 = List(this, 8);
  Panel2 = Heading(this,
                   //: The connected users who will not play in the next game.
                   tr("接続者一覧"), 210);
  ListBox2 = List(this, 210);
  Button1 = Button(this, QStringLiteral("<<"), 161, 56, 41, 27);
  Button2 = Button(this, QStringLiteral(">>"), 161, 96, 41, 27);
  Button6 = Button(this, tr("コンピューターを追加"), 8, 160, 145, 27);
  Button6->setToolTip(tr("コンピューターの対戦者（CPU1、CPU2…）を対戦者一覧に加えます"));
  Button3 = Button(this, tr("スコアのクリアー"), 210, 160, 145, 27);
  Button4 = Button(this, tr("ゲームの開始"), 8, 196, 145, 27);
  Button4->setToolTip(tr("ゲームの参加者は最低３人です"));
  Button5 = Button(this, tr("キャンセル"), 210, 196, 145, 27);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  // The right column starts at 210 and is 145 wide, so it ends at 355; a margin of 8 gives 363.
  // The lowest buttons end at 196 + 27 = 223, and 8 more gives 231.
  setFixedSize(363, 231);
  MoveOnScreen(*this, QPoint(352, 200));

  showMessage = [this](const QString& text) { ShowWarning(this, tr("カルネ"), text); };
}

// Clearing here destroys computers_ before leaving_; the reverse order of member destruction would
// take leaving_ first.
TForm4::~TForm4() {
  computers_.clear();
}

std::vector<std::string> TForm4::Handles(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) {
    // Reads the stored bytes, not the visible text, so a handle compares equal to the one in the
    // user list.
    const QByteArray b = list->item(i)->data(Qt::UserRole).toByteArray();
    out.emplace_back(b.constData(), static_cast<size_t>(b.size()));
  }
  return out;
}

std::vector<bot::BotThread*> TForm4::computers() const {
  std::vector<bot::BotThread*> out;
  for (const Computer& c : computers_) out.push_back(c.thread.get());
  return out;
}

int TForm4::pendingComputers() const {
  return static_cast<int>(std::count_if(computers_.begin(), computers_.end(),
                                        [](const Computer& c) { return c.pending; }));
}

void TForm4::Open() {
  starting_ = false;
  ListBox1->clear();
  ListBox2->clear();
  const std::vector<ScoreEntry> users = main_.HostUsers();
  for (size_t i = 0; i < users.size(); ++i) {
    // With eight users, indexes 0 to 5 become players and 6 and 7 watchers.
    AddHandle(i < MaxListed ? ListBox1 : ListBox2, users[i].handle, main_);
  }
  UpdateButtons();
  show();
  raise();
  activateWindow();
}

bool TForm4::Listed(const std::string& handle) const {
  for (const QListWidget* list : {ListBox1, ListBox2}) {
    const std::vector<std::string> handles = Handles(list);
    if (std::find(handles.begin(), handles.end(), handle) != handles.end()) return true;
  }
  return false;
}

void TForm4::UpdateButtons() {
  Button6->setEnabled(ListBox1->count() < MaxListed);
}

// Moves the first selected item to the end of the other list, or does nothing without a selection.
// takeItem gives up ownership and addItem passes it on, so the item with its stored bytes survives
// the move.
void TForm4::Move(QListWidget* from, QListWidget* to) {
  for (int row = 0; row < from->count(); ++row) {
    if (!from->item(row)->isSelected()) continue;
    QListWidgetItem* it = from->takeItem(row);
    to->addItem(it);
    it->setSelected(false);
    return;
  }
}

void TForm4::Button1Click() {
  // The "<<" button stays enabled with a full list, so the limit is enforced here.
  if (ListBox1->count() >= MaxListed) return;
  Move(ListBox2, ListBox1);
  UpdateButtons();
}

void TForm4::Button2Click() {
  Move(ListBox1, ListBox2);
  UpdateButtons();
}

void TForm4::Button3Click() {
  main_.ClearHostScores();
}

void TForm4::Button4Click() {
  if (ListBox1->count() < MinSeats) return;
  if (main_.menuState() != MenuState::HostSelecting) return;
  const std::vector<std::string> handles = Handles(ListBox1);
  // close() runs FormClose through closeEvent; the flag keeps it from setting the menu back to
  // HostIdle just before the game starts.
  starting_ = true;
  close();
  starting_ = false;
  main_.StartGame(handles);  // the game's state: the stop command on
}

void TForm4::Button5Click() {
  close();
}

bool TForm4::LoggedIn(const std::vector<ScoreEntry>& users, const std::string& handle) {
  return std::any_of(users.begin(), users.end(),
                     [&](const ScoreEntry& u) { return u.handle == handle; });
}

// Returns the lowest free CPU number. Computers still logging in are not among the users yet, so
// computers_ is searched as well: with CPU1 logged in and CPU2 pending, the result is CPU3.
std::string TForm4::FreeHandle() const {
  const std::vector<ScoreEntry> users = main_.HostUsers();
  for (int n = 1;; ++n) {
    std::string h = "CPU" + std::to_string(n);
    if (LoggedIn(users, h)) continue;
    if (std::any_of(computers_.begin(), computers_.end(),
                    [&](const Computer& c) { return c.handle == h; })) {
      continue;
    }
    return h;
  }
}

void TForm4::Button6Click() {
  if (!main_.IsConnected() || main_.menuState() != MenuState::HostSelecting) return;
  if (ListBox1->count() >= MaxListed) return;
  Computer comp;
  comp.handle = FreeHandle();
  bot::BotSettings s;
  s.connect = {false, comp.handle, "127.0.0.1", std::to_string(main_.HostPort())};
  s.strategy = bot::Strategy::Smart;
  s.seed = std::random_device{}();
  // Made and connected on its own thread; the dialog hears how it went.
  const QPointer<TForm4> self(this);
  // The callback keeps its own copy, because comp is moved into computers_ below.
  const std::string handle = comp.handle;
  comp.thread = std::make_unique<bot::BotThread>(std::move(s), main_.mainThread, nullptr,
                                                 [self, handle](bool connected) {
                                                   if (self && !connected)
                                                     self->ComputerFailed(handle);
                                                 });
  // UsersChanged gives up a login that is still pending after this moment.
  comp.deadline = std::chrono::steady_clock::now() + LoginTimeout;
  computers_.push_back(std::move(comp));
  // The login shows as a change of the user list; one that never comes in is
  // given up at its deadline.
  QTimer::singleShot(LoginTimeout + std::chrono::milliseconds(1), this, [this] { UsersChanged(); });
  UsersChanged();
}

void TForm4::ComputerFailed(const std::string& handle) {
  for (auto it = computers_.begin(); it != computers_.end(); ++it) {
    // Only a pending entry counts: if UsersChanged has already released the computer, a late
    // failure report finds nothing and shows no message.
    if (it->handle != handle || !it->pending) continue;
    Release(std::move(it->thread));
    // Erased before the message, since a modal box runs an event loop in which UsersChanged may
    // alter computers_. The iterator is not used again.
    computers_.erase(it);
    showMessage(tr("コンピューターの対戦者を接続できませんでした。"));
    return;
  }
}

void TForm4::Release(std::unique_ptr<bot::BotThread> thread) {
  if (!thread) return;
  bot::BotThread* t = thread.get();
  // Stored before Leave is called, so that the callback finds the thread to erase. The raw pointer
  // stays valid when leaving_ grows, as only the owning pointers move.
  leaving_.push_back(std::move(thread));
  const QPointer<TForm4> self(this);
  t->Leave(main_.mainThread, [self, t] {
    if (!self) return;
    std::erase_if(self->leaving_, [t](const auto& p) { return p.get() == t; });
  });
}

// Settles the pending computers only; those already logged in are passed over. Erasing continues
// from the iterator that erase returns.
void TForm4::UsersChanged() {
  const std::vector<ScoreEntry> users = main_.HostUsers();
  const auto now = std::chrono::steady_clock::now();
  for (auto it = computers_.begin(); it != computers_.end();) {
    if (!it->pending) {
      ++it;
      continue;
    }
    if (LoggedIn(users, it->handle)) {
      // Set even while the dialog is hidden; the next Open then lists the computer from the user
      // list.
      it->pending = false;
      // One added before a cancel and a new opening may be listed already.
      if (isVisible() && !Listed(it->handle)) {
        AddHandle(ListBox1->count() < MaxListed ? ListBox1 : ListBox2, it->handle, main_);
        UpdateButtons();
      }
      ++it;
      continue;
    }
    // Refused (someone took the handle first) or never let in.
    if (it->thread->done() || now > it->deadline) {
      Release(std::move(it->thread));
      it = computers_.erase(it);
      continue;
    }
    ++it;
  }
}

void TForm4::ConnectionEnded() {
  // hide() sends no close event, so FormClose does not run and the menu state is left alone.
  hide();
  // The host has closed their connections already; their threads end on
  // their own.
  for (Computer& c : computers_) Release(std::move(c.thread));
  // The entries hold only null thread pointers by now; leaving_ owns the threads.
  computers_.clear();
}

// Runs on every close event, from the cancel button or the window frame. The state is reset only
// if it is still HostSelecting, so a state set elsewhere in the meantime is kept.
void TForm4::FormClose() {
  if (starting_) return;
  if (main_.menuState() == MenuState::HostSelecting) main_.SetMenuState(MenuState::HostIdle);
}

void TForm4::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}

}  // namespace karune
