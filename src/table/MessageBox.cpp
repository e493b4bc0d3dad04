#include "table/MessageBox.h"

#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

#include "table/QtText.h"

namespace karune {

namespace {

bool EndsPhrase(QChar c) {
  static const QString ends = QString::fromUtf8("、。，．！？」』）】):：;；!?,");
  return ends.contains(c) || c.isSpace();
}

bool IsHiragana(QChar c) {
  return c.unicode() >= 0x3041 && c.unicode() <= 0x309F;
}

// Where a run of kana ends and a word in kanji, katakana or Latin letters
// starts, a phrase (its particle or verb ending) has ended too.
bool StartsWord(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x30A0 && u <= 0x30FF) || c.isLetterOrNumber();
}

bool OpensPhrase(QChar c) {
  static const QString opens = QString::fromUtf8("「『（【(");
  return opens.contains(c);
}

// The phrases of one line of text, each with what ends it.
QStringList Phrases(const QString& line) {
  QStringList out;
  QString current;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (OpensPhrase(c) && !current.isEmpty()) {
      out << current;
      current.clear();
    }
    current += c;
    // A run of closing marks stays together: "。」" ends once.
    const bool nextEnds = i + 1 < line.size() && EndsPhrase(line[i + 1]) && !line[i + 1].isSpace();
    const bool wordNext =
        i + 1 < line.size() && IsHiragana(c) && StartsWord(line[i + 1]) && !IsHiragana(line[i + 1]);
    if ((EndsPhrase(c) && !nextEnds) || wordNext) {
      out << current;
      current.clear();
    }
  }
  if (!current.isEmpty()) out << current;
  return out;
}

}  // namespace

QString PhraseLines(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  QStringList lines;
  for (const QString& given : text.split(QLatin1Char('\n'))) {
    const qsizetype before = lines.size();
    QString line;
    for (const QString& phrase : Phrases(given)) {
      const QString longer = line + phrase;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer.trimmed()) > maxWidth) {
        lines << line.trimmed();
        line = phrase;
      } else {
        line = longer;
      }
      // Each sentence on a line of its own.
      if (line.endsWith(QChar(0x3002))) {
        lines << line.trimmed();
        line.clear();
      }
    }
    if (!line.trimmed().isEmpty() || lines.size() == before) lines << line.trimmed();
  }
  return lines.join(QLatin1Char('\n'));
}

int MessageLineWidth(const QFontMetrics& metrics) {
  // Some twenty Japanese characters: narrower than the box Qt allows on
  // any screen, so that it never has to wrap a line again.
  return 20 * metrics.horizontalAdvance(QChar(0x3042));
}

void SetPhraseText(QMessageBox& box, const QString& text) {
  const QFontMetrics metrics(box.font());
  box.setTextFormat(Qt::PlainText);
  box.setText(PhraseLines(text, metrics, MessageLineWidth(metrics)));
}

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, QWidget* parent,
                                            const QString& title, const QString& text) {
  auto box = std::make_unique<QMessageBox>(icon, title, QString(), QMessageBox::Ok, parent);
  const QFont font = parent ? parent->window()->font() : ProportionalFont(15);
  box->setFont(font);
  SetPhraseText(*box, text);
  return box;
}

void ShowWarning(QWidget* parent, const QString& title, const QString& text) {
  MakeMessageBox(QMessageBox::Warning, parent, title, text)->exec();
}

void ShowCritical(QWidget* parent, const QString& title, const QString& text) {
  MakeMessageBox(QMessageBox::Critical, parent, title, text)->exec();
}

}  // namespace karune
