/*
 * Turns the fields of the connection dialog into a connection: they are converted to Shift-JIS,
 * checked and handed to the main window, and ConnectTrying and ConnectFinished then follow the
 * start while connecting_ is set. Success hides the dialog, brings the main window back and saves
 * the fields; a failure leaves the dialog open and, unless it was cancelled, tells why. Beside
 * this runs the LAN discovery, which looks for hosts while the dialog is shown in client mode and
 * announces this copy while it is a host. connecting_ must change before ShowConnecting is called,
 * because the layout reads it.
 */
#include "dialogs/Connunit.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

#include "net/Sjis.h"
#include "table/Mainunit.h"
#include "table/MessageBox.h"
#include "table/Messages.h"
#include "table/Placement.h"
#include "table/QtText.h"

namespace karune {

namespace {

QLabel* FieldLabel(QWidget* parent, const QString& caption, int y) {
  auto* l = new QLabel(caption, parent);
  // Three pixels lower than the field of the same row, so that both share a centre: for y = 88 the
  // label spans 91 to 108 and the 23-pixel field 88 to 111.
  l->setGeometry(12, y + 3, 112, 17);
  return l;
}

QLineEdit* Field(QWidget* parent, int y, int width) {
  auto* e = new QLineEdit(parent);
  e->setGeometry(128, y, width, 23);
  return e;
}

// The dialog as designed, a line below it while a start is under way, and
// the list of hosts on the LAN below that.
constexpr int DialogWidth = 345, DialogHeight = 220, ConnectingHeight = 26, HostsHeight = 112;

bool IsHostState(MenuState s) {
  return s == MenuState::HostIdle || s == MenuState::HostSelecting || s == MenuState::HostGame;
}

}  // namespace

TForm2::TForm2(TForm1& main, SettingsFile settings)
    : QWidget(nullptr, Qt::Dialog), main_(main), settings_(std::move(settings)) {
  setWindowTitle(tr("カルネ　接続設定"));
  setFont(ProportionalFont(15));
  // Closing it brings the main window back; it never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  // The buttons come first: the start button is first in the tab order.
  Button1 = new QPushButton(
      //: Starts the host in host mode, connects to it in client mode.
      tr("接続/起動"), this);
  Button1->setGeometry(72, 184, 97, 27);
  Button2 = new QPushButton(tr("キャンセル"), this);
  Button2->setGeometry(177, 184, 97, 27);
  connectingLabel = new QLabel(this);
  connectingLabel->setObjectName(QStringLiteral("connectingLabel"));
  connectingLabel->setGeometry(12, 220, 250, 20);
  // The text includes an address the user typed, which must not be read as markup.
  connectingLabel->setTextFormat(Qt::PlainText);
  abortButton = new QPushButton(tr("中止"), this);
  abortButton->setObjectName(QStringLiteral("abortButton"));
  abortButton->setGeometry(266, 216, 71, 25);
  abortButton->setAccessibleDescription(tr("接続の試みを止めます"));
  connectingLabel->hide();
  abortButton->hide();
  connect(abortButton, &QPushButton::clicked, this, [this] { main_.CancelConnection(); });

  GroupBox1 = new QGroupBox(tr("接続形態"), this);
  GroupBox1->setGeometry(8, 6, 329, 72);
  RadioButton1 = new QRadioButton(tr("サーバーとして起動"), GroupBox1);
  RadioButton1->setGeometry(12, 22, 305, 20);
  RadioButton2 = new QRadioButton(tr("クライアントとしてサーバーに接続"), GroupBox1);
  RadioButton2->setGeometry(12, 46, 305, 20);
  RadioButton2->setChecked(true);

  Label1 = FieldLabel(this, tr("ハンドル名"), 88);
  Edit1 = Field(this, 88, 209);
  Label2 = FieldLabel(this, tr("サーバーアドレス"), 118);
  Edit2 = Field(this, 118, 209);
  Label3 = FieldLabel(this, tr("接続ポート"), 148);
  Edit3 = Field(this, 148, 81);
  Edit3->setText(QString::fromLatin1(DefaultPortText));

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // Enter in a field starts, as the first button would.
  for (QLineEdit* e : {Edit1, Edit2, Edit3}) {
    connect(e, &QLineEdit::returnPressed, this, [this] {
      // The button is disabled during a start and while connected, so Enter cannot begin a second
      // one then.
      if (Button1->isEnabled()) Button1Click();
    });
  }
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, RadioButton1);
  setTabOrder(RadioButton1, RadioButton2);
  setTabOrder(RadioButton2, Edit1);
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Edit3);
  setFixedSize(DialogWidth, DialogHeight);

  LanHostsLabel = new QLabel(tr("LAN上のサーバー"), this);
  LanHostsLabel->setObjectName(QStringLiteral("LanHostsLabel"));
  LanHostsLabel->setGeometry(12, 220, 321, 17);
  LanHosts = new QListWidget(this);
  LanHosts->setObjectName(QStringLiteral("LanHosts"));
  LanHosts->setGeometry(8, 240, 329, 84);
  LanHostsLabel->hide();
  LanHosts->hide();
  connect(LanHosts, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { LanHostChosen(LanHosts->row(item)); });
  // Covers a choice by keyboard. One action may raise both signals, which does no harm: the same
  // row fills in the same text twice.
  connect(LanHosts, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { LanHostChosen(LanHosts->row(item)); });
  // The two radio buttons exclude each other, so this one's signal reports a change of mode in
  // either direction.
  connect(RadioButton2, &QRadioButton::toggled, this, [this] { UpdateLanBrowsing(); });

  showMessage = [this](const QString& text) {
    // Some messages come when the dialog is already hidden, such as a failed save after
    // connecting; the main window owns the box then.
    QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : static_cast<QWidget*>(&main_);
    ShowWarning(owner, tr("カルネ"), text);
  };
  LoadConnectSettings();
  // A host started from the command line is up before the dialogs are made.
  UpdateLanAnnouncement();
}

void TForm2::LoadConnectSettings() {
  const ConnectSettings s = settings_.LoadConnectSettings();
  // Both calls are needed: Qt ignores unchecking the checked button of an exclusive pair, so going
  // to client mode happens by checking the second one.
  RadioButton1->setChecked(s.hostMode);
  RadioButton2->setChecked(!s.hostMode);
  Edit1->setText(FromSjis(s.handle));
  Edit2->setText(FromSjis(s.address));
  Edit3->setText(FromSjis(s.portText));
}

// On success message is left as it was.
bool TForm2::SaveConnectSettings(QString& message) {
  ConnectSettings s;
  s.hostMode = RadioButton1->isChecked();
  s.handle = ToSjis(Edit1->text()).bytes;
  s.address = ToSjis(Edit2->text()).bytes;
  s.portText = ToSjis(Edit3->text()).bytes;
  std::string error;
  if (settings_.SaveConnectSettings(s, error)) return true;
  // The path is the file system's, not Shift-JIS.
  message = CannotCreateFileMessage(settingsFile().path());
  return false;
}

ConnectSettings TForm2::ReadFields(UnwritableText& unwritable) const {
  ConnectSettings out;
  out.hostMode = RadioButton1->isChecked();
  const SjisText handle = ToSjis(Edit1->text());
  const SjisText address = ToSjis(Edit2->text());
  out.handle = handle.bytes;
  out.address = address.bytes;
  out.portText = ToSjis(Edit3->text()).bytes;
  // A single replaced character is enough to set the flag, and CheckConnectSettings gets it along
  // with the altered bytes.
  unwritable.handle = handle.replaced > 0;
  unwritable.address = address.replaced > 0;
  return out;
}

void TForm2::ShowFromMainWindow() {
  MoveOnScreen(*this, main_.pos() + QPoint(100, 100));
  show();
  raise();
  activateWindow();
  Button1->setFocus();
  // Whatever takes the dialog away has to show the main window again: FormClose does it on
  // closing, ConnectFinished on success.
  main_.hide();
}

void TForm2::Button1Click() {
  UnwritableText unwritable;
  const ConnectSettings s = ReadFields(unwritable);
  const ConnectError check = CheckConnectSettings(s, unwritable);
  if (!check.ok()) {
    // Some errors are deliberately not told; the start is given up all the same.
    if (!SilentInDialog(check.code)) showMessage(ConnectErrorText(check));
    return;
  }
  Button1->setEnabled(false);
  QString error;
  if (main_.StartConnection(s, error) != 0) {
    Button1->setEnabled(true);
    showMessage(error);
    return;
  }
  connecting_ = true;
  ShowConnecting(true, s.hostMode ? QStringLiteral("127.0.0.1") : FromSjis(s.address));
}

void TForm2::ConnectTrying(const QString& address) {
  if (connecting_) ShowConnecting(true, address);
}

void TForm2::ConnectFinished(const ConnectError& result) {
  // A start made elsewhere never set connecting_, so its result must not touch the button, the
  // saved settings or the windows.
  if (!connecting_) return;  // 再接続's, told by the main window
  connecting_ = false;
  ShowConnecting(false);
  // Connected, it stays off until the connection ends.
  Button1->setEnabled(!result.ok());
  if (result.code == ConnectError::Cancelled) {
    // The stop button that had the focus is hidden now. Button1 was enabled above, and a disabled
    // widget would not take it.
    Button1->setFocus();
    return;
  }
  if (!result.ok()) {
    showMessage(ConnectErrorText(result));
    return;
  }
  UpdateLanAnnouncement();
  QString saveError;
  const bool saved = SaveConnectSettings(saveError);
  // hide() does not go through closeEvent as close() would, so FormClose does not run and the main
  // window is shown here.
  hide();
  main_.show();
  // Only now: the connection is up and the window back, whatever the file does.
  if (!saved) showMessage(saveError);
}

void TForm2::ShowConnecting(bool on, const QString& address) {
  connectingLabel->setText(on ? tr("接続中… %1").arg(address) : QString());
  connectingLabel->setToolTip(address);
  connectingLabel->setVisible(on);
  abortButton->setVisible(on);
  // This runs again for each address tried, and the focus is moved just when the button does not
  // hold it yet.
  if (on && !abortButton->hasFocus()) abortButton->setFocus();
  Relayout();
}

// Stacks the optional parts below the fixed 220 pixels. With a start under way and hosts listed,
// top is 220 + 26 = 246, the list begins at 266 and the dialog is 246 + 112 = 358 high.
void TForm2::Relayout() {
  const int top = DialogHeight + (connecting_ ? ConnectingHeight : 0);
  LanHostsLabel->move(12, top);
  LanHosts->move(8, top + 20);
  // isVisibleTo asks whether the list would show along with the dialog; isVisible would be false
  // whenever the dialog itself is hidden.
  setFixedSize(DialogWidth, top + (LanHosts->isVisibleTo(this) ? HostsHeight : 0));
}

void TForm2::Button2Click() {
  // Closing stops a start under way: nobody would see how it ends.
  if (connecting_) main_.CancelConnection();
  close();
}

void TForm2::ConnectionEnded() {
  Button1->setEnabled(true);
  UpdateLanAnnouncement();
  if (!main_.LoginRefused()) return;
  // The host said no to the handle: without a word the user would only see
  // the window fall back to not connected. Told once the end handling is over.
  const QString message = HandleTakenText(main_.OwnHandle());
  QTimer::singleShot(0, this, [this, message] { showMessage(message); });
}

void TForm2::Reconnected() {
  // ConnectFinished returns early for such a connection, before its own announcement update.
  UpdateLanAnnouncement();
}

void TForm2::FormClose() {
  // Closing by the window frame comes here without Button2Click, so a start under way is cancelled
  // here too.
  if (connecting_) main_.CancelConnection();
  main_.show();
}

void TForm2::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}

void TForm2::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt has already updated isVisible() when the show and hide events arrive, so UpdateLanBrowsing
  // can rely on it.
  UpdateLanBrowsing();
}

void TForm2::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  UpdateLanBrowsing();
}

void TForm2::UpdateLanBrowsing() {
  const bool wanted = isVisible() && RadioButton2->isChecked();
  // Called on events that may change nothing; a browser already in the wanted state is kept.
  if (wanted == (lanBrowser_ != nullptr)) return;
  // Starting and stopping both count up. A browser started as generation 1 may leave a report in
  // the queue; stopping makes it 2, and the late report no longer matches and cannot refill the
  // cleared list.
  ++lanGeneration_;
  if (!wanted) {
    lanBrowser_.reset();
    ShowLanHosts({});
    return;
  }
  // Reports come on the browser's thread and are shown on this one.
  const unsigned generation = lanGeneration_;
  lanBrowser_ = std::make_unique<LanBrowser>([this, generation](std::vector<LanHost> hosts) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, hosts = std::move(hosts)] {
          if (generation == lanGeneration_) ShowLanHosts(hosts);
        },
        Qt::QueuedConnection);
  });
}

void TForm2::UpdateLanAnnouncement() {
  if (!IsHostState(main_.menuState())) {
    // Dropping the announcer when hosting ends makes the next host announce its own handle and
    // port; one that exists is kept through changes between host states.
    lanAnnouncer_.reset();
  } else if (!lanAnnouncer_) {
    lanAnnouncer_ =
        std::make_unique<LanAnnouncer>(sjis::ToUtf8Marking(main_.OwnHandle()), main_.HostPort());
  }
}

void TForm2::ShowLanHosts(const std::vector<LanHost>& hosts) {
  // Kept in the order of the rows, since LanHostChosen uses the row as an index into it.
  lanHosts_ = hosts;
  LanHosts->clear();
  for (const LanHost& h : hosts) {
    const QString who = QString::fromStdString(h.handle.empty() ? h.name : h.handle);
    // The list given as parent takes the item and owns it; clear() above deletes the previous
    // ones.
    auto* item = new QListWidgetItem(
        QStringLiteral("%1  %2:%3").arg(who, QString::fromStdString(h.address)).arg(h.port),
        LanHosts);
    item->setToolTip(QString::fromStdString(h.name));
  }
  const bool any = !hosts.empty();
  LanHostsLabel->setVisible(any);
  LanHosts->setVisible(any);
  Relayout();
}

void TForm2::LanHostChosen(int row) {
  // The row is -1 when the list does not know the item.
  if (row < 0 || row >= static_cast<int>(lanHosts_.size())) return;
  const LanHost& h = lanHosts_[static_cast<size_t>(row)];
  // This fills the fields without starting anything; the user still presses the start button or
  // Enter.
  Edit2->setText(QString::fromStdString(h.address));
  Edit3->setText(QString::number(h.port));
}

}  // namespace karune
