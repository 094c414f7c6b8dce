// Chess position and moves: the board record, moves, attack tables, move generation and notation.
// This header: the position record with its derived state, making/unmaking moves, attack tests
// and FEN input.
#pragma once

#include <iosfwd>

#include "board/tables.h"
#include "board/types.h"

// Per-side material; the Board zeroes and fills it.
struct Material {
  uint32 infobits_;  // counts in 4-bit fields: pawns 0-3, knights 4-7, bishops 8-11, rooks 12-15,
                     // queens 16-19; bit 20 set while the side has its king
  int value_;        // pieceValues summed, king included
  int level_;        // minors 3, rooks 5, queens 9
  int men_;          // men, king included

  int men() const { return men_; }
  int value() const { return value_; }
  uint32 infobits() const { return infobits_; }
  int level() const { return level_; }
  int pawnCount() const { return int(infobits_ & 0xF); }
  int knightCount() const { return int((infobits_ >> 4) & 0xF); }
  int bishopCount() const { return int((infobits_ >> 8) & 0xF); }
  int rookCount() const { return int((infobits_ >> 12) & 0xF); }
  int queenCount() const { return int((infobits_ >> 16) & 0xF); }
  int pieceCount() const { return men_ - pawnCount() - 1; }
  bool noPawns() const { return (infobits_ & 0xF) == 0; }
  bool noPieces() const { return (infobits_ & ~uint32(0x10000F)) == 0; }
  bool kingOnly() const { return (infobits_ & 0xFFFFF) == 0; }
  int clampedLevel() const { return level_ >= 31 ? 31 : level_; }

  void add(PieceType type);
  void remove(PieceType type);
};

inline constexpr uint32 materialInfoDelta[8] = {0, 1, 16, 256, 4096, 65536, 1048576, 0};
inline constexpr int materialLevelDelta[8] = {0, 0, 3, 3, 5, 9, 0, 0};

inline void Material::add(PieceType type) {
  infobits_ += materialInfoDelta[type];
  value_ += pieceValues[type];
  level_ += materialLevelDelta[type];
  men_ += 1;
}

inline void Material::remove(PieceType type) {
  infobits_ -= materialInfoDelta[type];
  value_ -= pieceValues[type];
  level_ -= materialLevelDelta[type];
  men_ -= 1;
}

// Undo record: the fields doMove changes that undoMove cannot rebuild from the move.
struct BoardState {
  uint64 hash;
  int enPassant;
  int halfMoveCounter;
  int checkState;
  int castle[2];
};

// Hash codes of the positions since the last reset or FEN load, oldest first, current on top.
// Grows when full (never overflows); a copy owns its own storage.
class KeyHistory {
 public:
  static constexpr int InitialCapacity = 1024;

  KeyHistory();
  KeyHistory(const KeyHistory& other);
  KeyHistory(KeyHistory&& other) noexcept;
  KeyHistory& operator=(const KeyHistory& other);
  KeyHistory& operator=(KeyHistory&& other) noexcept;
  ~KeyHistory();

  void push(uint64 key) {
    if (count_ == capacity_) grow();
    keys_[count_++] = key;
  }
  void pop() {
    if (count_ > 0) --count_;
  }
  void clear() { count_ = 0; }
  int size() const { return count_; }
  uint64 at(int index) const { return keys_[index]; }  // 0 = oldest
  uint64 back(int n) const { return keys_[count_ - 1 - n]; }  // n plies back, 0 = top
  int capacity() const { return capacity_; }

 private:
  void grow();

  uint64* keys_;
  int count_;
  int capacity_;
};

void setStreamFail(std::istream& in);

class Board {
 public:
  Piece contents[64];
  int kingSquares[2];
  Material material[2];
  int side;
  uint64 hash;
  int enPassant;        // square of the pawn that just made a double step, or InvalidSquare
  int halfMoveCounter;  // half-moves since the last capture or pawn move
  int checkState;
  int castle[2];
  uint64 pawnKeyWhite;
  uint64 pawnKeyBlack;
  Bitboard pawnBits[2];
  Bitboard knightBits[2];
  Bitboard bishopBits[2];
  Bitboard rookBits[2];
  Bitboard rooksQueensBits[2];
  Bitboard bishopsQueensBits[2];
  Bitboard queenBits[2];
  Bitboard occupied[2];
  Bitboard allMen;
  Bitboard occupied90;
  Bitboard occupiedA1H8;
  Bitboard occupiedA8H1;

  Board();
  Board(const Board& other) = default;
  Board(Board&& other) noexcept = default;
  Board& operator=(const Board& other) = default;
  Board& operator=(Board&& other) noexcept = default;
  ~Board() = default;

  void reset();
  void updateDerivedState();
  uint64 computeHash() const;
  void setOccupancy(Color s, Square sq) {
    occupied[s] |= squareMaskSets[sq][0];
    occupiedA1H8 |= squareMaskSets[sq][1];
    occupiedA8H1 |= squareMaskSets[sq][2];
    occupied90 |= squareMaskSets[sq][3];
  }
  void clearOccupancy(Color s, Square sq) {
    occupied[s] &= squareMaskSets[sq][4];
    occupiedA1H8 &= squareMaskSets[sq][5];
    occupiedA8H1 &= squareMaskSets[sq][6];
    occupied90 &= squareMaskSets[sq][7];
  }

  // Accessors.
  Piece& contentsAt(Square sq) { return contents[sq]; }
  Piece contentsAt(Square sq) const { return contents[sq]; }
  Color sideToMove() const { return side; }
  Color oppositeSide() const { return oppositeColor(side); }
  int& kingSquare(Color s) { return kingSquares[s]; }
  int kingSquare(Color s) const { return kingSquares[s]; }
  int enPassantSquare() const { return enPassant; }
  int castleStatus(Color s) const { return castle[s]; }
  uint64 hashCode() const { return hash; }
  const Material& getMaterial(Color s) const { return material[s]; }
  uint64& pawnKey(Color s) { return s == White ? pawnKeyWhite : pawnKeyBlack; }
  uint64 pawnKey(Color s) const { return s == White ? pawnKeyWhite : pawnKeyBlack; }

  // Raw setters for board editing; the caller runs updateDerivedState when done.
  void setSideToMove(Color s) { side = s; }
  void setCastleStatus(int status, Color s) { castle[s] = status; }
  void setSquare(Square sq, Piece code) { contents[sq] = code; }

  // Key history (repetition tests read it; the null move of a search pushes and pops it).
  const KeyHistory& keyHistory() const { return keys; }
  void pushKey(uint64 key) { keys.push(key); }
  void popKey() { keys.pop(); }
  int keyCount() const { return keys.size(); }
  uint64 keyAt(int index) const { return keys.at(index); }  // 0 = oldest
  uint64 keyBack(int n) const { return keys.back(n); }       // n plies back, 0 = current
  void resetKeyHistory() {  // the current position becomes the only entry
    keys.clear();
    keys.push(hash);
  }

  // Earlier occurrences of the position (2, 4, ... plies back, no further than the half-move
  // counter and the start of the key history reach), counting no further than `needed`.
  int repetitionCount(int needed = 2) const {
    const int available = keys.size() - 1;  // entries below the current one
    int count = 0;
    for (int k = 2; k <= halfMoveCounter && k <= available; k += 2)
      if (keys.back(k) == hash && ++count >= needed) break;
    return count;
  }

  // Making and unmaking moves.
  void saveState(BoardState& state) const {
    state.hash = hash;
    state.enPassant = enPassant;
    state.halfMoveCounter = halfMoveCounter;
    state.checkState = checkState;
    state.castle[0] = castle[0];
    state.castle[1] = castle[1];
  }
  void doMove(Move m);
  uint64 undoMove(Move m, const BoardState& state);
  void moveCastlingMen(Square kingFrom, Square kingTo, Square rookFrom, Square rookTo);

  // Attack, check and legality tests.
  bool anyAttacks(Square sq, Color attacker) const;
  Bitboard attackers(Square sq, Color attacker) const;
  int checkStatus();
  int checkStatusAfterMove(Move last);
  bool wasLegal(Move last) const;
  bool exposesKing(Color s, Piece code, Square from, Square to) const;
  bool clearPath(Square from, Square to) const;

  // Line lookups over the rotated occupancies: the nearest man on each side of sq along a line
  // (sq itself excluded).
  Bitboard lookupRank(Square sq) const {
    const int r = sq >> 3;
    return Bitboard(uint64(blockerPatterns[blockerPatternIndex[allMen.byteAt(r)][sq & 7]].both) << (8 * r));
  }
  Bitboard lookupRankUpper(Square sq) const {  // towards the h-file
    const int r = sq >> 3;
    return Bitboard(uint64(blockerPatterns[blockerPatternIndex[allMen.byteAt(r)][sq & 7]].upper) << (8 * r));
  }
  Bitboard lookupRankLower(Square sq) const {  // towards the a-file
    const int r = sq >> 3;
    return Bitboard(uint64(blockerPatterns[blockerPatternIndex[allMen.byteAt(r)][sq & 7]].lower) << (8 * r));
  }
  Bitboard lookupFile(Square sq) const {
    const int b = sevenMinusFile[sq];
    return fileBlockers[blockerPatternIndex[occupied90.byteAt(b)][sq >> 3]] >> b;
  }
  Bitboard lookupFileNorth(Square sq) const {  // towards the 8th rank
    const int b = sevenMinusFile[sq];
    return fileBlockersNorth[blockerPatternIndex[occupied90.byteAt(b)][sq >> 3]] >> b;
  }
  Bitboard lookupFileSouth(Square sq) const {  // towards the 1st rank
    const uint64 below = raySouth[sq].bits & allMen.bits;
    return Bitboard(below & (0 - below));
  }
  Bitboard lookupA1H8(Square sq) const {
    const DiagonalLookup& l = diagonalLookupA1H8[sq];
    const int occ = (occupiedA1H8.byteAt(l.byteIndex) >> l.shift) & l.mask;
    return l.blockers[blockerPatternIndex[occ][l.position]];
  }
  Bitboard lookupA8H1(Square sq) const {
    const DiagonalLookup& l = diagonalLookupA8H1[sq];
    const int occ = (occupiedA8H1.byteAt(l.byteIndex) >> l.shift) & l.mask;
    return l.blockers[blockerPatternIndex[occ][l.position]];
  }
  Bitboard lookupStraight(Square sq) const { return lookupRank(sq) | lookupFile(sq); }
  Bitboard lookupDiagonal(Square sq) const { return lookupA1H8(sq) | lookupA8H1(sq); }

  // --- move generation members ---
  static bool isPseudoLegalQuiet(const Board& board, Move m);
  // --- end of move generation members ---

 private:
  // Flips a square in the three rotated occupancies.
  void toggleRotated(Square sq) {
    occupiedA1H8 ^= squareMaskSets[sq][1];
    occupiedA8H1 ^= squareMaskSets[sq][2];
    occupied90 ^= squareMaskSets[sq][3];
  }
  bool attackedBy(Square sq, Color attacker) const;  // full attack test, sq must be a square
  bool directCheckFrom(Square from, Square king, bool straight, bool diagonal) const;

  KeyHistory keys;
};

// Castle-status transitions when a rook leaves or is taken on the given square.
inline int updateWhiteCastleStatus(int status, Square sq) {
  if (sq == 56) {
    if (status == CastleBoth) return CastleKingSideOnly;
    if (status == CastleQueenSideOnly) return CastleNone;
  } else if (sq == 63) {
    if (status == CastleBoth) return CastleQueenSideOnly;
    if (status == CastleKingSideOnly) return CastleNone;
  }
  return status;
}

inline int updateBlackCastleStatus(int status, Square sq) {
  if (sq == 0) {
    if (status == CastleBoth) return CastleKingSideOnly;
    if (status == CastleQueenSideOnly) return CastleNone;
  } else if (sq == 7) {
    if (status == CastleBoth) return CastleQueenSideOnly;
    if (status == CastleKingSideOnly) return CastleNone;
  }
  return status;
}

// FEN input (first four fields). On failure the board is left as it was.
bool parseFen(Board& board, const char* text);
std::istream& readFen(std::istream& in, Board& board);
bool loadFen(std::istream& in, Board& board);
std::istream& operator>>(std::istream& in, Board& board);
