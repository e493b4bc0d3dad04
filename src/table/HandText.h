// What the window says about the cards of the local hand: their names for a
// screen reader, their short labels, and why a card cannot be played now.
#pragma once

#include <QString>

#include "game/Game.h"

namespace karune {

// "ハートの7", "スペードのA", "ジョーカー".
QString CardName(int code);
// "7♥", "10♦", "A♠", "ジョーカー".
QString CardLabel(int code);
// Why the local player cannot play this card of the hand now (plainly, or
// with the joker when withJoker is set); empty when the move fits. Built on
// the game's own legality test, so it says what the game would refuse.
QString WhyNotPlayable(const GameState& game, int card, bool withJoker = false);

}  // namespace karune
