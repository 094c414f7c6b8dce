#include "movegen_helpers.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/tables.h"

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const KiwipeteFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
const char* const EndgameFen = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
const char* const PromotionsFen = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
const char* const TalkchessFen = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
const char* const MiddlegameFen =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

void ensureTables() {
  static bool done = false;
  if (!done) {
    initBitboards();
    initAttackTables();
    done = true;
  }
}

Board boardFromFen(const char* fen) {
  ensureTables();
  Board b;
  EXPECT_TRUE(parseFen(b, fen)) << fen;
  return b;
}

std::vector<Move> captures(Board& b, int ply) {
  Move_Generator g(b, nullptr, ply, NullMove);
  Move list[MaxMoves];
  const int n = g.generateCaptures(list);
  return std::vector<Move>(list, list + n);
}

std::vector<Move> quiets(Board& b) {
  Move_Generator g(b, nullptr, 0, NullMove);
  Move list[MaxMoves];
  const int n = g.generateNonCaptures(list);
  return std::vector<Move>(list, list + n);
}

std::vector<Move> evasions(Board& b) {
  Move_Generator g(b, nullptr, 0, NullMove);
  Move list[MaxMoves];
  const int n = g.generateEvasions(list);
  return std::vector<Move>(list, list + n);
}

std::vector<Move> generated(Board& b, int ply) {
  if (b.checkStatus() == InCheck) return evasions(b);
  std::vector<Move> all = captures(b, ply);
  for (Move m : quiets(b)) all.push_back(m);
  return all;
}

std::string coords(Move m) {
  char text[8];
  moveToCoordinates(m, text);
  return text;
}

std::string coords(const std::vector<Move>& moves) {
  std::string s;
  for (Move m : moves) {
    if (!s.empty()) s += ' ';
    s += coords(m);
  }
  return s;
}
