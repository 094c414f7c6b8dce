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
#include "tools/args/args.h"
#include "tools/perft/perft_count.h"

namespace {

const char Usage[] = "usage: perft [--divide | --bench] DEPTH [FEN]\n";

const char Help[] =
    "perft: counts the leaf nodes of the move tree of a position to a depth, with the engine's own move\n"
    "generators (every move made and unmade), to check them against published counts.\n"
    "\n"
    "usage: perft [--divide | --bench] DEPTH [FEN]\n"
    "  DEPTH     plies to count, 0 to 20\n"
    "  FEN       the position (its words may stand apart); the start position without one\n"
    "  --divide  first each root move with its count (\"e2e4: 600\" at depth 3), then the total\n"
    "  --bench   the count, the time, and a last line \"nps N\" (nodes per second)\n"
    "Without an option the count alone is printed.\n"
    "\n"
    "example: perft 5    (4865609)\n"
    "         perft --divide 3 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n";

int refuse(const std::string& why) { return toolArgs::refuse("perft", why, Usage); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
  int arg = 1;
  bool divide = false, bench = false;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (std::strcmp(argv[arg], "--divide") == 0) divide = true;
    else if (std::strcmp(argv[arg], "--bench") == 0) bench = true;
    else return refuse(toolArgs::unknown(argv[arg]));
  }
  if (divide && bench) return refuse("--divide and --bench do not go together");
  if (arg >= argc) return refuse("no depth given");
  long long depth = 0;
  if (!toolArgs::readInteger(argv[arg], 0, 20, depth))
    return refuse(std::string("bad depth '") + argv[arg] + "': a whole number from 0 to 20");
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
    if (!parseFen(board, fen.c_str())) return refuse("bad FEN '" + fen + "'");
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
    // A count this short is over before the clock can tell: the rate says nothing.
    if (seconds < 0.05)
      std::fprintf(stderr, "perft: warning: the count took %.6f s, too short for a rate; give a greater depth\n",
                   seconds);
    std::printf("nodes %llu\n", static_cast<unsigned long long>(total));
    std::printf("time %.3f s\n", seconds);
    const uint64_t nps = seconds > 0 ? uint64_t(double(total) / seconds) : 0;
    std::printf("nps %llu\n", static_cast<unsigned long long>(nps));
  } else {
    std::printf("%llu\n", static_cast<unsigned long long>(total));
  }
  return 0;
}
