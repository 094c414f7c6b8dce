// Sampled short wins of four-man tables against stockfish's mate search, en passant positions of
// king and pawn against king and pawn among them: asked for a mate within the table's distance, it
// must find one of exactly that distance (a shorter one would prove the table wrong). Slow (the
// tables are solved first): labelled so.
#include <gtest/gtest.h>

#include "tests/tools/solved.h"
#include "tests/tools/stockfish.h"

namespace {

TEST(StockfishMates, SampledShortMatesAgree) {
  tbtest::StockfishOracle sf;
  std::string why;
  if (!sf.start(why)) GTEST_SKIP() << why;
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  int compared = 0, epCompared = 0;
  for (const char* name : {"kqkr", "krkn", "kpkp"}) {
    const tbgen::Table& t = tbtest::solved(name);
    const tbgen::Material& m = t.material;
    // Plain positions, and for kpkp the en passant nodes.
    for (int found = 0, tries = 0; found < 12 && tries < 2000000; ++tries) {
      const bool ep = !t.epNodes.empty() && found % 2 == 1;
      uint64_t index;
      int side, file = -1;
      tbgen::Code c;
      if (ep) {
        const size_t e = size_t(next() % t.epNodes.size());
        index = t.epNodes[e].index;
        side = t.epNodes[e].side;
        file = t.epNodes[e].file;
        c = t.epCodes[e];
      } else {
        index = next() % t.positions;
        side = int(next() & 1);
        c = t.code(side, index);
      }
      if (!tbgen::codeIsWin(c) || tbgen::codeMoves(c) > 4) continue;
      if (ep && c == t.code(side, index)) continue;  // only where the capture matters
      int sq[6];
      tbgen::plainSquares(index, sq, m.size());
      if (!tbgen::isLegal(m, sq, side)) continue;
      const int moves = tbgen::codeMoves(c);
      const std::string position = tbtest::fen(m, sq, side, file);
      EXPECT_EQ(sf.mate(position, moves), moves) << name << ": " << position;
      ++found;
      ++compared;
      epCompared += ep;
    }
  }
  EXPECT_GE(compared, 30);
  EXPECT_GE(epCompared, 5);
}

}  // namespace
