// Draws inside a search: repetition against the search ply, fifty moves, material; contempt.

#include "eval/draw.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/controller.h"
#include "search/draws.h"
#include "search/search.h"

bool bothSidesAtMostTwoMinors(const Board& b) {
    // Judged by value alone, not by kinds of piece; a cheap filter before the material and endgame
    // tests.
    return b.material[White].value() <= 2384 && b.material[Black].value() <= 2384;
}

bool Search::isDraw(const Board& b, int& count, int ply) const {
    // Up to ply 2 two earlier occurrences are needed; deeper, one is enough.
    const int needed = ply <= 2 ? 2 : 1;
    count = 0;
    if (b.halfMoveCounter >= 2) {
        count = b.repetitionCount(needed);
        if (count >= needed) return true;
    }
    // Mate is not looked for here, unlike in fiftyMoveDraw.
    if (b.halfMoveCounter >= 100) return true;
    if (!bothSidesAtMostTwoMinors(b)) return false;
    return materialDraw(b) || endgameDraw(b);
}

int Search::drawScore(const Board& b) const {
    if (!controller || controller->ratingDiff.load() == 0) return 0;
    const int contempt = controller->contempt.load();
    const int rootSide = root ? root->rootSide : b.side;
    // Contempt belongs to the root side, so 32 at its turn becomes -32 at the opponent's, as
    // negated scores require.
    return b.side == rootSide ? contempt : -contempt;
}

int Search::evaluateWithDraws(Board& b, int ply) {
    int count;
    if (isDraw(b, count, ply)) return drawScore(b);
    return materialScoreToMove(b) + evaluate(b, caches, -10000, 10000, nullptr);
}
