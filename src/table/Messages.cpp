/*
 * Turns connection errors, taken handles, file failures and ranks into QStrings for display. Fixed
 * wording is looked up by context and source string through QCoreApplication::translate, and the
 * values are put in afterwards, so a translation has to keep its %1-style markers.
 */
#include "table/Messages.h"

#include <QCoreApplication>

#include "game/Game.h"
#include "table/QtText.h"

namespace karune {

namespace {

QString Sjis(std::string_view text) {
  return FromSjis(text);
}

// The catalogue's text, through the translator installed for the window.
QString Translated(const text::Text& t) {
  return QCoreApplication::translate(t.context, t.source);
}

// By rank 1 to 6: an ordinal in English takes a word of its own for each.
const char* const kRanks[] = {QT_TRANSLATE_NOOP("Rank", "優勝"), QT_TRANSLATE_NOOP("Rank", "2位"),
                              QT_TRANSLATE_NOOP("Rank", "3位"),  QT_TRANSLATE_NOOP("Rank", "4位"),
                              QT_TRANSLATE_NOOP("Rank", "5位"),  QT_TRANSLATE_NOOP("Rank", "6位")};

}  // namespace

QString ConnectErrorText(const ConnectError& e) {
  const ConnectMessageParts parts = ConnectMessageOf(e);
  if (!parts.text) return {};
  const QString text = Translated(*parts.text);
  const auto arg = [&](size_t i) { return QString::fromStdString(parts.args[i]); };
  // Several values go into one arg call because Qt then fills all markers in a single pass: a "%2"
  // inside the first value is not replaced by the second.
  switch (parts.args.size()) {
    case 0:
      return text;
    case 1:
      return text.arg(arg(0));
    case 2:
      return text.arg(arg(0), arg(1));
    default:
      return text.arg(arg(0), arg(1), arg(2));
  }
}

QString HandleTakenText(std::string_view handle) {
  return Translated(text::connect::HandleTaken).arg(Sjis(handle));
}

QString CannotCreateFileMessage(const std::string& path) {
  return QCoreApplication::translate("Settings", "ﾌｧｲﾙ %1 を作成できません")
      .arg(QString::fromLocal8Bit(path));
}

QString RankName(int rank) {
  // Rank 1 reads kRanks[0]; 0 or 7 falls through to RankText, untranslated.
  if (rank >= 1 && rank <= static_cast<int>(std::size(kRanks)))
    return QCoreApplication::translate("Rank", kRanks[rank - 1]);
  return FromSjis(RankText(rank));
}

QString RankLabelText(std::string_view sjis) {
  // Finds the rank by exact byte comparison: a label equal to RankText(2) becomes RankName(2).
  for (int rank = 1; rank <= static_cast<int>(std::size(kRanks)); ++rank) {
    if (sjis == RankText(rank)) return RankName(rank);
  }
  return FromSjis(sjis);
}

}  // namespace karune
