// Searches beside the three-man tables the build makes: the move played is the best the tables know
// among the moves the search may play, with moves excluded and with several lines, and each line
// scores the tables' distance.
#include <algorithm>
#include <random>
#include <vector>

#include "tablebase/registration.h"
#include "tablebase/tablebase.h"
#include "tests/search/search_fixture.h"
#include "tests/tablebase/boards.h"

namespace {

class TablebaseSearch : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    options.search.use_tablebases = 1;
    tablebaseMen = initTablebases("TB", 4096);
    ASSERT_EQ(tablebaseMen, 3);
  }
  void TearDown() override {
    tablebaseMen = 0;
    tbForgetRegistration();
    SearchTest::TearDown();
  }
};

// The tables' score of a move for the mover, its position probed one ply below the root.
int tableScore(Board& b, Move m) {
  BoardState st;
  b.saveState(st);
  b.doMove(m);
  int s = 0;
  Move replies[MaxMoves];
  if (generateLegalMoves(b, replies) == 0) {
    s = b.checkStatus() == InCheck ? 1 - Mate : 0;
  } else if (b.material[White].men() + b.material[Black].men() > 2) {
    EXPECT_TRUE(probeTablebase(b, s, 1));
  }
  b.undoMove(m, st);
  return -s;
}

// A legal position of king and one man against king with a choice of moves.
Board randomPosition(std::mt19937& rng, PieceType type) {
  for (;;) {
    const Color strong = rng() % 2 ? White : Black;
    const int k1 = rng() % 64, k2 = rng() % 64, p = rng() % 64;
    if (k1 == k2 || p == k1 || p == k2 || (type == Pawn && (p < 8 || p >= 56))) continue;
    const Color mover = rng() % 2 ? White : Black;
    Board b = tbtest::kingManAgainstKing(k1, k2, p, type, strong, mover);
    if (b.anyAttacks(b.kingSquare(oppositeColor(b.side)), b.side)) continue;
    Move moves[MaxMoves];
    if (generateLegalMoves(b, moves) < 5) continue;
    return b;
  }
}

struct Posted {
  int depth, line, score, bound;
};
std::vector<Posted> posted;

TEST_F(TablebaseSearch, PlaysTheBestMoveLeftWithMovesExcludedAndEveryLineScoresTheTables) {
  controller->registerPostFunction([](Statistics* s, SearchController*) {
    posted.push_back({s->depth, s->multiPvIndex, s->score, s->scoreBound});
    return 0;
  });
  std::mt19937 rng(17);
  const struct {
    int lines, searchType, time, depth, threads;
  } configurations[] = {{1, 0, 0, 6, 1}, {2, 0, 0, 6, 1}, {3, 0, 0, 6, 1}, {2, 2, 20, 0, 1}, {2, 0, 0, 7, 3}};
  for (const auto& c : configurations)
    for (PieceType type : {Queen, Rook, Pawn})
      for (int i = 0; i < 25; ++i) {
        options.search.MultiPV = c.lines;
        options.search.ncpus = c.threads;
        controller->setThreadCount(c.threads);
        Board b = randomPosition(rng, type);
        Move moves[MaxMoves];
        const int n = generateLegalMoves(b, moves);
        int scores[MaxMoves];
        for (int j = 0; j < n; ++j) scores[j] = tableScore(b, moves[j]);
        // As the EPD runner does, the table is cleared once per position: the later searches meet the
        // entries the tables left in it.
        controller->clearHashTables();
        Move excluded[3];
        for (int k = 0; k < 3; ++k) {
          SCOPED_TRACE(testing::Message() << c.lines << " lines, search type " << c.searchType << ", man " << type
                                          << ", position " << i << ", " << k << " excluded");
          posted.clear();
          const Move m = controller->findBestMoveExcluding(b, c.searchType, c.time, 0, c.depth, 0, 0, &stats, 0,
                                                           excluded, k);
          std::vector<int> left;
          int played = -2 * Mate;
          for (int j = 0; j < n; ++j) {
            if (std::any_of(excluded, excluded + k, [&](Move e) { return e.sameMove(moves[j]); })) continue;
            left.push_back(scores[j]);
            if (moves[j].sameMove(m)) played = scores[j];
          }
          std::sort(left.rbegin(), left.rend());
          EXPECT_EQ(played, left[0]);
          EXPECT_EQ(int(stats.displayScore), left[0]);
          // The lines of the deepest iteration that posted them all: the best moves left, best first.
          int deepest = 0;
          for (const Posted& p : posted)
            if (p.line == c.lines - 1 && p.bound == ExactScore) deepest = std::max(deepest, p.depth);
          for (int line = 0; line < c.lines; ++line) {
            int score = -2 * Mate;
            for (const Posted& p : posted)
              if (p.depth == deepest && p.line == line && p.bound == ExactScore) score = p.score;
            EXPECT_EQ(score, left[line]) << "line " << line << " of depth " << deepest;
          }
          excluded[k] = m;
        }
      }
  controller->registerPostFunction(nullptr);
}

}  // namespace
