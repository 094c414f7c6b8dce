/*
 * Produces the legal moves of a position and matches outside input against them.
 * generateLegalMoves filters the generator's output by playing each move; the other functions look
 * up squares, a candidate move or text in that list. What they return is the generator's own move,
 * or NullMove when nothing fits. The board is changed during the search but each move is taken
 * back.
 */
#include "board/legalmove.h"

#include <cctype>
#include <cstring>

#include "board/notation.h"

namespace {

bool isSpace(char c) { return c != '\0' && std::isspace(static_cast<unsigned char>(c)); }

// Maps everything outside knight to queen to NoPieceType, so differing "no promotion" values
// compare equal.
PieceType normalPromotion(PieceType p) { return p >= Knight && p <= Queen ? p : NoPieceType; }

}  // namespace

int generateLegalMoves(Board& b, Move* out, int capacity) {
  Move_Generator g(b, nullptr, 0, NullMove);
  Move list[MaxMoves];
  int n;
  if (b.checkStatus() == InCheck) {
    n = g.generateEvasions(list);
  } else {
    n = g.generateCaptures(list);
    n += g.generateNonCaptures(list + n, MaxMoves - n);
  }
  const Color s = b.side;
  int legal = 0;
  BoardState state;
  // Saved after checkStatus, so the record includes the check state just worked out. One record
  // serves the whole loop because each undo returns to this same position.
  b.saveState(state);
  for (int i = 0; i < n && legal < capacity; ++i) {
    const Move m = list[i];
    b.doMove(m);
    const bool safe = !b.anyAttacks(b.kingSquares[s], 1 - s);
    b.undoMove(m, state);
    if (safe) out[legal++] = m;
  }
  return legal;
}

// A promotion needs its piece named: e7-e8 without one matches nothing and gives NullMove.
Move legalMoveFromSquares(Board& b, Square from, Square to, PieceType promotion) {
  if (from < 0 || from > 63 || to < 0 || to > 63) return NullMove;
  promotion = normalPromotion(promotion);
  Move list[MaxMoves];
  const int n = generateLegalMoves(b, list);
  for (int i = 0; i < n; ++i)
    if (list[i].from() == from && list[i].to() == to && normalPromotion(list[i].promotion()) == promotion)
      return list[i];
  return NullMove;
}

Move legalMove(Board& b, Move candidate) {
  if (candidate.isNull()) return NullMove;
  return legalMoveFromSquares(b, candidate.from(), candidate.to(), candidate.promotion());
}

bool isLegalMove(Board& b, Move m) { return !legalMove(b, m).isNull(); }

Move legalMoveFromText(Board& b, const char* text, PieceType defaultPromotion) {
  if (text == nullptr) return NullMove;
  while (isSpace(*text)) ++text;
  char token[16];
  int n = 0;
  while (text[n] != '\0' && !isSpace(text[n])) {
    // Leaves room for the terminator; longer words are refused, not cut.
    if (n == 15) return NullMove;
    token[n] = text[n];
    ++n;
  }
  token[n] = '\0';
  for (const char* rest = text + n; *rest != '\0'; ++rest)
    if (!isSpace(*rest)) return NullMove;
  if (n == 0) return NullMove;

  const Square from = squareFromText(token);
  const Square to = n >= 4 ? squareFromText(token + 2) : InvalidSquare;
  // Four or five characters made of two squares are coordinates, such as e2e4 or e7e8q. Everything
  // else goes to sanToMove at the end.
  if (from != InvalidSquare && to != InvalidSquare && n <= 5) {
    PieceType promotion = NoPieceType;
    if (n == 5) {
      promotion = pieceTypeFromChar(char(std::toupper(static_cast<unsigned char>(token[4]))));
      if (promotion < Knight || promotion > Queen) return NullMove;
    } else {
      const Piece code = b.contents[from];
      // White promotes on squares 0 to 7, Black on 56 to 63. Only then does the default piece
      // apply.
      const bool promotes = typeOf(code) == Pawn && colorOf(code) == b.side &&
                            (b.side == White ? to < 8 : to >= 56);
      if (promotes) {
        promotion = normalPromotion(defaultPromotion);
        if (promotion == NoPieceType) return NullMove;
      }
    }
    return legalMoveFromSquares(b, from, to, promotion);
  }
  return legalMove(b, sanToMove(b, b.side, token));
}
