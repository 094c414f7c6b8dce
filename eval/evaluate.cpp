/*
 * Builds the positional score in stages, cheap pawn terms before costlier piece terms, and stops
 * early when the running score lies far outside the caller's window. The sum is kept from White's
 * view and turned to the side to move on return. Pawn, king-cover and king-pawn results come from
 * the caller's EvalCaches; a slot is a hit only when its key matches, so a refill must store the
 * key along with the data. Later phases add the endgame terms and the pawn race, and
 * evaluatePosition puts material and recognised draws around it. The evaluation tables must be
 * built first.
 */
#include "eval/evaluate.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "eval/draw.h"
#include "eval/evaltables.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pieces.h"

// bump may split its increment into a load and a store only as long as the owning thread is the
// sole writer of its record.
constinit thread_local EvalCounters evalCounters;

namespace {

// Indexed by half the opponent's clamped level, which therefore has to stay below 32. The bonus
// grows as the opponent's material shrinks.
const int outsidePasserBonus[16] = {30, 24, 18, 14, 12, 12, 10, 10, 10, 10, 8, 8, 8, 8, 8, 8};
const int castleBonus[6] = {-2, -8, -12, 11, 8, -16};
const int blockedPasserPenalty[9] = {0, 0, 3, 5, 8, 11, 12, 10, 0};

// Relaxed load and store: no locked instruction on the hot path.
inline void bump(std::atomic<uint64_t>& c) { c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

// Asks for 127 spare bytes and rounds up to a multiple of 128: a raw address of 0x1010 gives
// 0x1080. Only raw may be passed to free, so the caller has to keep it.
void* allocAligned(size_t bytes, void*& raw) {
  raw = std::malloc(bytes + 127);
  if (!raw) throw std::bad_alloc();
  return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 127) & ~uintptr_t(127));
}

// Outside passed pawn of side s against the other side o (set once per pawn configuration).
bool outsidePasser(const Board& board, const PawnData& s, const PawnData& o, Color other) {
  const Bitboard otherPawns = board.pawnBits[other];
  if (s.passedCount == 0 || otherPawns.isClear()) return false;
  const int sMin = s.minPassedFile, sMax = s.maxPassedFile, oMin = o.minPassedFile, oMax = o.maxPassedFile;
  // The passer must be at least two files beyond the other side's passers. Files count from 1
  // here: with oMin at 3, sMin 1 qualifies and 2 does not.
  if (!(sMin < oMin - 1 || sMax > oMax + 1)) return false;
  const Bitboard allPawns = board.pawnBits[White] | board.pawnBits[Black];
  const bool exception = s.protectedPasser && !o.protectedPasser;
  if (sMin <= 4 && intersects(allPawns, filesRightOf[sMin - 1]) && !intersects(otherPawns, filesLeftOf[sMin - 1])) {
    if (!exception) return true;
  }
  if (sMax >= 5 && intersects(allPawns, filesLeftOf[sMax - 1]) && !intersects(otherPawns, filesRightOf[sMax - 1]))
    return !exception;
  return false;
}

// Passed pawns: blockers (into s) and the rook-and-passer sum (into rp), both from White's view.
template <Color Us>
void scorePassers(const Board& b, const PawnData& data, int& s, int& rp) {
  const Color them = oppositeColor(Us);
  const int sign = Us == White ? 1 : -1;
  // Square 0 is a8, so a White pawn advances by -8.
  const int up = Us == White ? -8 : 8;
  const bool heavy = b.rooksQueensBits[Us].notEmpty();
  for (int i = 0; i < data.passedCount; ++i) {
    const Square p = data.passedSquares[i];
    const int rank = relativeRank(Us, p);
    bool blocked = false;
    // Keeps p + up on the board.
    if (rank <= 7) {
      const int code = b.contents[p + up];
      if (code != 0 && colorOf(code) == them) {
        const int t = typeOf(code);
        // A knight, bishop or king in front of the passer costs the full penalty, another enemy
        // piece half of it rounded down: on rank 5 that is 11 or 5.
        const int penalty = blockedPasserPenalty[rank];
        s -= sign * ((t == Knight || t == Bishop || t == King) ? penalty : penalty / 2);
        blocked = true;
      }
    }
    if (!heavy) continue;
    const Bitboard behind = Us == White ? b.lookupFileSouth(p) : b.lookupFileNorth(p);
    // A rook or queen behind the passer earns 25, or 12 while the pawn is blocked. A rook in front
    // of it or beside it costs 10 instead. evaluate uses this sum only from phase 2 on.
    if (intersects(behind, b.rooksQueensBits[Us])) rp += sign * (blocked ? 12 : 25);
    const Bitboard ahead = Us == White ? rayNorth[p] : raySouth[p];
    if (intersects(ahead, b.rookBits[Us])) rp -= sign * 10;
    if (intersects(b.lookupRank(p), b.rookBits[Us])) rp -= sign * 10;
  }
}

// A White bishop shut in on a7/h7 by a defended pawn, or the Black one on a2/h2.
int trappedBishops(const Board& b) {
  int s = 0;
  const int wb = pieceCode(Bishop, White), bb = pieceCode(Bishop, Black);
  const int wp = pieceCode(Pawn, White), bp = pieceCode(Pawn, Black);
  // Squares 8 and 17 are a7 and b6. The pawn must be defended, since otherwise the bishop could
  // simply take it.
  if (b.contents[8] == wb && b.contents[17] == bp && b.anyAttacks(17, Black)) s -= 100;
  if (b.contents[15] == wb && b.contents[22] == bp && b.anyAttacks(22, Black)) s -= 100;
  if (b.contents[48] == bb && b.contents[41] == wp && b.anyAttacks(41, White)) s += 100;
  if (b.contents[55] == bb && b.contents[46] == wp && b.anyAttacks(46, White)) s += 100;
  return s;
}

// Gives 48 for each passer that wins by the bitbase and also outruns the enemy king alone. The
// mask is laid out for White pawns, so for Black both squares are mirrored.
int runnerTerm(const Board& b, const PawnData& data, Color side) {
  const Color them = oppositeColor(side);
  const int index = b.side == side ? 0 : 1;
  const Square enemyKing = b.kingSquares[them];
  int n = 0;
  for (int i = 0; i < data.passedCount; ++i) {
    const Square p = data.passedSquares[i];
    if (!kpkWins(b.side, p, b.kingSquares[side], enemyKing, side)) continue;
    const bool runaway = side == White ? runawayPawnMask[index][enemyKing].isSet(p)
                                       : runawayPawnMask[index][mirrorSquare(enemyKing)].isSet(mirrorSquare(p));
    if (runaway) n++;
  }
  return 48 * n;
}

}  // namespace

EvalCaches::EvalCaches() {
  // The aligned pointer is for use and blocks keeps the one malloc returned, which is what the
  // destructor frees.
  kingPawnCache = static_cast<KingPawnHashEntry*>(allocAligned(sizeof(KingPawnHashEntry) * KingPawnCacheSize, blocks[0]));
  pawnCache = static_cast<PawnHashEntry*>(allocAligned(sizeof(PawnHashEntry) * PawnCacheSize, blocks[1]));
  kingCoverCache =
      static_cast<KingCoverHashEntry*>(allocAligned(sizeof(KingCoverHashEntry) * KingCoverCacheSize, blocks[2]));
  evalCache = static_cast<EvalCacheEntry*>(allocAligned(sizeof(EvalCacheEntry) * EvalCacheSize, blocks[3]));
  clear();
}

EvalCaches::~EvalCaches() {
  for (void* b : blocks) std::free(b);
}

void EvalCaches::clear() {
  std::memset(static_cast<void*>(kingPawnCache), 0xFF, sizeof(KingPawnHashEntry) * KingPawnCacheSize);
  std::memset(static_cast<void*>(pawnCache), 0xFF, sizeof(PawnHashEntry) * PawnCacheSize);
  std::memset(static_cast<void*>(kingCoverCache), 0xFF, sizeof(KingCoverHashEntry) * KingCoverCacheSize);
  std::memset(static_cast<void*>(evalCache), 0xFF, sizeof(EvalCacheEntry) * EvalCacheSize);
  // Bytes of 0xFF make a score of -1, which evaluate would take for a real result, so the invalid
  // mark has to be written separately.
  for (int i = 0; i < EvalCacheSize; ++i) {
    evalCache[i].move = NullMove;
    evalCache[i].score = EvalInvalidScore;
  }
}

void clearEvalCounters() {
  for (std::atomic<uint64_t>* c :
       {&evalCounters.evalCacheHits, &evalCounters.evalCacheProbes, &evalCounters.pawnHashHits,
        &evalCounters.pawnHashProbes, &evalCounters.kingPawnHashHits, &evalCounters.kingPawnHashProbes,
        &evalCounters.kingCoverHashHits, &evalCounters.kingCoverHashProbes, &evalCounters.lazyCutoffs,
        &evalCounters.lazyTests})
    c->store(0, std::memory_order_relaxed);
}

int evaluate(const Board& b, EvalCaches& caches, int alpha, int beta, EvalCacheEntry* e) {
  bump(evalCounters.evalCacheProbes);
  const int tag = evalCastleTag(b);
  if (e) {
    // A stored score answers for whatever window the caller passes, because only finished
    // evaluations are stored.
    if (e->key == b.hash && e->score != EvalInvalidScore && e->castleTag == tag) {
      bump(evalCounters.evalCacheHits);
      return e->score;
    }
    // With the same key the move is kept even though the score has to be worked out again; a
    // different position must not inherit it.
    if (e->key != b.hash) {
      e->move = NullMove;
      e->key = b.hash;
    }
    // Stays invalid until a full result is written, so an early return below leaves no partial
    // score behind.
    e->score = EvalInvalidScore;
    e->castleTag = tag;
  }
  const Square wk = b.kingSquares[White], bk = b.kingSquares[Black];
  if (wk == InvalidSquare || bk == InvalidSquare) return 0;  // an edited board without both kings

  const int lw = b.getMaterial(White).clampedLevel(), lb = b.getMaterial(Black).clampedLevel();
  // The weaker side sets the phase: levels 25 and 14 give m = 14 and phase 2. The thresholds must
  // agree with evalPhase in the header.
  const int m = intMin(lw, lb);
  const int phase = m < 13 ? 3 : m < 16 ? 2 : m < 24 ? 1 : 0;
  const bool whiteToMove = b.side == White;

  const uint64 pawnKey = b.pawnKeyWhite ^ b.pawnKeyBlack;
  bump(evalCounters.pawnHashProbes);
  PawnHashEntry& pawns = caches.pawnCache[pawnKey & PawnCacheMask];
  if (pawns.key == pawnKey) {
    bump(evalCounters.pawnHashHits);
  } else {
    // Both sides have to be scored before the outsidePasser calls, which compare the passed files
    // of one with those of the other.
    scorePawns(b, White, pawns.white);
    scorePawns(b, Black, pawns.black);
    pawns.white.outsidePasser = outsidePasser(b, pawns.white, pawns.black, Black);
    pawns.black.outsidePasser = outsidePasser(b, pawns.black, pawns.white, White);
    pawns.key = pawnKey;
  }
  const PawnData& w = pawns.white;
  const PawnData& bl = pawns.black;

  int s = w.score - bl.score;
  if (phase <= 1) s += w.pst - bl.pst;
  if (b.rooksQueensBits[White].notEmpty()) s += 8 * bl.weakOnHalfOpen;
  if (b.rooksQueensBits[Black].notEmpty()) s -= 8 * w.weakOnHalfOpen;
  // An outside passer counts only if the other side has none, and by the opponent's level: lb = 13
  // reads index 6 and adds 10.
  if (w.outsidePasser && !bl.outsidePasser) s += outsidePasserBonus[lb / 2];
  if (bl.outsidePasser && !w.outsidePasser) s -= outsidePasserBonus[lw / 2];
  s += trappedBishops(b);
  if (phase <= 1)
    s += castleBonus[b.castle[White]] - castleBonus[b.castle[Black]];
  else if (phase == 2)
    s += (castleBonus[b.castle[White]] - castleBonus[b.castle[Black]]) / 2;

  int rp = 0;
  scorePassers<White>(b, w, s, rp);
  scorePassers<Black>(b, bl, s, rp);

  KingCoverHashEntry whiteCover{}, blackCover{};
  if (phase <= 2) {
    // Both kings may share a slot: each result is copied out before the next probe.
    bump(evalCounters.kingCoverHashProbes);
    bump(evalCounters.kingCoverHashProbes);
    // The e inside this lambda is a king-cover slot and hides the evaluation entry of the same
    // name.
    auto cover = [&](Color c, Square k) -> const KingCoverHashEntry& {
      const uint64 key = kingCoverKey(b, c, k);
      KingCoverHashEntry& e = caches.kingCoverCache[key & KingCoverCacheMask];
      if (e.key == key) {
        bump(evalCounters.kingCoverHashHits);
      } else {
        scoreKingCover(b, k, c, pawns, e);
        e.key = key;
      }
      return e;
    };
    whiteCover = cover(White, wk);
    blackCover = cover(Black, bk);
  }

  bump(evalCounters.lazyTests);
  if (phase <= 2) {
    const int v = whiteToMove ? s : -s;
    const int margin = intMax(lw, lb) <= 16 ? 210 : 280;
    // The piece terms are still missing, so the score must clear the window by a margin. With beta
    // 50 and both levels at most 16, v has to reach 260.
    if (v >= beta + margin || v <= alpha - margin) {
      bump(evalCounters.lazyCutoffs);
      return v;
    }
    // Each side's pieces are scored against the cover of the opposing king, hence the crossed
    // arguments.
    s += scorePiecesWhite(b, pawns, blackCover, phase) - scorePiecesBlack(b, pawns, whiteCover, phase);
  } else {
    s += scoreLatePiecesWhite(b, pawns) - scoreLatePiecesBlack(b, pawns);
  }

  if (phase <= 1) {
    // Rounds towards zero to a multiple of 4, so 27 becomes 24 and -27 becomes -24, and mirrored
    // positions keep equal and opposite scores.
    const int r = s - s % 4;
    const int result = whiteToMove ? r : -r;
    if (e) e->score = result;
    return result;
  }

  const uint64 kpKey = kingPawnKey(b);
  bump(evalCounters.kingPawnHashProbes);
  KingPawnHashEntry& kp = caches.kingPawnCache[kpKey & KingPawnCacheMask];
  if (kp.key == kpKey) {
    bump(evalCounters.kingPawnHashHits);
  } else {
    // The builder leaves the key alone, so it is set here; without it the slot would go on
    // answering for its former position.
    buildKingPawnEntry(b, pawns, kp);
    kp.key = kpKey;
  }
  s += kp.score;

  const int levels = lw + lb;
  // Without pieces, or with a lead of two or more passers, the terms still to come can be large,
  // so this shortcut is not taken.
  if (levels > 0 && intAbs(int(w.passedCount) - int(bl.passedCount)) <= 1) {
    const int v = whiteToMove ? s : -s;
    if (v >= beta + 192 || v <= alpha - 192) {
      bump(evalCounters.lazyCutoffs);
      return v;
    }
  }

  const int x = scoreEndgame(b, White, w, kp) + rp - scoreEndgame(b, Black, bl, kp);
  // The endgame terms gain weight as material leaves the board: x = 40 counts 30 at levels = 16
  // and in full at 0.
  s += (64 * x - levels * x) / 64;

  if (b.getMaterial(White).noPieces() && b.getMaterial(Black).noPieces()) {
    // The race needs a passer on both sides and a single one on at least one of them. When both
    // have two or more, the runaway pawns are counted instead.
    if ((bl.passedCount == 1 && w.passedCount >= 1) || (w.passedCount == 1 && bl.passedCount >= 1)) {
      int r = pawnRace(b, pawns);
      // A win by the side with fewer passers is less certain, so 128 is cut to 48.
      if (r >= 64 && w.passedCount < bl.passedCount) r = 48;
      if (r <= -64 && bl.passedCount < w.passedCount) r = -48;
      s += r;
    } else if (w.passedCount > 0 && bl.passedCount > 0) {
      s -= runnerTerm(b, bl, Black);
      s += runnerTerm(b, w, White);
    }
  }

  const int r = s - s % 2;
  const int result = whiteToMove ? r : -r;
  if (e) e->score = result;
  return result;
}

int evaluatePosition(const Board& b, EvalCaches& caches) {
  // Draws and king-and-pawn positions are looked up only at low material. kpkScore answers
  // EvalInvalidScore when it has no verdict, and the normal evaluation then takes over.
  if (b.getMaterial(White).clampedLevel() + b.getMaterial(Black).clampedLevel() < 7) {
    if (isStaticDraw(b)) return 0;
    const int r = kpkScore(b);
    if (r != EvalInvalidScore) return r;
  }
  // With this window an early exit would need a running score of at least 10192 either way, and
  // the null entry means that nothing is read from or written to the evaluation cache.
  return materialScore(b, b.side) + evaluate(b, caches, -10000, 10000, nullptr);
}
