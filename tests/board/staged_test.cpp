// The staged generator: hash move, ordered captures, killers, history-ordered quiet moves, losing
// captures, the evasion stages with their flags, and the split-point hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "board/notation.h"
#include "movegen_helpers.h"

// The search's node record as far as these tests need it (board/ only sees it through hooks).
struct NodeInfo {
  int helpers = 0;
  int locks = 0, unlocks = 0;
  Move list[MaxMoves];
};

namespace {

std::vector<Move> drainMoves(Move_Generator& g) {
  std::vector<Move> out;
  for (Move m = g.nextMove(); !m.isNull(); m = g.nextMove()) out.push_back(m);
  return out;
}

std::vector<Move> drainEvasions(Move_Generator& g) {
  std::vector<Move> out;
  for (Move m = g.nextEvasion(); !m.isNull(); m = g.nextEvasion()) out.push_back(m);
  return out;
}

std::string texts(const std::vector<Move>& moves) {
  std::string s;
  for (Move m : moves) {
    if (!s.empty()) s += ' ';
    s += coords(m);
    if (m.hasFlag(UsedFlag)) s += "/u";
    if (m.hasFlag(ForcedFlag)) s += "/f";
    if (m.hasFlag(LowHistoryFlag)) s += "/l";
  }
  return s;
}

Move move(Board& b, const char* text) {
  const Move m = createMove(b, squareFromText(text), squareFromText(text + 2), NoPieceType);
  EXPECT_FALSE(m.isNull()) << text;
  return m;
}

std::unique_ptr<KillerBlock> freshKillers() {
  auto k = std::make_unique<KillerBlock>();
  for (Move& m : k->killers) m = NullMove;
  for (auto& side : k->history)
    for (auto& from : side)
      for (HistoryCount& h : from) h = {1, 1};
  std::memset(k->pieceToHistory, 0, sizeof k->pieceToHistory);
  return k;
}

}  // namespace

TEST(Staged, NoMovesGivesNullMoveForever) {
  Board b = boardFromFen("7k/5K1p/7P/8/8/8/8/8 b - - 0 1");  // no pseudo-legal move at all
  Move_Generator g(b, nullptr, 3, NullMove);
  EXPECT_TRUE(g.nextMove().isNull());
  EXPECT_TRUE(g.nextMove().isNull());

  // A hash move that fits the position is still handed out first.
  Move_Generator h(b, nullptr, 3, Move(7, 6, King, NoPieceType, 0, NormalMove));
  EXPECT_EQ(texts(drainMoves(h)), "h8g8");
  EXPECT_TRUE(h.nextMove().isNull());

  Board mate = boardFromFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  Move_Generator e(mate, nullptr, 3, NullMove);
  EXPECT_TRUE(e.nextEvasion().isNull());
  EXPECT_TRUE(e.nextEvasion().isNull());
}

// A stored move from another position never reaches the caller.
TEST(Staged, HashMoveIsTestedBeforeItIsHandedOut) {
  Board b = boardFromFen(StartFen);
  const Move bad[] = {
      Move(12, 28, Pawn, NoPieceType, 0, NormalMove),       // e7e5: Black's pawn, White to move
      Move(35, 27, Pawn, NoPieceType, 0, NormalMove),       // d4d5: empty start square
      Move(62, 47, Bishop, NoPieceType, 0, NormalMove),     // g1h3 claimed by a bishop
      Move(59, 31, Queen, NoPieceType, 0, NormalMove),      // d1h5 through the e2 pawn
      Move(52, 36, Pawn, NoPieceType, Pawn, NormalMove),    // e2e4 claimed as a capture
      castleMoves[White][0],                                // castling through the king's men
      Move(0x1234567890ull),                                // garbage
  };
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
    Move_Generator g(b, nullptr, 2, bad[i]);
    const std::vector<Move> all = drainMoves(g);
    EXPECT_EQ(all.size(), 20u) << i;
    for (Move m : all) EXPECT_FALSE(m.hasFlag(UsedFlag)) << i;
  }
  Move_Generator good(b, nullptr, 2, move(b, "g1f3"));
  const std::vector<Move> all = drainMoves(good);
  ASSERT_EQ(all.size(), 21u);
  EXPECT_EQ(coords(all[0]), "g1f3");
  int used = 0;
  for (Move m : all) used += m.hasFlag(UsedFlag);
  EXPECT_EQ(used, 1);
}

TEST(Staged, CapturesFirstThenQuietMovesInOrderThenLosingCaptures) {
  // d4xe5 wins a queen (kept at 512 without an exchange), d4xc5 exchanges pawns (scored 0 by the
  // exchange evaluator), Qg1xg6 loses the queen to the h7 pawn and comes last.
  Board b = boardFromFen("7k/7p/1p4p1/2p1q3/3P4/8/8/K5Q1 w - - 0 1");
  Move_Generator g(b, nullptr, 1, NullMove);
  const std::vector<Move> all = drainMoves(g);
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(coords(all[0]), "d4e5");
  EXPECT_EQ(coords(all[1]), "d4c5");
  EXPECT_EQ(coords(all.back()), "g1g6");
  const std::vector<Move> q = quiets(b);
  EXPECT_EQ(texts(std::vector<Move>(all.begin() + 2, all.end() - 1)), texts(q));
}

TEST(Staged, KillersAreValidatedAndNotRepeated) {
  Board b = boardFromFen(StartFen);
  auto k = freshKillers();
  const int ply = 4;
  k->killers[ply] = move(b, "g1f3");        // A
  k->killers[64 + ply] = move(b, "b1c3");   // B
  k->killers[ply - 2] = move(b, "g1f3");    // C = A: not offered twice
  k->killers[64 + ply - 2] = move(b, "e2e4");  // D
  Move_Generator g(b, k.get(), ply, move(b, "b1c3"));  // hash move = B
  const std::vector<Move> all = drainMoves(g);
  ASSERT_EQ(all.size(), 23u);
  EXPECT_EQ(texts(std::vector<Move>(all.begin(), all.begin() + 3)), "b1c3 g1f3 e2e4");
  int used = 0;
  for (size_t i = 3; i < all.size(); ++i) used += all[i].hasFlag(UsedFlag);
  EXPECT_EQ(used, 3);  // the copies of the hash move and of both killers handed out
}

TEST(Staged, StaleKillersAreNotHandedOut) {
  struct Case {
    const char* fen;
    Move killer;
  } cases[] = {
      {StartFen, Move(57, 51, Knight, NoPieceType, 0, NormalMove)},       // b1d2: own pawn there
      {StartFen, Move(61, 34, Bishop, NoPieceType, 0, NormalMove)},       // f1c4: path blocked
      {StartFen, Move(52, 36, Pawn, NoPieceType, Pawn, NormalMove)},      // a capture
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", castleMoves[White][0]},     // right gone
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", castleMoves[White][0]},    // other side to move
      {"r3k2r/8/8/8/8/8/8/R2BK2R w KQkq - 0 1", castleMoves[White][1]},   // man between
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", castleMoves[White][0]},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Move(52, 36, Pawn, NoPieceType, 0, NormalMove)},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    EXPECT_FALSE(Board::isPseudoLegalQuiet(b, c.killer)) << c.fen << " " << coords(c.killer);
    // The stale killer is not handed out, and it does not hide a quiet move on the same squares.
    auto stale = freshKillers();
    stale->killers[0] = c.killer;
    stale->killers[2] = c.killer;
    auto none = freshKillers();
    for (int ply : {0, 2, 4}) {
      Move_Generator withStale(b, stale.get(), ply, NullMove);
      Move_Generator without(b, none.get(), ply, NullMove);
      EXPECT_EQ(texts(drainMoves(withStale)), texts(drainMoves(without))) << c.fen << " ply " << ply;
    }
  }
  Board b = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_TRUE(Board::isPseudoLegalQuiet(b, castleMoves[White][0]));
  EXPECT_TRUE(Board::isPseudoLegalQuiet(b, castleMoves[White][1]));
}

TEST(Staged, OnlyThisPlysKillersBelowPlyTwo) {
  Board b = boardFromFen(StartFen);
  auto k = freshKillers();
  k->killers[0] = move(b, "g1f3");
  k->killers[64] = move(b, "b1c3");
  for (int ply = 0; ply <= 2; ++ply) {
    Move_Generator g(b, k.get(), ply, NullMove);
    const std::vector<Move> all = drainMoves(g);
    const std::string front = texts(std::vector<Move>(all.begin(), all.begin() + 2));
    if (ply == 1)
      EXPECT_NE(front, "g1f3 b1c3");
    else
      EXPECT_EQ(front, "g1f3 b1c3") << "ply " << ply;
  }
}

TEST(Staged, HistoryOrderingOfQuietMoves) {
  Board b = boardFromFen(StartFen);
  auto k = freshKillers();
  {
    // Equal scores: the later move of the list wins, the previous best becomes second.
    Move_Generator g(b, k.get(), 1, NullMove);
    EXPECT_EQ(texts(drainMoves(g)),
              "h2h4 h2h3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 "
              "g2g4 b1c3 b1a3");
    EXPECT_EQ(g.frontCount, 2);
  }
  {
    // Poor success ratios flag moves for reduction, except the move put first; the ratio is
    // computed in 64 bits (70000 * 32768 does not fit in 32).
    k->history[White][57][42] = {1, 2};          // b1c3: 16384
    k->history[White][62][45] = {70000, 70000};  // g1f3: 32768
    k->history[White][62][47] = {70000, 140001}; // g1h3: 16383
    k->history[White][48][40] = {1, 2};          // a2a3, but it is the best by piece history
    k->pieceToHistory[pieceCode(Pawn, White)][40] = 5;
    k->pieceToHistory[pieceCode(Knight, White)][45] = 3;
    Move_Generator g(b, k.get(), 1, NullMove);
    const std::vector<Move> all = drainMoves(g);
    EXPECT_EQ(texts(std::vector<Move>(all.begin(), all.begin() + 2)), "a2a3 g1f3");
    for (Move m : all) {
      const bool low = coords(m) == "b1c3" || coords(m) == "g1h3";
      EXPECT_EQ(m.hasFlag(LowHistoryFlag), low) << coords(m);
    }
  }
  {
    // Without a killer block nothing is scored, flagged or moved.
    Move_Generator g(b, nullptr, 1, NullMove);
    EXPECT_EQ(texts(drainMoves(g)), coords(quiets(b)));
  }
}

TEST(Staged, EvasionStagesAndForcedReplies) {
  struct Case {
    const char* fen;
    const char* hash;  // coordinate text or ""
    const char* expected;
  } cases[] = {
      {"k7/8/8/8/8/8/3R2PP/r6K w - - 0 1", "", "d2d1/f"},              // only reply: interposition
      {"k7/8/8/8/8/8/6PP/r5K1 w - - 0 1", "", "g1f2/f"},               // only reply: king move
      {"8/8/7k/8/1b2Q3/8/6PP/4r2K w - - 0 1", "", "e4e1/f"},           // only reply: losing capture
      {"k7/8/8/4R3/8/8/6PP/4r2K w - - 0 1", "", "e5e1"},               // good capture: no flag
      {"k7/8/8/8/8/8/3R2PP/r6K w - - 0 1", "d2d1", "d2d1 d2d1/u/f"},   // the hash move first
      {"8/8/7k/8/1b2Q3/8/6PP/4r2K w - - 0 1", "e4e1", "e4e1 e4e1/u/f"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    ASSERT_EQ(b.checkStatus(), InCheck) << c.fen;
    const Move hash = *c.hash ? move(b, c.hash) : NullMove;
    Move_Generator g(b, nullptr, 2, hash);
    EXPECT_EQ(texts(drainEvasions(g)), c.expected) << c.fen;
  }
}

TEST(Staged, SplitHandOver) {
  SplitPointHooks hooks;
  hooks.helperCount = [](const NodeInfo& n) { return n.helpers; };
  hooks.lock = [](NodeInfo& n) { ++n.locks; };
  hooks.unlock = [](NodeInfo& n) { ++n.unlocks; };
  hooks.moveList = [](NodeInfo& n) { return n.list; };
  setSplitPointHooks(hooks);

  Board b = boardFromFen(KiwipeteFen);
  Move_Generator reference(b, nullptr, 1, NullMove);
  const std::vector<Move> expected = drainMoves(reference);

  auto node = std::make_unique<NodeInfo>();
  Move_Generator g(b, nullptr, 1, NullMove);
  std::vector<Move> seen;
  seen.push_back(g.nextMoveLocked(*node));
  seen.push_back(g.nextMoveLocked(*node));
  EXPECT_EQ(node->locks, 0);  // no helpers yet: no locking
  const int n = g.prepareForSplit(*node);
  EXPECT_EQ(n, int(expected.size()) - 2);
  EXPECT_EQ(g.phase, int(Move_Generator::SplitListPhase));
  node->helpers = 1;
  for (Move m = g.nextMoveLocked(*node); !m.isNull(); m = g.nextMoveLocked(*node)) seen.push_back(m);
  EXPECT_EQ(texts(seen), texts(expected));
  EXPECT_EQ(node->locks, n + 1);
  EXPECT_EQ(node->unlocks, node->locks);
  EXPECT_TRUE(g.nextMove().isNull());

  // Nothing left: the split list is empty and stays so.
  auto empty = std::make_unique<NodeInfo>();
  Move_Generator done(b, nullptr, 1, NullMove);
  drainMoves(done);
  EXPECT_EQ(done.prepareForSplit(*empty), 0);
  EXPECT_TRUE(done.nextMove().isNull());

  // The root generator serves its own list and splits without moving it.
  Move rootList[MaxMoves];
  Root_Move_Generator root(b, nullptr, 0, NullMove);
  root.batch = rootList;
  root.count = root.generateCaptures(rootList);
  root.phase = Move_Generator::DonePhase;
  const Move first = root.nextEvasion();
  EXPECT_EQ(first, rootList[0]);
  EXPECT_EQ(root.prepareForSplit(*empty), root.count - 1);
  int served = 1;
  while (!root.nextMoveLocked(*empty).isNull()) ++served;
  EXPECT_EQ(served, root.count);

  setSplitPointHooks(SplitPointHooks{nullptr, nullptr, nullptr, nullptr});
}
