/*
 * Rates one king's pawn shelter and the enemy pawn storm against it. Shelter adds a pawn shield to
 * file penalties, both zero or below, while storm sums a weight for each enemy pawn in the king's
 * zone. The pawn records of both colours must be filled first.
 */
#include "eval/kingcover.h"

#include "eval/evaltables.h"

namespace {

// Indexed without a check by ranks ahead of the king, so stormZone may hold only squares 0 to 3
// ranks ahead.
const int stormWeight[4] = {-16, -16, -10, -4};

// Penalty of three files by whether they are open or lack own pawns.
int fileTerm(int open, int bare, int firstFile) {
  int t = 0;
  for (int f = firstFile; f < firstFile + 3; ++f) {
    // An open file is also bare, so it has to be tested first to cost 22 and not 14.
    if (open & (1 << f))
      t -= 22;
    else if (bare & (1 << f))
      t -= 14;
  }
  return t;
}

}  // namespace

void scoreKingCover(const Board& board, Square kingSq, Color side, const PawnHashEntry& pawns,
                    KingCoverHashEntry& out) {
  const PawnData& ownData = pawns.of(side);
  const int open = pawns.white.noPawnFiles & pawns.black.noPawnFiles;
  const int bare = ownData.noPawnFiles;
  const Bitboard own = board.pawnBits[side];
  const Bitboard theirs = board.pawnBits[oppositeColor(side)];

  const int shield = intMin(0, -60 + 5 * bitCount(own & kingBesideMask[side][kingSq]) +
                                   18 * bitCount(own & kingShieldFirst[side][kingSq]) +
                                   9 * bitCount(own & kingShieldSecond[side][kingSq]));
  const int file = kingSq & 7;
  int cover;
  if (file >= 5)
    cover = shield + fileTerm(open, bare, 5);
  else if (file <= 2)
    cover = shield + fileTerm(open, bare, 0);
  else {
    // Two shields share a divisor of 3: a shield of -30 with no file terms gives -20.
    cover = (shield + fileTerm(open, bare, 5) + shield + fileTerm(open, bare, 0)) / 3;
    if (open & (1 << 3)) cover -= 22;
    if (open & (1 << 4)) cover -= 22;
  }

  int storm = 0;
  const int kingRank = relativeRank(side, kingSq);
  const int enemyStep = side == White ? 8 : -8;  // the enemy pawns' direction of travel
  Bitboard stormers = theirs & stormZone[side][kingSq];
  while (stormers.notEmpty()) {
    const Square e = stormers.popFirst();
    const int d = relativeRank(side, e) - kingRank;
    int t = stormWeight[d];
    // A stormer that an own pawn attacks weighs half as much again, -16 becoming -24; one merely
    // blocked by an own pawn drops to -8.
    if (intersects(pawnAttacks[e][side], own))
      t += t / 2;
    else if (unsigned(e + enemyStep) < 64 && own.isSet(e + enemyStep))
      t /= 2;
    storm -= t;
  }
  out.cover = cover;
  out.storm = storm;
}
