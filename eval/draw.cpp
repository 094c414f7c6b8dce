#include "eval/draw.h"

#include "eval/kpk.h"

namespace {

constexpr int KingAndMinor = 2192;
constexpr int KingAndTwoMinors = 2384;

constexpr uint32 KingAndPawn = 0x100001;
constexpr uint32 KingBishopPawn = 0x100101;
constexpr uint32 KingAndKnight = 0x100010;
constexpr uint32 KingTwoKnights = 0x100020;

constexpr Square A8 = 0, H8 = 7, A1 = 56, H1 = 63;

bool isRookPawn(Square sq) { return (sq & 7) == 0 || (sq & 7) == 7; }

// The known drawn endings, once both sides are known to have at most two minor pieces.
bool knownDrawnEnding(const Board& board) {
  const Material& white = board.getMaterial(White);
  const Material& black = board.getMaterial(Black);

  if (white.infobits() == KingAndPawn && black.kingOnly()) {
    const Square pawn = board.pawnBits[White].firstSquare();
    if (!isRookPawn(pawn))
      return !kpkProbe(board.kingSquare(White), pawn, board.kingSquare(Black), White, board.sideToMove());
  } else if (black.infobits() == KingAndPawn && white.kingOnly()) {
    const Square pawn = board.pawnBits[Black].firstSquare();
    if (!isRookPawn(pawn))
      return !kpkProbe(board.kingSquare(Black), pawn, board.kingSquare(White), Black, board.sideToMove());
  } else if (white.infobits() == KingBishopPawn && black.kingOnly()) {
    return whiteWrongBishopDraw(board);
  } else if (black.infobits() == KingBishopPawn && white.kingOnly()) {
    return blackWrongBishopDraw(board);
  }
  return (white.infobits() == KingTwoKnights && black.kingOnly()) ||
         (black.infobits() == KingTwoKnights && white.kingOnly());
}

// The pawn side's rook pawn goes to a corner of the colour the bishop does not cover, and the
// defending king stands on that corner or next to it.
bool wrongBishopDraw(const Board& board, Color pawnSide, Square aCorner, Square hCorner) {
  const Square pawn = board.pawnBits[pawnSide].firstSquare();
  const Bitboard bishops = board.bishopBits[pawnSide];
  Square corner;
  if ((pawn & 7) == 0)
    corner = aCorner;
  else if ((pawn & 7) == 7)
    corner = hCorner;
  else
    return false;
  const bool lightCorner = (((corner & 7) + (corner >> 3)) & 1) == 0;  // a8 and h1 are light
  const Bitboard cornerColour = lightCorner ? lightSquares : darkSquares;
  if (intersects(bishops, cornerColour)) return false;
  const Square defender = board.kingSquare(oppositeColor(pawnSide));
  return defender != InvalidSquare && squareDistance(defender, corner) <= 1;
}

}  // namespace

bool materialDraw(const Board& board) {
  const Material& white = board.getMaterial(White);
  const Material& black = board.getMaterial(Black);
  if (white.pawnCount() != 0 || black.pawnCount() != 0) return false;
  if (white.value() > KingAndMinor || black.value() > KingAndMinor) return false;
  if (white.kingOnly() || black.kingOnly()) return true;
  if (white.infobits() == KingAndKnight && black.infobits() == KingAndKnight) return false;
  // One minor piece each: only bishops of the same colour are a draw.
  if (intersects(board.bishopBits[White], lightSquares)) return intersects(board.bishopBits[Black], lightSquares);
  if (intersects(board.bishopBits[White], darkSquares)) return intersects(board.bishopBits[Black], darkSquares);
  return false;
}

bool endgameDraw(const Board& board) {
  if (board.getMaterial(White).value() > KingAndTwoMinors || board.getMaterial(Black).value() > KingAndTwoMinors)
    return false;
  return knownDrawnEnding(board);
}

bool whiteWrongBishopDraw(const Board& board) { return wrongBishopDraw(board, White, A8, H8); }

bool blackWrongBishopDraw(const Board& board) { return wrongBishopDraw(board, Black, A1, H1); }

bool isStaticDraw(const Board& board) {
  const int h = board.halfMoveCounter;
  if (h >= 3) {
    // Earlier positions with the same side to move, no further back than the last irreversible move.
    int matches = 0;
    for (int back = 2; back <= h && back < board.keyCount(); back += 2)
      if (board.keyBack(back) == board.hashCode() && ++matches == 2) return true;
  }
  if (materialDraw(board)) return true;
  if (board.getMaterial(White).value() > KingAndTwoMinors || board.getMaterial(Black).value() > KingAndTwoMinors)
    return false;
  return knownDrawnEnding(board);
}
