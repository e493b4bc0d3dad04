#include "table/Mainunit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "net/Catalogue.h"
#include "table/QtText.h"
#include "table/Resources.h"

namespace karune {

namespace {

// The window's content below the title bar at its designed size (the menu
// included), and the smallest height; the width never changes.
constexpr int kClientWidth = 632;
constexpr int kDesignHeight = 433;
constexpr int kMinHeight = 413;
constexpr int kUpperHeight = 293;

const QColor kGreen(0, 128, 0);
const QColor kRankRed(255, 0, 0);

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

std::string ScoreText(int score) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%9d", score);
  return buf;
}

// The font before the text: each lays the text out again, and a field's
// first layout in a new font is a good part of the window's start-up.
QLineEdit* DisplayField(QWidget* parent, int x, int y, int w, int h, const QString& text,
                        const QFont* font = nullptr) {
  auto* f = new QLineEdit(parent);
  if (font != nullptr) f->setFont(*font);
  f->setText(text);
  f->setGeometry(x, y, w, h);
  f->setEnabled(false);
  f->setTextMargins(0, 0, 0, 0);
  f->setCursorPosition(0);
  SetFieldHighlight(f, false);
  return f;
}

// The menu bar's overflow button (never seen at this window's width) takes
// its icon from the style, which decodes it from pictures at every size:
// a millisecond of the start. This one is drawn only if it ever shows.
class ChevronIcon : public QIconEngine {
 public:
  void paint(QPainter* p, const QRect& r, QIcon::Mode, QIcon::State) override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    const int h = r.height() / 3, w = r.width() / 5;
    for (int k = 0; k < 2; ++k) {
      const int x = r.center().x() - w + k * w;
      p->drawPolyline(
          QPolygon({QPoint(x - w / 2, r.center().y() - h / 2), QPoint(x + w / 2, r.center().y()),
                    QPoint(x - w / 2, r.center().y() + h / 2)}));
    }
    p->restore();
  }
  QIconEngine* clone() const override { return new ChevronIcon; }
};

// One-pixel lines as rectangles: QPainter's line drawing costs several times
// as much, and the window draws some two hundred edge lines at its start.
void HLine(QPainter* p, int x1, int x2, int y, const QColor& c) {
  p->fillRect(x1, y, x2 - x1 + 1, 1, c);
}
void VLine(QPainter* p, int x, int y1, int y2, const QColor& c) {
  p->fillRect(x, y1, 1, y2 - y1 + 1, c);
}

// A classic two-pixel edge: the outer ring, then the inner one, each in one
// colour above and left and another below and right.
struct Edge {
  QPalette::ColorRole outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
};
constexpr Edge kSunken{QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Midlight};
constexpr Edge kRaised{QPalette::Light, QPalette::Midlight, QPalette::Shadow, QPalette::Dark};

void DrawEdge(QPainter* p, const QRect& r, const QPalette& pal, const Edge& e) {
  const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  for (int i = 0; i < 2; ++i) {
    const QColor topLeft = pal.color(i == 0 ? e.outerTopLeft : e.innerTopLeft);
    const QColor bottomRight = pal.color(i == 0 ? e.outerBottomRight : e.innerBottomRight);
    HLine(p, l + i, rt - 1 - i, t + i, topLeft);
    VLine(p, l + i, t + i, b - 1 - i, topLeft);
    HLine(p, l + i, rt - i, b - i, bottomRight);
    VLine(p, rt - i, t + i, b - i, bottomRight);
  }
}

class WindowStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton) return QIcon(new ChevronIcon);
    return QProxyStyle::standardIcon(which, option, widget);
  }
  // Edit fields and buttons keep the classic edges of the window's panels.
  // The base style's rounded, smoothed and shaded ones also took a fifth of
  // the first paint.
  void drawPrimitive(PrimitiveElement which, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (frame != nullptr && frame->lineWidth > 0 &&
        (which == PE_PanelLineEdit || which == PE_FrameLineEdit)) {
      if (which == PE_PanelLineEdit)
        p->fillRect(option->rect.adjusted(2, 2, -2, -2), option->palette.base());
      DrawEdge(p, option->rect, option->palette, kSunken);
      return;
    }
    if (which == PE_PanelButtonCommand) {
      QRect r = option->rect;
      p->fillRect(r, option->palette.button());
      const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
      if (button != nullptr && (button->features & QStyleOptionButton::DefaultButton) != 0) {
        p->setPen(option->palette.color(QPalette::Shadow));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
      }
      DrawEdge(p, r, option->palette,
               (option->state & (State_Sunken | State_On)) != 0 ? kSunken : kRaised);
      return;
    }
    QProxyStyle::drawPrimitive(which, option, p, widget);
  }
};

// Once per program, before the first control: changing the style later
// would polish every control again.
void UseWindowStyle() {
  if (dynamic_cast<WindowStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new WindowStyle(QApplication::style()->name()));
}

QLabel* RankLabel(QWidget* parent, int x, int y) {
  auto* l = new QLabel(U("優勝"), parent);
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

BevelPanel::BevelPanel(QWidget* parent, Bevel bevel, QColor color)
    : QWidget(parent), bevel_(bevel) {
  if (color.isValid()) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
  }
  setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent*) {
  if (bevel_ == NoBevel) return;
  QPainter p(this);
  const int width = bevel_ == InnerLowered2 ? 2 : 1;
  const QColor dark = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  const int w = this->width(), h = this->height();
  for (int i = 0; i < width; ++i) {
    HLine(&p, i, w - 1 - i, i, dark);
    VLine(&p, i, i, h - 1 - i, dark);
    HLine(&p, i + 1, w - 1 - i, h - 1 - i, light);
    VLine(&p, w - 1 - i, i + 1, h - 1 - i, light);
  }
}

// ---------------------------------------------------------------------------

TForm1::TForm1(std::unique_ptr<CardsDLL> cardSet, QWidget* parent)
    : QMainWindow(parent), cards(std::move(cardSet)), view(seats, mainThread), game(view) {
  FormCreate();
}

TForm1::~TForm1() {
  // Nothing more is shown and no line is handed over any more; the
  // connection then ends on the work its threads post, which must find the
  // game and the images in place.
  mainThread.Close();
  client.reset();
  FormClose();
}

void TForm1::FormCreate() {
  UseWindowStyle();
  setWindowTitle(U("カルネ"));
  setFont(ProportionalFont(15));
  BuildControls();
  BuildMenu();

  const auto bitmap = [](const char* name) {
    return ProgramBitmap(QString::fromLatin1(name)).convertToFormat(QImage::Format_RGB32);
  };
  tokenBitmaps.match = bitmap("MATCH");
  tokenBitmaps.matchS = bitmap("MATCHS");
  tokenBitmaps.fire = bitmap("FIRE");
  registry = std::make_unique<UserCTL>();
  soundSettings = DefaultSoundSettings(SoundFileDirectory());
  cues.settings = [this] { return soundSettings; };
  ApplyMenuState(MenuState::NotConnected);
  if (cards) {
    EnsureCreated();
  } else {
    // Drawing the card set is a good part of the start-up, and no card shows
    // before a game: it is drawn right after the window's first paint, or as
    // soon as a command needs it.
    drawAfterPaint_ = true;
    installEventFilter(this);
  }
}

void TForm1::EnsureCreated() {
  if (client) return;
  if (!cards) cards = std::make_unique<CardsDLL>();
  view.Bind(cards.get(), &tokenBitmaps, &cues);
  client =
      std::make_unique<ClientConnection>(mainThread, game, *registry, *this, cards->deckSource);
}

CardsDLL& TForm1::CardSet() {
  EnsureCreated();
  return *cards;
}

ClientConnection& TForm1::Client() {
  EnsureCreated();
  return *client;
}

void TForm1::FormClose() {
  registry.reset();
  view.Bind(nullptr, nullptr, nullptr);
  cards.reset();
  tokenBitmaps = {};
}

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
  for (int p = 1; p <= 5; ++p) {
    const auto i = static_cast<size_t>(p - 1);
    BevelPanel* panel = new BevelPanel(Panel8, BevelPanel::InnerLowered2, kGreen);
    panel->setGeometry(360, 4 + 52 * (p - 1), 269, 49);
    *panels[i] = panel;
    *names[i] = DisplayField(panel, 4, 4, 77, 18, U("Player") + QString::number(p));
    *scores[i] = DisplayField(panel, 28, 24, 53, 15, U("         0"), &scoreFont);
    ImageView* hand = new ImageView(panel, 84, 4, SmallHandWidth, SmallHandHeight);
    hand->tag = p;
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

  Button1 = new QPushButton(U("パス"), Panel8);
  Button1->setGeometry(360, 264, 69, 25);
  Button2 = new QPushButton(U("カード整列"), Panel8);
  Button2->setGeometry(432, 264, 77, 25);
  Button3 = new QPushButton(U("カード模様変更"), Panel8);
  Button3->setGeometry(512, 264, 117, 25);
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
  RichEdit1->setMaximumBlockCount(static_cast<int>(ChatLogLines));
  RichEdit1->setFocusPolicy(Qt::ClickFocus);
  {
    QPalette pal = RichEdit1->palette();
    pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::Text));
    pal.setColor(QPalette::Text, Qt::white);
    RichEdit1->setPalette(pal);
  }
  RichEdit1->setPlainText(U("<<< カルネ Ver 1.00 >>>"));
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
  const int widths[] = {140, 140, 50};
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    auto* l = new QLabel(StatusBar1);
    l->setFixedWidth(widths[i]);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(l);
    StatusPanels[i] = l;
  }
  setStatusBar(StatusBar1);

  seats.handImages = {Image2, Image3, Image4, Image5, Image6, Image7};
  seats.tokenImages = {Image8, Image9, Image10, Image11, Image12, Image13};
  seats.nameFields = {Edit7, Edit1, Edit2, Edit3, Edit4, Edit5};
  seats.scoreFields = {Edit8, Edit9, Edit10, Edit11, Edit12, Edit13};
  seats.rankLabels = {Label1, Label2, Label3, Label4, Label5, Label6};
  seats.seatPanels = {Panel7, Panel2, Panel3, Panel4, Panel5, Panel6};
  seats.tableImage = Image1;
  seats.statusPanels = StatusPanels;

  setMinimumSize(kClientWidth, kMinHeight);
  setMaximumWidth(kClientWidth);
  resize(kClientWidth, kDesignHeight);
  move(271, 101);
  Edit6->setFocus();
}

void TForm1::BuildMenu() {
  QMenuBar* bar = menuBar();
  const QFont font = this->font();
  const auto item = [this](QMenu* menu, const char* caption, QKeySequence key,
                           void (TForm1::*handler)()) {
    QAction* a = menu->addAction(U(caption));
    if (!key.isEmpty()) a->setShortcut(key);
    // The menu's keys win over the chat input, as the window's own commands.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  QMenu* file = bar->addMenu(U("ファイル"));
  file->setFont(font);
  MENU_CONNECT = item(file, "接続", QKeySequence(Qt::Key_F11), &TForm1::MENU_CONNECTClick);
  MENU_DISCONNECT =
      item(file, "切断", QKeySequence(Qt::CTRL | Qt::Key_X), &TForm1::MENU_DISCONNECTClick);
  MENU_EXIT = item(file, "終了", QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::MENU_EXITClick);
  QMenu* gameMenu = bar->addMenu(U("ゲーム"));
  gameMenu->setFont(font);
  MENU_START = item(gameMenu, "開始", QKeySequence(Qt::Key_F3), &TForm1::MENU_STARTClick);
  MENU_SCORE = item(gameMenu, "得点", QKeySequence(Qt::Key_F4), &TForm1::MENU_SCOREClick);
  MENU_STOP = item(gameMenu, "終了", QKeySequence(Qt::CTRL | Qt::Key_E), &TForm1::MENU_STOPClick);
  QMenu* options = bar->addMenu(U("オプション"));
  options->setFont(font);
  MENU_SOUND = item(options, "サウンド", QKeySequence(Qt::Key_F5), &TForm1::MENU_SOUNDClick);
  QMenu* help = bar->addMenu(U("ヘルプ"));
  help->setFont(font);
  MENU_RULE = item(help, "ルール", QKeySequence(Qt::Key_F6), &TForm1::MENU_RULEClick);
  MENU_WEB = item(help, "ＷＥＢページ", QKeySequence(), &TForm1::MENU_WEBClick);
  About1 = item(help, "バージョン情報", QKeySequence(Qt::Key_F1), &TForm1::About1Click);
}

// ---------------------------------------------------------------------------
// Connection and menus

int TForm1::StartConnection(const ConnectSettings& settings, std::string& error) {
  return Client().StartConnection(settings, error);
}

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
  MENU_CONNECT->setEnabled(r.connect);
  MENU_DISCONNECT->setEnabled(r.disconnect);
  MENU_START->setEnabled(r.start);
  MENU_STOP->setEnabled(r.stop);
  MENU_SCORE->setEnabled(r.score);
}

void TForm1::MenuStateChanged(MenuState state) {
  ApplyMenuState(state);
}

void TForm1::SetStatusText(int panel, std::string_view text) {
  view.SetStatusText(panel, text);
}

void TForm1::UserListChanged() {
  ListBox1->clear();
  if (!client) return;
  for (const std::string& u : client->lobby().users) {
    auto* it = new QListWidgetItem(FromSjis(u), ListBox1);
    it->setSizeHint(QSize(0, 15));
  }
}

void TForm1::ChatLineAdded(std::string_view text) {
  AppendChatLine(text);
}

void TForm1::ScoreListChanged() {
  if (dialogs.scoresChanged) dialogs.scoresChanged();
}

void TForm1::GameLineApplied(char kind) {
  if (afterGameLine) afterGameLine(kind);
}

void TForm1::ConnectionEnded() {
  if (dialogs.connectionEnded) dialogs.connectionEnded();
}

void TForm1::MENU_CONNECTClick() {
  if (dialogs.connect) dialogs.connect();
}

void TForm1::MENU_DISCONNECTClick() {
  if (Client().connected()) client->Disconnect();
}

void TForm1::MENU_EXITClick() {
  close();
}

void TForm1::MENU_STARTClick() {
  EnsureCreated();
  if (!client->isHost() || client->menuState() != MenuState::HostIdle) return;
  if (dialogs.selectPlayers) {
    client->SetMenuState(MenuState::HostSelecting);
    dialogs.selectPlayers();
    return;
  }
  const std::vector<std::string>& users = client->lobby().users;
  if (users.size() < MinSeats) return;
  const size_t n = std::min(users.size(), static_cast<size_t>(MaxSeats));
  client->StartGame(std::vector<std::string>(users.begin(), users.begin() + static_cast<long>(n)));
}

void TForm1::MENU_SCOREClick() {
  if (!Client().connected()) return;
  client->SendToHost(line::ScoreQuery());
  if (dialogs.scores) dialogs.scores();
}

void TForm1::MENU_STOPClick() {
  Client().SendToHost(line::End());
}

void TForm1::MENU_SOUNDClick() {
  if (dialogs.sound) dialogs.sound();
}

void TForm1::MENU_RULEClick() {
  if (dialogs.rules) dialogs.rules();
}

void TForm1::MENU_WEBClick() {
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
// Play commands

void TForm1::Button1Click() {
  if (!game.IsMyMove() || view.busy()) return;
  client->SendToHost(line::Pass());
  game.moveSent = 1;
  Edit6->setFocus();
}

void TForm1::Button2Click() {
  // Not while a line is still being shown: its steps show the hand unsorted.
  if (!game.gameRunning || !game.isPlayer || !game.players || view.busy()) return;
  if (game.ownSeat < 0 || game.ownSeat >= game.players->count) return;
  type_player& own = (*game.players)[game.ownSeat];
  if (!own.active) return;
  if (game.sortMode == 0) {
    own.hand.SortByRank();
  } else {
    own.hand.SortByCode();
  }
  game.sortMode = 1 - game.sortMode;
  view.DrawSeatHand(game.HandShown(game.ownSeat));
  Edit6->setFocus();
}

void TForm1::Button3Click() {
  EnsureCreated();
  cards->backIndex = ((cards->backIndex - 51) % 13) + 52;
  if (game.gameRunning && game.isPlayer && game.players) {
    for (int i = 0; i < game.players->count; ++i) view.DrawSeatHand(game.HandShown(i));
  }
}

void TForm1::Image2MouseDown(Qt::MouseButton button, int x, int y) {
  // While a line is still being shown the hand on screen is not yet the game's.
  if (!game.IsMyMove() || view.busy()) return;
  CardStack& hand = (*game.players)[game.ownSeat].hand;
  const int i = HandCardAt(hand, x, y, {0, 0, LocalHandWidth, LocalHandHeight});
  if (i < 0) return;
  const int c = hand[i].card;
  if (button == Qt::LeftButton) {
    if (IsCard(c)) {
      if (!hand[i].selected) {
        for (int e = 0; e < hand.count; ++e) hand[e].selected = 0;
        hand[i].selected = 1;
      } else {
        hand[i].selected = 0;
      }
      view.DrawSeatHand(game.HandShown(game.ownSeat));
      return;
    }
    // The joker goes with the raised card, standing for the card next to it.
    for (int e = 0; e < hand.count; ++e) {
      if (!hand[e].selected) continue;
      const int a = hand[e].card;
      const int f = TestPlay(game.OnTable, a, cards->jokerCode);
      if (f == -1) continue;
      if (hand.Holds(f)) return;  // the player must play that card itself
      client->SendToHost(line::Joker(f, a));
      game.moveSent = 1;
      return;
    }
    return;
  }
  if (hand[i].selected && IsCard(c) && TestPlay(game.OnTable, c, c) == 0) {
    client->SendToHost(line::Play(c));
    game.moveSent = 1;
  }
}

void TForm1::Image3Click(int position) {
  // Not while a line is still being shown: its steps hold the old positions.
  if (!game.gameRunning || game.isPlayer || game.moveSent || !game.players || view.busy()) return;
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
  std::array<Rank, MaxSeats> kept;
  for (int i = 0; i < n; ++i) {
    const int p = ps[i].position;
    if (p < 0 || p >= MaxSeats) continue;
    QLabel* l = seats.rankLabels[static_cast<size_t>(p)];
    kept[static_cast<size_t>(i)] = {l->text(), !l->isHidden()};
  }
  for (int i = 0; i < n; ++i) {
    type_player& s = ps[i];
    s.position = (n + i - game.ownSeat) % n;
    const auto p = static_cast<size_t>(s.position);
    view.SetSeatName(s.position, s.name);
    view.SetSeatScore(s.position, ScoreText(s.score));
    QLabel* l = seats.rankLabels[p];
    l->setText(kept[static_cast<size_t>(i)].text);
    l->setVisible(kept[static_cast<size_t>(i)].shown);
    view.SetTurnHighlight(s.position, i == game.turn);
    view.DrawPassTokens(s.position, 3 - s.passes);
    seats.seatPanels[p]->repaint();
    view.DrawSeatHand(game.HandShown(i));
  }
}

bool TForm1::Edit6KeyPress(int key) {
  if (Edit6->text().isEmpty() || !Client().connected()) return false;
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const SjisText text = ToSjis(Edit6->text());
  const std::string shown = client->SendChat(text.bytes);
  Edit6->clear();
  if (text.replaced > 0) {
    AppendChatText(U("※ Shift-JIS にない文字 %1 字を〓にして送りました").arg(text.replaced));
  }
  if (shown.size() < client->ownHandle().size() + 2 + text.bytes.size()) {
    AppendChatText(U("※ 長すぎるため、送れる長さまでで切りました"));
  }
  return true;
}

void TForm1::AppendChatLine(std::string_view sjis) {
  AppendChatText(FromSjis(sjis));
}

void TForm1::AppendChatText(const QString& text) {
  // One log line per text: a line break from a peer must not make two.
  QString line = text;
  line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  RichEdit1->appendPlainText(line);
  QScrollBar* bar = RichEdit1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

// ---------------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* e) {
  // What is still to be shown is dropped, a line waiting for it is let go,
  // and the lines that arrive until the window goes are applied unseen.
  mainThread.StopShowing();
  QMainWindow::closeEvent(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  if (watched == this && e->type() == QEvent::Paint && drawAfterPaint_) {
    drawAfterPaint_ = false;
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
        if (a->isEnabled() && a->shortcut() == seq) return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace karune
