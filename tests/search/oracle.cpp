// A plain full-width mate search used as an independent check of the engine's mate scores.

#include "search_fixture.h"

int legalMoves(Board& b, Move* out) { return generateLegalMoves(b, out, MaxMoves); }

bool isCheckmated(Board& b) {
    Move moves[MaxMoves];
    return b.checkStatus() == InCheck && legalMoves(b, moves) == 0;
}

namespace {

// Every reply of the defender (to move) leads to a position where the attacker mates within plies.
bool allRepliesLose(Board& b, int plies);

bool mateWithin(Board& b, int plies) {
    if (plies <= 0) return false;
    Move moves[MaxMoves];
    const int n = legalMoves(b, moves);
    BoardState saved;
    b.saveState(saved);
    for (int i = 0; i < n; ++i) {
        b.doMove(moves[i]);
        const bool mates = isCheckmated(b) || (plies >= 3 && allRepliesLose(b, plies - 1));
        b.undoMove(moves[i], saved);
        if (mates) return true;
    }
    return false;
}

bool allRepliesLose(Board& b, int plies) {
    Move moves[MaxMoves];
    const int n = legalMoves(b, moves);
    if (n == 0) return false;  // stalemate (mate was tested by the caller)
    BoardState saved;
    b.saveState(saved);
    for (int i = 0; i < n; ++i) {
        b.doMove(moves[i]);
        const bool lost = mateWithin(b, plies - 1);
        b.undoMove(moves[i], saved);
        if (!lost) return false;
    }
    return true;
}

}  // namespace

bool forcesMate(Board& b, int plies) { return mateWithin(b, plies); }
bool defenderLosesWithin(Board& b, int plies) { return allRepliesLose(b, plies); }
