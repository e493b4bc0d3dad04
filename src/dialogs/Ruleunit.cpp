/*
 * Shows the rules as text beside a sample table and small cards that can or cannot be played on
 * it, and runs a joker animation over that table on request. Nothing but the window and its timer
 * exists until the first showing, when Prepare builds the controls, draws the pictures and fills
 * the text, once. The animation is a chain: DrawFrame draws and starts the timer, the timer calls
 * NextFrame, and that draws again or restores the sample table. Closing the main window breaks the
 * chain and bars further drawing.
 */
#include "dialogs/Ruleunit.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "table/Drawing.h"
#include "table/Mainunit.h"
#include "table/Placement.h"
#include "table/QtText.h"

namespace karune {

namespace {

constexpr int kWidth = 616;
constexpr int kHeight = 578;
// A run of 24 frames passes the selection along the six jokers four times; at 180 ms a frame it
// lasts 24 * 180 = 4320 ms.
constexpr int kFrames = 24;
constexpr int kFrameMs = 180;
constexpr int kJokers = 6;
constexpr int kGroupGap = 4;     // between a card and the joker beside it
constexpr int kExampleGap = 20;  // between groups and single cards

// The cards out besides the four sevens, in the order they are drawn.
constexpr int kOut[] = {7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 27,
                        28, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44};

const QColor kGreen(0, 128, 0);

}  // namespace

// Codes run suit by suit in groups of 13, so 33 = 2 * 13 + 7 is the eight of hearts.
// DrawExampleTable draws from the same list, which keeps these flags and the picture in agreement.
TableFlags ExampleTableFlags() {
  TableFlags t = FreshTable();
  for (int c : kOut) t[static_cast<size_t>(c)] = 1;
  return t;
}

// Playable entries must come first, because Build starts the second row at the first unplayable
// one and never returns to the upper row. The ten playable cards, five jokers and three unplayable
// cards fill exactly the 18 images Image2 to Image19. Build and Prepare index those images without
// a bounds check, so another entry needs another image.
const std::vector<RuleExample>& RuleExamples() {
  static const std::vector<RuleExample> examples = {
      {0, false, -1, true},    // ace of clubs: seven to king are out
      {1, true, 0, true},      // two of clubs, forcing the ace
      {25, false, -1, true},   // king of diamonds: ace to seven are out
      {24, true, 25, true},    // queen of diamonds, forcing the king
      {26, false, -1, true},   // ace of hearts
      {29, true, 26, true},    // four of hearts, forcing the ace
      {39, false, -1, true},   // ace of spades, below the two
      {51, true, 39, true},    // king of spades, forcing the ace
      {46, false, -1, true},   // eight of spades
      {47, true, 46, true},    // nine of spades, forcing the eight
      {5, false, -1, false},   // six of clubs comes last
      {20, false, -1, false},  // eight of diamonds comes last
      {31, false, -1, false},  // six of hearts waits for the ace, four and five
  };
  return examples;
}

// The texts are only marked for translation here; Prepare translates them when it joins them. An
// empty entry makes a blank line and turns the entry after it into a bold heading, so adding or
// removing one changes the formatting too.
const std::vector<const char*>& RulesTextLines() {
  static const std::vector<const char*> lines = {
      QT_TRANSLATE_NOOP("karune::TForm7", "前書き"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "このルールは、作者がかつて仲間うちで遊んでいたものです。みなさんがご存じの七並べとは、"
          "多少違うところがあるかもしれません。"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "ルールを変えられるようにすることも考えましたが、遊ぶ人が全員同じ条件でなければならず、"
          "変えられるとかえって揉め事のもとになるだけなので、ルールは変更できないようにしてあります"
          "。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "１．配り方"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "トランプ５２枚にジョーカー１枚を加えた５３枚をよく切り、全部を参加者に配ります。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "２．開始及びプレイ順序"),
      QT_TRANSLATE_NOOP("karune::TForm7",
                        "配り終えたら、全員が手札の７をすべて場に出してからゲームを始めます。"),
      QT_TRANSLATE_NOOP("karune::TForm7",
                        "席順はコンピュータが無作為に決めます。ダイヤの７を出した人から始め、あとは"
                        "席順に進みます。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "３．基本"),
      QT_TRANSLATE_NOOP("karune::TForm7", "Ａ←２←３←４←５←６←７"),
      QT_TRANSLATE_NOOP("karune::TForm7", "７→８→９→10→J→Q→K"),
      QT_TRANSLATE_NOOP("karune::TForm7",
                        "マークごとに、７からつながるように札を出していきます。"
                        "ある札の７の側の隣の札がまだ出ていなければ、その札は出せません（矢印の向き"
                        "にしか出せません）"
                        "。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "４．Ａ及びＫ"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "あるマークのＡから７までがすべて出たら、そのマークはＫから続けて出せます。"),
      QT_TRANSLATE_NOOP("karune::TForm7",
                        "同じように、７からＫまでがすべて出たら、Ａから続けて出せます。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "５．ジョーカーの使用"),
      QT_TRANSLATE_NOOP("karune::TForm7",
                        "今は出せない札ａを持っていて、ほかの人が持っている札ｂが出れば札ａが出せる"
                        "ようになるとき、"
                        "ジョーカーが使えます。"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "札ａをジョーカーと一緒に出すと、その時点で札ｂが場に出され、手番はジョーカーを出した人の"
          "次の人に移ります。一度使ったジョーカーはなくなります。"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "札ｂを自分で持っているときは、ジョーカーは使えません（札ｂを出してください）。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "６．パス"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "出せる札がないとき、または出したくないときは、３回までパス（手番を次の人に回すこと）が"
          "できます。"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "４回目のパスをすると失格となり、手札をすべて場に出してゲームから抜けます。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "７．競技の決着"),
      QT_TRANSLATE_NOOP("karune::TForm7", "失格した人は、失格した順に最下位から順位が決まります。"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "手札をすべて場に出した人は上がりとなり、上がった順に１位から順位が決まります。"),
      QT_TRANSLATE_NOOP("karune::TForm7", "全員の順位が決まるとゲーム終了です。"),
      "",
      QT_TRANSLATE_NOOP("karune::TForm7", "８．得点"),
      QT_TRANSLATE_NOOP("karune::TForm7", "参加人数と順位に応じて、次の点数が得点に加えられます。"),
      QT_TRANSLATE_NOOP("karune::TForm7", "３人：１位 50点、２位 0点、３位 -50点"),
      QT_TRANSLATE_NOOP("karune::TForm7", "４人：１位 50点、２位 10点、３位 -10点、４位 -50点"),
      QT_TRANSLATE_NOOP("karune::TForm7",
                        "５人：１位 50点、２位 10点、３位 0点、４位 -10点、５位 -50点"),
      QT_TRANSLATE_NOOP(
          "karune::TForm7",
          "６人：１位 50点、２位 30点、３位 10点、４位 -10点、５位 -30点、６位 -50点"),
  };
  return lines;
}

TForm7::TForm7(TForm1& main) : QWidget(nullptr, Qt::Dialog), main_(main) {
  setWindowTitle(tr("カルネ　ルール"));
  setFont(ProportionalFont(15));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);
  frameTimer_ = new QTimer(this);
  // Single-shot, so the next frame is timed from the end of the present drawing and slow frames
  // cannot pile up.
  frameTimer_->setSingleShot(true);
  connect(frameTimer_, &QTimer::timeout, this, [this] { NextFrame(); });
  // An animation must not outlive the program's end.
  main_.installEventFilter(this);
}

// Panel1 doubles as the mark that the controls exist, which makes a second call harmless.
void TForm7::Build() {
  if (Panel1) return;
  Panel1 = new BevelPanel(this, BevelPanel::InnerLowered2, kGreen);
  Panel1->setGeometry((kWidth - 328) / 2, 8, 328, 144);
  Image1 = new ImageView(Panel1, 8, 4, TableWidth, TableHeight);

  GroupBox1 = new QGroupBox(tr("上図のように場に札がでている場合"), this);
  GroupBox1->setGeometry(8, 160, kWidth - 16, 142);
  Label1 = new QLabel(tr("出せる札のすべて"), GroupBox1);
  Label1->setGeometry(12, 20, 300, 17);
  Label2 = new QLabel(tr("出せない札の例"), GroupBox1);
  Label2->setGeometry(12, 80, 300, 17);

  ImageView** images[] = {&Image2,  &Image3,  &Image4,  &Image5,  &Image6,  &Image7,
                          &Image8,  &Image9,  &Image10, &Image11, &Image12, &Image13,
                          &Image14, &Image15, &Image16, &Image17, &Image18, &Image19};
  size_t next = 0;
  bool topRow = true;
  int x = 12;
  for (const RuleExample& e : RuleExamples()) {
    // The first card that cannot be played moves the layout to the lower row and back to the left
    // edge.
    if (topRow && !e.playable) {
      topRow = false;
      x = 12;
    }
    const int y = topRow ? 40 : 98;
    *images[next++] = new ImageView(GroupBox1, x, y, SmallWidth, SmallHeight);
    x += SmallWidth;
    // A joker takes the next image, 4 pixels from its card, while 20 pixels separate the examples:
    // the two of clubs and its joker read as one pair.
    if (e.withJoker) {
      x += kGroupGap;
      *images[next++] = new ImageView(GroupBox1, x, y, SmallWidth, SmallHeight);
      x += SmallWidth;
    }
    x += kExampleGap;
  }

  RichEdit1 = new QTextEdit(this);
  RichEdit1->setGeometry(8, 310, kWidth - 16, 222);
  RichEdit1->setReadOnly(true);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(kWidth / 2 - 104, 542, 97, 27);
  Button1->setDefault(true);
  Button2 = new QPushButton(
      //: "I am not satisfied": the rules cannot be changed, six jokers dance instead.
      tr("不満だ"), this);
  Button2->setGeometry(kWidth / 2 + 7, 542, 97, 27);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // Qt does not show children added to a window that is already visible, which is the case when
  // Prepare runs from showEvent. Showing these five brings their own children along.
  if (isVisible()) {
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(GroupBox1),
                       static_cast<QWidget*>(RichEdit1), static_cast<QWidget*>(Button1),
                       static_cast<QWidget*>(Button2)})
      w->show();
  }
}

TForm7::~TForm7() = default;

// The order must be that of the array in Build, as Prepare pairs these images with the examples by
// position. The pointers are null until Build has run.
std::array<ImageView*, 18> TForm7::ExampleImages() const {
  return {Image2,  Image3,  Image4,  Image5,  Image6,  Image7,  Image8,  Image9,  Image10,
          Image11, Image12, Image13, Image14, Image15, Image16, Image17, Image18, Image19};
}

// Called on both ways of showing the window; only the first call does the work. Build must come
// first, since the views used below do not exist before it.
void TForm7::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  Build();
  const CardsDLL& set = main_.CardSet();
  // Drawn once, at the pixels of the screen the window is on now.
  const int scale = PixelScaleFor(main_.devicePixelRatioF());
  Image1->SetScale(scale);
  for (ImageView* v : ExampleImages()) v->SetScale(scale);

  DrawExampleTable();
  const std::array<ImageView*, 18> images = ExampleImages();
  size_t next = 0;
  // Walks the examples exactly as Build did: the ace of clubs goes to images[0], the two of clubs
  // to images[1], its joker to images[2] and the king of diamonds to images[3].
  for (const RuleExample& e : RuleExamples()) {
    DrawSmallCard(set, images[next++]->Canvas(), e.card, {0, 0, SmallWidth, SmallHeight});
    if (e.withJoker) {
      DrawSmallCard(set, images[next++]->Canvas(), set.jokerCode, {0, 0, SmallWidth, SmallHeight});
    }
  }
  for (ImageView* v : images) v->update();

  QString text;
  for (const char* l : RulesTextLines()) {
    // The line break goes in front of a line, and only once there is text, so the first entry has
    // to be non-empty for its line to be kept.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    if (*l) text += tr(l);
  }
  RichEdit1->setPlainText(text);
  // Headings in bold: the first line and every line after an empty one.
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bool heading = true;
  for (QTextBlock b = RichEdit1->document()->begin(); b.isValid(); b = b.next()) {
    if (heading && !b.text().isEmpty()) {
      QTextCursor c(b);
      // Keeping the anchor turns the move into a selection of the whole line, which is what the
      // format is applied to; merging changes the weight and leaves the rest of the format alone.
      c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      c.mergeCharFormat(bold);
    }
    heading = b.text().isEmpty();
  }
  RichEdit1->moveCursor(QTextCursor::Start);
}

// Guards the drawing on Image1: the view must be built, the main window not closing, its thread
// showing and a card set bound. DrawFrame dereferences the card set without asking, so its callers
// have to check this first.
bool TForm7::MayDraw() const {
  return Image1 && !closing_ && main_.mainThread.showing() && main_.cards;
}

void TForm7::DrawExampleCell(int cell, int code) {
  if (!MayDraw() || cell < 0 || cell >= CardCount) return;
  DrawSmallCard(*main_.cards, Image1->Canvas(), code, TableCellRect(cell));
  // A real card is painted at once, so the cards appear one after another. A cell given CardCount,
  // which holds no card, only requests an update, and Qt can merge many of those into one paint.
  if (code < CardCount) {
    Image1->repaint();
  } else {
    Image1->update();
  }
}

void TForm7::DrawExampleTable() {
  // The cells leave their corner pixels alone: without a fill first, the
  // jokers of the animation would show in them afterwards.
  if (!MayDraw()) return;
  Image1->Canvas().fill(HandGreen);
  // The first pass puts the sevens down and blanks the other cells; the second lays the remaining
  // cards over the blanks in the order of kOut.
  for (int p = 0; p < CardCount; ++p) DrawExampleCell(p, p % 13 == SevenRank ? p : CardCount);
  for (int c : kOut) DrawExampleCell(c, c);
}

// Three presses in a row give one running animation and two waiting. A press while drawing is not
// allowed is dropped, not queued.
void TForm7::ShowJokerAnimation() {
  if (animating_) {
    // Pressed again while it runs: once more, after this one.
    ++runsWaiting_;
    return;
  }
  if (!MayDraw()) return;
  animating_ = true;
  frame_ = 0;
  DrawFrame();
}

void TForm7::DrawFrame() {
  CardStack jokers;
  for (int i = 0; i < kJokers; ++i) jokers.Push(JokerCode);
  // The selected joker follows the frame number: frame 8 gives 8 % 6 = 2, the third one.
  for (int e = 0; e < kJokers; ++e) jokers[e].selected = e == frame_ % kJokers ? 1 : 0;
  DrawHand(jokers, *main_.cards, Image1->Canvas(), {0, 0, TableWidth, TableHeight}, true);
  Image1->repaint();
  if (onFrame) onFrame(kFrameMs);
  // The hook may have closed the program.
  if (animating_) {
    // A zero or negative frameLength means the standard 180 ms. The hook above is told the
    // standard length in either case.
    frameTimer_->start(frameLength.count() > 0 ? frameLength : std::chrono::milliseconds(kFrameMs));
  }
}

// Frames are numbered 0 to 23; the call that raises the count to 24 puts the sample table back. A
// waiting run then starts from frame 0, with animating_ still true so that further presses keep
// queueing.
void TForm7::NextFrame() {
  if (!MayDraw()) {
    StopAnimation();
    return;
  }
  if (++frame_ < kFrames) {
    DrawFrame();
    return;
  }
  DrawExampleTable();
  if (runsWaiting_ > 0) {
    --runsWaiting_;
    frame_ = 0;
    DrawFrame();
    return;
  }
  animating_ = false;
}

// Waiting runs are dropped as well, so none of them starts after the stop.
void TForm7::StopAnimation() {
  frameTimer_->stop();
  animating_ = false;
  runsWaiting_ = 0;
}

void TForm7::ShowFromMainWindow() {
  // Done before the window appears so that it opens complete; showEvent covers a window shown by
  // other means.
  Prepare();
  MoveOnScreen(*this, main_.pos());
  show();
  raise();
  activateWindow();
}

void TForm7::Button1Click() {
  close();
}

void TForm7::Button2Click() {
  ShowJokerAnimation();
}

void TForm7::showEvent(QShowEvent* e) {
  Prepare();
  QWidget::showEvent(e);
}

// Only watches: the close event goes on to the main window as usual. The closing flag is never
// cleared here, so from then on MayDraw refuses and the animation cannot be started again.
bool TForm7::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &main_ && e->type() == QEvent::Close) {
    closing_ = true;
    StopAnimation();
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace karune
