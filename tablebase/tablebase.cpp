// Endgame tablebase probe: the square lists and material key of a position, the domain check, the
// table and side, the entry through the block cache and its score.
#include "tablebase/tablebase.h"

#include <cstdio>

#include "board/board.h"
#include "tablebase/cache.h"
#include "tablebase/material.h"

int tablebaseMen = 0;

namespace {

constexpr bool kingsTouch(int a, int b) {
  const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

constexpr std::uint64_t EdgeRanks = 0xFF000000000000FFull;  // board rows of the eighth and first rank

// Whether the board's en passant square is a pawn that has just made a double step with a pawn
// of the side to move beside it, the two squares it passed over empty.
bool enPassantFits(const Board& b, int sq) {
  if (sq < 0 || sq > 63) return false;
  const Color mover = b.sideToMove();
  const Color other = oppositeColor(mover);
  const int row = sq >> 3;
  if (row != (mover == White ? 3 : 4)) return false;  // fifth rank for a black pawn, fourth for white
  if (!b.pawnBits[other].isSet(sq)) return false;
  const int behind = mover == White ? -8 : 8;  // toward the square it came from
  if (b.allMen.isSet(sq + behind) || b.allMen.isSet(sq + 2 * behind)) return false;
  const int file = sq & 7;
  return (file > 0 && b.pawnBits[mover].isSet(sq - 1)) || (file < 7 && b.pawnBits[mover].isSet(sq + 1));
}

}  // namespace

void tbFillSquares(int& count, SquareList& list, int type, Bitboard men) {
  const int first = tbFirstSlot(type);
  count = 0;
  while (men.notEmpty()) {
    const Square sq = men.firstSquare();
    men.clearBit(sq);
    if (count < 3) list[first + count] = sq ^ 56;
    ++count;
  }
}

int probeTablebase(const Board& board, int& score, int ply) {
  SquareList lists[2] = {};
  TbMaterialKey key;
  for (Color c : {White, Black}) {
    const Bitboard men[5] = {board.pawnBits[c], board.knightBits[c], board.bishopBits[c], board.rookBits[c],
                             board.queenBits[c]};
    const int base = c == White ? TbKeyWhite : TbKeyBlack;
    for (int type = 1; type <= 5; ++type) {
      int count;
      tbFillSquares(count, lists[c], type, men[type - 1]);
      if (count > 3) return 0;
      key.count[base + tbKeyIndex(type)] = count;
    }
    const int king = board.kingSquare(c);
    if (king == InvalidSquare) return 0;
    lists[c][TbKingSlot] = king ^ 56;
  }

  int id = tbFindTable(key);
  if (id == 0) return 0;
  const bool whiteToMove = board.sideToMove() == White;
  int side, invert;
  const SquareList* first;
  const SquareList* second;
  if (id > 0) {
    first = &lists[White];
    second = &lists[Black];
    invert = 0;
    side = whiteToMove ? 0 : 1;
  } else {
    id = -id;
    first = &lists[Black];
    second = &lists[White];
    invert = 1;
    side = whiteToMove ? 1 : 0;
  }
  if (!tbIsRegistered(id, side)) return 0;
  const IndexFunction index = tbIndexFunction(id, side);

  // The index functions are defined only inside their domain.
  const int whiteKing = board.kingSquare(White), blackKing = board.kingSquare(Black);
  if (kingsTouch(whiteKing, blackKing)) return 0;
  if ((board.pawnBits[White].bits | board.pawnBits[Black].bits) & EdgeRanks) return 0;
  const Color mover = board.sideToMove();
  if (board.anyAttacks(board.kingSquare(oppositeColor(mover)), mover)) return 0;
  int epSquare = TbNoSquare;
  if (board.enPassantSquare() != InvalidSquare) {
    if (!enPassantFits(board, board.enPassantSquare())) return 0;
    const int file = board.enPassantSquare() & 7;
    epSquare = whiteToMove ? 40 + file : 16 + file;
  }

  const TbValue v = tbReadEntry(id, side, index(*first, *second, epSquare, invert));
  if (v == 127) {
    std::printf("tb probe: illegal position\n");
    std::fflush(stdout);
    return 0;
  }
  if (v == TbNoValue) return 0;
  score = tbScore(v, ply);
  return 1;
}
