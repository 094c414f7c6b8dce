/*
 * Manages the storage of the key history and builds a board's derived data from its basic fields.
 * The contents array, side, castling status and en passant square are the source;
 * updateDerivedState recomputes bitboards, material, king squares and hash codes from them. reset
 * therefore sets the source fields first, derives the rest, and only then starts the history with
 * the finished hash.
 */
#include "board/board.h"

#include <algorithm>
#include <cstring>

KeyHistory::KeyHistory() : keys_(new uint64[InitialCapacity]), count_(0), capacity_(InitialCapacity) {}

KeyHistory::KeyHistory(const KeyHistory& other)
    : keys_(nullptr), count_(other.count_), capacity_(std::max(InitialCapacity, other.capacity_)) {
  keys_ = new uint64[capacity_];
  std::copy(other.keys_, other.keys_ + other.count_, keys_);
}

// Leaves the source with no storage and capacity 0. It stays usable, because the next push finds
// count equal to capacity and calls grow.
KeyHistory::KeyHistory(KeyHistory&& other) noexcept
    : keys_(other.keys_), count_(other.count_), capacity_(other.capacity_) {
  other.keys_ = nullptr;
  other.count_ = 0;
  other.capacity_ = 0;
}

KeyHistory& KeyHistory::operator=(const KeyHistory& other) {
  if (this == &other) return *this;
  // Reuse our own storage when it is big enough: search threads copy boards often.
  if (capacity_ < other.count_) {
    const int capacity = std::max(InitialCapacity, other.capacity_);
    // Allocating before deleting keeps the old history intact if new throws.
    uint64* keys = new uint64[capacity];
    delete[] keys_;
    keys_ = keys;
    capacity_ = capacity;
  }
  std::copy(other.keys_, other.keys_ + other.count_, keys_);
  count_ = other.count_;
  return *this;
}

KeyHistory& KeyHistory::operator=(KeyHistory&& other) noexcept {
  if (this != &other) {
    delete[] keys_;
    keys_ = other.keys_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    other.keys_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

KeyHistory::~KeyHistory() { delete[] keys_; }

void KeyHistory::grow() {
  // A moved-from history has capacity 0, which doubling would never raise, so it restarts at 1024;
  // a full one goes from 1024 to 2048.
  const int capacity = capacity_ < InitialCapacity ? InitialCapacity : capacity_ * 2;
  uint64* keys = new uint64[capacity];
  if (keys_) std::copy(keys_, keys_ + count_, keys);
  delete[] keys_;
  keys_ = keys;
  capacity_ = capacity;
}

Board::Board() {
  std::memset(material, 0, sizeof(material));
  reset();
}

void Board::reset() {
  static const int backRank[8] = {Rook, Knight, Bishop, Queen, King, Bishop, Knight, Rook};
  for (int sq = 0; sq < 64; ++sq) contents[sq] = 0;
  // Square 0 is a8 and square 63 is h1, so Black fills the low indices.
  for (int f = 0; f < 8; ++f) {
    contents[f] = pieceCode(backRank[f], Black);
    contents[8 + f] = pieceCode(Pawn, Black);
    contents[48 + f] = pieceCode(Pawn, White);
    contents[56 + f] = pieceCode(backRank[f], White);
  }
  side = White;
  checkState = CheckUnknown;
  enPassant = InvalidSquare;
  castle[Black] = castle[White] = CastleBoth;
  halfMoveCounter = 0;
  updateDerivedState();
  keys.clear();
  keys.push(hash);
}

// Rebuilds from scratch, so it may be called after arbitrary edits to contents. It leaves
// checkState, the half-move counter and the key history alone; the caller handles those.
void Board::updateDerivedState() {
  std::memset(material, 0, sizeof(material));
  for (int s = 0; s < 2; ++s) {
    pawnBits[s] = knightBits[s] = bishopBits[s] = rookBits[s] = Bitboard();
    rooksQueensBits[s] = bishopsQueensBits[s] = queenBits[s] = occupied[s] = Bitboard();
    kingSquares[s] = InvalidSquare;
  }
  allMen = occupied90 = occupiedA1H8 = occupiedA8H1 = Bitboard();

  for (int sq = 0; sq < 64; ++sq) {
    const int c = contents[sq];
    if (c == 0) continue;
    const int s = colorOf(c), t = typeOf(c);
    setOccupancy(s, sq);
    allMen.setBit(sq);
    material[s].add(t);
    switch (t) {
      case Pawn: pawnBits[s].setBit(sq); break;
      case Knight: knightBits[s].setBit(sq); break;
      case Bishop:
        bishopBits[s].setBit(sq);
        bishopsQueensBits[s].setBit(sq);
        break;
      case Rook:
        rookBits[s].setBit(sq);
        rooksQueensBits[s].setBit(sq);
        break;
      // A queen enters both slider sets, so attack tests need one set per line type.
      case Queen:
        queenBits[s].setBit(sq);
        rooksQueensBits[s].setBit(sq);
        bishopsQueensBits[s].setBit(sq);
        break;
      case King: kingSquares[s] = sq; break;
      default: break;
    }
  }
  hash = computeHash();
  pawnKeyWhite = pawnKeyBlack = 0;
  // The loop empties a local copy; pawnBits itself stays untouched.
  for (Bitboard b = pawnBits[White]; b.notEmpty();) pawnKeyWhite ^= pieceSquareKeys[b.popFirst()][pieceCode(Pawn, White)];
  for (Bitboard b = pawnBits[Black]; b.notEmpty();) pawnKeyBlack ^= pieceSquareKeys[b.popFirst()][pieceCode(Pawn, Black)];
}

uint64 Board::computeHash() const {
  uint64 h = 0;
  for (int sq = 0; sq < 64; ++sq)
    if (contents[sq]) h ^= pieceSquareKeys[sq][contents[sq] & 15];
  // No en passant shares slot 0. That cannot clash with a real case, since a pawn after a double
  // step stands on squares 24 to 39.
  h ^= enPassantKeys[enPassant >= 0 && enPassant < 64 ? enPassant : 0];
  h ^= castleKeys[White][castle[White] & 15];
  h ^= castleKeys[Black][castle[Black] & 15];
  // Bit 0 is reserved for the side to move: set for Black, cleared for White. The same position
  // with the other side to move differs in that bit alone.
  return side == Black ? h | 1 : h & ~uint64(1);
}
