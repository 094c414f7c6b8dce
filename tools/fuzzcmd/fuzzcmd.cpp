// Fuzz runs by hand and in CI:
//   fuzzcmd [--uci|--xboard] [--seed N] [--sessions N] [--seconds S] [--jobs J] [--batches N] [--lines N]
//           [--engine PATH]
// Session k uses seed+k; sessions vary how they end (quit, end of input, a burst of lines before
// either) and whether they start with a hostile options file. --seconds stops starting sessions
// after S seconds; --jobs runs J sessions at a time. A failing session prints its seed, what was
// sent and the engine's last lines, and its input goes to fuzz-SEED.in.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/args/args.h"
#include "tools/fuzzcmd/fuzzer.h"

namespace {

const char Usage[] =
    "usage: fuzzcmd [--uci|--xboard] [--seed N] [--sessions N] [--seconds S] [--jobs J] [--batches N]\n"
    "               [--lines N] [--engine PATH]\n";

const char Help[] =
    "fuzzcmd: random and hostile command sessions against the engine (bad FENs, illegal and garbage\n"
    "moves, over-long lines, binary bytes, edits and searches interrupted at any moment, a hostile\n"
    "options file). After each batch of lines the engine must still answer, and at the end it must\n"
    "leave promptly with status 0. One line per session; a failing session prints its seed, what was\n"
    "sent and the engine's last lines, and its input goes to fuzz-SEED.in. The last line is\n"
    "\"F of N sessions failed\"; exit status 1 when one did.\n"
    "\n"
    "usage: fuzzcmd [--uci|--xboard] [--seed N] [--sessions N] [--seconds S] [--jobs J] [--batches N]\n"
    "               [--lines N] [--engine PATH]\n"
    "  --uci, --xboard  one protocol only (default: both, by turns)\n"
    "  --seed N         seed of the first session; session k uses N + k (default 1)\n"
    "  --sessions N     sessions to run, 1 to 100000000 (default 20)\n"
    "  --seconds S      start no session after S seconds; 0 (default) for no limit\n"
    "  --jobs J         sessions run at a time, 1 to 256 (default 1)\n"
    "  --batches N      batches of lines per session, 1 to 100000 (default 10)\n"
    "  --lines N        lines per batch, 1 to 100000 (default 8)\n"
    "  --engine PATH    the engine to fuzz (default the one built here)\n"
    "\n"
    "example: cd build/bin && ./fuzzcmd --sessions 1000 --jobs 4 --seed 1 --seconds 120\n";

}  // namespace

int main(int argc, char** argv) {
  FuzzSettings s;
  bool both = true;
  int sessions = 20;
  double seconds = 0;
  int jobs = 1;
  std::string engine;
  for (int i = 1; i < argc; ++i)
    if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string why;
    bool ok = true;
    if (a == "--uci") { s.protocol = FuzzProtocol::Uci; both = false; }
    else if (a == "--xboard") { s.protocol = FuzzProtocol::Xboard; both = false; }
    else if (a == "--seed") ok = toolArgs::unsignedAfter(argc, argv, i, s.seed, why);
    else if (a == "--sessions") ok = toolArgs::integerAfter(argc, argv, i, 1, 100000000, sessions, why);
    else if (a == "--seconds") ok = toolArgs::decimalAfter(argc, argv, i, 0, 1e9, seconds, why);
    else if (a == "--jobs") ok = toolArgs::integerAfter(argc, argv, i, 1, 256, jobs, why);
    else if (a == "--batches") ok = toolArgs::integerAfter(argc, argv, i, 1, 100000, s.batches, why);
    else if (a == "--lines") ok = toolArgs::integerAfter(argc, argv, i, 1, 100000, s.linesPerBatch, why);
    else if (a == "--engine") ok = toolArgs::textAfter(argc, argv, i, engine, why) && toolArgs::runnable(engine, why);
    else {
      ok = false;
      why = toolArgs::unknown(argv[i]);
    }
    if (!ok) return toolArgs::refuse("fuzzcmd", why, Usage);
  }
  const uint64_t first = s.seed;
  const auto start = std::chrono::steady_clock::now();
  auto timeUp = [&] {
    return seconds > 0 &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds;
  };

  std::atomic<int> next{0}, run{0}, failures{0};
  std::mutex printing;
  auto worker = [&] {
    for (;;) {
      if (timeUp()) return;
      const int k = next++;
      if (k >= sessions) return;
      FuzzSettings r = s;
      r.seed = first + uint64_t(k);
      if (both) r.protocol = k % 2 ? FuzzProtocol::Xboard : FuzzProtocol::Uci;
      r.endWithEof = k % 3 == 2;
      r.burstAtEnd = k % 4 >= 2;
      r.optionsFile = k % 5 == 4;
      FuzzOutcome o = runFuzzSession(r, engine);
      ++run;
      const char* proto = r.protocol == FuzzProtocol::Uci ? "uci" : "xboard";
      std::lock_guard<std::mutex> g(printing);
      if (o.ok) {
        std::printf("seed %llu %s: ok\n", (unsigned long long)r.seed, proto);
      } else {
        ++failures;
        std::printf("seed %llu %s: FAILED: %s\n--- sent:\n", (unsigned long long)r.seed, proto, o.failure.c_str());
        for (const auto& l : o.sent) std::printf("%s\n", l.c_str());
        std::printf("--- engine's last lines:\n%s---\n", o.tail.c_str());
        const std::string name = "fuzz-" + std::to_string(r.seed) + ".in";
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
          std::fwrite(o.raw.data(), 1, o.raw.size(), f);
          std::fclose(f);
          std::printf("input written to %s\n", name.c_str());
        }
      }
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  std::printf("%d of %d sessions failed\n", failures.load(), run.load());
  if (run == 0) {
    // Nothing was tried: a pass here would say nothing.
    std::fprintf(stderr, "fuzzcmd: no session ran: --seconds %g was over before the first\n", seconds);
    return 1;
  }
  return failures ? 1 : 0;
}
