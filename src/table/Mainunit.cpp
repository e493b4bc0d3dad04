/*
 * Builds and runs the main window of the card game: the table, six seats, a chat log, menus and a
 * status bar. User commands become lines sent through the ClientConnection, which reports back
 * through the callbacks here that update menus, user list and log. Drawing goes through the view,
 * which may still be showing an earlier line while the game has moved on, so many handlers test
 * view.busy() before acting. The client and the card set are created late by EnsureCreated, so
 * code that merely asks about the connection must cope with a null client. Dialogs are reached
 * through optional hooks in dialogs, each tested before it is called. Questions open a modal loop
 * in which the game goes on, so callers look at the state again afterwards.
 */
#include "table/Mainunit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "bot/Strategy.h"
#include "net/Catalogue.h"
#include "table/MessageBox.h"
#include "table/Messages.h"
#include "table/Placement.h"
#include "table/QtText.h"
#include "table/Resources.h"

namespace karune {

namespace {

// The window's content below the title bar at its designed size (the menu
// included), and the smallest height; the width never changes.
constexpr int kClientWidth = 632;
constexpr int kDesignHeight = 433;
constexpr int kMinHeight = 413;
// Fixed height of the table and seat area. At the smallest window height of 413 it leaves 120
// pixels for the menu bar, the status bar of 19 and the lower area, whose input line takes 22 of
// them; the log gets the rest.
constexpr int kUpperHeight = 293;

const QColor kGreen(0, 128, 0);
const QColor kRankRed(255, 0, 0);

// For literals that are not translated. The file's literals are UTF-8, while names and chat from
// the game are Shift-JIS and go through FromSjis instead.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The font before the text: each lays the text out again, and a field's
// first layout in a new font is a good part of the window's start-up.
QLineEdit* DisplayField(QWidget* parent, int x, int y, int w, int h, const QString& text,
                        const QFont* font = nullptr) {
  auto* f = new QLineEdit(parent);
  if (font != nullptr) f->setFont(*font);
  f->setText(text);
  f->setGeometry(x, y, w, h);
  // Disabled rather than read-only, so the field takes neither focus nor clicks away from the chat
  // input.
  f->setEnabled(false);
  f->setTextMargins(0, 0, 0, 0);
  // Setting the text leaves the cursor at its end, which would scroll a long name so that its
  // beginning is cut off.
  f->setCursorPosition(0);
  SetFieldHighlight(f, false);
  return f;
}

// The text is a placeholder: the label starts hidden, and is reached later through
// seats.rankLabels.
QLabel* RankLabel(QWidget* parent, int x, int y) {
  auto* l = new QLabel(TForm1::tr("優勝"), parent);
  l->setGeometry(x, y, 61, 29);
  QFont f = ProportionalFont(27);
  f.setBold(true);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, kRankRed);
  l->setPalette(pal);
  l->hide();
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------

TForm1::TForm1(std::unique_ptr<CardsDLL> cardSet, QWidget* parent)
    : QMainWindow(parent), cards(std::move(cardSet)), view(seats, mainThread), game(view) {
  FormCreate();
  SetUpHandControls();
  // A stand-in plays at the pace of the table the others watch.
  standInBase.pacedReal = true;
  standInBase.seed = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
}

TForm1::~TForm1() {
  // Nothing more is shown and no line is handed over any more; the
  // connection then ends on the work its threads post, which must find the
  // game and the images in place.
  mainThread.Close();
  // The client was constructed with references into the registry and the card set, both of which
  // FormClose destroys, so it has to go first.
  client.reset();
  FormClose();
}

// The order matters: BuildMenu adds widgets to the status bar that BuildControls makes, and
// ApplyMenuState sets actions that BuildMenu makes. Changing one of these steps around would use
// null pointers.
void TForm1::FormCreate() {
  UseWindowStyle();
  setWindowTitle(tr("カルネ"));
  setFont(ProportionalFont(15));
  BuildControls();
  BuildMenu();

  // Brings the three bitmaps to one 32-bit pixel layout without alpha, whatever format the
  // resource was stored in.
  const auto bitmap = [](const char* name) {
    return ProgramBitmap(QString::fromLatin1(name)).convertToFormat(QImage::Format_RGB32);
  };
  tokenBitmaps.match = bitmap("MATCH");
  tokenBitmaps.matchS = bitmap("MATCHS");
  tokenBitmaps.fire = bitmap("FIRE");
  registry = std::make_unique<UserCTL>();
  game.events = this;
  soundSettings = DefaultSoundSettings(SoundFileDirectory());
  // A function rather than a copy, so a later change to soundSettings is heard at the next cue
  // without telling cues about it.
  cues.settings = [this] { return soundSettings; };
  ApplyMenuState(MenuState::NotConnected);
  if (cards) {
    EnsureCreated();
  } else {
    // Drawing the card set is a good part of the start-up, and no card shows
    // before a game: it is drawn right after the window's first paint, or as
    // soon as a command needs it.
    drawAfterPaint_ = true;
    // The window filters its own events to notice the first paint; eventFilter then clears
    // drawAfterPaint_ and schedules EnsureCreated.
    installEventFilter(this);
  }
}

// The base class handles the event first, so the pixel ratio read afterwards is the one in effect.
// Showing the window and moving it to another screen can both change that ratio, and the card
// images must be scaled to match. The ratio event exists from Qt 6.6 on, hence the version check.
bool TForm1::event(QEvent* e) {
  const bool handled = QMainWindow::event(e);
  switch (e->type()) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
#endif
    case QEvent::ScreenChangeInternal:
    case QEvent::Show:
      view.SetPixelScale(PixelScaleFor(devicePixelRatioF()));
      break;
    default:
      break;
  }
  return handled;
}

// May be called any number of times: a client that exists marks the work as done. The card set
// must come first, since the view is bound to it and the client is given its deckSource. A card
// set passed to the constructor is kept rather than drawn again.
void TForm1::EnsureCreated() {
  if (client) return;
  if (!cards) cards = std::make_unique<CardsDLL>();
  view.Bind(cards.get(), &tokenBitmaps, &cues);
  view.SetPixelScale(PixelScaleFor(devicePixelRatioF()));
  client =
      std::make_unique<ClientConnection>(mainThread, game, *registry, *this, cards->deckSource);
  // Settings given before the client existed were merely stored by SetRecordSettings; this second
  // call hands them to the recorder.
  SetRecordSettings(recordSettings_);
}

// Works before and after the client exists. Without one the settings wait in recordSettings_ until
// EnsureCreated calls this again.
void TForm1::SetRecordSettings(const RecordSettings& settings) {
  recordSettings_ = settings;
  if (!client) return;
  client->recorder().Configure(settings, RecordsFolder());
  // The recorder reports the folder in the system's local 8-bit encoding, unlike the Shift-JIS of
  // the game's own texts, so it is converted differently here.
  client->recorder().onCannotWrite = [this](const std::string& folder) {
    AppendChatText(tr("※ 棋譜を保存できません（%1）").arg(QString::fromLocal8Bit(folder)));
  };
}

// The flag is set before the menu is refreshed, because ApplyMenuState and ApplyReconnectState
// read it to block connecting during a replay.
void TForm1::SetReplaying(bool on) {
  replaying_ = on;
  setWindowTitle(on ? tr("カルネ - 棋譜再生") : tr("カルネ"));
  ApplyMenuState(menuState());
}

CardsDLL& TForm1::CardSet() {
  EnsureCreated();
  return *cards;
}

// For commands that need a client: it creates one on demand, which includes drawing the cards.
// Plain queries such as IsConnected test the pointer instead, so that asking does not trigger that
// work.
ClientConnection& TForm1::Client() {
  EnsureCreated();
  return *client;
}

void TForm1::FormClose() {
  registry.reset();
  // The view holds pointers to the card set and the token bitmaps, so it is unbound before they
  // are released below.
  view.Bind(nullptr, nullptr, nullptr);
  cards.reset();
  tokenBitmaps = {};
}

// Creates the controls at fixed pixel positions in the upper panel and with layouts in the lower
// one, so extra window height goes to the log and the user list. The arrays in seats, filled near
// the end, are what the rest of the code uses to reach a seat's controls.
void TForm1::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Panel8 = new BevelPanel(central, BevelPanel::Lowered);
  Panel8->setFixedSize(kClientWidth, kUpperHeight);
  column->addWidget(Panel8);

  // The table.
  Panel1 = new BevelPanel(Panel8, BevelPanel::InnerLowered2, kGreen);
  Panel1->setGeometry(4, 4, 349, 144);
  Image1 = new ImageView(Panel1, 16, 4, TableWidth, TableHeight);

  // The five small seats.
  BevelPanel** panels[] = {&Panel2, &Panel3, &Panel4, &Panel5, &Panel6};
  QLineEdit** names[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5};
  QLineEdit** scores[] = {&Edit9, &Edit10, &Edit11, &Edit12, &Edit13};
  ImageView** hands[] = {&Image3, &Image4, &Image5, &Image6, &Image7};
  ImageView** tokens[] = {&Image9, &Image10, &Image11, &Image12, &Image13};
  QLabel** ranks[] = {&Label2, &Label3, &Label4, &Label5, &Label6};
  const QFont scoreFont = ProportionalFont(12);
  // Here p is the screen position, 1 to 5, and i the index into the arrays above. Position 0 is
  // the local seat, built separately below.
  for (int p = 1; p <= 5; ++p) {
    const auto i = static_cast<size_t>(p - 1);
    BevelPanel* panel = new BevelPanel(Panel8, BevelPanel::InnerLowered2, kGreen);
    // Panels are 49 high and 52 apart: position 1 starts at 4, position 3 at 108 and position 5 at
    // 212. The last one ends at 261, just above the buttons at 264.
    panel->setGeometry(360, 4 + 52 * (p - 1), 269, 49);
    *panels[i] = panel;
    *names[i] = DisplayField(panel, 4, 4, 77, 18, U("Player") + QString::number(p));
    *scores[i] = DisplayField(panel, 28, 24, 53, 15, U("         0"), &scoreFont);
    ImageView* hand = new ImageView(panel, 84, 4, SmallHandWidth, SmallHandHeight);
    hand->tag = p;
    // Captures p by value, since the loop variable is gone by the time of a click.
    hand->onClick = [this, p] { Image3Click(p); };
    *hands[i] = hand;
    ImageView* token = new ImageView(panel, 4, 40, SmallTokenWidth, SmallTokenHeight);
    token->SetTransparentWhite(true);
    *tokens[i] = token;
    *ranks[i] = RankLabel(panel, 200, 4);
  }

  // The local seat.
  Panel7 = new BevelPanel(Panel8, BevelPanel::InnerLowered2, kGreen);
  Panel7->setGeometry(4, 152, 349, 137);
  Image8 = new ImageView(Panel7, 4, 0, LocalTokenWidth, LocalTokenHeight);
  Image8->SetTransparentWhite(true);
  Image2 = new ImageView(Panel7, 2, 24, LocalHandWidth, LocalHandHeight);
  Image2->onMouseDown = [this](Qt::MouseButton b, int x, int y) { Image2MouseDown(b, x, y); };
  Label1 = RankLabel(Panel7, 280, 4);
  Edit7 = DisplayField(Panel7, 140, 2, 77, 18, U("Player0"));
  Edit8 = DisplayField(Panel7, 224, 4, 53, 15, U("         0"), &scoreFont);

  Button1 = new QPushButton(tr("パス"), Panel8);
  Button1->setGeometry(360, 264, 69, 25);
  Button2 = new QPushButton(tr("カード整列"), Panel8);
  Button2->setGeometry(432, 264, 77, 25);
  Button3 = new QPushButton(tr("カード模様変更"), Panel8);
  Button3->setGeometry(512, 264, 117, 25);
  // Buttons take focus by the Tab key but not by a click, so clicking one does not take the
  // keyboard away from the chat input.
  for (QPushButton* b : {Button1, Button2, Button3}) b->setFocusPolicy(Qt::TabFocus);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

  // The lower area: the log above the input line, the user list at the right.
  Panel9 = new BevelPanel(central, BevelPanel::NoBevel);
  column->addWidget(Panel9, 1);
  auto* row = new QHBoxLayout(Panel9);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  Panel10 = new QWidget(Panel9);
  row->addWidget(Panel10, 1);
  auto* logColumn = new QVBoxLayout(Panel10);
  logColumn->setContentsMargins(0, 0, 0, 0);
  logColumn->setSpacing(0);

  RichEdit1 = new QPlainTextEdit(Panel10);
  RichEdit1->setReadOnly(true);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Once the limit is reached Qt drops the oldest blocks as new ones come in, so the log cannot
  // grow without bound in a long session.
  RichEdit1->setMaximumBlockCount(static_cast<int>(ChatLogLines));
  RichEdit1->setFocusPolicy(Qt::ClickFocus);
  {
    QPalette pal = RichEdit1->palette();
    // The log is shown inverted: the application's text colour becomes the background, with white
    // text on it.
    pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::Text));
    pal.setColor(QPalette::Text, Qt::white);
    RichEdit1->setPalette(pal);
  }
  RichEdit1->setPlainText(tr("<<< カルネ Ver 1.00 >>>"));
  logColumn->addWidget(RichEdit1, 1);

  Panel11 = new QWidget(Panel10);
  Panel11->setFixedHeight(22);
  logColumn->addWidget(Panel11);
  auto* inputRow = new QHBoxLayout(Panel11);
  inputRow->setContentsMargins(0, 0, 0, 0);
  Edit6 = new QLineEdit(Panel11);
  {
    QPalette pal = Edit6->palette();
    pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::ButtonText));
    pal.setColor(QPalette::Text, Qt::white);
    Edit6->setPalette(pal);
  }
  Edit6->setFixedHeight(22);
  // Lets eventFilter see Enter, which sends the chat, and the shortcut keys before the line edit
  // uses them itself.
  Edit6->installEventFilter(this);
  inputRow->addWidget(Edit6);

  ListBox1 = new QListWidget(Panel9);
  ListBox1->setFixedWidth(98);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setFocusPolicy(Qt::ClickFocus);
  row->addWidget(ListBox1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);
  // One width for each entry of StatusPanels; the loop below runs over the panels, so adding a
  // panel needs a width here as well.
  const int widths[] = {140, 140, 50};
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    auto* l = new QLabel(StatusBar1);
    l->setFixedWidth(widths[i]);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(l);
    StatusPanels[i] = l;
  }
  TurnStatus = new QLabel(StatusBar1);
  TurnStatus->setObjectName(QStringLiteral("TurnStatus"));
  // The stretch factor gives the turn text the room left by the fixed panels, which take 330 of
  // the 632 pixels.
  StatusBar1->addWidget(TurnStatus, 1);
  setStatusBar(StatusBar1);

  // Each array is indexed by screen position with the local seat at 0, and all of them must keep
  // the same order. Position 3, for example, is Image5, Image11, Edit3, Edit11, Label4 and Panel4.
  // Note that the control numbers do not match the positions.
  seats.handImages = {Image2, Image3, Image4, Image5, Image6, Image7};
  seats.tokenImages = {Image8, Image9, Image10, Image11, Image12, Image13};
  seats.nameFields = {Edit7, Edit1, Edit2, Edit3, Edit4, Edit5};
  seats.scoreFields = {Edit8, Edit9, Edit10, Edit11, Edit12, Edit13};
  seats.rankLabels = {Label1, Label2, Label3, Label4, Label5, Label6};
  seats.seatPanels = {Panel7, Panel2, Panel3, Panel4, Panel5, Panel6};
  seats.tableImage = Image1;
  seats.statusPanels = StatusPanels;

  // The designed names, by which the object tree finds the controls too.
  const std::pair<QObject*, const char*> named[] = {
      {Panel8, "Panel8"},        {Panel1, "Panel1"},       {Image1, "Image1"},
      {Panel2, "Panel2"},        {Panel3, "Panel3"},       {Panel4, "Panel4"},
      {Panel5, "Panel5"},        {Panel6, "Panel6"},       {Edit1, "Edit1"},
      {Edit2, "Edit2"},          {Edit3, "Edit3"},         {Edit4, "Edit4"},
      {Edit5, "Edit5"},          {Edit9, "Edit9"},         {Edit10, "Edit10"},
      {Edit11, "Edit11"},        {Edit12, "Edit12"},       {Edit13, "Edit13"},
      {Image3, "Image3"},        {Image4, "Image4"},       {Image5, "Image5"},
      {Image6, "Image6"},        {Image7, "Image7"},       {Image9, "Image9"},
      {Image10, "Image10"},      {Image11, "Image11"},     {Image12, "Image12"},
      {Image13, "Image13"},      {Label2, "Label2"},       {Label3, "Label3"},
      {Label4, "Label4"},        {Label5, "Label5"},       {Label6, "Label6"},
      {Panel7, "Panel7"},        {Image8, "Image8"},       {Image2, "Image2"},
      {Label1, "Label1"},        {Edit7, "Edit7"},         {Edit8, "Edit8"},
      {Button1, "Button1"},      {Button2, "Button2"},     {Button3, "Button3"},
      {Panel9, "Panel9"},        {Panel10, "Panel10"},     {Panel11, "Panel11"},
      {ListBox1, "ListBox1"},    {RichEdit1, "RichEdit1"}, {Edit6, "Edit6"},
      {StatusBar1, "StatusBar1"}};
  for (const auto& [object, name] : named) object->setObjectName(QString::fromLatin1(name));

  setMinimumSize(kClientWidth, kMinHeight);
  // Minimum and maximum width are equal, which leaves the height as the one dimension the user can
  // change.
  setMaximumWidth(kClientWidth);
  resize(kClientWidth, kDesignHeight);
  MoveOnScreen(*this, QPoint(271, 101));
  Edit6->setFocus();
}

// Adds the menus and their actions. Object names stay the same in every language, whereas captions
// are translated.
void TForm1::BuildMenu() {
  QMenuBar* bar = menuBar();
  const QFont font = this->font();
  // Makes one menu item and connects it to a member function of the window. An empty key leaves
  // the item without a shortcut, as for MENU_WEB.
  const auto item = [this](QMenu* menu, const char* name, const QString& caption, QKeySequence key,
                           void (TForm1::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    // The menu's keys win over the chat input, as the window's own commands.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  QMenu* file = bar->addMenu(tr("ファイル"));
  file->setFont(font);
  MENU_CONNECT =
      item(file, "MENU_CONNECT", tr("接続"), QKeySequence(Qt::Key_F11), &TForm1::MENU_CONNECTClick);
  MENU_DISCONNECT = item(file, "MENU_DISCONNECT", tr("切断"), QKeySequence(Qt::CTRL | Qt::Key_X),
                         &TForm1::MENU_DISCONNECTClick);
  MENU_REPLAY = item(file, "MENU_REPLAY", tr("棋譜を開く"), QKeySequence(Qt::CTRL | Qt::Key_O),
                     &TForm1::MENU_REPLAYClick);
  // This caption and that of MENU_STOP are the same Japanese word, so the second argument of tr
  // keeps them apart for translators.
  MENU_EXIT = item(file, "MENU_EXIT", tr("終了", "quit the program"),
                   QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::MENU_EXITClick);
  QMenu* gameMenu = bar->addMenu(tr("ゲーム"));
  gameMenu->setFont(font);
  MENU_START =
      item(gameMenu, "MENU_START", tr("開始"), QKeySequence(Qt::Key_F3), &TForm1::MENU_STARTClick);
  MENU_SCORE =
      item(gameMenu, "MENU_SCORE", tr("得点"), QKeySequence(Qt::Key_F4), &TForm1::MENU_SCOREClick);
  MENU_STOP = item(gameMenu, "MENU_STOP", tr("終了", "end the game"),
                   QKeySequence(Qt::CTRL | Qt::Key_E), &TForm1::MENU_STOPClick);
  QMenu* options = bar->addMenu(tr("オプション"));
  options->setFont(font);
  MENU_SOUND = item(options, "MENU_SOUND", tr("サウンド"), QKeySequence(Qt::Key_F5),
                    &TForm1::MENU_SOUNDClick);
  BuildConfirmMenu(options);
  BuildLanguageMenu(options);
  BuildStandInMenu(options);
  QMenu* help = bar->addMenu(tr("ヘルプ"));
  help->setFont(font);
  MENU_RULE =
      item(help, "MENU_RULE", tr("ルール"), QKeySequence(Qt::Key_F6), &TForm1::MENU_RULEClick);
  MENU_WEB = item(help, "MENU_WEB", tr("ＷＥＢページ"), QKeySequence(), &TForm1::MENU_WEBClick);
  About1 =
      item(help, "About1", tr("バージョン情報"), QKeySequence(Qt::Key_F1), &TForm1::About1Click);
  // Comes last because it inserts 再接続 in front of MENU_REPLAY and appends to the game menu, so
  // both must already be filled.
  BuildReconnectAndAutoPlay(file, gameMenu);
}

// ---------------------------------------------------------------------------
// Connection and menus

ConnectError TForm1::StartConnection(const ConnectSettings& settings) {
  ClientConnection& c = Client();
  if (c.connected() || c.connecting()) return c.StartConnection(settings);
  // Hooks from an earlier hosting must not carry over to a session joined as a client; they are
  // set again below when hosting.
  c.standIns = {};
  standInHandles_.clear();
  if (settings.hostMode) {
    // Made at the first hosting and reused later, so changes to standInBase after that do not
    // reach it.
    if (!standIns_) standIns_ = std::make_unique<bot::StandIns>(mainThread, standInBase);
    // An empty value means that no computer player takes over. Zero could not stand for that,
    // because zero seconds is the menu's choice of taking over at once.
    std::optional<std::chrono::milliseconds> grace;
    if (standInSettings_.on) grace = std::chrono::seconds(standInSettings_.seconds);
    c.standIns = standIns_->Hooks(
        c, grace, [this](const std::string& h, int seat, bool seated, bool returned) {
          StandInChanged(h, seat, seated, returned);
        });
  }
  const ConnectError error = c.StartConnection(settings);
  // Success here means that the attempt has begun, not that a connection exists. The settings are
  // kept for ConnectFinished, and the menu is refreshed so that 接続 is disabled meanwhile.
  if (error.ok()) {
    startingSettings_ = settings;
    ApplyMenuState(menuState());
  }
  return error;
}

// The same call for callers that want a number and a text: 0 when the attempt has begun, -1 with
// the reason in error otherwise.
int TForm1::StartConnection(const ConnectSettings& settings, QString& error) {
  const ConnectError e = StartConnection(settings);
  error = ConnectErrorText(e);
  return e.ok() ? 0 : -1;
}

// Blocks until the attempt is decided, running the window's queue in steps of 50 ms so that
// ConnectFinished can be delivered. Returns 0 when connected, or -1 with the reason in error.
int TForm1::ConnectAndWait(const ConnectSettings& settings, std::string& error) {
  ConnectError e = StartConnection(settings);
  if (e.ok()) {
    // The window is not shown yet: nothing waits on this but its own queue.
    while (Client().connecting()) mainThread.ProcessPending(std::chrono::milliseconds(50));
    // ConnectFinished stored the outcome in lastStart_ while the queue was being run; the value
    // returned by StartConnection merely told that the attempt began.
    e = lastStart_;
  }
  error = ConnectErrorText(e).toStdString();
  return e.ok() ? 0 : -1;
}

void TForm1::CancelConnection() {
  if (client) client->CancelConnection();
}

bool TForm1::IsConnecting() const {
  return client && client->connecting();
}

// An empty address clears the display. The label and the abort button appear for 再接続 alone, since
// an attempt from the dialog is followed through dialogs.connectTrying.
void TForm1::ShowConnecting(const QString& address) {
  const bool on = !address.isEmpty();
  connectingStatus->setText(on ? tr("接続中… %1").arg(address) : QString());
  connectingStatus->setVisible(on && reconnecting_);
  abortConnectButton->setVisible(on && reconnecting_);
}

void TForm1::ConnectTrying(std::string_view address) {
  const QString text = QString::fromStdString(std::string(address));
  ShowConnecting(text);
  if (dialogs.connectTrying) dialogs.connectTrying(text);
}

// Ends an attempt in either way. Both the stored settings and the reconnecting flag are taken out
// before anything else happens, so a hook that starts another attempt finds them free.
void TForm1::ConnectFinished(const ConnectError& result) {
  lastStart_ = result;
  const std::optional<ConnectSettings> settings = std::move(startingSettings_);
  // A moved-from optional still holds a value, so it has to be emptied explicitly.
  startingSettings_.reset();
  const bool reconnect = std::exchange(reconnecting_, false);
  ShowConnecting(QString());
  if (result.ok() && settings) {
    // A new session: its own games and its own list of who is here.
    sessionGames_.clear();
    listedIn_ = false;
    alreadyHere_.clear();
    ConnectionStarted(*settings);
  } else {
    // The menu was disabled for the attempt; now that it is over, 接続 and 再接続 can come back.
    ApplyMenuState(menuState());
  }
  if (reconnect) {
    if (result.ok()) {
      if (dialogs.reconnected) dialogs.reconnected();
    } else if (result.code == ConnectError::Cancelled) {
      // The user stopped the attempt, so a line in the log is enough; a real failure below also
      // opens a message box.
      AppendChatText(tr("※ 再接続を中止しました。"));
    } else {
      const QString why = ConnectErrorText(result);
      AppendChatText(tr("※ 再接続できませんでした: %1").arg(why));
      ShowEndMessage(tr("再接続できませんでした。\n%1").arg(why));
    }
  }
  // Told last, when the board, the menu and the log already reflect the result.
  if (dialogs.connectFinished) dialogs.connectFinished(result);
}

bool TForm1::IsConnected() const {
  return client && client->connected();
}

MenuState TForm1::menuState() const {
  // Uses the pointer rather than Client(), because FormCreate and menu refreshes ask for the state
  // before a client exists.
  return client ? client->menuState() : MenuState::NotConnected;
}

void TForm1::SetMenuState(MenuState state) {
  Client().SetMenuState(state);
}

bool TForm1::LoginRefused() const {
  return client && client->loginRefused();
}

std::string TForm1::OwnHandle() const {
  return client ? std::string(client->ownHandle()) : std::string();
}

int TForm1::HostPort() const {
  // Zero means that this copy is not hosting.
  return client && client->isHost() ? client->port() : 0;
}

std::vector<ScoreEntry> TForm1::HostUsers() const {
  std::vector<ScoreEntry> out;
  if (!registry || !client || !client->isHost()) return out;
  type_ulist users;
  // Works on a snapshot taken from the registry in one call, not on the registry entry by entry.
  registry->Snapshot(users);
  for (int i = 0; i < users.count; ++i) {
    const auto k = static_cast<size_t>(i);
    out.push_back({users.handle[k], users.score[k]});
  }
  return out;
}

void TForm1::ClearHostScores() {
  if (registry) registry->ClearScores();
}

// Meant for the player selection opened by MENU_STARTClick, which puts the host into
// HostSelecting. In any other state nothing is sent and the result is false.
bool TForm1::StartGame(const std::vector<std::string>& handles) {
  if (!client || !client->isHost() || client->menuState() != MenuState::HostSelecting) return false;
  client->StartGame(handles);
  return true;
}

const std::vector<ScoreEntry>& TForm1::Scores() const {
  // The function returns a reference, so the empty list needs a lifetime beyond the call when
  // there is no client.
  static const std::vector<ScoreEntry> none;
  return client ? client->lobby().scores : none;
}

// A null source returns to the window's own soundSettings, which is how KeepSoundSettings makes
// newly kept values take effect.
void TForm1::SetSoundSource(std::function<SoundSettings()> source) {
  if (source) {
    cues.settings = std::move(source);
  } else {
    cues.settings = [this] { return soundSettings; };
  }
}

void TForm1::KeepSoundSettings(const SoundSettings& settings) {
  soundSettings = settings;
  SetSoundSource(nullptr);
}

void TForm1::PlayCue(int cue) {
  cues.PlayCue(cue);
}

// Enables the commands that make sense in the given state. HostIdle, for example, allows
// disconnect, start and score but not stop; HostGame allows stop but not start. Each state sets
// the whole row, so nothing is left over from the state before.
void TForm1::ApplyMenuState(MenuState state) {
  struct Row {
    bool connect, disconnect, start, stop, score;
  };
  Row r{true, false, false, false, false};
  switch (state) {
    case MenuState::NotConnected:
      r = {true, false, false, false, false};
      break;
    case MenuState::Client:
      r = {false, true, false, false, true};
      break;
    case MenuState::HostIdle:
      r = {false, true, true, false, true};
      break;
    case MenuState::HostSelecting:
      r = {false, true, false, false, true};
      break;
    case MenuState::HostGame:
      r = {false, true, false, true, true};
      break;
  }
  // A replay and a connection share the table: one at a time.
  MENU_CONNECT->setEnabled(r.connect && !replaying_ && !IsConnecting());
  MENU_DISCONNECT->setEnabled(r.disconnect);
  MENU_START->setEnabled(r.start);
  MENU_STOP->setEnabled(r.stop);
  MENU_SCORE->setEnabled(r.score);
  // A replay may be opened only without a connection, and not while another replay runs.
  MENU_REPLAY->setEnabled(state == MenuState::NotConnected && !replaying_);
  MENU_REPLAY->setText(replaying_ ? tr("棋譜を再生中") : tr("棋譜を開く"));
  ApplyReconnectState(state);
}

void TForm1::MenuStateChanged(MenuState state) {
  ApplyMenuState(state);
}

void TForm1::SetStatusText(int panel, std::string_view text) {
  view.SetStatusText(panel, text);
}

namespace {
// Who takes a seat in the event log's line, Shift-JIS: コンピューター.
constexpr char StandInName[] = "\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5b\x83\x5e\x81\x5b";
}  // namespace

bool TForm1::IsStandIn(const std::string& handle) const {
  return std::find(standInHandles_.begin(), standInHandles_.end(), handle) != standInHandles_.end();
}

QString TForm1::UserText(const std::string& handle) const {
  // Only in this window: the wire knows nothing of it.
  return IsStandIn(handle)
             ? tr("%1（代打ち）", "a computer player holds the seat").arg(FromSjis(handle))
             : FromSjis(handle);
}

void TForm1::StandInChanged(const std::string& handle, int seat, bool seated, bool returned) {
  // Removing before adding keeps a handle in the list at most once, even if the same seat is
  // reported as taken twice.
  standInHandles_.erase(std::remove(standInHandles_.begin(), standInHandles_.end(), handle),
                        standInHandles_.end());
  if (seated) standInHandles_.push_back(handle);
  GameEvent e;
  e.kind = GameEvent::StandIn;
  e.seat = seat;
  e.name = StandInName;
  e.otherName = handle;
  // A seat that is no longer held counts as given back; returned tells further whether its own
  // player came back, which gives the log a different sentence.
  e.gaveBack = !seated;
  e.returned = returned;
  OnGameEvent(e);
  UserListChanged();
}

void TForm1::UserListChanged() {
  ListBox1->clear();
  if (!client) return;
  // A client only heard the stand-in say so; once its connection ends (its
  // player took the seat back, or the game ended) it is not one any more.
  if (!client->isHost()) {
    const auto& users = client->lobby().users;
    standInHandles_.erase(std::remove_if(standInHandles_.begin(), standInHandles_.end(),
                                         [&](const std::string& h) {
                                           return std::find(users.begin(), users.end(), h) ==
                                                  users.end();
                                         }),
                          standInHandles_.end());
  }
  for (const std::string& u : client->lobby().users) {
    auto* it = new QListWidgetItem(UserText(u), ListBox1);
    // Sets the row height to 15 pixels.
    it->setSizeHint(QSize(0, 15));
  }
  if (dialogs.usersChanged) dialogs.usersChanged();
}

void TForm1::ChatLineAdded(std::string_view text) {
  AppendChatLine(text);
  NoticeStandInSaying(text);
}

void TForm1::NoticeStandInSaying(std::string_view text) {
  // The host knows its stand-ins; a client learns of one only from what it
  // says once it has the seat, the one sign every copy gets.
  if (!client || client->isHost() || !game.gameRunning || !game.players) return;
  const size_t mark = text.find("> ");
  if (mark == std::string_view::npos || text.substr(mark + 2) != bot::StandInChatText) return;
  const std::string handle(text.substr(0, mark));
  // The sentence may be seen again; a handle already noted gives neither a second event nor a
  // second entry.
  if (IsStandIn(handle)) return;
  int seat = -1;
  for (int i = 0; i < game.players->count; ++i)
    if ((*game.players)[i].name == handle) seat = i;
  // Said by someone who holds no seat in this game, so it announces nothing.
  if (seat < 0) return;
  standInHandles_.push_back(handle);
  GameEvent e;
  e.kind = GameEvent::StandIn;
  e.seat = seat;
  e.name = StandInName;
  e.otherName = handle;
  OnGameEvent(e);
  UserListChanged();
}

void TForm1::ScoreListChanged() {
  if (dialogs.scoresChanged) dialogs.scoresChanged();
}

// Runs after the game has taken in a line from the host. The own hand is refreshed before the
// outside hook and the automatic play look at the new state.
void TForm1::GameLineApplied(char kind) {
  RefreshOwnHand();
  if (afterGameLine) afterGameLine(kind);
  AfterGameLineForAutoPlay();
}

void TForm1::ConnectionEnded() {
  // The host closed the stand-ins' connections with everyone's.
  if (standIns_) standIns_->StopAll();
  standInHandles_.clear();
  SetTurnStatus(QString());
  TellConnectionEnd();
  if (dialogs.connectionEnded) dialogs.connectionEnded();
}

void TForm1::MENU_CONNECTClick() {
  if (dialogs.connect && !replaying_) dialogs.connect();
}

void TForm1::MENU_REPLAYClick() {
  if (dialogs.replay && !IsConnected()) dialogs.replay();
}

void TForm1::MENU_DISCONNECTClick() {
  if (!Client().connected()) return;
  if (GameAtStake() && !Confirm(Question::Disconnect)) return;
  // The question runs a modal loop, during which the connection may have ended by itself.
  if (client->connected()) client->Disconnect();
}

void TForm1::MENU_EXITClick() {
  close();
}

// Starting a game takes one of two ways. With a selection dialog the host moves to HostSelecting,
// and the dialog's choice comes back through StartGame. Without one the game starts at once with
// the users in lobby order.
void TForm1::MENU_STARTClick() {
  EnsureCreated();
  if (!client->isHost() || client->menuState() != MenuState::HostIdle) return;
  if (dialogs.selectPlayers) {
    client->SetMenuState(MenuState::HostSelecting);
    dialogs.selectPlayers();
    return;
  }
  const std::vector<std::string>& users = client->lobby().users;
  // With fewer users than a game needs the command does nothing; with more than MaxSeats the first
  // ones in the list play.
  if (users.size() < MinSeats) return;
  const size_t n = std::min(users.size(), static_cast<size_t>(MaxSeats));
  client->StartGame(std::vector<std::string>(users.begin(), users.begin() + static_cast<long>(n)));
}

void TForm1::MENU_SCOREClick() {
  if (!Client().connected()) return;
  // The query goes out before the dialog opens; when the list changes, ScoreListChanged tells the
  // dialog.
  client->SendToHost(line::ScoreQuery());
  if (dialogs.scores) dialogs.scores();
}

void TForm1::MENU_STOPClick() {
  EnsureCreated();
  const bool running = game.gameRunning != 0;
  // With no game running there is nothing to lose, so the line goes out without a question.
  if (running && !Confirm(Question::StopGame)) return;
  // The game may have ended while the question was open.
  if (running && !game.gameRunning) return;
  client->SendToHost(line::End());
}

void TForm1::MENU_SOUNDClick() {
  if (dialogs.sound) dialogs.sound();
}

void TForm1::MENU_RULEClick() {
  if (dialogs.rules) dialogs.rules();
}

void TForm1::MENU_WEBClick() {
  // An installed hook takes precedence; without a hook and without an address the command does
  // nothing.
  if (dialogs.homePage) {
    dialogs.homePage();
  } else if (!homePageAddress.isEmpty()) {
    QDesktopServices::openUrl(QUrl(homePageAddress));
  }
}

void TForm1::About1Click() {
  if (dialogs.about) dialogs.about();
}

// ---------------------------------------------------------------------------
// 再接続, the end of a connection told, and おまかせ

void TForm1::BuildReconnectAndAutoPlay(QMenu* file, QMenu* gameMenu) {
  MENU_RECONNECT = new QAction(tr("再接続"), this);
  MENU_RECONNECT->setObjectName(QStringLiteral("MENU_RECONNECT"));
  MENU_RECONNECT->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  MENU_RECONNECT->setShortcutContext(Qt::WindowShortcut);
  connect(MENU_RECONNECT, &QAction::triggered, this, [this] { MENU_RECONNECTClick(); });
  // Puts 再接続 between 切断 and 棋譜を開く, although it is created after them.
  file->insertAction(MENU_REPLAY, MENU_RECONNECT);

  MENU_AUTO = new QAction(tr("おまかせ"), this);
  MENU_AUTO->setObjectName(QStringLiteral("MENU_AUTO"));
  MENU_AUTO->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  MENU_AUTO->setShortcutContext(Qt::WindowShortcut);
  MENU_AUTO->setCheckable(true);
  // Uses triggered, which a click or the shortcut emits but setChecked does not. SetAutoPlay can
  // therefore set the check mark without being called again.
  connect(MENU_AUTO, &QAction::triggered, this, [this] { MENU_AUTOClick(); });
  gameMenu->addSeparator();
  gameMenu->addAction(MENU_AUTO);

  AutoPlayMark = new QLabel(tr("おまかせ中"), StatusBar1);
  AutoPlayMark->setObjectName(QStringLiteral("AutoPlayMark"));
  AutoPlayMark->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusBar1->addWidget(AutoPlayMark);
  AutoPlayMark->hide();
  // 再接続 runs without the dialog: how it goes, and its way out, are here.
  connectingStatus = new QLabel(StatusBar1);
  connectingStatus->setObjectName(QStringLiteral("connectingStatus"));
  StatusBar1->addWidget(connectingStatus);
  connectingStatus->hide();
  abortConnectButton = new QPushButton(tr("中止"), StatusBar1);
  abortConnectButton->setObjectName(QStringLiteral("abortConnectButton"));
  abortConnectButton->setAccessibleDescription(tr("接続の試みを止めます"));
  connect(abortConnectButton, &QPushButton::clicked, this, [this] { CancelConnection(); });
  StatusBar1->addWidget(abortConnectButton);
  abortConnectButton->hide();

  autoTimer_ = new QTimer(this);
  // Both timers fire once per start; each new turn has to start them again through
  // StartTurnClocks.
  autoTimer_->setSingleShot(true);
  connect(autoTimer_, &QTimer::timeout, this, [this] { AutoMoveDue(); });
  idleTimer_ = new QTimer(this);
  idleTimer_->setSingleShot(true);
  connect(idleTimer_, &QTimer::timeout, this, [this] { IdleTimeUp(); });
  // The turn shows once the steps of its line have been played.
  connect(&mainThread, &QtMainThread::played, this, [this] {
    if (game.IsMyMove()) StartTurnClocks();
  });
  autoRandom_.Seed(static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch()));
}

// Needs settings from an earlier connection that succeeded, since ConnectionStarted is where
// lastSettings_ is set.
void TForm1::ApplyReconnectState(MenuState state) {
  MENU_RECONNECT->setEnabled(state == MenuState::NotConnected && lastSettings_ && !replaying_ &&
                             !IsConnecting());
}

bool TForm1::CanReconnect() const {
  // Asks the action itself, so the rule stays in ApplyReconnectState alone. It is as current as
  // the last menu refresh.
  return MENU_RECONNECT->isEnabled();
}

void TForm1::ConnectionStarted(const ConnectSettings& settings) {
  lastSettings_ = settings;
  ClearBoard();
}

// Empties the game data and then the display, so that cards, names, scores and ranks of an earlier
// session do not remain under the new one.
void TForm1::ClearBoard() {
  // The last session's game, if any, is over for this copy (its end stopped
  // it); a game in progress at the host comes again with its replay.
  game.players.reset();
  game.OnTable = FreshTable();
  game.local = CopyView{};
  view.ResetSeatDisplay();
  for (int code = 0; code < CardCount; ++code) view.DrawTableCell(code, EmptyCellImage);
  for (int p = 0; p < MaxSeats; ++p) {
    view.SetSeatName(p, "");
    view.SetSeatScore(p, "");
    view.SetTurnHighlight(p, false);
  }
  view.HideRanks();
}

void TForm1::MENU_RECONNECTClick() {
  if (!CanReconnect()) return;
  // The optional can be read without a test: CanReconnect is true only when lastSettings_ holds a
  // value.
  const ConnectError error = StartConnection(*lastSettings_);
  if (!error.ok()) {
    const QString why = ConnectErrorText(error);
    AppendChatText(tr("※ 再接続できませんでした: %1").arg(why));
    ShowEndMessage(tr("再接続できませんでした。\n%1").arg(why));
    return;
  }
  // Set once the attempt has begun; an immediate failure has already been told above. It must
  // precede ShowConnecting, which shows the label and button only with this flag, and
  // ConnectFinished takes it back.
  reconnecting_ = true;
  ShowConnecting(QString::fromStdString(lastSettings_->hostMode ? std::string("127.0.0.1")
                                                                : lastSettings_->address));
}

void TForm1::TellConnectionEnd() {
  autoTimer_->stop();
  idleTimer_->stop();
  // Read before it is cleared below, since the wording depends on whether a game was cut short.
  const bool inGame = game.gameRunning.load() != 0;
  // Whatever game was on stays on the table as it was, and nothing more can
  // be played on it here.
  game.gameRunning.store(0);
  for (int p = 0; p < MaxSeats; ++p) view.SetTurnHighlight(p, false);
  // Without a client the cause is None, so the HandleRefused case below can use client directly.
  const EndCause cause = client ? client->endCause() : EndCause::None;
  const QString inGameText = inGame ? tr("この対局はここまでです。") : QString();
  QString line;
  QString box;
  switch (cause) {
    case EndCause::None:
    // The user ended the connection, so a log line is enough. Box stays empty here and for a
    // refused handle, and an empty box opens no message.
    case EndCause::OwnDisconnect:
      line = tr("※ 切断しました。");
      break;
    case EndCause::HostClosed:
      line = tr("※ ホストが接続を終えました（ホストが退出したか、対局を終えました）。");
      box = tr("ホストが接続を終えました。\nホストが退出したか、対局を終えました。");
      break;
    case EndCause::LinkLost:
      line = tr("※ ホストとの通信が途切れました。「再接続」(Ctrl+R) でつなぎ直せます。");
      box =
          tr("ホストとの通信が途切れました。\n"
             "「ファイル」→「再接続」(Ctrl+R) でつなぎ直せます。");
      break;
    case EndCause::HandleRefused:
      // The connection dialog says it in a message box of its own.
      line = tr("※ ハンドル名「%1」は使われているため、接続できませんでした。")
                 .arg(FromSjis(client->ownHandle()));
      break;
  }
  //: A notice of the end of the connection, then the one of the game.
  AppendChatText(inGame ? tr("%1%2").arg(line, inGameText) : line);
  if (!box.isEmpty()) ShowEndMessage(inGame ? box + U("\n") + inGameText : box);
}

void TForm1::ShowEndMessage(const QString& text) {
  // Not modal: the window stays usable, and nothing waits on the box.
  if (endMessage_) endMessage_->close();
  auto* box = new QMessageBox(QMessageBox::Information, tr("カルネ"), text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("EndMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  endMessage_ = box;
  box->show();
}

void TForm1::MENU_AUTOClick() {
  SetAutoPlay(MENU_AUTO->isChecked());
}

// The one place that switches automatic play, used by the menu and by IdleTimeUp. It keeps flag,
// check mark and status bar mark in step. Both timers are stopped first, so turning it off also
// cancels a move that was about to be made.
void TForm1::SetAutoPlay(bool on) {
  autoPlay_ = on;
  MENU_AUTO->setChecked(on);
  AutoPlayMark->setVisible(on);
  idleTimer_->stop();
  autoTimer_->stop();
  if (on && game.IsMyMove()) autoTimer_->start(autoDelay_);
}

void TForm1::SetIdleAutoPlay(int seconds) {
  // Zero or a negative number turns the idle limit off. A change during the own turn starts the
  // time again in full with the new value.
  idleSeconds_ = std::max(0, seconds);
  idleTimer_->stop();
  if (idleSeconds_ > 0 && !autoPlay_ && game.IsMyMove())
    idleTimer_->start(std::chrono::seconds(idleSeconds_));
}

void TForm1::AfterGameLineForAutoPlay() {
  // The turn has passed, for example because the move was applied, so a pending automatic move or
  // idle limit must not fire into another player's turn.
  if (!game.IsMyMove()) {
    autoTimer_->stop();
    idleTimer_->stop();
    return;
  }
  // A line still being shown starts the clocks once it has been.
  if (!view.busy()) StartTurnClocks();
}

void TForm1::StartTurnClocks() {
  // Restarted by every line: lines replayed to a copy that comes back arrive
  // back to back, and only the last of them is the live game.
  if (autoPlay_) {
    autoTimer_->start(autoDelay_);
  } else if (idleSeconds_ > 0) {
    idleTimer_->start(std::chrono::seconds(idleSeconds_));
  }
}

void TForm1::AutoMoveDue() {
  // The state may have changed between the start of the timer and now, so all conditions are
  // tested again before a move is sent.
  if (!autoPlay_ || !game.IsMyMove() || !client) return;
  // Still showing the last line: the turn is not on screen yet.
  if (view.busy()) {
    autoTimer_->start(autoDelay_);
    return;
  }
  // The move goes the same way as one made by hand, through SendMove.
  SendMove(bot::ChooseMove(game, bot::Strategy::Smart, autoRandom_));
}

void TForm1::IdleTimeUp() {
  // With automatic play already on, or the turn gone, there is nothing to take over.
  if (autoPlay_ || !game.IsMyMove()) return;
  AppendChatText(tr("※ %1 秒操作がなかったので、おまかせにしました。").arg(idleSeconds_));
  SetAutoPlay(true);
}

// ---------------------------------------------------------------------------
// Play commands

void TForm1::Button1Click() {
  if (!game.IsMyMove() || view.busy()) return;
  // Three passes use up the three tokens, so with passes at 3 the next one eliminates the player
  // and is asked about first. With 2 passes the third goes through without a question.
  if ((*game.players)[game.ownSeat].passes >= 3) {
    if (!Confirm(Question::FourthPass)) return;
    // Lines were applied while the question was open.
    if (!game.IsMyMove() || view.busy()) return;
  }
  SendMove({Move::Pass, 0, 0});
  // Returns the keyboard to the chat input after the button.
  Edit6->setFocus();
}

void TForm1::Button2Click() {
  // Not while a line is still being shown: its steps show the hand unsorted.
  if (!game.gameRunning || !game.isPlayer || !game.players || view.busy()) return;
  if (game.ownSeat < 0 || game.ownSeat >= game.players->count) return;
  // Sorts the hand stored in the game, not just the picture, so the card indices used by mouse
  // clicks keep matching what is drawn.
  type_player& own = (*game.players)[game.ownSeat];
  if (!own.active) return;
  // The mode tells which order comes next: 0 sorts by rank and becomes 1, then 1 sorts by code and
  // becomes 0 again.
  if (game.local.sortMode == 0) {
    own.hand.SortByRank();
  } else {
    own.hand.SortByCode();
  }
  game.local.sortMode = 1 - game.local.sortMode;
  view.DrawSeatHand(game.HandShown(game.ownSeat));
  Edit6->setFocus();
}

void TForm1::Button3Click() {
  EnsureCreated();
  // Steps through the 13 backs numbered 52 to 64 and wraps round: 52 gives (1 % 13) + 52 = 53, and
  // 64 gives (13 % 13) + 52 = 52.
  cards->backIndex = ((cards->backIndex - 51) % 13) + 52;
  if (game.gameRunning && game.isPlayer && game.players) {
    for (int i = 0; i < game.players->count; ++i) view.DrawSeatHand(game.HandShown(i));
  }
}

void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int y) {
  // While a line is still being shown the hand on screen is not yet the game's.
  if (view.busy()) return;
  if (!game.IsMyMove()) {
    // No particular card is meant here, so -1 is passed: the refusal is about the turn, not about
    // a card.
    ExplainRefusal(-1, false);
    return;
  }
  CardStack& hand = (*game.players)[game.ownSeat].hand;
  const int i = HandCardAt(hand, x, y, {0, 0, LocalHandWidth, LocalHandHeight});
  // The click hit no card.
  if (i < 0) return;
  const int c = hand[i].card;
  chosenIndex_ = i;
  chosenCard_ = c;
  // The left button raises or lowers a card, or plays the joker together with the raised card. Any
  // other button plays the card under the pointer, provided that it is raised already.
  if (button == Qt::LeftButton) {
    if (IsCard(c)) {
      if (!hand[i].selected) {
        // At most one card is raised at a time, so the others are lowered first.
        for (int e = 0; e < hand.count; ++e) hand[e].selected = 0;
        hand[i].selected = 1;
      } else {
        hand[i].selected = 0;
      }
      view.DrawSeatHand(game.HandShown(game.ownSeat));
      // A raised card that goes neither alone nor with the joker says why.
      if (hand[i].selected && !game.MoveFits({Move::Play, c, 0})) {
        const bool jokerPlay =
            game.MoveFits({Move::Joker, c, TestPlay(game.OnTable, c, JokerCode)});
        if (!jokerPlay) ExplainRefusal(c, false);
      }
      return;
    }
    // The joker goes with the raised card, standing for the card next to it;
    // there is no such move while the player holds that card.
    const std::vector<Move> moves = game.LegalMoves();
    for (int e = 0; e < hand.count; ++e) {
      if (!hand[e].selected) continue;
      const auto joker = std::find_if(moves.begin(), moves.end(), [&](const Move& m) {
        return m.kind == Move::Joker && m.card == hand[e].card;
      });
      if (joker == moves.end()) {
        ExplainRefusal(hand[e].card, true);
        // This raised card has no joker move; another raised card, if there is one, still gets its
        // chance.
        continue;
      }
      SendMove(*joker);
      RefreshOwnHand();
      return;
    }
    // The joker was clicked with no card raised, so the explanation is about the joker itself.
    if (std::none_of(hand.entries.begin(), hand.entries.begin() + hand.count,
                     [](const CardEntry& e) { return e.selected != 0; }))
      ExplainRefusal(c, true);
    return;
  }
  const Move play{Move::Play, c, 0};
  // A card that is not raised is ignored here, so a stray click with the other button plays
  // nothing.
  if (hand[i].selected && game.MoveFits(play)) {
    SendMove(play);
    RefreshOwnHand();
  } else if (hand[i].selected) {
    ExplainRefusal(c, false);
  }
}

// Sends the move to the host and notes in moveSent that one is on its way. The hand is not changed
// here. The client must exist; AutoMoveDue tests for it itself.
void TForm1::SendMove(const Move& move) {
  client->SendToHost(line::ForMove(move));
  game.local.moveSent = 1;
}

// Lets someone who watches choose whose seat is shown as the local one. The clicked seat becomes
// ownSeat, the screen positions of all seats are worked out anew, and each seat is drawn again at
// its new place.
void TForm1::Image3Click(int position) {
  // Not while a line is still being shown: its steps hold the old positions.
  if (!game.gameRunning || game.isPlayer || game.local.moveSent || !game.players || view.busy())
    return;
  CardPlayer& ps = *game.players;
  const int n = ps.count;
  if (position < 0 || position >= n) return;
  int seat = -1;
  for (int i = 0; i < n; ++i) {
    if (ps[i].position == position) seat = i;
  }
  if (seat < 0) return;
  game.ownSeat = seat;

  struct Rank {
    QString text;
    bool shown = false;
  };
  // Rank labels belong to screen positions, not to seats. Their text and visibility are therefore
  // saved by seat while the old positions still hold, and put back at the new ones in the loop
  // below.
  std::array<Rank, MaxSeats> kept;
  for (int i = 0; i < n; ++i) {
    const int p = ps[i].position;
    if (p < 0 || p >= MaxSeats) continue;
    QLabel* l = seats.rankLabels[static_cast<size_t>(p)];
    // isHidden tells whether the label itself was hidden; isVisible would also be false whenever
    // the window is not on screen.
    kept[static_cast<size_t>(i)] = {l->text(), !l->isHidden()};
  }
  for (int i = 0; i < n; ++i) {
    type_player& s = ps[i];
    // Asked after ownSeat has changed, and after the labels were saved under the old position.
    s.position = game.PositionOf(i);
    const auto p = static_cast<size_t>(s.position);
    view.SetSeatName(s.position, s.name);
    view.SetSeatScore(s.position, ScoreText(s.score));
    QLabel* l = seats.rankLabels[p];
    l->setText(kept[static_cast<size_t>(i)].text);
    l->setVisible(kept[static_cast<size_t>(i)].shown);
    view.SetTurnHighlight(s.position, i == game.turn);
    // Each seat has three tokens, one of which goes with each pass: after 1 pass 2 are drawn.
    view.DrawPassTokens(s.position, 3 - s.passes);
    seats.seatPanels[p]->repaint();
    view.DrawSeatHand(game.HandShown(i));
  }
}

// Returns true when the key was used up by sending the line. With an empty field, without a
// connection or for any other key it returns false, and the line edit handles the key as usual.
bool TForm1::Edit6KeyPress(int key) {
  if (Edit6->text().isEmpty() || !Client().connected()) return false;
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Chat travels as Shift-JIS; characters it lacks are replaced, and their number is kept for the
  // notice below.
  const SjisText text = ToSjis(Edit6->text());
  const std::string shown = client->SendChat(text.bytes);
  Edit6->clear();
  if (text.replaced > 0) {
    AppendChatText(tr("※ Shift-JIS にない文字 %1 字を〓にして送りました").arg(text.replaced));
  }
  // The line shown is the handle, "> " and the text. A handle of 5 bytes and a text of 100 should
  // give 107; anything shorter means that the end was cut. The sizes are bytes, so a Japanese
  // character counts for two.
  if (shown.size() < client->ownHandle().size() + 2 + text.bytes.size()) {
    AppendChatText(tr("※ 長すぎるため、送れる長さまでで切りました"));
  }
  return true;
}

void TForm1::AppendChatLine(std::string_view sjis) {
  AppendChatText(FromSjis(sjis));
}

void TForm1::AppendChatText(const QString& text) {
  // One log line per text: a line break (or any control character) from a
  // host that does not clean chat must not make two, nor move the cursor.
  QString line = text;
  for (QChar& c : line) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
  }
  RichEdit1->appendPlainText(line);
  QScrollBar* bar = RichEdit1->verticalScrollBar();
  // Follows the newest line, even if the user had scrolled back.
  bar->setValue(bar->maximum());
}

// ---------------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* e) {
  if (GameAtStake() && !Confirm(Question::CloseWindow)) {
    // Without ignoring the event Qt would close the window in spite of the answer.
    e->ignore();
    return;
  }
  // What is still to be shown is dropped, a line waiting for it is let go,
  // and the lines that arrive until the window goes are applied unseen.
  mainThread.StopShowing();
  QMainWindow::closeEvent(e);
}

// Sees the events of the chat input, of the window itself until the cards are drawn, and whatever
// HandControlEvent claims. Returning true stops an event from going further.
bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  if (HandControlEvent(watched, e)) return true;
  if (watched == this && e->type() == QEvent::Paint && drawAfterPaint_) {
    drawAfterPaint_ = false;
    // A timer of zero runs after the paint event has been finished, so the window is on screen
    // before the slow drawing begins. Clearing the flag makes this happen once.
    QTimer::singleShot(0, this, [this] { EnsureCreated(); });
  }
  if (watched == Edit6) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (Edit6KeyPress(k->key())) return true;
    } else if (e->type() == QEvent::ShortcutOverride) {
      // Let the menu's Ctrl shortcuts through instead of the edit's own keys.
      auto* k = static_cast<QKeyEvent*>(e);
      const QKeySequence seq(k->keyCombination());
      for (QAction* a : {MENU_DISCONNECT, MENU_EXIT, MENU_STOP}) {
        // Keeping this event from the line edit stops it from claiming the key, so the menu's
        // shortcut fires. A disabled command does not count: without a connection Ctrl+X still
        // cuts text in the input.
        if (a->isEnabled() && a->shortcut() == seq) return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Telling the game: the event log, the turn cue, the questions

namespace {

const QColor kEventColour(255, 224, 96);

QString S(std::string_view sjis) {
  return FromSjis(sjis);
}

// The suit comes first, as in ♥7. A code that is no ordinary card is taken for the joker before
// the two tables are indexed.
QString CardName(int code) {
  if (!IsCard(code)) return TForm1::tr("ジョーカー");
  static const char* const suits[] = {"♣", "♦", "♥", "♠"};
  static const char* const ranks[] = {"A", "2", "3",  "4", "5", "6", "7",
                                      "8", "9", "10", "J", "Q", "K"};
  return U(suits[SuitOf(code)]) + U(ranks[RankOf(code)]);
}

QString Points(int points) {
  // The sign is always written: 5 gives "+5", 0 gives "+0" and -3 gives "-3".
  return QString::asprintf("%+d", points);
}

QString Place(int rank) {
  return RankName(rank);
}

// One line with all seats of a result, best rank first. The pointers refer into result, which
// outlives this call, and spare copying the seats.
QString Standing(const GameResult& result) {
  std::vector<const SeatResult*> order;
  for (const SeatResult& s : result.seats) order.push_back(&s);
  // Ranked seats by rank, then the rest in seat order.
  std::stable_sort(order.begin(), order.end(), [](const SeatResult* a, const SeatResult* b) {
    // Rank 0 means no rank and is moved behind every real one. Ranks 2, 0, 1 in seat order come
    // out as 1, 2, 0, and the stable sort leaves several unranked seats in seat order.
    return (a->rank == 0 ? MaxSeats + 1 : a->rank) < (b->rank == 0 ? MaxSeats + 1 : b->rank);
  });
  QStringList parts;
  for (const SeatResult* s : order) {
    const QString place = s->rank > 0 ? Place(s->rank) + U(" ") : QString();
    parts << TForm1::tr("%1%2 %3（計 %4）")
                 .arg(place, S(s->handle), Points(s->points()))
                 .arg(s->total);
  }
  return parts.join(TForm1::tr("、"));
}

// The sentence for the log, or an empty text for a turn, which TellEvent shows in the status bar
// instead.
QString EventText(const GameEvent& e) {
  const QString who = S(e.name);
  switch (e.kind) {
    case GameEvent::GameStarted: {
      QStringList names;
      for (const SeatResult& s : e.result.seats) names << S(s.handle);
      return TForm1::tr("ゲーム開始　席順: %1（最初は %2）").arg(names.join(U(" → ")), who);
    }
    case GameEvent::Turn:
      return QString();
    case GameEvent::Pass:
      // No tokens left means that the player is still in the game but goes out with the next pass,
      // so the line says so.
      if (e.tokensLeft == 0) return TForm1::tr("%1 がパス（残り 0 回、次のパスで失格）").arg(who);
      return TForm1::tr("%1 がパス（残り %2 回）").arg(who).arg(e.tokensLeft);
    case GameEvent::Joker:
      // One arg call with all the texts replaces the markers in a single pass, so a "%1" inside a
      // player's name is left as it is.
      return TForm1::tr("%1 がジョーカーで %2 を出し、%3 の %4 を出させました")
          .arg(who, CardName(e.card), S(e.otherName), CardName(e.forced));
    case GameEvent::Finished:
      if (e.lastLeft)
        return TForm1::tr("%1 が最後に残り %2（%3 点）").arg(who, Place(e.rank), Points(e.points));
      return TForm1::tr("%1 があがり %2（%3 点）").arg(who, Place(e.rank), Points(e.points));
    case GameEvent::Eliminated:
      return TForm1::tr("%1 は 4 回目のパスで失格 %2（%3 点）")
          .arg(who, Place(e.rank), Points(e.points));
    case GameEvent::GameEnded:
      return (e.result.stopped ? TForm1::tr("ゲームは中止されました: %1")
                               : TForm1::tr("ゲーム終了: %1"))
          .arg(Standing(e.result));
    case GameEvent::StandIn:
      if (e.returned)
        return TForm1::tr("%1 が席に戻りました（%2の代わりは終わりです）").arg(S(e.otherName), who);
      if (e.gaveBack) return TForm1::tr("%1 の席の%2が退席しました").arg(S(e.otherName), who);
      return TForm1::tr("%1 が %2 の席に代わりに着きました").arg(who, S(e.otherName));
  }
  return QString();
}

}  // namespace

QString TForm1::EventMark() {
  return U("◆ ");
}

void TForm1::OnGameEvent(const GameEvent& event) {
  // A step like the drawing around it: a pass is told when its token burns.
  mainThread.Show([this, event] { TellEvent(event); });
}

void TForm1::TellEvent(const GameEvent& e) {
  if (e.kind == GameEvent::Turn) {
    SetTurnStatus(e.own ? tr("あなたの番です") : tr("%1 の番です").arg(S(e.name)));
    return;
  }
  AppendEventLine(EventText(e));
  if (e.kind == GameEvent::GameEnded) {
    SetTurnStatus(QString());
    // Results collect over the session and are cleared when the next connection succeeds.
    sessionGames_.push_back(e.result);
    // After the line's handler: the host's copy has then released its game
    // and can start the next.
    QTimer::singleShot(0, this, [this] {
      if (dialogs.gameEnded) dialogs.gameEnded();
    });
  }
}

// Like AppendChatText, but in colour. That needs a text cursor with a character format, where
// appendPlainText would take the plain one.
void TForm1::AppendEventLine(const QString& text) {
  QString line = EventMark() + text;
  // A line break in a name would otherwise split the event into two log lines.
  line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  QTextCursor at(RichEdit1->document());
  at.movePosition(QTextCursor::End);
  QTextCharFormat plain;
  QTextCharFormat marked;
  marked.setForeground(kEventColour);
  at.insertBlock(at.blockFormat(), plain);
  at.insertText(line, marked);
  // The next chat line starts plain again.
  at.setCharFormat(plain);
  QScrollBar* bar = RichEdit1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TForm1::SetTurnStatus(const QString& text) {
  if (TurnStatus) TurnStatus->setText(text);
}

// On entering, everyone already present is reported one by one. These handles are collected until
// the own one arrives, and then told in one line: two others and oneself make a single entry for 3
// people. After that each newcomer gets a line.
void TForm1::UserJoined(std::string_view handle) {
  if (listedIn_) {
    AppendEventLine(tr("%1 が入室しました").arg(S(handle)));
    return;
  }
  alreadyHere_.emplace_back(handle);
  if (!client || handle != client->ownHandle()) return;
  listedIn_ = true;
  QStringList names;
  for (const std::string& h : alreadyHere_) names << S(h);
  alreadyHere_.clear();
  AppendEventLine(tr("入室しました（%1 人: %2）").arg(names.size()).arg(names.join(tr("、"))));
}

void TForm1::UserLeft(std::string_view handle) {
  AppendEventLine(tr("%1 が退室しました").arg(S(handle)));
}

// True when leaving now would spoil a game: this copy plays in it, or it hosts one, even as a mere
// watcher. Watching someone else's game does not count.
bool TForm1::GameAtStake() const {
  if (!client || !client->connected()) return false;
  return (game.gameRunning && game.isPlayer) || client->menuState() == MenuState::HostGame;
}

// Asks before a step that cannot be taken back, and returns true to go ahead. Each question has
// its own switch in confirmSettings; one that is switched off answers yes at once.
bool TForm1::Confirm(Question question) {
  // Points to the setting that belongs to the question, so that reading it here and switching it
  // off below use the same field.
  bool ConfirmSettings::*ask = nullptr;
  QString text;
  const bool forAll = client && client->isHost();
  switch (question) {
    case Question::FourthPass:
      ask = &ConfirmSettings::fourthPass;
      text = tr("このパスで失格になります。パスしますか？");
      break;
    case Question::CloseWindow:
      ask = &ConfirmSettings::closeWindow;
      text = forAll ? tr("ゲームの途中です。ウィンドウを閉じると、全員のゲームが終わります。"
                         "閉じますか？")
                    : tr("ゲームの途中です。ウィンドウを閉じると、あなたはゲームから抜けます。"
                         "閉じますか？");
      break;
    case Question::Disconnect:
      ask = &ConfirmSettings::disconnect;
      text = forAll
                 ? tr("ゲームの途中です。切断すると、全員のゲームが終わります。切断しますか？")
                 : tr("ゲームの途中です。切断すると、あなたはゲームから抜けます。切断しますか？");
      break;
    case Question::StopGame:
      ask = &ConfirmSettings::stopGame;
      text = tr("ゲームを終了すると、全員のゲームがここで終わります。終了しますか？");
      break;
  }
  if (!(confirmSettings.*ask)) return true;
  // A second question can come up because events are handled while the first is open. It counts as
  // a no, so the second step is not taken.
  if (asking_) return false;  // one question at a time
  QMessageBox box(QMessageBox::Question, tr("カルネ"), QString(),
                  QMessageBox::Yes | QMessageBox::No, this);
  SetPhraseText(box, text);
  box.setObjectName(QStringLiteral("Confirm"));
  // Pressing Enter without reading keeps the game going.
  box.setDefaultButton(QMessageBox::No);
  auto* dontAsk = new QCheckBox(tr("次回から確認しない"));
  dontAsk->setObjectName(QStringLiteral("DontAskAgain"));
  box.setCheckBox(dontAsk);
  // A user command, so a modal loop is allowed here; lines keep being
  // applied meanwhile and every caller looks at the state again afterwards.
  asking_ = true;
  const int answer = box.exec();
  asking_ = false;
  if (answer != QMessageBox::Yes) return false;
  // Ticked and answered yes: the step is taken without asking from now on.
  if (dontAsk->isChecked()) {
    // A tick together with No is ignored; otherwise the next time would silently do what was just
    // refused.
    confirmSettings.*ask = false;
    if (dialogs.confirmSettingsChanged) dialogs.confirmSettingsChanged(confirmSettings);
  }
  return true;
}

void TForm1::BuildConfirmMenu(QMenu* options) {
  // Where a question turned off by its check box can be turned on again.
  QMenu* menu = options->addMenu(tr("確認"));
  menu->setObjectName(QStringLiteral("MENU_CONFIRM"));
  menu->setFont(font());
  const struct {
    const char* name;
    const char* caption;
    bool ConfirmSettings::*field;
  } items[] = {
      {"MENU_CONFIRM_PASS", QT_TR_NOOP("失格になるパスの前"), &ConfirmSettings::fourthPass},
      {"MENU_CONFIRM_CLOSE", QT_TR_NOOP("ゲーム中にウィンドウを閉じる前"),
       &ConfirmSettings::closeWindow},
      {"MENU_CONFIRM_DISCONNECT", QT_TR_NOOP("ゲーム中に切断する前"), &ConfirmSettings::disconnect},
      {"MENU_CONFIRM_STOP", QT_TR_NOOP("ゲームを終了する前"), &ConfirmSettings::stopGame}};
  for (const auto& it : items) {
    QAction* a = menu->addAction(tr(it.caption));
    a->setObjectName(QString::fromLatin1(it.name));
    a->setCheckable(true);
    // Copied into a local so that the lambdas below own it; the table itself ends with this
    // function.
    const auto field = it.field;
    a->setChecked(confirmSettings.*field);
    connect(a, &QAction::toggled, this, [this, field](bool on) {
      // When the menu refreshes its marks, the setting already has the new value, so this returns
      // early and nothing is reported as a change.
      if (confirmSettings.*field == on) return;
      confirmSettings.*field = on;
      if (dialogs.confirmSettingsChanged) dialogs.confirmSettingsChanged(confirmSettings);
    });
    // Confirm can switch a question off at any time, so the marks are read again each time the
    // menu opens.
    connect(menu, &QMenu::aboutToShow, a,
            [this, a, field] { a->setChecked(confirmSettings.*field); });
  }
}

// ---------------------------------------------------------------------------
// The language

void TForm1::BuildLanguageMenu(QMenu* options) {
  // Named in English too, so that whoever cannot read Japanese finds it.
  QMenu* menu = options->addMenu(tr("言語 (Language)"));
  menu->setObjectName(QStringLiteral("MENU_LANGUAGE"));
  menu->setFont(font());
  // An exclusive group: choosing one language takes the mark from the other.
  auto* group = new QActionGroup(menu);
  // Each language by its own name, so that whoever cannot read the other finds it.
  const auto add = [&](const char* name, const char* caption, Language language) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setActionGroup(group);
    connect(a, &QAction::triggered, this, [this, language] { MENU_LANGUAGEClick(language); });
    return a;
  };
  MENU_LANGUAGE_JA = add("MENU_LANGUAGE_JA", "日本語", Language::Japanese);
  MENU_LANGUAGE_EN = add("MENU_LANGUAGE_EN", "English", Language::English);
  MENU_LANGUAGE_JA->setChecked(true);
}

void TForm1::SetLanguage(Language inEffect) {
  // Kept so that MENU_LANGUAGEClick can tell a real change from choosing the language already in
  // use.
  languageInEffect_ = inEffect;
  (inEffect == Language::English ? MENU_LANGUAGE_EN : MENU_LANGUAGE_JA)->setChecked(true);
}

void TForm1::MENU_LANGUAGEClick(Language language) {
  (language == Language::English ? MENU_LANGUAGE_EN : MENU_LANGUAGE_JA)->setChecked(true);
  // An empty result means that the choice was stored; otherwise it names the file that could not
  // be written. Without a hook nothing is stored and no error arises.
  const std::string failed = saveLanguage ? saveLanguage(language) : std::string();
  if (!failed.empty()) {
    ShowEndMessage(CannotCreateFileMessage(failed));
    return;
  }
  // The choice is stored but nothing will look different at the next start, so there is nothing to
  // announce.
  if (language == languageInEffect_) return;
  // Said in the language chosen, which is the one its reader reads.
  const bool english = language == Language::English;
  // These texts bypass tr, which would give them in the language now in effect instead of the one
  // just chosen.
  const QString text = english ? QStringLiteral("Karune will be in English from its next start.")
                               : QString::fromUtf8("次回の起動から日本語で表示します。");
  if (endMessage_) endMessage_->close();
  auto* box = new QMessageBox(QMessageBox::Information,
                              english ? QStringLiteral("Karune") : QString::fromUtf8("カルネ"),
                              text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("LanguageMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  endMessage_ = box;
  box->show();
}

void TForm1::SetStandInSettings(const StandInSettings& settings) {
  standInSettings_ = settings;
  // Settings may arrive before or after the menu is built; ShowStandInChoice does nothing without
  // one, and BuildStandInMenu calls it again at its end.
  ShowStandInChoice();
}

void TForm1::BuildStandInMenu(QMenu* options) {
  // The host's grace before a computer player takes a missing player's
  // seat; a host started from now on uses it.
  MENU_STANDIN = options->addMenu(tr("代打ち"));
  QMenu* menu = MENU_STANDIN;
  menu->setObjectName(QStringLiteral("MENU_STANDIN"));
  menu->setFont(font());
  menu->setToolTipsVisible(true);
  menu->setToolTip(
      tr("ゲーム中に対戦者の接続が切れたとき、コンピューターが代わりに打つまでの時間"
         "（次にホストを始めたときから）"));
  auto* group = new QActionGroup(menu);
  const auto add = [this, menu, group](const QString& caption, const QString& name,
                                       StandInSettings value) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, value] {
      // Choosing the item that is already in effect reports no change.
      if (standInSettings_ == value) return;
      standInSettings_ = value;
      if (dialogs.standInSettingsChanged) dialogs.standInSettingsChanged(value);
    });
  };
  add(tr("しない（ゲームは待ちます）"), U("MENU_STANDIN_OFF"), {false, StandInSettings{}.seconds});
  add(tr("すぐに"), U("MENU_STANDIN_0"), {true, 0});
  // The number of seconds is part of the object name, as in MENU_STANDIN_20. ShowStandInChoice
  // finds the item for a setting by that name, so both must build it alike.
  for (int seconds : {10, 20, 60})
    add(tr("%1 秒後").arg(seconds), U("MENU_STANDIN_%1").arg(seconds), {true, seconds});
  ShowStandInChoice();
}

// Marks the item that matches the setting. With 20 seconds that is MENU_STANDIN_20; with 45, which
// has no item, an extra one reading 45 秒後 is shown and marked.
void TForm1::ShowStandInChoice() {
  if (!MENU_STANDIN) return;
  const QString name = standInSettings_.on ? U("MENU_STANDIN_%1").arg(standInSettings_.seconds)
                                           : U("MENU_STANDIN_OFF");
  QAction* other = nullptr;
  bool named = false;
  for (QAction* a : MENU_STANDIN->actions()) {
    if (a->objectName() == U("MENU_STANDIN_OTHER")) {
      other = a;
      // The extra item is left out of the comparison, so a value that has its own item is never
      // matched by it.
      continue;
    }
    a->setChecked(a->objectName() == name);
    named = named || a->objectName() == name;
  }
  // A value from the file that no item names gets an item of its own.
  if (named) {
    // Hidden rather than deleted, so it can be used again for another unlisted value.
    if (other) other->setVisible(false);
    return;
  }
  if (!other) {
    other = MENU_STANDIN->addAction(QString());
    other->setObjectName(U("MENU_STANDIN_OTHER"));
    other->setCheckable(true);
    // Joins the group of the other items, so that choosing one of them takes the mark from this
    // one.
    MENU_STANDIN->actions().front()->actionGroup()->addAction(other);
  }
  other->setText(tr("%1 秒後").arg(standInSettings_.seconds));
  other->setVisible(true);
  other->setChecked(true);
}

}  // namespace karune
