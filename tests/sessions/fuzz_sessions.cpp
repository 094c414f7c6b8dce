// A few short random sessions in each protocol: the engine survives them and keeps answering.
// Longer runs: build/bin/fuzzcmd --sessions 200 (CI runs a longer one on the sanitizer build).
#include <gtest/gtest.h>

#include "tools/fuzzcmd/fuzzer.h"

namespace {

struct Case {
  FuzzProtocol protocol;
  uint64_t seed;
  bool endWithEof;
  bool burstAtEnd = false;
  bool optionsFile = false;
};

class FuzzSessions : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzSessions, EngineKeepsAnsweringAndEndsCleanly) {
  FuzzSettings s;
  s.protocol = GetParam().protocol;
  s.seed = GetParam().seed;
  s.endWithEof = GetParam().endWithEof;
  s.burstAtEnd = GetParam().burstAtEnd;
  s.optionsFile = GetParam().optionsFile;
  s.batches = 10;
  s.linesPerBatch = 8;
  FuzzOutcome o = runFuzzSession(s);
  std::string sent;
  for (const auto& l : o.sent) sent += l + "\n";
  EXPECT_TRUE(o.ok) << o.failure << "\n--- sent:\n" << sent << "--- engine's last lines:\n" << o.tail;
}

INSTANTIATE_TEST_SUITE_P(Qa, FuzzSessions,
                         ::testing::Values(Case{FuzzProtocol::Uci, 11, false}, Case{FuzzProtocol::Uci, 12, true},
                                           Case{FuzzProtocol::Uci, 13, false}, Case{FuzzProtocol::Uci, 14, true},
                                           Case{FuzzProtocol::Xboard, 21, false},
                                           Case{FuzzProtocol::Xboard, 22, true},
                                           Case{FuzzProtocol::Xboard, 23, false},
                                           Case{FuzzProtocol::Xboard, 24, true},
                                           // Searches listed right before the end; hostile options files.
                                           Case{FuzzProtocol::Uci, 31, false, true, true},
                                           Case{FuzzProtocol::Uci, 32, true, true, false},
                                           Case{FuzzProtocol::Xboard, 33, false, true, false},
                                           Case{FuzzProtocol::Xboard, 34, true, true, true}));

}  // namespace
