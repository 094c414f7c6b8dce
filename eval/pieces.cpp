/*
 * Scores the knights, bishops, rooks and queens of one side, from that side's own view.
 * scorePieces adds placement and mobility terms and, in the same loops, gathers how strongly each
 * piece bears on the enemy king; kingSafetyScore turns that tally into points together with the
 * king's cover and storm. scoreLatePieces keeps simpler terms for knights, bishops and rooks and
 * leaves out the king attack. Both pawn records, and for scorePieces the enemy king's cover entry,
 * must be filled beforehand.
 */
#include "eval/pieces.h"

#include "eval/evaltables.h"

namespace {

// Piece-square tables from White's view, a8 first; Black reads the mirrored square.
const int knightPST[64] = {
    -8,  0,  0,  0,  0,  0,  0,  -8,
    -5,  0,  2,  2,  2,  2,  0,  -5,
    -5,  5,  7,  6,  6,  7,  5,  -5,
    -5,  3,  4,  6,  6,  4,  3,  -5,
    -5,  2,  2,  4,  4,  2,  2,  -5,
    -3,  2,  4,  2,  2,  4,  2,  -3,
    -5,  0,  2,  2,  2,  2,  0,  -5,
    -12, -9, -9, -9, -9, -9, -9, -12};
const int bishopPST[64] = {
    3,  0,  0,  0,  0,  0,  0,  3,
    0,  3,  0,  0,  0,  0,  3,  0,
    2,  0,  3,  0,  0,  3,  0,  2,
    0,  2,  0,  3,  3,  0,  2,  0,
    0,  0,  2,  3,  3,  2,  0,  0,
    0,  0,  3,  2,  2,  3,  0,  0,
    0,  3,  0,  2,  2,  0,  3,  0,
    -6, -9, -9, -9, -9, -9, -9, -6};
const int queenPST[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  3,  4,  4,  3,  0,  0,
    0,  0,  3,  5,  5,  3,  0,  0,
    0,  0,  3,  5,  5,  3,  0,  0,
    0,  0,  3,  2,  2,  3,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,
    -2, -2, -2, -2, -2, -2, -2, -2};
// Non-zero only on ranks 5 to 7, so a knight elsewhere skips the outpost test altogether.
const int knightOutpost[64] = {
    0, 0,  0,  0,  0,  0,  0,  0,
    0, 6,  6,  6,  6,  6,  6,  0,
    0, 10, 10, 12, 12, 10, 10, 0,
    0, 0,  6,  10, 10, 6,  0,  0,
    0, 0,  0,  0,  0,  0,  0,  0,
    0, 0,  0,  0,  0,  0,  0,  0,
    0, 0,  0,  0,  0,  0,  0,  0,
    0, 0,  0,  0,  0,  0,  0,  0};

// One entry for each possible number of target squares, 0 to 8.
const int knightMobility[9] = {-8, -4, -2, 0, 1, 3, 5, 8, 8};
const int bishopMobility[14] = {-12, -10, -8, -6, -2, 2, 4, 6, 8, 10, 12, 12, 12, 12};
const int rookLowMobility[2] = {-8, -4};
// Factor in 32nds by the attacker's material level. Below level 12 it is 0, so the whole king
// safety term vanishes.
const int kingAttackScale[32] = {0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  4,  7,  11,
                                 14, 16, 18, 20, 22, 24, 26, 27, 28, 29, 29, 30, 30, 31, 32, 32};

// File and rank steps with their edge tests.
struct Step {
  int delta, df, dr;  // square step, file step, row step
};
constexpr Step stepNE{-7, 1, -1}, stepNW{-9, -1, -1}, stepSE{9, 1, 1}, stepSW{7, -1, 1};
constexpr Step stepN{-8, 0, -1}, stepS{8, 0, 1}, stepE{1, 1, 0}, stepW{-1, -1, 0};

// The next square in that direction, or -1 past the edge.
inline int next(int sq, const Step& st) {
  // File and row are stepped apart from the square number because the number alone would wrap: h8
  // is 7, and one step east would give 8, which is a7.
  const int f = (sq & 7) + st.df, r = (sq >> 3) + st.dr;
  if (unsigned(f) > 7 || unsigned(r) > 7) return -1;
  return sq + st.delta;
}

inline int relSquare(Color side, Square sq) { return side == White ? sq : mirrorSquare(sq); }

// Squares of a set in the side's own scan order: ascending for White, the mirrored order for Black,
// so that both colours visit their men in the same relative order.
struct RelativeScan {
  uint64 bits;
  Color side;
  // The byte swap turns the board upside down row by row, so mirrorSquare has to be the same flip
  // for nextSquare to give back real squares.
  RelativeScan(Bitboard b, Color s) : bits(s == White ? b.bits : __builtin_bswap64(b.bits)), side(s) {}
  bool more() const { return bits != 0; }
  Square nextSquare() {
    // The bit count is undefined for an empty set, so more() must be true before each call.
    const int sq = __builtin_ctzll(bits);
    bits &= bits - 1;
    return side == White ? sq : mirrorSquare(sq);
  }
};

// Holds pointers into the PawnHashEntry it was made from, so it must not outlive that entry.
struct SideContext {
  Color us, them;
  int up;  // square step towards the enemy side
  const PawnData* own;
  const PawnData* enemy;
  Bitboard safe;  // squares not attacked by enemy pawns
  int ownLevel, enemyLevel;
};

// Lets a walk pass through own rooks and queens, so that pieces lined up behind each other all
// count as bearing on the king.
inline bool isOwnStraightSlider(const Board& b, const SideContext& c, int sq) {
  const int code = b.contents[sq];
  return code == pieceCode(Rook, c.us) || code == pieceCode(Queen, c.us);
}

// A rook's walks along its rank and file: counts safe empty squares, at most two.
int rookSafeSquares(const Board& b, const SideContext& c, Square q) {
  static const Step steps[4] = {stepW, stepE, stepS, stepN};
  int found = 0;
  for (const Step& st : steps) {
    for (int s = next(q, st); s >= 0; s = next(s, st)) {
      if (b.contents[s] != 0) break;
      // A square covered by enemy pawns is not counted but does not end the walk either. Stopping
      // at 2 is enough, as the caller only tells 0, 1 and more apart.
      if (c.safe.isSet(s) && ++found >= 2) return found;
    }
  }
  return found;
}

// Rook terms shared by all phases: low mobility, open file, seventh rank.
int rookCommonTerms(const Board& b, const SideContext& c, Square q, Square enemyKing, bool rearBonus) {
  int e = 0;
  const int found = rookSafeSquares(b, c, q);
  if (found < 2) e += rookLowMobility[found];
  const int file = q & 7;
  const Bitboard fileMask = fileMasks[file + 1];
  // The file counts as open when it has no own pawn and either no enemy pawn or a weak one to
  // press against.
  if (c.enemyLevel >= 4 && !intersects(b.pawnBits[c.us], fileMask) &&
      (!intersects(b.pawnBits[c.them], fileMask) || (c.enemy->weakFiles & (1 << file)))) {
    e += 12;
    // Only the first piece ahead matters, so of two rooks doubled on such a file the rear one gets
    // the extra 8: 12 + 8 + 12 = 32 for the pair.
    if (rearBonus) {
      const Step& st = c.us == White ? stepN : stepS;
      for (int s = next(q, st); s >= 0; s = next(s, st)) {
        if (b.contents[s] == 0) continue;
        if (b.contents[s] == pieceCode(Rook, c.us)) e += 8;
        break;
      }
    }
  }
  // The enemy's home pawns stand on this side's seventh rank, so the rook needs either such a
  // target or a king shut in behind it.
  if (relativeRank(c.us, q) == 7 && (relativeRank(c.us, enemyKing) == 8 || c.enemy->homePawns > 0)) e += 25;
  return e;
}

// Bishop diagonal walk: mobility and whether the walk touches the enemy king's block.
// throughQueen: the own queen is passed through (and reachable).
int bishopWalk(const Board& b, const SideContext& c, Square q, Bitboard block, bool throughQueen,
               int& touches) {
  static const Step steps[4] = {stepNE, stepNW, stepSE, stepSW};
  const int ownQueen = pieceCode(Queen, c.us);
  int reachable = 0;
  for (const Step& st : steps) {
    // Runs once per direction, so a bishop standing inside the block adds 4. Callers may therefore
    // only test touches for being above 0.
    if (block.isSet(q)) touches++;
    for (int s = next(q, st); s >= 0; s = next(s, st)) {
      // Tested before the square's contents, so a block square counts as touched even when a piece
      // stands on it.
      if (block.isSet(s)) touches++;
      const int code = b.contents[s];
      if (code == 0 || (throughQueen && code == ownQueen)) {
        if (c.safe.isSet(s)) reachable++;
        continue;
      }
      // A piece that ends the walk still counts as reachable if it is an enemy other than a pawn
      // and no enemy pawn covers its square.
      if (colorOf(code) == c.them && typeOf(code) != Pawn && c.safe.isSet(s)) reachable++;
      break;
    }
  }
  return bishopMobility[intMin(13, reachable)];
}

// Applies only when all the side's bishops stand on one colour and it has more than 4 pawns. With
// 5 pawns on the bishop's colour and 2 on the other the result is 8 - 4 * 3 = -4; a surplus of 2
// or less costs nothing.
int badBishop(const Board& b, const SideContext& c) {
  const Bitboard bishops = b.bishopBits[c.us];
  const bool light = intersects(bishops, lightSquares), dark = intersects(bishops, darkSquares);
  const int L = c.own->lightPawns, D = c.own->darkPawns;
  if (light && !dark) {
    if (L + D > 4 && L > D + 2) return 8 - 4 * (L - D);
  } else if (dark && !light) {
    if (L + D > 4 && D > L + 2) return 8 - 4 * (D - L);
  }
  return 0;
}

SideContext makeContext(const Board& b, const PawnHashEntry& pawns, Color us) {
  SideContext c;
  c.us = us;
  c.them = oppositeColor(us);
  c.up = us == White ? -8 : 8;
  c.own = &pawns.of(us);
  c.enemy = &pawns.of(c.them);
  // The side's own record already holds the squares the enemy's pawns attack, so its complement is
  // what this side may use.
  c.safe = ~c.own->enemyPawnAttacks;
  c.ownLevel = b.getMaterial(us).clampedLevel();
  c.enemyLevel = b.getMaterial(c.them).clampedLevel();
  return c;
}

// A straight walk towards the enemy king along a file used by rooks and queens; reach is the distance
// at which a square counts. Returns true when it counts.
bool fileWalkUpward(const Board& b, const SideContext& c, Square q, Square x, int reach) {
  const Step& st = c.us == White ? stepN : stepS;
  for (int s = next(q, st); s >= 0; s = next(s, st)) {
    const int code = b.contents[s];
    // The first square within reach settles the answer, before its contents could block the walk.
    // An own pawn or a protected enemy pawn there makes the line worthless; an empty square, a
    // piece or an unprotected pawn lets it count.
    if (distanceTable[s][x] <= reach) {
      const bool protectedPawn = code == pieceCode(Pawn, c.them) && c.enemy->protectedPawns.isSet(s);
      const bool ownPawn = code == pieceCode(Pawn, c.us);
      return !protectedPawn && !ownPawn;
    }
    if (code != 0 && !isOwnStraightSlider(b, c, s)) return false;
  }
  return false;
}

// phase switches single terms: 2 halves bishop placement and outposts, 0 and 1 enable queen
// placement and the doubled rook bonus, and 0 also charges for an early queen.
template <Color Us>
int scorePieces(const Board& b, const PawnHashEntry& pawns, const KingCoverHashEntry& enemyCover, int phase) {
  const SideContext c = makeContext(b, pawns, Us);
  const Square x = b.kingSquares[c.them];
  const int xFile = x & 7, xRow = x >> 3;
  // The king's rank as the attacker sees it, so a king on its own back rank is on 8.
  const int xRank = relativeRank(Us, x);
  const Bitboard block = kingBlock[x];
  const Bitboard allPawns = b.pawnBits[White] | b.pawnBits[Black];
  const Step& downStep = Us == White ? stepS : stepN;

  Bitboard kingFilesMask = kingFiles[xFile];
  // With the king on that half of the board, a rim file without any pawns is added as a further
  // line of attack.
  if (xFile <= 3 && !intersects(allPawns, fileMasks[1])) kingFilesMask |= fileMasks[1];
  if (xFile >= 4 && !intersects(allPawns, fileMasks[8])) kingFilesMask |= fileMasks[8];

  // count is the weighted attack tally. The other three only record which kinds of pieces take
  // part, for the bonuses after the loops.
  int e = 0, count = 0, minors = 0, rookAttackers = 0, queenHits = 0;

  for (RelativeScan it(b.knightBits[Us], Us); it.more();) {
    const Square q = it.nextSquare();
    const int rq = relSquare(Us, q);
    e += knightPST[rq];
    // Captures count as mobility, since only own men and squares covered by enemy pawns are taken
    // out.
    e += knightMobility[bitCount(knightAttacks[q] & ~b.occupied[Us] & c.safe)];
    const int outpost = knightOutpost[rq];
    // The outpost also needs a guarding own pawn and no enemy pawn in the mask. An entry of 10
    // becomes 5 in phase 2.
    if (outpost != 0 && !intersects(b.pawnBits[c.them], outpostMask[Us][q]) &&
        intersects(pawnAttacks[q][Us], b.pawnBits[Us]))
      e += phase == 2 ? outpost / 2 : outpost;
    if (knightKingZone[x].isSet(q)) {
      count++;
      minors++;
    }
  }

  for (RelativeScan it(b.bishopBits[Us], Us); it.more();) {
    const Square q = it.nextSquare();
    const int pst = bishopPST[relSquare(Us, q)];
    e += phase == 2 ? pst / 2 : pst;
    int touches = 0;
    // The own queen does not block the bishop here, so the two together on a diagonal still reach
    // the king.
    e += bishopWalk(b, c, q, block, true, touches);
    if (touches > 0) {
      minors++;
      count++;
    }
  }

  for (RelativeScan it(b.rookBits[Us], Us); it.more();) {
    const Square q = it.nextSquare();
    const int r = relativeRank(Us, q);
    // Number of lines, file and row, on which this rook bears on the king. Each adds 2 to count,
    // so one rook gives at most 4.
    int a = 0;
    if (kingFilesMask.isSet(q)) {
      if (r < xRank) {
        if (fileWalkUpward(b, c, q, x, 2)) {
          count += 2;
          a = 1;
        }
      } else {
        for (int s = next(q, downStep); s >= 0; s = next(s, downStep)) {
          // Closeness is tested before the contents, so a piece on a near square does not spoil
          // the line, while one further away does unless it is an own rook or queen.
          if (distanceTable[s][x] <= 2) {
            count += 2;
            a = 1;
            break;
          }
          if (b.contents[s] != 0 && !isOwnStraightSlider(b, c, s)) break;
        }
      }
    }
    if (kingRows[xRow].isSet(q)) {
      if (distanceTable[q][x] <= 2) {
        count += 2;
        a++;
      } else {
        const int qFile = q & 7;
        // The file next to the king on the rook's side. With the king on g and the rook on b this
        // is f, and c, d and e must be empty. Unlike on files, an own rook or queen in between
        // blocks.
        const int tFile = xFile > qFile ? intMax(0, xFile - 1) : intMin(7, xFile + 1);
        const int dir = tFile > qFile ? 1 : -1;
        bool clear = true;
        for (int f = qFile + dir; f != tFile; f += dir)
          if (b.contents[(q & ~7) + f] != 0) {
            clear = false;
            break;
          }
        if (clear) {
          count += 2;
          a++;
        }
      }
    }
    // Counts rooks, not lines, so a rook bearing on both file and row is still one attacker.
    if (a > 0) rookAttackers++;
    e += rookCommonTerms(b, c, q, x, phase <= 1);
  }

  for (RelativeScan it(b.queenBits[Us], Us); it.more();) {
    const Square q = it.nextSquare();
    const int r = relativeRank(Us, q);
    if (phase <= 1) e += queenPST[relSquare(Us, q)];
    // Charges a queen beyond its third rank for undeveloped pieces: 4 for each bishop on the first
    // rank and 4 for each knight, wherever it stands. Two home bishops and two knights cost 16.
    if (phase == 0 && r > 3) {
      // rankMasks runs from the top of the board, so entry 8 is White's first rank.
      const Bitboard firstRank = rankMasks[Us == White ? 8 : 1];
      e -= 4 * (bitCount(b.bishopBits[Us] & firstRank) + bitCount(b.knightBits[Us]));
    }
    // Diagonals towards the king's side of the board.
    {
      const Step* diag[2];
      const bool upward = r <= xRank;
      // upward is relative to the side, and for Black it means rising square numbers. Comparing it
      // with the colour picks the pair of diagonals that lead towards the king's rank.
      if ((Us == White) == upward) {
        diag[0] = &stepNE;
        diag[1] = &stepNW;
      } else {
        diag[0] = &stepSE;
        diag[1] = &stepSW;
      }
      for (const Step* st : diag)
        for (int s = next(q, *st); s >= 0; s = next(s, *st)) {
          // One hit per diagonal at most; the block is tested first, so an occupied block square
          // counts too.
          if (block.isSet(s)) {
            queenHits++;
            break;
          }
          if (b.contents[s] != 0) break;
        }
    }
    if (kingFilesMask.isSet(q)) {
      if (r < xRank) {
        if (fileWalkUpward(b, c, q, x, 2)) queenHits++;
      } else {
        for (int s = next(q, downStep); s >= 0; s = next(s, downStep))
          if (distanceTable[s][x] <= 1) {
            queenHits++;
            break;
          }
      }
    }
    // A queen already within distance 2 gets no hit from this walk; its diagonals and file may
    // still give one.
    if (kingRows[xRow].isSet(q) && distanceTable[q][x] > 2) {
      const Step& st = xFile > (q & 7) ? stepE : stepW;
      for (int s = next(q, st); s >= 0; s = next(s, st)) {
        if (distanceTable[s][x] <= 2) {
          queenHits++;
          break;
        }
        if (b.contents[s] != 0 && !isOwnStraightSlider(b, c, s)) break;
      }
    }
    if (queenHits > 0) count += 4;
  }

  e += badBishop(b, c);

  // Cover is 0 or negative, and a higher value means a better sheltered king. A defending rook on
  // an open file near its king gives back 8 per file.
  int p = enemyCover.cover;
  const int open = pawns.white.noPawnFiles & pawns.black.noPawnFiles;
  const int nearFiles = kingFileBits[xFile] & open;
  if (nearFiles)
    for (int f = 0; f < 8; ++f)
      if ((nearFiles & (1 << f)) && intersects(b.rookBits[c.them], fileMasks[f + 1])) p += 8;

  // These extras need the totals of all loops. A knight near the king, a rook on one line and a
  // queen give 1 + 2 + 4 = 7, then 1 for minor with major piece and 2 for rook with queen, so 10;
  // a storm of 16 makes it 11.
  if (minors > 0 && (rookAttackers > 0 || queenHits > 0)) count += 1;
  if (rookAttackers > 0 && queenHits > 0) count += 2;
  int h = enemyCover.storm;
  if (intAbs(h) >= 16 && (rookAttackers > 0 || queenHits > 0)) count += 1;

  return e + kingSafetyScore(count, p, h, c.ownLevel);
}

template <Color Us>
int scoreLatePieces(const Board& b, const PawnHashEntry& pawns) {
  const SideContext c = makeContext(b, pawns, Us);
  const Square x = b.kingSquares[c.them];
  int e = 0;
  for (RelativeScan it(b.knightBits[Us], Us); it.more();) {
    const Square q = it.nextSquare();
    const int pst = knightPST[relSquare(Us, q)];
    // Placement counts half once the side's own level is below 6.
    e += c.ownLevel < 6 ? pst / 2 : pst;
    e += knightMobility[bitCount(knightAttacks[q] & ~b.occupied[Us] & c.safe)];
  }
  for (RelativeScan it(b.bishopBits[Us], Us); it.more();) {
    int touches = 0;
    // The empty block keeps touches at 0; only the mobility value is wanted, and here the own
    // queen blocks the walk.
    e += bishopWalk(b, c, it.nextSquare(), Bitboard(), false, touches);
  }
  for (RelativeScan it(b.rookBits[Us], Us); it.more();) e += rookCommonTerms(b, c, it.nextSquare(), x, false);
  return e + badBishop(b, c);
}

}  // namespace

// Joins attack, cover and storm, with a surcharge when a strong attack meets a thin cover. With
// count 10, storm 16, cover -60 and level 20, h is 96, u is -48 and extra is 96 * 16 / 96 = 16, so
// k is 160 and the result 160 * 22 / 32 = 110.
int kingSafetyScore(int count, int cover, int storm, int attackerLevel) {
  // The cap of 19 limits the attack part to 152.
  const int h = storm + 8 * intMin(count, 19);
  const int u = (80 * cover) / 100;
  const int extra = u < -32 ? intMin(64, -(h * (u + 32)) / 96) : 0;
  const int k = h - u + extra;
  return (k * kingAttackScale[intMin(attackerLevel, 31)]) / 32;
}

// Takes the black king's cover, because White's pieces are scored as attackers of that king.
int scorePiecesWhite(const Board& board, const PawnHashEntry& pawns, const KingCoverHashEntry& blackCover,
                     int phase) {
  return scorePieces<White>(board, pawns, blackCover, phase);
}

int scorePiecesBlack(const Board& board, const PawnHashEntry& pawns, const KingCoverHashEntry& whiteCover,
                     int phase) {
  return scorePieces<Black>(board, pawns, whiteCover, phase);
}

int scoreLatePiecesWhite(const Board& board, const PawnHashEntry& pawns) {
  return scoreLatePieces<White>(board, pawns);
}

// The result is from Black's view, higher being better for Black, so it has to be subtracted from
// White's to get a balance.
int scoreLatePiecesBlack(const Board& board, const PawnHashEntry& pawns) {
  return scoreLatePieces<Black>(board, pawns);
}
