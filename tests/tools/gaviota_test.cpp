// Every legal three-man position, both sides to move, against the Gaviota tables of the Debian
// packages gaviotatb and libgaviotatb-dev, probed through their public header only.
#include <gtb-probe.h>

#include <gtest/gtest.h>

#include "tests/tools/solved.h"

namespace {

class Gaviota : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    paths_ = tbpaths_init();
    paths_ = tbpaths_add(paths_, "/usr/share/gaviotatb/gtb4");
    tb_init(0, tb_CP4, paths_);
    tbcache_init(16 * 1024 * 1024, 0);
  }
  static void TearDownTestSuite() {
    tbcache_done();
    tb_done();
    paths_ = tbpaths_done(paths_);
  }
  static const char** paths_;
};
const char** Gaviota::paths_ = nullptr;

TEST_F(Gaviota, ThreeManTablesArePresent) {
  // Bit 1: the three-man set is complete.
  ASSERT_TRUE(tb_availability() & 2) << "the gaviotatb package's tables are missing";
}

// Gaviota counts plies to mate, as the solver's codes do.
TEST_F(Gaviota, EveryThreeManPositionAgreesOnResultAndDistance) {
  ASSERT_TRUE(tb_availability() & 2);
  for (const char* name : {"kpk", "knk", "kbk", "krk", "kqk"}) {
    const tbgen::Table& t = tbtest::solved(name);
    const tbgen::Material& m = t.material;
    uint64_t compared = 0, wrong = 0;
    tbtest::forEachLegal(t, [&](const int* sq, int side, uint64_t index) {
      unsigned ws[4], bs[4];
      unsigned char wp[4], bp[4];
      int nw = 0, nb = 0;
      for (int k = 0; k < m.size(); ++k) {
        if (m.men[k].side == 0) {
          ws[nw] = unsigned(sq[k]);
          wp[nw++] = static_cast<unsigned char>(m.men[k].type);
        } else {
          bs[nb] = unsigned(sq[k]);
          bp[nb++] = static_cast<unsigned char>(m.men[k].type);
        }
      }
      ws[nw] = bs[nb] = tb_NOSQUARE;
      wp[nw] = bp[nb] = tb_NOPIECE;
      unsigned info = 0, plies = 0;
      const int ok = tb_probe_hard(side == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE, ws,
                                   bs, wp, bp, &info, &plies);
      const tbgen::Code c = t.code(side, index);
      bool agree;
      if (!ok) {
        agree = false;
      } else if (info == tb_DRAW) {
        agree = c == 0;
      } else if (info == tb_WMATE || info == tb_BMATE) {
        const bool moverWins = (info == tb_WMATE) == (side == 0);
        agree = c != 0 && int(c) - 1 == int(plies) && tbgen::codeIsWin(c) == moverWins;
      } else {
        agree = false;
      }
      ++compared;
      if (!agree && ++wrong <= 10)
        ADD_FAILURE() << name << ": " << tbtest::describe(m, sq, side) << ": solver code " << int(c)
                      << ", Gaviota result " << info << " in " << plies << " plies";
    });
    EXPECT_EQ(wrong, 0u) << name;
    EXPECT_GT(compared, 100000u) << name;
  }
}

}  // namespace
