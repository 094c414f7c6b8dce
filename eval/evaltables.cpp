/*
 * Fills the lookup tables of board geometry that the evaluation reads: the surroundings of a king,
 * the paths of pawns, distances and groups of files. Masks that depend on the direction of play
 * are worked out for White and then turned upside down for Black. Squares are added to whatever a
 * mask already holds, so buildEvalTables clears the masks first, and its passes must keep their
 * order where one reads what another wrote. The attack, file and rank masks of the board tables
 * are inputs and must be ready beforehand.
 */
#include "eval/evaltables.h"

Bitboard kingBesideMask[2][64];
Bitboard kingShieldFirst[2][64];
Bitboard kingShieldSecond[2][64];
Bitboard fileAheadMask[2][64];
Bitboard passedPawnMask[2][64];
Bitboard pawnSupportMask[2][64];
Bitboard outpostMask[2][64];
Bitboard stormZone[2][64];
Bitboard kingBlock[64];
Bitboard knightKingZone[64];
Bitboard runawayPawnMask[2][64];
Bitboard filesRightOf[8];
Bitboard filesLeftOf[8];
Bitboard kingFiles[8];
Bitboard kingRows[8];
uint8 kingFileBits[8];
Bitboard edgeFiles;
Bitboard queenSideFiles;
Bitboard kingSideFiles;
int distanceTable[64][64];
int oppositionTable[64][64];
int lowestBitOfByte[256];

namespace {

// A plain flag without a lock: the first call of initEvalTables has to finish before other threads
// read the tables.
int evalTablesBuilt = 0;

// Square of file f (0..7) and rank n (1..8), or -1 off the board.
int squareAt(int f, int rank) {
  // Row 0 is the 8th rank, so c2 (file 2, rank 2) becomes 6 * 8 + 2 = 50.
  if (f < 0 || f > 7 || rank < 1 || rank > 8) return -1;
  return (8 - rank) * 8 + f;
}

// Ignores squares off the board, which lets the loops below run past the edges without checks of
// their own.
void addSquare(Bitboard& b, int f, int rank) {
  const int sq = squareAt(f, rank);
  if (sq >= 0) b.setBit(sq);
}

int rankOfSquare(int sq) { return 8 - (sq >> 3); }

// Mirror of a whole set top to bottom.
Bitboard mirrorSet(Bitboard b) { return Bitboard(__builtin_bswap64(b.bits)); }

// A count of 128 covers 64 squares for both sides. The integer tables are absent because the build
// assigns their entries outright; a new mask filled by adding bits needs a line here, or a rebuild
// would keep its old squares.
void zeroAll() {
  zeroBitboards(&kingBesideMask[0][0], 128);
  zeroBitboards(&kingShieldFirst[0][0], 128);
  zeroBitboards(&kingShieldSecond[0][0], 128);
  zeroBitboards(&fileAheadMask[0][0], 128);
  zeroBitboards(&passedPawnMask[0][0], 128);
  zeroBitboards(&pawnSupportMask[0][0], 128);
  zeroBitboards(&outpostMask[0][0], 128);
  zeroBitboards(&stormZone[0][0], 128);
  zeroBitboards(kingBlock, 64);
  zeroBitboards(knightKingZone, 64);
  zeroBitboards(&runawayPawnMask[0][0], 128);
  zeroBitboards(filesRightOf, 8);
  zeroBitboards(filesLeftOf, 8);
  zeroBitboards(kingFiles, 8);
  zeroBitboards(kingRows, 8);
  zeroBitboards(&edgeFiles, 1);
  zeroBitboards(&queenSideFiles, 1);
  zeroBitboards(&kingSideFiles, 1);
}

}  // namespace

Bitboard* zeroBitboards(Bitboard* boards, int count) {
  for (int i = 0; i < count; ++i) boards[i] = Bitboard();
  return boards;
}

void initEvalTables() {
  if (evalTablesBuilt) return;
  buildEvalTables();
  evalTablesBuilt = 1;
}

void buildEvalTables() {
  zeroAll();

  // Pass 1: king neighbourhoods, distances and opposition. White's tables are built from the
  // geometry; Black's are their vertical mirrors.
  for (int j = 0; j < 64; ++j) {
    const int f = j & 7, rank = rankOfSquare(j);
    addSquare(kingBesideMask[White][j], f - 1, rank);
    addSquare(kingBesideMask[White][j], f + 1, rank);
    if (rank < 8)
      for (int df = -1; df <= 1; ++df) addSquare(kingShieldFirst[White][j], f + df, rank + 1);
    if (rank < 7)
      for (int df = -1; df <= 1; ++df) addSquare(kingShieldSecond[White][j], f + df, rank + 2);
    for (int k = 0; k < 64; ++k) {
      const int fd = intAbs((j & 7) - (k & 7)), rd = intAbs((j >> 3) - (k >> 3));
      // The number of king moves between two squares is the larger gap: a1 to c4 is max(2, 3) = 3.
      distanceTable[j][k] = intMax(fd, rd);
      int t;
      if (fd == 0)
        t = rd == 2 ? 2 : (rd & 1) ? 0 : 1;
      else
        t = (fd == 2 && rd == 2) ? 1 : 0;
      // On one file, a gap of two ranks gives 2, four or six give 1 and odd gaps 0. Two files and
      // two ranks apart gives 1; kings facing each other along a rank get 0.
      oppositionTable[j][k] = t;
    }
  }
  // Corner extras: a king in the corner is covered from the knight's file too.
  kingShieldFirst[White][56].setBit(50);   // a1: c2
  kingShieldFirst[White][63].setBit(53);   // h1: f2
  kingShieldSecond[White][56].setBit(42);  // a1: c3
  kingShieldSecond[White][48].setBit(42);  // a2: c3
  kingShieldSecond[White][63].setBit(45);  // h1: f3
  kingShieldSecond[White][55].setBit(45);  // h2: f3
  // The corner extras must be set before this loop, which carries them over to Black: c2 for a
  // king on a1 becomes c7 for a king on a8.
  for (int j = 0; j < 64; ++j) {
    kingBesideMask[Black][j] = kingBesideMask[White][j];
    kingShieldFirst[Black][j] = mirrorSet(kingShieldFirst[White][mirrorSquare(j)]);
    kingShieldSecond[Black][j] = mirrorSet(kingShieldSecond[White][mirrorSquare(j)]);
  }

  // Pass 2: runaway pawns, then the pawn masks.
  for (int j = 0; j < 64; ++j) {
    const int rowJ = (j >> 3) + 1;
    for (int k = 0; k < 64; ++k) {
      const int rowK = (k >> 3) + 1;
      const int q = k & 7;  // rank 8 of k's file
      const int dq = distanceTable[j][q];
      // rowK is one more than the single steps the pawn needs. A pawn on a5 has rowK 4 and needs
      // three: if it moves first, a king four or more steps from a8 is too late; if the king moves
      // first, it still arrives from four but not from five.
      if (rowJ > rowK || dq >= rowK) runawayPawnMask[0][j].setBit(k);
      if (rowJ - rowK > 1 || dq > rowK) runawayPawnMask[1][j].setBit(k);
    }
  }
  for (int j = 0; j < 64; ++j) {
    const int f = j & 7, rank = rankOfSquare(j);
    // Rank 8 is left out because no pawn stands there. From e4 the passed-pawn mask covers d5 to
    // f7, and the outpost mask the same ranks on the d- and f-files only.
    for (int n = rank + 1; n <= 7; ++n) {
      addSquare(fileAheadMask[White][j], f, n);
      for (int df = -1; df <= 1; ++df) addSquare(passedPawnMask[White][j], f + df, n);
      addSquare(outpostMask[White][j], f - 1, n);
      addSquare(outpostMask[White][j], f + 1, n);
    }
    // Support includes the pawn's own rank, so a neighbour standing beside it counts as well as
    // those behind.
    for (int n = 2; n <= rank; ++n) {
      addSquare(pawnSupportMask[White][j], f - 1, n);
      addSquare(pawnSupportMask[White][j], f + 1, n);
    }
  }
  for (int j = 0; j < 64; ++j) {
    fileAheadMask[Black][j] = mirrorSet(fileAheadMask[White][mirrorSquare(j)]);
    passedPawnMask[Black][j] = mirrorSet(passedPawnMask[White][mirrorSquare(j)]);
    pawnSupportMask[Black][j] = mirrorSet(pawnSupportMask[White][mirrorSquare(j)]);
    outpostMask[Black][j] = mirrorSet(outpostMask[White][mirrorSquare(j)]);
  }

  // Pass 3: king blocks, knight zones, storm zones.
  for (int j = 0; j < 64; ++j) {
    kingBlock[j] = kingAttacks[j];
    kingBlock[j].setBit(j);
  }
  for (int j = 0; j < 64; ++j) {
    // popFirst empties the set, so the loop works on a copy. Knight moves can be reversed, so the
    // zone is also the set of squares from which a knight reaches the king's block.
    Bitboard block = kingBlock[j];
    while (block.notEmpty()) knightKingZone[j] |= knightAttacks[block.popFirst()];
    const int f = j & 7, rank = rankOfSquare(j);
    for (int df = -2; df <= 2; ++df)
      for (int dr = 0; dr <= 3; ++dr) addSquare(stormZone[White][j], f + df, rank + dr);
  }
  for (int j = 0; j < 64; ++j) stormZone[Black][j] = mirrorSet(stormZone[White][mirrorSquare(j)]);

  // Pass 4: file and row tables, wings, bit lookup.
  for (int i = 0; i < 8; ++i) {
    // fileMasks counts files from 1 while these tables count from 0, hence k + 1.
    for (int k = i + 1; k < 8; ++k) filesRightOf[i] |= fileMasks[k + 1];
    for (int k = 0; k < i; ++k) filesLeftOf[i] |= fileMasks[k + 1];
    // A king on an edge file borrows its neighbour's three files, so file a gives a, b and c.
    // kingRows is cut off at the edge instead and keeps two rows there.
    const int centre = i == 0 ? 1 : i == 7 ? 6 : i;
    for (int k = centre - 1; k <= centre + 1; ++k) kingFiles[i] |= fileMasks[k + 1];
    for (int k = intMax(0, i - 1); k <= intMin(7, i + 1); ++k) kingRows[i] |= rankMasks[k + 1];
  }
  static const uint8 fileBits[8] = {0x07, 0x07, 0x0F, 0x1C, 0x38, 0xF0, 0xE0, 0xE0};
  for (int i = 0; i < 8; ++i) kingFileBits[i] = fileBits[i];
  edgeFiles = fileMasks[1] | fileMasks[8];
  queenSideFiles = fileMasks[1] | fileMasks[2] | fileMasks[3] | fileMasks[4];
  kingSideFiles = fileMasks[5] | fileMasks[6] | fileMasks[7] | fileMasks[8];
  // __builtin_ctz is undefined for 0, so that entry is set by hand. Bytes 0 and 1 both read 0, and
  // a caller has to rule out the empty byte itself.
  lowestBitOfByte[0] = 0;
  for (int b = 1; b < 256; ++b) lowestBitOfByte[b] = __builtin_ctz(unsigned(b));
}
