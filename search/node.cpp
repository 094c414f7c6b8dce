// The alpha-beta search of every node below the root and its move loop.

#include "search/node.h"

#include "board/movegen.h"
#include "eval/draw.h"
#include "eval/evaltables.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "search/controller.h"
#include "search/draws.h"
#include "search/output.h"
#include "search/search.h"
#include "search/statistics.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "settings/settings.h"
#include "tablebase/tablebase.h"

int extLimit(int iteration) {
    // Gives the ply beyond which extensions are halved: 16 at iteration 8, 21 at iteration 11, 73
    // at iteration 63. This keeps extended lines from growing without end.
    if (iteration <= 10) return 2 * iteration;
    if (iteration <= 63) return iteration + 10;
    return 255;
}

namespace {

// Vacating `from` uncovers an attack of the mover's slider on the enemy king (any line through it).
int discoveredCheck(const Board& b, Move m, Square king) {
    // Without a common line between the start square and the king, leaving that square can uncover
    // nothing.
    if (directionTable[m.from()][king] == 0) return 0;
    const Color s = b.side;
    return b.exposesKing(oppositeColor(s), pieceCode(m.piece(), s), m.from(), m.to()) ? 1 : 0;
}

bool onDiagonal(Square a, Square b) {
    // Squares run eight to a rank, so steps of 7 and 9 are diagonal, while 1 and 8 follow rank and
    // file.
    const int d = directionTable[a][b];
    return d == 7 || d == -7 || d == 9 || d == -9;
}

bool onRankOrFile(Square a, Square b) {
    const int d = directionTable[a][b];
    return d == 1 || d == -1 || d == 8 || d == -8;
}

}  // namespace

// Answers before the move is made: 0 for no check, 1 for a certain check, 2 for undecided.
// moveLoop settles a 2 by asking the board after doMove.
int givesCheckPretest(const Board& b, Move m) {
    const Color s = b.side;
    const Square king = b.kingSquares[oppositeColor(s)];
    if (king == InvalidSquare) return 0;
    const Square t = m.to();
    switch (m.piece()) {
    case Pawn:
        if (m.kind() == PromotionMove) return 2;
        // Looks from the king outward: the squares from which a pawn of the moving side would
        // attack it.
        if (pawnAttacks[king][s].isSet(t)) return 1;
        // Two pawns leave their squares, more than the single-square discovery test covers.
        if (m.kind() == EnPassantMove) return 2;
        return discoveredCheck(b, m, king);
    case Knight:
        if (knightAttacks[t].isSet(king)) return 1;
        return discoveredCheck(b, m, king);
    case Bishop:
        if (onDiagonal(t, king) && b.clearPath(t, king)) return 1;
        return discoveredCheck(b, m, king);
    case Rook:
        if (onRankOrFile(t, king) && b.clearPath(t, king)) return 1;
        return discoveredCheck(b, m, king);
    case Queen:
        if (directionTable[t][king] != 0 && b.clearPath(t, king)) return 1;
        return discoveredCheck(b, m, king);
    case King:
        // The rook moves too and may be the piece that gives check.
        if (m.isCastle()) return 2;
        if (kingAttacks[t].isSet(king)) return 1;
        return discoveredCheck(b, m, king);
    default:
        return 2;
    }
}

bool fiftyMoveDraw(Board& b) {
    if (b.halfMoveCounter < 100) return false;
    // Mate on the hundredth half-move goes before the draw. In check, the draw therefore stands
    // only if some evasion exists; with none this returns false and the node is later scored as
    // mate.
    if (b.checkStatus() != InCheck) return true;
    Move_Generator gen(b, nullptr, 1, NullMove);
    Move evasions[MaxMoves];
    return gen.generateEvasions(evasions, MaxMoves) > 0;
}

bool playableStoredMove(const Board& b, Move m) {
    // A stored move may come from another position with the same key, so it must fit this board
    // before it is used.
    return !m.isNull() && isPseudoLegalMove(b, m);
}

bool legalStoredMove(Board& b, Move m) {
    if (!playableStoredMove(b, m)) return false;
    // Read before doMove passes the turn; the king tested afterwards is that of the side that
    // moved.
    const Color mover = b.side;
    BoardState saved;
    b.saveState(saved);
    b.doMove(m);
    const bool legal = !b.anyAttacks(b.kingSquares[mover], oppositeColor(mover));
    b.undoMove(m, saved);
    return legal;
}

int Search::nodeStaticEval(NodeInfo& node) {
    // InvalidScore marks a value not yet computed. searchNode resets it on each visit, so the
    // costly evaluation runs at most once per visit, and only if pruning asks for it.
    if (node.staticEval != InvalidScore) return node.staticEval;
    Board& b = board;
    int v;
    if (isStaticDraw(b)) {
        v = drawScore(b);
    } else {
        v = kpkScore(b);
        // The full window makes the value independent of the node's alpha and beta, so it can be
        // kept and reused.
        if (v == InvalidScore) v = materialScoreToMove(b) + evaluate(b, caches, -10000, 10000, &evalCacheEntry(b.hash));
    }
    node.staticEval = v;
    return v;
}

// Takes ply, depth and window from the current node record and returns the score for the side to
// move. Cheap ways to finish come first: draws, table, tablebases, then a null move; only after
// these are moves searched. IllegalScore means that the move leading here was illegal, and the
// parent then skips it.
int Search::searchNode() {
    NodeInfo& n = *currentNodePtr;
    const NodeInfo& parent = *(currentNodePtr - 1);
    RootSearch& rs = *root;
    Statistics& st = tally();
    Board& b = board;
    const int p = n.ply;
    const int d = n.depth;
    // The original alpha is kept because n.alpha rises during the loop; the end of the node needs
    // it to tell which kind of bound was found.
    const int alpha0 = n.alpha;
    const int beta = n.beta;

    // Poll the input and the clock every pollInterval nodes, on whichever thread gets there. Each thread
    // adds its nodes to the shared count in small batches.
    if (++pollNodes >= PollBatch) {
        // A separate load and store may lose another thread's batch, which only delays the next
        // poll a little.
        const int c = rs.pollCounter.load(std::memory_order_relaxed) + pollNodes;
        pollNodes = 0;
        if (++pollBatches >= FoldEvery) foldCounters();
        if (c >= pollInterval.load()) {
            rs.pollCounter.store(0, std::memory_order_relaxed);
            if (rs.checkTime(b, rs.iteration)) {
                stop.store(1, std::memory_order_relaxed);
                if (controller->verbosity == 3) writeLine("(debug) terminating, time up");
                rs.terminateSearch();
            }
        } else {
            rs.pollCounter.store(c, std::memory_order_relaxed);
        }
    }

    ++st.nodes;
    // After a stop the returned value means nothing; callers test stopped() before using a score.
    if (stopped()) return n.alpha;
    // The record at the last ply has no room for children, so the position is evaluated on the
    // spot.
    if (p >= MaxPly - 1) return evaluateWithDraws(b, p);
    // The table entry is fetched while the draw tests run; the table's lock is then held only briefly.
    if (controller->hashEnabled) prefetchHash(repetitionHashKey(b, 0));

    // Draws: repetition against the ply, fifty moves, material.
    int repetitions = 0;
    bool draw = false;
    if (b.halfMoveCounter >= 2) {
        const int needed = p <= 2 ? 2 : 1;
        repetitions = b.repetitionCount(needed);
        if (repetitions >= needed) draw = true;
    }
    if (!draw && b.halfMoveCounter >= 100) draw = fiftyMoveDraw(b);
    if (!draw && bothSidesAtMostTwoMinors(b)) draw = materialDraw(b) || endgameDraw(b);
    if (draw) {
        const int s = drawScore(b);
        // A score inside the parent's negated window will make the parent copy this node's line,
        // so a stale one must be emptied. With a parent window of 20 to 50, a score of -30 becomes
        // 30 there and raises alpha.
        if (-parent.beta < s && s < -parent.alpha) {
            n.pv[p] = NullMove;
            n.pvLength = 0;
        }
        // Tells the parent that the score does not depend on the window, so it need not search
        // again with a wider one.
        n.flags |= TerminalFlag;
        return s;
    }
    // The count selects the hash key: a position that has already occurred is closer to a draw and
    // must not share scores with a fresh one.
    if (repetitions > 1) repetitions = 1;

    const int men = b.material[White].men() + b.material[Black].men();
    // Probing stops at a ply that grows with the iteration: at iteration 8 it is max(1, 6) + 2 =
    // 8.
    const bool tablebaseRange = options.search.use_tablebases && men <= tablebaseMen &&
                                p <= intMax(1, 3 * rs.iteration / 4) + 2;

    // Transposition table.
    Move hashMove = NullMove;
    if (controller->hashEnabled) {
        HashEntry e;
        int found;
        const uint64_t key = repetitionHashKey(b, repetitions);
        {
            // The inner block copies the entry and lets go of the lock before the entry is
            // examined.
            HashLockGuard guard(key);
            found = probeHash(key, d, p, e);
            if (found == HashMiss && positionLearningProbeHook && options.learning.position_learning &&
                positionLearningProbeHook(b, key, e))
                found = HashUsable;
        }
        ++st.hashProbes;
        if (found != HashMiss) {
            ++st.hashHits;
            enum { MoveOnly, Exact, Cut } use = MoveOnly;
            if (found == HashUsable) {
                // An exact score fits any window, a bound only if it lies outside on its own side.
                // With beta 30, a lower bound of 45 cuts, but one of 10 yields just its move.
                const int s = e.score();
                if (e.type() == ExactBound) use = Exact;
                else if (e.type() == LowerBound && s >= beta) use = Cut;
                else if (e.type() == UpperBound && s <= alpha0) use = Cut;
            }
            // Three cases take only the move: a verification search has to search for itself, the
            // tablebase range accepts scores only from tablebase entries, and an open window needs
            // entries from open-window nodes.
            if ((n.flags & VerifyFlag) || (tablebaseRange && d != TablebaseDepth) ||
                (alpha0 + 1 < beta && !e.isPvEntry()))
                use = MoveOnly;
            if (use == Exact) {
                const int s = e.score();
                if (-parent.beta < s && s < -parent.alpha) {
                    const Move m = e.bestMove(b);
                    n.pv[p] = m;
                    n.pvLength = playableStoredMove(b, m) ? 1 : 0;
                }
                n.flags |= TerminalFlag;
                return s;
            }
            // Returned without TerminalFlag, because a bound does not hold for every window and
            // the parent may have to search again.
            if (use == Cut) return e.score();
            const Move m = e.bestMove(b);
            if (playableStoredMove(b, m)) {
                hashMove = m;
                b.checkState = e.inCheck() ? InCheck : NoCheck;
            }
        }
    }

    // Tablebases (none are found while tablebaseMen is 0).
    if (tablebaseRange && repetitions == 0) {
        ++st.tbProbes;
        int s;
        if (probeTablebase(b, s, p)) {
            ++st.tbHits;
            if (controller->hashEnabled) {
                // Stored with TablebaseDepth, the mark by which a later visit within the tablebase
                // range accepts the score.
                HashEntry e(repetitionHashKey(b, 0), TablebaseDepth, controller->age, ExactBound,
                            b.checkStatus() == InCheck, scoreToHash(s, p), 1, NullMove);
                HashLockGuard guard(e.key);
                storeHash(e, &st);
            }
            n.score = s;
            if (n.alpha < s && s < beta) {
                n.pv[p] = NullMove;
                n.pvLength = 0;
            }
            n.flags |= TerminalFlag;
            return s;
        }
    }

    const bool inCheck = b.checkStatusAfterMove(parent.lastMove) == InCheck;
    // These fields belong to one visit; internal deepening enters the same record a second time
    // and must not inherit them.
    n.staticEval = InvalidScore;
    n.prunedCount = 0;
    n.splitPoint = nullptr;
    n.helperCount = 0;
    n.nullThreats = 0;

    // Null move with verification.
    const int pieces = b.material[b.side].pieceCount();
    // Passing is not tried in check, with an open window, twice in a row or inside a verification
    // or deepening search. The counter limit of 98 keeps the pass from reaching the fifty-move
    // draw. Few pieces make zugzwang likely, so at least two are wanted below depth 24 and one
    // from there on.
    if (rs.nullReduction != 0 && !inCheck && beta == alpha0 + 1 && !(n.flags & (IidFlag | VerifyFlag)) &&
        !parent.lastMove.isNull() && b.halfMoveCounter <= 98 && pieces >= (d < 24 ? 2 : 1)) {
        n.lastMove = NullMove;
        BoardState saved;
        b.saveState(saved);
        const int savedSide = b.side;
        b.checkState = CheckUnknown;
        b.halfMoveCounter += 1;
        // The en passant right lapses with the pass, and the hash has to change with it.
        if (b.enPassant != InvalidSquare) {
            b.hash ^= enPassantKeys[b.enPassant] ^ enPassantKeys[0];
            b.enPassant = InvalidSquare;
        }
        b.side = oppositeColor(b.side);
        // The lowest bit of the hash holds the side to move, set for Black.
        b.hash = b.side == Black ? (b.hash | 1) : (b.hash & ~uint64_t(1));
        b.pushKey(b.hash);

        // A null search gives up one ply plus the reduction, and one ply more at greater depth.
        // With a reduction of 24 and two pieces, depth 60 leaves 12, while depth 30 leaves -6 and
        // goes to quiesce.
        int nd = d - rs.nullReduction - 12;
        if (d >= 84 || (d >= 48 && pieces >= 2)) nd = d - rs.nullReduction - 24;
        int s = nd < 0 ? -quiesce(-beta, -alpha0, p + 1, 0) : -search(-beta, -alpha0, p + 1, nd, 0);

        // The pass was made by hand and not by doMove, so each changed field is put back here
        // before anything else uses the board.
        b.popKey();
        b.side = savedSide;
        b.hash = saved.hash;
        b.enPassant = saved.enPassant;
        b.halfMoveCounter = saved.halfMoveCounter;
        b.checkState = saved.checkState;
        b.castle[0] = saved.castle[0];
        b.castle[1] = saved.castle[1];

        if (stopped()) {
            n.score = n.alpha;
            return n.score;
        }
        if (s >= beta) {
            // With two pieces or fewer the cutoff must be confirmed by a real search for the same
            // side, hence no negation. If it falls below beta, the node is searched normally.
            if (pieces <= 2) {
                const int v = nd < 0 ? quiesce(alpha0, beta, p + 1, 0) : search(alpha0, beta, p + 1, nd, VerifyFlag);
                if (v == IllegalScore) return v;
                s = v;
            }
            if (s >= beta) {
                ++st.nullCutoffs;
                return s;
            }
        }
        // Being mated after a pass shows a threat; moveExtension then lengthens the moves of this
        // node.
        if (s <= -MateScoreBound) n.nullThreats += 1;
    }

    // Internal iterative deepening when the table gave no move.
    if (hashMove.isNull() && d >= 48) {
        const int a0 = n.alpha;
        n.flags |= IidFlag;
        n.movesSearched = 0;
        // A shallower search of this same record finds a first move to try: depth 60 gives min(36,
        // 30) = 30.
        n.depth = intMin(d - 24, d / 2);
        const int v = searchNode();
        n.flags &= ~IidFlag;
        n.movesSearched = 0;
        // moveLoop returns at once if cutoffs is non-zero, so a cutoff in the shallow search has
        // to be erased.
        n.cutoffs = 0;
        n.depth = d;
        // The shallow search may have raised alpha; the full search must start from the original
        // window.
        n.score = n.alpha = a0;
        n.childBeta = beta;
        n.helperCount = 0;
        hashMove = n.bestMove;
        NodeInfo& child = *(currentNodePtr + 1);
        // Without this, the child's line from the shallow search could be taken for a continuation
        // of the new one.
        child.pv[p + 1] = NullMove;
        child.pvLength = 0;
        if (v == IllegalScore || (n.flags & TerminalFlag)) return v;
        if (stopped()) {
            n.score = n.alpha;
            return n.alpha;
        }
    }

    {
        Move_Generator gen(b, &rs.killerBlock, p, hashMove);
        n.generator = &gen;
        const int r = moveLoop(n, gen, inCheck, repetitions);
        // Helpers draw moves from gen until they have left: close the split point before gen goes.
        leaveSplitPoint(n);
        n.generator = nullptr;
        if (r == IllegalScore || (n.flags & IllegalFlag)) return IllegalScore;
    }

    // An earlier move may have left a line before another reached beta; a cutoff has none to hand
    // up.
    if (n.score >= beta && n.score > alpha0) n.pvLength = 0;

    // End of node.
    if (stopped()) {
        n.score = n.alpha;
        return n.score;
    }
    // No move was playable. Pruned moves rule this out, because they were skipped and not proved
    // illegal.
    if (n.movesSearched == 0 && n.prunedCount == 0) {
        if (inCheck) {
            // Counting from the ply makes an early mate worse for the mated side: 3 - Mate lies
            // below 5 - Mate, so the opponent prefers the quicker one.
            n.score = p - Mate;
            n.pvLength = 0;
            n.flags |= TerminalFlag;
            return n.score;
        }
        const int s = drawScore(b);
        n.score = s;
        if (-parent.beta < s && s < -parent.alpha) {
            n.pv[p] = NullMove;
            n.pvLength = 0;
        }
        n.flags |= TerminalFlag;
        return s;
    }
    if (n.movesSearched > 0 && n.alpha != alpha0) updateHistory(n, n.bestMove, n.cutoffs, b.side);
    if (controller->hashEnabled && !stopped()) {
        if (n.bestMove.isNull()) n.bestMove = hashMove;
        int type;
        // With a window of 10 to 50, a score of 10 is an upper bound, 50 a lower bound and 30
        // exact. If moves were pruned, 30 is no proven value and is stored without a bound. On a
        // fail low no move proved best, so the table's move is kept.
        if (n.score <= alpha0) {
            type = UpperBound;
            n.bestMove = hashMove;
        } else if (n.score >= beta) {
            type = LowerBound;
        } else {
            type = n.prunedCount == 0 ? ExactBound : NoBound;
        }
        HashEntry e(repetitionHashKey(b, repetitions), d, controller->age, type, b.checkStatus() == InCheck,
                    scoreToHash(n.score, p), beta > alpha0 + 1, n.bestMove);
        HashLockGuard guard(e.key);
        storeHash(e, &st);
    }
    return n.score;
}

// Runs before the move is made and returns a depth change in units of 12 to the ply, or
// PrunedMove. Only the first matching rule of the chain counts, while a threat adds to it. marks
// records the reasons for moveLoop.
int Search::moveExtension(Board& b, Move m, Move below, int gc, NodeInfo& node, int& marks, Statistics& st) {
    const SearchOptions& so = options.search;
    const Color side = b.side;
    const int d = node.depth;
    int ext = 0;
    marks = 0;
    if (so.extensions_forced && m.hasFlag(ForcedFlag)) {
        ext = 12;
        marks = ForcedExtended;
        ++st.forcedExtensions;
    } else if (so.extensions_check && gc == 1) {
        ext = 12;
        marks = CheckExtended;
        ++st.checkExtensions;
    } else if (so.extensions_pawn && m.piece() == Pawn && relativeRank(side, m.to()) == 7) {
        ext = 12;
        marks = PawnExtended;
        ++st.pawnExtensions;
    } else if (so.extensions_recapture && m.captured() != 0 && m.captured() != Pawn && below.captured() != 0 &&
               below.to() == m.to() && pieceValues[m.captured()] == pieceValues[below.captured()] &&
               b.material[side].clampedLevel() >= 7) {
        // Three quarters of a ply, for taking back equal value on the square where the opponent
        // has just captured.
        ext = 9;
        marks = RecaptureExtended;
        ++st.recaptureExtensions;
    }
    if (so.extensions_threat && node.nullThreats > 0) {
        ext += 6;
        marks |= ThreatExtended;
        ++st.threatExtensions;
    }
    if (ext > 0) {
        // A check with a threat makes 12 + 6 = 18, capped at 12; beyond the ply limit it is halved
        // to 9.
        if (node.ply > extLimit(root->iteration)) ext /= 2;
        return intMin(ext, 12);
    }
    // A node in check and a certain check are neither reduced nor pruned.
    if (b.checkStatus() == InCheck || gc == 1) return ext;
    if (d > 36) {
        if (so.late_move_reductions && m.hasFlag(LowHistoryFlag)) {
            bool exempt = false;
            if (m.piece() == Pawn) {
                const int rr = relativeRank(side, m.to());
                const Bitboard enemyPawns = b.pawnBits[oppositeColor(side)];
                // Exempt are pawns reaching the sixth or seventh rank and those that become
                // passed: enemy pawns stood in the way before the move but not after it.
                exempt = rr == 6 || rr == 7 ||
                         (intersects(passedPawnMask[side][m.from()], enemyPawns) &&
                          !intersects(passedPawnMask[side][m.to()], enemyPawns));
            }
            if (!exempt) {
                marks |= Reduced;
                // One ply less; moveLoop repeats the search without the reduction if the score
                // still reaches beta.
                ext = -12;
            }
        }
    } else if (node.movesSearched > 0) {
        // The first move is searched in any case, so the node has a real score. Later ones go if
        // even a margin cannot lift them to alpha: 112 - 300 + 64 = -124 is below an alpha of -50.
        const int margin = d > 24 ? 320 : 112;
        int gain = pieceValues[m.captured()];
        if (m.kind() == PromotionMove) gain += pieceValues[m.promotion()] - 64;
        if (margin + nodeStaticEval(node) + gain < node.alpha) {
            ++st.futilityPrunes;
            ++node.prunedCount;
            return PrunedMove;
        }
    }
    return ext;
}

// Results are left in the node: score, best move, alpha and cutoffs. The return value only
// separates an illegal position from a normal end.
int Search::moveLoop(NodeInfo& n, Move_Generator& gen, bool inCheck, int repetitions) {
    Board& b = board;
    RootSearch& rs = *root;
    Statistics& st = tally();
    const SearchOptions& so = options.search;
    const NodeInfo& parent = *(currentNodePtr - 1);
    const int p = n.ply;
    const int d = n.depth;
    const Color side = b.side;
    const int limit = extLimit(rs.iteration);

    BoardState saved;
    // Saved once, since each undoMove brings the board back to this same state.
    b.saveState(saved);
    const bool splitAllowed = so.ncpus > 1 && !inCheck && d >= minSplitDepth[b.material[side].clampedLevel()];
    bool first = true;
    if (n.cutoffs != 0 || stopped()) return 0;

    for (;;) {
        Move m = inCheck ? gen.nextEvasion() : gen.nextMove();
        if (m.isNull()) break;
        if (m.hasFlag(UsedFlag)) continue;
        // The king can be taken, so the opponent's last move was illegal; the parent undoes it and
        // goes on.
        if (m.captured() == King) return IllegalScore;
        ++st.moveCount;
        // Set before the child runs, which reads it for check detection, the null-move rule and
        // recaptures.
        n.lastMove = m;

        const int gc = givesCheckPretest(b, m);
        int ext = moveExtension(b, m, parent.lastMove, gc, n, n.moveFlags, st);
        if (ext == PrunedMove) continue;

        b.doMove(m);
        // nextMove may leave the mover's king attacked, which shows only once the move is made;
        // evasions skip this test.
        if (!inCheck && !b.wasLegal(m)) {
            b.undoMove(m, saved);
            continue;
        }
        // Promotions, en passant and castling learn only now whether they check, so their
        // extension is added late under the same limits.
        if (gc == 2 && so.extensions_check && b.checkStatus() == InCheck) {
            n.moveFlags |= CheckExtended;
            ++st.checkExtensions;
            ext += 12;
            if (p > limit) ext /= 2;
            ext = intMin(ext, 12);
        }

        const bool leaf = d + ext < 12;
        // Until a move has been searched childBeta is the node's starting bound; afterwards it is
        // alpha + 1, enough to ask whether a move is better at all.
        int s = leaf ? -quiesce(-n.childBeta, -n.alpha, p + 1, 0)
                     : -search(-n.childBeta, -n.alpha, p + 1, d + ext - 12, 0);
        if (s == -IllegalScore) {
            b.undoMove(m, saved);
            continue;
        }
        // A score inside the window came from that narrow test and is only a bound, so the real
        // value needs the full window. A terminal child is exact already.
        if (!first && n.alpha < s && s < n.beta && !((currentNodePtr + 1)->flags & TerminalFlag) && !stopped()) {
            s = leaf ? -quiesce(-n.beta, -n.alpha, p + 1, 0) : -search(-n.beta, -n.alpha, p + 1, d + ext - 12, 0);
        }
        if ((n.moveFlags & Reduced) && s >= n.beta) {
            s = d < 12 ? -quiesce(-n.beta, -n.alpha, p + 1, 0) : -search(-n.beta, -n.alpha, p + 1, d - 12, 0);
        }
        b.undoMove(m, saved);
        // The board is restored first, then the unfinished score is dropped without touching the
        // node.
        if (stopped()) break;

        if (n.movesSearched < MaxMoveList) n.moveList[n.movesSearched] = m;
        ++n.movesSearched;
        first = false;

        if (s > n.alpha && updateBestMove(b, n, n, m, s, p)) break;
        // Close enough to mate to stop even below beta; like the mate scores, the threshold drops
        // by one per ply.
        if (s >= 9999 - p) {
            ++n.cutoffs;
            break;
        }
        n.childBeta = n.alpha + 1;
        // Reached only after a move has been searched, so helpers start with a tested alpha. A
        // true result means that the loop has nothing left to do.
        if (splitAllowed && split(b, n, p, d)) break;
        if (n.cutoffs != 0 || stopped()) break;
    }
    (void)repetitions;
    return 0;
}
