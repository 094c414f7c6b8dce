// Evaluation: the static evaluation of a position, draw recognition and the KPK bitbase.
// This header: the static evaluation for the side to move, with the per-thread evaluation caches.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "eval/endgame.h"
#include "eval/kingcover.h"
#include "eval/pawns.h"

constexpr int EvalInvalidScore = -10000;

struct EvalCacheEntry {
  uint64 key;     // the Board's hash code
  Move move;      // best move kept by the quiescence search
  int score;      // -10000 when none
  int castleTag;  // both castle statuses: hash codes do not tell statuses 3, 4 and 5 apart
};

constexpr int EvalCacheSize = 131072;
constexpr uint64 EvalCacheIndexMask = EvalCacheSize - 1;

inline int evalCastleTag(const Board& board) { return board.castle[White] * 8 + board.castle[Black]; }

// The four caches of one search thread. Each array sits on a 128-byte boundary in its own block.
class EvalCaches {
 public:
  EvalCaches();
  ~EvalCaches();
  EvalCaches(const EvalCaches&) = delete;
  EvalCaches& operator=(const EvalCaches&) = delete;

  // Refills every cache as at construction: all bytes 0xFF, every evaluation entry with no move and no score.
  void clear();

  EvalCacheEntry& entryFor(const Board& board) { return evalCache[board.hashCode() & EvalCacheIndexMask]; }

  KingPawnHashEntry* kingPawnCache;    // 65,536 entries
  PawnHashEntry* pawnCache;            // 8,192
  KingCoverHashEntry* kingCoverCache;  // 8,192
  EvalCacheEntry* evalCache;           // 131,072

 private:
  void* blocks[4];
};

// Hit counters of the calling thread (one record per thread: a record that every search thread bumps at
// every evaluation would bounce between the processors); statistics only.
struct EvalCounters {
  std::atomic<uint64_t> evalCacheHits{0}, evalCacheProbes{0};
  std::atomic<uint64_t> pawnHashHits{0}, pawnHashProbes{0};
  std::atomic<uint64_t> kingPawnHashHits{0}, kingPawnHashProbes{0};
  std::atomic<uint64_t> kingCoverHashHits{0}, kingCoverHashProbes{0};
  std::atomic<uint64_t> lazyCutoffs{0}, lazyTests{0};
};
// constinit: built without code, so other files reach it directly and not through the compiler's
// per-thread initialisation wrapper (which the undefined-behaviour checker takes for a null access).
extern constinit thread_local EvalCounters evalCounters;
// Clears the calling thread's counters.
void clearEvalCounters();
// 100 * hits / probes, 0 when nothing was probed.
inline int hitRate(uint64_t hits, uint64_t probes) { return probes == 0 ? 0 : int(hits * 100 / probes); }

// Positional score for the side to move, material not included. e: the cache entry of the board's hash
// code (or nullptr); the score is stored there unless the evaluation stopped early.
int evaluate(const Board& board, EvalCaches& caches, int alpha, int beta, EvalCacheEntry* e);
// The complete static score for the side to move: material, positional terms and recognised draws.
int evaluatePosition(const Board& board, EvalCaches& caches);

// The same for anything that holds its caches as a member `caches` (a search thread).
template <class Owner>
  requires requires(Owner& o) { o.caches; }
int evaluate(const Board& board, Owner& owner, int alpha, int beta, EvalCacheEntry* e) {
  return evaluate(board, owner.caches, alpha, beta, e);
}
template <class Owner>
  requires requires(Owner& o) { o.caches; }
int evaluatePosition(const Board& board, Owner& owner) {
  return evaluatePosition(board, owner.caches);
}

// Game phase from the smaller clamped material level: 0 opening/middle game ... 3 late endgame.
inline int evalPhase(const Board& board) {
  const int m = intMin(board.getMaterial(White).clampedLevel(), board.getMaterial(Black).clampedLevel());
  return m < 13 ? 3 : m < 16 ? 2 : m < 24 ? 1 : 0;
}
