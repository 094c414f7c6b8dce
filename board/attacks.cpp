/*
 * Answers who attacks a square, whether a king is in check and whether a move exposes a king. The
 * slider tests rest on the line lookups, which return just the nearest man on each side of a
 * square, so a slider found there has a clear view. checkStatus and checkStatusAfterMove share the
 * cached checkState; the second examines only what the last move can have changed and falls back
 * to the full test in harder cases. It and wasLegal expect the move already made and side
 * switched, while exposesKing is asked beforehand.
 */
#include "board/board.h"

// Looks outward from q: pawnAttacks[q][a] holds the squares from which a pawn of colour a hits q,
// so one intersection with that side's pawns settles it.
bool Board::attackedBy(Square q, Color a) const {
  if (intersects(pawnAttacks[q][a], pawnBits[a])) return true;
  if (intersects(knightAttacks[q], knightBits[a])) return true;
  const Square king = kingSquares[a];
  if (king != InvalidSquare && kingAttacks[q].isSet(king)) return true;
  const Bitboard straight = rooksQueensBits[a];
  if (straight.notEmpty()) {
    // The mask test is a cheap filter. The lookup runs only if a rook or queen stands somewhere on
    // the rank, and then confirms that no other man is in between.
    if (intersects(straight, rankMasks[rowOf[q]]) && intersects(lookupRank(q), straight)) return true;
    if (intersects(straight, fileMasks[fileOf[q]]) && intersects(lookupFile(q), straight)) return true;
  }
  const Bitboard diagonal = bishopsQueensBits[a];
  if (diagonal.notEmpty()) {
    if (intersects(diagonal, diagonalMasksA1H8[q]) && intersects(lookupA1H8(q), diagonal)) return true;
    if (intersects(diagonal, diagonalMasksA8H1[q]) && intersects(lookupA8H1(q), diagonal)) return true;
  }
  return false;
}

bool Board::anyAttacks(Square sq, Color a) const {
  if (sq < 0 || sq > 63) return false;
  return attackedBy(sq, a);
}

// Collects every direct attacker instead of stopping at the first. Sliders queued behind another
// man are left out: with rooks on e1 and e2 and an otherwise open file, only the e2 rook is
// reported for e8.
Bitboard Board::attackers(Square sq, Color a) const {
  if (sq < 0 || sq > 63) return Bitboard();
  Bitboard result = (pawnAttacks[sq][a] & pawnBits[a]) | (knightAttacks[sq] & knightBits[a]);
  const Square king = kingSquares[a];
  if (king != InvalidSquare && kingAttacks[sq].isSet(king)) result.setBit(king);
  const Bitboard straight = rooksQueensBits[a];
  if (intersects(straight, rankMasks[rowOf[sq]])) result |= lookupRank(sq) & straight;
  if (intersects(straight, fileMasks[fileOf[sq]])) result |= lookupFile(sq) & straight;
  const Bitboard diagonal = bishopsQueensBits[a];
  if (intersects(diagonal, diagonalMasksA1H8[sq])) result |= lookupA1H8(sq) & diagonal;
  if (intersects(diagonal, diagonalMasksA8H1[sq])) result |= lookupA8H1(sq) & diagonal;
  return result;
}

int Board::checkStatus() {
  // The cached answer stands until checkState returns to CheckUnknown, so code that changes the
  // men or the side to move must reset it.
  if (checkState != CheckUnknown) return checkState;
  const Square k = kingSquares[side];
  checkState = (k != InvalidSquare && attackedBy(k, side ^ 1)) ? InCheck : NoCheck;
  return checkState;
}

// Whether a slider on `from` sees `king` directly along a line of the given kinds.
bool Board::directCheckFrom(Square from, Square king, bool straight, bool diagonal) const {
  // The sign only tells on which side the king lies. The lookup covers both sides, so both signs
  // share a branch; 0 means no common line.
  switch (directionTable[from][king]) {
    case 1:
    case -1: return straight && lookupRank(from).isSet(king);
    case 8:
    case -8: return straight && lookupFile(from).isSet(king);
    case 7:
    case -7: return diagonal && lookupA1H8(from).isSet(king);
    case 9:
    case -9: return diagonal && lookupA8H1(from).isSet(king);
    default: return false;
  }
}

// Check can come from the moved man on its new square or from a slider uncovered behind the square
// it left. Both are tested without scanning the other attackers.
int Board::checkStatusAfterMove(Move last) {
  if (checkState != CheckUnknown) return checkState;
  const Square k = kingSquares[side];
  if (k == InvalidSquare) return checkState = NoCheck;
  const PieceType piece = last.piece();
  if (last.isNull() || piece < Pawn || piece > King) return checkStatus();

  const Color s = side ^ 1;  // the side that just moved
  const Square f = last.from(), t = last.to();
  const int kind = last.kind();
  // With the vacated square on no line to the king, nothing can have been uncovered.
  const int offLine = directionTable[k][f] == 0;
  int result;
  switch (piece) {
    case Pawn:
      // En passant empties two squares and a promotion puts a different man on t, so the shortcuts
      // below do not cover them.
      if (kind == EnPassantMove || kind == PromotionMove) return checkStatus();
      if (pawnAttacks[k][s].isSet(t))
        result = InCheck;
      else if (offLine)
        result = NoCheck;
      else
        return checkStatus();
      break;
    case Knight:
      if (knightAttacks[t].isSet(k))
        result = InCheck;
      else if (offLine)
        result = NoCheck;
      else
        return checkStatus();
      break;
    case Bishop:
      if (directCheckFrom(t, k, false, true)) {
        result = InCheck;
      } else {
        // A bishop can only uncover a rank or file.
        switch (intAbs(directionTable[k][f])) {
          case 8:
            // The vacated square is now empty, so its two nearest men see each other. Bishop
            // e4-d5, rook e1, king e8: lookupFile(36) yields squares 4 and 60, king and rook,
            // hence InCheck.
            result = lookupFile(f).isSet(k) && intersects(lookupFile(f), rooksQueensBits[s]) ? InCheck : NoCheck;
            break;
          case 1:
            result = lookupRank(f).isSet(k) && intersects(lookupRank(f), rooksQueensBits[s]) ? InCheck : NoCheck;
            break;
          default: result = NoCheck; break;
        }
      }
      break;
    case Rook:
      if (directCheckFrom(t, k, true, false)) {
        result = InCheck;
      } else {
        // A rook can only uncover a diagonal.
        switch (intAbs(directionTable[k][f])) {
          case 7:
            result = lookupA1H8(f).isSet(k) && intersects(lookupA1H8(f), bishopsQueensBits[s]) ? InCheck : NoCheck;
            break;
          case 9:
            result = lookupA8H1(f).isSet(k) && intersects(lookupA8H1(f), bishopsQueensBits[s]) ? InCheck : NoCheck;
            break;
          default: result = NoCheck; break;
        }
      }
      break;
    // A queen needs no uncovering test: a line she could open to the king is one along which she
    // would already have attacked it.
    case Queen: result = directCheckFrom(t, k, true, true) ? InCheck : NoCheck; break;
    default:  // King
      // In castling the rook may give the check, and it is not the man recorded in the move.
      if (kind == KingSideCastle || kind == QueenSideCastle) return checkStatus();
      if (kingAttacks[t].isSet(k))
        result = InCheck;
      else if (offLine)
        result = NoCheck;
      else
        return checkStatus();
      break;
  }
  checkState = result;
  return result;
}

// Tells whether the side that just moved left its king attacked. For ordinary moves only the line
// through the vacated square is examined, so a check that already stood on another line goes
// unnoticed; such positions need moves that answer the check. Castling is accepted untested, so
// its conditions must be verified beforehand.
bool Board::wasLegal(Move last) const {
  if (last.isNull()) return true;
  const int kind = last.kind();
  if (kind == KingSideCastle || kind == QueenSideCastle) return true;
  const Color s = side ^ 1, a = side;
  const Square k = kingSquares[s];
  if (k == InvalidSquare) return true;
  if (kind == EnPassantMove || last.piece() == King) return !attackedBy(k, a);

  const Square f = last.from();
  Bitboard nearest;
  bool straight = true;
  // The direction runs from the vacated square to the king, so the lookup from the king goes the
  // opposite way. A knight leaving e4 (36) with its king on e1 (60) gives 8, and the search runs
  // north from e1. A man that stayed on the line is itself the nearest and blocks.
  switch (directionTable[f][k]) {
    case 0: return true;
    case 1: nearest = lookupRankLower(k); break;
    case -1: nearest = lookupRankUpper(k); break;
    case 8: nearest = lookupFileNorth(k); break;
    case -8: nearest = lookupFileSouth(k); break;
    case 7:
      nearest = lookupA1H8(k) & diagonalLookupA1H8[k].rayUp;
      straight = false;
      break;
    case -7:
      nearest = lookupA1H8(k) & diagonalLookupA1H8[k].rayDown;
      straight = false;
      break;
    case 9:
      nearest = lookupA8H1(k) & diagonalLookupA8H1[k].rayUp;
      straight = false;
      break;
    default:  // -9
      nearest = lookupA8H1(k) & diagonalLookupA8H1[k].rayDown;
      straight = false;
      break;
  }
  return !intersects(nearest, straight ? rooksQueensBits[a] : bishopsQueensBits[a]);
}

// Pin test on the unmoved position. With king e1, rook e2 and enemy rook e8 on an open file, d is
// 8 and beyond finds e8. Moving to e5 gives direction -8, the same line, so false; moving to d2
// gives -1, so true.
bool Board::exposesKing(Color s, Piece code, Square from, Square to) const {
  if (code == 0 || code == pieceCode(King, s)) return false;
  const Square k = kingSquares[s];
  if (k == InvalidSquare) return false;
  const int d = directionTable[from][k];
  if (d == 0) return false;

  // The nearest man beyond `from` on the side away from the king, and the line through both.
  Bitboard beyond, line;
  bool straight = true;
  switch (d) {
    case 1:
      beyond = lookupRankLower(from);
      line = lookupRank(from);
      break;
    case -1:
      beyond = lookupRankUpper(from);
      line = lookupRank(from);
      break;
    case 8:
      beyond = lookupFileNorth(from);
      line = lookupFile(from);
      break;
    case -8:
      beyond = lookupFileSouth(from);
      line = lookupFile(from);
      break;
    case 7:
    case -7:
      line = lookupA1H8(from);
      beyond = line & (d == 7 ? diagonalLookupA1H8[from].rayUp : diagonalLookupA1H8[from].rayDown);
      straight = false;
      break;
    default:  // 9 or -9
      line = lookupA8H1(from);
      beyond = line & (d == 9 ? diagonalLookupA8H1[from].rayUp : diagonalLookupA8H1[from].rayDown);
      straight = false;
      break;
  }
  const Color enemy = s ^ 1;
  // An enemy slider must be the first man behind `from`; any other man there already blocks the
  // line.
  if (!intersects(beyond, straight ? rooksQueensBits[enemy] : bishopsQueensBits[enemy])) return false;
  // Something else between `from` and the king shields it.
  if (!line.isSet(k)) return false;
  // Staying on the line keeps the king covered.
  return intAbs(directionTable[from][to]) != intAbs(d);
}

bool Board::clearPath(Square from, Square to) const {
  if (from < 0 || from > 63 || to < 0 || to > 63) return false;
  const int d = directionTable[from][to];
  if (d == 0) return false;
  // Both end squares are excluded, so neighbouring squares count as clear. The step comes from the
  // table for this pair, so the walk lands exactly on `to`.
  for (Square sq = from + d; sq != to; sq += d)
    if (contents[sq] != 0) return false;
  return true;
}
