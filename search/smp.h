#pragma once
// The life of a helper thread of the pool.

struct ThreadInfo;

// The routine a pool thread starts with; runs threadLoop and returns 0 when the thread is to end.
int threadStart(ThreadInfo* t);
// Waits for work, searches the split point it was enlisted for, leaves it; until told to terminate.
void threadLoop(ThreadInfo* t);
