/*
 * Plays out the captures on one square and returns the material balance for the side that starts.
 * see() gathers both sides' attackers, lets them capture in turn with the cheapest man first, and
 * notes the running balance after each capture. A backward pass then lets each side stop where
 * going on would cost it. addXrayAttackers() brings in a slider uncovered when a man leaves its
 * square.
 */
#include "board/see.h"

namespace {

constexpr int GainEntries = 20;

bool onLastRank(Square sq, Color side) { return side == White ? sq < 8 : sq >= 56; }

// Least valuable man of side in set: pawns, knights, bishops, rooks, queens, then the king.
Square leastValuable(const Board& b, Bitboard set, Color side, PieceType& type) {
  // Ordered like the piece codes, so Pawn + i is the kind found. set must not be empty: the king
  // is assumed when nothing else matches, and firstSquare() needs a bit.
  const Bitboard* kinds[5] = {b.pawnBits, b.knightBits, b.bishopBits, b.rookBits, b.queenBits};
  for (int i = 0; i < 5; ++i) {
    const Bitboard m = set & kinds[i][side];
    if (m.notEmpty()) {
      type = Pawn + i;
      return m.firstSquare();
    }
  }
  type = King;
  return set.firstSquare();
}

}  // namespace

void addXrayAttackers(const Board& b, Bitboard& set, Square from, Square target, Color side) {
  const int d = directionTable[target][from];
  if (d == 0) return;
  Square sq = from;
  for (;;) {
    const int next = sq + d;
    // Also catches a step over the board edge: from h8 (7) a step of 1 gives a7 (8), but
    // directionTable[7][8] is 0.
    if (next < 0 || next > 63 || directionTable[sq][next] != d) return;
    sq = next;
    if (b.contents[sq] != 0) break;
  }
  const Piece code = b.contents[sq];
  if (colorOf(code) != side) return;
  const PieceType t = typeOf(code);
  const int ad = d < 0 ? -d : d;
  const bool diagonal = ad == 7 || ad == 9;
  if (t == Queen || (diagonal ? t == Bishop : t == Rook)) set.setBit(sq);
}

int see(const Board& b, const Move& m) {
  const Square from = m.from();
  const Square target = m.kind() == EnPassantMove ? b.enPassant : m.to();
  // NullMove has from 127 and leaves here, before contents is indexed.
  if (from > 63 || target > 63 || b.contents[from] == 0) return 0;
  const Piece moverCode = b.contents[from];
  const Color mover = colorOf(moverCode), other = 1 - mover;
  const PieceType moverType = typeOf(moverCode);
  const PieceType victim = typeOf(b.contents[target]);
  const PieceType promotion = m.kind() == PromotionMove ? m.promotion() : Queen;

  const Bitboard defenders = b.attackers(target, other);
  if (defenders.isClear())
    return pieceValues[victim] + (m.kind() == PromotionMove ? pieceValues[promotion] - 64 : 0);
  // Cheap answer for a piece taking a man that a pawn guards.
  if (moverType != Pawn && intersects(defenders, b.pawnBits[other]))
    return pieceValues[victim] - pieceValues[moverType];

  Bitboard sets[2];
  sets[other] = defenders;
  sets[mover] = b.attackers(target, mover);
  sets[mover].clearBit(from);
  if (moverType != Knight) addXrayAttackers(b, sets[mover], from, target, mover);

  int gain[GainEntries];
  int k = 0, balance = 0;
  PieceType capturer = moverType, onTarget = victim;
  Color side = mover;
  for (;;) {
    int term;
    PieceType next;
    if (capturer == Pawn && onLastRank(target, side)) {
      if (k == 0) {
        term = pieceValues[onTarget] + pieceValues[promotion] - 64;
        next = promotion;
      } else {
        // 512 is a queen less the pawn it replaces, 576 - 64.
        term = pieceValues[onTarget] + 512;
        next = Queen;
      }
    } else {
      term = pieceValues[onTarget];
      next = capturer;
    }
    balance += side == mover ? term : -term;
    gain[k] = balance;
    const Color toCapture = 1 - side;
    if (sets[toCapture].isClear() || k == GainEntries - 1) break;
    PieceType type;
    const Square sq = leastValuable(b, sets[toCapture], toCapture, type);
    sets[toCapture].clearBit(sq);
    addXrayAttackers(b, sets[toCapture], sq, target, toCapture);
    capturer = type;
    onTarget = next;
    side = toCapture;
    ++k;
  }
  // At even i the opponent may decline to recapture, so the lower balance stands; at odd i the
  // mover has that choice. Rook takes rook, bishop retakes, second rook takes bishop gives 320, 0,
  // 192: gain[1] becomes 192, then gain[0] = min(320, 192) = 192.
  for (int i = k - 1; i >= 0; --i)
    gain[i] = (i % 2 == 0) ? intMin(gain[i], gain[i + 1]) : intMax(gain[i], gain[i + 1]);
  return gain[0];
}
