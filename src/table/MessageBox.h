// Message boxes in the window's Japanese font, their text broken into lines
// between phrases: Qt's own line breaking may cut Japanese anywhere between
// two characters, even inside a word.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

class QFontMetrics;
class QWidget;

namespace karune {

// The text in lines of at most maxWidth pixels, each ending where a phrase
// ends: after a Japanese comma or full stop (and ！？」）:), at a space,
// before an opening bracket, or where kana give way to a word in kanji,
// katakana or Latin letters. Every sentence starts a line; a phrase wider
// than maxWidth keeps a line of its own. Line breaks in the text stay.
QString PhraseLines(const QString& text, const QFontMetrics& metrics, int maxWidth);

// The width the lines of a message box are kept to, in its font.
int MessageLineWidth(const QFontMetrics& metrics);

// The box's text in phrase lines that fit it, in its own font.
void SetPhraseText(QMessageBox& box, const QString& text);

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, QWidget* parent,
                                            const QString& title, const QString& text);
// Shown and waited for, as QMessageBox::warning and critical do.
void ShowWarning(QWidget* parent, const QString& title, const QString& text);
void ShowCritical(QWidget* parent, const QString& title, const QString& text);

}  // namespace karune
