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

#include "tools/fuzzcmd/fuzzer.h"

int main(int argc, char** argv) {
  FuzzSettings s;
  bool both = true;
  int sessions = 20;
  double seconds = 0;
  int jobs = 1;
  std::string engine;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--uci") { s.protocol = FuzzProtocol::Uci; both = false; }
    else if (a == "--xboard") { s.protocol = FuzzProtocol::Xboard; both = false; }
    else if (a == "--seed" && hasValue) s.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--sessions" && hasValue) sessions = std::atoi(argv[++i]);
    else if (a == "--seconds" && hasValue) seconds = std::atof(argv[++i]);
    else if (a == "--jobs" && hasValue) jobs = std::atoi(argv[++i]);
    else if (a == "--batches" && hasValue) s.batches = std::atoi(argv[++i]);
    else if (a == "--lines" && hasValue) s.linesPerBatch = std::atoi(argv[++i]);
    else if (a == "--engine" && hasValue) engine = argv[++i];
    else {
      std::fprintf(stderr, "usage: fuzzcmd [--uci|--xboard] [--seed N] [--sessions N] [--seconds S] [--jobs J] "
                           "[--batches N] [--lines N] [--engine PATH]\n");
      return 2;
    }
  }
  if (jobs < 1) jobs = 1;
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
  return failures ? 1 : 0;
}
