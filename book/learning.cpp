#include "book/learning.h"

// No learning file is kept yet: nothing is stored and no probe finds anything.
PositionLearning::PositionLearning() = default;
PositionLearning::~PositionLearning() = default;

void PositionLearning::store(const Board& board, const HashEntry& entry)
{
}

int PositionLearning::probe(const Board& board, uint64_t key, HashEntry& entry)
{
    LockGuard<Lock> guard(lock);
    return 0;
}
