// The worked examples of the evaluation terms, one table.
#include <gtest/gtest.h>

#include <functional>

#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/kingcover.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "positions.h"

namespace {

// Scores both sides afresh without a hash table, so an example can't pick up an entry left by
// another.
PawnHashEntry pawnsOf(const Board& b) {
  PawnHashEntry p;
  scorePawns(b, White, p.white);
  scorePawns(b, Black, p.black);
  return p;
}

int whiteCover(const Board& b) {
  KingCoverHashEntry e;
  // Cover depends on the pawn entry as well as the king square, so the pawns are scored first.
  // Only the cover part of the entry is returned.
  scoreKingCover(b, b.kingSquares[White], White, pawnsOf(b), e);
  return e.cover;
}

int whiteStorm(const Board& b) {
  KingCoverHashEntry e;
  // Same call as for the cover, but reads the storm part, which lets the examples check the two
  // apart.
  scoreKingCover(b, b.kingSquares[White], White, pawnsOf(b), e);
  return e.storm;
}

// White's piece terms with a neutral Black king cover (no cover penalty, no storm).
std::function<int(const Board&)> whitePieces(int phase) {
  // The phase is captured by value, because the returned function outlives this call.
  return [phase](const Board& b) {
    const KingCoverHashEntry neutral{0, 0, 0};
    return scorePiecesWhite(b, pawnsOf(b), neutral, phase);
  };
}

int whiteEndgame(const Board& b) {
  const PawnHashEntry p = pawnsOf(b);
  // The king-and-pawn entry is derived from the pawn entry, so the order is pawns, then this
  // entry, then the endgame score that reads both.
  KingPawnHashEntry e;
  buildKingPawnEntry(b, p, e);
  return scoreEndgame(b, White, p.white, e);
}

// What two runners add against K+R and pawns: the same position scored with and without runner bits.
int runnerGain(const Board& b) {
  const PawnHashEntry p = pawnsOf(b);
  KingPawnHashEntry e;
  buildKingPawnEntry(b, p, e);
  // The runner bits are overwritten by hand, once with none and once with two set. All other
  // inputs stay the same, so the difference is the runner term alone, whatever the rest of the
  // position scores.
  e.whiteRunners = 0;
  const int without = scoreEndgame(b, White, p.white, e);
  e.whiteRunners = 3;
  return scoreEndgame(b, White, p.white, e) - without;
}

// One row of the table. The term is a std::function so that a row can hold a plain function such
// as evalPhase, a lambda, or the capturing function that whitePieces returns.
struct Example {
  const char* what;
  const char* fen;
  std::function<int(const Board&)> term;
  int expected;
};

}  // namespace

TEST(EvalTerms, WorkedExamples) {
  // Checked first and fatally, so that a missing bitbase file is reported as such and not as a
  // list of wrong scores.
  ASSERT_TRUE(bitbasesLoaded());
  // Expected values made of several parts are written as sums, so a failure can be traced to one
  // part. The defended knight on e5 is worth 6 + 8 + 10 = 24 in phase 0 and 6 + 8 + 5 = 19 in
  // phase 2, so only the last part shrinks. Pairs of rows with a single difference, such as the
  // three g4 storms (4, 6 when attacked, 2 when blocked), pin down one rule at a time.
  const Example examples[] = {
      // Material balance and imbalance.
      {"K+B+4P v K+B+P, one bishop each", "2b3k1/p7/8/8/8/8/PPPP4/2B3K1 w - -",
       [](const Board& b) { return materialScore(b, White); }, 144},
      {"K+B+5P v K+B+P", "2b3k1/p7/8/8/8/8/PPPPP3/2B3K1 w - -",
       [](const Board& b) { return materialScore(b, White); }, 256},
      {"equal signatures: K+R+P v K+R", "r5k1/8/8/8/8/8/P7/R5K1 w - -",
       [](const Board& b) { return materialScore(b, White); }, 64},
      {"K+R v K+B", "4kb2/8/8/8/8/8/8/R3K3 w - -", [](const Board& b) { return materialScore(b, White); }, 0},
      {"K+R v K+N", "4kn2/8/8/8/8/8/8/R3K3 w - -", [](const Board& b) { return materialScore(b, White); },
       -16},
      {"bishop pair with 16 pawns", "rnbqknnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
       [](const Board& b) { return materialScore(b, White); }, 32},
      {"rook ahead, levels 13 v 8 (ahead side)", "r1b3k1/8/8/8/8/8/P7/RRB3K1 w - -",
       [](const Board& b) { return materialImbalance(b, White); }, 51},
      {"rook ahead, levels 13 v 8 (other side)", "r1b3k1/8/8/8/8/8/P7/RRB3K1 w - -",
       [](const Board& b) { return materialImbalance(b, Black); }, -51},
      {"K+Q v K+R+R without pawns", "rr4k1/8/8/8/8/8/8/Q5K1 w - -",
       [](const Board& b) { return pawnlessImbalance(b, White); }, 64},

      // Pawn structure.
      {"passers d5 e5 side by side", "4k3/8/8/3PP3/8/8/8/4K3 w - -",
       [](const Board& b) { return pawnsOf(b).white.score; }, 33 + 5 + 33 + 17},
      {"a- and b-pawn against an a-pawn", "4k3/p7/8/8/8/8/PP6/4K3 w - -",
       [](const Board& b) { return pawnsOf(b).white.score; }, 15},
      {"the same majority for Black", "4k3/pp6/8/8/8/8/P7/4K3 b - -",
       [](const Board& b) { return pawnsOf(b).black.score; }, 15},
      {"lone pawn: passed, not isolated-counted", "4k3/8/8/8/8/8/4P3/4K3 w - -",
       [](const Board& b) { return pawnsOf(b).white.score; }, 9},
      {"lone pawn is not weak", "4k3/8/8/8/8/8/4P3/4K3 w - -",
       [](const Board& b) { return pawnsOf(b).white.weakFiles; }, 0},
      {"tripled pawns", "4k3/8/8/8/4P3/4P3/4P3/4K3 w - -",
       [](const Board& b) { return pawnsOf(b).white.score; }, -20 - 10 + 24},
      {"no pawns: min passed file", "4k3/8/8/8/8/8/8/4K3 w - -",
       [](const Board& b) { return int(pawnsOf(b).white.minPassedFile); }, 9},
      {"no pawns: max passed file", "4k3/8/8/8/8/8/8/4K3 w - -",
       [](const Board& b) { return int(pawnsOf(b).white.maxPassedFile); }, 0},
      {"no pawns: files", "4k3/8/8/8/8/8/8/4K3 w - -",
       [](const Board& b) { return int(pawnsOf(b).white.noPawnFiles); }, 0xFF},

      // King cover and storm.
      {"Kg1 f2 g2 h2", "6k1/8/8/8/8/8/5PPP/6K1 w - -", whiteCover, -6},
      {"Kg1 f2 h2, g-file open", "6k1/8/8/8/8/8/5P1P/6K1 w - -", whiteCover, -46},
      {"Kg1 f2 g2 h3", "6k1/8/8/8/8/7P/5PP1/6K1 w - -", whiteCover, -15},
      {"Kb1 a2 b2 c2", "6k1/8/8/8/8/8/PPP5/1K6 w - -", whiteCover, -6},
      {"Ke1 without pawns", "4k3/8/8/8/8/8/8/4K3 w - -", whiteCover, -128},
      {"storm g4 v Kg1", "6k1/8/8/8/6p1/8/8/6K1 w - -", whiteStorm, 4},
      {"storm g4 attacked from f3", "6k1/8/8/8/6p1/5P2/8/6K1 w - -", whiteStorm, 6},
      {"storm g4 blocked by g3", "6k1/8/8/8/6p1/6P1/8/6K1 w - -", whiteStorm, 2},

      // Piece terms (Black's king far away, neutral cover).
      {"outpost knight e5, defended, phase 0", "k7/8/8/4N3/3P4/8/8/K7 w - -", whitePieces(0), 6 + 8 + 10},
      {"outpost knight e5, defended, phase 2", "k7/8/8/4N3/3P4/8/8/K7 w - -", whitePieces(2), 6 + 8 + 5},
      {"knight e5 undefended", "k7/8/8/4N3/8/8/8/K7 w - -", whitePieces(0), 6 + 8},
      {"two rooks on an open file, phase 0", "kr6/8/8/8/4R3/8/8/K3R3 w - -", whitePieces(0), 12 + 8 + 12},
      {"two rooks on an open file, phase 2", "kr6/8/8/8/4R3/8/8/K3R3 w - -", whitePieces(2), 12 + 12},
      {"rook on the seventh, king g8", "6k1/R7/8/8/8/8/8/K7 w - -", whitePieces(0), 25},
      {"rook on the seventh, king g7", "8/R5k1/8/8/8/8/8/K7 b - -", whitePieces(0), 0},

      // Endgame terms.
      {"K+B+N v K, dark bishop, king a1", "8/8/8/8/8/2K5/8/k1B1N3 w - -", whiteEndgame, 20 - 2 + 10},
      {"K+B+N v K, light bishop, king a1", "8/8/8/8/8/2K5/8/k2BN3 w - -", whiteEndgame, -20 - 2 + 10},
      {"K+B+N v K, light bishop, king a8", "k7/8/2K5/8/8/8/8/3BN3 w - -", whiteEndgame, 20 - 2 + 10},
      {"K+Q v K+N, king in the corner", "kn6/8/1K6/8/8/8/7Q/8 w - -", whiteEndgame, 35 - 3 * 2},
      {"direct opposition, Black to move", "8/8/4k3/8/4K3/8/8/8 b - -", whiteEndgame, 12},
      {"distant opposition", "8/8/4k3/8/8/8/4K3/8 b - -", whiteEndgame, 6},
      {"diagonal opposition", "8/8/5k2/8/3K4/8/8/8 b - -", whiteEndgame, 6},
      {"opposition only for the side not to move", "8/8/4k3/8/4K3/8/8/8 w - -", whiteEndgame, 0},
      {"two runners v K+R and pawns", "r6k/7p/8/PP6/8/8/8/7K w - -", runnerGain, 36},
      {"king a1, pawns on e-h only", "7k/8/8/8/8/8/6P1/K7 w - -",
       [](const Board& b) {
         KingPawnHashEntry e;
         // The king term lies in the king-and-pawn entry itself, so this row reads it from there
         // instead of going through scoreEndgame.
         buildKingPawnEntry(b, pawnsOf(b), e);
         return int(e.whiteKingTerm);
       },
       -28},

      {"pawn race: a-pawn runs, the h-pawn is caught", "7k/8/P7/8/8/7p/8/4K3 w - -",
       [](const Board& b) { return pawnRace(b, pawnsOf(b)); }, 128},
      {"pawn race, colours flipped", "4k3/8/7P/8/8/p7/8/7K b - -",
       [](const Board& b) { return pawnRace(b, pawnsOf(b)); }, -128},

      // Phases from the smaller clamped level.
      {"level 12", "qn2k3/8/8/8/8/8/8/QN2K3 w - -", evalPhase, 3},
      {"level 13", "rrn1k3/8/8/8/8/8/8/RRN1K3 w - -", evalPhase, 2},
      {"level 15", "qnn1k3/8/8/8/8/8/8/QNN1K3 w - -", evalPhase, 2},
      {"level 16", "rrnnk3/8/8/8/8/8/8/RRNNK3 w - -", evalPhase, 1},
      {"level 23", "qrnnnk2/8/8/8/8/8/8/QRNNNK2 w - -", evalPhase, 1},
      {"level 24", "qrrrk3/8/8/8/8/8/8/QRRRK3 w - -", evalPhase, 0},
  };
  // The phase rows sit on both sides of the borders: level 12 gives phase 3, 13 and 15 give 2, 16
  // and 23 give 1, and 24 gives 0. Both sides have the same pieces there, so the smaller level is
  // that of either side.
  for (const Example& ex : examples) {
    const Board b = fromFen(ex.fen);
    // EXPECT lets the remaining rows run after a mismatch; the label and the FEN identify the row.
    EXPECT_EQ(ex.term(b), ex.expected) << ex.what << ": " << ex.fen;
  }
}

TEST(EvalTerms, KingAndPawnWithoutWin) {
  // White Ke2, pawn e4 against Ke5: the bitbase gives no win; the king stands behind its pawn (rank 4).
  ASSERT_TRUE(bitbasesLoaded());
  // Kept out of the table above because it first has to confirm what the bitbase says about the
  // position.
  const Board b = fromFen("8/8/8/4k3/4P3/8/4K3/8 w - -");
  // The expected score holds only for a position that is not won. Should the probe say otherwise,
  // the comparison below would test a different case, so the test stops here.
  ASSERT_FALSE(kpkProbe(sqr("e2"), sqr("e4"), sqr("e5"), White, White));
  // The parts add up to -8 - 42 - 8 = -58: White is scored below zero although it has the extra
  // pawn.
  EXPECT_EQ(whiteEndgame(b), -2 * 4 - 42 - 4 * 2);
}

// Exercises the scaling by attacker level and the cap on the attack count. Level 11 gives 0 even
// with a count of 10 and a cover of -100, level 12 already lets a small part through, and the row
// at level 31 expects 24 + 48 + 4 = 76.
TEST(EvalTerms, KingSafetyScale) {
  struct Case {
    const char* what;
    int count, cover, storm, level, expected;
  } cases[] = {
      {"no cover penalty, no storm, no attackers", 0, 0, 0, 31, 0},
      {"cover -60, count 3, level 31", 3, -60, 0, 31, 24 + 48 + 4},
      {"count capped at 19", 40, -60, 0, 31, 0},  // filled in below
      {"attacker level below 12", 10, -100, 20, 11, 0},
      {"level 12 scales by 2/32", 2, 0, 0, 12, 1},
  };
  // Replaces the placeholder 0 with the score for a count of 19, so the row demands that a count
  // of 40 scores the same.
  cases[2].expected = kingSafetyScore(19, -60, 0, 31);
  for (const Case& c : cases)
    EXPECT_EQ(kingSafetyScore(c.count, c.cover, c.storm, c.level), c.expected) << c.what;
  // Completes the check of the cap: 40 equals 19, and 19 still scores more than 18, so the count
  // is not cut off below 19.
  EXPECT_GT(kingSafetyScore(19, -60, 0, 31), kingSafetyScore(18, -60, 0, 31));
}
