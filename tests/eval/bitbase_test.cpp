#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/tables.h"
#include "eval/kpk.h"
#include "position.h"

namespace {

class Bitbase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initAttackTables();
    ASSERT_TRUE(loadBitbases()) << "kpk-w.bit and kpk-b.bit must lie in the working directory";
  }
};

TEST_F(Bitbase, FilesHaveExactlyTheirSize) {
  for (const char* name : {"kpk-w.bit", "kpk-b.bit"}) {
    EXPECT_EQ(std::filesystem::file_size(name), uintmax_t(KpkBitbaseBytes)) << name;
  }
}

// Bitbase files too short, empty, missing or unreadable are refused; the tables loaded before stay
// usable. Bytes after the first KpkBitbaseBytes are ignored.
std::string scratchDir;
std::string inScratch(const std::string& name) { return scratchDir + "/" + name; }

TEST_F(Bitbase, FilesTooShortOrUnreadableAreRefusedAndLongerOnesCut) {
  scratchDir = (std::filesystem::temp_directory_path() / "tolvex-kpk-size-test").string();
  std::filesystem::create_directories(scratchDir);
  std::filesystem::copy_file("kpk-b.bit", inScratch("kpk-b.bit"),
                             std::filesystem::copy_options::overwrite_existing);
  const bool before = kpkProbe(sq("c6"), sq("c7"), sq("c8"), White, White);

  struct Case {
    const char* what;
    int sizeOfW;  // -1: no file, -2: a directory in its place
  };
  const Case cases[] = {{"short by one byte", KpkBitbaseBytes - 1},
                        {"empty", 0},
                        {"missing", -1},
                        {"unreadable", -2}};
  std::string (*saved)(const std::string&) = bitbasePath;
  bitbasePath = inScratch;
  for (const Case& c : cases) {
    std::filesystem::remove_all(inScratch("kpk-w.bit"));
    if (c.sizeOfW == -2) std::filesystem::create_directory(inScratch("kpk-w.bit"));
    if (c.sizeOfW >= 0) {
      std::ofstream out(inScratch("kpk-w.bit"), std::ios::binary);
      std::vector<char> bytes(c.sizeOfW, char(0xFF));
      out.write(bytes.data(), bytes.size());
    }
    EXPECT_FALSE(loadBitbases()) << c.what;
    EXPECT_EQ(kpkProbe(sq("c6"), sq("c7"), sq("c8"), White, White), before) << c.what;
  }
  std::filesystem::remove_all(inScratch("kpk-w.bit"));

  // The right file with bytes behind it: those are ignored. The tail is set bits, so a table
  // read from the wrong place would show wins where the real one has none.
  for (int extra : {1, KpkBitbaseBytes}) {
    std::filesystem::copy_file("kpk-w.bit", inScratch("kpk-w.bit"),
                               std::filesystem::copy_options::overwrite_existing);
    {
      std::ofstream out(inScratch("kpk-w.bit"), std::ios::binary | std::ios::app);
      std::vector<char> bytes(extra, char(0xFF));
      out.write(bytes.data(), bytes.size());
    }
    EXPECT_TRUE(loadBitbases()) << extra << " bytes more";
    EXPECT_EQ(kpkProbe(sq("c6"), sq("c7"), sq("c8"), White, White), before);
    EXPECT_FALSE(kpkProbe(sq("d5"), sq("d4"), sq("d7"), White, White)) << "opposition, White to move";
  }
  bitbasePath = saved;
  std::filesystem::remove_all(scratchDir);
  EXPECT_TRUE(loadBitbases());
}

// Textbook positions: White king, White pawn, Black king, side to move, whether White wins.
// Every case is also looked up as its colour-flipped mirror with a Black pawn.
struct KnownCase {
  const char* what;
  const char *attacker, *pawn, *defender;
  Color toMove;
  bool wins;
};

const KnownCase knownCases[] = {
    {"stalemate: Kc6 Pc7 against Kc8", "c6", "c7", "c8", Black, false},
    {"the same, White to move: Kb6 wins", "c6", "c7", "c8", White, true},
    {"opposition, White to move", "d5", "d4", "d7", White, false},
    {"opposition, Black to move", "d5", "d4", "d7", Black, true},
    {"pawn on the second rank, White to move", "d3", "d2", "d5", White, false},
    {"pawn on the second rank, Black to move", "d3", "d2", "d5", Black, true},
    {"king on a key square in front of its pawn", "e4", "e2", "e6", Black, true},
    {"king on the sixth rank in front of the pawn", "e6", "e5", "e8", Black, true},
    {"pawn on the sixth, king behind it, White to move", "d5", "d6", "d8", White, false},
    {"pawn on the sixth, king behind it, Black to move", "d5", "d6", "d8", Black, false},
    {"king too far behind its pawn", "e2", "e4", "e8", White, false},
    {"rook pawn, defender in the corner", "b5", "a5", "a8", White, false},
    {"rook pawn, White king beside the corner", "g6", "h6", "h8", White, false},
    {"rook pawn that outruns the king with the double step", "a1", "h2", "a8", White, true},
    {"rook pawn, the same with the defender to move", "a1", "h2", "a8", Black, true},
    {"only the double step outruns the king", "a1", "a2", "g6", White, true},
    {"only the rook promotion wins: the queen stalemates", "a4", "b7", "a6", White, true},
    {"the defender takes the undefended pawn", "e1", "e7", "d7", Black, false},
    {"the defender cannot take a defended pawn", "d6", "e7", "e8", Black, true},
};

TEST_F(Bitbase, KnownPositionsInBothColours) {
  for (const KnownCase& c : knownCases) {
    const Square a = sq(c.attacker), p = sq(c.pawn), d = sq(c.defender);
    EXPECT_EQ(kpkProbe(a, p, d, White, c.toMove), c.wins) << c.what;
    EXPECT_EQ(kpkWins(c.toMove, p, a, d, White), c.wins) << c.what;
    EXPECT_EQ(kpkProbe(a ^ 56, p ^ 56, d ^ 56, Black, oppositeColor(c.toMove)), c.wins) << c.what << " (mirrored)";
  }
}

TEST_F(Bitbase, BlackPawnIsLookedUpMirrored) {
  // Black pawn c2, Black king b1, White king h8: the White pawn c7, attacker b8, defender h1.
  const int index = kpkIndex(sq("c7"), sq("b8"), sq("h1"));
  EXPECT_EQ(kpkProbe(sq("b1"), sq("c2"), sq("h8"), Black, Black), bitbaseBit(kpkBitbaseW, index));
  EXPECT_EQ(kpkProbe(sq("b1"), sq("c2"), sq("h8"), Black, White), bitbaseBit(kpkBitbaseB, index));
  // The stalemate case read straight from the files: each file serves its own side to move.
  const int stalemate = kpkIndex(sq("c7"), sq("c6"), sq("c8"));
  EXPECT_FALSE(bitbaseBit(kpkBitbaseB, stalemate));
  EXPECT_TRUE(bitbaseBit(kpkBitbaseW, stalemate));
}

TEST_F(Bitbase, SquaresOutsideTheTableAreNoWin) {
  EXPECT_FALSE(kpkProbe(InvalidSquare, sq("e4"), sq("e8"), White, White));
  EXPECT_FALSE(kpkProbe(sq("e1"), sq("e4"), InvalidSquare, Black, White));
  EXPECT_FALSE(kpkProbe(sq("e1"), sq("e8"), sq("a8"), White, White));  // a pawn on its last rank
  EXPECT_FALSE(kpkProbe(sq("e8"), sq("e1"), sq("a1"), Black, Black));
}

struct ScoreCase {
  const char* what;
  const char* men;
  Color toMove;
  int score;
};

const ScoreCase scoreCases[] = {
    {"king ahead of the pawn beside its file", "Ke6 Pe5 ka1", White, 128 + 33 + 12 - 4},
    {"the same with the defender to move", "Ke6 Pe5 ka1", Black, -(128 + 33 + 12 - 4)},
    {"king ahead but three files away", "Kb6 Pe5 kh1", White, 128 + 33 - 4 * 3},
    {"king on the pawn's rank", "Kd4 Pe4 ka8", White, 128 + 24 - 2 * 4 + 8 - 4},
    {"king behind the pawn", "Ke3 Pe4 ka8", White, 128 + 24 - 2 * 4 + 8 - 4},
    {"rook pawn on its second rank running", "Ka1 Ph2 ka8", White, 128 + 9 - 2 * 2 + 8 - 4 * 7},
    {"drawn by the bitbase", "Kd5 Pd4 kd7", White, 0},
    {"stalemate", "Kc6 Pc7 kc8", Black, 0},
    {"king and pawn against king and knight", "Ke6 Pe5 ka1 nh8", White, -10000},
    {"two pawns", "Ke6 Pe5 Pa2 ka1", White, -10000},
    {"bare kings", "Ke6 ka1", White, -10000},
    {"king and pawn each", "Ke6 Pe5 ka1 pa7", White, -10000},
};

TEST_F(Bitbase, ScoresInBothColours) {
  for (const ScoreCase& c : scoreCases) {
    EXPECT_EQ(kpkScore(makeBoard(c.men, c.toMove)), c.score) << c.what;
    EXPECT_EQ(kpkScore(makeBoard(flipMen(c.men), oppositeColor(c.toMove))), c.score) << c.what << " (flipped)";
  }
}

// One ply of chess between the two files, judged with the board's own tables: a position with the
// pawn's side to move is won exactly when some move reaches a won position of the other file (or a
// promotion that keeps its piece), and one with the defender to move exactly when it has a move or
// is mated, and every move reaches a won position.
bool kingsTouch(Square a, Square b) { return kingAttacks[a].isSet(b); }
bool pawnHits(Square pawn, Square s) { return pawnAttacks[s][White].isSet(pawn); }

bool legalPosition(Square p, Square wk, Square bk, bool whiteToMove) {
  if (p == wk || p == bk || wk == bk || kingsTouch(wk, bk)) return false;
  return !(whiteToMove && pawnHits(p, bk));
}

bool won(const unsigned char* bits, Square p, Square wk, Square bk) { return bitbaseBit(bits, kpkIndex(p, wk, bk)); }

// After promotion on q to the given piece with the defender to move.
bool promotionWins(Square wk, Square q, Square bk, PieceType piece) {
  Board board = makeBoard("", Black);
  board.setSquare(wk, pieceCode(King, White));
  board.setSquare(q, pieceCode(piece, White));
  board.setSquare(bk, pieceCode(King, Black));
  board.updateDerivedState();
  bool anyMove = false;
  Bitboard targets = kingAttacks[bk];
  while (targets.notEmpty()) {
    const Square to = targets.popFirst();
    if (to == wk) continue;
    Board after = board;
    after.setSquare(bk, 0);
    after.setSquare(to, pieceCode(King, Black));
    after.updateDerivedState();
    if (after.anyAttacks(to, White)) continue;
    if (to == q) return false;  // the new piece is lost
    anyMove = true;
  }
  return anyMove || board.anyAttacks(bk, White);
}

TEST_F(Bitbase, FilesAgreeOnePlyDeep) {
  int failures = 0;
  for (Square p = 8; p < 56 && failures < 5; ++p)
    for (Square wk = 0; wk < 64; ++wk)
      for (Square bk = 0; bk < 64; ++bk) {
        // Pawn's side to move.
        if (!legalPosition(p, wk, bk, true)) {
          EXPECT_FALSE(won(kpkBitbaseW, p, wk, bk)) << "illegal set in kpk-w " << p << " " << wk << " " << bk;
        } else {
          bool someWin = false;
          Bitboard targets = kingAttacks[wk];
          while (targets.notEmpty()) {
            const Square to = targets.popFirst();
            if (to != p && !kingsTouch(to, bk) && won(kpkBitbaseB, p, to, bk)) someWin = true;
          }
          const Square one = p - 8;
          if (one != wk && one != bk) {
            if (one < 8)
              someWin = someWin || promotionWins(wk, one, bk, Queen) || promotionWins(wk, one, bk, Rook);
            else if (won(kpkBitbaseB, one, wk, bk))
              someWin = true;
            const Square two = p - 16;
            if (p >= 48 && two != wk && two != bk && won(kpkBitbaseB, two, wk, bk)) someWin = true;
          }
          if (someWin != won(kpkBitbaseW, p, wk, bk)) {
            ADD_FAILURE() << "kpk-w disagrees: pawn " << p << " kings " << wk << " " << bk;
            ++failures;
          }
        }
        // Defender to move.
        if (!legalPosition(p, wk, bk, false)) {
          EXPECT_FALSE(won(kpkBitbaseB, p, wk, bk)) << "illegal set in kpk-b " << p << " " << wk << " " << bk;
        } else {
          bool anyMove = false, allWin = true;
          Bitboard targets = kingAttacks[bk];
          while (targets.notEmpty()) {
            const Square to = targets.popFirst();
            if (to == wk || kingsTouch(to, wk) || pawnHits(p, to)) continue;
            anyMove = true;
            if (to == p || !won(kpkBitbaseW, p, wk, to)) allWin = false;
          }
          const bool expected = anyMove ? allWin : pawnHits(p, bk);
          if (expected != won(kpkBitbaseB, p, wk, bk)) {
            ADD_FAILURE() << "kpk-b disagrees: pawn " << p << " kings " << wk << " " << bk;
            ++failures;
          }
        }
      }
}

}  // namespace
