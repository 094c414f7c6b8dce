// The match tool's Elo difference and margin: logistic figures against an independent reckoning, and
// the scores that have no finite estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/match/elo.h"

namespace {

struct Case {
  int wins, draws, losses;
  const char* line;
};

// Figures worked out by hand from the logistic curve (75 % is +191, 64 % is +100) and the standard
// error of the score from its wins, draws and losses: 3-0-1 has score 0.75, se sqrt(0.1875 / 4) = 0.2165, so the band
// 0.317..0.999 gives (1200 - (-133.6)) / 2 = 667.
const Case Cases[] = {
    {3, 0, 1, "elo difference a - b: +191 +- 667"},
    {1, 0, 3, "elo difference a - b: -191 +- 667"},
    {32, 0, 18, "elo difference a - b: +100 +- 106"},
    {5, 10, 5, "elo difference a - b: +0 +- 114"},  // +0, not the -0 of -400 x log10(1)
    {4, 0, 0, "elo difference a - b: no estimate (a won all 4 games)"},
    {1, 0, 0, "elo difference a - b: no estimate (a won the one game)"},
    {0, 0, 7, "elo difference a - b: no estimate (a lost all 7 games)"},
    {0, 0, 0, "elo difference a - b: no estimate (no game decided)"},
};

TEST(MatchElo, LinesOfScores) {
  for (const Case& c : Cases)
    EXPECT_EQ(eloLine(c.wins, c.draws, c.losses), c.line) << c.wins << "-" << c.draws << "-" << c.losses;
}

TEST(MatchElo, EstimateIsFiniteExactlyWhenTheScoreIsInsideZeroAndOne) {
  for (int w = 0; w <= 6; ++w)
    for (int d = 0; d <= 6; ++d)
      for (int l = 0; l <= 6; ++l) {
        const EloEstimate e = eloEstimate(w, d, l);
        const int n = w + d + l;
        const bool oneSided = n == 0 || w == n || l == n;
        EXPECT_EQ(e.finite, !oneSided) << w << "-" << d << "-" << l;
        if (!e.finite) continue;
        EXPECT_TRUE(std::isfinite(e.elo) && std::isfinite(e.margin)) << w << "-" << d << "-" << l;
        // Independent: the score back from the Elo figure.
        const double score = (w + 0.5 * d) / n;
        EXPECT_NEAR(1.0 / (1.0 + std::pow(10.0, -e.elo / 400.0)), score, 1e-9) << w << "-" << d << "-" << l;
        EXPECT_GE(e.margin, 0.0);
        EXPECT_EQ(e.margin == 0.0, d == n) << w << "-" << d << "-" << l;  // only all draws have no spread
      }
}

}  // namespace
