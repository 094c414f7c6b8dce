#include <gtest/gtest.h>

#include <string>

#include "board/tables.h"
#include "eval/draw.h"
#include "eval/kpk.h"
#include "position.h"

namespace {

class DrawRecognition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initAttackTables();
    ASSERT_TRUE(loadBitbases());
  }
};

struct DrawCase {
  const char* what;
  const char* men;
  Color toMove;
  bool material, endgame, isStatic;
};

// Bishop colours: c1, f8 and c5 are dark; c8 and d5 are light.
const DrawCase drawCases[] = {
    {"bare kings", "Ke1 ke8", White, true, false, true},
    {"king and knight against king", "Ke1 Nb1 ke8", White, true, false, true},
    {"king against king and bishop", "Ke1 ke8 bc8", Black, true, false, true},
    {"bishops on dark squares", "Ke1 Bc1 ke8 bf8", White, true, false, true},
    {"bishops on opposite colours", "Ke1 Bc1 ke8 bc8", White, false, false, false},
    {"knight against bishop", "Ke1 Nb1 ke8 bc8", White, false, false, false},
    {"bishop against knight", "Ke1 Bc1 ke8 nb8", White, false, false, false},
    {"knight against knight", "Ke1 Nb1 ke8 nb8", White, false, false, false},
    {"two knights against a bare king", "Ke1 Nb1 Ng1 ke8", White, false, true, true},
    {"two knights against king and pawn", "Ke1 Nb1 Ng1 ke8 pa7", White, false, false, false},
    {"king and rook against king", "Ke1 Rh1 ke8", White, false, false, false},
    {"bishop and knight against king", "Ke1 Bc1 Nb1 ke8", White, false, false, false},
    {"queen against king", "Ke1 Qd1 ke8", White, false, false, false},
    {"king and pawn drawn by the bitbase", "Kd5 Pd4 kd7", White, false, true, true},
    {"the same won with the defender to move", "Kd5 Pd4 kd7", Black, false, false, false},
    {"stalemate with Kc6 Pc7 against Kc8", "Kc6 Pc7 kc8", Black, false, true, true},
    {"the same won with White to move", "Kc6 Pc7 kc8", White, false, false, false},
    {"knight pawn drawn by the bitbase", "Kc5 Pb5 kb7", White, false, true, true},
    {"rook pawn is never called drawn", "Kb5 Pa5 ka8", White, false, false, false},
    {"rook pawn, other wing", "Kg6 Ph6 kh8", Black, false, false, false},
    {"wrong bishop, a-pawn, king beside the corner", "Kd4 Pa4 Bc5 kb8", White, false, true, true},
    {"wrong bishop, a-pawn, king in the corner", "Kd4 Pa4 Bc5 ka8", Black, false, true, true},
    {"wrong bishop, a-pawn, king on b7", "Kd4 Pa4 Bc5 kb7", White, false, true, true},
    {"wrong bishop, king two squares from the corner", "Kd4 Pa4 Bc5 kc8", White, false, false, false},
    {"wrong bishop, king at the other end", "Kd4 Pa4 Bc5 ka1", White, false, false, false},
    {"right bishop for the a-pawn", "Kd4 Pa4 Bd5 kb8", White, false, false, false},
    {"wrong bishop, h-pawn", "Kd4 Ph4 Bd5 kg7", White, false, true, true},
    {"right bishop for the h-pawn", "Kd4 Ph4 Bc5 kg7", White, false, false, false},
    {"bishop and knight pawn", "Kd4 Pb4 Bc5 kb8", White, false, false, false},
};

// Every case also as its colour-flipped mirror: the rules for Black mirror those for White.
TEST_F(DrawRecognition, KnownCasesInBothColours) {
  for (const DrawCase& c : drawCases) {
    for (int flipped = 0; flipped < 2; ++flipped) {
      const Board board = flipped ? makeBoard(flipMen(c.men), oppositeColor(c.toMove)) : makeBoard(c.men, c.toMove);
      const std::string what = std::string(c.what) + (flipped ? " (flipped)" : "");
      EXPECT_EQ(materialDraw(board), c.material) << what;
      EXPECT_EQ(endgameDraw(board), c.endgame) << what;
      EXPECT_EQ(isStaticDraw(board), c.isStatic) << what;
    }
  }
}

TEST_F(DrawRecognition, WrongBishopTestsAreMirrorImages) {
  EXPECT_TRUE(whiteWrongBishopDraw(makeBoard("Kd4 Pa4 Bc5 kb8", White)));
  EXPECT_TRUE(blackWrongBishopDraw(makeBoard(flipMen("Kd4 Pa4 Bc5 kb8"), Black)));
  EXPECT_FALSE(blackWrongBishopDraw(makeBoard(flipMen("Kd4 Pa4 Bd5 kb8"), Black)));
}

// Key histories, newest last; 'X' is the current position, other letters other positions.
struct RepetitionCase {
  const char* what;
  const char* history;
  int halfMoves;
  bool draw;
};

const RepetitionCase repetitionCases[] = {
    {"third occurrence", "XaXbX", 4, true},
    {"third occurrence, long counter", "cdXaXbX", 100, true},
    {"second occurrence only", "bXaX", 10, false},
    {"the first occurrence lies beyond the counter", "XaXbX", 3, false},
    {"counter below three", "XaX", 2, false},
    {"odd distances are never compared", "aXbXX", 10, false},
    {"counter reaching past the history", "aX", 50, false},
};

TEST_F(DrawRecognition, RepetitionCountsPositionsWithTheSameSideToMove) {
  for (const RepetitionCase& c : repetitionCases) {
    Board board = makeBoard("Ke1 Rh1 ke8", White);  // not drawn by material
    board.popKey();
    for (const char* k = c.history; *k; ++k) board.pushKey(*k == 'X' ? board.hashCode() : uint64(*k) * 0x9E3779B97F4A7C15ull);
    board.halfMoveCounter = c.halfMoves;
    EXPECT_EQ(isStaticDraw(board), c.draw) << c.what;
  }
}

}  // namespace
