#include "board/board.h"

#include <istream>

KeyHistory::KeyHistory() : keys_(new uint64[InitialCapacity]), count_(0), capacity_(InitialCapacity) {}
KeyHistory::KeyHistory(const KeyHistory& other) : KeyHistory() { *this = other; }
KeyHistory::KeyHistory(KeyHistory&& other) noexcept : keys_(other.keys_), count_(other.count_), capacity_(other.capacity_) {
  other.keys_ = nullptr; other.count_ = 0; other.capacity_ = 0;
}
KeyHistory& KeyHistory::operator=(const KeyHistory& other) {
  if (this == &other) return *this;
  count_ = 0;
  for (int i = 0; i < other.count_; ++i) push(other.keys_[i]);
  return *this;
}
KeyHistory& KeyHistory::operator=(KeyHistory&& other) noexcept {
  if (this != &other) { delete[] keys_; keys_ = other.keys_; count_ = other.count_; capacity_ = other.capacity_;
    other.keys_ = nullptr; other.count_ = 0; other.capacity_ = 0; }
  return *this;
}
KeyHistory::~KeyHistory() { delete[] keys_; }
void KeyHistory::grow() {}

void setStreamFail(std::istream& in) { in.setstate(std::ios::failbit); }
Board::Board() {}
void Board::reset() {}
void Board::updateDerivedState() {}
uint64 Board::computeHash() const { return 0; }
void Board::doMove(Move) {}
uint64 Board::undoMove(Move, const BoardState& s) { return s.hash; }
void Board::moveCastlingMen(Square, Square, Square, Square) {}
bool Board::anyAttacks(Square, Color) const { return false; }
Bitboard Board::attackers(Square, Color) const { return Bitboard(); }
int Board::checkStatus() { return NoCheck; }
int Board::checkStatusAfterMove(Move) { return NoCheck; }
bool Board::wasLegal(Move) const { return true; }
bool Board::exposesKing(Color, Piece, Square, Square) const { return false; }
bool Board::clearPath(Square, Square) const { return false; }
bool Board::attackedBy(Square, Color) const { return false; }
bool Board::directCheckFrom(Square, Square, bool, bool) const { return false; }
bool parseFen(Board&, const char*) { return false; }
std::istream& readFen(std::istream& in, Board&) { return in; }
bool loadFen(std::istream&, Board&) { return false; }
std::istream& operator>>(std::istream& in, Board& b) { return readFen(in, b); }
