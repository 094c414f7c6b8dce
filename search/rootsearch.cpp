// The root search: set-up, iterative deepening with aspiration windows and MultiPV lines, the root
// passes, the principal variation, the stopping rules and the result.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "eval/draw.h"
#include "eval/evaluate.h"
#include "search/controller.h"
#include "search/draws.h"
#include "search/history.h"
#include "search/node.h"
#include "search/output.h"
#include "search/search.h"
#include "search/statistics.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "settings/settings.h"
#include "tablebase/tablebase.h"

namespace {

int64_t nowMs() { return int64_t(tickCount()); }

// UCI score text: "cp N" or "mate N" / "mate -N".
void uciScoreText(int score, char* out, size_t size) {
    // Mate scores count half-moves and UCI wants moves: 9999 gives mate 1, 9997 mate 2, and -9998
    // gives mate -1. Other scores have 64 to the pawn, so 128 becomes cp 200.
    if (score < -9799)
        std::snprintf(out, size, "mate -%d", (score + 10001) / 2);
    else if (score < 9800)
        std::snprintf(out, size, "cp %d", score * 100 / 64);
    else
        std::snprintf(out, size, "mate %d", (10001 - score) / 2);
}

// The same scores for the non-UCI output, in pawns with a sign: 96 is shown as +1.50.
void displayScoreText(int s, char* out, size_t size) {
    if (s <= -9800)
        std::snprintf(out, size, "-Mate%d", (s + 10001) / 2);
    else if (s >= 9800)
        std::snprintf(out, size, "+Mate%d", (10001 - s) / 2);
    else
        std::snprintf(out, size, "%+6.2f", s / 64.0);
}

std::string moveText(const Move& m) {
    std::ostringstream os;
    printMove(m, os);
    return os.str();
}

// The root position is drawn: repeated twice before, fifty moves without a mate, or no mating material.
bool rootIsDraw(Board& b) {
    if (b.halfMoveCounter >= 3 && b.repetitionCount(2) >= 2) return true;
    if (materialDraw(b)) return true;
    return fiftyMoveDraw(b);
}

}  // namespace

// True when, even with the extra time added, less than ShortSearchMs remains. Search types other
// than 1 and 2 have no clock and are never short.
bool RootSearch::shortOfTime(int64_t elapsedMs) const {
    if (searchType != 1 && searchType != 2) return false;
    return int64_t(timeTargetMs) + int64_t(extraTimeMs) - elapsedMs < ShortSearchMs;
}

void RootSearch::setTimeLimit(const MoveTime& t) {
    timeTargetMs = t.targetMs;
    // The extra time is what lies between the two limits: target 500 and latest 800 leave 300. A
    // latest time before the target gives 0.
    extraTimeMs = std::max<int64_t>(t.latestMs - t.targetMs, 0);
    searchType = 1;
    // startTimeMs must already be set. The poll interval is only ever lowered here, so the clock
    // is read more often when little time is left.
    if (shortOfTime(nowMs() - startTimeMs)) pollInterval = std::min(pollInterval.load(), ShortPollInterval);
}

// Has to run before searchRoot, which neither sets the board nor clears the terminated flag. The
// clock starts here, so whatever happens between the two calls is charged to the move.
void RootSearch::init(const Board& gameBoard) {
    board = gameBoard;
    // Table scores found at a lower half-move counter do not show how near the fifty-move draw is,
    // so close to the limit the table is emptied.
    if (board.halfMoveCounter >= 90) clearHashTable();
    timeAdded = 0;
    terminated.store(0);
    stopIterating.store(0);
    startTimeMs = nowMs();
}

// Sets up the node stack, counters and limits, builds the list of legal root moves, runs the
// iterations and settles the final state. stats must not be null. The move returned is null only
// when there is no legal move.
Move RootSearch::searchRoot(int type, int target, int extra, int limit, int ponder, Statistics* stats,
                            int verbosity, const Move* excluded, int count) {
    controller->verbosity = verbosity;
    // A plan replaces target and extra in a type 1 search, and it is good for one search only. The
    // arguments are in hundredths of a second: a target of 250 becomes 2500 ms.
    if (planned && type == 1) {
        timeTargetMs = plan.targetMs;
        extraTimeMs = std::max<int64_t>(plan.latestMs - plan.targetMs, 0);
    } else {
        timeTargetMs = int64_t(target) * 10;
        extraTimeMs = int64_t(extra) * 10;
    }
    planned = false;
    // Iterations count from 0, so a limit of 5 becomes 4 and 64 or more becomes 63. Zero still
    // allows one iteration, and a negative limit passes through and allows none.
    depthLimit = (limit >= 1 && limit <= 63) ? limit - 1 : (limit >= 64 ? 63 : limit);
    searchType = type;
    excludedCount = intMin(intMax(count, 0), 10);
    for (int i = 0; i < excludedCount; ++i) excludedMoves[i] = excluded[i];
    // The caller's exclusions stay at the front of the array; MultiPV adds its own behind them and
    // returns to this count at each iteration.
    callerExcludedCount = excludedCount;
    rootState = 0;
    statistics = stats;
    stats->clear();
    resetThreadCounters();
    pondering = ponder;
    currentNodePtr = &nodeStack[0];
    clearEvalCounters();
    nullReduction = 12 * options.search.null_depth_reduction;
    // board is played on during the search, while this copy stays at the root for reading typed
    // moves and posting results.
    rootBoard = board;
    nodeStack[0].bestMove = NullMove;
    nodeStack[0].pvLength = 0;
    nodeStack[0].pv[0] = NullMove;

    // A drawn root is still searched so that a legal move comes back; the state says draw.
    rootDraw = rootIsDraw(board);

    Root_Move_Generator gen(board, &killerBlock, 0, NullMove);
    {
        Move generated[2 * MaxMoves];
        int n;
        if (board.checkStatus() == InCheck) {
            n = gen.generateEvasions(generated, 2 * MaxMoves);
        } else {
            n = gen.generateCaptures(generated, 2 * MaxMoves);
            n += gen.generateNonCaptures(generated + n, 2 * MaxMoves - n);
        }
        if (n > MaxMoveList) n = MaxMoveList;
        for (int i = 0; i < n; ++i) rootMoves[i] = generated[i];
        gen.batch = rootMoves;
        gen.index = 0;
        gen.count = n;
    }
    const int legal = orderRootMoves(gen);
    // The illegal moves were sorted to the back, so lowering the count removes them.
    gen.count = legal;
    if (legal == 1 && board.checkStatus() == InCheck) rootMoves[0].setFlag(ForcedFlag);
    gen.phase = Move_Generator::DonePhase;
    gen.index = 0;
    rootGenerator = &gen;
    stats->rootMoves = legal;
    rootMoveCount = legal;
    stats->moveCount += legal;

    recaptureFlag = 0;
    // checkTime compares the best move with this one before it stops early on an easy move. That
    // stop also needs recaptureFlag, set when the first move captures on the square where the
    // game's last move captured.
    firstMove = legal > 0 ? rootMoves[0] : NullMove;
    Move last;
    if (legal > 0 && board.contents[firstMove.to()] != 0 && gameLastMoveHook && gameLastMoveHook(last) &&
        last.to() == firstMove.to() && last.captured() != 0 && firstMove.captured() != 0)
        recaptureFlag = 1;

    iterativeDeepening();
    // The generator lives on this function's stack, so the pointer must not outlast the
    // iterations.
    rootGenerator = nullptr;
    foldCounters();

    // Never hand back nothing while a legal move exists.
    if (nodeStack[0].bestMove.isNull() && legal > 0) {
        nodeStack[0].bestMove = rootMoves[0];
        if (stats->pv[0].isNull()) {
            stats->pv[0] = rootMoves[0];
            stats->pv[1] = NullMove;
        }
    }

    if (rootDraw && stats->state == 0) {
        stats->state = DrawState;
        stats->score = drawScore(board);
        stats->displayScore = stats->score.load();
    }
    stats->gameEnd = gameEndFlag[stats->state];

    if (!controller->uciMode && stats->gameEnd == 0 && options.search.can_resign && stats->depth >= 2) {
        const int s = stats->displayScore;
        bool resign;
        // From -9992 down, a mate within four moves, the engine resigns, but not at -10000, where
        // it is already mated. From -9991 to -9800 it plays on. Other scores are compared in
        // centipawns: with a threshold of -900, a score of -576 resigns.
        if (s <= -9992)
            resign = s != -10000;
        else if (s <= -9800)
            resign = false;
        else
            resign = s * 100 / 64 <= options.search.resign_threshold;
        if (resign) {
            stats->state = ResignState;
            stats->gameEnd = gameEndFlag[ResignState];
        }
    }

    if (verbosity == 1) printSearchStatistics();
    return nodeStack[0].bestMove;
}

// Each iteration searches one or more lines, and each line repeats searchPass until its score lies
// inside the window. priv is a second board at the root position, used for the probe, the
// evaluation and building the variation, so that board is free for the search.
void RootSearch::iterativeDeepening() {
    Board priv = rootBoard;
    Statistics& st = *statistics;
    pollInterval = shortOfTime(0) ? ShortPollInterval : InitialPollInterval;
    lastInfoTime = 0;
    stop.store(0);
    rootSide = board.side;
    pollCounter.store(0);
    lastLineScore = 0;

    bool tablebaseHit = false;
    const int men = board.material[White].men() + board.material[Black].men();
    if (options.search.use_tablebases && men <= tablebaseMen) {
        ++st.tbProbes;
        int s;
        if (probeTablebase(priv, s, 0)) {
            ++st.tbHits;
            tablebaseHit = true;
            if (controller->verbosity == 3) writeLinef("(debug) tb hit, score=%d", s);
        }
    }

    const int staticScore = evaluatePosition(priv, caches);
    // Gives the statistics a score before the first pass ends. With a negative depth limit it is
    // also the final one.
    st.score = staticScore;
    st.displayScore = staticScore;

    // Under a clock the time ends the search, so any depth asked for is overridden.
    if (searchType == 1 || searchType == 2) depthLimit = 64;
    iteration = 0;
    if (depthLimit < 0) return;

    // With several lines each line overwrites the root result. Every line searched to its end is
    // kept; after the lines the best of them is the iteration's result, so the move played and
    // reported last is the top line's, and its move is searched first in the next iteration.
    struct LineResult {
        bool valid = false;
        Move bestMove = NullMove;
        Move nodePv[MaxPly];
        int nodePvLength = 0;
        int nodeScore = 0, score = 0, displayScore = 0, depth = 0, state = 0;
        Move pv[StatisticsPvLength];
        char pvText[StatisticsPvTextSize];
    };
    LineResult lineResults[MaxMultiPV];
    auto saveLine = [&](LineResult& r) {
        NodeInfo& n = nodeStack[0];
        r.valid = true;
        r.bestMove = n.bestMove;
        r.nodePvLength = n.pvLength;
        std::memcpy(r.nodePv, n.pv, sizeof r.nodePv);
        r.nodeScore = n.score;
        r.score = st.score;
        r.displayScore = st.displayScore;
        r.depth = st.depth;
        r.state = st.state;
        std::memcpy(r.pv, st.pv, sizeof r.pv);
        std::memcpy(r.pvText, st.pvText, sizeof r.pvText);
    };
    // The first line with the highest score, as the progress output orders them.
    auto restoreBestLine = [&](int count) {
        const LineResult* best = nullptr;
        for (int i = 0; i < count; ++i)
            if (lineResults[i].valid && (!best || lineResults[i].score > best->score)) best = &lineResults[i];
        // With no line finished in this iteration, the root result is left as it stands.
        if (!best) return;
        NodeInfo& n = nodeStack[0];
        storeMoveRelaxed(n.bestMove, best->bestMove);
        std::memcpy(n.pv, best->nodePv, sizeof best->nodePv);
        n.pvLength = best->nodePvLength;
        n.score = best->nodeScore;
        st.score = best->score;
        st.scoreBound = ExactScore;
        st.displayScore = best->displayScore;
        st.depth = best->depth;
        st.state = best->state;
        st.multiPvIndex = 0;
        std::memcpy(st.pv, best->pv, sizeof best->pv);
        std::memcpy(st.pvText, best->pvText, sizeof best->pvText);
    };

    while (!stopped() && !stopIterating.load()) {
        // The lines of the iteration before leave the list; the caller's own exclusions stay.
        excludedCount = controller->excludeMoves ? callerExcludedCount : 0;
        const int lines = multiPVLines(options);
        for (LineResult& r : lineResults) r.valid = false;
        int linesSearched = 0;
        for (int line = 0; line < lines; ++line) {
            int alpha, beta;
            // The first iteration has no earlier score and uses the full window. Later the window
            // reaches 32 to each side of the last line's score: 40 gives 8 to 72.
            if (iteration == 0) {
                alpha = -10000;
                beta = 10000;
            } else {
                alpha = intMax(lastLineScore - 32, -10000);
                beta = intMin(lastLineScore + 32, 10000);
            }
            if (controller->verbosity == 3 && pondering)
                writeLinef("(debug) %d. move=%s score=%d", iteration, moveText(getBestMove()).c_str(),
                           nodeStack[0].score);
            int failHighs = 0, failLows = 0;
            int score = alpha;
            bool research = false;
            for (;;) {
                score = searchPass(priv, alpha, beta, line, research);
                if (stopped() || passEndedLine) break;
                research = true;
                // After a score at or above beta the top is opened and alpha moves up to the
                // score, held to 9936 so that some window remains below 10000.
                if (score >= beta && beta < 10000) {
                    beta = 10000;
                    alpha = intMin(score, 9936);
                    ++failHighs;
                    failLows = 0;
                } else if (score <= alpha && alpha > -10000) {
                    // After a first fail low, the old alpha becomes beta and the bottom is opened.
                    // If an earlier pass had failed high the two results contradict each other, so
                    // the full window is used, and no score can fail there.
                    if (failHighs == 0) {
                        beta = alpha;
                        alpha = -10000;
                        ++failLows;
                    } else {
                        alpha = -10000;
                        beta = 10000;
                        failHighs = failLows = 0;
                    }
                } else {
                    break;
                }
            }
            // Every move is another line's already: there is no line left to search.
            if (passEndedLine && line > 0 && rootState == 0) break;
            linesSearched = line + 1;
            lastLineScore = score;
            // Bounds and interrupted passes are not saved, since their scores cannot be compared
            // fairly with those of finished lines.
            if (lines > 1 && !passInterrupted && st.scoreBound == ExactScore && !nodeStack[0].bestMove.isNull())
                saveLine(lineResults[line]);
            // The next line must start with a different move, so this line's first move is added
            // to the exclusions.
            if (lines > 1 && excludedCount < 10 && !nodeStack[0].pv[0].isNull())
                excludedMoves[excludedCount++] = nodeStack[0].pv[0];

            // A table hit does not replace the search. With fewer than six men it ends it once
            // iteration 3 has produced a move.
            if (tablebaseHit && men < 6 && iteration >= 3 && !nodeStack[0].pv[0].isNull()) {
                if (controller->verbosity == 3) writeLine("(debug) terminating, tablebase hit");
                terminateSearch();
            } else if (score < 2 * iteration - 10000) {
                if (controller->verbosity == 3) writeLine("(debug) terminating, low score");
                terminateSearch();
            } else if (score >= 9999 - 2 * iteration && iteration >= 2) {
                if (controller->verbosity == 3) writeLine("(debug) terminating, high score");
                terminateSearch();
            }
            if (stopped() || stopIterating.load()) break;
        }
        // Also done when the search was stopped between or during lines, so the result is the best
        // finished line and not the last one tried.
        if (lines > 1) restoreBestLine(linesSearched);
        ++iteration;
        if (iteration > depthLimit) break;
    }
}

void RootSearch::orderForPass() {
    const int n = rootMoveCount;
    if (n < 2) return;
    // Marks left from the previous pass are removed before searchPass marks the current
    // exclusions. Flag 2 is not touched and so lasts from pass to pass.
    for (int i = 0; i < n; ++i) rootMoves[i].clearFlag(UsedFlag);
    int front = 0;
    const Move best = nodeStack[0].bestMove;
    if (!best.isNull()) {
        for (int i = 0; i < n; ++i)
            if (rootMoves[i].sameMove(best)) {
                Move_Generator::swapMoves(rootMoves, 0, i);
                front = 1;
                break;
            }
    }
    // The two killers come right after the best move. front advances only when a move is found, so
    // a killer that is absent from the list, or already in front, leaves no gap.
    for (int k = 0; k < 2; ++k) {
        const Move killer = killerAt(killerBlock, k == 0 ? 0 : 64);
        if (killer.isNull()) continue;
        for (int i = front; i < n; ++i)
            if (rootMoves[i].sameMove(killer)) {
                Move_Generator::swapMoves(rootMoves, front, i);
                ++front;
                break;
            }
    }
}

// Searches the root moves once in the given window and publishes the outcome in the statistics.
// For its caller it also sets passInterrupted, when the search stopped midway, and passEndedLine,
// when the line needs no further pass. research only serves to hold back a repeated report.
int RootSearch::searchPass(Board& priv, int alpha, int beta, int line, bool research) {
    Statistics& st = *statistics;
    Board& b = board;
    const int d = DepthIncrement * iteration;
    passEndedLine = false;
    passInterrupted = false;

    pollCounter.store(pollCounter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ++st.nodes;
    const bool inCheck = b.checkStatus() == InCheck;
    BoardState saved;
    b.saveState(saved);

    orderForPass();
    rootGenerator->index = 0;
    rootGenerator->phase = 0;
    // Has to follow orderForPass, which clears UsedFlag.
    for (int i = 0; i < excludedCount; ++i)
        for (int j = 0; j < rootMoveCount; ++j)
            if (rootMoves[j].sameMove(excludedMoves[i])) rootMoves[j].setFlag(UsedFlag);

    NodeInfo& n = nodeStack[0];
    // An empty pv marks a pass in which nothing has beaten alpha yet. bestMove is deliberately not
    // reset: it holds the earlier result until a better one is found.
    n.pv[0] = NullMove;
    n.pvLength = 0;
    n.cutoffs = 0;
    n.movesSearched = 0;
    n.score = alpha;
    n.alpha = alpha;
    n.beta = beta;
    n.childBeta = beta;
    n.flags = 0;
    n.staticEval = InvalidScore;
    n.ply = 0;
    n.depth = d;
    n.splitPoint = nullptr;
    n.helperCount = 0;
    n.generator = rootGenerator;
    {
        // Another thread stopping the search reads the split-point stack under this lock.
        LockGuard<SearchLock> guard(lock);
        nextSplitPoint = &splitPoints[0];
    }
    currentNodePtr = &nodeStack[0];
    const bool splitAllowed =
        options.search.ncpus >= 2 && d >= minSplitDepth[intMin(b.material[b.side].clampedLevel(), 31)];

    int taken = 0;
    bool first = true;
    bool completed = false;
    while (n.cutoffs == 0 && !stopped()) {
        // The locked call is needed because threads helping at a split draw moves from the same
        // generator.
        Move m = rootGenerator->nextMoveLocked(n);
        if (m.isNull()) break;
        ++taken;
        st.rootMovesLeft = rootMoveCount - taken;
        n.lastMove = m;
        if (controller->uciMode && st.elapsed != 0) {
            char text[256];
            char coords[8];
            moveToCoordinates(m, coords);
            int len = std::snprintf(text, sizeof text, "info currmove %s currmovenumber %d", coords, taken);
            const int64_t elapsed = st.elapsed;
            // elapsed is in hundredths of a second, hence the factor 100: 50000 nodes in 40
            // hundredths are 125000 per second.
            if (elapsed > 29)
                len += std::snprintf(text + len, sizeof text - len, " nps %" PRIu64 " nodes %" PRIu64,
                                     uint64_t(st.nodes) * 100 / uint64_t(elapsed), uint64_t(st.nodes));
            std::snprintf(text + len, sizeof text - len, " hashfull %d", hashFullPermill(st.hashEntriesUsed));
            writeLine(text);
        }
        // Skips excluded moves and those that an earlier pass found to lose to a quick mate.
        if (m.hasFlag(UsedFlag) || m.hasFlag(2)) continue;

        b.doMove(m);
        ++n.movesSearched;
        // The first move gets the whole window. After it childBeta is alpha + 1, so the others are
        // only asked whether they beat alpha.
        int score = iteration == 0 ? -quiesce(-n.childBeta, -n.alpha, 1, 0)
                                   : -search(-n.childBeta, -n.alpha, 1, d - DepthIncrement, 0);
        // A score returned after a stop means nothing and is dropped, but the move must still be
        // taken back.
        if (stopped() || n.cutoffs != 0) {
            b.undoMove(m, saved);
            break;
        }
        // A later move that beat alpha in the narrow window is searched again for its true score:
        // with beta 52 and a result of 30, the new window is 29 to 52. A terminal child already
        // has its final score.
        if (!first && n.alpha < score && score < n.beta && !(nodeStack[1].flags & TerminalFlag)) {
            score = iteration == 0 ? -quiesce(-n.beta, -(score - 1), 1, 0)
                                   : -search(-n.beta, -(score - 1), 1, d - DepthIncrement, 0);
        }
        b.undoMove(m, saved);
        if (stopped() || n.cutoffs != 0) break;
        completed = true;

        // The move runs into a quick mate, at iteration 4 a score of -9996 or lower. The mark goes
        // on the list itself because m is a copy.
        if (score <= iteration - 10000)
            for (int j = 0; j < rootMoveCount; ++j)
                if (rootMoves[j].sameMove(m)) rootMoves[j].setFlag(2);
        if (score > n.alpha && updateBestRootMove(b, n, m, score)) break;
        n.childBeta = n.alpha + 1;
        first = false;
        // A true result means the remaining moves were dealt with at the split, so this loop is
        // finished.
        if (splitAllowed && split(b, n, 0, d)) break;
    }
    leaveSplitPoint(n);
    foldCounters();

    // A stopped pass knows only the moves it finished. With none above alpha it says nothing
    // (its score is just the window's bound) and the last result stands; otherwise the best
    // finished move is worth at least its score.
    passInterrupted = stopped() && n.cutoffs == 0 && rootMoveCount > 0;
    if (passInterrupted && (n.pv[0].isNull() || n.pvLength == 0)) {
        st.elapsed = (nowMs() - startTimeMs) / 10;
        return n.score;
    }

    int score = n.score;
    if (!passInterrupted && n.cutoffs == 0 && (completed || score >= alpha) && n.movesSearched == 0) {
        // Nothing was searched. Without legal moves it is mate or stalemate; on a later line the
        // earlier lines have taken every move; otherwise exclusions or flags left nothing and the
        // position is simply evaluated.
        if (rootMoveCount == 0) {
            if (inCheck) {
                rootState = CheckmateState;
                score = -10000;
            } else {
                rootState = StalemateState;
                score = drawScore(b);
            }
        } else if (line > 0 && excludedCount > 0) {
            // Every move left is an earlier line's: no further line, and nothing to report.
            passEndedLine = true;
            return score;
        } else {
            score = evaluateWithDraws(b, alpha, beta, 0);
        }
        n.score = score;
    }
    if (!completed && score < alpha && controller->verbosity == 1) writeLine("(debug) ply 0 alpha cutoff");

    int bound = ExactScore;
    if (rootState == 0) {
        // An interrupted pass proves only a lower bound. Scores at the outer limits of 10000 and
        // -10000 count as exact, because no wider window exists.
        if (passInterrupted || (score >= beta && beta < 10000))
            bound = LowerBoundScore;
        else if (score <= alpha && alpha > -10000)
            bound = UpperBoundScore;
    }
    const int64_t elapsedMs = nowMs() - startTimeMs;
    st.elapsed = elapsedMs / 10;
    st.multiPvIndex = line;
    st.depth = iteration + 1;
    st.score = score;
    st.scoreBound = bound;
    // A score equal to alpha is just the edge of the window, so the display keeps the last real
    // score.
    if (!(score == alpha && iteration >= 1)) st.displayScore = score;
    st.state = rootState;

    if (!n.pv[0].isNull() && n.pvLength != 0) {
        storeMoveRelaxed(n.bestMove, n.pv[0]);
        buildPrincipalVariation(priv);
    }

    // One iteration is enough for a drawn root, since it only has to supply a legal move.
    if (iteration == 0 && rootDraw && rootState == 0) {
        if (controller->verbosity == 3) writeLine("(debug) draw, terminating");
        terminateSearch();
    }
    // There is nothing to choose with one legal move. When resigning is allowed the search goes on
    // while the score is at or below the threshold, so that the decision rests on more depth.
    if (iteration > 1 && rootMoveCount == 1 &&
        (!options.search.can_resign || st.displayScore * 100 / 64 > options.search.resign_threshold)) {
        if (controller->verbosity == 3) writeLine("(debug) single legal move, terminating");
        terminateSearch();
    }
    if (!terminated.load() && (rootState == CheckmateState || rootState == StalemateState)) {
        if (controller->verbosity == 3)
            writeLinef("(debug) terminating due to checkmate or statemate, state=%d", rootState);
        terminateSearch();
        // Ends the caller's loop of passes. rootState is not 0 here, which lets the caller tell
        // this apart from a line that ran out of moves.
        passEndedLine = true;
        return score;
    }

    updatePollInterval(pondering, st.nodes, st.elapsed);
    // Comes after updatePollInterval, so that a short clock has the last word.
    if (shortOfTime(elapsedMs)) pollInterval = std::min(pollInterval.load(), ShortPollInterval);

    if (!stopped()) {
        if (checkTime(b, iteration)) {
            stop.store(1);
            if (controller->verbosity == 3) writeLine("(debug) time up");
        }
        if (controller->terminateFunction && controller->terminateFunction(statistics)) {
            if (controller->verbosity == 3) writeLine("(debug) terminating due to program or user input");
            terminateSearch();
        }
    }

    // A repeated pass that gives the same score, move and bound is not posted twice.
    if (!(research && score == lastPassScore && n.bestMove == lastPassBest && bound == lastPassBound))
        postBestMove(rootBoard, n.bestMove, score <= alpha, score >= beta, score < beta);
    lastPassScore = score;
    lastPassBound = bound;
    lastPassBest = n.bestMove;
    return score;
}

// Replays the root line on priv, writing each move to st.pv and its text to st.pvText. priv must
// be at the root position on entry and is brought back there at the end.
void RootSearch::buildPrincipalVariation(Board& priv) {
    Statistics& st = *statistics;
    NodeInfo& n = nodeStack[0];
    const bool uci = controller->uciMode != 0;
    char text[StatisticsPvTextSize];
    int textLength = 0;
    text[0] = '\0';
    Move made[MaxPly];
    BoardState states[MaxPly];
    int count = 0;
    int madeCount = 0;
    int occurrences = 0;
    bool ended = false;

    auto append = [&](Move m) {
        char buf[16];
        if (uci)
            moveToCoordinates(m, buf);
        else
            moveToSan(priv, m, buf);
        const int len = int(std::strlen(buf));
        // Room is needed for the move, a space and the terminator. On failure the move is not
        // stored either, so the text and the move list stay in step.
        if (textLength + len + 1 > StatisticsPvTextSize - 1) return false;
        std::memcpy(text + textLength, buf, len);
        textLength += len;
        text[textLength++] = ' ';
        text[textLength] = '\0';
        return true;
    };

    // Plays a move of the line on priv; false when the line ends there.
    auto play = [&](Move m) {
        // The text is made before the move is played, because SAN depends on the position the move
        // starts from.
        if (!legalStoredMove(priv, m) || !append(m)) return false;
        st.pv[count++] = m;
        priv.saveState(states[madeCount]);
        priv.doMove(m);
        made[madeCount++] = m;
        occurrences = priv.repetitionCount(2);
        // A drawing move is still shown, as it was added above, but nothing follows it.
        if (occurrences >= 2 || priv.halfMoveCounter > 99 ||
            (bothSidesAtMostTwoMinors(priv) && (materialDraw(priv) || endgameDraw(priv)))) {
            ended = true;
            return false;
        }
        return true;
    };

    const int length = intMin(n.pvLength, StatisticsPvLength - 1);
    for (int i = 0; i < length && !ended; ++i)
        if (!play(n.pv[i])) ended = true;

    // A line cut short by a table hit inside the search (a later MultiPV line meets the
    // positions the earlier lines searched) goes on with the table's moves, as far as the
    // depth of the iteration, so that every line shows its own continuation.
    const int wanted = intMin(intMax(2, iteration + 1), StatisticsPvLength - 1);
    // At iteration 5 the line is filled up to six moves, and at iteration 0 up to two. An empty
    // line is not extended.
    while (!ended && count > 0 && count < wanted && controller->hashEnabled) {
        HashEntry e;
        int found;
        const uint64_t key = repetitionHashKey(priv, intMin(occurrences, 2));
        {
            // The entry is copied to e under the lock, which is released before the move is
            // played. Learned positions are asked only after a miss.
            HashLockGuard guard(key);
            found = probeHash(key, iteration, count, e);
            if (found == HashMiss && positionLearningProbeHook && options.learning.position_learning &&
                positionLearningProbeHook(priv, key, e))
                found = HashUsable;
        }
        // play tests legality, so an unsuitable table move just ends the line.
        if (found == HashMiss || !play(e.bestMove(priv))) break;
    }
    st.pv[count] = NullMove;
    std::memcpy(st.pvText, text, textLength + 1);

    // Undone last move first, each with the state saved just before it was made.
    for (int i = madeCount - 1; i >= 0; --i) priv.undoMove(made[i], states[i]);
}

// Records a move that beat alpha and returns 1 on a cutoff, 0 otherwise. line, when given, points
// to the node stack that holds the move's continuation; otherwise the root's own stack is used.
int RootSearch::updateBestRootMove(const Board& b, NodeInfo& node, Move m, int score, const NodeInfo* line) {
    storeMoveRelaxed(node.bestMove, m);
    node.score = score;
    updateKillers(killerBlock, 0, m);
    if (score < node.beta) {
        node.alpha = score;
        node.pv[0] = m;
        const NodeInfo& child = line ? line[1] : nodeStack[1];
        const int length = intMin(intMax(child.pvLength, 0), MaxPly - 1);
        // Variations are indexed by ply, so the child's moves start at 1 and keep their places. A
        // child length of 3 makes a line of 4.
        for (int i = 1; i <= length; ++i) node.pv[i] = child.pv[i];
        node.pvLength = length + 1;
        return 0;
    }
    node.pv[0] = m;
    node.pvLength = 1;
    // The count ends the move loop in searchPass. Alpha stays as it was, and the line is cut to
    // the move alone.
    ++node.cutoffs;
    if (controller->uciMode) {
        char text[32];
        uciScoreText(score, text, sizeof text);
        writeLinef("info score %s lowerbound", text);
    }
    return 1;
}

int RootSearch::postBestMove(const Board& b, Move m, int failLow, int failHigh, int belowBeta) {
    // Nothing is posted once the search has been terminated.
    if (terminated.load()) return 0;
    Statistics& st = *statistics;
    char san[16] = "";
    if (!m.isNull()) {
        Board copy = b;
        moveToSan(copy, m, san);
    }
    st.belowBeta = belowBeta;
    char scoreText[32];
    displayScoreText(st.displayScore, scoreText, sizeof scoreText);
    if (controller->verbosity == 1) {
        // Two dashes stand for a pass that failed low, and an exclamation mark after the move for
        // one that failed high.
        std::string moveCol = failLow ? " --" : (m.isNull() ? "" : std::string(san) + (failHigh ? "!" : ""));
        writeLinef("%d\t%.2f\t%s\t%s\t%" PRIu64, st.depth.load(), double(st.elapsed.load()) / 100.0,
                   moveCol.c_str(), scoreText, uint64_t(st.nodes));
    }
    // While pondering outside UCI the table line above still appears, but the post function is not
    // called.
    if (pondering && !controller->uciMode) return 0;
    if (controller->postFunction) return controller->postFunction(statistics, controller);
    return 0;
}

void RootSearch::endPonder() {
    // Cleared first, because postBestMove would otherwise return before reaching the post
    // function.
    pondering = 0;
    postBestMove(rootBoard, getBestMove(), 0, 0, 0);
}

void RootSearch::printSearchStatistics() {
    const Statistics& st = *statistics;
    const uint64_t nodes = st.nodes, qnodes = st.quiescenceNodes;
    char line[256];
    if (st.elapsed > 0) {
        // Thousands of nodes per second from hundredths of a second: 3,000,000 nodes in 200
        // hundredths give 1500, printed as 1.50M.
        const double r = double(nodes) * 100.0 / double(st.elapsed.load()) / 1000.0;
        if (r >= 1000.0)
            std::snprintf(line, sizeof line, "%.2fM nodes/second.", r / 1000.0);
        else
            std::snprintf(line, sizeof line, "%.2fk nodes/second.", r);
        writeLine(line);
    }
    // quiesce adds its nodes to both counters, so the regular ones are the difference.
    writeLinef("%" PRIu64 " regular nodes, %" PRIu64 " quiescence nodes.", nodes - qnodes, qnodes);
    const uint64_t probes = st.hashProbes, hits = st.hashHits;
    if (probes != 0)
        writeLinef("%" PRIu64 " searches of hash table, %" PRIu64 " successful (%d percent).", probes, hits,
                   roundedPercent(hits, probes));
    else
        writeLinef("%" PRIu64 " searches of hash table, %" PRIu64 " successful", probes, hits);
    writeLinef("%" PRIu64 " hash entries inserted, %" PRIu64 " entries replaced, %" PRIu64 " inserts failed.",
               uint64_t(st.hashInserts), uint64_t(st.hashReplaces), uint64_t(st.hashInsertFails));
    writeLinef("null cutoffs: %" PRIu64 " (%d%%)", uint64_t(st.nullCutoffs), roundedPercent(st.nullCutoffs, nodes));
    writeLinef("pruning: %" PRIu64 " moves (futility), %" PRIu64 " nodes razored", uint64_t(st.futilityPrunes),
               uint64_t(st.razorings));
    writeLinef("extensions: %" PRIu64 " check, %" PRIu64 " recapture, %" PRIu64 " pawn, ",
               uint64_t(st.checkExtensions), uint64_t(st.recaptureExtensions), uint64_t(st.pawnExtensions));
    writeLinef("            %" PRIu64 " threat, %" PRIu64 " forced move.", uint64_t(st.threatExtensions),
               uint64_t(st.forcedExtensions));
    writeLinef("%d tablebase probes, %d tablebase hits", st.tbProbes.load(), st.tbHits.load());
    writeLinef("%" PRIu64 " splits, average thread usage=%.2f", uint64_t(st.splits), averageThreadUsage(st));
    writeLinef("position hash hit rate = %d%%", hitRate(evalCounters.evalCacheHits, evalCounters.evalCacheProbes));
    writeLinef("pawn hash hit rate     = %d%%", hitRate(evalCounters.pawnHashHits, evalCounters.pawnHashProbes));
    writeLinef("king/pawn hash hit rate= %d%%",
               hitRate(evalCounters.kingPawnHashHits, evalCounters.kingPawnHashProbes));
    writeLinef("king cover hash hit rate= %d%%",
               hitRate(evalCounters.kingCoverHashHits, evalCounters.kingCoverHashProbes));
    if (evalCounters.lazyCutoffs > 0)
        writeLinef("lazy cutoff in eval    = %d%%", hitRate(evalCounters.lazyCutoffs, evalCounters.lazyTests));
    std::fflush(stdout);
}
