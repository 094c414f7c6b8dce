// The Elo difference of a match from its wins, draws and losses, with its two-standard-error margin,
// and the summary line the match tool prints of it.
#pragma once

#include <string>

struct EloEstimate {
  bool finite = false;  // false: no game decided, or a one-sided score (all won or all lost)
  double elo = 0;
  double margin = 0;  // half the width of the two-standard-error band, in Elo
};

EloEstimate eloEstimate(int wins, int draws, int losses);

// "elo difference a - b: +191 +- 263", or in words why there is no figure.
std::string eloLine(int wins, int draws, int losses);
