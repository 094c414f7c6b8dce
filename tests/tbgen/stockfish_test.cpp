// Sampled short wins of four-man tables against stockfish's mate search, en passant positions of
// king and pawn against king and pawn among them: asked for a mate within the table's distance, it
// must find one of exactly that distance (a shorter one would prove the table wrong). Slow (the
// tables are solved first): labelled so.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/harness.h"
#include "tests/tbgen/solved.h"

namespace {

constexpr const char* Stockfish = "/usr/games/stockfish";

std::string fen(const tbgen::Material& m, const int* sq, int side, int epFile) {
  char board[64];
  std::fill(board, board + 64, ' ');
  for (int k = 0; k < m.size(); ++k) {
    const char letter = " pnbrqk"[m.men[k].type];
    board[sq[k]] = m.men[k].side == 0 ? char(letter - 32) : letter;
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
  f += side == 0 ? " w - " : " b - ";
  if (epFile >= 0) {
    f += char('a' + epFile);
    f += side == 0 ? '6' : '3';
  } else {
    f += '-';
  }
  return f + " 0 1";
}

// The last "score mate N" of a search for a mate in at most `moves` moves; 0 when none.
int stockfishMate(EngineProcess& sf, const std::string& position, int moves) {
  sf.writeLine("position fen " + position);
  sf.writeLine("go mate " + std::to_string(moves));
  int mate = 0;
  const Lines lines = sf.readUntil("bestmove", 60000);
  for (const std::string& l : lines.lines) {
    const size_t at = l.find(" score mate ");
    if (at != std::string::npos) mate = std::stoi(l.substr(at + 12));
  }
  return mate;
}

TEST(StockfishMates, SampledShortMatesAgree) {
  if (access(Stockfish, X_OK) != 0) GTEST_SKIP() << Stockfish << " is not installed";
  EngineProcess sf(Stockfish, {});
  ASSERT_TRUE(sf.ok()) << sf.error();
  ASSERT_TRUE(sf.start());
  sf.writeLine("uci");
  ASSERT_TRUE(sf.readUntil("uciok", 10000).found);
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  int compared = 0, epCompared = 0;
  for (const char* name : {"kqkr", "krkn", "kpkp"}) {
    const tbgen::Table& t = tbtest::solved(name);
    const tbgen::Material& m = t.material;
    // Plain positions, and for kpkp the en passant nodes.
    for (int found = 0, tries = 0; found < 12 && tries < 2000000; ++tries) {
      const bool ep = !t.epNodes.empty() && found % 2 == 1;
      uint64_t index;
      int side, file = -1;
      tbgen::Code c;
      if (ep) {
        const size_t e = size_t(next() % t.epNodes.size());
        index = t.epNodes[e].index;
        side = t.epNodes[e].side;
        file = t.epNodes[e].file;
        c = t.epCodes[e];
      } else {
        index = next() % t.positions;
        side = int(next() & 1);
        c = t.code(side, index);
      }
      if (!tbgen::codeIsWin(c) || tbgen::codeMoves(c) > 4) continue;
      if (ep && c == t.code(side, index)) continue;  // only where the capture matters
      int sq[6];
      tbgen::plainSquares(index, sq, m.size());
      if (!tbgen::isLegal(m, sq, side)) continue;
      const int moves = tbgen::codeMoves(c);
      const std::string position = fen(m, sq, side, file);
      EXPECT_EQ(stockfishMate(sf, position, moves), moves) << name << ": " << position;
      ++found;
      ++compared;
      epCompared += ep;
    }
  }
  EXPECT_GE(compared, 30);
  EXPECT_GE(epCompared, 5);
  sf.writeLine("quit");
  sf.waitExit(5000);
}

}  // namespace
