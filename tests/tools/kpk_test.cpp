// The solver's king-and-pawn table against the engine's own KPK bitbase (kpk-w.bit, kpk-b.bit in
// the working directory), win or draw of every legal position, both sides to move.
#include <gtest/gtest.h>

#include "board/tables.h"
#include "eval/kpk.h"
#include "tests/tools/solved.h"

namespace {

TEST(KpkBitbase, AgreesWithTheSolverOnEveryPosition) {
  initBitboards();
  initAttackTables();
  ASSERT_TRUE(loadBitbases()) << "kpk-w.bit and kpk-b.bit must lie in the working directory";
  const tbgen::Table& t = tbtest::solved("kpk");
  uint64_t compared = 0, wrong = 0;
  tbtest::forEachLegal(t, [&](const int* sq, int side, uint64_t index) {
    // The bitbase numbers squares from a8; the solver from a1.
    const Square wk = sq[0] ^ 56, bk = sq[1] ^ 56, pawn = sq[2] ^ 56;
    const bool bitbase = kpkProbe(wk, pawn, bk, White, side == 0 ? White : Black);
    const tbgen::Code c = t.code(side, index);
    const bool solver = side == 0 ? tbgen::codeIsWin(c) : tbgen::codeIsLoss(c);
    ++compared;
    if (bitbase != solver && ++wrong <= 10)
      ADD_FAILURE() << tbtest::describe(t.material, sq, side) << ": bitbase " << bitbase << ", solver code " << int(c);
  });
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(compared, 300000u);
}

}  // namespace
