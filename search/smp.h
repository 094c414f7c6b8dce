#pragma once
// The life of a helper thread of the pool.

struct ThreadInfo;
struct NodeInfo;

// Enter and leave the lock of the node's split point (the node must have one).
void lockSplitPoint(NodeInfo& node);
void unlockSplitPoint(NodeInfo& node);

// The routine a pool thread starts with; runs threadLoop and returns 0 when the thread is to end.
int threadStart(ThreadInfo* t);
// Waits for work, searches the split point it was enlisted for, leaves it; until told to terminate.
void threadLoop(ThreadInfo* t);
// Starts a thread enlisted by ThreadPool::enlistThread, once the search it works with is set up.
void startHelper(ThreadInfo* t);
class Search;
// A helper's leaving of the split point of `node`, done with search s; the last one wakes the master.
void leaveAsHelper(ThreadInfo* t, Search* s, NodeInfo* node);
