#include "driver/output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "driver/log.h"
#include "driver/options.h"
#include "search/output.h"
#include "search/tt.h"

MultiPvRecord multiPvRecords[MultiPvRecordCount];

MultiPvRecord::MultiPvRecord(const Statistics& stats)
    : depth(stats.depth),
      score(stats.score),
      time(stats.elapsed),
      nodes(stats.nodes),
      tbHits(stats.tbHits),
      hashUsed(stats.hashInserts),
      pvText(stats.pvText),
      bound(stats.scoreBound)
{
}

namespace {

constexpr size_t InfoSize = 512;

void append(char* buffer, size_t& len, const char* format, ...) __attribute__((format(printf, 3, 4)));

void append(char* buffer, size_t& len, const char* format, ...)
{
    if (len + 1 >= InfoSize)
        return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer + len, InfoSize - len, format, args);
    va_end(args);
    if (n > 0)
        len = std::min(InfoSize - 1, len + size_t(n));
}

// Permill of the table filled. Entries are counted against buckets of two
// slots, so the raw figure can pass 1000, which UCI does not allow.
int hashFull(uint64_t used)
{
    int permill = hashFullPermill(used);
    return permill < 0 ? 0 : (permill > 1000 ? 1000 : permill);
}

} // namespace

void formatUciInfo(char* buffer, int depth, int score, int64_t time, uint64_t nodes, int tbHits,
                   uint64_t hashUsed, const char* pvText, int multiPvIndex, int bound)
{
    size_t len = 0;
    buffer[0] = '\0';
    char scoreText[24];
    scoreToUciText(score, scoreText);
    append(buffer, len, "info");
    if (multiPvIndex != 0)
        append(buffer, len, " multipv %d", multiPvIndex);
    const char* boundText = bound == LowerBoundScore ? " lowerbound" : (bound == UpperBoundScore ? " upperbound" : "");
    append(buffer, len, " depth %d score %s%s time %" PRId64 " nodes %" PRIu64, depth, scoreText, boundText,
           time * 10, nodes);
    if (time > 10)
        append(buffer, len, " nps %" PRIu64, nodes * 100 / uint64_t(time));
    if (tbHits != 0)
        append(buffer, len, " tbhits %d", tbHits);
    append(buffer, len, " hashfull %d", hashFull(hashUsed));
    if (pvText && pvText[0] != '\0')
        append(buffer, len, " pv %s", pvText);
}

void printUciInfo(int depth, int score, int64_t time, uint64_t nodes, int tbHits, uint64_t hashUsed,
                  const char* pvText, int multiPvIndex, int bound)
{
    char line[InfoSize];
    formatUciInfo(line, depth, score, time, nodes, tbHits, hashUsed, pvText, multiPvIndex, bound);
    writeLine(line);
    if (traceMode && gameLog) {
        gameLog->write(line);
        gameLog->flush();
    }
}

namespace {

// The last complete set that finished in the first centisecond (a repeated search runs its early
// iterations from the table in no measurable time), copied, with its number of lines (0: none).
MultiPvRecord heldSet[MultiPvRecordCount];
int heldSetLines = 0;

void printMultiPvSet(const MultiPvRecord* records, int lines)
{
    int order[MultiPvRecordCount];
    for (int i = 0; i < lines; ++i)
        order[i] = i;
    // Best first; lines of equal score keep their order, as the search picks its result.
    std::stable_sort(order, order + lines, [&](int a, int b) { return records[a].score > records[b].score; });
    for (int i = 0; i < lines; ++i) {
        const MultiPvRecord& r = records[order[i]];
        printUciInfo(r.depth, r.score, r.time, r.nodes, r.tbHits, r.hashUsed, r.pvText.c_str(), i + 1, r.bound);
    }
}

// A set held back is printed once the clock shows time, and at the end of the search at the latest:
// else a search whose last complete iteration came in that centisecond would show no lines at all.
void printHeldMultiPvSet()
{
    if (heldSetLines > 0 && multiPVLines(options) > 1)
        printMultiPvSet(heldSet, heldSetLines);
    heldSetLines = 0;
}

} // namespace

void printUciInfoForStats(const Statistics& stats)
{
    printHeldMultiPvSet();
    printUciInfo(stats.depth, stats.score, stats.elapsed, stats.nodes, stats.tbHits, stats.hashEntriesUsed,
                 stats.pvText, 0, stats.scoreBound);
}

void postMultiPvLine(const Statistics& stats)
{
    int lines = multiPVLines(options);
    // With fewer root moves than lines the iteration ends with its last move's line.
    if (stats.rootMoves > 0 && stats.rootMoves < lines)
        lines = stats.rootMoves;
    const int index = stats.multiPvIndex;
    if (index < 0 || index >= lines)
        return;
    // The first line of a search: a set still held belongs to an earlier one.
    if (index == 0 && stats.depth <= 1)
        heldSetLines = 0;
    if (stats.elapsed != 0)
        printHeldMultiPvSet();
    // Kept also in the first centisecond: the lines are printed together later, and a line
    // left out would show a stale record (of an earlier search) in its place.
    multiPvRecords[index] = MultiPvRecord(stats);
    // A pass that failed high or low is re-searched: the set waits for the line's own score.
    if (index + 1 != lines || stats.scoreBound != ExactScore)
        return;
    if (stats.elapsed == 0) {
        std::copy(multiPvRecords, multiPvRecords + lines, heldSet);
        heldSetLines = lines;
        return;
    }
    heldSetLines = 0;
    printMultiPvSet(multiPvRecords, lines);
}

void formatPostLine(char* buffer, const Statistics& stats)
{
    int s = stats.displayScore;
    if (s >= -9799 && s <= 9799)
        s = s * 100 / 64;
    std::snprintf(buffer, InfoSize, "%2u%c %6d %6" PRId64 " %8" PRIu64 " %s", unsigned(int(stats.depth)), ' ', s,
                  int64_t(stats.elapsed), uint64_t(stats.nodes), stats.pvText);
}

int postSearchOutput(Statistics* stats, SearchController* controller)
{
    if (!stats)
        return 0;
    lastSearchScore = stats->score;
    if (verboseOutput) {
        if (!uciMode)
            return 0;
        if (options.search.MultiPV <= 1) {
            if (stats->elapsed != 0)
                printUciInfoForStats(*stats);
            return 0;
        }
        postMultiPvLine(*stats);
    } else if (postOutput) {
        char line[InfoSize];
        formatPostLine(line, *stats);
        writeLine(line);
    }
    return 0;
}
