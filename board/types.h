// Value codes shared by the whole engine: squares, colours, pieces, moves, bitboards.
#pragma once

#include <array>
#include <cstdint>

using uint64 = std::uint64_t;
using uint32 = std::uint32_t;
using uint8 = std::uint8_t;
using int8 = std::int8_t;

// a8 = 0 ... h8 = 7, a7 = 8 ... a1 = 56 ... h1 = 63.
using Square = int;
using Color = int;
using PieceType = int;
using Piece = int;   // code on a board square: 0 empty, type (black) or type | 8 (white)

constexpr Square InvalidSquare = 127;

enum : int { Black = 0, White = 1 };

enum : int {
  NoPiece = 0,
  Pawn = 1,
  Knight = 2,
  Bishop = 3,
  Rook = 4,
  Queen = 5,
  King = 6,
  NoPieceType = 7
};

enum : int {
  CastleBoth = 0,
  CastleKingSideOnly = 1,
  CastleQueenSideOnly = 2,
  CastledKingSide = 3,
  CastledQueenSide = 4,
  CastleNone = 5
};

enum : int { NoCheck = 0, InCheck = 1, CheckUnknown = 2 };

enum : int {
  NormalMove = 0,
  KingSideCastle = 1,
  QueenSideCastle = 2,
  EnPassantMove = 3,
  PromotionMove = 4
};

enum : int { UsedFlag = 1, LowHistoryFlag = 8, ForcedFlag = 16 };

inline constexpr int oppositeColor(int side) { return 1 - side; }

inline constexpr int intMin(int a, int b) { return b < a ? b : a; }
inline constexpr int intMax(int a, int b) { return b > a ? b : a; }
inline constexpr int intAbs(int a) { return a < 0 ? -a : a; }

namespace detail {
constexpr std::array<int, 64> makeFileOf() {
  std::array<int, 64> t{};
  for (int sq = 0; sq < 64; ++sq) t[sq] = sq % 8 + 1;
  return t;
}
constexpr std::array<int, 64> makeRowOf() {
  std::array<int, 64> t{};
  for (int sq = 0; sq < 64; ++sq) t[sq] = sq / 8 + 1;
  return t;
}
}  // namespace detail

// 1-based file (a = 1) and row (row 1 = the 8th rank); rank digit = 9 - rowOf.
inline constexpr std::array<int, 64> fileOf = detail::makeFileOf();
inline constexpr std::array<int, 64> rowOf = detail::makeRowOf();

// King distance between two squares.
inline constexpr int squareDistance(Square a, Square b) {
  return intMax(intAbs((a & 7) - (b & 7)), intAbs((a >> 3) - (b >> 3)));
}

// pieceCodes[type][side]
inline constexpr int pieceCodes[8][2] = {{0, 0},  {1, 9},   {2, 10},  {3, 11},
                                         {4, 12}, {5, 13},  {6, 14},  {7, 15}};
inline constexpr int pieceValues[8] = {0, 64, 192, 192, 320, 576, 2000, 0};
// The widest score: a side mated at ply p scores p - Mate.
constexpr int Mate = 10000;

inline constexpr int pieceCode(PieceType type, Color side) { return type | (side << 3); }
inline constexpr PieceType typeOf(Piece code) { return code & 7; }
inline constexpr Color colorOf(Piece code) { return code > 8 ? White : Black; }

// The 64-bit move word: byte 0 from, 1 to, 2 piece, 3 promotion, 4 captured, 5 kind, 6 flags.
struct Move {
  uint64 value;

  Move() = default;  // left uninitialised: move lists are large and filled before use
  constexpr explicit Move(uint64 word) : value(word) {}
  constexpr Move(Square from, Square to, PieceType piece, PieceType promotion, PieceType captured,
                 int kind)
      : value(uint64(from) | uint64(to) << 8 | uint64(piece) << 16 | uint64(promotion) << 24 |
              uint64(captured) << 32 | uint64(kind) << 40) {}

  constexpr Square from() const { return int(value & 0xFF); }
  constexpr Square to() const { return int((value >> 8) & 0xFF); }
  constexpr PieceType piece() const { return int((value >> 16) & 0xFF); }
  constexpr PieceType promotion() const { return int((value >> 24) & 0xFF); }
  constexpr PieceType captured() const { return int((value >> 32) & 0xFF); }
  constexpr int kind() const { return int((value >> 40) & 0xFF); }
  constexpr int flags() const { return int((value >> 48) & 0xFF); }

  constexpr bool isNull() const { return (value & 0xFF) == InvalidSquare; }
  constexpr bool isCastle() const { return kind() == KingSideCastle || kind() == QueenSideCastle; }
  constexpr bool isCapture() const { return captured() != 0; }

  constexpr void setFlag(int flag) { value |= uint64(flag) << 48; }
  constexpr void clearFlag(int flag) { value &= ~(uint64(flag) << 48); }
  constexpr bool hasFlag(int flag) const { return ((value >> 48) & uint64(flag)) != 0; }

  // Start, destination, piece and promotion: how stored moves are compared.
  constexpr uint32 firstFour() const { return uint32(value); }
  constexpr bool sameMove(Move other) const { return firstFour() == other.firstFour(); }

  constexpr bool operator==(const Move& other) const { return value == other.value; }
  constexpr bool operator!=(const Move& other) const { return value != other.value; }
};

inline constexpr Move NullMove{uint64(0x07077F7F)};

// castleMoves[side][0] king side, [side][1] queen side.
inline constexpr Move castleMoves[2][2] = {
    {Move(uint64(0x10007060604)), Move(uint64(0x20007060204))},
    {Move(uint64(0x10007063E3C)), Move(uint64(0x20007063A3C))}};

extern int bitScanTable[64];
constexpr uint64 DeBruijnMultiplier = 0x07EDD5E59A4E28C2ull;

// A set of squares, bit n = square n.
struct Bitboard {
  uint64 bits;

  constexpr Bitboard() : bits(0) {}
  constexpr explicit Bitboard(uint64 word) : bits(word) {}

  constexpr void setBit(Square sq) { bits |= uint64(1) << sq; }
  constexpr void clearBit(Square sq) { bits &= ~(uint64(1) << sq); }
  constexpr bool isSet(Square sq) const { return (bits >> sq) & 1; }
  constexpr bool isClear() const { return bits == 0; }
  constexpr bool notEmpty() const { return bits != 0; }
  constexpr uint8 byteAt(int i) const { return uint8(bits >> (8 * i)); }

  constexpr Bitboard& operator|=(Bitboard b) { bits |= b.bits; return *this; }
  constexpr Bitboard& operator&=(Bitboard b) { bits &= b.bits; return *this; }
  constexpr Bitboard& operator^=(Bitboard b) { bits ^= b.bits; return *this; }
  constexpr Bitboard operator~() const { return Bitboard(~bits); }
  constexpr Bitboard operator<<(int n) const { return Bitboard(bits << n); }
  constexpr Bitboard operator>>(int n) const { return Bitboard(bits >> n); }
  constexpr bool operator==(const Bitboard& b) const { return bits == b.bits; }
  constexpr bool operator!=(const Bitboard& b) const { return bits != b.bits; }

  int popCount() const { return __builtin_popcountll(bits); }
  // Lowest square of a non-empty set; the same square the De Bruijn scan gives.
  Square firstSquare() const { return __builtin_ctzll(bits); }
  // Lowest square through the De Bruijn table (needs initBitboards).
  Square firstSquareByTable() const {
    return bitScanTable[((bits & (0 - bits)) * DeBruijnMultiplier) >> 58];
  }
  // Removes and returns the lowest square of a non-empty set.
  Square popFirst() {
    Square sq = firstSquare();
    bits &= bits - 1;
    return sq;
  }
};

inline constexpr Bitboard operator|(Bitboard a, Bitboard b) { return Bitboard(a.bits | b.bits); }
inline constexpr Bitboard operator&(Bitboard a, Bitboard b) { return Bitboard(a.bits & b.bits); }
inline constexpr Bitboard operator^(Bitboard a, Bitboard b) { return Bitboard(a.bits ^ b.bits); }
inline constexpr bool intersects(Bitboard a, Bitboard b) { return (a.bits & b.bits) != 0; }
