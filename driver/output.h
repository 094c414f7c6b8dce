// Progress lines of a search for the protocols: UCI "info" lines (single or
// MultiPV) and the Winboard post line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "search/statistics.h"

class SearchController;

// One MultiPV line of the current iteration, kept until the iteration's last line arrives.
struct MultiPvRecord {
    int depth = 0;
    int score = 0;
    int64_t time = 0;        // centiseconds
    uint64_t nodes = 0;
    int tbHits = 0;
    uint64_t hashUsed = 0;
    std::string pvText;
    int bound = ExactScore;  // ScoreBound of score

    MultiPvRecord() = default;
    explicit MultiPvRecord(const Statistics& stats);
};

constexpr int MultiPvRecordCount = 10;
extern MultiPvRecord multiPvRecords[MultiPvRecordCount];

// Driver flags read here (set by the command processor).
extern int verboseOutput;
extern int uciMode;
extern int postOutput;
extern int traceMode;
extern int lastSearchScore;

// "cp N" or "mate N" for a score in 1/64 pawn; buffer of at least 24 bytes.
// Header-only so that the search can use it without the driver.
inline void scoreToUciText(int score, char* buffer)
{
    if (score < -9799)
        std::snprintf(buffer, 24, "mate -%d", (score + 10001) / 2);
    else if (score < 9800)
        std::snprintf(buffer, 24, "cp %d", static_cast<int>(static_cast<int64_t>(score) * 100 / 64));
    else
        std::snprintf(buffer, 24, "mate %d", (10001 - score) / 2);
}

// Nodes per second of a search as "%.2fk" or, from a thousand k on, "%.2fM";
// buffer of 128 bytes.
inline void npsToText(const Statistics& stats, char* buffer)
{
    int64_t elapsed = stats.elapsed;
    double r = elapsed > 0 ? double(uint64_t(stats.nodes)) * 100.0 / double(elapsed) / 1000.0 : 0.0;
    if (r >= 1000.0)
        std::snprintf(buffer, 128, "%.2fM", r / 1000.0);
    else
        std::snprintf(buffer, 128, "%.2fk", r);
}

// One UCI info line on standard output (and into the game log in trace mode).
// multiPvIndex 0 prints no "multipv" field; a bound (ScoreBound) follows the
// score as "lowerbound" or "upperbound".
void printUciInfo(int depth, int score, int64_t time, uint64_t nodes, int tbHits, uint64_t hashUsed,
                  const char* pvText, int multiPvIndex, int bound = ExactScore);
void printUciInfoForStats(const Statistics& stats);

// Formats the UCI info line into buffer (512 bytes) without printing it.
void formatUciInfo(char* buffer, int depth, int score, int64_t time, uint64_t nodes, int tbHits,
                   uint64_t hashUsed, const char* pvText, int multiPvIndex, int bound = ExactScore);

// Keeps a MultiPV line of a search; once the iteration's last line has its
// final score, prints the iteration's lines best first, numbered 1, 2, ...
void postMultiPvLine(const Statistics& stats);
// Formats the Winboard post line (no line end) into buffer (512 bytes).
void formatPostLine(char* buffer, const Statistics& stats);

// The controller's post function: prints the progress of a search.
int postSearchOutput(Statistics* stats, SearchController* controller);
