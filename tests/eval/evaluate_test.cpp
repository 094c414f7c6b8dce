#include <gtest/gtest.h>

#include <memory>

#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "positions.h"

namespace {

// One set of caches for the whole file: building them is the expensive part.
EvalCaches& sharedCaches() {
  static EvalCaches caches;
  return caches;
}

int coldEvaluate(const Board& b) {
  EvalCaches& c = sharedCaches();
  c.clear();
  return evaluate(b, c, -10000, 10000, nullptr);
}

}  // namespace

TEST(Evaluate, ColourFlippedMirrorScoresTheSame) {
  ASSERT_TRUE(bitbasesLoaded());
  const std::vector<Position>& corpus = playoutCorpus();
  ASSERT_GT(corpus.size(), 3000u);
  EvalCaches& caches = sharedCaches();
  caches.clear();
  int phases[4] = {0, 0, 0, 0};
  std::vector<Position> all = corpus;
  all.insert(all.end(), randomEndings().begin(), randomEndings().end());
  // Hand-picked: two b-pawns beside an a-pawn, and a K+B+N mate where the corner table is not symmetric.
  for (const char* fen : {"4k3/p7/8/1P6/8/1p6/PP6/4K3 w - -", "8/8/8/1k6/8/8/8/2B1NK2 w - -",
                          "8/8/8/1k6/8/8/8/2B1NK2 b - -"})
    all.push_back(positionOf(fromFen(fen)));
  for (const Position& p : all) {
    const Board b = p.board();
    const Board f = flipped(b);
    phases[evalPhase(b)]++;
    const int score = evaluate(b, caches, -10000, 10000, nullptr);
    const int mirrored = evaluate(f, caches, -10000, 10000, nullptr);
    ASSERT_EQ(score, mirrored) << "phase " << evalPhase(b);
    ASSERT_EQ(materialScoreToMove(b), materialScoreToMove(f));
    ASSERT_EQ(evaluatePosition(b, caches), evaluatePosition(f, caches));
  }
  // The corpus reaches every phase, so every group of terms was compared.
  for (int n : phases) EXPECT_GT(n, 50);
}

TEST(Evaluate, CachesAreTransparent) {
  ASSERT_TRUE(bitbasesLoaded());
  const std::vector<Position>& corpus = playoutCorpus();
  std::vector<int> cold;
  cold.reserve(corpus.size());
  for (size_t i = 0; i < corpus.size(); i += 7) cold.push_back(coldEvaluate(corpus[i].board()));

  // Warm: all caches filled by the whole corpus, the evaluation cache entry of each position used twice.
  EvalCaches& caches = sharedCaches();
  caches.clear();
  for (const Position& p : corpus) {
    const Board b = p.board();
    evaluate(b, caches, -10000, 10000, &caches.entryFor(b));
  }
  size_t k = 0;
  for (size_t i = 0; i < corpus.size(); i += 7, ++k) {
    const Board b = corpus[i].board();
    const int phase = evalPhase(b);
    for (int pass = 0; pass < 2; ++pass) {
      const int warm = evaluate(b, caches, -10000, 10000, &caches.entryFor(b));
      ASSERT_EQ(warm, cold[k]) << "position " << i << " pass " << pass;
      // Full results are rounded to 4 (phases 0, 1) or 2 (phases 2, 3).
      ASSERT_EQ(warm % (phase <= 1 ? 4 : 2), 0);
    }
  }
}

TEST(Evaluate, CacheEntryRules) {
  EvalCaches& caches = sharedCaches();
  caches.clear();
  const Board b = fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  EvalCacheEntry& e = caches.entryFor(b);
  const int fresh = evaluate(b, caches, -10000, 10000, &e);
  EXPECT_EQ(e.key, b.hashCode());
  EXPECT_EQ(e.score, fresh);
  EXPECT_TRUE(e.move == NullMove);

  // A hit returns the stored score and probes nothing else.
  e.score = 1236;
  const uint64_t pawnProbes = evalCounters.pawnHashProbes.load();
  EXPECT_EQ(evaluate(b, caches, -10000, 10000, &e), 1236);
  EXPECT_EQ(evalCounters.pawnHashProbes.load(), pawnProbes);

  // The right key with no score is recomputed; the quiescence move of the same position is kept.
  e.score = EvalInvalidScore;
  e.move = castleMoves[White][0];
  EXPECT_EQ(evaluate(b, caches, -10000, 10000, &e), fresh);
  EXPECT_TRUE(e.move == castleMoves[White][0]);

  // Another position claims the entry: its key, no move.
  EvalCacheEntry other = e;
  const Board c = fromFen("4k3/8/8/8/8/8/4P3/4K3 w - -");
  evaluate(c, caches, -10000, 10000, &other);
  EXPECT_EQ(other.key, c.hashCode());
  EXPECT_TRUE(other.move == NullMove);

  // A lazy result (the window far away) is not stored.
  caches.clear();
  EvalCacheEntry& lazyEntry = caches.entryFor(b);
  const int lazy = evaluate(b, caches, 5000, 5001, &lazyEntry);
  EXPECT_NE(lazy, fresh);
  EXPECT_EQ(lazyEntry.score, EvalInvalidScore);
}

TEST(Evaluate, CastledAndUncastledDoNotShareACachedScore) {
  // Castle statuses 3, 4 and 5 hash alike but score differently.
  EvalCaches& caches = sharedCaches();
  caches.clear();
  Board castled = fromFen("r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -");
  castled.castle[White] = CastledKingSide;
  castled.castle[Black] = CastledKingSide;
  castled.updateDerivedState();
  Board none = castled;
  none.castle[White] = CastleNone;
  none.updateDerivedState();
  ASSERT_EQ(castled.hashCode(), none.hashCode());

  const int coldCastled = coldEvaluate(castled), coldNone = coldEvaluate(none);
  EXPECT_GE(coldCastled - coldNone, 24);  // the castling bonus 11 + 16, rounded to 4 in phase 0
  caches.clear();
  EvalCacheEntry& e = caches.entryFor(castled);
  EXPECT_EQ(evaluate(castled, caches, -10000, 10000, &e), coldCastled);
  EXPECT_EQ(evaluate(none, caches, -10000, 10000, &e), coldNone);
  EXPECT_EQ(evaluate(castled, caches, -10000, 10000, &e), coldCastled);
}

TEST(Evaluate, KingsSharingAKingCoverSlot) {
  // Two king squares whose cover entries fall into the same slot: each king must still get its own cover.
  const Board base = fromFen("r2qk3/pp3ppp/8/8/8/8/PP3PPP/R2QK3 w - -");
  for (int wk = 0; wk < 64; ++wk)
    for (int bk = 0; bk < 64; ++bk) {
      if (squareDistance(wk, bk) < 2 || (base.contents[wk] && wk != sqr("e1")) ||
          (base.contents[bk] && bk != sqr("e8")))
        continue;
      if (((pieceSquareKeys[wk][14] ^ pieceSquareKeys[bk][6]) & KingCoverCacheMask) != 0) continue;
      Board b = base;
      b.contents[sqr("e1")] = b.contents[sqr("e8")] = 0;
      b.contents[wk] = pieceCode(King, White);
      b.contents[bk] = pieceCode(King, Black);
      b.updateDerivedState();
      if (b.anyAttacks(bk, White) || b.anyAttacks(wk, Black)) continue;
      const Board f = flipped(b);
      ASSERT_NE((pieceSquareKeys[f.kingSquares[White]][14] ^ pieceSquareKeys[f.kingSquares[Black]][6]) &
                    KingCoverCacheMask,
                0u);
      EXPECT_EQ(coldEvaluate(b), coldEvaluate(f));
      return;
    }
  GTEST_SKIP() << "no two king squares share a slot";
}

TEST(Evaluate, CountersAndRates) {
  static_assert(sizeof(evalCounters.evalCacheProbes.load()) == 8);
  clearEvalCounters();
  EXPECT_EQ(hitRate(evalCounters.evalCacheHits.load(), evalCounters.evalCacheProbes.load()), 0);
  EXPECT_EQ(hitRate(0, 0), 0);
  EXPECT_EQ(hitRate(1, 4), 25);
  EXPECT_EQ(hitRate(uint64_t(1) << 40, uint64_t(1) << 41), 50);  // no overflow in the product
  EvalCaches& caches = sharedCaches();
  caches.clear();
  const Board b = fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  evaluate(b, caches, -10000, 10000, nullptr);
  evaluate(b, caches, -10000, 10000, nullptr);
  EXPECT_EQ(evalCounters.evalCacheProbes.load(), 2u);
  EXPECT_EQ(evalCounters.pawnHashProbes.load(), 2u);
  EXPECT_EQ(evalCounters.pawnHashHits.load(), 1u);
  EXPECT_EQ(evalCounters.kingCoverHashProbes.load(), 4u);
  EXPECT_EQ(evalCounters.kingCoverHashHits.load(), 2u);
  EXPECT_EQ(evalCounters.lazyTests.load(), 2u);
}

TEST(EvaluatePosition, DrawsBitbaseAndMaterial) {
  ASSERT_TRUE(bitbasesLoaded());
  EvalCaches& caches = sharedCaches();
  caches.clear();
  // K+P against K that the bitbase draws.
  const Board drawn = fromFen("8/8/8/4k3/4P3/8/4K3/8 w - -");
  EXPECT_EQ(evaluatePosition(drawn, caches), 0);
  // K+R against K: material plus the positional score.
  const Board rook = fromFen("8/8/8/4k3/8/8/8/R3K3 b - -");
  EXPECT_EQ(evaluatePosition(rook, caches),
            materialScore(rook, Black) + evaluate(rook, caches, -10000, 10000, nullptr));
  // A won K+P against K is scored by the bitbase.
  const Board won = fromFen("8/8/4K3/4P3/8/8/8/k7 w - -");
  EXPECT_EQ(evaluatePosition(won, caches), kpkScore(won));
  EXPECT_GT(evaluatePosition(won, caches), 128);
}

TEST(Evaluate, BoardWithoutAKingDoesNotCrash) {
  Board b = fromFen("4k3/8/8/8/8/8/4P3/4K3 w - -");
  b.contents[sqr("e8")] = 0;  // an edited board: the FEN reader would refuse it
  b.updateDerivedState();
  ASSERT_EQ(b.kingSquares[Black], InvalidSquare);
  EXPECT_EQ(coldEvaluate(b), 0);
}
