#include "table/HandText.h"

#include <QStringList>
#include <algorithm>
#include <vector>

#include "game/Table.h"

namespace karune {

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

const char* const kSuitNames[] = {"クラブ", "ダイヤ", "ハート", "スペード"};
const char* const kSuitMarks[] = {"♣", "♦", "♥", "♠"};

QString RankLabel(int code) {
  static const char* const ranks[] = {"A", "2", "3",  "4", "5", "6", "7",
                                      "8", "9", "10", "J", "Q", "K"};
  return QString::fromLatin1(ranks[RankOf(code)]);
}

// The cards of the suit that may be played now, as the table test says.
std::vector<int> OpenCards(const TableFlags& table, int suit) {
  std::vector<int> open;
  for (int r = 0; r < 13; ++r) {
    const int code = suit * 13 + r;
    if (TestPlay(table, code, code) == 0) open.push_back(code);
  }
  return open;
}

QString Listed(const std::vector<int>& cards) {
  QStringList labels;
  for (int c : cards) labels << CardLabel(c);
  return labels.join(U(" と "));
}

}  // namespace

QString CardName(int code) {
  if (IsJoker(code)) return U("ジョーカー");
  if (!IsCard(code)) return QString();
  return U(kSuitNames[SuitOf(code)]) + U("の") + RankLabel(code);
}

QString CardLabel(int code) {
  if (IsJoker(code)) return U("ジョーカー");
  if (!IsCard(code)) return QString();
  return RankLabel(code) + U(kSuitMarks[SuitOf(code)]);
}

QString WhyNotPlayable(const GameState& game, int card, bool withJoker) {
  if (!game.players || !game.gameRunning || !game.isPlayer) return U("ゲーム中ではありません");
  if (!game.MoveIsOwn() || !game.IsMyMove()) return U("あなたの番ではありません");
  const CardStack& hand = (*game.players)[game.ownSeat].hand;
  const bool jokerHeld = hand.FindJoker() >= 0;
  if (IsJoker(card)) {
    return U("ジョーカーは、一緒に出すカードを選んでから使います");
  }
  const int forced = TestPlay(game.OnTable, card, JokerCode);
  const bool jokerFits = jokerHeld && forced >= 0 && game.MoveFits({Move::Joker, card, forced});
  if (!withJoker && game.MoveFits({Move::Play, card, 0})) return QString();
  if (withJoker && jokerFits) return QString();

  const QString label = CardLabel(card);
  const QString suit = U(kSuitMarks[SuitOf(card)]);
  const std::vector<int> open = OpenCards(game.OnTable, SuitOf(card));
  const QString why = open.empty() ? U("%1 で出せるカードはもうありません").arg(suit)
                                   : U("いま %1 で出せるのは %2 です").arg(suit, Listed(open));
  const bool ownForced = forced >= 0 && hand.Holds(forced);
  if (withJoker) {
    if (!jokerHeld) return U("ジョーカーを持っていません");
    // The joker never stands for a card of one's own.
    if (ownForced) {
      return U("%1 はジョーカーでは出せません: %2 は自分で持っています")
          .arg(label, CardLabel(forced));
    }
    return U("%1 はジョーカーと一緒でも出せません: %2").arg(label, why);
  }
  QString text = U("%1 は出せません: %2").arg(label, why);
  if (jokerFits) {
    text += U("（ジョーカーと一緒なら %1 の代わりに出せます: J キー）").arg(CardLabel(forced));
  }
  return text;
}

}  // namespace karune
