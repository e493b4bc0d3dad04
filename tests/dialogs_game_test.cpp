// The connection, player selection and score dialogs on a real main window,
// offscreen, and a whole game started through them against computer players.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/GameDialogs.h"
#include "net/Catalogue.h"
#include "support/Deals.h"
#include "support/FakeHost.h"
#include "support/RawClient.h"
#include "support/Window.h"
#include "table/QtText.h"

namespace karune::testing {
namespace {

// The start runs off the window's thread; its end comes through the queue.
void ClickStart(TForm2& d) {
  // Calls the button's handler directly, then waits up to 15 s for the start to end, well or
  // badly. qWaitFor runs the event loop meanwhile; a wait that blocked this thread would hold up
  // the very event that ends the start.
  d.Button1Click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !d.connecting(); }, 15000));
}

using namespace std::chrono_literals;

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A port that was free a moment ago; the dialog takes only real port numbers.
int FreePort() {
  // Binding to port 0 makes the system choose a free port, and getsockname tells which. The socket
  // is closed again so that the caller, or the dialog under test, can bind the number itself.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Holds a port so that nobody else can listen on it.
class BusyPort {
 public:
  // Binds to every local address, not just loopback, so that a host fails to listen on this port
  // whichever address it binds. The number is the system's choice, read back into port_.
  BusyPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~BusyPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The whole file as raw bytes. Binary mode keeps the \r\n line ends and the Shift-JIS handles as
// they are stored. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when the file can be opened for reading; used to show that nothing was written.
bool Exists(const std::string& path) {
  return std::ifstream(path).good();
}

std::vector<QString> Texts(const QListWidget* list) {
  std::vector<QString> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text());
  return out;
}

std::vector<QString> Q(std::initializer_list<const char*> utf8) {
  std::vector<QString> out;
  for (const char* s : utf8) out.push_back(U(s));
  return out;
}

// A main window with the game dialogs, their settings file in a fresh
// folder, and every message they show recorded instead of shown.
class DialogsTest : public ::testing::Test {
 protected:
  // Makes the folder and the window but not the dialogs. Each test calls MakeDialogs itself,
  // because some must first write the settings file and one starts the host before any dialog
  // exists.
  void SetUp() override {
    char tmpl[] = "/tmp/karune-dialogs-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/karune.INI";
    form = MakeWindow();
  }
  void TearDown() override {
    // The dialogs hold a reference to the window and go before it. The files are removed before
    // the folder, since rmdir takes only an empty one.
    dialogs.reset();
    users.clear();
    form.reset();
    std::remove(path.c_str());
    std::remove((dir + "/file").c_str());
    rmdir(dir.c_str());
  }

  void MakeDialogs(const std::string& settingsPath) {
    // The old dialogs must be gone before new ones are tied to the same window. The assignment
    // alone would build the new set first and destroy the old one afterwards.
    dialogs.reset();
    dialogs = std::make_unique<GameDialogs>(*form, SettingsFile(settingsPath, dir + "/"));
    // The file asks every question; nobody here would answer one.
    form->confirmSettings = {false, false, false, false};
    dialogs->form2->showMessage = [this](const QString& m) { messages.push_back(m); };
    dialogs->form4->showMessage = [this](const QString& m) { messages.push_back(m); };
  }
  void MakeDialogs() { MakeDialogs(path); }
  TForm2& connect() { return *dialogs->form2; }
  TForm4& select() { return *dialogs->form4; }
  TForm5& scores() { return *dialogs->form5; }

  // Sets all four fields, so that nothing from an earlier case is left. Choosing client mode in
  // the visible dialog also starts the LAN browsing.
  void Fill(bool host, const QString& handle, const QString& address, const QString& port) {
    (host ? connect().RadioButton1 : connect().RadioButton2)->setChecked(true);
    connect().Edit1->setText(handle);
    connect().Edit2->setText(address);
    connect().Edit3->setText(port);
  }
  // The window has no connection object until it has connected once, so both this and State() take
  // a null pointer as not connected.
  bool Connected() const { return form->connection() && form->connection()->connected(); }
  MenuState State() const {
    return form->connection() ? form->connection()->menuState() : MenuState::NotConnected;
  }

  // The window as host, and raw users logged in after it, in that order.
  void Host(const std::vector<std::string>& others) {
    // Port 0 lets the system choose, so tests do not clash over a number; the raw users ask the
    // connection for the port it got. The ASSERTs in these helpers return only from the helper,
    // and the test itself goes on after a failure.
    std::string error;
    ASSERT_EQ(form->ConnectAndWait({true, "host", "", "0"}, error), 0) << error;
    for (const std::string& h : others) {
      users.push_back(std::make_unique<RawClient>(form->connection()->port()));
      users.back()->SendLine(line::Login(h));
      // One at a time, so that the registry's order is the order here.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return Ui(*form).ListBox1->count() == static_cast<int>(users.size()) + 1; }, 5000));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Ui(*form).ListBox1->count() == static_cast<int>(others.size()) + 1; }, 5000));
  }
  // Goes through the menu command, so it also checks that the command is enabled. After a
  // cancelled selection this succeeds only if the cancel gave the command back.
  void OpenSelection() {
    ASSERT_TRUE(Ui(*form).MENU_START->isEnabled());
    Ui(*form).MENU_START->trigger();
    ASSERT_TRUE(select().isVisible());
  }
  void Disconnect() {
    // The command only begins the end. The wait needs both the menu state and a socket that is
    // gone, so that what follows meets a connection that has fully ended.
    Ui(*form).MENU_DISCONNECT->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return State() == MenuState::NotConnected && !form->connection()->sock(); }, 10000));
  }

  std::string dir, path;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<GameDialogs> dialogs;
  std::vector<std::unique_ptr<RawClient>> users;
  std::vector<QString> messages;
};

// ---------------------------------------------------------------------------
// Connection dialog

TEST_F(DialogsTest, ConnectDialogTakesTheMainWindowsPlaceUntilItCloses) {
  MakeDialogs();
  EXPECT_EQ(connect().windowTitle(), U("カルネ　接続設定"));
  EXPECT_EQ(connect().GroupBox1->title(), U("接続形態"));
  EXPECT_EQ(connect().RadioButton1->text(), U("サーバーとして起動"));
  EXPECT_EQ(connect().RadioButton2->text(), U("クライアントとしてサーバーに接続"));
  EXPECT_EQ(connect().Button1->text(), U("接続/起動"));
  EXPECT_EQ(connect().Button2->text(), U("キャンセル"));
  // The start button is the first stop of the tab order.
  QWidget* first = connect().nextInFocusChain();
  // The focus chain is a ring through every widget, also those that Tab passes over. The walk
  // skips these and stops at the dialog itself, so it ends even if nothing takes the focus.
  while (first != &connect() && !(first->focusPolicy() & Qt::TabFocus))
    first = first->nextInFocusChain();
  EXPECT_EQ(first, connect().Button1);

  // By the cancel button and by the window's close box alike.
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "cancel");
    Ui(*form).MENU_CONNECT->trigger();
    EXPECT_TRUE(connect().isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(connect().pos(), form->pos() + QPoint(100, 100));
    if (closeBox) {
      connect().close();
    } else {
      QTest::mouseClick(connect().Button2, Qt::LeftButton);
    }
    EXPECT_FALSE(connect().isVisible());
    EXPECT_TRUE(form->isVisible());
  }
  // Opening and closing the dialog twice must not create a settings file; only a start that
  // succeeds saves.
  EXPECT_FALSE(Exists(path));
}

TEST_F(DialogsTest, ConnectDialogStartsWithTheStoredSettings) {
  // In the second row the handle's bytes are あい in Shift-JIS, and the space before 8000 is kept.
  // The third row shows that section and key names match in any letter case, as the handle x is
  // found. The value does not: TRUE is not true, so client mode stays. Its missing address and
  // port take the defaults.
  const struct {
    const char* file;  // nullptr: no file
    bool host;
    const char* handle;
    const char* address;
    const char* port;
  } cases[] = {
      {nullptr, false, "", "127.0.0.1", "7974"},
      {"[CONNECT]\r\nServer=true\r\nNick=\x82\xa0\x82\xa2\r\nIP=game.example\r\nPort= 8000\r\n",
       true, "あい", "game.example", " 8000"},
      {"[connect]\r\nserver=TRUE\r\nnick=x\r\n", false, "x", "127.0.0.1", "7974"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::remove(path.c_str());
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before MakeDialogs reads them.
    if (c.file) std::ofstream(path, std::ios::binary) << c.file;
    // The file is read when the dialogs are made, so each case needs a new set.
    MakeDialogs();
    EXPECT_EQ(connect().RadioButton1->isChecked(), c.host);
    EXPECT_EQ(connect().RadioButton2->isChecked(), !c.host);
    EXPECT_EQ(connect().Edit1->text(), U(c.handle));
    EXPECT_EQ(connect().Edit2->text(), U(c.address));
    EXPECT_EQ(connect().Edit3->text(), U(c.port));
  }
}

TEST_F(DialogsTest, ConnectDialogRefusesFieldsItCannotUse) {
  const QString handle31 = QString(15, QChar(0x3042)) + U("a");  // 15 x あ + a: 31 bytes
  // 16 characters of two bytes each make 32, one more than the 31 that still fit. The limit counts
  // Shift-JIS bytes, not characters.
  const QString handle32 = QString(16, QChar(0x3042));
  const struct {
    const char* name;
    bool host;
    QString handle, address, port;
    const char* message;  // nullptr: ignored without a word
    ConnectError::Code code;
  } cases[] = {
      {"empty handle", true, "", "", "7974", nullptr, ConnectError::HandleEmpty},
      {"client without address", false, "me", "", "7974", nullptr, ConnectError::AddressEmpty},
      {"handle of 32 bytes", true, handle32, "", "7974", "ハンドル名が長すぎます",
       ConnectError::HandleTooLong},
      {"handle Shift-JIS lacks", true, U("a😀"), "", "7974", "Shift-JIS で表せない",
       ConnectError::HandleNotSjis},
      {"address of 128 bytes", false, handle31, QString(128, QLatin1Char('a')), "7974",
       "サーバーアドレスが長すぎます", ConnectError::AddressTooLong},
      {"address Shift-JIS lacks", false, "me", U("ü😀.example"), "7974",
       "サーバーアドレスに Shift-JIS", ConnectError::AddressNotSjis},
      {"port not a number", true, "me", "", "79x4", "'79x4' は数値ではありません",
       ConnectError::PortNotNumber},
      {"empty port", false, "me", "127.0.0.1", "", "'' は数値ではありません",
       ConnectError::PortNotNumber},
      {"port 0 on a client", false, "me", "127.0.0.1", "0", "1 から 65535",
       ConnectError::PortOutOfRange},
      {"port 65536", false, "me", "127.0.0.1", "65536", "1 から 65535",
       ConnectError::PortOutOfRange},
      {"negative port", true, "me", "", "-5", "1 から 65535", ConnectError::PortOutOfRange},
  };
  MakeDialogs();
  Ui(*form).MENU_CONNECT->trigger();
  // One dialog stays open through all the cases, so each refusal also has to leave it usable for
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    Fill(c.host, c.handle, c.address, c.port);
    // The results are checked right after the click, without running the event loop. The fields
    // must therefore be judged within the click itself, before anything is handed to the
    // background.
    QTest::mouseClick(connect().Button1, Qt::LeftButton);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_TRUE(messages[0].contains(U(c.message))) << messages[0].toStdString();
      // The text every other way of starting shows for the same refusal.
      EXPECT_EQ(messages[0],
                QString::fromStdString(ConnectMessage(
                    {c.code, ToSjis(c.address).bytes, ToSjis(c.port).bytes}, Language::Japanese)));
    } else {
      EXPECT_TRUE(messages.empty());
    }
    // A refusal changes nothing: no connection, the button still enabled, the dialog still open,
    // the fields as typed and no file written.
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(connect().Button1->isEnabled());
    EXPECT_TRUE(connect().isVisible());
    EXPECT_EQ(connect().RadioButton1->isChecked(), c.host);
    EXPECT_EQ(connect().Edit1->text(), c.handle);
    EXPECT_EQ(connect().Edit2->text(), c.address);
    EXPECT_EQ(connect().Edit3->text(), c.port);
    EXPECT_FALSE(Exists(path));
  }
}

TEST_F(DialogsTest, AFailedStartSaysWhyOnceAndKeepsEverything) {
  const BusyPort busy;
  // Contents that a start with these fields would replace. Finding the same bytes after each
  // failure shows that the settings are saved only once a start has succeeded.
  const std::string old = "[CONNECT]\r\nNick=old\r\n\r\n";
  std::ofstream(path, std::ios::binary) << old;
  MakeDialogs();
  Ui(*form).MENU_CONNECT->trigger();
  const struct {
    const char* name;
    bool host;
    QString port;
    ConnectError::Code code;
  } cases[] = {
      {"host on a port in use", true, QString::number(busy.port()), ConnectError::CannotListen},
      {"client where nobody listens", false, QString::number(FreePort()),
       ConnectError::HostRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // The host case also fills in an address, although its expected message is built with an empty
    // one: a host that cannot listen names only the port.
    Fill(c.host, U("me"), U("127.0.0.1"), c.port);
    ClickStart(connect());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(c.port)) << messages[0].toStdString();
    EXPECT_EQ(messages[0],
              QString::fromStdString(ConnectMessage(
                  {c.code, c.host ? "" : "127.0.0.1", c.port.toStdString()}, Language::Japanese)));
    EXPECT_FALSE(Connected());
    EXPECT_EQ(State(), MenuState::NotConnected);
    EXPECT_TRUE(Ui(*form).MENU_CONNECT->isEnabled());
    EXPECT_TRUE(connect().Button1->isEnabled());
    EXPECT_TRUE(connect().isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(connect().Edit1->text(), U("me"));
    EXPECT_EQ(connect().Edit3->text(), c.port);
    EXPECT_EQ(ReadFile(path), old);
  }
}

TEST_F(DialogsTest, AStartSavesTheFieldsAndHandsOverToTheMainWindow) {
  MakeDialogs();
  Ui(*form).MENU_CONNECT->trigger();
  // The number is chosen here, not left to the system, because it must appear both as the
  // connection's port and in the saved file.
  const int port = FreePort();
  // The longest handle that fits; the host's address field may stay empty.
  const QString handle = QString(15, QChar(0x3042)) + U("a");
  Fill(true, handle, U(""), QString::number(port));
  QTest::mouseClick(connect().Button1, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !connect().connecting(); }, 15000));
  // The streamed text is evaluated only when the check fails, so messages[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
  ASSERT_TRUE(Connected());
  EXPECT_EQ(form->connection()->port(), port);
  EXPECT_EQ(State(), MenuState::HostIdle);
  EXPECT_FALSE(connect().isVisible());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(Ui(*form).MENU_CONNECT->isEnabled());
  EXPECT_TRUE(Ui(*form).MENU_DISCONNECT->isEnabled());
  EXPECT_FALSE(connect().Button1->isEnabled());
  // The handle as the file must hold it: 15 times the two bytes of あ, then an a, 31 bytes in all.
  // The empty address is saved too, as a key without a value.
  std::string nick;
  for (int i = 0; i < 15; ++i) nick += "\x82\xa0";
  EXPECT_EQ(ReadFile(path), "[CONNECT]\r\nServer=true\r\nNick=" + nick +
                                "a\r\nIP=\r\nPort=" + std::to_string(port) + "\r\n\r\n");

  Disconnect();
  EXPECT_TRUE(connect().Button1->isEnabled());
  EXPECT_TRUE(Ui(*form).MENU_CONNECT->isEnabled());
  // The dialog is opened again after the connection has ended. It shows the values last used, not
  // the ones it was first made with.
  Ui(*form).MENU_CONNECT->trigger();
  EXPECT_EQ(connect().Edit1->text(), handle);
  EXPECT_EQ(connect().Edit3->text(), QString::number(port));
}

TEST_F(DialogsTest, ARefusedHandleIsToldAfterTheConnectionHasEnded) {
  FakeHost host;
  MakeDialogs();
  Ui(*form).MENU_CONNECT->trigger();
  Fill(false, U("me"), U("127.0.0.1"), QString::number(host.port()));
  // The start can end before the host calls Accept, because the system completes a connection to a
  // listening socket by itself. Only the login's answer is still to come.
  ClickStart(connect());
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(host.Accept());
  ASSERT_EQ(host.ReadLine(), "Lme");
  host.SendLine(line::Refused());
  // Waits for the message and not for the state. The next check then shows that the connection had
  // already ended by the time the message appeared.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 5000));
  EXPECT_EQ(State(), MenuState::NotConnected);
  EXPECT_TRUE(connect().Button1->isEnabled());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(U("「me」"))) << messages[0].toStdString();
  // The window's own end message box is not a second one.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == U("EndMessage") && w->isVisible());

  // An ordinary end says nothing.
  messages.clear();
  FakeHost second;
  Fill(false, U("me"), U("127.0.0.1"), QString::number(second.port()));
  ClickStart(connect());
  ASSERT_TRUE(second.Accept());
  Disconnect();
  // A wrong message would come through the event queue. This short run of the loop gives it the
  // chance to arrive before the list is taken as empty.
  QTest::qWait(20);
  EXPECT_TRUE(messages.empty());
}

// [AUTO] IdleSeconds in the settings file: a turn left alone that long is
// played by おまかせ, and the move goes to the host.
TEST_F(DialogsTest, TheIdleSettingTurnsAutoPlayOn) {
  std::ofstream(path, std::ios::binary) << "[AUTO]\r\nIdleSeconds=1\r\n";
  MakeDialogs();
  FakeHost host;
  std::string error;
  // Connects through the window, not the dialog; the idle setting has to work for either way of
  // starting.
  ASSERT_EQ(form->ConnectAndWait({false, "me", "127.0.0.1", std::to_string(host.port())}, error),
            0);
  ASSERT_TRUE(host.Accept());
  ASSERT_EQ(host.ReadLine(), "Lme");
  host.SendLine(line::Seat(0, 0, "me"));
  host.SendLine(line::Seat(1, 0, "b"));
  host.SendLine(line::Seat(2, 0, "c"));
  // The seven of diamonds to "me", who therefore moves first.
  std::array<int, DeckSize> deck{};
  for (int k = 0; k < CardCount; ++k) deck[static_cast<size_t>(k)] = k;
  deck[CardCount] = JokerCode;
  // Swapping, not assigning, keeps every card in the deck exactly once: the card that was first
  // goes to the seven's old place.
  std::swap(deck[0], deck[SevenOfDiamonds]);
  host.SendLine(DealLine(deck));
  // Both conditions are needed before the idle time can be judged: it is this player's turn, and
  // the window has finished showing the deal.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.IsMyMove() && !form->view.busy(); }, 10000));
  // The window's timers run only while its event loop does.
  QTest::qWait(500);
  // About half of the configured second has passed, so auto play must still be off. The wait after
  // this allows up to 3 s for it to come on.
  EXPECT_FALSE(form->autoPlay()) << "on before the second was up";
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->autoPlay(); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.local.moveSent != 0; }, 3000));
  const std::optional<std::string> move = host.ReadLine(5s);
  ASSERT_TRUE(move.has_value());
  const std::optional<Move> m = line::ReadMove(*move);
  ASSERT_TRUE(m.has_value()) << *move;
  // The move read from the wire is checked against the window's own game, so auto play has to send
  // something legal and not just any well-formed line.
  EXPECT_TRUE(form->game.MoveFits(*m)) << *move;
  // Switched off again so that no automatic move comes while the window is taken down.
  form->SetAutoPlay(false);
}

TEST_F(DialogsTest, AnUnwritableSettingsFileIsReportedOnceTheConnectionIsUp) {
  // A folder that is a plain file cannot be written into, not even by root.
  std::ofstream(dir + "/file") << "x";
  const std::string unwritable = dir + "/file/karune.INI";
  MakeDialogs(unwritable);
  bool setUp = false;
  // Replaces the recorder that MakeDialogs installed, hence after that call. It samples the window
  // at the moment of the message; checks made after ClickStart could not tell whether the message
  // came before or after the connection was set up.
  connect().showMessage = [&](const QString& m) {
    messages.push_back(m);
    setUp = Connected() && State() == MenuState::HostIdle && !connect().isVisible() &&
            form->isVisible() && !Ui(*form).MENU_CONNECT->isEnabled() &&
            Ui(*form).MENU_DISCONNECT->isEnabled();
  };
  Ui(*form).MENU_CONNECT->trigger();
  Fill(true, U("me"), U(""), QString::number(FreePort()));
  ClickStart(connect());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], U("ﾌｧｲﾙ %1 を作成できません").arg(QString::fromStdString(unwritable)));
  EXPECT_TRUE(setUp) << "the message came before the connection was set up";
  EXPECT_TRUE(Connected());
}

// Browses while shown in client mode, announces while this copy hosts, and
// lists what is found below the designed controls, which keep their places.
TEST_F(DialogsTest, HostsFoundOnTheLanAreListedAndChosenIntoTheFields) {
  MakeDialogs();
  // Size and button place before any host is listed. The list may make the dialog taller, but the
  // button must not move, and the size must return once the list is hidden.
  const QSize designed = connect().size();
  const QRect button = connect().Button1->geometry();
  EXPECT_FALSE(connect().lanBrowsing());
  Ui(*form).MENU_CONNECT->trigger();
  // Choosing client mode while the dialog is visible is what starts the browsing; it was off
  // before the dialog opened.
  Fill(false, U("me"), U(""), U("10000"));
  EXPECT_TRUE(connect().lanBrowsing());
  // None found: the dialog as designed.
  EXPECT_FALSE(connect().LanHosts->isVisible());
  EXPECT_EQ(connect().size(), designed);

  connect().ShowLanHosts({{"太郎 @ desk", "太郎", "192.0.2.7", 10001},
                          {"hanako @ lap", "hanako", "fe80::1%eth0", 10002}});
  ASSERT_TRUE(connect().LanHosts->isVisible());
  ASSERT_EQ(connect().LanHosts->count(), 2);
  EXPECT_EQ(connect().LanHosts->item(0)->text(), U("太郎  192.0.2.7:10001"));
  EXPECT_GT(connect().height(), designed.height());
  EXPECT_EQ(connect().Button1->geometry(), button);
  // An item view gets its mouse events through the viewport, so the click goes there, to the
  // middle of the second row.
  QTest::mouseClick(connect().LanHosts->viewport(), Qt::LeftButton, {},
                    connect().LanHosts->visualItemRect(connect().LanHosts->item(1)).center());
  EXPECT_EQ(connect().Edit2->text(), U("fe80::1%eth0"));
  EXPECT_EQ(connect().Edit3->text(), U("10002"));
  // Choosing a host fills in address and port only. The handle is the user's own and must not be
  // replaced by the host's.
  EXPECT_EQ(connect().Edit1->text(), U("me"));

  // Host mode neither browses nor lists; nor does the hidden dialog.
  connect().RadioButton1->setChecked(true);
  EXPECT_FALSE(connect().lanBrowsing());
  EXPECT_FALSE(connect().LanHosts->isVisible());
  EXPECT_EQ(connect().size(), designed);
  connect().RadioButton2->setChecked(true);
  EXPECT_TRUE(connect().lanBrowsing());
  connect().close();
  EXPECT_FALSE(connect().lanBrowsing());

  // Hosting announces, until the host stops.
  EXPECT_FALSE(connect().lanAnnouncing());
  Ui(*form).MENU_CONNECT->trigger();
  Fill(true, U("me"), U(""), QString::number(FreePort()));
  ClickStart(connect());
  ASSERT_TRUE(Connected());
  EXPECT_TRUE(connect().lanAnnouncing());
  Disconnect();
  EXPECT_FALSE(connect().lanAnnouncing());
}

// A host started before the dialogs were made (from the command line).
TEST_F(DialogsTest, AHostStartedBeforeTheDialogsIsAnnouncedToo) {
  std::string error;
  ASSERT_EQ(form->ConnectAndWait({true, "host", "", "0"}, error), 0) << error;
  MakeDialogs();
  // There was no start in the dialog to begin the announcing, so it has to be picked up from the
  // connection that already exists when the dialogs are made.
  EXPECT_TRUE(connect().lanAnnouncing());
}

// ---------------------------------------------------------------------------
// Player selection

TEST_F(DialogsTest, SelectionListsTheFirstSixUsersAsPlayers) {
  MakeDialogs();
  // With the host this makes eight users in login order. The first six become players, and u6 and
  // u7 are left over.
  Host({"u1", "u2", "u3", "u4", "u5", "u6", "u7"});
  OpenSelection();
  EXPECT_EQ(select().windowTitle(), U("カルネ　対戦者選択"));
  EXPECT_EQ(select().Button4->toolTip(), U("ゲームの参加者は最低３人です"));
  EXPECT_EQ(Texts(select().ListBox1), Q({"host", "u1", "u2", "u3", "u4", "u5"}));
  EXPECT_EQ(Texts(select().ListBox2), Q({"u6", "u7"}));
  EXPECT_EQ(State(), MenuState::HostSelecting);
  EXPECT_FALSE(Ui(*form).MENU_START->isEnabled());
  EXPECT_FALSE(select().Button6->isEnabled()) << "no room for a computer player";
}

TEST_F(DialogsTest, SelectionMovesOneNameToTheEndWithinSix) {
  MakeDialogs();
  Host({"u1", "u2", "u3", "u4", "u5", "u6", "u7"});
  OpenSelection();
  TForm4& d = select();
  // Each step starts from the lists the one before it left, so the order of the rows matters. For
  // example, after the host is moved out the watchers are u6, u7, host. Row 1 is then u7, which
  // joins the end of the players and leaves u6 and host behind.
  const struct {
    const char* name;
    QListWidget* source;
    int row;  // selected in the source list; -1 none
    bool toPlayers;
    std::vector<QString> players, watchers;
  } steps[] = {
      {"a seventh player", d.ListBox2, 0, true, Q({"host", "u1", "u2", "u3", "u4", "u5"}),
       Q({"u6", "u7"})},
      {"host out", d.ListBox1, 0, false, Q({"u1", "u2", "u3", "u4", "u5"}),
       Q({"u6", "u7", "host"})},
      {"nothing selected", d.ListBox2, -1, true, Q({"u1", "u2", "u3", "u4", "u5"}),
       Q({"u6", "u7", "host"})},
      {"u7 in", d.ListBox2, 1, true, Q({"u1", "u2", "u3", "u4", "u5", "u7"}), Q({"u6", "host"})},
      {"u2 out", d.ListBox1, 1, false, Q({"u1", "u3", "u4", "u5", "u7"}), Q({"u6", "host", "u2"})},
      {"u2 back last", d.ListBox2, 2, true, Q({"u1", "u3", "u4", "u5", "u7", "u2"}),
       Q({"u6", "host"})},
      {"nothing selected out", d.ListBox1, -1, false, Q({"u1", "u3", "u4", "u5", "u7", "u2"}),
       Q({"u6", "host"})},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Both selections are cleared first, or a row still marked from the last step would be moved
    // as well. For the rows with -1 nothing is selected, and the click must change nothing.
    d.ListBox1->clearSelection();
    d.ListBox2->clearSelection();
    if (s.row >= 0) s.source->item(s.row)->setSelected(true);
    QTest::mouseClick(s.toPlayers ? d.Button1 : d.Button2, Qt::LeftButton);
    EXPECT_EQ(Texts(d.ListBox1), s.players);
    EXPECT_EQ(Texts(d.ListBox2), s.watchers);
    // The button that adds a computer player follows the number of players: enabled with five,
    // disabled with six.
    EXPECT_EQ(d.Button6->isEnabled(), s.players.size() < 6);
  }

  // The game seats exactly the listed players; the host watches.
  QTest::mouseClick(d.Button4, Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(State(), MenuState::HostGame);
  EXPECT_TRUE(Ui(*form).MENU_STOP->isEnabled());
  // Gathered as a set, because the test fixes who is seated but not in which seat.
  std::set<std::string> seated;
  for (int i = 0; i < 6; ++i) {
    for (;;) {
      const auto l = users[0]->ReadLine();
      ASSERT_TRUE(l.has_value()) << "no seat line";
      // Other lines, such as user list changes, may come between the seat lines and are skipped.
      // In a seat line the handle begins at the thirteenth character.
      if (l->front() != 'S') continue;
      seated.insert(l->substr(12));
      break;
    }
  }
  EXPECT_EQ(seated, (std::set<std::string>{"u1", "u3", "u4", "u5", "u7", "u2"}));
  EXPECT_FALSE(form->game.isPlayer);
}

TEST_F(DialogsTest, SelectionStartsOnlyWithThreePlayers) {
  MakeDialogs();
  Host({"u1", "u2"});
  OpenSelection();
  TForm4& d = select();
  // Row 1 is u1. Moving it out leaves two players, one fewer than a game needs.
  d.ListBox1->item(1)->setSelected(true);
  d.Button2Click();
  ASSERT_EQ(d.ListBox1->count(), 2);
  // The handler is called directly, so the limit must hold in the handler itself and not only in
  // how the button looks. The dialog stays open and no game starts.
  d.Button4Click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(State(), MenuState::HostSelecting);
  EXPECT_FALSE(form->game.gameRunning);

  d.ListBox2->item(0)->setSelected(true);
  d.Button1Click();
  d.Button4Click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(State(), MenuState::HostGame);
  // u1 came back at the end of the list, behind u2. The dialog is already hidden by now, but its
  // lists still hold what the start used.
  EXPECT_EQ(TForm4::Handles(d.ListBox1), (std::vector<std::string>{"host", "u2", "u1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 5000));
}

TEST_F(DialogsTest, SelectionClosedWithoutAStartGivesTheStartCommandBack) {
  MakeDialogs();
  Host({"u1", "u2"});
  // The second round can open the selection only if the first gave the start command back, so the
  // loop also covers opening it again after a cancel.
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "cancel");
    OpenSelection();
    if (closeBox) {
      select().close();
    } else {
      QTest::mouseClick(select().Button5, Qt::LeftButton);
    }
    EXPECT_FALSE(select().isVisible());
    EXPECT_EQ(State(), MenuState::HostIdle);
    EXPECT_TRUE(Ui(*form).MENU_START->isEnabled());
  }
}

TEST_F(DialogsTest, ClearingScoresZeroesEveryLoggedInUser) {
  MakeDialogs();
  Host({"u1", "u2", "u3"});
  // u2 gets no score, so the test covers both users with scores of either sign and one that never
  // had any.
  HostRegistry(*form).SetScore("host", 12);
  HostRegistry(*form).SetScore("u1", -40);
  HostRegistry(*form).SetScore("u3", 7);
  OpenSelection();
  QTest::mouseClick(select().Button3, Qt::LeftButton);
  EXPECT_EQ(Texts(select().ListBox1), Q({"host", "u1", "u2", "u3"}));
  // The selection is cancelled, not started. The scores must already be zero in the registry, so
  // clearing does not wait for a game.
  QTest::mouseClick(select().Button5, Qt::LeftButton);
  type_ulist list;
  ASSERT_EQ(HostRegistry(*form).Snapshot(list), 4);
  for (int i = 0; i < list.count; ++i)
    EXPECT_EQ(list.score[static_cast<size_t>(i)], 0) << list.handle[static_cast<size_t>(i)];
}

TEST_F(DialogsTest, ComputerPlayersTakeFreeHandlesAndLeaveWithTheHost) {
  MakeDialogs();
  // A user already has the first computer handle.
  Host({"CPU1", "u2", "u3", "u4"});
  OpenSelection();
  TForm4& d = select();
  // The first fills the sixth place. Whether its login lands before the
  // click returns is the scheduler's business, so only the end is checked.
  QTest::mouseClick(d.Button6, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.pendingComputers() == 0; }, 10000));
  const std::vector<QString> players = Texts(d.ListBox1);
  // CPU1 belongs to a user, so the computer player took the next free handle, CPU2, and was listed
  // last among the players.
  EXPECT_EQ(players, Q({"host", "CPU1", "u2", "u3", "u4", "CPU2"}));
  EXPECT_EQ(d.ListBox2->count(), 0);
  // With six players listed there is no room for another.
  EXPECT_FALSE(d.Button6->isEnabled());
  // A mouse click on the disabled button would do nothing, so the handler is called directly. It
  // must itself see that six are listed: no second computer player is made and none is pending.
  d.Button6Click();
  EXPECT_EQ(d.computers().size(), 1u);
  EXPECT_EQ(d.pendingComputers(), 0);

  // The host leaves: its computer players go with it, threads and all.
  Disconnect();
  EXPECT_TRUE(d.computers().empty());
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(users[0]->WaitClosed());
}

// The program ends with its dialogs before its window: the computer players
// leave then, while the host is still up to see them go.
TEST_F(DialogsTest, ComputerPlayersLeaveWhenTheDialogsGo) {
  MakeDialogs();
  Host({});
  OpenSelection();
  select().Button6Click();
  // The host and one computer player. The login has to be complete before the dialogs go, or the
  // fall back to one user below would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 2; }, 10000));
  dialogs.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 1; }, 10000));
  EXPECT_EQ(Ui(*form).ListBox1->item(0)->text(), U("host"));
  // The window outlives its dialogs, so the callback they put into it must be empty again. A call
  // through an old one would reach a destroyed object.
  EXPECT_FALSE(form->dialogs.connectionEnded) << "the window still calls into the dialogs";
}

TEST_F(DialogsTest, AComputerAddedBeforeACancelIsListedOnceAtTheNextOpening) {
  MakeDialogs();
  Host({"u1"});
  OpenSelection();
  select().Button6Click();
  // Cancels at once, while the computer player may still be logging in. It stays with the host all
  // the same and must turn up at the next opening.
  select().Button5Click();
  // Whether it logs in before or after the new opening's snapshot.
  OpenSelection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return select().pendingComputers() == 0; }, 10000));
  // Gives a second, late entry time to appear. Without the pause a name listed both from the
  // snapshot and from its login could be missed.
  QTest::qWait(50);
  EXPECT_EQ(Texts(select().ListBox1), Q({"host", "u1", "CPU1"}));
  EXPECT_EQ(select().ListBox2->count(), 0);
}

// The grace is read from the file into the options menu, and a choice there
// goes back into the file for the next start.
TEST_F(DialogsTest, TheStandInGraceIsChosenInTheMenuAndKept) {
  {
    // The inner block closes the stream, so the setting is on disk before MakeDialogs reads it.
    std::ofstream f(path, std::ios::binary);
    f << "[STANDIN]\r\nSeconds=45\r\n";
  }
  MakeDialogs();
  // 45 seconds is not one of the menu's fixed choices, so it appears as an entry of its own,
  // checked and with the number in its text.
  EXPECT_EQ(form->standInSettings(), (StandInSettings{true, 45}));
  auto* other = form->findChild<QAction*>(QStringLiteral("MENU_STANDIN_OTHER"));
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->isChecked());
  EXPECT_EQ(other->text(), U("45 秒後"));
  auto* off = form->findChild<QAction*>(QStringLiteral("MENU_STANDIN_OFF"));
  ASSERT_NE(off, nullptr);
  off->trigger();
  EXPECT_TRUE(off->isChecked());
  EXPECT_FALSE(other->isChecked());
  // Switching off does not keep the 45: the seconds go back to 20, in the window and in the file
  // alike.
  EXPECT_EQ(form->standInSettings(), (StandInSettings{false, 20}));
  // A newly made SettingsFile reads what is on disk, so this shows that the choice was written at
  // once and not merely remembered by the window.
  EXPECT_EQ(SettingsFile(path, dir + "/").LoadStandInSettings(), (StandInSettings{false, 20}));
  form->findChild<QAction*>(QStringLiteral("MENU_STANDIN_0"))->trigger();
  EXPECT_EQ(SettingsFile(path, dir + "/").LoadStandInSettings(), (StandInSettings{true, 0}));
}

// A seated user leaves mid-game: the stand-in that takes the seat is marked
// in the window's user list and in the player selection (not on the wire),
// and the event log tells when it takes the seat and gives it back.
TEST_F(DialogsTest, StandInsAreMarkedInTheListsAndTheEventLog) {
  MakeDialogs();
  form->SetStandInSettings({true, 0});
  form->standInBase.pacedReal = false;
  form->standInBase.smart.samples = 2;
  Host({"u1", "u2"});
  OpenSelection();
  select().Button4Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
  const QString marked = U("u1（代打ち）");
  users[0]->Close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsStandIn("u1"); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Texts(Ui(*form).ListBox1) == std::vector<QString>{U("host"), U("u2"), marked};
      },
      10000));
  const QString log = Ui(*form).RichEdit1->toPlainText();
  EXPECT_TRUE(log.contains(U("◆ コンピューター が u1 の席に代わりに着きました")))
      << log.toStdString();
  select().Open();
  EXPECT_EQ(Texts(select().ListBox1), (std::vector<QString>{U("host"), U("u2"), marked}));
  // The mark is the window's own: the handle that a start gets is the user's.
  EXPECT_EQ(TForm4::Handles(select().ListBox1), (std::vector<std::string>{"host", "u2", "u1"}));
  // hide() sends no close event, so the dialog's close handling, which gives the start command
  // back, stays out of the running game.
  select().hide();

  // The user is back: the seat and the plain name are its own again.
  RawClient back(form->connection()->port());
  back.SendLine(line::Login("u1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->IsStandIn("u1"); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Texts(Ui(*form).ListBox1) == Q({"host", "u2", "u1"});
      },
      10000));
  EXPECT_TRUE(Ui(*form).RichEdit1->toPlainText().contains(
      U("◆ u1 が席に戻りました（コンピューターの代わりは終わりです）")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->standIns()->threads() == 0; }, 10000));
}

// ---------------------------------------------------------------------------
// Scores

TEST_F(DialogsTest, ScoreDialogShowsTheHostsAnswerHighestFirst) {
  MakeDialogs();
  // Calls the handler directly, so it has to cope with there being no connection and leave the
  // dialog hidden.
  form->MENU_SCOREClick();
  EXPECT_FALSE(scores().isVisible()) << "not connected";

  // Three handles for the column layout: 20 letters, which must be cut; two letters, which must be
  // padded; and seven full-width characters that fill the 14 bytes exactly. Each row is 24 columns
  // wide, 14 for the handle and 10 for the right-aligned score, so u2 gets 12 spaces and then -20
  // behind seven more.
  Host({"abcdefghijklmnopqrst", "u2", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab"});
  HostRegistry(*form).SetScore("host", 10);
  HostRegistry(*form).SetScore("abcdefghijklmnopqrst", 50);
  HostRegistry(*form).SetScore("u2", -20);
  HostRegistry(*form).SetScore("\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab", 30);
  QTest::mouseClick(Ui(*form).ListBox1, Qt::LeftButton);  // somewhere else first
  Ui(*form).MENU_SCORE->trigger();
  EXPECT_TRUE(scores().isVisible());
  EXPECT_EQ(scores().pos(), form->pos() + QPoint(100, 100));
  EXPECT_EQ(scores().windowTitle(), U("カルネ　得点表示"));
  // Columns line up: every half-width character as wide as the next, a
  // full-width one twice that.
  const QFontMetrics metrics(scores().ListBox1->font());
  EXPECT_EQ(metrics.horizontalAdvance(U("i")), metrics.horizontalAdvance(U("W")));
  EXPECT_EQ(metrics.horizontalAdvance(U("あ")), 2 * metrics.horizontalAdvance(U("1")));
  EXPECT_EQ(scores().ListBox1->font().pixelSize(), 12);
  // The dialog opens at once, while the scores come later as the host's answer. The rows can be
  // read only after this wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scores().ListBox1->count() == 4; }, 5000));
  // Handles cut or padded to 14 bytes (あ..き is 14), scores in 10 columns.
  EXPECT_EQ(Texts(scores().ListBox1), Q({"abcdefghijklmn        50", "あいうえおかき        30",
                                         "host                  10", "u2                   -20"}));

  // A second request replaces the list.
  HostRegistry(*form).SetScore("u2", 99);
  Ui(*form).MENU_SCORE->trigger();
  // The old list also had four rows, so the count alone cannot tell that the new answer has come.
  // With 99 points u2 must now stand first, where it was last before.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return scores().ListBox1->count() == 4 &&
               scores().ListBox1->item(0)->text().startsWith(U("u2"));
      },
      5000));
  QTest::mouseClick(scores().Button1, Qt::LeftButton);
  EXPECT_FALSE(scores().isVisible());
}

// ---------------------------------------------------------------------------
// The whole program

TEST_F(DialogsTest, AGameAgainstTwoComputerPlayersFromTheDialogsToTheEnd) {
  MakeDialogs();
  std::vector<uint64_t> endDigests;
  // Notes the digest of the window's final state. The loop below ends with the first entry, and
  // exactly one is allowed.
  form->game.onGameEnd = [&](const GameState& g) { endDigests.push_back(g.Digest()); };

  Ui(*form).MENU_CONNECT->trigger();
  Fill(true, U("me"), U(""), QString::number(FreePort()));
  QTest::mouseClick(connect().Button1, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !connect().connecting(); }, 15000));
  ASSERT_TRUE(Connected()) << (messages.empty() ? std::string() : messages[0].toStdString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ui(*form).ListBox1->count() == 1; }, 5000));

  // Start, add, add, start: four clicks.
  Ui(*form).MENU_START->trigger();
  TForm4& d = select();
  ASSERT_TRUE(d.isVisible());
  QTest::mouseClick(d.Button6, Qt::LeftButton);
  // The second computer player is asked for only once the first is listed, so the names come in
  // the order CPU1, CPU2.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.ListBox1->count() == 2; }, 10000));
  QTest::mouseClick(d.Button6, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.ListBox1->count() == 3; }, 10000));
  EXPECT_EQ(Texts(d.ListBox1), Q({"me", "CPU1", "CPU2"}));
  QTest::mouseClick(d.Button4, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->game.gameRunning.load() != 0; }, 10000));
  ASSERT_TRUE(form->game.isPlayer);

  // A fixed seed for the choice among the legal moves, so this player's picks do not come from a
  // new random sequence on each run.
  RandomSource choice(11);
  int moves = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (endDigests.empty() && std::chrono::steady_clock::now() < deadline) {
    // A move is made only on this player's turn and when the window has finished showing the last
    // one. It goes through the window, and moveSent tells that the window took it.
    if (form->game.IsMyMove() && !form->view.busy()) {
      const std::vector<Move> legal = form->game.LegalMoves();
      const Move m = legal[static_cast<size_t>(choice.Next()) % legal.size()];
      MakeMove(*form, m);
      ASSERT_TRUE(form->game.local.moveSent) << "the window refused a legal move";
      ++moves;
    }
    // Lets the event loop run. The other players' moves and the window's own drawing arrive
    // through it, so without this line the game would stand still.
    QTest::qWait(1);
  }
  ASSERT_EQ(endDigests.size(), 1u) << "the game did not end";
  EXPECT_GT(moves, 0);
  EXPECT_EQ(State(), MenuState::HostIdle);

  char want[32];
  // 16 hexadecimal digits with leading zeros. With the seven characters of the prefix and the
  // final zero that is 24 bytes, which fit into the 32.
  std::snprintf(want, sizeof want, "digest=%016" PRIx64, endDigests[0]);
  const std::vector<bot::BotThread*> computers = d.computers();
  ASSERT_EQ(computers.size(), 2u);
  for (bot::BotThread* b : computers) {
    // A computer player runs on its own thread and may finish the game a little after the window,
    // so it is asked repeatedly, and its player is read only through On.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->On([&] { return b->player().gamesSeen(); }) == 1; },
                                10000));
    const std::string result = b->On([&] { return b->player().results().front(); });
    // Each computer player followed the game from its own copy of the state. The same digest in
    // its result shows that all the copies ended alike.
    EXPECT_NE(result.find(want), std::string::npos) << result << " vs " << want;
  }

  // Disconnecting removes the computer players, so the pointers in computers must not be used
  // after this line.
  Disconnect();
  EXPECT_TRUE(d.computers().empty());
  EXPECT_TRUE(connect().Button1->isEnabled());
}

}  // namespace
}  // namespace karune::testing
