/*
 * Builds and shows the about dialog: icon, version, and two tabs with the history and the thanks.
 * The constructor sets only the window's own properties; Build makes the controls later, reached
 * either from ShowFromMainWindow or from showEvent. Until then the control pointers are null, so
 * code that uses them has to call Build first.
 */
#include "dialogs/Thnxunit.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

#include "dialogs/Icon.h"
#include "table/Mainunit.h"
#include "table/Placement.h"
#include "table/QtText.h"

namespace karune {

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 330;

// The macro only marks the text for the translation tools; the lookup happens at tr(kHistory) in
// Build. The context named here has to match the class whose tr() is used, or the translation is
// not found.
const char kHistory[] =
    QT_TRANSLATE_NOOP("karune::TForm3",
                      "1999/10/28 Ver1.00 正式版として公開\n"
                      "1999/10/27 Ver0.96 観戦中に席を替えたときのマッチの表示を修正\n"
                      "1999/10/27 Ver0.95 ルール説明を修正、不具合を修正\n"
                      "1999/10/27 Ver0.94 観戦中も手札を整列できるように、不具合を修正\n"
                      "1999/10/26 Ver0.93 ルール説明を追加、不具合を修正\n"
                      "1999/10/26 Ver0.92 設定の保存を追加\n"
                      "1999/10/26 Ver0.91 サウンドの再生を追加、不具合を修正\n"
                      "1999/10/24 Ver0.90 ベータテスト公開を開始");

const char kContributors[] = QT_TRANSLATE_NOOP("karune::TForm3",
                                               "ベータテストに参加してくださった皆さん\n"
                                               "不具合を報告してくださった皆さん\n"
                                               "ルールについて意見をくださった皆さん\n"
                                               "対戦相手になってくださった皆さん\n"
                                               "Qt の開発者の皆さん\n"
                                               "IPA フォントの作成者の皆さん\n"
                                               "GoogleTest の開発者の皆さん");

QPlainTextEdit* Memo(QWidget* parent, const QString& text) {
  auto* m = new QPlainTextEdit(text, parent);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  return m;
}

}  // namespace

TForm3::TForm3(TForm1& main) : QWidget(nullptr, Qt::Dialog), main_(main) {
  setWindowTitle(tr("カルネ　バージョン情報"));
  setFont(ProportionalFont(15));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);
}

// Panel2 doubles as the mark that the controls exist, so repeated calls return at once and create
// nothing twice.
void TForm3::Build() {
  // The tabbed pages cost more at start-up than the whole rest of the
  // dialogs: they are made when the dialog is first shown.
  if (Panel2) return;

  Panel2 = new BevelPanel(this, BevelPanel::Lowered);
  // The panel ends at y = 8 + 330 - 52 = 286 and the OK button starts at 294, which leaves a gap
  // of 8.
  Panel2->setGeometry(8, 8, kWidth - 16, kHeight - 52);

  Image1 = new QLabel(Panel2);
  Image1->setGeometry(8, 8, 41, 41);
  Image1->setPixmap(QPixmap::fromImage(DrawProgramIcon(41)));

  QFont bold = ProportionalFont(16);
  bold.setBold(true);
  Label1 = new QLabel(tr("カルネ Ver.1.00"), Panel2);
  Label1->setFont(bold);
  Label1->setGeometry(60, 8, 150, 20);
  Label5 = new QLabel(tr("β公開版"), Panel2);
  Label5->setFont(bold);
  Label5->setGeometry(214, 8, 80, 20);
  Label5->hide();
  Label2 = new QLabel(tr("TCP/IP で遊ぶ七並べ　カルネ開発チーム"), Panel2);
  Label2->setGeometry(60, 32, kWidth - 84, 17);

  PageControl1 = new QTabWidget(Panel2);
  PageControl1->setGeometry(8, 58, kWidth - 32, kHeight - 52 - 66);
  // Made without a parent because addTab hands the page to the tab widget, which then owns it.
  TabSheet1 = new QWidget;
  Memo1 = Memo(TabSheet1, tr(kHistory));
  Memo1->setGeometry(4, 4, kWidth - 46, kHeight - 52 - 66 - 38);
  PageControl1->addTab(TabSheet1, tr("履歴"));

  TabSheet2 = new QWidget;
  Label4 = new QLabel(tr("カルネで遊んでくださった皆さん、そして完成までに力を貸してくださった"
                         "皆さんに、心から感謝します。"),
                      TabSheet2);
  Label4->setWordWrap(true);
  Label4->setGeometry(6, 4, kWidth - 50, 36);
  Label3 = new QLabel(tr("ご協力いただいた皆さん（敬称略）"), TabSheet2);
  Label3->setGeometry(6, 44, kWidth - 50, 17);
  Memo2 = Memo(TabSheet2, tr(kContributors));
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setGeometry(4, 64, kWidth - 46, kHeight - 52 - 66 - 98);
  PageControl1->addTab(TabSheet2, tr("謝辞"));
  PageControl1->setCurrentIndex(0);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry((kWidth - 97) / 2, kHeight - 36, 97, 27);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Qt does not show children added to a window that is already visible. This matters when Build
  // runs from showEvent; from ShowFromMainWindow the window is normally still hidden and show()
  // brings the children up with it.
  if (isVisible()) {
    Panel2->show();
    Button1->show();
  }
}

// Covers a plain show() that did not go through ShowFromMainWindow; after that path Build has
// nothing left to do.
void TForm3::showEvent(QShowEvent* e) {
  Build();
  QWidget::showEvent(e);
}

void TForm3::ShowFromMainWindow() {
  Build();
  MoveOnScreen(*this, main_.pos() + QPoint(100, 100));
  show();
  raise();
  activateWindow();
}

void TForm3::Button1Click() {
  close();
}

}  // namespace karune
