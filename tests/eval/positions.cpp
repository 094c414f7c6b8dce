/*
 * Supplies the evaluation tests with boards and two fixed sets of positions. A board comes from a
 * FEN, from a colour-flipped mirror or from a compact Position, and these routes end by resetting
 * the key history so no earlier game shows through. The corpora are built on first call from fixed
 * seeds, kept in function-local statics and then handed out by reference. Lookup tables are filled
 * by a static object, so they are ready before a test builds a board.
 */
#include "positions.h"

#include <gtest/gtest.h>

#include <random>

#include "board/movegen.h"
#include "eval/evaltables.h"
#include "eval/kpk.h"

namespace {

// The constructor runs during static initialisation, so linking this file is enough to have the
// tables filled.
struct TablesInit {
  TablesInit() {
    initBitboards();
    initAttackTables();
    initEvalTables();
  }
} tablesInit;

// Legal moves of the side to move: the generator's pseudo-legal moves that do not leave the king attacked.
int legalMoves(Board& board, Move* out) {
  Move pseudo[MaxMoves];
  // Captures fill the front of the buffer and the other moves follow, so a scan for the first
  // capture ends early.
  Move_Generator gen(board, nullptr, 0, NullMove);
  int n = gen.generateCaptures(pseudo);
  n += gen.generateNonCaptures(pseudo + n, MaxMoves - n);
  int legal = 0;
  // Read before the loop because the king tested after doMove must be the mover's. Its square is
  // looked up after the move, so a king move is judged on its target square.
  const Color mover = board.side;
  for (int i = 0; i < n; ++i) {
    BoardState state;
    board.saveState(state);
    board.doMove(pseudo[i]);
    const bool ok = !board.anyAttacks(board.kingSquares[mover], oppositeColor(mover));
    board.undoMove(pseudo[i], state);
    if (ok) out[legal++] = pseudo[i];
  }
  return legal;
}

}  // namespace

// Squares count from a8 = 0 along the ranks to h1 = 63. For e4 this gives (8 - 4) * 8 + 4 = 36.
Square sqr(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

Board fromFen(const char* fen) {
  Board b;
  // A bad FEN marks the test as failed but does not stop it; the board is still returned.
  EXPECT_TRUE(parseFen(b, fen)) << fen;
  b.resetKeyHistory();
  return b;
}

Board flipped(const Board& board) {
  Board f;
  for (int s = 0; s < 64; ++s) {
    const int code = board.contents[s];
    // XOR 56 mirrors the rank and keeps the file: e4 (36) becomes e5 (28). XOR 8 swaps the colour
    // of a piece code, and an empty square must stay 0 rather than become 8.
    f.contents[s ^ 56] = code ? (code ^ 8) : 0;
  }
  f.side = oppositeColor(board.side);
  f.castle[White] = board.castle[Black];
  f.castle[Black] = board.castle[White];
  // The no-square marker is passed through, since mirroring it would turn it into another value.
  f.enPassant = board.enPassant == InvalidSquare ? InvalidSquare : (board.enPassant ^ 56);
  f.halfMoveCounter = board.halfMoveCounter;
  f.checkState = CheckUnknown;
  f.updateDerivedState();
  f.resetKeyHistory();
  return f;
}

Board Position::board() const {
  Board b;
  for (int s = 0; s < 64; ++s) b.contents[s] = contents[s];
  b.side = side;
  b.castle[White] = castleWhite;
  b.castle[Black] = castleBlack;
  b.enPassant = enPassant;
  // Position does not store the half-move counter, so a board rebuilt from it starts again at
  // zero.
  b.halfMoveCounter = 0;
  b.checkState = CheckUnknown;
  b.updateDerivedState();
  b.resetKeyHistory();
  return b;
}

Position positionOf(const Board& b) {
  Position p;
  for (int s = 0; s < 64; ++s) p.contents[s] = int8(b.contents[s]);
  p.side = int8(b.side);
  p.castleWhite = int8(b.castle[White]);
  p.castleBlack = int8(b.castle[Black]);
  p.enPassant = int8(b.enPassant);
  return p;
}

const std::vector<Position>& playoutCorpus() {
  static std::vector<Position> corpus;
  // Later calls return the vector filled by the first one, so references stay valid and the
  // playouts run once.
  if (!corpus.empty()) return corpus;
  static const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq -",
      "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - -",
      "2r2rk1/1b3ppp/p3pn2/1p6/3P4/P1N2N2/1P3PPP/2RR2K1 b - -",
      "8/5pk1/6p1/8/2P5/1P6/5K2/8 w - -",
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ -",
  };
  // One generator serves all games, so a change to the starts or the game count alters the games
  // after it. Six starts, 12 games and 160 plies bound the corpus at 11520 positions.
  std::mt19937 rng(20261221);
  Move moves[MaxMoves];
  for (const char* start : starts) {
    for (int game = 0; game < 12; ++game) {
      Board b = fromFen(start);
      for (int ply = 0; ply < 160; ++ply) {
        const int n = legalMoves(b, moves);
        // Mate or stalemate ends the game; the test also keeps the modulo below from dividing by
        // zero.
        if (n == 0) break;
        // Prefer captures now and then so that games reach the endings too.
        Move m = moves[rng() % n];
        if (rng() % 3 == 0)
          for (int i = 0; i < n; ++i)
            if (moves[i].isCapture()) {
              m = moves[i];
              break;
            }
        b.doMove(m);
        // Stored after the move, so the starting position itself is not added at the start of a
        // game.
        corpus.push_back(positionOf(b));
        if (b.getMaterial(White).kingOnly() && b.getMaterial(Black).kingOnly()) break;
      }
    }
  }
  return corpus;
}

const std::vector<Position>& randomEndings() {
  static std::vector<Position> positions;
  if (!positions.empty()) return positions;
  // Men besides the kings, White's in capitals.
  static const char* sets[] = {"Pp", "PPp", "PPpp", "Ppp", "PPPpp", "P", "BN", "Qn", "Qb", "Rpp",
                               "BP", "PPPppp", "Rr", "RPrp", "NPPbp", "QPPqpp", "BPPbpp"};
  std::mt19937 rng(4711);
  for (const char* set : sets) {
    int made = 0;
    // Rejected attempts do not count, so a set is retried until it has 150 positions; 17 sets give
    // 2550.
    while (made < 150) {
      Board b = fromFen("4k3/8/8/8/8/8/8/4K3 w - -");
      for (int s = 0; s < 64; ++s) b.contents[s] = 0;
      const int wk = rng() % 64, bk = rng() % 64;
      // Rejects kings on the same or on adjacent squares.
      if (squareDistance(wk, bk) < 2) continue;
      b.contents[wk] = pieceCode(King, White);
      b.contents[bk] = pieceCode(King, Black);
      bool ok = true;
      for (const char* c = set; *c && ok; ++c) {
        const Color side = (*c >= 'A' && *c <= 'Z') ? White : Black;
        const char t = char(*c | 0x20);
        const PieceType type = t == 'p' ? Pawn : t == 'n' ? Knight : t == 'b' ? Bishop : t == 'r' ? Rook : Queen;
        int s = 0, tries = 0;
        do {
          // Pawns get squares 8 to 55, which leaves out the first and last ranks.
          s = type == Pawn ? 8 + int(rng() % 48) : int(rng() % 64);
        } while (b.contents[s] != 0 && ++tries < 100);
        // After 100 occupied draws the attempt is given up; the board is then discarded below.
        if (b.contents[s] != 0) ok = false;
        b.contents[s] = pieceCode(type, side);
      }
      if (!ok) continue;
      b.side = rng() % 2 ? White : Black;
      b.castle[White] = b.castle[Black] = CastleNone;
      b.enPassant = InvalidSquare;
      b.updateDerivedState();
      // The side that has just moved may not be in check. This needs the king squares that
      // updateDerivedState has just set.
      if (b.anyAttacks(b.kingSquares[oppositeColor(b.side)], b.side)) continue;
      positions.push_back(positionOf(b));
      made++;
    }
  }
  return positions;
}

bool bitbasesLoaded() {
  static const bool loaded = loadBitbases();
  return loaded;
}
