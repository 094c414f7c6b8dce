/*
 * Scores what matters once few pieces are left, working from the squares of the kings and passed
 * pawns. buildKingPawnEntry gathers the terms that depend only on the pawns, the two kings and the
 * side to move, so that its caller can cache them; scoreEndgame combines such an entry with one
 * side's material. Bit i of a runner mask stands for passedSquares[i], so the entry and the
 * PawnData handed to scoreEndgame must come from the same pawn position. pawnRace works on its own
 * and judges two rival passers. The distance, opposition and file tables must be built before
 * these functions run.
 */
#include "eval/endgame.h"

#include "eval/evaltables.h"
#include "eval/kpk.h"

namespace {

// White's view, a8 first; Black reads the mirrored square.
const int kingEndgamePST[64] = {
    9,   12,  13,  15,  15,  13,  12,  9,
    9,   12,  13,  15,  15,  13,  12,  9,
    6,   9,   10,  12,  12,  10,  9,   6,
    0,   3,   4,   6,   6,   4,   3,   0,
    -6,  -3,  -1,  0,   0,   -1,  -3,  -6,
    -12, -9,  -7,  -6,  -6,  -7,  -9,  -12,
    -18, -15, -13, -12, -12, -13, -15, -18,
    -24, -21, -19, -18, -18, -19, -21, -24};

// By the defending king's square for a bishop on dark squares: the dark corners a1 and h8 are best.
const int kbnMateTable[64] = {
    -20, -15, -10, -3, 3,  10, 15,  20,
    -15, -10, -3,  0,  -1, 3,  10,  15,
    -10, -3,  0,   0,  0,  -1, 3,   10,
    -3,  -3,  0,   -2, -2, 0,  -1,  3,
    3,   -1,  0,   -2, -2, 0,  0,   -3,
    10,  3,   -1,  0,  0,  0,  -3,  -10,
    15,  10,  3,   -1, 0,  -3, -10, -15,
    20,  15,  10,  3,  -3, -10, -15, -20};

// Subtracted twice over in queen against minor piece, so pushing the defending king from the
// centre to a corner is worth 20 points.
const int centreTable[64] = {
    0, 0, 1, 1,  1,  1, 0, 0,
    0, 1, 2, 3,  3,  2, 1, 0,
    1, 2, 6, 8,  8,  6, 2, 1,
    1, 3, 8, 10, 10, 8, 3, 1,
    1, 3, 8, 10, 10, 8, 3, 1,
    1, 2, 6, 8,  8,  6, 2, 1,
    0, 1, 2, 3,  3,  2, 1, 0,
    0, 0, 1, 1,  1,  1, 0, 0};

constexpr uint32 ExactKBN = 0x100110, ExactKQ = 0x110000, ExactKN = 0x100010, ExactKB = 0x100100,
                 ExactKP = 0x100001;

// Applying it twice gives back the original square; pawnRace relies on this to return from the
// mirrored view to real squares.
inline Square rel(Color side, Square sq) { return side == White ? sq : mirrorSquare(sq); }
inline bool isLight(Square sq) { return (((sq >> 3) + (sq & 7)) & 1) == 0; }
inline int fileGap(Square a, Square b) { return intAbs((a & 7) - (b & 7)); }

// Adds 4 when the king is on the wing that holds all the pawns and takes 4 off when it is on the
// other. Results run from -28 to 19, so they fit the int8 fields that store them.
int kingPlacement(Color side, Square king, Bitboard allPawns) {
  if (allPawns.isClear()) return 0;
  int t = kingEndgamePST[rel(side, king)];
  const bool kingOnKingSide = (king & 7) >= 4;
  if (!intersects(allPawns, queenSideFiles))
    t += kingOnKingSide ? 4 : -4;
  else if (!intersects(allPawns, kingSideFiles))
    t += kingOnKingSide ? -4 : 4;
  return t;
}

}  // namespace

void buildKingPawnEntry(const Board& board, const PawnHashEntry& pawns, KingPawnHashEntry& entry) {
  const Square wk = board.kingSquares[White], bk = board.kingSquares[Black];
  const Bitboard allPawns = board.pawnBits[White] | board.pawnBits[Black];
  entry.whiteKingTerm = int8(kingPlacement(White, wk, allPawns));
  entry.blackKingTerm = int8(kingPlacement(Black, bk, allPawns));

  // Nearness counts only when one wing has no pawns. A king two squares from one pawn and five
  // from another gets 2 - 1 = 1.
  int whiteProximity = 0, blackProximity = 0;
  if (allPawns.notEmpty() && (!intersects(allPawns, queenSideFiles) || !intersects(allPawns, kingSideFiles))) {
    for (Bitboard p = allPawns; p.notEmpty();) {
      const Square sq = p.popFirst();
      whiteProximity += 4 - distanceTable[wk][sq];
      blackProximity += 4 - distanceTable[bk][sq];
    }
  }
  entry.whiteProximity = int8(whiteProximity);
  entry.blackProximity = int8(blackProximity);

  int score = 0;
  uint8 runners[2] = {0, 0};
  for (Color side : {White, Black}) {
    const PawnData& data = pawns.of(side);
    const Square king = board.kingSquares[side], enemyKing = board.kingSquares[oppositeColor(side)];
    const int sign = side == White ? 1 : -1;
    for (int i = 0; i < data.passedCount; ++i) {
      const Square p = data.passedSquares[i];
      if (kpkProbe(king, p, enemyKing, side, board.side)) runners[side] |= uint8(1 << i);
      const int rank = relativeRank(side, p), kingRank = relativeRank(side, king);
      // The king must be on a neighbouring file and no further back than the rank tested: a White
      // pawn on e6 with its king on d7 gives 24. Black's points are subtracted.
      if (fileGap(king, p) == 1) {
        if (rank == 6 && kingRank >= 6) score += sign * 24;
        if (rank == 7 && kingRank >= 7) score += sign * 48;
      }
    }
  }
  entry.whiteRunners = runners[White];
  entry.blackRunners = runners[Black];
  entry.score = score;
}

int scoreEndgame(const Board& board, Color side, const PawnData& own, const KingPawnHashEntry& entry) {
  const Color enemy = oppositeColor(side);
  const Square k = board.kingSquares[side], x = board.kingSquares[enemy];
  const Material& ownMaterial = board.getMaterial(side);
  const Material& enemyMaterial = board.getMaterial(enemy);
  int c = 0;
  // The opposition belongs to the side that is not to move: kings two ranks apart on one file have
  // table value 2, which gives it 12 points.
  if (side != board.side) {
    const int t = oppositionTable[k][x];
    if (t > 0) c = 6 * t;
  }

  if (ownMaterial.infobits() == ExactKBN && enemyMaterial.kingOnly()) {
    // Seen from the side's own end of the board, so that both colours get the same rule.
    Square q = rel(side, x);
    // The table is drawn for a dark-squared bishop, so for a light one the king's square is turned
    // by a quarter: a8 (0) becomes 56 and h1 (63) becomes 7, the two corners worth 20. King and
    // bishop must both go through rel, because mirroring swaps the square colours.
    if (isLight(rel(side, board.bishopBits[side].firstSquare()))) q = (7 - (q & 7)) * 8 + (q >> 3);
    return c + kbnMateTable[q] - distanceTable[k][x] + 10;
  }
  // With the kings two squares apart, a defender in the corner gives 0 - 6 + 35 = 29 and one on d4
  // gives -20 - 6 + 35 = 9, before c is added.
  if (ownMaterial.infobits() == ExactKQ &&
      (enemyMaterial.infobits() == ExactKN || enemyMaterial.infobits() == ExactKB))
    return c - 2 * centreTable[x] - 3 * distanceTable[k][x] + 35;
  if (ownMaterial.infobits() == ExactKP && enemyMaterial.kingOnly()) {
    const Square p = board.pawnBits[side].firstSquare();
    const int rank = relativeRank(side, p);
    // A won pawn is worth more as it advances, so that progress pays: rank 4 gives 512 / 7 = 73,
    // rank 7 gives 128.
    if (entry.runners(side)) return c + (128 * rank) / 7;
    // Without a bitbase win the score is negative, but less so with a well-placed king. For a pawn
    // on e4, a king on e5 gives -38 - 4 = -42 and one on e3 gives -50 - 4 = -54, c apart.
    const int kingRank = relativeRank(side, k);
    int s;
    if (kingRank - rank < 1)
      s = c - 2 * rank - 42;
    else if (fileGap(k, p) <= 1)
      s = c - 38;
    else
      s = c - 50;
    return s - 4 * distanceTable[k][p];
  }

  if (!ownMaterial.noPawns() || !enemyMaterial.noPawns()) c += entry.kingTerm(side);

  int u = 0;
  const uint8 runners = entry.runners(side);
  for (int i = 0; i < own.passedCount; ++i) {
    // Runners are only counted here and paid for after the loop; the king terms below go to the
    // other passers.
    if (runners & (1 << i)) {
      u++;
      continue;
    }
    const Square p = own.passedSquares[i];
    const int rank = relativeRank(side, p);
    if (fileGap(k, p) <= 1 && relativeRank(side, k) >= rank) c += 6;
    if (fileGap(x, p) <= 1 && relativeRank(side, x) >= rank) c -= 6;
  }
  if (u > 0) {
    // At most two runners are paid. Against a bare king and pawns each is worth 128, against a
    // pieceCount of 1 it is 6 * 3 = 18, and from 4 upwards nothing.
    const int d = enemyMaterial.noPieces() ? 128 : 6 * intMax(0, 4 - enemyMaterial.pieceCount());
    c += d * intMin(u, 2);
  }
  return entry.proximity(side) + c;
}

int pawnRace(const Board& board, const PawnHashEntry& pawns) {
  // Judged from the side to move: with White to move the squares are taken as they are, with Black
  // to move on the mirrored board, so that a position and its colour-flipped mirror get the same result.
  const Color us = board.side, them = oppositeColor(us);
  const PawnData& ours = pawns.of(us);
  const PawnData& theirs = pawns.of(them);
  if (ours.passedCount == 0 || theirs.passedCount == 0) return 0;
  const Square w = rel(us, ours.bestPassedSquare), b = rel(us, theirs.bestPassedSquare);
  const Square wk = rel(us, board.kingSquares[us]), bk = rel(us, board.kingSquares[them]);
  int wr = ours.bestPassedRank, br = theirs.bestPassedRank;
  auto real = [us](Square sq) { return rel(us, sq); };
  auto clear = [&](Square a, Square c) { return board.clearPath(real(a), real(c)); };
  const int sign = us == White ? 1 : -1;

  // Our pawn can take theirs, or our king stands where their pawn attacks.
  if (pawnAttacks[b][White].isSet(w)) return 0;
  if (pawnAttacks[wk][Black].isSet(b)) return 0;

  const bool hw = kpkWins(board.side, real(w), real(wk), real(bk), us);
  const bool hb = kpkWins(board.side, real(b), real(bk), real(wk), them);
  // We are to move, so our pawn uses index 0 and theirs index 1. The mask is laid out for White
  // pawns, hence the mirrored squares for their pawn and our king.
  const bool fw = hw && runawayPawnMask[0][bk].isSet(w);
  const bool fb = hb && runawayPawnMask[1][mirrorSquare(wk)].isSet(mirrorSquare(b));

  // Their king cannot catch our pawn while our king stands in the path of theirs, so no moves need
  // counting.
  if (fw && fileAheadMask[Black][b].isSet(wk)) return sign * 128;
  if (fb && fileAheadMask[White][w].isSet(bk)) return sign * -128;

  // A king in front of its own pawn has to step aside first, so the pawn is counted one rank
  // further back: rank 5 with the king on rank 6 counts as 4.
  if ((bk & 7) == (b & 7) && relativeRank(Black, bk) > relativeRank(Black, b) && relativeRank(Black, bk) < 7) br--;
  if ((wk & 7) == (w & 7) && relativeRank(White, wk) > relativeRank(White, w) && relativeRank(White, wk) < 7) wr--;
  // Promotion squares in the mirrored view: for pawns on the c-file, ours is 2 and theirs is 58.
  const Square qw = w & 7, qb = 56 + (b & 7);

  if (fb) return (br - wr >= 3 || distanceTable[wk][qw] > 1) ? sign * -128 : 0;
  if (fw) return (wr + 1 - br >= 3 || distanceTable[bk][qb] > 1) ? sign * 128 : 0;
  if (wr != br) return 0;

  // With equal ranks we promote first. That decides the race if the new queen has a clear path to
  // their king or to their promotion square, and their king is not next to the square concerned.
  if ((clear(qw, bk) && distanceTable[bk][qw] > 1) || (clear(qb, qw) && distanceTable[bk][qb] > 1))
    return hw ? sign * 128 : 0;
  if (clear(qb, wk)) return (hb && distanceTable[wk][qb] > 1) ? sign * -128 : 0;
  return 0;
}
