/*
 * Keeps the killer moves and the success and try counts of quiet moves in one block that the
 * search threads share. Search::updateBestMove records a move as soon as it improves a node, and
 * Search::updateHistory counts the moves tried once a node whose alpha rose is finished. Fields
 * are read and written through relaxed atomics, so racing increments may be lost, which shifts a
 * ratio slightly but cannot tear a value. Counts are halved at their limits, so recent results
 * weigh more than old ones.
 */
#include "search/history.h"

#include <atomic>

#include "search/search.h"

namespace {

constexpr int32_t TriesLimit = 32768;
constexpr int32_t PieceHistoryLimit = 32767;
// success grows at every improvement, tries only at node ends: keep it far from overflow.
constexpr int32_t SuccessLimit = 1 << 30;

template <class T>
T loadRelaxed(const T& v) {
    // atomic_ref needs a non-const object, hence the cast; the value is only read.
    return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_relaxed);
}
template <class T>
void storeRelaxed(T& v, T x) {
    std::atomic_ref<T>(v).store(x, std::memory_order_relaxed);
}

// Guards the 64 by 64 tables against moves whose squares lie off the board.
bool validSquares(Move m) { return m.from() >= 0 && m.from() < 64 && m.to() >= 0 && m.to() < 64; }

}  // namespace

bool sameMoveSquares(Move a, Move b) { return a.sameMove(b); }

uint64_t historyRatio(const KillerBlock& block, int side, int from, int to) {
    const HistoryCount& h = block.history[side][from][to];
    int64_t tries = loadRelaxed(h.tries);
    int64_t success = loadRelaxed(h.success);
    // Zero tries would divide by zero, and a negative success would wrap to a huge unsigned
    // number. With 3 successes in 4 tries the result is 3 * 32768 / 4 = 24576, above
    // LowHistoryRatio.
    if (tries <= 0) tries = 1;
    if (success < 0) success = 0;
    return static_cast<uint64_t>(success) * 32768ULL / static_cast<uint64_t>(tries);
}

Move killerAt(const KillerBlock& block, int index) { return loadRelaxed(block.killers[index]); }

void clearKillers(KillerBlock& block) {
    for (Move& k : block.killers) storeRelaxed(k, NullMove);
}

void clearHistory(KillerBlock& block) {
    for (auto& bySide : block.history)
        for (auto& byFrom : bySide)
            for (HistoryCount& h : byFrom) {
                // One success in one try gives an untried move the ratio 32768, so it does not
                // start out as a reduction candidate.
                storeRelaxed(h.success, int32_t(1));
                storeRelaxed(h.tries, int32_t(1));
            }
    for (auto& byPiece : block.pieceToHistory)
        for (int32_t& v : byPiece) storeRelaxed(v, int32_t(0));
}

void updateKillers(KillerBlock& block, int ply, Move m) {
    // Each ply has two slots, the newest killer at ply and the older one at 64 + ply; deeper plies
    // keep none.
    if (ply < 0 || ply >= 64) return;
    Move newest = loadRelaxed(block.killers[ply]);
    // The same killer again changes nothing; not writing it keeps the line unshared between threads.
    if (newest.value == m.value) return;
    // A move that differs only outside the compared fields replaces the newest slot alone, so both
    // slots do not end up with the same move.
    if (!newest.sameMove(m)) storeRelaxed(block.killers[64 + ply], newest);
    storeRelaxed(block.killers[ply], m);
}

void addHistorySuccess(KillerBlock& block, int side, Move m) {
    if (!validSquares(m)) return;
    int32_t& success = block.history[side & 1][m.from()][m.to()].success;
    int32_t s = loadRelaxed(success);
    // This comes on top of the success added at node end, so success can pass tries: a fresh 1/1
    // entry may become 3/2, a ratio of 49152.
    if (s < SuccessLimit) storeRelaxed(success, s + 1);
}

void updateHistoryCounts(KillerBlock& block, const Move* moves, int count, Move best, int cutoffs, int side) {
    side &= 1;
    for (int i = 0; i < count; ++i) {
        const Move x = moves[i];
        // Captures and special moves have no history; each remaining move gets a try, and the best
        // one a success as well.
        if (x.kind() != NormalMove || x.captured() != 0 || !validSquares(x)) continue;
        HistoryCount& h = block.history[side][x.from()][x.to()];
        if (x.sameMove(best)) {
            int32_t s = loadRelaxed(h.success);
            if (s < SuccessLimit) storeRelaxed(h.success, s + 1);
            if (cutoffs != 0 && x.piece() >= 0 && x.piece() < 8) {
                int32_t& p = block.pieceToHistory[pieceCodes[x.piece()][side]][x.to()];
                int32_t before = loadRelaxed(p);
                storeRelaxed(p, before + 1);
                // Halving the whole table keeps the proportions between pieces and squares;
                // halving one entry alone would distort them.
                if (before > PieceHistoryLimit) {
                    for (auto& byPiece : block.pieceToHistory)
                        for (int32_t& v : byPiece) storeRelaxed(v, loadRelaxed(v) / 2);
                }
            }
        }
        int32_t tries = loadRelaxed(h.tries) + 1;
        storeRelaxed(h.tries, tries);
        // Ages the pair together so the ratio roughly holds: 32769 tries become 16385. The added
        // one keeps both counts above zero.
        if (tries > TriesLimit) {
            storeRelaxed(h.success, loadRelaxed(h.success) / 2 + 1);
            storeRelaxed(h.tries, tries / 2 + 1);
        }
    }
}

void RootSearch::clearKillers() { ::clearKillers(killerBlock); }
void RootSearch::clearHistory() { ::clearHistory(killerBlock); }

void RootSearch::clearMoveTables() {
    clearKillers();
    clearHistory();
}

bool Search::updateBestMove(const Board& b, NodeInfo& node, NodeInfo& line, Move m, int score, int ply) {
    SplitPoint* sp = node.splitPoint;
    // At a split point several threads change this node's score, alpha and line, so the update is
    // done under its lock.
    if (sp) sp->lock.lock();
    node.score = score;
    node.bestMove = m;
    KillerBlock& block = root->killerBlock;
    if (m.captured() == 0 && m.promotion() == NoPieceType) {
        if (score >= node.beta) updateKillers(block, ply, m);
        addHistorySuccess(block, b.side, m);
    }
    bool cutoff;
    if (score < node.beta) {
        // Alpha moves only for a score inside the window; on a cutoff it and the line stay as they
        // were.
        node.alpha = score;
        int length = 0;
        if (ply >= 0 && ply < MaxPly) {
            node.pv[ply] = m;
            // The child's line sits in the record after `line`, which is in this search's stack.
            const NodeInfo* child = &line + 1;
            if (child < nodeStack + MaxPly) {
                length = child->pvLength;
                if (length < 0) length = 0;
                // Lines are indexed by absolute ply. At ply 3 a child line of 2 moves fills pv[4]
                // and pv[5] behind pv[3], giving length 3; the clamp keeps the last index within
                // MaxPly - 1.
                if (length > MaxPly - 1 - ply) length = MaxPly - 1 - ply;
                for (int i = 1; i <= length; ++i) node.pv[ply + i] = child->pv[ply + i];
            }
        }
        node.pvLength = length + 1;
        cutoff = false;
    } else {
        // A non-zero count also ends the node's move loop when another thread made the cutoff.
        ++node.cutoffs;
        cutoff = true;
    }
    if (sp) sp->lock.unlock();
    return cutoff;
}

void Search::updateHistory(NodeInfo& node, Move best, int cutoffs, int side) {
    std::lock_guard<SpinLock> guard(root->historyLock);
    int count = node.movesSearched;
    // movesSearched goes on counting after moveList is full, so only the stored moves may be read.
    if (count > MaxMoveList) count = MaxMoveList;
    updateHistoryCounts(root->killerBlock, node.moveList, count, best, cutoffs, side);
}
