// King and pawn against king: the exact bitbase lookup and the score of a won position.
#pragma once

#include <string>

#include "board/board.h"

// Each file is a raw array of one bit per position, least significant bit first.
constexpr int KpkBitbaseBytes = 24576;

// Filled by loadBitbases; null until a load has succeeded.
extern const unsigned char* kpkBitbaseW;  // the pawn's side is to move ("kpk-w.bit")
extern const unsigned char* kpkBitbaseB;  // the defending king is to move ("kpk-b.bit")

// Maps a bitbase file name to the path it is read from. The default leaves the name as it is
// (the working directory); the driver points it at the program's directory.
extern std::string (*bitbasePath)(const std::string& fileName);

// Reads both files; true only when each holds exactly KpkBitbaseBytes bytes. A failed attempt
// leaves whatever was loaded before untouched.
bool loadBitbases();

inline bool bitbaseBit(const unsigned char* bytes, int n) { return (bytes[n >> 3] >> (n & 7)) & 1; }

// Index of a position with a White pawn (pawn on squares 8..55).
inline int kpkIndex(Square pawn, Square attackingKing, Square defendingKing) {
  return ((pawn - 8) * 64 + attackingKing) * 64 + defendingKing;
}

// True when the pawn's side wins. A Black pawn is looked up mirrored top to bottom.
// Squares that cannot stand in the table (no king, a pawn on a back rank) give false.
inline bool kpkProbe(Square attackingKing, Square pawn, Square defendingKing, Color pawnSide,
                     Color sideToMove) {
  if (pawnSide == Black) {
    attackingKing ^= 56;
    pawn ^= 56;
    defendingKing ^= 56;
  }
  if (unsigned(pawn - 8) >= 48u || unsigned(attackingKing) >= 64u || unsigned(defendingKing) >= 64u)
    return false;
  const unsigned char* bits = sideToMove == pawnSide ? kpkBitbaseW : kpkBitbaseB;
  if (!bits) return false;
  return bitbaseBit(bits, kpkIndex(pawn, attackingKing, defendingKing));
}

// The same lookup with the side to move first.
inline bool kpkWins(Color sideToMove, Square pawn, Square attackingKing, Square defendingKing,
                    Color pawnSide) {
  return kpkProbe(attackingKing, pawn, defendingKing, pawnSide, sideToMove);
}

// Score for the side to move of a K+P against K position: 0 when drawn, -10000 when the
// material is anything else.
int kpkScore(const Board& board);
