// Searches a fixed set of positions to a fixed depth with a fresh table for each and reports the
// node rate: searchbench [--depth D] [--threads N] [--hash MB]

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "board/board.h"
#include "board/notation.h"
#include "board/tables.h"
#include "driver/options.h"
#include "eval/evaltables.h"
#include "eval/kpk.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/search.h"
#include "search/statistics.h"
#include "search/threadpool.h"
#include "tools/args/args.h"

namespace {

// The order is that of the output rows, and the totals sum over the whole list, so changing an
// entry changes the final node count and rate: only runs with the same list, depth, threads and
// hash compare.
const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkb1r/pp1ppppp/5n2/2p5/2P5/2N5/PP1PPPPP/R1BQKBNR w KQkq - 2 3",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 0 7",
    "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/2P2N1P/PPB2PP1/RNBQR1K1 w - - 0 13",
    "3r1rk1/p4ppp/1qp1pn2/8/2PP4/4P3/P1Q2PPP/R4RK1 w - - 0 18",
    "r4rk1/pp3ppp/2n1b3/q1pp2B1/8/P1Q2NP1/1PP1PP1P/2KR3R w - - 0 15",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 19",
    "1r3rk1/1pnnq1bR/p1pp2B1/P2P1p2/1PP1pP2/2B3P1/5PK1/2Q4R w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/4k3/8/2p5/8/B2K4/8 w - - 0 1",
    "8/5pk1/6p1/3P4/8/5PK1/6P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/3PK3/8 w - - 0 1",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
    "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 1",
};

const char Usage[] = "usage: searchbench [--depth D] [--threads N] [--hash MB]\n";

const char Help[] =
    "searchbench: search speed. Searches a fixed set of 30 positions, each to a fixed depth with fresh\n"
    "tables, and prints per position its best move and nodes; the last line is\n"
    "\"nodes N time_ms T nps X\" (the time searching, the clearing of the tables left out). The KPK bitbase\n"
    "files must lie beside the program.\n"
    "\n"
    "usage: searchbench [--depth D] [--threads N] [--hash MB]\n"
    "  --depth D    plies to search each position to, 1 to 64 (default 9)\n"
    "  --threads N  search threads, 1 to 16 (default 1)\n"
    "  --hash MB    transposition table size in MB, 1 to 1000 (default 64)\n"
    "\n"
    "example: searchbench --depth 10 --threads 4\n";

// Kept at namespace scope because bitbaseInProgramDir receives only a file name; main fills it
// before installing that function.
std::string programDir;
std::string bitbaseInProgramDir(const std::string& name) { return joinPath(programDir, name); }

}  // namespace

int main(int argc, char** argv) {
    int depth = 9, threads = 1, hashMb = 64;
    for (int i = 1; i < argc; ++i)
        if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
    for (int i = 1; i < argc; ++i) {
        std::string why;
        bool ok;
        if (std::strcmp(argv[i], "--depth") == 0) ok = toolArgs::integerAfter(argc, argv, i, 1, 64, depth, why);
        else if (std::strcmp(argv[i], "--threads") == 0)
            ok = toolArgs::integerAfter(argc, argv, i, 1, MaxPoolThreads, threads, why);
        else if (std::strcmp(argv[i], "--hash") == 0)
            ok = toolArgs::integerAfter(argc, argv, i, 1, MaxHashMegabytes, hashMb, why);
        else {
            ok = false;
            why = toolArgs::unknown(argv[i]);
        }
        if (!ok) return toolArgs::refuse("searchbench", why, Usage);
    }

    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 0 && unsigned(threads) > cores)
        std::fprintf(stderr, "searchbench: warning: %d threads on %u cores share them; the node rate says little\n",
                     threads, cores);

    programDir = programDirectory(argv[0]);
    bitbasePath = bitbaseInProgramDir;
    initBitboards();
    initAttackTables();
    initEvalTables();
    if (!loadBitbases()) {
        std::fprintf(stderr, "searchbench: missing bitbase files kpk-w.bit and kpk-b.bit\n");
        return 1;
    }

    options.search.hash_table_size = hashMb * 1000;
    options.search.ncpus = threads;
    options.search.can_resign = 0;
    options.learning.position_learning = 0;

    SearchController controller;
    Statistics stats;
    uint64_t totalNodes = 0;
    // Time spent searching, to the microsecond so that a short run still has a rate; clearing the tables
    // between positions is not counted.
    std::chrono::steady_clock::duration searching{};
    int index = 0;
    for (const char* fen : positions) {
        Board board;
        if (!parseFen(board, fen)) {
            std::fprintf(stderr, "searchbench: bad position %s\n", fen);
            return 1;
        }
        controller.clearHashTables();
        const auto start = std::chrono::steady_clock::now();
        const Move best = controller.findBestMove(board, 0, 0, 0, depth, 0, 0, &stats, 0);
        searching += std::chrono::steady_clock::now() - start;
        char text[8];
        moveToCoordinates(best, text);
        std::printf("%2d %-6s %8" PRIu64 " %s\n", ++index, text, uint64_t(stats.nodes), fen);
        totalNodes += stats.nodes;
    }
    const uint64_t us = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(searching).count());
    const uint64_t ms = us / 1000;
    if (us < 50000)
        std::fprintf(stderr, "searchbench: warning: the searches took %" PRIu64
                             " us, too short for a rate; give a greater depth\n", us);
    const uint64_t nps = us == 0 ? 0 : uint64_t(double(totalNodes) * 1e6 / double(us));
    std::printf("nodes %" PRIu64 " time_ms %" PRIu64 " nps %" PRIu64 "\n", totalNodes, ms, nps);
    return 0;
}
