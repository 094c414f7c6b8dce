// Small helpers for the king-and-pawn tests: boards from a list of men, and colour flips.
#pragma once

#include <cctype>
#include <sstream>
#include <string>

#include "board/board.h"

// "e4" -> square number (a8 = 0).
inline Square sq(const char* text) { return (text[0] - 'a') + 8 * ('8' - text[1]); }

// Men as "Ke1 Pe2 ke8 bc5": the letter's case gives the colour (upper case White).
inline Board makeBoard(const std::string& men, Color toMove) {
  Board board;
  for (Square s = 0; s < 64; ++s) board.setSquare(s, 0);
  std::istringstream in(men);
  std::string man;
  while (in >> man) {
    const char letter = man[0];
    const char* types = "?pnbrqk";
    int type = 0;
    for (int t = 1; t <= 6; ++t)
      if (types[t] == std::tolower(letter)) type = t;
    board.setSquare(sq(man.c_str() + 1), pieceCode(type, std::isupper(letter) ? White : Black));
  }
  board.setSideToMove(toMove);
  board.setCastleStatus(CastleNone, White);
  board.setCastleStatus(CastleNone, Black);
  board.enPassant = InvalidSquare;
  board.halfMoveCounter = 0;
  board.checkState = CheckUnknown;
  board.updateDerivedState();
  board.resetKeyHistory();
  return board;
}

// The same position with the board turned top to bottom and the colours swapped.
inline std::string flipMen(const std::string& men) {
  std::istringstream in(men);
  std::ostringstream out;
  std::string man;
  while (in >> man) {
    char letter = std::isupper(man[0]) ? std::tolower(man[0]) : std::toupper(man[0]);
    out << letter << man[1] << char('1' + '8' - man[2]) << ' ';
  }
  return out.str();
}
