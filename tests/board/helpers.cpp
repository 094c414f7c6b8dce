/*
 * Builds reference results that the board tests hold the real board code against. Pseudo-legal
 * moves are worked out from the square contents with plain file and row steps, then played, tested
 * for an attacked king and taken back to leave the legal ones. Move lookup by square names rests
 * on that legal list. Two further helpers describe in text how boards differ, one field against
 * field and one against a fresh rebuild of the derived state. All of it needs the attack tables,
 * which a global test environment fills before the first test runs.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// GoogleTest calls SetUp once before the first test, so single tests need no table set-up of their
// own.
class TableEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    initBitboards();
    initAttackTables();
  }
};
// Registration happens during static initialisation, ahead of the test run; GoogleTest takes
// ownership of the object and deletes it.
const auto* tableEnvironment = ::testing::AddGlobalTestEnvironment(new TableEnvironment);

// Adds one pawn move, or four when the target is on the last row for its colour: squares 0 to 7
// for White, 56 to 63 for Black.
void addPawnMove(std::vector<Move>& out, Square f, Square t, PieceType captured, Color s) {
  const bool last = s == White ? t < 8 : t >= 56;
  if (last) {
    for (PieceType p : {Queen, Rook, Bishop, Knight}) out.push_back(Move(f, t, Pawn, p, captured, PromotionMove));
  } else {
    out.push_back(Move(f, t, Pawn, NoPieceType, captured, NormalMove));
  }
}
}  // namespace

// Squares count from a8 = 0 to h1 = 63, row by row downwards: "e4" gives 4 + 8 * 4 = 36. The name
// must be a valid one, as nothing is checked.
Square sq(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

// A rejected text fails the test without stopping it, and the board is still returned.
Board boardFromFen(const char* fen) {
  Board b;
  EXPECT_TRUE(parseFen(b, fen)) << fen;
  return b;
}

// Moves may leave the own king attacked; only castling is tested for attacks here. The order of
// the list matters to random games with a fixed seed, which pick moves by index.
std::vector<Move> naivePseudoMoves(const Board& b) {
  std::vector<Move> out;
  const Color s = b.side, o = s ^ 1;
  static const int kingSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  static const int knightSteps[8][2] = {{-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {-2, 1}, {-1, 2}, {1, 2}, {2, 1}};
  for (Square f = 0; f < 64; ++f) {
    const Piece c = b.contents[f];
    if (c == 0 || colorOf(c) != s) continue;
    const PieceType t = typeOf(c);
    const int file = f & 7, row = f >> 3;
    // File and row are bounded separately because a bare square number would wrap: h4 is 39, and
    // 39 + 1 is a3, not a square beside it.
    auto target = [&](int df, int dr) -> int {
      const int nf = file + df, nr = row + dr;
      if (nf < 0 || nf > 7 || nr < 0 || nr > 7) return -1;
      return nr * 8 + nf;
    };
    auto addIfFree = [&](int to) {
      const Piece d = b.contents[to];
      if (d == 0)
        out.push_back(Move(f, to, t, NoPieceType, 0, NormalMove));
      else if (colorOf(d) == o)
        out.push_back(Move(f, to, t, NoPieceType, typeOf(d), NormalMove));
    };
    if (t == Pawn) {
      const int dr = s == White ? -1 : 1;
      const int one = target(0, dr);
      if (one >= 0 && b.contents[one] == 0) {
        addPawnMove(out, f, one, 0, s);
        const int startRow = s == White ? 6 : 1;
        const int two = target(0, 2 * dr);
        // The row test must come first: for a white pawn on row 1 the double step is off the
        // board, two is -1, and contents must not be read there.
        if (row == startRow && b.contents[two] == 0) out.push_back(Move(f, two, Pawn, NoPieceType, 0, NormalMove));
      }
      for (int df : {-1, 1}) {
        const int to = target(df, dr);
        if (to < 0) continue;
        const Piece d = b.contents[to];
        if (d != 0 && colorOf(d) == o) addPawnMove(out, f, to, typeOf(d), s);
        // The board keeps the square of the pawn that made the double step, not the one passed
        // over. With a black pawn on d5 (27), White captures to 27 - 8 = 19, which is d6.
        if (b.enPassant != InvalidSquare && d == 0 && to == b.enPassant + (s == White ? -8 : 8))
          out.push_back(Move(f, to, Pawn, NoPieceType, Pawn, EnPassantMove));
      }
    } else if (t == Knight || t == King) {
      for (auto& st : (t == Knight ? knightSteps : kingSteps)) {
        const int to = target(st[0], st[1]);
        if (to >= 0) addIfFree(to);
      }
    } else {
      // Sliders share the king's eight directions: bishops keep the four diagonal ones, rooks the
      // four straight ones, queens all eight.
      for (int dir = 0; dir < 8; ++dir) {
        const int df = kingSteps[dir][0], dr = kingSteps[dir][1];
        const bool diagonal = df != 0 && dr != 0;
        if (t == Bishop && !diagonal) continue;
        if (t == Rook && diagonal) continue;
        for (int k = 1;; ++k) {
          const int to = target(k * df, k * dr);
          if (to < 0) break;
          addIfFree(to);
          // The ray ends at the first man of either colour, after addIfFree has added the capture
          // if it is an enemy.
          if (b.contents[to] != 0) break;
        }
      }
    }
  }
  // Castling: status vouches for king and rook; squares between empty, king not passing an attack.
  const Square k = b.kingSquares[s];
  const int status = b.castle[s];
  if (k != InvalidSquare && b.checkState != InCheck && !b.anyAttacks(k, o)) {
    if ((status == CastleBoth || status == CastleKingSideOnly) && b.contents[k + 1] == 0 && b.contents[k + 2] == 0 &&
        !b.anyAttacks(k + 1, o) && !b.anyAttacks(k + 2, o))
      out.push_back(castleMoves[s][0]);
    // The third square from the king must be empty for the rook to pass, but it may be attacked,
    // since the king does not cross it.
    if ((status == CastleBoth || status == CastleQueenSideOnly) && b.contents[k - 1] == 0 &&
        b.contents[k - 2] == 0 && b.contents[k - 3] == 0 && !b.anyAttacks(k - 1, o) && !b.anyAttacks(k - 2, o))
      out.push_back(castleMoves[s][1]);
  }
  return out;
}

// Plays each move on the caller's board and takes it back, so the board must not be const. The
// mover's colour is read before doMove, which passes the turn to the other side.
std::vector<Move> naiveLegalMoves(Board& b) {
  std::vector<Move> legal;
  for (Move m : naivePseudoMoves(b)) {
    BoardState st;
    b.saveState(st);
    const Color s = b.side;
    b.doMove(m);
    if (!b.anyAttacks(b.kingSquares[s], s ^ 1)) legal.push_back(m);
    b.undoMove(m, st);
  }
  return legal;
}

// The promotion piece counts only for promotion moves. When nothing fits, the test is marked as
// failed and NullMove is returned, so the caller carries on.
Move findMove(Board& board, const char* from, const char* to, PieceType promotion) {
  for (Move m : naiveLegalMoves(board))
    if (m.from() == sq(from) && m.to() == sq(to) && (m.kind() != PromotionMove || m.promotion() == promotion))
      return m;
  ADD_FAILURE() << "no legal move " << from << to;
  return NullMove;
}

// Returns the names of the differing fields, each followed by a blank, or an empty text when the
// boards agree.
std::string boardDifferences(const Board& a, const Board& b, bool withHistory) {
  std::ostringstream d;
  for (int i = 0; i < 64; ++i)
    if (a.contents[i] != b.contents[i]) d << "contents[" << i << "] ";
  for (int s = 0; s < 2; ++s) {
    if (a.kingSquares[s] != b.kingSquares[s]) d << "kingSquares[" << s << "] ";
    const Material &ma = a.material[s], &mb = b.material[s];
    if (ma.infobits_ != mb.infobits_ || ma.value_ != mb.value_ || ma.level_ != mb.level_ || ma.men_ != mb.men_)
      d << "material[" << s << "] ";
    if (a.castle[s] != b.castle[s]) d << "castle[" << s << "] ";
    if (a.pawnBits[s] != b.pawnBits[s]) d << "pawnBits[" << s << "] ";
    if (a.knightBits[s] != b.knightBits[s]) d << "knightBits[" << s << "] ";
    if (a.bishopBits[s] != b.bishopBits[s]) d << "bishopBits[" << s << "] ";
    if (a.rookBits[s] != b.rookBits[s]) d << "rookBits[" << s << "] ";
    if (a.rooksQueensBits[s] != b.rooksQueensBits[s]) d << "rooksQueensBits[" << s << "] ";
    if (a.bishopsQueensBits[s] != b.bishopsQueensBits[s]) d << "bishopsQueensBits[" << s << "] ";
    if (a.queenBits[s] != b.queenBits[s]) d << "queenBits[" << s << "] ";
    if (a.occupied[s] != b.occupied[s]) d << "occupied[" << s << "] ";
  }
  if (a.side != b.side) d << "side ";
  if (a.hash != b.hash) d << "hash ";
  if (a.enPassant != b.enPassant) d << "enPassant ";
  if (a.halfMoveCounter != b.halfMoveCounter) d << "halfMoveCounter ";
  // This is a cached answer, so calling checkStatus on just one of two equal boards can make them
  // differ here.
  if (a.checkState != b.checkState) d << "checkState ";
  if (a.pawnKeyWhite != b.pawnKeyWhite) d << "pawnKeyWhite ";
  if (a.pawnKeyBlack != b.pawnKeyBlack) d << "pawnKeyBlack ";
  if (a.allMen != b.allMen) d << "allMen ";
  if (a.occupied90 != b.occupied90) d << "occupied90 ";
  if (a.occupiedA1H8 != b.occupiedA1H8) d << "occupiedA1H8 ";
  if (a.occupiedA8H1 != b.occupiedA8H1) d << "occupiedA8H1 ";
  if (withHistory) {
    if (a.keyCount() != b.keyCount()) {
      d << "keyCount ";
    } else {
      // Only the first differing key is named.
      for (int i = 0; i < a.keyCount(); ++i)
        if (a.keyAt(i) != b.keyAt(i)) {
          d << "key[" << i << "] ";
          break;
        }
    }
  }
  return d.str();
}

// Rebuilds a copy and compares, which shows fields that step-by-step updates left out of date. The
// newest key in the history must also equal the current hash; the count is tested first so that an
// empty history is never read.
std::string derivedStateDifferences(const Board& board) {
  Board full = board;
  full.updateDerivedState();
  std::string d = boardDifferences(board, full, false);
  if (board.keyCount() == 0 || board.keyBack(0) != board.hash) d += "historyTop ";
  return d;
}

// Starting points for random play; among them are positions with castling rights, pawns about to
// promote and en passant captures for Black. Each must be accepted by parseFen.
const std::vector<const char*> sampleFens = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "r3k2r/8/8/8/3pPp2/8/8/R3K2R b KQkq e3 0 1",
    "8/8/1k6/8/2pP4/8/5K2/8 b - d3 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkb1r/pp1p1ppp/2p5/4P3/2B5/8/PPP1NnPP/RNBQK2R w KQkq - 0 6",
    "2r1r1k1/pp1bqppp/2np1n2/2p5/2P1P3/2NBBN2/PP3PPP/R2Q1RK1 b - - 3 12",
};
