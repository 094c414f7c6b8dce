// The position-learning store over the file "position.bin": 32,768 slots of
// transposition-table entries, addressed by key & 0x7FFF.
#pragma once

#include <cstdint>

#include "platform/platform.h"

class Board;
struct HashEntry;

class PositionLearning {
public:
    static constexpr int SlotCount = 32768;

    PositionLearning();
    ~PositionLearning();
    PositionLearning(const PositionLearning&) = delete;
    PositionLearning& operator=(const PositionLearning&) = delete;

    // Writes the entry into the slot of its key.
    void store(const Board& board, const HashEntry& entry);
    // 1 when the key's slot holds an entry for this key: its first 8 bytes
    // (score to promotion, with the move rebuilt on `board`) go to `entry`; else 0.
    // Callers hold the transposition-table lock; this takes its own lock inside it.
    int probe(const Board& board, uint64_t key, HashEntry& entry);

private:
    Lock lock;
};
