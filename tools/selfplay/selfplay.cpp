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

#include "tools/args/args.h"
#include "tools/selfplay/game.h"
#include "tools/selfplay/referee.h"

namespace {

const char Usage[] =
    "usage: selfplay [--uci|--xboard] [--games N] [--ms MS] [--inc MS] [--seed N] [--engine PATH] [--ponder]\n"
    "                [--threads N] [--depth N] [-v]\n";

const char Help[] =
    "selfplay: games of the engine against itself (two processes) at a fast clock, refereed on our own\n"
    "board: every move legal, no side over its clock (measured from the command to the answer), a\n"
    "\"mate 1\" claim mates, and in xboard the announced result is the referee's. One line per game and\n"
    "every fault; the last line \"G games: W white wins, B black wins, O others; F with faults\". Exit\n"
    "status 1 when a game had a fault.\n"
    "\n"
    "usage: selfplay [--uci|--xboard] [--games N] [--ms MS] [--inc MS] [--seed N] [--engine PATH] [--ponder]\n"
    "                [--threads N] [--depth N] [-v]\n"
    "  --uci, --xboard  the protocol (default UCI)\n"
    "  --games N        games to play, 1 to 1000000 (default 10)\n"
    "  --ms MS          each side's clock in ms, 1 to 86400000 (default 2000)\n"
    "  --inc MS         increment per move in ms, 0 to 3600000 (default 50)\n"
    "  --seed N         seed of the short random openings (default 1)\n"
    "  --engine PATH    the engine to play (default the one built here)\n"
    "  --ponder         xboard \"hard\"; in UCI \"go ponder\" on the predicted reply, then ponderhit or stop\n"
    "  --threads N      search threads, 1 to 16 (UCI only; default 1)\n"
    "  --depth N        every move searched to depth N, 1 to 64, with no clocks\n"
    "  -v               every move with its time and clock, and the moves of every game\n"
    "\n"
    "example: selfplay --xboard --games 20 --ms 1000 --inc 10\n";

int refuse(const std::string& why) { return toolArgs::refuse("selfplay", why, Usage); }

// The least time a side had left, or "-" where it never moved.
std::string leftText(int ms) { return ms == GameRecord().minLeftMs[0] ? "-" : std::to_string(ms) + " ms"; }

}  // namespace

int main(int argc, char** argv) {
  Settings set;
  for (int i = 1; i < argc; ++i)
    if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
  bool threadsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string why;
    bool ok = true;
    if (a == "--uci") set.uci = true;
    else if (a == "--xboard") set.uci = false;
    else if (a == "--games") ok = toolArgs::integerAfter(argc, argv, i, 1, 1000000, set.games, why);
    else if (a == "--ms") ok = toolArgs::integerAfter(argc, argv, i, 1, 86400000, set.ms, why);
    else if (a == "--inc") ok = toolArgs::integerAfter(argc, argv, i, 0, 3600000, set.inc, why);
    else if (a == "--seed") ok = toolArgs::unsignedAfter(argc, argv, i, set.seed, why);
    else if (a == "--engine") ok = toolArgs::textAfter(argc, argv, i, set.engine, why) && toolArgs::runnable(set.engine, why);
    else if (a == "--ponder") set.ponder = true;
    else if (a == "--threads") ok = (threadsGiven = toolArgs::integerAfter(argc, argv, i, 1, 16, set.threads, why));
    else if (a == "--depth") ok = toolArgs::integerAfter(argc, argv, i, 1, 64, set.depth, why);
    else if (a == "-v") set.verbose = true;
    else {
      ok = false;
      why = toolArgs::unknown(argv[i]);
    }
    if (!ok) return refuse(why);
  }
  if (!set.uci && threadsGiven && set.threads > 1)
    std::fprintf(stderr, "selfplay: warning: --threads is for UCI only; the xboard games search on one thread\n");
  initRefereeTables();
  std::mt19937_64 rng(set.seed);
  int faulty = 0;
  int score[3] = {0, 0, 0};  // white wins, black wins, draws / other
  for (int n = 1; n <= set.games; ++n) {
    GameRecord g = playGame(set, rng);
    std::printf("game %d: %s (%s), %d plies, least time left: white %s, black %s", n, g.result.c_str(),
                g.reason.empty() ? "not played" : g.reason.c_str(), g.plies, leftText(g.minLeftMs[0]).c_str(), leftText(g.minLeftMs[1]).c_str());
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
