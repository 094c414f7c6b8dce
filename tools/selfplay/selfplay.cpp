// Games of the engine against itself at fast time controls, refereed on our own board:
//   selfplay [--uci|--xboard] [--games N] [--ms MS] [--inc MS] [--seed N] [--engine PATH] [--ponder] [--threads N] [-v]
// (--threads: UCI only; --depth N: every move to depth N, no clocks; --ponder: xboard "hard", in UCI the
// GUI flow "go ponder" on the predicted reply, then "ponderhit" or "stop")
// Every move must be legal, no side may overstep its clock (measured here, from the
// command to the answer), a "mate 1" claim must mate, and in xboard the result the engines
// announce must be the one the referee finds. Prints one line per game and every fault.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tools/selfplay/game.h"
#include "tools/selfplay/referee.h"

int main(int argc, char** argv) {
  Settings set;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool v = i + 1 < argc;
    if (a == "--uci") set.uci = true;
    else if (a == "--xboard") set.uci = false;
    else if (a == "--games" && v) set.games = std::atoi(argv[++i]);
    else if (a == "--ms" && v) set.ms = std::atoi(argv[++i]);
    else if (a == "--inc" && v) set.inc = std::atoi(argv[++i]);
    else if (a == "--seed" && v) set.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--engine" && v) set.engine = argv[++i];
    else if (a == "--ponder") set.ponder = true;
    else if (a == "--threads" && v) set.threads = std::atoi(argv[++i]);
    else if (a == "--depth" && v) set.depth = std::atoi(argv[++i]);
    else if (a == "-v") set.verbose = true;
    else {
      std::fprintf(stderr, "usage: selfplay [--uci|--xboard] [--games N] [--ms MS] [--inc MS] [--seed N] [--engine PATH] [--ponder] [--threads N] [--depth N] [-v]\n");
      return 2;
    }
  }
  initRefereeTables();
  std::mt19937_64 rng(set.seed);
  int faulty = 0;
  int score[3] = {0, 0, 0};  // white wins, black wins, draws / other
  for (int n = 1; n <= set.games; ++n) {
    GameRecord g = playGame(set, rng);
    std::printf("game %d: %s (%s), %d plies, least time left: white %d ms, black %d ms", n, g.result.c_str(),
                g.reason.c_str(), g.plies, g.minLeftMs[0], g.minLeftMs[1]);
    if (g.ponderHits + g.ponderMisses > 0) std::printf(", ponder hits %d of %d", g.ponderHits, g.ponderHits + g.ponderMisses);
    std::printf("\n");
    for (const auto& f : g.faults) std::printf("  FAULT: %s\n", f.c_str());
    if (!g.faults.empty()) ++faulty;
    score[g.result == "1-0" ? 0 : g.result == "0-1" ? 1 : 2]++;
    std::fflush(stdout);
  }
  std::printf("%d games: %d white wins, %d black wins, %d others; %d with faults\n", set.games, score[0], score[1],
              score[2], faulty);
  return faulty ? 1 : 0;
}
