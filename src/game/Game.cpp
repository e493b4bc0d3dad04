/*
 * Turns seat, deal and move lines into game state, and reports each step to the view and to the
 * optional event listener. Seat lines build the list, the deal line fills the hands and lays the
 * sevens, and play, joker and pass lines then act for the seat in turn. Finishers take ranks from
 * nextTopRank upward and eliminated seats from nextBottomRank downward, so the two counters meet
 * when one seat is left. A move then ends in AwardLastRank instead of AdvanceTurn. EndGame
 * releases the seats, so no reference into players may be used after it.
 */
#include "Game.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace karune {

const int32_t ScoreTable[4][6] = {
    {50, 0, -50, 0, 0, 0},
    {50, 10, -10, -50, 0, 0},
    {50, 10, 0, -10, -50, 0},
    {50, 30, 10, -10, -30, -50},
};

// Seats and ranks outside the table give 0 points. With 4 seats and rank 3 the lookup is
// ScoreTable[1][2], which is -10.
int32_t RankPoints(int seats, int rank) {
  if (seats < MinSeats || seats > MaxSeats || rank < 1 || rank > seats) return 0;
  return ScoreTable[seats - MinSeats][rank - 1];
}

std::string RankText(int rank) {
  if (rank == 1) return std::string(WinnerText);
  return std::to_string(rank) + "\x88\xca";  // 位
}

namespace {
// A carried-in score comes off the wire and may sit at either end of what its
// ten columns hold; adding points must neither overflow nor leave that range.
int32_t AddPoints(int32_t score, int32_t points) {
  // The minus sign takes one of the ten columns, hence nine digits below zero. The sum is made in
  // 64 bits, so it can't overflow before the clamp.
  constexpr int64_t kLowest = -999999999, kHighest = INT32_MAX;
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{score} + points, kLowest, kHighest));
}
}  // namespace

std::string ScoreText(int score) {
  // The width of 9 is a minimum: a longer score is printed in full, and even the 11 characters of
  // the lowest 32-bit value fit the buffer.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%9d", score);
  return buf;
}

bool GameState::IsMyMove() const {
  // Running() comes first because it also proves that players is set, which the later terms
  // dereference.
  return Running() && isPlayer && ownSeat == turn && turn >= 0 && turn < players->count &&
         (*players)[turn].active && !local.moveSent;
}

bool GameState::MovesNext() const {
  if (!Running() || !isPlayer || turn == ownSeat || turn < 0 || turn >= players->count)
    return false;
  const CardPlayer& ps = *players;
  // Starts one past the seat to move and wraps round. With turn 2 of 4 seats and seat 3 out of
  // play, step 2 reaches seat 0, and that seat decides the answer.
  for (int step = 1; step < ps.count; ++step) {
    const int seat = (turn + step) % ps.count;
    if (ps[seat].active) return seat == ownSeat;
  }
  return false;
}

SeatHand GameState::HandShown(int seat) const {
  const type_player& s = (*players)[seat];
  // The local seat, or the viewed one of a spectator, always shows its faces;
  // a player sees the backs of the others.
  return {seat, s.position, s.hand, s.position == 0 || !isPlayer};
}

void GameState::ShowHand(int seat) {
  if (players && seat >= 0 && seat < players->count) view_->DrawSeatHand(HandShown(seat));
}

void GameState::SortHand(int seat) {
  CardStack& hand = (*players)[seat].hand;
  if (local.sortMode == 0) {
    hand.SortByCode();
  } else {
    hand.SortByRank();
  }
}

void GameState::OnSeatLine(int seat, int score, std::string_view handle) {
  if (seat < 0 || seat >= MaxSeats) return;
  if (seat == 0) {
    // Seat 0 starts a new list, so everything left from the last game goes, including the chosen
    // sort mode. If no later handle matches ownHandle, this copy stays a spectator viewing seat 0.
    players = std::make_unique<CardPlayer>();
    isPlayer = 0;
    ownSeat = 0;
    turn = 0;
    local = CopyView{};
    local.tokensStale = 1;
    OnTable = FreshTable();
    view_->ResetSeatDisplay();
  }
  // Seats arrive in order 0, 1, 2, ...; anything else would name a seat that
  // does not exist.
  if (!players || seat != players->count) return;
  players->AddPlayer(handle);
  (*players)[seat].score = score;
  // Kept apart from the seat's score, which changes as ranks are given, so that Result can report
  // both.
  carriedIn_[static_cast<std::size_t>(seat)] = score;
  if (handle == ownHandle) {
    isPlayer = 1;
    ownSeat = seat;
  }
}

void GameState::OnDealLine(const std::array<int, DeckSize>& codes) {
  if (!players || players->count == 0) return;
  // A deal is the whole deck, each card once; anything else cannot be played.
  std::array<bool, JokerCode + 1> seen{};
  // The whole deal is checked before any hand is touched, so a bad one leaves the state as it was.
  // The range test must precede the lookup in seen.
  for (int c : codes) {
    if (!(IsCard(c) || c == JokerCode) || seen[static_cast<std::size_t>(c)]) return;
    seen[static_cast<std::size_t>(c)] = true;
  }

  CardPlayer& ps = *players;
  const int n = ps.count;
  for (int i = 0; i < n; ++i) ps[i].hand.Clear();
  // Cards go round the table one by one; if the deck doesn't divide evenly, the lowest seats hold
  // one card more.
  for (int k = 0; k < DeckSize; ++k) ps[k % n].hand.Push(codes[static_cast<std::size_t>(k)], false);

  for (int i = 0; i < n; ++i) {
    type_player& p = ps[i];
    p.passes = 0;
    p.active = 1;
    // Positions depend on the final seat count, so they are set here and not as seats arrive. With
    // ownSeat 2 of 4, seat 1 gets (4 + 1 - 2) % 4 = 3.
    p.position = PositionOf(i);
    view_->SetSeatName(p.position, p.name);
    view_->SetSeatScore(p.position, ScoreText(p.score));
  }
  // Panels without a seat are blanked, since an earlier game may have used them.
  for (int pos = n; pos < MaxSeats; ++pos) {
    view_->SetSeatName(pos, "");
    view_->SetSeatScore(pos, "");
  }
  view_->HideRanks();
  nextTopRank = 1;
  nextBottomRank = n;
  ranks_.fill(0);
  for (int code = 0; code < CardCount; ++code) view_->DrawTableCell(code, EmptyCellImage);
  for (int i = 0; i < n; ++i) {
    // Only hands shown face up are sorted; the others keep the order they were dealt in.
    if (ps[i].position == 0 || !isPlayer) SortHand(i);
    ShowHand(i);
  }
  view_->DrawPassTokens(0, 3);
  for (int pos = 1; pos < n; ++pos) view_->DrawPassTokens(pos, 3);
  for (int i = 0; i < n; ++i) {
    // Told for the one seat holding this card, which is also the seat that opens. It has to happen
    // before the loop below takes the sevens out of the hands.
    if (!ps[i].hand.Holds(SevenOfDiamonds)) continue;
    GameEvent started = About(GameEvent::GameStarted, i);
    started.result = Result();
    Tell(std::move(started));
  }

  // The sevens go out one at a time.
  for (int i = 0; i < n; ++i) {
    CardStack& hand = ps[i].hand;
    int e = 0;
    // The index stays put after a removal, so the card that moves into the gap is looked at too.
    // OnTable needs no change here: FreshTable has already flagged the sevens.
    while (e < hand.count) {
      const int code = hand[e].card;
      if (code == SevenOfDiamonds) turn = i;
      if (IsCard(code) && RankOf(code) == SevenRank) {
        hand[e].selected = 1;
        ShowHand(i);
        view_->Pause(1000);
        view_->DrawTableCell(code, code);
        hand.RemoveAt(e);
        ShowHand(i);
      } else {
        ++e;
      }
    }
  }
  // Set only once the opening seat is known and the sevens are out; until then Running() is false
  // and move lines are dropped.
  gameRunning.store(1);
  if (turn == ownSeat) view_->PlayCue(CueTurn);
  for (int i = 0; i < n; ++i) view_->SetTurnHighlight(ps[i].position, i == turn);
  for (int pos = n; pos < MaxSeats; ++pos) view_->SetTurnHighlight(pos, false);
  Tell(About(GameEvent::Turn, turn));
}

GameEvent GameState::About(GameEvent::Kind kind, int seat) const {
  GameEvent e;
  e.kind = kind;
  e.seat = seat;
  // A seat outside the list, such as the -1 of GameEnded, leaves the name unset.
  if (players && seat >= 0 && seat < players->count) e.name = (*players)[seat].name;
  e.own = seat == ownSeat && isPlayer;
  return e;
}

GameResult GameState::Result() const {
  GameResult r;
  if (!players) return r;
  for (int i = 0; i < players->count; ++i) {
    const type_player& p = (*players)[i];
    const auto k = static_cast<std::size_t>(i);
    r.seats.push_back({p.name, carriedIn_[k], p.score, ranks_[k]});
    // One active seat is enough. AwardLastRank clears the last active flag before it calls
    // EndGame, so a game played to its end doesn't set this.
    if (p.active) r.stopped = true;
  }
  return r;
}

void GameState::AdvanceTurn() {
  CardPlayer& ps = *players;
  const int n = ps.count;
  bool found = false;
  // At most n steps, so the search ends even if no seat is active; turn is then back where it
  // began and nothing is announced.
  for (int step = 0; step < n; ++step) {
    turn = (turn + 1) % n;
    if (ps[turn].active) {
      found = true;
      break;
    }
  }
  if (!found) return;
  view_->SetTurnHighlight(ps[turn].position, true);
  for (int i = 0; i < n; ++i) {
    if (i != turn) view_->SetTurnHighlight(ps[i].position, false);
  }
  if (turn == ownSeat) {
    view_->PlayCue(CueTurn);
    // Draws the tokens once per return of the turn, and only if some are spent: one pass leaves 3
    // - 1 = 2.
    if (ps[turn].passes != 0 && local.tokensStale) {
      view_->DrawPassTokens(0, 3 - ps[turn].passes);
      local.tokensStale = 0;
    }
  } else {
    local.tokensStale = 1;
  }
  Tell(About(GameEvent::Turn, turn));
}

void GameState::AwardTopRank(int seat) {
  type_player& p = (*players)[seat];
  const int r = nextTopRank;
  if (r == 1) view_->PlayCue(CueWinner);
  view_->ShowRank(p.position, RankText(r));
  // Told before the seat is made inactive and isPlayer is cleared, because About reads isPlayer to
  // mark the event as this copy's own.
  GameEvent finished = About(GameEvent::Finished, seat);
  finished.rank = r;
  finished.points = RankPoints(players->count, r);
  Tell(std::move(finished));
  ranks_[static_cast<std::size_t>(seat)] = r;
  p.active = 0;
  p.score = AddPoints(p.score, RankPoints(players->count, r));
  // From here on this copy is a spectator, and HandShown gives every hand face up.
  if (seat == ownSeat) isPlayer = 0;
  nextTopRank = r + 1;
}

void GameState::AwardLastRank() {
  CardPlayer& ps = *players;
  // FinishMove and OnJokerLine call this only when both counters are equal, so either one names
  // the rank left over.
  const int r = nextTopRank;
  int seat = -1;
  for (int i = 0; i < ps.count; ++i) {
    if (ps[i].active) {
      seat = i;
      break;
    }
  }
  if (seat >= 0) {
    // Rank 1 can be left for the last seat: with 3 seats and two eliminated, nextBottomRank has
    // gone from 3 to 1 and the survivor wins 50 points.
    if (r == 1) view_->PlayCue(CueWinner);
    view_->ShowRank(ps[seat].position, RankText(r));
    GameEvent last = About(GameEvent::Finished, seat);
    last.rank = r;
    last.points = RankPoints(ps.count, r);
    last.lastLeft = true;
    Tell(std::move(last));
    ranks_[static_cast<std::size_t>(seat)] = r;
    ps[seat].active = 0;
    ps[seat].score = AddPoints(ps[seat].score, RankPoints(ps.count, r));
  }
  EndGame();
}

void GameState::EliminateSeat(int seat) {
  CardPlayer& ps = *players;
  type_player& p = ps[seat];
  // Ranks are given from the bottom: of 4 seats the first to go out gets 4 and the next gets 3.
  const int r = nextBottomRank;
  view_->PlayCue(CueDefeat);
  view_->ShowRank(p.position, RankText(r));
  GameEvent out = About(GameEvent::Eliminated, seat);
  out.rank = r;
  out.points = RankPoints(ps.count, r);
  Tell(std::move(out));
  ranks_[static_cast<std::size_t>(seat)] = r;
  // The hand goes onto the table card by card; the joker stays, raised.
  int e = 0;
  // Only the joker advances the index; every other card is removed in place. The joker must be
  // skipped because OnTable has no entry for it.
  while (e < p.hand.count) {
    p.hand[e].selected = 1;
    const int code = p.hand[e].card;
    if (IsJoker(code)) {
      ++e;
      continue;
    }
    ShowHand(seat);
    view_->Pause(500);
    OnTable[static_cast<std::size_t>(code)] = 1;
    view_->DrawTableCell(code, code);
    p.hand.RemoveAt(e);
    ShowHand(seat);
  }
  p.active = 0;
  if (seat == ownSeat) {
    // Must come before the redraw below, since HandShown turns the hands face up only when
    // isPlayer is 0. The seat's own active flag is already cleared, so its hand is left out.
    isPlayer = 0;
    // From now on this copy watches: every hand still in play is shown face up.
    for (int i = 0; i < ps.count; ++i) {
      if (!ps[i].active) continue;
      SortHand(i);
      ShowHand(i);
    }
  }
  p.score = AddPoints(p.score, RankPoints(ps.count, r));
  nextBottomRank = r - 1;
}

int GameState::HolderOf(int card, int except) const {
  for (int i = 0; i < players->count; ++i) {
    // The excluded seat is the one making the move: a joker has to force the card out of another
    // hand.
    if (i != except && (*players)[i].hand.Holds(card)) return i;
  }
  return -1;
}

void GameState::FinishMove() {
  // With 4 seats, one finisher and two eliminated, both counters stand at 2 and the remaining seat
  // takes that rank.
  if (nextTopRank == nextBottomRank) {
    AwardLastRank();
  } else {
    AdvanceTurn();
  }
}

void GameState::ApplyMove(const Move& move) {
  switch (move.kind) {
    case Move::Play:
      OnPlayLine(move.card);
      break;
    case Move::Joker:
      // The handler takes the forced card first, the reverse of the field order in Move.
      OnJokerLine(move.forced, move.card);
      break;
    case Move::Pass:
      OnPassLine();
      break;
  }
}

void GameState::OnPlayLine(int card) {
  if (!Running() || !IsCard(card)) return;
  CardPlayer& ps = *players;
  CardStack& hand = ps[turn].hand;
  // A card that the seat in turn doesn't hold changes nothing, not even moveSent.
  const int e = hand.Find(card);
  if (e < 0) return;

  local.moveSent = 0;
  OnTable[static_cast<std::size_t>(card)] = 1;
  hand[e].selected = 1;
  // Another seat's card is shown raised for half a second before it leaves the hand; this copy's
  // own move skips that.
  if (!MoveIsOwn()) {
    ShowHand(turn);
    view_->Pause(500);
  }
  view_->DrawTableCell(card, card);
  hand.RemoveAt(e);
  ShowHand(turn);
  // Has to run before FinishMove, which compares the counter that this raises.
  if (hand.count == 0) AwardTopRank(turn);
  FinishMove();
}

void GameState::OnJokerLine(int forced, int own) {
  if (!Running() || !IsCard(forced) || !IsCard(own)) return;
  CardPlayer& ps = *players;
  CardStack& hand = ps[turn].hand;
  const int j = hand.FindJoker();
  const int a = hand.Find(own);
  // All three lookups come before the first change, so a line that fails one of them leaves no
  // half-made move.
  const int holder = HolderOf(forced, turn);
  if (j < 0 || a < 0 || holder < 0) return;

  local.moveSent = 0;
  hand[j].selected = 1;
  hand[a].selected = 1;
  if (!MoveIsOwn()) {
    ShowHand(turn);
    view_->Pause(500);
  }
  // Both cards are looked up again, because removing the joker can shift the other card and make
  // the earlier index stale.
  hand.RemoveAt(hand.FindJoker());
  hand.RemoveAt(hand.Find(own));
  ShowHand(turn);
  // The joker only fills the cell for a moment: the forced card is drawn over it once its holder
  // has given it up.
  view_->DrawTableCell(forced, JokerCode);
  view_->DrawTableCell(own, own);
  OnTable[static_cast<std::size_t>(own)] = 1;
  GameEvent joker = About(GameEvent::Joker, turn);
  joker.card = own;
  joker.forced = forced;
  joker.other = holder;
  joker.otherName = ps[holder].name;
  Tell(std::move(joker));

  CardStack& held = ps[holder].hand;
  const int b = held.Find(forced);
  held[b].selected = 1;
  ShowHand(holder);
  view_->Pause(500);
  held.RemoveAt(b);
  ShowHand(holder);
  view_->DrawTableCell(forced, forced);
  OnTable[static_cast<std::size_t>(forced)] = 1;

  // The holder is served before the mover, so if both hands run empty the holder gets the better
  // rank.
  if (held.count == 0) AwardTopRank(holder);
  // With counters at 2 and 3, the holder's finish makes them meet and the mover takes rank 3, even
  // with an empty hand. The return is needed because AwardLastRank ends the game and releases the
  // seats that hand refers to.
  if (nextTopRank == nextBottomRank) {
    AwardLastRank();
    return;
  }
  if (hand.count == 0) AwardTopRank(turn);
  FinishMove();
}

void GameState::OnPassLine() {
  if (!Running()) return;
  type_player& p = (*players)[turn];
  const int passes = p.passes;
  local.moveSent = 0;
  view_->PlayCue(CuePass);
  // Three passes are free, leaving 2, 1 and 0 tokens; the fourth finds passes at 3 and eliminates
  // the seat.
  if (passes < 3) {
    if (p.position == 0) {
      view_->BurnPassToken(2 - passes);
    } else {
      view_->DrawPassTokens(p.position, 2 - passes);
    }
    p.passes = passes + 1;
    GameEvent pass = About(GameEvent::Pass, turn);
    pass.tokensLeft = 2 - passes;
    Tell(std::move(pass));
  } else {
    EliminateSeat(turn);
  }
  FinishMove();
}

void GameState::EndGame() {
  if (!Running()) return;
  CardPlayer& ps = *players;
  // The panels still show the scores from the deal, as the award methods change only the stored
  // values.
  for (int i = 0; i < ps.count; ++i) view_->SetSeatScore(ps[i].position, ScoreText(ps[i].score));
  // Nobody is to move any more.
  for (int pos = 0; pos < MaxSeats; ++pos) view_->SetTurnHighlight(pos, false);
  GameEvent ended = About(GameEvent::GameEnded, -1);
  ended.result = Result();
  Tell(std::move(ended));
  // The callback runs while the seats still exist and gameRunning is still 1, so it can read the
  // final state, Digest included.
  if (onGameEnd) onGameEnd(*this);
  gameRunning.store(0);
  players.reset();
}

bool GameState::MoveFits(const Move& move) const {
  if (!Running() || turn < 0 || turn >= players->count) return false;
  const CardStack& hand = (*players)[turn].hand;
  switch (move.kind) {
    case Move::Pass:
      return true;
    case Move::Play:
      // Passing the card as its own partner asks for a plain play, where 0 means yes.
      return IsCard(move.card) && hand.Holds(move.card) &&
             TestPlay(OnTable, move.card, move.card) == 0;
    case Move::Joker:
      // With only the sevens out, card 8 plus the joker forces out card 7, so forced must be 7. If
      // the mover holds card 7 itself, HolderOf finds nobody and the move doesn't fit.
      return IsCard(move.card) && IsCard(move.forced) && hand.FindJoker() >= 0 &&
             hand.Holds(move.card) && TestPlay(OnTable, move.card, JokerCode) == move.forced &&
             HolderOf(move.forced, turn) >= 0;
  }
  return false;
}

std::vector<Move> GameState::LegalMoves() const {
  std::vector<Move> moves;
  if (!Running() || turn < 0 || turn >= players->count) return moves;
  const CardStack& hand = (*players)[turn].hand;
  for (int i = 0; i < hand.count; ++i) {
    const int c = hand[i].card;
    if (IsCard(c) && TestPlay(OnTable, c, c) == 0) moves.push_back({Move::Play, c, 0});
  }
  if (hand.FindJoker() >= 0) {
    for (int i = 0; i < hand.count; ++i) {
      const int c = hand[i].card;
      if (!IsCard(c)) continue;
      const int b = TestPlay(OnTable, c, JokerCode);
      // Here 0 is a real card code and not a plain yes, so the test is for negative values only.
      if (b >= 0 && HolderOf(b, turn) >= 0) moves.push_back({Move::Joker, c, b});
    }
  }
  // Always added, so the list is empty only when no game runs or turn is out of range.
  moves.push_back({Move::Pass, 0, 0});
  return moves;
}

namespace {
// FNV-1a, 64 bits: stable across runs and builds.
class Fnv {
 public:
  void Byte(uint8_t b) {
    // XOR before multiply is what makes it the 1a variant; swapping the two steps changes every
    // digest.
    h_ ^= b;
    h_ *= 0x100000001b3ull;
  }
  void Int(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    // Bytes are taken lowest first by shifting, so the result doesn't depend on the machine's byte
    // order.
    for (int s = 0; s < 32; s += 8) Byte(static_cast<uint8_t>(u >> s));
  }
  void Text(std::string_view t) {
    // The length goes in first, so that text can't run into the fields after it unnoticed.
    Int(static_cast<int32_t>(t.size()));
    for (char c : t) Byte(static_cast<uint8_t>(c));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};
}  // namespace

uint64_t GameState::Digest() const {
  Fnv f;
  for (int32_t v : OnTable) f.Byte(static_cast<uint8_t>(v != 0));
  // No list counts as -1, which keeps it apart from a list with no seats. The order of all fields
  // below is part of the digest, so copies must agree on it.
  const int n = players ? players->count : -1;
  f.Int(n);
  for (int i = 0; i < n; ++i) {
    const type_player& p = (*players)[i];
    f.Text(p.name);
    f.Int(p.score);
    f.Int(p.passes);
    f.Byte(p.active);
    // Copies sort hands differently (each player sorts only its own), so the
    // hand counts as the set of its cards.
    std::array<uint8_t, JokerCode + 1> has{};
    for (int e = 0; e < p.hand.count; ++e) {
      const int c = p.hand[e].card;
      if (c >= 0 && c <= JokerCode) has[static_cast<std::size_t>(c)] = 1;
    }
    // The count goes in ahead of the codes, which then follow in ascending order whatever the
    // order in the hand.
    f.Int(p.hand.count);
    for (int c = 0; c <= JokerCode; ++c) {
      if (has[static_cast<std::size_t>(c)]) f.Byte(static_cast<uint8_t>(c));
    }
  }
  f.Int(turn);
  f.Int(nextTopRank);
  f.Int(nextBottomRank);
  f.Byte(gameRunning.load());
  return f.value();
}

}  // namespace karune
