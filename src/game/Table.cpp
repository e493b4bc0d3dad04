#include "Table.h"

namespace karune {

TableFlags FreshTable() {
  TableFlags t{};
  for (int s = 0; s < 4; ++s) t[static_cast<std::size_t>(s * 13 + SevenRank)] = 1;
  return t;
}

namespace {

constexpr int kNone = -100;  // never equal to a rank index

struct SuitScan {
  int next1 = kNone, after1 = kNone, next2 = kNone, after2 = kNone;
};

SuitScan ScanSuit(const TableFlags& table, int suit) {
  const auto gap = [&](int rank) { return table[static_cast<std::size_t>(suit * 13 + rank)] == 0; };
  int up = 13;
  for (int r = 7; r <= 12; ++r) {
    if (gap(r)) {
      up = r;
      break;
    }
  }
  int down = -1;
  for (int r = 5; r >= 0; --r) {
    if (gap(r)) {
      down = r;
      break;
    }
  }

  SuitScan s;
  if (up == 13) {
    // Seven to king out: the suit goes on from the ace upward only.
    s.next1 = 6;
    for (int r = 0; r <= 5; ++r) {
      if (gap(r)) {
        s.next1 = r;
        break;
      }
    }
    if (s.next1 == 6) {
      s.after1 = 7;
    } else {
      s.after1 = 6;
      for (int r = s.next1 + 1; r <= 5; ++r) {
        if (gap(r)) {
          s.after1 = r;
          break;
        }
      }
    }
  } else if (down == -1) {
    // Ace to seven out: the suit goes on from the king downward only.
    // up < 13 guarantees a gap in 7..12, so the scan always finds one.
    for (int r = 12; r >= 7; --r) {
      if (gap(r)) {
        s.next1 = r;
        break;
      }
    }
    s.after1 = 6;
    for (int r = s.next1 - 1; r >= 7; --r) {
      if (gap(r)) {
        s.after1 = r;
        break;
      }
    }
  } else {
    s.next1 = up;
    s.after1 = 6;
    for (int r = (up + 1) % 13; r != 6; r = (r + 1) % 13) {
      if (gap(r)) {
        s.after1 = r;
        break;
      }
    }
    s.next2 = down;
    s.after2 = 6;
    for (int r = (down + 12) % 13; r != 6; r = (r + 12) % 13) {
      if (gap(r)) {
        s.after2 = r;
        break;
      }
    }
  }
  return s;
}

}  // namespace

int TestPlay(const TableFlags& table, int card, int partner) {
  if (!IsCard(card)) return -1;
  const int suit = SuitOf(card);
  const int rank = RankOf(card);
  const SuitScan s = ScanSuit(table, suit);
  if (!IsJoker(partner)) {
    return (rank == s.next1 || rank == s.next2) ? 0 : -1;
  }
  if (rank == s.after1) return suit * 13 + s.next1;
  if (rank == s.after2) return suit * 13 + s.next2;
  return -1;
}

}  // namespace karune
