// The move history of the game being played: one record per half-move made
// on the game board, in order.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "driver/vector.h"

struct MoveRecord {
    Move move = NullMove;
    uint64_t hash = 0;       // position after the move
    BoardState state;        // undo record saved before the move
    std::string san;         // empty for replayed and pondered moves
};

class MoveArray : public TolvexVector<MoveRecord> {
public:
    MoveArray() = default;
    ~MoveArray() override = default;

    // Appends a move already made on `board`: the hash is that of the position after it.
    void addMove(const Board& board, const BoardState& state, Move move, const char* san);
    void removeLast() { pop(); }
    // The newest record; a default record when the history is empty.
    const MoveRecord& last() const;
};

// The history of the game, created at start-up.
extern MoveArray* gameMoves;

// Readers of the game history for the search: the number of records (0
// without a history) and the last move (false when there is none).
int gameHistoryCount();
bool gameHistoryLastMove(Move& last);
