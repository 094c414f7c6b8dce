/*
 * Defines the global board tables and computes them from file and row arithmetic. Squares count
 * from a8, so row 0 is the 8th rank and a step north lowers the row. initBitboards() fills the bit
 * scan table and the rotated square masks; initAttackTables() fills the rest, square by square,
 * and ends with the blocker tables. There the pattern list has to exist before the diagonals are
 * built from it.
 */
#include "board/tables.h"

int bitScanTable[64];
Bitboard squareMask[64];
Bitboard squareMaskSets[64][8];
int sevenMinusFile[64];
Bitboard kingAttacks[64];
Bitboard knightAttacks[64];
Bitboard pawnAttacks[64][2];
int8 directionTable[64][64];
BlockerPattern blockerPatterns[BlockerPatternCount];
uint8 blockerPatternIndex[256][8];
Bitboard fileBlockers[BlockerPatternCount];
Bitboard fileBlockersNorth[BlockerPatternCount];
Bitboard diagonalBlockersA1H8[DiagonalBlockerEntries];
Bitboard diagonalBlockersA8H1[DiagonalBlockerEntries];
DiagonalLookup diagonalLookupA1H8[64];
DiagonalLookup diagonalLookupA8H1[64];
Bitboard fileMasks[9];
Bitboard rankMasks[9];
Bitboard diagonalMasksA1H8[64];
Bitboard diagonalMasksA8H1[64];
Bitboard rayNorth[64];
Bitboard raySouth[64];
Bitboard rayEast[64];
Bitboard rayWest[64];
Bitboard enPassantNeighbours[16];
Bitboard darkSquares;
Bitboard lightSquares;

namespace {

constexpr int fileIndex(int sq) { return sq & 7; }
constexpr int rowIndex(int sq) { return sq >> 3; }
constexpr int squareAt(int file, int row) { return 8 * row + file; }
constexpr bool onBoard(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

Bitboard bit(int sq) { return Bitboard(uint64(1) << sq); }

// Squares reached from sq by repeating a (file, row) step, sq excluded.
Bitboard rayFrom(int sq, int df, int dr) {
  Bitboard b;
  int f = fileIndex(sq) + df, r = rowIndex(sq) + dr;
  // File and row are tested separately, so a ray ends at the h-file instead of wrapping to the
  // next row.
  while (onBoard(f, r)) {
    b.setBit(squareAt(f, r));
    f += df;
    r += dr;
  }
  return b;
}

// Patterns whose both-byte fits into the lowest L bits (L = 0..8).
constexpr int patternsForLength[9] = {1, 2, 4, 7, 11, 16, 22, 29, 36};

// For an occupancy byte j and a position c, keeps only the nearest set bit on each side of c, and
// numbers the distinct results. For j = 0x92 (bits 1, 4, 7) and c = 3, lower is 0x02, upper 0x10
// and both 0x12. A lone bit counts as two patterns, one as lower and one as upper, which makes 1 +
// 7 + 7 + 21 = 36.
void buildBlockerPatterns() {
  int count = 0;
  for (int j = 0; j < 256; ++j) {
    for (int c = 0; c < 8; ++c) {
      const int above = j & ~((2 << c) - 1) & 0xFF;
      const int below = j & ((1 << c) - 1);
      const int upper = above & -above;
      // __builtin_clz is undefined for 0, hence the test.
      const int lower = below ? 1 << (31 - __builtin_clz(below)) : 0;
      const BlockerPattern p{uint8(upper | lower), uint8(lower), uint8(upper)};
      int n = 0;
      while (n < count && !(blockerPatterns[n].both == p.both && blockerPatterns[n].lower == p.lower &&
                            blockerPatterns[n].upper == p.upper))
        ++n;
      // Numbers follow the first appearance with j rising, so the patterns that fit into the
      // lowest L bits come first. patternsForLength and the shorter diagonals depend on this
      // order.
      if (n == count) blockerPatterns[count++] = p;
      blockerPatternIndex[j][c] = uint8(n);
    }
  }
  for (int p = 0; p < BlockerPatternCount; ++p) {
    Bitboard all, north;
    for (int i = 0; i < 8; ++i) {
      // Bit i goes to row i of the h-file; a right shift by 7 - file moves the whole pattern to
      // another file.
      if (blockerPatterns[p].both & (1 << i)) all.setBit(8 * i + 7);
      if (blockerPatterns[p].lower & (1 << i)) north.setBit(8 * i + 7);
    }
    fileBlockers[p] = all;
    fileBlockersNorth[p] = north;
  }
}

// One direction of diagonals, numbered k = 0..14 so that the top square of diagonal k lies on the
// 8th rank for k <= 7; fileAt(k, r) gives the file of its square on row r.
template <typename FileAt>
void buildDiagonals(Bitboard* blocks, DiagonalLookup* lookup, FileAt fileAt, int upStep) {
  // Start of the current diagonal's run in blocks. A diagonal of length L takes
  // patternsForLength[L] entries, 218 over all fifteen, which fits into DiagonalBlockerEntries.
  int next = 0;
  for (int k = 0; k < 15; ++k) {
    const int shift = k <= 7 ? 0 : k - 7;
    const int length = k <= 7 ? k + 1 : 15 - k;
    Bitboard* block = blocks + next;
    for (int p = 0; p < patternsForLength[length]; ++p) {
      Bitboard b;
      for (int pos = 0; pos < length; ++pos)
        if (blockerPatterns[p].both & (1 << pos)) b.setBit(squareAt(fileAt(k, shift + pos), shift + pos));
      block[p] = b;
    }
    next += patternsForLength[length];
    for (int pos = 0; pos < length; ++pos) {
      const int r = shift + pos;
      const int sq = squareAt(fileAt(k, r), r);
      DiagonalLookup& l = lookup[sq];
      // Diagonals k and k + 8 share one byte of the rotated occupancy: k = 2 uses bits 0 to 2, k =
      // 10 uses bits 3 to 7 and so has shift 3. This must match the bit placement in
      // initBitboards().
      l.byteIndex = k <= 7 ? k : k - 8;
      l.shift = shift;
      l.position = pos;
      // Cuts this diagonal out of the shared byte once that is shifted down by shift. The result
      // is below 1 << length, so its pattern number stays within the run at blockers.
      l.mask = (1 << length) - 1;
      l.blockers = block;
      l.rayUp = rayFrom(sq, upStep, -1);
      l.rayDown = rayFrom(sq, -upStep, 1);
    }
  }
}

}  // namespace

void initBitboards() {
  // Uses the same product and shift as firstSquareByTable(), so a lowest bit j leads back to j.
  for (int j = 0; j < 64; ++j) bitScanTable[((uint64(1) << j) * DeBruijnMultiplier) >> 58] = j;
  for (int sq = 0; sq < 64; ++sq) {
    const int f = fileIndex(sq), r = rowIndex(sq);
    // In each rotated set the row is the bit within a byte, and the byte is the diagonal (modulo
    // 8) or the file. e4 (36, file 4, row 4) becomes bits 36, 4, 60 and 28.
    squareMaskSets[sq][0] = bit(sq);
    squareMaskSets[sq][1] = bit(8 * ((f + r) % 8) + r);
    squareMaskSets[sq][2] = bit(8 * ((7 - f + r) % 8) + r);
    squareMaskSets[sq][3] = bit(8 * (7 - f) + r);
    for (int i = 0; i < 4; ++i) squareMaskSets[sq][4 + i] = ~squareMaskSets[sq][i];
  }
}

void initAttackTables() {
  static const int kingSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  static const int knightSteps[8][2] = {{-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {-2, 1}, {-1, 2}, {1, 2}, {2, 1}};

  darkSquares = lightSquares = Bitboard();
  // These are filled bit by bit below, so they start empty even on a second call; entry 0 stays
  // empty.
  for (int n = 0; n < 9; ++n) fileMasks[n] = rankMasks[n] = Bitboard();

  for (int sq = 0; sq < 64; ++sq) {
    const int f = fileIndex(sq), r = rowIndex(sq);
    squareMask[sq] = bit(sq);
    sevenMinusFile[sq] = 7 - f;
    Bitboard king, knight;
    for (auto& s : kingSteps)
      if (onBoard(f + s[0], r + s[1])) king.setBit(squareAt(f + s[0], r + s[1]));
    for (auto& s : knightSteps)
      if (onBoard(f + s[0], r + s[1])) knight.setBit(squareAt(f + s[0], r + s[1]));
    kingAttacks[sq] = king;
    knightAttacks[sq] = knight;

    // A white pawn attacking sq stands one row nearer the 1st rank, a black one one row nearer the 8th.
    Bitboard white, black;
    for (int df = -1; df <= 1; df += 2) {
      if (onBoard(f + df, r + 1)) white.setBit(squareAt(f + df, r + 1));
      if (onBoard(f + df, r - 1)) black.setBit(squareAt(f + df, r - 1));
    }
    pawnAttacks[sq][White] = white;
    pawnAttacks[sq][Black] = black;

    fileMasks[f + 1].setBit(sq);
    rankMasks[r + 1].setBit(sq);
    rayNorth[sq] = rayFrom(sq, 0, -1);
    raySouth[sq] = rayFrom(sq, 0, 1);
    rayEast[sq] = rayFrom(sq, 1, 0);
    rayWest[sq] = rayFrom(sq, -1, 0);
    diagonalMasksA1H8[sq] = rayFrom(sq, 1, -1) | rayFrom(sq, -1, 1) | bit(sq);
    diagonalMasksA8H1[sq] = rayFrom(sq, -1, -1) | rayFrom(sq, 1, 1) | bit(sq);
    if ((f + r) & 1)
      darkSquares.setBit(sq);
    else
      lightSquares.setBit(sq);

    for (int to = 0; to < 64; ++to) {
      const int tf = fileIndex(to), tr = rowIndex(to);
      int d = 0;
      if (to == sq)
        d = 0;
      else if (tr == r)
        d = to > sq ? 1 : -1;
      else if (tf == f)
        d = to > sq ? 8 : -8;
      else if (tf + tr == f + r)
        d = to > sq ? 7 : -7;
      else if (tf - tr == f - r)
        d = to > sq ? 9 : -9;
      directionTable[sq][to] = int8(d);
    }
  }

  for (int n = 1; n <= 8; ++n) {
    Bitboard fifth, fourth;
    for (int df = -1; df <= 1; df += 2) {
      // An edge file has one neighbour: for the a-file, entry 0 holds only b5 and entry 1 only b4.
      const int file = n - 1 + df;
      if (file < 0 || file > 7) continue;
      fifth.setBit(squareAt(file, 3));
      fourth.setBit(squareAt(file, 4));
    }
    enPassantNeighbours[2 * (n - 1)] = fifth;
    enPassantNeighbours[2 * (n - 1) + 1] = fourth;
  }

  // Has to come first: buildDiagonals() reads blockerPatterns.
  buildBlockerPatterns();
  // a1-h8 direction: k = f + r; a8-h1 direction: k = 7 - f + r.
  buildDiagonals(diagonalBlockersA1H8, diagonalLookupA1H8, [](int k, int r) { return k - r; }, 1);
  buildDiagonals(diagonalBlockersA8H1, diagonalLookupA8H1, [](int k, int r) { return 7 + r - k; }, -1);
}
