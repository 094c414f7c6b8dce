// Evaluation speed: a fixed corpus of positions from seeded random playouts, evaluated with warm and
// with cold caches. Prints evaluations per second; the last line is the cold figure.
// Usage: evalbench [PASSES]   (run beside the KPK bitbase files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "eval/evaltables.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "tools/args/args.h"

namespace {

const char Usage[] = "usage: evalbench [PASSES]\n";

const char Help[] =
    "evalbench: evaluation speed. Evaluates a fixed corpus of positions from seeded random playouts,\n"
    "PASSES times over, with warm caches (evaluation-cache hits, then pawn and king caches only) and\n"
    "with cold caches, and prints evaluations per second of each; the last line \"evals/s N\" is the\n"
    "cold figure. Run it beside the KPK bitbase files (build/bin), else K+P endings score without them.\n"
    "\n"
    "usage: evalbench [PASSES]\n"
    "  PASSES  passes over the corpus for each figure, 1 to 100000 (default 20)\n"
    "\n"
    "example: cd build/bin && ./evalbench 20\n";

// Evaluations per second, or a plain word where nothing was timed (never a nan or an infinity).
void printRate(const char* label, double evals, double secs) {
  if (evals > 0 && secs > 0)
    std::printf("%sevals/s %.0f\n", label, evals / secs);
  else
    std::printf("%sevals/s unmeasured (%.0f evaluations in %.9f s)\n", label, evals, secs);
}

// Counts heap allocations so that the run can show the evaluation makes none.
long allocations = 0;

struct Snapshot {
  Piece contents[64];
  int side, castle[2], enPassant;
};

int legalMoves(Board& board, Move* out) {
  Move pseudo[MaxMoves];
  Move_Generator gen(board, nullptr, 0, NullMove);
  int n = gen.generateCaptures(pseudo);
  n += gen.generateNonCaptures(pseudo + n, MaxMoves - n);
  int legal = 0;
  const Color mover = board.side;
  for (int i = 0; i < n; ++i) {
    BoardState state;
    board.saveState(state);
    board.doMove(pseudo[i]);
    if (!board.anyAttacks(board.kingSquares[mover], oppositeColor(mover))) out[legal++] = pseudo[i];
    board.undoMove(pseudo[i], state);
  }
  return legal;
}

std::vector<Snapshot> buildCorpus() {
  std::vector<Snapshot> corpus;
  std::mt19937 rng(12345);
  Move moves[MaxMoves];
  for (int game = 0; game < 120; ++game) {
    Board b;
    for (int ply = 0; ply < 140; ++ply) {
      const int n = legalMoves(b, moves);
      if (n == 0) break;
      Move m = moves[rng() % n];
      if (rng() % 3 == 0)
        for (int i = 0; i < n; ++i)
          if (moves[i].isCapture()) {
            m = moves[i];
            break;
          }
      b.doMove(m);
      Snapshot s;
      for (int q = 0; q < 64; ++q) s.contents[q] = b.contents[q];
      s.side = b.side;
      s.castle[0] = b.castle[0];
      s.castle[1] = b.castle[1];
      s.enPassant = b.enPassant;
      corpus.push_back(s);
    }
  }
  return corpus;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  int passes = 20;
  for (int i = 1; i < argc; ++i)
    if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
  if (argc > 2) return toolArgs::refuse("evalbench", toolArgs::unknown(argv[2]), Usage);
  if (argc == 2) {
    long long n = 0;
    if (argv[1][0] == '-' && !(argv[1][1] >= '0' && argv[1][1] <= '9'))
      return toolArgs::refuse("evalbench", toolArgs::unknown(argv[1]), Usage);
    if (!toolArgs::readInteger(argv[1], 1, 100000, n))
      return toolArgs::refuse("evalbench", std::string("bad passes '") + argv[1] + "': a whole number from 1 to 100000",
                              Usage);
    passes = int(n);
  }
  initBitboards();
  initAttackTables();
  initEvalTables();
  if (!loadBitbases()) std::fprintf(stderr, "warning: KPK bitbase files not found; K+P endings score without them\n");

  const std::vector<Snapshot> snapshots = buildCorpus();
  std::vector<Board> boards(snapshots.size());
  for (size_t i = 0; i < snapshots.size(); ++i) {
    Board& b = boards[i];
    for (int q = 0; q < 64; ++q) b.contents[q] = snapshots[i].contents[q];
    b.side = snapshots[i].side;
    b.castle[0] = snapshots[i].castle[0];
    b.castle[1] = snapshots[i].castle[1];
    b.enPassant = snapshots[i].enPassant;
    b.checkState = CheckUnknown;
    b.updateDerivedState();
  }
  std::printf("positions %zu, passes %d\n", boards.size(), passes);

  EvalCaches caches;
  long checksum = 0;
  const long allocationsBefore = allocations;

  // Warm: the pawn, king-cover and king/pawn caches hold the corpus; every evaluation is computed in full.
  for (const Board& b : boards) checksum += evaluate(b, caches, -10000, 10000, nullptr);
  double warmTime = 0;
  for (int p = 0; p < passes; ++p) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const Board& b : boards) checksum += evaluate(b, caches, -10000, 10000, nullptr);
    warmTime += seconds(t0, std::chrono::steady_clock::now());
  }

  // Warm with the evaluation cache entry, as a search that meets a position again.
  for (const Board& b : boards) checksum += evaluate(b, caches, -10000, 10000, &caches.entryFor(b));
  double hitTime = 0;
  for (int p = 0; p < passes; ++p) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const Board& b : boards) checksum += evaluate(b, caches, -10000, 10000, &caches.entryFor(b));
    hitTime += seconds(t0, std::chrono::steady_clock::now());
  }

  // Cold: every pass starts from emptied caches (the emptying is not timed).
  double coldTime = 0;
  for (int p = 0; p < passes; ++p) {
    caches.clear();
    const auto t0 = std::chrono::steady_clock::now();
    for (const Board& b : boards) checksum += evaluate(b, caches, -10000, 10000, &caches.entryFor(b));
    coldTime += seconds(t0, std::chrono::steady_clock::now());
  }

  const double evals = double(boards.size()) * passes;
  std::printf("allocations during evaluation %ld\n", allocations - allocationsBefore);
  std::printf("checksum %ld\n", checksum);
  printRate("warm, evaluation cache hits: ", evals, hitTime);
  printRate("warm pawn and king caches: ", evals, warmTime);
  printRate("", evals, coldTime);
  return 0;
}
