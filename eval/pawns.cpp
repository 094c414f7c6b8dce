/*
 * Builds the pawn record of one side in a single pass over its pawns in ascending square order.
 * Each pawn is first classified as passed, isolated, doubled or backward, and these flags then
 * decide which bonuses and penalties it gets. Passed pawns are listed as they are found, so that
 * each can be paired with those before it. The structure score and the piece-square sum are kept
 * in separate fields.
 */
#include "eval/pawns.h"

#include <cstring>

#include "eval/evaltables.h"

const int passedPawnBonus[9] = {0, 0, 9, 15, 24, 33, 48, 75, 0};

namespace {

// Indexed by the higher rank of the two connected pawns.
const int connectedPassedBonus[9] = {0, 0, 5, 7, 11, 17, 25, 35, 0};
// Indexed by the number of isolated pawns, not by rank.
const int isolatedPenalty[9] = {0, -4, -8, -13, -18, -24, -30, -36, -42};

// White's view; the table is symmetric left to right, so Black's entry 63 - square is its mirror too.
const int pawnPST[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,   // rank 8
    0, 0, 0,  0,  0,  0,  0, 0,   // rank 7
    0, 0, 0,  0,  0,  0,  0, 0,   // rank 6
    0, 0, 0,  4,  4,  0,  0, 0,   // rank 5
    0, 0, 5,  7,  7,  5,  0, 0,   // rank 4
    0, 0, 3,  4,  4,  3,  0, 0,   // rank 3
    0, 0, -1, -2, -2, -1, 0, 0,   // rank 2
    0, 0, 0,  0,  0,  0,  0, 0};  // rank 1

inline bool isLight(Square sq) { return (((sq >> 3) + (sq & 7)) & 1) == 0; }

// fileMasks counts files from 1, so entry file is the left neighbour and file + 2 the right one.
// The edge tests keep both within 1..8.
inline Bitboard neighbourFiles(int file) {  // file 0..7
  Bitboard b;
  if (file > 0) b |= fileMasks[file];
  if (file < 7) b |= fileMasks[file + 2];
  return b;
}

}  // namespace

void scorePawns(const Board& board, Color side, PawnData& data) {
  // The loop only adds to most fields, so old contents must go first. The three fields set next
  // need other starting values: 9 lies above every file number for the running minimum, and
  // noPawnFiles starts full because each pawn clears its bit.
  std::memset(static_cast<void*>(&data), 0, sizeof data);
  data.minPassedFile = 9;
  data.maxPassedFile = 0;
  data.noPawnFiles = 0xFF;

  const Color enemy = oppositeColor(side);
  const Bitboard own = board.pawnBits[side];
  const Bitboard theirs = board.pawnBits[enemy];
  const int step = side == White ? -8 : 8;
  data.enemyPawnAttacks = pawnAttackSet(board, enemy);

  int s = 0, isolatedCount = 0;
  Bitboard pawns = own;
  while (pawns.notEmpty()) {
    const Square q = pawns.popFirst();
    const int file = q & 7;
    const int rank = relativeRank(side, q);

    if (rank == 2) data.homePawns++;
    if (isLight(q))
      data.lightPawns++;
    else
      data.darkPawns++;
    data.noPawnFiles &= uint8(~(1u << file));
    data.pst += pawnPST[side == White ? q : 63 - q];

    const bool noSupport = !intersects(own, pawnSupportMask[side][q]);
    bool passed = !intersects(theirs, passedPawnMask[side][q]);
    const bool isolated = !intersects(own, neighbourFiles(file));
    // pawnAttacks[q][side] is used as the set of squares from which a pawn of side guards q.
    const Bitboard defenders = pawnAttacks[q][side] & own;
    const bool defended = defenders.notEmpty();

    bool rear = false;
    // Each pawn pays for the own pawns ahead of it: three on one file cost 0 + 10 + 20 = 30. Only
    // the front one can stay passed or count as isolated.
    const int ahead = bitCount(own & fileAheadMask[side][q]);
    if (ahead > 0) {
      s -= 10;
      if (ahead >= 2) s -= 10;
      passed = false;
      rear = true;
    }
    if (isolated && !passed && !rear) isolatedCount++;

    bool backward = false;
    const Square front = q + step;
    if (rank < 6) {
      const bool enemyInFront = theirs.isSet(front);
      if (!enemyInFront && !defended) {
        // Enemy pawns covering the square in front minus own pawns guarding it. A surplus of 1
        // costs 4 and marks the pawn backward, a surplus of 2 costs 8.
        const int x = bitCount(pawnAttacks[front][enemy] & theirs) -
                      bitCount(pawnAttacks[front][side] & own);
        if (x >= 1) {
          s -= 4;
          backward = true;
        }
        if (x >= 2) s -= 4;
      }
      if (defended && !data.enemyPawnAttacks.isSet(q)) data.protectedPawns.setBit(q);
    }

    if (passed) {
      data.passedSquares[data.passedCount] = q;
      if (rank > data.bestPassedRank) {
        data.bestPassedRank = uint8(rank);
        data.bestPassedSquare = uint8(q);
      }
      data.minPassedFile = uint8(intMin(data.minPassedFile, file + 1));
      data.maxPassedFile = uint8(intMax(data.maxPassedFile, file + 1));
      s += passedPawnBonus[rank];
      if (defended) data.protectedPasser = 1;
      // passedCount is raised only after this loop, so a pawn meets just the earlier ones and each
      // pair scores once. Neighbours on ranks 5 and 6 earn 25; on ranks 4 and 7 they earn 8.
      for (int i = 0; i < data.passedCount; ++i) {
        const Square other = data.passedSquares[i];
        if (intAbs((other & 7) - file) != 1) continue;
        const int otherRank = relativeRank(side, other);
        if (intAbs(rank - otherRank) <= 1)
          s += connectedPassedBonus[intMax(rank, otherRank)];
        else
          s += 8;
      }
      data.passedCount++;
      if (file == 0 || file == 7) s -= 4;
    } else {
      if (backward || noSupport) {
        data.weakFiles |= 1 << file;
        // Counts pawns, not files, so two weak pawns on one such file add 2.
        if (!intersects(theirs, fileMasks[file + 1])) data.weakOnHalfOpen++;
      } else if (rank >= 5 && !defended) {
        s -= 4;
      }
      // A pawn majority on the wing: the rook pawn with its neighbour against a single enemy pawn.
      if (file == 0 || file == 7) {
        const int middleFile = file == 0 ? 2 : 5;   // c or f
        const int partnerFile = file == 0 ? 1 : 6;  // b or g
        const Bitboard partners = own & fileMasks[partnerFile + 1];
        if (!intersects(own | theirs, fileMasks[middleFile + 1]) && partners.notEmpty()) {
          // The most advanced partner: the lowest square for White, the highest for Black.
          const Square partner = side == White ? partners.firstSquare() : 63 - __builtin_clzll(partners.bits);
          const int n1 = bitCount(theirs & fileAheadMask[side][partner]);
          const int n2 = bitCount(theirs & fileAheadMask[side][q]);
          // White pawns on a2 and b2 against a single pawn on b7, with the c-file empty, give n1 =
          // 1 and n2 = 0 and earn 15.
          if ((n1 == 0 && n2 == 1) || (n1 == 1 && n2 == 0)) s += 15;
        }
      }
    }

    if (rank >= 4) {
      // Looks only to the right, so a pair side by side earns its 5 once, through its left pawn.
      // On the last file q + 1 would wrap to the next row.
      const bool phalanx = file != 7 && own.isSet(q + 1);
      if (phalanx) s += 5;
      if (!passed) {
        const int a = rank - 3;
        // A supported pawn on rank 6 has a = 3 and b = 3 + 1 = 4; an enemy pawn right in front
        // adds 1 more.
        int b = (phalanx || defended) ? a + a / 2 : a;
        if (rank >= 5 && rank <= 7 && theirs.isSet(front)) b += a / 2;
        s += b;
      }
    }
  }
  data.score = s + isolatedPenalty[intMin(8, isolatedCount)];
}
