// Long fuzz runs by hand:
//   fuzzcmd [--uci|--xboard] [--seed N] [--sessions N] [--batches N] [--lines N] [--engine PATH]
// Each session uses seed, seed+1, ...; a failing session prints its seed and what was sent.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/fuzzcmd/fuzzer.h"

int main(int argc, char** argv) {
  FuzzSettings s;
  bool both = true;
  int sessions = 20;
  std::string engine;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--uci") { s.protocol = FuzzProtocol::Uci; both = false; }
    else if (a == "--xboard") { s.protocol = FuzzProtocol::Xboard; both = false; }
    else if (a == "--seed" && hasValue) s.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--sessions" && hasValue) sessions = std::atoi(argv[++i]);
    else if (a == "--batches" && hasValue) s.batches = std::atoi(argv[++i]);
    else if (a == "--lines" && hasValue) s.linesPerBatch = std::atoi(argv[++i]);
    else if (a == "--engine" && hasValue) engine = argv[++i];
    else { std::fprintf(stderr, "usage: fuzzcmd [--uci|--xboard] [--seed N] [--sessions N] [--batches N] [--lines N] [--engine PATH]\n"); return 2; }
  }
  int failures = 0;
  const uint64_t first = s.seed;
  for (int k = 0; k < sessions; ++k) {
    FuzzSettings run = s;
    run.seed = first + uint64_t(k);
    if (both) run.protocol = k % 2 ? FuzzProtocol::Xboard : FuzzProtocol::Uci;
    run.endWithEof = k % 3 == 2;
    FuzzOutcome o = runFuzzSession(run, engine);
    const char* proto = run.protocol == FuzzProtocol::Uci ? "uci" : "xboard";
    if (o.ok) {
      std::printf("seed %llu %s: ok\n", (unsigned long long)run.seed, proto);
    } else {
      ++failures;
      std::printf("seed %llu %s: FAILED: %s\n--- sent:\n", (unsigned long long)run.seed, proto, o.failure.c_str());
      for (const auto& l : o.sent) std::printf("%s\n", l.c_str());
      std::printf("--- engine's last lines:\n%s---\n", o.tail.c_str());
      const std::string name = "fuzz-" + std::to_string(run.seed) + ".in";
      if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(o.raw.data(), 1, o.raw.size(), f);
        std::fclose(f);
        std::printf("input written to %s\n", name.c_str());
      }
    }
    std::fflush(stdout);
  }
  std::printf("%d of %d sessions failed\n", failures, sessions);
  return failures ? 1 : 0;
}
