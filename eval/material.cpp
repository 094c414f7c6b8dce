/*
 * Turns the value difference of the two armies into a score and corrects it for unlike piece sets.
 * materialScore picks the correction: none for equal signatures, the table of exact endings when
 * neither side has pawns, and the piece count rules otherwise. Each correction is computed for
 * both colours and subtracted, so a rule needs to describe only one side's view.
 */
#include "eval/material.h"

namespace {

const int bishopPairByPawns[9] = {8, 8, 8, 8, 0, -8, -8, -8, 0};
const int twoMinorsForRook[8] = {0, 32, 16, 16, 16, 16, 16, 0};
const int minorForExchange[8] = {0, -16, 24, 32, 32, 32, 32, 0};

// Drops the pawn count, so sides with the same pieces but different pawns compare equal.
inline uint32 signature(const Material& m) { return m.infobits() & SignatureMask; }
inline int minors(const Material& m) { return m.bishopCount() + m.knightCount(); }

}  // namespace

int materialScore(const Board& board, Color side) {
  const Material& own = board.getMaterial(side);
  const Material& other = board.getMaterial(oppositeColor(side));
  int result = own.value() - other.value();
  // With one bishop each and nothing else but pawns, a lead shrinks by a quarter, 200 becoming
  // 150, unless the pawn counts differ by 4 or more.
  if (signature(own) == SigKB && signature(other) == SigKB &&
      intAbs(own.pawnCount() - other.pawnCount()) < 4)
    result -= result / 4;
  if (signature(own) == signature(other)) return result;
  if (own.noPawns() && other.noPawns())
    return result + pawnlessImbalance(board, side) - pawnlessImbalance(board, oppositeColor(side));
  return result + materialImbalance(board, side) - materialImbalance(board, oppositeColor(side));
}

int materialScoreToMove(const Board& board) { return materialScore(board, board.sideToMove()); }

int materialImbalance(const Board& board, Color side) {
  const Material& own = board.getMaterial(side);
  const Material& other = board.getMaterial(oppositeColor(side));
  int term = 0;
  // The index is half of all pawns on the board: 6 pawns give 32 + 8 = 40, 10 pawns give 32 - 8 =
  // 24.
  if (own.bishopCount() >= 2 && other.bishopCount() <= 1)
    term = 32 + bishopPairByPawns[intMin(8, (own.pawnCount() + other.pawnCount()) / 2)];

  if (intAbs(own.value() - other.value()) > 320) {
    const int ownLevel = own.clampedLevel(), otherLevel = other.clampedLevel();
    // A large value gap hits this branch for both colours, so the step counts twice in
    // materialScore. Levels 14 and 9 give 40, then 32 - 23 = 9 more, so 49 for one side and -49
    // for the other.
    int d = 8 * (ownLevel - otherLevel);
    d = intMax(-50, intMin(50, d));
    const int total = ownLevel + otherLevel;
    if (total < 32) d = d > 0 ? d + (32 - total) : d - (32 - total);
    return term + d;
  }

  const int ownMinors = minors(own), otherMinors = minors(other);
  const int ownQueens = own.queenCount(), otherQueens = other.queenCount();
  const int ownRooks = own.rookCount(), otherRooks = other.rookCount();
  if (ownMinors < otherMinors) {
    if (otherQueens == ownQueens + 1 && ownRooks == otherRooks + 2)
      return (signature(other) == SigKQ && signature(own) == SigKRR) ? term : term - 64;
    return term;
  }
  // From here on the side has at least as many minor pieces as its opponent; the reverse case is
  // left to the call for the other colour.
  if (ownQueens != otherQueens) {
    if (ownQueens != 0) return term;
    if ((ownRooks == otherRooks + 1 && ownMinors == otherMinors + 1) ||
        (ownRooks == otherRooks && ownMinors == otherMinors + 2))
      return term - 32;
    return term;
  }
  if (ownRooks == otherRooks) {
    // infobits includes pawns, so the -64 applies only to a lone minor piece without any pawn;
    // with a pawn the extra piece earns 16.
    if (ownMinors == otherMinors + 1)
      return (own.infobits() == SigKB || own.infobits() == SigKN) ? term - 64 : term + 16;
    if (ownMinors == otherMinors + 2) return own.infobits() == SigKNN ? term - 64 : term + 32;
    return term;
  }
  if (ownMinors == otherMinors + 2) return term + twoMinorsForRook[intMin(7, other.pieceCount())];
  // The exchange down for a minor piece: the rating depends on the side's own piece count, from
  // -16 at 1 to 32 at 3 to 6.
  if (otherRooks == ownRooks + 1 && ownMinors == otherMinors + 1) {
    if (own.noPawns() && other.noPawns()) return term;
    return term + minorForExchange[intMin(7, own.pieceCount())];
  }
  return term;
}

int pawnlessImbalance(const Board& board, Color side) {
  const uint32 own = board.getMaterial(side).infobits();
  const uint32 other = board.getMaterial(oppositeColor(side)).infobits();
  struct Case {
    uint32 own, other;
    int term;
  };
  static const Case cases[] = {
      {SigKQ, SigKRR, 64},   {SigKQ, SigKRB, -64},  {SigKQ, SigKRN, -80},
      {SigKR, SigKBN, 48},   {SigKR, SigKB, -128},  {SigKR, SigKN, -144},
      {SigKRR, SigKRB, -128}, {SigKRR, SigKRN, -112}, {SigKRR, SigKRBN, 48},
  };
  // Rows are matched in one direction only. For queen against two rooks the queen's side gets 64
  // and the other call finds no row and gives 0.
  for (const Case& c : cases)
    if (c.own == own && c.other == other) return c.term;
  return 0;
}
