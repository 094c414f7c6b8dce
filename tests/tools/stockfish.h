// Stockfish as a mate oracle for the generator's tests: the FEN of a solver position and the mate
// distance stockfish's mate search finds in it.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/sessions/harness.h"
#include "tools/tbgen/solver.h"

namespace tbtest {

constexpr const char* Stockfish = "/usr/games/stockfish";

// The FEN of a solver position (side 0 White); with swap, the same position with the colours
// exchanged on the board turned top to bottom.
inline std::string fen(const tbgen::Material& m, const int* sq, int side, int epFile, bool swap = false) {
  char board[64];
  std::fill(board, board + 64, ' ');
  for (int k = 0; k < m.size(); ++k) {
    const char letter = " pnbrqk"[m.men[k].type];
    board[swap ? sq[k] ^ 56 : sq[k]] = (m.men[k].side == 0) != swap ? char(letter - 32) : letter;
  }
  std::string f;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = board[rank * 8 + file];
      if (c == ' ') {
        ++empty;
        continue;
      }
      if (empty) f += char('0' + empty);
      empty = 0;
      f += c;
    }
    if (empty) f += char('0' + empty);
    if (rank) f += '/';
  }
  const bool white = (side == 0) != swap;
  f += white ? " w - " : " b - ";
  if (epFile >= 0) {
    f += char('a' + epFile);
    f += white ? '6' : '3';
  } else {
    f += '-';
  }
  return f + " 0 1";
}

// Stockfish behind pipes, ready for "go mate".
class StockfishOracle {
 public:
  StockfishOracle() : sf_(Stockfish, {}) {}
  // False (with the reason) when stockfish is missing or does not start.
  bool start(std::string& why) {
    if (access(Stockfish, X_OK) != 0) {
      why = std::string(Stockfish) + " is not installed";
      return false;
    }
    if (!sf_.ok() || !sf_.start()) {
      why = sf_.error();
      return false;
    }
    sf_.writeLine("uci");
    if (!sf_.readUntil("uciok", 10000).found) {
      why = "stockfish does not answer uci";
      return false;
    }
    return true;
  }
  ~StockfishOracle() {
    if (sf_.running()) {
      sf_.writeLine("quit");
      sf_.waitExit(5000);
    }
  }
  // The last "score mate N" of a search for a mate in at most `moves` moves; 0 when none, -1 when
  // the search gave no answer within two minutes (it is stopped, so the next search starts clean).
  int mate(const std::string& position, int moves) {
    sf_.writeLine("position fen " + position);
    sf_.writeLine("go mate " + std::to_string(moves));
    int mate = 0;
    const Lines lines = sf_.readUntil("bestmove", 120000);
    if (!lines.found) {
      sf_.writeLine("stop");
      sf_.readUntil("bestmove", 10000);
      return -1;
    }
    for (const std::string& l : lines.lines) {
      const size_t at = l.find(" score mate ");
      if (at != std::string::npos) mate = std::stoi(l.substr(at + 12));
    }
    return mate;
  }

 private:
  EngineProcess sf_;
};

}  // namespace tbtest
