// Index functions of the five-man tables (three men against two, four against a lone king): worked
// positions, the capture codes of their en passant regions, the digit order of a compressed group, en
// passant squares off the board, a member for every side, and every side on random positions.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sampled.h"
#include "tablebase/indextables.h"
#include "worked.h"

namespace {

using tbtest::SampledSides;
using tbtest::parse;
using tbtest::square;

class FiveMen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

using tbtest::Worked;

TEST_F(FiveMen, EverySideHasItsMember) {
  for (int id = 36; id <= 145; ++id)
    for (int side = 0; side < 2; ++side) EXPECT_NE(tbIndexFunction(id, side), nullptr) << tbDescriptors[id].name;
  EXPECT_EQ(tbIndexFunction(36, 0), tbIndex_kppkp_wtm);
  EXPECT_EQ(tbIndexFunction(145, 1), tbIndex_kqqqk_btm);
}

TEST_F(FiveMen, ThreeAgainstTwoWorkedPositions) {
  const Worked examples[] = {
      {"pawn pair to move, pawn placed over both", TB_SIDE(36, kppkp, wtm), "Ke1 Pa2 Pb2 / Ke8 Ph7", "", 0, 10'804'656},
      {"placed knight over kings and pawns", TB_SIDE(37, kppkn, wtm), "Ke1 Pa2 Pb2 / Ke8 Ng8", "", 0, 14'093'034},
      {"the same, colours swapped and inverted", TB_SIDE(37, kppkn, wtm), "Ke8 Pa7 Pb7 / Ke1 Ng1", "", 1, 14'093'034},
      {"higher pawn captures towards the a-file", TB_SIDE(36, kppkp, wtm), "Kc1 Pa2 Pe5 / Kh8 Pd5", "d6", 0,
       83'214'669},
      {"both pawns beside: the lower captures", TB_SIDE(36, kppkp, wtm), "Ka1 Pc5 Pe5 / Kh8 Pd5", "d6", 0, 83'143'583},
      {"piece numbered as compressed in the region", TB_SIDE(41, knpkp, wtm), "Kc1 Nc3 Pe5 / Kh8 Pd5", "d6", 0,
       218'622'344},
      {"black captures, lower white pawn not taken", TB_SIDE(36, kppkp, btm), "Kc1 Pa2 Pe4 / Kh8 Pd4", "e3", 0,
       89'250'303},
      {"black captures, knight placed in the region", TB_SIDE(41, knpkp, btm), "Kc1 Nc3 Pe4 / Kh8 Pd4", "e3", 0,
       231'573'259},
      {"black pawn to move on turned squares", TB_SIDE(56, kbnkp, btm), "Ke1 Nb1 Bc1 / Ke8 Ph7", "", 0, 38'371'684},
      {"knight pair with the own-king correction", TB_SIDE(47, knnkn, wtm), "Ke1 Nb1 Ng1 / Ke8 Nb8", "", 0,
       19'128'058},
      {"diagonal king, other king below: kept", TB_SIDE(57, kbnkn, wtm), "Kb2 Bc3 Ne5 / Kh6 Na8", "", 0, 46'722'652},
      {"diagonal king, other king above: transposed", TB_SIDE(57, kbnkn, wtm), "Kb2 Bc3 Ne5 / Kc7 Na8", "", 0,
       44'180'167},
      {"king outside the triangle: transposed", TB_SIDE(57, kbnkn, wtm), "Ka2 Bc3 Ne5 / Kh7 Na8", "", 0, 17'833'686},
      {"last entry of kppkp", TB_SIDE(36, kppkp, wtm), "Kd8 Pf5 Ph7 / Kh8 Pg5", "g6", 0, 84'219'360},
      {"first index past kppkp's length: a check", TB_SIDE(36, kppkp, wtm), "Kd8 Pg5 Pg7 / Kh8 Ph5", "h6", 0,
       84'219'361},
  };
  tbtest::expectWorked(examples);
}

TEST_F(FiveMen, FourAgainstOneWorkedPositions) {
  const Worked examples[] = {
      {"pawn pair above the knight's digit", TB_SIDE(112, knppk, wtm), "Ke1 Nb1 Pc2 Pg2 / Ke8", "", 0, 13'321'973},
      {"lone king to move: pawns of kind 0", TB_SIDE(112, knppk, btm), "Ke1 Nb1 Pc2 Pg2 / Ke8", "", 0, 15'050'165},
      {"pawn triple", TB_SIDE(111, kpppk, wtm), "Ke1 Pa2 Pb2 Pc2 / Ke8", "", 0, 3'430'891},
      {"single placed before the pair", TB_SIDE(119, kbbnk, btm), "Kc3 Bc1 Bf1 Ng1 / Ke6", "", 0, 46'964'931},
      {"three pieces to move", TB_SIDE(125, krbnk, wtm), "Kc3 Ra1 Bf1 Ng1 / Ke6", "", 0, 72'138'100},
      {"three pieces placed", TB_SIDE(125, krbnk, btm), "Kc3 Ra1 Bf1 Ng1 / Ke6", "", 0, 93'944'635},
  };
  tbtest::expectWorked(examples);
}

// The region index is base + 14 x (the other digits) + code: its remainder is the capture code,
// ordered by direction (towards the a-file first) and then by file.
TEST_F(FiveMen, CaptureCodesRunByDirectionThenFile) {
  struct Capture {
    const char* shows;
    int id, side;
    IndexFunction member;
    const char* position;
    const char* ep;
    std::uint64_t base;  // the regular index space
    int code;
  };
  const std::uint64_t pawnPair = 46ull * 1'806'671, knightPawn = 47ull * 4'648'581;
  const std::uint64_t blackPawnPair = 1081ull * 81'664, blackKnightPawn = 2820ull * 81'664;
  const Capture captures[] = {
      {"b-pawn towards the a-file", TB_SIDE(36, kppkp, wtm), "Kc1 Pb5 Ph2 / Kh8 Pa5", "a6", pawnPair, 0},
      {"g-pawn towards the h-file", TB_SIDE(36, kppkp, wtm), "Kc1 Pa2 Pg5 / Kh8 Ph5", "h6", pawnPair, 13},
      {"a-pawn towards the h-file", TB_SIDE(36, kppkp, wtm), "Kc1 Pa5 Ph2 / Kh8 Pb5", "b6", pawnPair, 7},
      {"h-pawn towards the a-file", TB_SIDE(36, kppkp, wtm), "Kc1 Pa2 Ph5 / Ka8 Pg5", "g6", pawnPair, 6},
      {"piece side: b-pawn towards the a-file", TB_SIDE(41, knpkp, wtm), "Kc1 Nd1 Pb5 / Kh8 Pa5", "a6", knightPawn, 0},
      {"piece side: g-pawn towards the h-file", TB_SIDE(41, knpkp, wtm), "Kc1 Nd1 Pg5 / Kh8 Ph5", "h6", knightPawn, 13},
      {"black b-pawn towards the a-file", TB_SIDE(36, kppkp, btm), "Kh1 Pa4 Ph2 / Kd8 Pb4", "a3", blackPawnPair, 0},
      {"black g-pawn towards the h-file", TB_SIDE(36, kppkp, btm), "Kh1 Pa2 Ph4 / Kd8 Pg4", "h3", blackPawnPair, 13},
      {"black, piece placed: b-pawn towards the a-file", TB_SIDE(41, knpkp, btm), "Kh1 Nf3 Pa4 / Kd8 Pb4", "a3",
       blackKnightPawn, 0},
      {"black, piece placed: g-pawn towards the h-file", TB_SIDE(41, knpkp, btm), "Kh1 Nf3 Ph4 / Kd8 Pg4", "h3",
       blackKnightPawn, 13},
  };
  for (const Capture& c : captures) {
    const tbtest::Position p = parse(c.position, square(c.ep));
    ASSERT_TRUE(tbtest::legal(c.id, c.side, p)) << c.shows;
    const std::uint64_t index = c.member(p.white, p.black, p.ep, 0);
    ASSERT_GE(index, c.base) << c.shows;
    EXPECT_EQ((index - c.base) % 14, std::uint64_t(c.code)) << c.shows;
  }
}

// knppk with White to move: the pawn pair is the higher digit, so walking the knight up its allowed
// squares (the men are numbered independently: the pawns' squares count too) raises the index by one
// per step, whatever the order of the pawns in the list.
TEST_F(FiveMen, KnightIsTheLowestDigitOfItsGroup) {
  tbtest::Position p = parse("Kb1 Na1 Pc4 Pf5 / Kh8");
  std::uint64_t previous = 0;
  int steps = 0;
  for (int s = 0; s < 64; ++s) {
    if (compressedSquare[2][square("h8")][s] == TbNotAllowed || s == square("b1")) continue;
    p.white[3] = s;
    const std::uint64_t index = tbIndex_knppk_wtm(p.white, p.black, TbNoSquare, 0);
    if (steps++ > 0) {
      EXPECT_EQ(index, previous + 1) << "knight on " << s;
    }
    previous = index;
    tbtest::Position swapped = p;
    std::swap(swapped.white[0], swapped.white[1]);
    EXPECT_EQ(tbIndex_knppk_wtm(swapped.white, swapped.black, TbNoSquare, 0), index);
  }
  EXPECT_EQ(steps, 60);
}

// En passant squares off the board (the shared domain check feeds those on it, and the lone a-file pawn):
// a member computes some index from them but reads no table with them (the address-sanitizer build
// shows it).
TEST_F(FiveMen, EnPassantSquaresOffTheBoard) {
  std::mt19937_64 rng(18);
  std::uint64_t sink = 0;
  for (int id : {36, 41, 51, 66, 86})
    for (int side = 0; side < 2; ++side) {
      const IndexFunction member = tbIndexFunction(id, side);
      for (int i = 0; i < 20; ++i) {
        const tbtest::Position p = tbtest::randomPosition(id, side, false, rng);
        for (int ep : {-1000, -65, -9, -1, 64, 72, 100, 126, 128, 191, 255, 1 << 20})
          sink += member(p.white, p.black, ep, i % 2);
      }
    }
  EXPECT_NE(sink, 1u);
}

// Parameter 2 x id + side.
INSTANTIATE_TEST_SUITE_P(ThreeAgainstTwo, SampledSides, ::testing::Range(2 * 36, 2 * 111), tbtest::sideName);
INSTANTIATE_TEST_SUITE_P(FourAgainstOne, SampledSides, ::testing::Range(2 * 111, 2 * 146), tbtest::sideName);

}  // namespace
