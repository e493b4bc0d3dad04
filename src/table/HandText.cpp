/*
 * Turns card codes into text for the player and works out why a card of the local hand cannot be
 * played. Codes run suit by suit, thirteen to a suit with the ace first, and index the tables of
 * suits and ranks. The explanation asks the game's own legality tests first and then builds its
 * wording from the short labels, so the text follows the same answers as the rules.
 */
#include "table/HandText.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "game/Table.h"

namespace karune {

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

const char* const kSuitNames[] = {
    QT_TRANSLATE_NOOP("HandText", "クラブ"), QT_TRANSLATE_NOOP("HandText", "ダイヤ"),
    QT_TRANSLATE_NOOP("HandText", "ハート"), QT_TRANSLATE_NOOP("HandText", "スペード")};
const char* const kSuitMarks[] = {"♣", "♦", "♥", "♠"};

QString RankLabel(int code) {
  static const char* const ranks[] = {"A", "2", "3",  "4", "5", "6", "7",
                                      "8", "9", "10", "J", "Q", "K"};
  return QString::fromLatin1(ranks[RankOf(code)]);
}

// A card's rank as a screen reader says it; the numbers stay numbers.
struct RankWordText {
  const char* source;
  const char* comment;
};
const RankWordText kRankWords[] = {QT_TRANSLATE_NOOP3("HandText", "A", "the ace, read aloud"),
                                   QT_TRANSLATE_NOOP3("HandText", "J", "the jack, read aloud"),
                                   QT_TRANSLATE_NOOP3("HandText", "Q", "the queen, read aloud"),
                                   QT_TRANSLATE_NOOP3("HandText", "K", "the king, read aloud")};

QString RankWord(int code) {
  const int rank = RankOf(code);
  // Maps the rank to kRankWords: 0 gives 0, and 10, 11 and 12 give 1, 2 and 3. Ranks 1 to 9 give
  // -1 and fall back to the plain number.
  const int word = rank == 0 ? 0 : rank >= 10 ? rank - 9 : -1;
  if (word < 0) return RankLabel(code);
  const RankWordText& w = kRankWords[static_cast<size_t>(word)];
  return QCoreApplication::translate("HandText", w.source, w.comment);
}

// The cards of the suit that may be played now, as the table test says.
std::vector<int> OpenCards(const TableFlags& table, int suit) {
  std::vector<int> open;
  for (int r = 0; r < 13; ++r) {
    const int code = suit * 13 + r;
    // With the same code passed twice, a result of 0 is the playable case. The list runs from ace
    // to king and is empty when nothing of the suit can go.
    if (TestPlay(table, code, code) == 0) open.push_back(code);
  }
  return open;
}

QString Listed(const std::vector<int>& cards) {
  QStringList labels;
  for (int c : cards) labels << CardLabel(c);
  return labels.join(QCoreApplication::translate("HandText", " と "));
}

}  // namespace

QString CardName(int code) {
  if (IsJoker(code)) return QCoreApplication::translate("HandText", "ジョーカー");
  // A code that is neither joker nor card gives an empty string, so the tables are not indexed
  // with it. Code 32 is 2 * 13 + 6, hence ハートの7.
  if (!IsCard(code)) return QString();
  //: A card's name: %1 its suit, %2 its rank ("ハートの7").
  return QCoreApplication::translate("HandText", "%1の%2")
      .arg(QCoreApplication::translate("HandText", kSuitNames[SuitOf(code)]), RankWord(code));
}

QString CardLabel(int code) {
  if (IsJoker(code)) return QCoreApplication::translate("HandText", "ジョーカー");
  if (!IsCard(code)) return QString();
  return RankLabel(code) + U(kSuitMarks[SuitOf(code)]);
}

QString WhyNotPlayable(const GameState& game, int card, bool withJoker) {
  // Both refusals must come before the hand is read: players may be null, and ownSeat is used as
  // an index below.
  if (!game.players || !game.gameRunning || !game.isPlayer)
    return QCoreApplication::translate("HandText", "ゲーム中ではありません");
  if (!game.MoveIsOwn() || !game.IsMyMove())
    return QCoreApplication::translate("HandText", "あなたの番ではありません");
  const CardStack& hand = (*game.players)[game.ownSeat].hand;
  const bool jokerHeld = hand.FindJoker() >= 0;
  if (IsJoker(card)) {
    return QCoreApplication::translate("HandText",
                                       "ジョーカーは、一緒に出すカードを選んでから使います");
  }
  // With JokerCode, TestPlay answers with the card the joker would stand for, or a negative value
  // when the joker cannot help. MoveFits then judges the complete move.
  const int forced = TestPlay(game.OnTable, card, JokerCode);
  const bool jokerFits = jokerHeld && forced >= 0 && game.MoveFits({Move::Joker, card, forced});
  if (!withJoker && game.MoveFits({Move::Play, card, 0})) return QString();
  if (withJoker && jokerFits) return QString();

  const QString label = CardLabel(card);
  const QString suit = U(kSuitMarks[SuitOf(card)]);
  const std::vector<int> open = OpenCards(game.OnTable, SuitOf(card));
  const QString why =
      open.empty()
          ? QCoreApplication::translate("HandText", "%1 で出せるカードはもうありません").arg(suit)
          : QCoreApplication::translate("HandText", "いま %1 で出せるのは %2 です")
                .arg(suit, Listed(open));
  const bool ownForced = forced >= 0 && hand.Holds(forced);
  if (withJoker) {
    if (!jokerHeld) return QCoreApplication::translate("HandText", "ジョーカーを持っていません");
    // The joker never stands for a card of one's own.
    if (ownForced) {
      return QCoreApplication::translate("HandText",
                                         "%1 はジョーカーでは出せません: %2 は自分で持っています")
          .arg(label, CardLabel(forced));
    }
    return QCoreApplication::translate("HandText", "%1 はジョーカーと一緒でも出せません: %2")
        .arg(label, why);
  }
  QString text = QCoreApplication::translate("HandText", "%1 は出せません: %2").arg(label, why);
  // The card fails alone but passes with the joker, so the refusal is wrapped in a hint naming the
  // card the joker replaces.
  if (jokerFits) {
    text = QCoreApplication::translate("HandText",
                                       "%1（ジョーカーと一緒なら %2 の代わりに出せます: J キー）")
               .arg(text, CardLabel(forced));
  }
  return text;
}

}  // namespace karune
