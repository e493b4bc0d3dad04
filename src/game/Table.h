// The table: one flag per card code, and the test that decides whether a card
// may be played and which card a joker forces out.
#pragma once

#include <array>
#include <cstdint>

#include "Cards.h"

namespace karune {

// 1 where the card is on the table. The joker has no entry: it never stays there.
using TableFlags = std::array<int32_t, CardCount>;

// Only the four sevens out, as at the start of every game.
TableFlags FreshTable();

// partner below 52: 0 if card may be played now, else -1.
// partner 52 or more: the code the joker forces out if card may be played with
// the joker, else -1. Reads the table only; a card outside 0..51 gives -1.
int TestPlay(const TableFlags& table, int card, int partner);

}  // namespace karune
