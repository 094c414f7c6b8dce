// Root move ordering: every root move scored once, the illegal ones dropped behind the legal ones.

#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaltables.h"
#include "search/node.h"
#include "search/search.h"

// Sorts gen.batch by score and returns how many moves are legal. The caller cuts the list at that
// count, which works because illegal moves sink to the end.
int orderRootMoves(Root_Move_Generator& gen) {
    Board& b = *gen.board;
    Move* moves = gen.batch;
    const int n = gen.count;
    const Color mover = b.side;
    int scores[MaxMoves];
    BoardState saved;
    b.saveState(saved);

    for (int i = 0; i < n; ++i) {
        const Move m = moves[i];
        int score;
        if (b.contents[m.to()] != 0) {
            if (m.captured() == King) {
                score = 2000;
            } else {
                const int x = see(b, m);
                // Captures that win nothing are squeezed into a narrow band: an even one gets 10,
                // one losing 320 gets -10.
                score = x > 0 ? x : x / 16 + 10;
            }
        } else if (m.isCastle()) {
            score = 5;
        } else if (m.kind() == PromotionMove) {
            score = pieceValues[m.promotion()] - 64;
        } else {
            // Quiet moves score by ranks gained, so retreats are negative.
            score = relativeRank(mover, m.to()) - relativeRank(mover, m.from());
            if (m.piece() == Pawn) score += relativeRank(mover, m.to());
        }
        b.doMove(m);
        // Once the move is made the opponent is to move, so checkStatus tells whether it gives
        // check.
        if (b.anyAttacks(b.kingSquares[mover], oppositeColor(mover)))
            score = -10000;
        else if (b.checkStatus() == InCheck)
            score += 15;
        b.undoMove(m, saved);
        scores[i] = score;
    }
    sortMoves(moves, scores, n);
    int legal = 0;
    for (int i = 0; i < n; ++i)
        if (scores[i] != -10000) ++legal;
    return legal;
}
