// The leaf count shared by the perft tool and the perft tests, so the tests check what the tool measures.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/movegen.h"

// Moves of the side to move as the root search gets them: evasions in check, else captures then
// quiet moves, all promotions (ply 0 everywhere).
inline int perftMoves(Board& b, Move* list) {
  Move_Generator g(b, nullptr, 0, NullMove);
  if (b.checkStatus() == InCheck) return g.generateEvasions(list);
  const int n = g.generateCaptures(list);
  return n + g.generateNonCaptures(list + n, MaxMoves - n);
}

// Every move is made and unmade, also at the last ply.
inline uint64_t perft(Board& b, int depth) {
  Move list[MaxMoves];
  const bool inCheck = b.checkStatus() == InCheck;
  const int n = perftMoves(b, list);
  BoardState state;
  b.saveState(state);
  uint64_t nodes = 0;
  for (int i = 0; i < n; ++i) {
    const Move m = list[i];
    b.doMove(m);
    if (inCheck || b.wasLegal(m)) nodes += depth > 1 ? perft(b, depth - 1) : 1;
    b.undoMove(m, state);
  }
  return nodes;
}
