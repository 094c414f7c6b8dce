// Boards for the tests that probe the tables as the search does: king and one man against a lone
// king, and a position's worth from its moves alone, each probed one ply deeper; a board's men as the
// square lists the index functions take.
#pragma once

#include <algorithm>

#include "board/board.h"
#include "board/legalmove.h"
#include "tablebase/descriptors.h"
#include "tablebase/tablebase.h"

namespace tbtest {

// The men of b as the index functions take them, White's in lists[White]: by type, the king in its
// slot, squares numbered as in the tables.
inline void squareListsOf(const Board& b, SquareList lists[2]) {
  for (Color c : {White, Black}) {
    const Bitboard men[5] = {b.pawnBits[c], b.knightBits[c], b.bishopBits[c], b.rookBits[c], b.queenBits[c]};
    for (int type = 1; type <= 5; ++type) {
      int count;
      tbFillSquares(count, lists[c], type, men[type - 1]);
    }
    lists[c][TbKingSlot] = b.kingSquare(c) ^ 56;
  }
}

// King on strongKing and a man of `type` on man for `strong`, the other king on weakKing, `mover` to
// move; no castling, no en passant. The caller checks that the side not to move is not in check.
inline Board kingManAgainstKing(int strongKing, int weakKing, int man, PieceType type, Color strong, Color mover) {
  Board b;
  for (int sq = 0; sq < 64; ++sq) b.setSquare(sq, 0);
  b.setSquare(strongKing, pieceCode(King, strong));
  b.setSquare(weakKing, pieceCode(King, oppositeColor(strong)));
  b.setSquare(man, pieceCode(type, strong));
  b.setCastleStatus(CastleNone, White);
  b.setCastleStatus(CastleNone, Black);
  b.setSideToMove(mover);
  b.enPassant = InvalidSquare;
  b.halfMoveCounter = 0;
  b.checkState = 2;
  b.updateDerivedState();
  b.resetKeyHistory();
  return b;
}

// The value of the position for the side to move from its moves alone, at ply 0: the best of what
// its moves lead to, probed one ply deeper (bare kings score 0); checkmate and stalemate from the
// rules. Mate scores count from the root, so a search that stopped here would give the same. ok
// turns false where a probe misses.
inline int fromMoves(Board& b, bool& ok) {
  Move moves[MaxMoves];
  const int n = generateLegalMoves(b, moves);
  if (n == 0) return b.checkStatus() == InCheck ? -10000 : 0;
  int best = -20000;
  BoardState state;
  b.saveState(state);
  for (int i = 0; i < n; ++i) {
    b.doMove(moves[i]);
    int s = 0;
    if (b.material[White].men() + b.material[Black].men() > 2 && !probeTablebase(b, s, 1)) ok = false;
    b.undoMove(moves[i], state);
    best = std::max(best, -s);
  }
  return best;
}

}  // namespace tbtest
