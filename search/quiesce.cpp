// Quiescence search: the entry with its draw tests, the body out of check and the body in check.

#include "board/movegen.h"
#include "board/see.h"
#include "eval/draw.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "search/draws.h"
#include "search/node.h"
#include "search/search.h"
#include "search/statistics.h"
#include "settings/settings.h"

namespace {

constexpr int MaterialMargin = 320;
constexpr int DeltaMargin = 80;
constexpr int QuietCheckLevel = 9;

// Value a capture or promotion may win at face value.
inline int faceGain(Move m) {
    // A promotion adds the new piece's value less 64 for the pawn that goes; a capturing promotion
    // counts both gains.
    int v = pieceValues[m.captured()];
    if (m.kind() == PromotionMove) v += pieceValues[m.promotion()] - 64;
    return v;
}

// Remembers a best move of the position; the stored evaluation stays only when it is this position's.
inline void rememberMove(EvalCacheEntry& e, uint64_t hash, Move m) {
    // An entry has one key for both move and score. Taking it over for another position without
    // this line would pass the old position's evaluation off as the new one's.
    if (e.key != hash) e.score = InvalidScore;
    e.key = hash;
    e.move = m;
}

}  // namespace

// Pushes a node, tests for draws and hands over to the body for in check or out of check. Scores
// are from the side to move, so callers negate them. IllegalScore means the move leading here left
// its own king attacked; the caller sees it negated and skips that move. Each return puts
// currentNodePtr back to the parent.
int Search::quiesce(int alpha, int beta, int ply, int depth) {
    NodeInfo* parent = currentNodePtr;
    NodeInfo& n = *++currentNodePtr;
    n.score = alpha;
    n.alpha = alpha;
    n.childBeta = beta;
    n.beta = beta;
    n.flags = 0;
    n.bestMove = NullMove;
    n.pvLength = 0;

    Statistics& st = tally();
    ++st.nodes;
    ++st.quiescenceNodes;
    ++pollNodes;   // added to the shared poll count by the node search

    Board& b = board;
    int result;
    // At the ply limit the position is only evaluated, which keeps the recursion from pushing
    // further nodes.
    if (ply >= MaxPly - 1) {
        result = evaluateWithDraws(b, ply);
        n.score = result;
        currentNodePtr = parent;
        return result;
    }

    bool draw = false;
    if (b.halfMoveCounter >= 2) {
        // In the first two plies a position must have occurred twice before to count as a draw;
        // deeper down one earlier occurrence is enough.
        const int needed = ply <= 2 ? 2 : 1;
        draw = b.repetitionCount(needed) >= needed;
    }
    if (!draw && b.halfMoveCounter >= 100) {
        // The check state has to be settled first, because fiftyMoveDraw must tell a mate on the
        // hundredth half-move from a draw.
        b.checkStatusAfterMove(parent->lastMove);
        draw = fiftyMoveDraw(b);
    }
    if (!draw && bothSidesAtMostTwoMinors(b)) draw = materialDraw(b) || endgameDraw(b);
    if (draw) {
        n.flags |= TerminalFlag;
        result = drawScore(b);
        n.score = result;
        currentNodePtr = parent;
        return result;
    }

    // In check, legality is tested at once. Out of check the test is put off: the early returns
    // make it themselves, and otherwise the capture list shows an illegal position by containing a
    // king capture.
    if (b.checkStatusAfterMove(parent->lastMove) == InCheck)
        result = b.wasLegal(parent->lastMove) ? quiesceCheck(ply, depth) : IllegalScore;
    else
        result = quiesceNoCheck(ply, depth);
    currentNodePtr = parent;
    return result;
}

int Search::quiesceNoCheck(int ply, int depth) {
    NodeInfo& n = *currentNodePtr;
    const Move lastMove = (currentNodePtr - 1)->lastMove;
    Board& b = board;
    RootSearch& rs = *root;

    // Material alone decides when it is far above beta: with beta 10, a balance of 331 exceeds 330
    // and is returned without an evaluation.
    const int m = materialScoreToMove(b);
    if (m > n.beta + MaterialMargin) {
        if (depth < 0 && !b.wasLegal(lastMove)) return IllegalScore;
        return m;
    }

    EvalCacheEntry& e = evalCacheEntry(b.hash);
    int s;
    int k = InvalidScore;
    if (b.material[White].level() == 0 && b.material[Black].level() == 0) k = kpkScore(b);
    // evaluate returns its result without the material balance, so the window is shifted down by m
    // going in and m is added to what comes out. A valid kpkScore replaces the sum altogether.
    if (k != InvalidScore)
        s = k;
    else
        s = evaluate(b, caches, n.alpha - m, n.beta - m, &e) + m;

    if (s > n.alpha) {
        if (s >= n.beta) {
            if (depth < 0 && !b.wasLegal(lastMove)) return IllegalScore;
            return s;
        }
        n.alpha = s;
    }
    n.score = n.alpha;
    // This is alpha after standing pat, so a later n.alpha != a0 means that a move raised it, not
    // the evaluation.
    const int a0 = n.alpha;

    // The cache slot may hold another position's move, so the key is compared and the move must
    // also be playable here.
    Move c = e.key == b.hash ? e.move : NullMove;
    if (!c.isNull() && !playableStoredMove(b, c)) c = NullMove;
    BoardState saved;
    b.saveState(saved);

    // Applies a child's result; true ends the search of this node.
    auto update = [&](Move mv, int r) {
        // The mover's king could be taken after this move, so it does not count. On a cutoff alpha
        // is left alone and only the score rises. A score of 9999 - ply is mate by this very move,
        // which no other move can beat, so the node ends there too.
        if (r == -IllegalScore) return false;
        if (r > n.alpha) {
            n.score = r;
            n.bestMove = mv;
            if (r >= n.beta) return true;
            n.alpha = r;
            if (r >= 9999 - ply) return true;
        }
        return false;
    };
    auto searchChild = [&](Move mv) {
        n.lastMove = mv;
        b.doMove(mv);
        const int r = -quiesce(-n.beta, -n.alpha, ply + 1, depth - 1);
        b.undoMove(mv, saved);
        return r;
    };

    bool done = false;
    if (!c.isNull()) {
        if (c.captured() == King) return IllegalScore;
        done = update(c, searchChild(c));
    }

    if (!done) {
        Move_Generator gen(b, &rs.killerBlock, ply, NullMove);
        Move* list = n.moveList;
        const int count = gen.generateCaptures(list, MaxMoveList);
        tally().moveCount += count;

        int keys[MaxMoveList];
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const Move mv = list[i];
            int key;
            // A king capture proves the previous move illegal. It is left as the only entry, and
            // the search loop below turns it into IllegalScore.
            if (mv.captured() == King) {
                list[0] = mv;
                kept = 1;
                break;
            }
            if (mv.captured() != 0) {
                const int v = faceGain(mv);
                // Captures that cannot lift the score to alpha even with the margin are dropped:
                // with s = -200 and alpha = 0, the face gain must be at least 120.
                if (v + s + DeltaMargin < n.alpha) continue;
                // If the gain exceeds the capturing piece's own value, losing that piece still
                // leaves a profit and the exchange need not be worked out. Otherwise see decides,
                // and losing exchanges are dropped.
                const int g = v - pieceValues[typeOf(b.contents[mv.from()])];
                if (g > 0) {
                    key = mv.captured() + g;
                } else {
                    const int x = see(b, mv);
                    if (x < 0 || x + s + DeltaMargin < n.alpha) continue;
                    key = mv.captured() + x;
                }
            } else if (mv.kind() == PromotionMove) {
                key = pieceValues[mv.promotion()] - 64;
                if (pieceValues[mv.promotion()] + s + DeltaMargin < n.alpha) continue;
            } else {
                continue;
            }
            list[kept] = mv;
            keys[kept] = key;
            ++kept;
        }

        // Highest key first; equal keys keep the generator's order, since only a strictly smaller
        // key is swapped back.
        if (kept > 1 && list[0].captured() != King) {
            bool swapped = true;
            while (swapped) {
                swapped = false;
                for (int i = 0; i + 1 < kept; ++i) {
                    if (keys[i] < keys[i + 1]) {
                        std::swap(keys[i], keys[i + 1]);
                        std::swap(list[i], list[i + 1]);
                        swapped = true;
                    }
                }
            }
        }

        for (int i = 0; i < kept && !done; ++i) {
            const Move mv = list[i];
            if (mv.sameMove(c)) continue;
            if (mv.captured() == King) {
                // Kept in the cache so that a later visit can meet it as the stored move and
                // return before generating anything.
                rememberMove(e, b.hash, mv);
                return IllegalScore;
            }
            // Alpha has risen since the list was filtered, so the margins are tested again against
            // the new value.
            if (n.alpha != a0) {
                const int v = faceGain(mv);
                if (v + s + DeltaMargin < n.alpha) continue;
                if (mv.captured() != 0 && v - pieceValues[mv.piece()] <= 0 && see(b, mv) + s + DeltaMargin < n.alpha)
                    continue;
            }
            done = update(mv, searchChild(mv));
        }
    }

    // Checks are tried only when no move has raised alpha and the side to move has enough
    // material. The option sets how many plies deep: 1 allows them at depth 0 only, 2 also at
    // depth -1.
    if (!done && n.score < n.beta && n.alpha == a0 && b.material[b.side].clampedLevel() >= QuietCheckLevel &&
        depth >= 1 - options.search.checks_in_qsearch) {
        Move_Generator gen(b, &rs.killerBlock, ply, NullMove);
        Move* list = n.moveList;
        const int count = gen.generateChecks(list, MaxMoveList);
        for (int i = 0; i < count && !done; ++i) {
            const Move mv = list[i];
            if (mv.sameMove(c)) continue;
            done = update(mv, searchChild(mv));
        }
    }

    if (!n.bestMove.isNull()) rememberMove(e, b.hash, n.bestMove);
    // Only a score inside the window, raised by a move, gives a line worth keeping.
    if (n.alpha != a0 && n.score < n.beta) updatePV(n.bestMove, ply);
    return n.score;
}

// There is no standing pat in check: the evasions are all searched until one cuts off or mates.
// Illegal ones are found by the child's IllegalScore and are not counted.
int Search::quiesceCheck(int ply, int depth) {
    NodeInfo& n = *currentNodePtr;
    Board& b = board;
    const int a0 = n.alpha;
    EvalCacheEntry& e = evalCacheEntry(b.hash);
    Move h = e.key == b.hash ? e.move : NullMove;
    if (!h.isNull() && !playableStoredMove(b, h)) h = NullMove;

    Move_Generator gen(b, &root->killerBlock, ply, h);
    BoardState saved;
    b.saveState(saved);
    n.movesSearched = 0;

    for (;;) {
        const Move mv = gen.nextEvasion();
        if (mv.isNull()) break;
        if (mv.hasFlag(UsedFlag)) continue;
        if (mv.captured() == King) return IllegalScore;
        n.lastMove = mv;
        b.doMove(mv);
        const int r = -quiesce(-n.beta, -n.alpha, ply + 1, depth - 1);
        b.undoMove(mv, saved);
        if (r == -IllegalScore) continue;
        ++n.movesSearched;
        if (r > n.alpha) {
            n.score = r;
            n.bestMove = mv;
            if (r >= n.beta) break;
            n.alpha = r;
            if (r >= 9999 - ply) break;
        }
    }

    if (!n.bestMove.isNull()) {
        e.key = b.hash;
        e.move = n.bestMove;
        // No evaluation was made in this body, so the entry is marked as holding a move only.
        e.score = InvalidScore;
    }
    if (n.score < n.beta) {
        // No evasion was legal, so this is checkmate. Adding ply makes a later mate less bad for
        // the mated side, and TerminalFlag tells the root that the score needs no second search.
        if (n.movesSearched == 0) {
            n.flags |= TerminalFlag;
            n.score = ply - Mate;
            if (n.score > n.alpha) n.alpha = n.score;
        }
        if (n.alpha != a0) {
            if (n.bestMove.isNull())
                n.pvLength = 0;
            else
                updatePV(n.bestMove, ply);
        }
    }
    return n.score;
}
