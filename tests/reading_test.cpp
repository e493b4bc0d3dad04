// Message boxes that read well: the window's font, lines broken between
// phrases and never inside a word, and Qt's own buttons in Japanese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <string>
#include <vector>

#include "table/MessageBox.h"
#include "table/Placement.h"
#include "table/QtText.h"
#include "table/Translations.h"

namespace karune {
namespace {

QString U(const char* s) {
  return QString::fromUtf8(s);
}

// Full-width characters are all one width in the fixed font.
struct Metrics {
  // The font must stay declared before the metrics, since members are initialised in order of
  // declaration and m is built from it.
  QFont font = FixedFont(15);
  QFontMetrics m{font};
  int Chars(int n) const { return n * m.horizontalAdvance(QChar(0x3042)); }
};

TEST(PhraseLines, BreaksBetweenPhrasesOnly) {
  const Metrics f;
  struct Case {
    const char* text;
    int width;  // in full-width characters
    const char* want;
  };
  // The second case breaks although its 11 + 14 = 25 characters fit in 30: the sentences go on
  // separate lines. A phrase wider than the limit stays whole, as the 11 characters of the last
  // line at width 6 do. Line breaks already in the text are kept, and a space at a break is
  // dropped.
  const Case cases[] = {
      {"ハンドル名を入れてください。", 20, "ハンドル名を入れてください。"},
      {"接続できませんでした。ホスト名を確かめてください。", 30,
       "接続できませんでした。\nホスト名を確かめてください。"},
      {"ほかのプログラムがこのポートを使っていないか確かめてください。", 16,
       "ほかのプログラムがこのポートを\n使っていないか確かめてください。"},
      {"一行目。\n\n二行目、それから三行目。", 5, "一行目。\n\n二行目、\nそれから\n三行目。"},
      {"ポート 7974 でサーバーを起動できませんでした。", 6,
       "ポート 7974\nでサーバーを\n起動できませんでした。"},
      {"「CAUTION.WAV」（効果音）を開けません。", 9, "「CAUTION.WAV」\n（効果音）を\n開けません。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhraseLines(U(c.text), f.m, f.Chars(c.width)).toStdString(), c.want) << c.text;
  }
}

// Whatever the width, a line ends only where a phrase does: the break seen
// inside "ください" cannot come back.
TEST(PhraseLines, NoLineEndsInsideAWord) {
  const Metrics f;
  const QString ends = U("、。！？」）:");
  const std::vector<QString> texts = {
      U("ハンドル名に Shift-JIS で表せない文字が入っています。ほかの文字に変えてください。"),
      U("ハンドル名が長すぎます。半角 31 文字（全角 15 文字）までにしてください。"),
      U("ポート 7974 でサーバーを起動できませんでした。ほかのプログラムがこのポートを使っていないか"
        "確かめてください。")};
  for (const QString& t : texts) {
    for (int width = 4; width <= 40; ++width) {
      const QStringList lines = PhraseLines(t, f.m, f.Chars(width)).split(QLatin1Char('\n'));
      // Spaces are taken out of both sides because a break may swallow the one it falls on.
      EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(t).remove(QLatin1Char(' ')))
          << "nothing lost";
      for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString& l = lines[i];
        const QChar last = l.back(), next = lines[i + 1].front();
        // Hiragana followed by another kind of character passes as the end of a phrase, as を
        // before a kanji does. Inside ください both neighbours are hiragana, so a break there fails.
        const bool kanaThenWord = last.unicode() >= 0x3041 && last.unicode() <= 0x309F &&
                                  (next.unicode() < 0x3041 || next.unicode() > 0x309F);
        // The other accepted places are after closing punctuation, before a full-width opening
        // bracket, and where the text itself had a space.
        const bool atEnd = ends.contains(last) || next == QChar(0xFF08) || kanaThenWord ||
                           t.contains(l + QLatin1Char(' '));
        EXPECT_TRUE(atEnd) << width << ": " << l.toStdString();
      }
    }
  }
}

TEST(MessageBoxes, InTheWindowsFontWithPhraseLinesAndJapaneseButtons) {
  QWidget owner;
  owner.setFont(ProportionalFont(15));
  // The result is null when the translation cannot be loaded; otherwise the test removes and
  // deletes it at the end.
  QTranslator* ja = InstallQtTranslations(*qApp);
  const QString text =
      U("ポート 7974 でサーバーを起動できませんでした。ほかのプログラムがこのポートを使っていないか"
        "確かめてください。");
  auto box = MakeMessageBox(QMessageBox::Warning, &owner, U("カルネ"), text);
  EXPECT_EQ(box->font().family(), owner.font().family());
  const QFontMetrics m(owner.font());
  EXPECT_EQ(box->text(), PhraseLines(text, m, MessageLineWidth(m)));
  EXPECT_TRUE(box->text().contains(U("。\n"))) << box->text().toStdString();
  // The box has to be shown first so that its layout gives the label the width measured below.
  box->show();
  // Qt keeps the lines as given: none is wrapped again inside the label.
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  // The label is found by the object name Qt gives it, so a Qt that names it otherwise stops the
  // test here.
  ASSERT_NE(label, nullptr);
  for (const QString& line : box->text().split(QLatin1Char('\n')))
    EXPECT_LE(m.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
  // With KARUNE_SHOT set to a file path, the box is also saved there as a picture to look at.
  if (!qEnvironmentVariableIsEmpty("KARUNE_SHOT"))
    box->grab().save(qEnvironmentVariable("KARUNE_SHOT"));
  // The checks on font and lines have run by now; only the button text depends on the translation.
  if (!ja) GTEST_SKIP() << "Qt's Japanese translation is not installed (qt6-translations-l10n)";
  box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), U("キャンセル"));
  qApp->removeTranslator(ja);
  delete ja;
}

TEST(Placement, WindowsStayOnTheScreen) {
  struct Case {
    const char* what;
    QPoint wanted;
    QSize outer;
    QRect available;
    QPoint want;
  };
  // A window is moved just far enough to fit: 520 - 492 = 28 from the top, or 800 - 640 = 160 from
  // the left. When it is taller than the area, the area's top wins, here 30.
  const Case cases[] = {
      {"fits as designed", {271, 101}, {640, 492}, {0, 0, 1920, 1040}, {271, 101}},
      {"scale 2: the screen is half as wide", {271, 101}, {640, 492}, {0, 0, 960, 520}, {271, 28}},
      {"too far right", {271, 101}, {640, 492}, {0, 0, 800, 600}, {160, 101}},
      {"taller than the screen: the title bar stays on it",
       {271, 101},
       {640, 492},
       {0, 30, 800, 400},
       {160, 30}},
      {"a second screen to the left", {-500, 50}, {300, 200}, {-1280, 0, 1280, 1024}, {-500, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnScreen(c.wanted, c.outer, c.available), c.want) << c.what;
  }
}

}  // namespace
}  // namespace karune
