/*
 * Appends half-move records to the game history and reads back the newest; the free functions
 * treat a null history as empty.
 */
#include "driver/movearray.h"

MoveArray* gameMoves = nullptr;

void MoveArray::addMove(const Board& board, const BoardState& state, Move move, const char* san)
{
    MoveRecord r;
    r.move = move;
    r.hash = board.hashCode();
    r.state = state;
    r.san = san ? san : "";
    add(r);
}

const MoveRecord& MoveArray::last() const
{
    // Static, so the reference returned for an empty history outlives the call.
    static const MoveRecord none{};
    return count_ > 0 ? items[count_ - 1] : none;
}

int gameHistoryCount()
{
    return gameMoves ? gameMoves->count() : 0;
}

bool gameHistoryLastMove(Move& last)
{
    // On false, `last` keeps the caller's value.
    if (!gameMoves || gameMoves->count() == 0)
        return false;
    last = gameMoves->last().move;
    return true;
}
