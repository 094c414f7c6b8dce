// Counts the leaf nodes of a position's move tree with the engine's own generators:
//   perft DEPTH [FEN]            the count alone on the last line
//   perft --divide DEPTH [FEN]   first each root move with its count ("e2e4: 9771")
//   perft --bench DEPTH [FEN]    count, time, and a last line "nps N"
// Every move is made and unmade, also at the last ply.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/tables.h"
#include "tools/perft/perft_count.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: perft [--divide | --bench] DEPTH [FEN]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool divide = false, bench = false;
  if (arg < argc && std::strcmp(argv[arg], "--divide") == 0) {
    divide = true;
    ++arg;
  } else if (arg < argc && std::strcmp(argv[arg], "--bench") == 0) {
    bench = true;
    ++arg;
  }
  if (arg >= argc) return usage();
  char* end = nullptr;
  const long depth = std::strtol(argv[arg], &end, 10);
  if (end == argv[arg] || *end != '\0' || depth < 0 || depth > 20) {
    std::fprintf(stderr, "perft: bad depth '%s'\n", argv[arg]);
    return 2;
  }
  ++arg;

  initBitboards();
  initAttackTables();
  Board board;
  if (arg < argc) {
    std::string fen;
    for (; arg < argc; ++arg) {
      if (!fen.empty()) fen += ' ';
      fen += argv[arg];
    }
    if (!parseFen(board, fen.c_str())) {
      std::fprintf(stderr, "perft: bad FEN '%s'\n", fen.c_str());
      return 2;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  uint64_t total = 0;
  if (depth == 0) {
    total = 1;
  } else if (divide) {
    Move list[MaxMoves];
    const int n = perftMoves(board, list);
    const bool inCheck = board.checkStatus() == InCheck;
    BoardState state;
    board.saveState(state);
    for (int i = 0; i < n; ++i) {
      const Move m = list[i];
      board.doMove(m);
      if (inCheck || board.wasLegal(m)) {
        const uint64_t nodes = depth > 1 ? perft(board, int(depth) - 1) : 1;
        board.undoMove(m, state);
        char text[8];
        moveToCoordinates(m, text);
        std::printf("%s: %llu\n", text, static_cast<unsigned long long>(nodes));
        total += nodes;
      } else {
        board.undoMove(m, state);
      }
    }
  } else {
    total = perft(board, int(depth));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (bench) {
    std::printf("nodes %llu\n", static_cast<unsigned long long>(total));
    std::printf("time %.3f s\n", seconds);
    const uint64_t nps = seconds > 0 ? uint64_t(double(total) / seconds) : 0;
    std::printf("nps %llu\n", static_cast<unsigned long long>(nps));
  } else {
    std::printf("%llu\n", static_cast<unsigned long long>(total));
  }
  return 0;
}
