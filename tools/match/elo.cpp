// The Elo difference of a match and its margin, from the score and its standard error.
#include "tools/match/elo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double eloOfScore(double score) { return -400.0 * std::log10(1.0 / score - 1.0); }

}  // namespace

EloEstimate eloEstimate(int wins, int draws, int losses) {
  EloEstimate e;
  const int decided = wins + draws + losses;
  if (decided <= 0) return e;
  const double score = (wins + 0.5 * draws) / decided;
  // A score of 0 or 1 is an infinite difference on the logistic curve: there is no estimate to give.
  if (!(score > 0 && score < 1)) return e;
  e.finite = true;
  // An even score is +0, not the -0 that -400 x log10(1) is.
  e.elo = score == 0.5 ? 0.0 : eloOfScore(score);
  // Two standard errors of the score, carried to Elo.
  const double var = (wins * (1 - score) * (1 - score) + draws * (0.5 - score) * (0.5 - score) +
                      losses * score * score) / decided;
  const double se = std::sqrt(var / decided);
  const double hi = std::min(score + 2 * se, 0.999), lo = std::max(score - 2 * se, 0.001);
  e.margin = (eloOfScore(hi) - eloOfScore(lo)) / 2;
  return e;
}

std::string eloLine(int wins, int draws, int losses) {
  const int decided = wins + draws + losses;
  const EloEstimate e = eloEstimate(wins, draws, losses);
  char text[160];
  if (e.finite)
    std::snprintf(text, sizeof text, "elo difference a - b: %+.0f +- %.0f", e.elo, e.margin);
  else if (decided <= 0)
    std::snprintf(text, sizeof text, "elo difference a - b: no estimate (no game decided)");
  else if (decided == 1)
    std::snprintf(text, sizeof text, "elo difference a - b: no estimate (a %s the one game)",
                  wins == decided ? "won" : "lost");
  else
    std::snprintf(text, sizeof text, "elo difference a - b: no estimate (a %s all %d games)",
                  wins == decided ? "won" : "lost", decided);
  return text;
}
