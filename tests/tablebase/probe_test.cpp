// Tablebase probe: the score of a table value, the lists, side and colours handed to the index
// function, en passant squares, materials without a table, and positions outside the domain.
#include "board/board.h"
#include "board/tables.h"
#include "tablebase/cache.h"
#include "tablebase/registration.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/fixture.h"

namespace {

constexpr int Kpk = 1, Kpkp = 6;
constexpr std::uint64_t Entry = 777;

struct Call {
  int id = 0, side = -1, ep = -1, invert = -1, count = 0;
  SquareList first{}, second{};
  std::uint64_t result = Entry;
} call;

template <int Id, int Side>
std::uint64_t recorder(const SquareList& white, const SquareList& black, int ep, int invert) {
  call.id = Id;
  call.side = Side;
  call.first = white;
  call.second = black;
  call.ep = ep;
  call.invert = invert;
  ++call.count;
  return call.result;
}

// Board square name to tablebase square.
int tb(const char* sq) { return (sq[0] - 'a') + 8 * (sq[1] - '1'); }

SquareList list(std::initializer_list<std::pair<int, const char*>> men) {
  SquareList l{};
  for (auto [slot, sq] : men) l[slot] = tb(sq);
  return l;
}

::testing::AssertionResult sameList(const SquareList& a, const SquareList& b) {
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[i]) return ::testing::AssertionFailure() << "slot " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

class Probe : public TablebaseTest {
 protected:
  void SetUp() override {
    TablebaseTest::SetUp();
    initBitboards();
    initAttackTables();
    call = Call();
    plantIndex(Kpk, 0, recorder<Kpk, 0>);
    plantIndex(Kpk, 1, recorder<Kpk, 1>);
    plantIndex(Kpkp, 0, recorder<Kpkp, 0>);
    plantIndex(Kpkp, 1, recorder<Kpkp, 1>);
  }
  // Table files of the four sides with `byte` at the recorded entry of each, then registration.
  void start(std::uint8_t kpk0, std::uint8_t kpk1, std::uint8_t kpkp0, std::uint8_t kpkp1, bool withKpk1 = true) {
    for (auto [id, side, byte] : {std::tuple{Kpk, 0, kpk0}, {Kpk, 1, kpk1}, {Kpkp, 0, kpkp0}, {Kpkp, 1, kpkp1}}) {
      if (id == Kpk && side == 1 && !withKpk1) continue;
      Bytes b(tbDescriptors[id].length[side], 0);
      b[Entry] = byte;
      writeFile(dir_.file(tbBaseFileName(id, side, 0)), b);
    }
    ASSERT_EQ(initTablebases(dir_.path().c_str(), 256), 4);
  }
  Board board(const char* fen) {
    Board b;
    EXPECT_TRUE(parseFen(b, fen)) << fen;
    return b;
  }
  ScratchDir dir_;
};

TEST(TablebaseScore, ValuesBecomeMateDistancesFromTheRoot) {
  struct Case {
    int value, ply, score;
  } cases[] = {{32766, 5, 9994}, {-32766, 5, -9995}, {32766, 0, 9999}, {-32766, 0, -10000},
               {32641, 0, 9749}, {32641, 7, 9742},   {-32641, 3, -9747}, {0, 9, 0}};
  for (const Case& c : cases) EXPECT_EQ(tbScore(c.value, c.ply), c.score) << c.value << " " << c.ply;
}

TEST_F(Probe, KingAndPawnAgainstKingWithEitherColourOfPawn) {
  start(120, std::uint8_t(-100), 0, 0);
  int score = 12345;
  // White's pawn: the table's colours, White to move reads side 0.
  ASSERT_EQ(probeTablebase(board("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"), score, 3), 1);
  EXPECT_EQ(score, tbScore(tbByteValue(120), 3));
  EXPECT_EQ(call.id, Kpk);
  EXPECT_EQ(call.side, 0);
  EXPECT_EQ(call.invert, 0);
  EXPECT_EQ(call.ep, TbNoSquare);
  EXPECT_TRUE(sameList(call.first, list({{0, "e2"}, {15, "e1"}})));
  EXPECT_TRUE(sameList(call.second, list({{15, "e5"}})));
  ASSERT_EQ(probeTablebase(board("8/8/8/4k3/8/8/4P3/4K3 b - - 0 1"), score, 0), 1);
  EXPECT_EQ(call.side, 1);
  EXPECT_EQ(score, tbScore(tbByteValue(-100), 0));

  // Black's pawn: the colours swap, so White to move reads side 1 with Black's men first.
  ASSERT_EQ(probeTablebase(board("4k3/4p3/8/8/4K3/8/8/8 w - - 0 1"), score, 2), 1);
  EXPECT_EQ(call.id, Kpk);
  EXPECT_EQ(call.side, 1);
  EXPECT_EQ(call.invert, 1);
  EXPECT_TRUE(sameList(call.first, list({{0, "e7"}, {15, "e8"}})));
  EXPECT_TRUE(sameList(call.second, list({{15, "e4"}})));
  EXPECT_EQ(score, tbScore(tbByteValue(-100), 2));
  ASSERT_EQ(probeTablebase(board("4k3/4p3/8/8/4K3/8/8/8 b - - 0 1"), score, 0), 1);
  EXPECT_EQ(call.side, 0);
}

TEST_F(Probe, PawnAgainstPawnIsAlwaysReadWithTheColoursSwapped) {
  start(0, 0, 5, 0);
  int score = 1;
  // A draw entry is a hit with the score 0.
  ASSERT_EQ(probeTablebase(board("8/8/3k4/3p4/3P4/3K4/8/8 w - - 0 1"), score, 0), 1);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(call.id, Kpkp);
  EXPECT_EQ(call.side, 1);
  EXPECT_EQ(call.invert, 1);
  EXPECT_TRUE(sameList(call.first, list({{0, "d5"}, {15, "d6"}})));
  EXPECT_TRUE(sameList(call.second, list({{0, "d4"}, {15, "d3"}})));
  ASSERT_EQ(probeTablebase(board("8/8/3k4/3p4/3P4/3K4/8/8 b - - 0 1"), score, 0), 1);
  EXPECT_EQ(call.side, 0);
  EXPECT_EQ(score, tbScore(tbByteValue(5), 0));
}

TEST_F(Probe, EnPassantTargetSquares) {
  start(0, 0, 0, 0);
  int score;
  // After d7-d5 beside White's e5 pawn, White to move: d6.
  ASSERT_EQ(probeTablebase(board("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"), score, 0), 1);
  EXPECT_EQ(call.ep, tb("d6"));
  // After e2-e4 beside Black's d4 pawn, Black to move: e3.
  ASSERT_EQ(probeTablebase(board("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"), score, 0), 1);
  EXPECT_EQ(call.ep, tb("e3"));
  // The same pawns without the double step behind them: no en passant square.
  ASSERT_EQ(probeTablebase(board("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"), score, 0), 1);
  EXPECT_EQ(call.ep, TbNoSquare);
}

TEST_F(Probe, MaterialsWithoutATableOrSidesNotRegistered) {
  start(0, 0, 0, 0, false);
  int score = 4321;
  Board noKing = board("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1");
  noKing.kingSquare(Black) = InvalidSquare;
  const char* fens[] = {
      "8/8/8/4k3/8/8/8/4K3 w - - 0 1",          // bare kings
      "QQQQQQQQ/Q7/8/8/8/8/k7/6K1 b - - 0 1",   // nine queens
      "8/8/8/4k3/8/8/PPPP4/4K3 w - - 0 1",      // four pawns
      "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1",        // kpk with Black to move: side 1 not registered
  };
  for (const char* fen : fens) EXPECT_EQ(probeTablebase(board(fen), score, 0), 0) << fen;
  EXPECT_EQ(probeTablebase(noKing, score, 0), 0);
  EXPECT_EQ(call.count, 0);
  EXPECT_EQ(score, 4321);
}

TEST_F(Probe, PositionsOutsideTheDomainAreNotIndexed) {
  start(0, 0, 0, 0);
  int score = 4321;
  // FEN reading refuses such positions, so they are made by moving men on legal boards; the probe
  // reads only the bitboards, king squares, side and en passant square.
  Board touching = board("8/8/8/8/8/2k5/4P3/4K3 w - - 0 1");
  touching.kingSquare(Black) = 51;  // d2, beside the king on e1
  Board lastRank = board("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1");
  lastRank.pawnBits[White].clearBit(52);
  lastRank.pawnBits[White].setBit(4);  // e8
  Board notToMoveInCheck = board("3k4/4P3/8/8/8/8/8/4K3 b - - 0 1");
  notToMoveInCheck.setSideToMove(White);
  Board noCapturer = board("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  noCapturer.enPassant = 25;  // b5: no pawn there
  Board passedSquareTaken = board("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  passedSquareTaken.allMen.setBit(19);  // d6 as if a man stood there
  for (const Board* b : {&touching, &lastRank, &notToMoveInCheck, &noCapturer, &passedSquareTaken})
    EXPECT_EQ(probeTablebase(*b, score, 0), 0);
  EXPECT_EQ(call.count, 0);
  // An index at or past the side's length is not read and costs the side nothing.
  call.result = tbDescriptors[Kpk].length[0];
  EXPECT_EQ(probeTablebase(board("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"), score, 0), 0);
  EXPECT_EQ(call.count, 1);
  EXPECT_TRUE(tbIsRegistered(Kpk, 0));
  EXPECT_EQ(score, 4321);
}

}  // namespace
