/*
 * Plays moves on Board through doMove and undoMove, over move trees, random games and chosen
 * positions, and compares the state kept along the way with a full recompute or with values worked
 * out by hand. Moves are looked up on the board as it stands just before they are played. Where a
 * move is taken back, a BoardState saved before doMove goes to undoMove, newest move first. Tests
 * that look only at a final position chain their moves without saving anything.
 */
#include <gtest/gtest.h>

#include <random>

#include "helpers.h"

namespace {

// Counts the leaves of the legal move tree; a position at depth 0 counts as one. One board serves
// the whole tree, so an undoMove that restored too little would also spoil the counts of the
// sibling moves after it.
uint64 perft(Board& b, int depth) {
  if (depth == 0) return 1;
  uint64 nodes = 0;
  for (Move m : naiveLegalMoves(b)) {
    BoardState st;
    b.saveState(st);
    b.doMove(m);
    nodes += perft(b, depth - 1);
    b.undoMove(m, st);
  }
  return nodes;
}

Board play(const char* fen, std::initializer_list<std::pair<const char*, const char*>> moves) {
  Board b = boardFromFen(fen);
  for (auto& [from, to] : moves) b.doMove(findMove(b, from, to, Queen));
  return b;
}

// Finds moves that the legality filter would drop. The first move with matching squares wins, so
// promotions to different pieces can't be told apart here. ADD_FAILURE doesn't end the test, so
// the caller goes on with NullMove.
Move findPseudo(Board& board, const char* from, const char* to) {
  for (Move m : naivePseudoMoves(board))
    if (m.from() == sq(from) && m.to() == sq(to)) return m;
  ADD_FAILURE() << "no move " << from << to;
  return NullMove;
}

const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

// Known node counts of standard positions; they vouch for the test generator and for make/unmake.
TEST(MakeMove, PerftOfKnownPositions) {
  // The third position holds a rare pin: after c7c5, b5xc6 en passant takes both pawns off the
  // fifth rank at once and opens the line from the rook on h5 to the king on a5.
  struct Case { const char* fen; int depth; uint64 nodes; } cases[] = {
      {Start, 3, 8902},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
  };
  for (auto& c : cases) {
    Board b = boardFromFen(c.fen);
    EXPECT_EQ(perft(b, c.depth), c.nodes) << c.fen;
  }
}

// Random playouts: after every move each incremental field equals a full recompute, the cached
// check answers equal the full test, and unmaking restores the board field for field.
TEST(MakeMove, RandomPlayoutsMatchRecomputeAndUnmakeRestores) {
  // The fixed seed repeats the same games on each run, so a reported FEN and ply can be found
  // again. The generator runs on from game to game, so one game can't be replayed from the seed
  // alone.
  std::mt19937 rng(12345);
  for (const char* fen : sampleFens) {
    for (int game = 0; game < 30; ++game) {
      Board b = boardFromFen(fen);
      std::vector<Board> before;
      std::vector<std::pair<Move, BoardState>> played;
      for (int ply = 0; ply < 120; ++ply) {
        std::vector<Move> moves = naiveLegalMoves(b);
        const bool inCheck = b.checkStatus() == InCheck;
        if (!inCheck) {
          // wasLegal is exact for moves made while not in check.
          for (Move m : naivePseudoMoves(b)) {
            BoardState st;
            b.saveState(st);
            // The mover is noted before doMove passes the turn. Its king square is read only after
            // the move, so a king move is judged on the square it went to.
            const Color s = b.side;
            b.doMove(m);
            const bool legal = !b.anyAttacks(b.kingSquares[s], s ^ 1);
            ASSERT_EQ(b.wasLegal(m), legal) << fen << " ply " << ply << " move " << std::hex << m.value;
            b.undoMove(m, st);
          }
        }
        if (moves.empty()) break;
        const Move m = moves[rng() % moves.size()];
        // The full copy and the saved state are both taken before the move, and the two stacks
        // grow in step, so the unwinding below can pair their last entries.
        before.push_back(b);
        BoardState st;
        b.saveState(st);
        played.push_back({m, st});
        b.doMove(m);
        ASSERT_EQ(derivedStateDifferences(b), "") << fen << " ply " << ply << " move " << std::hex << m.value;
        // Setting the copy's checkState to CheckUnknown makes checkStatus work from the position.
        // Doing it on a copy leaves b's own state as doMove left it for checkStatusAfterMove.
        Board fresh = b;
        fresh.checkState = CheckUnknown;
        const int expected = fresh.checkStatus();
        ASSERT_EQ(b.checkStatusAfterMove(m), expected) << fen << " ply " << ply << " move " << std::hex << m.value;
        ASSERT_EQ(b.checkState, expected);
        ASSERT_EQ(b.keyCount(), before.back().keyCount() + 1);
      }
      while (!played.empty()) {
        b.undoMove(played.back().first, played.back().second);
        // Comparing after each undo names the first ply that goes wrong. The move just undone is
        // still on the stack, so the first undo of a 120-ply game reports 120.
        ASSERT_EQ(boardDifferences(b, before.back()), "") << fen << " undo at " << played.size();
        played.pop_back();
        before.pop_back();
      }
    }
  }
}

TEST(MakeMove, TranspositionsReachEqualHashCodes) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> a, b;
    bool equal;
  } cases[] = {
      {{{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}}, {{"g1", "f3"}, {"e7", "e5"}, {"e2", "e4"}}, true},
      {{{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}}, {}, true},
      {{{"e2", "e3"}, {"e7", "e6"}, {"e3", "e4"}}, {{"e2", "e4"}, {"e7", "e6"}}, false},  // side to move
  };
  for (auto& c : cases) {
    // The move counter must stay out of the code: in the first case it ends at 1 for a, after Nf3,
    // and at 0 for b, after e4. In the last case the men stand alike, but three plies leave Black
    // to move and two leave White.
    Board a = play(Start, c.a), b = play(Start, c.b);
    EXPECT_EQ(a.hashCode() == b.hashCode(), c.equal);
    EXPECT_EQ(a.hashCode(), a.computeHash());
    EXPECT_EQ(b.hashCode(), b.computeHash());
  }
  // The en-passant square is part of the code while it lasts, and its key leaves with it.
  Board withEp = play(Start, {{"e2", "e4"}, {"a7", "a6"}, {"e4", "e5"}, {"d7", "d5"}});
  // The square stored is that of the pawn that made the double step, d5, and not d6 behind it,
  // which the FEN below names for the same right.
  EXPECT_EQ(withEp.enPassantSquare(), sq("d5"));
  const char* placed = "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3";
  Board noEp = boardFromFen(placed);
  EXPECT_NE(withEp.hashCode(), noEp.hashCode());
  EXPECT_EQ(withEp.hashCode(), boardFromFen("rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3").hashCode());
  Board laterEp = play("rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", {{"g1", "f3"}, {"g8", "f6"}});
  Board laterNoEp = play(placed, {{"g1", "f3"}, {"g8", "f6"}});
  EXPECT_EQ(laterEp.hashCode(), laterNoEp.hashCode());

  // Castled and walked kings share a castle key: the same placement hashes alike.
  const char* fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
  // The walk takes nine plies and brings the black king back to e8, so both boards have the same
  // men and Black to move. An even number of plies would differ in the side to move.
  Board castled = play(fen, {{"e1", "g1"}});
  Board walked = play(fen, {{"h1", "h2"}, {"e8", "d8"}, {"e1", "f1"}, {"d8", "e8"}, {"f1", "g1"}, {"e8", "d8"},
                            {"h2", "f2"}, {"d8", "e8"}, {"f2", "f1"}});
  // The statuses differ although the codes agree, so equal hash codes don't imply equal castle
  // statuses.
  EXPECT_EQ(castled.castleStatus(White), CastledKingSide);
  EXPECT_EQ(walked.castleStatus(White), CastleNone);
  EXPECT_EQ(castled.contents[sq("f1")], walked.contents[sq("f1")]);
  EXPECT_EQ(castled.hashCode(), walked.hashCode());
}

TEST(MakeMove, EnPassantSquareOnlyBesideEnemyPawn) {
  Board b;
  b.doMove(findMove(b, "e2", "e4"));
  EXPECT_EQ(b.enPassantSquare(), InvalidSquare);
  EXPECT_EQ(b.halfMoveCounter, 0);

  Board nextTo = boardFromFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  nextTo.doMove(findMove(nextTo, "e2", "e4"));
  EXPECT_EQ(nextTo.enPassantSquare(), sq("e4"));
  EXPECT_EQ(derivedStateDifferences(nextTo), "");
  nextTo.doMove(findMove(nextTo, "d4", "e3"));  // en passant takes the pawn on e4
  // The captured pawn doesn't stand on the move's target e3, so its square has to be emptied
  // separately.
  EXPECT_EQ(nextTo.contents[sq("e4")], 0);
  EXPECT_EQ(nextTo.enPassantSquare(), InvalidSquare);
  EXPECT_EQ(derivedStateDifferences(nextTo), "");

  // Neighbours by number alone would wrap round the board: a4 is square 32 and h5 is 31. The other
  // position has its pawn on h4, at the far end of the same rank.
  for (const char* fen : {"4k3/8/8/8/7p/8/P7/4K3 w - - 0 1", "4k3/8/8/7p/8/8/P7/4K3 w - - 0 1"}) {
    Board edge = boardFromFen(fen);
    edge.doMove(findMove(edge, "a2", "a4"));
    EXPECT_EQ(edge.enPassantSquare(), InvalidSquare) << fen;
  }
}

TEST(MakeMove, CastleStatusTransitions) {
  // The side checked need not be the mover. One move can cost both sides a right: h8xh1 takes
  // White's rook from its home square and moves Black's away from its own, hence two rows for it.
  struct Case { const char* fen; const char* from; const char* to; Color who; int status; } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a2", White, CastleKingSideOnly},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "a1", "a2", White, CastleNone},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h2", White, CastleQueenSideOnly},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "d1", White, CastleNone},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "e1", "g1", White, CastledKingSide},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "c1", White, CastledQueenSide},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h1", White, CastleQueenSideOnly},  // rook taken on h1
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h1", Black, CastleQueenSideOnly},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h8", Black, CastleQueenSideOnly},
      {"rn2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", "a1", "a8", Black, CastleKingSideOnly},
      {"1n2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", "a1", "b1", White, CastleKingSideOnly},
  };
  for (auto& c : cases) {
    Board b = boardFromFen(c.fen);
    b.doMove(findMove(b, c.from, c.to));
    EXPECT_EQ(b.castleStatus(c.who), c.status) << c.fen << " " << c.from << c.to;
    EXPECT_EQ(derivedStateDifferences(b), "") << c.fen;
  }
  // A knight taken on a8 changes nothing; a rook move after castling keeps the castled status.
  Board b = boardFromFen("n3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1");
  b.doMove(findMove(b, "a1", "a8"));
  EXPECT_EQ(b.castleStatus(Black), CastleKingSideOnly);
  Board castled = boardFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  castled.doMove(findMove(castled, "e1", "g1"));
  castled.doMove(findMove(castled, "e8", "d8"));
  castled.doMove(findMove(castled, "f1", "f5"));
  EXPECT_EQ(castled.castleStatus(White), CastledKingSide);
  castled.doMove(findMove(castled, "d8", "e8"));
  castled.doMove(findMove(castled, "g1", "h1"));
  EXPECT_EQ(castled.castleStatus(White), CastledKingSide);
}

TEST(MakeMove, FiftyMoveCounter) {
  Board b = boardFromFen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
  b.doMove(findMove(b, "e1", "g1"));  // castling is no capture and no pawn move
  EXPECT_EQ(b.halfMoveCounter, 1);
  b.doMove(findMove(b, "e8", "d8"));
  EXPECT_EQ(b.halfMoveCounter, 2);
  b.doMove(findMove(b, "a2", "a3"));
  EXPECT_EQ(b.halfMoveCounter, 0);
  b.doMove(findMove(b, "d8", "c8"));
  EXPECT_EQ(b.halfMoveCounter, 1);

  // A rook makes this capture, so no pawn move can account for the zero. The FEN starts the
  // counter at 0, and a quiet move would make it 1.
  Board capture = boardFromFen("4k3/8/8/3p4/8/8/3R4/4K3 w - - 0 1");
  capture.doMove(findMove(capture, "d2", "d5"));
  EXPECT_EQ(capture.halfMoveCounter, 0);
}

TEST(MakeMove, KingCaptureAndPromotions) {
  // Not a game position, but the searches may meet it: a king taken leaves a consistent board.
  Board b = boardFromFen("r3k3/7p/8/8/8/8/8/1K2R3 b q - 0 1");
  // Black is already in check from e1 along the empty e-file, so h7h6 is illegal and only the
  // pseudo-legal list has it. It leaves the king to be taken next.
  b.doMove(findPseudo(b, "h7", "h6"));
  BoardState st;
  b.saveState(st);
  Board before = b;
  const Move takeKing = findPseudo(b, "e1", "e8");
  EXPECT_EQ(takeKing.captured(), King);
  b.doMove(takeKing);
  EXPECT_EQ(b.kingSquare(Black), InvalidSquare);
  // Black's queen-side right has to go with the king, although the rook on a8 never moved.
  EXPECT_EQ(b.castleStatus(Black), CastleNone);
  EXPECT_EQ(derivedStateDifferences(b), "");
  EXPECT_EQ(b.getMaterial(Black).infobits() & (1u << 20), 0u);
  EXPECT_EQ(b.checkStatus(), NoCheck);  // the side to move has no king
  EXPECT_TRUE(b.wasLegal(takeKing));
  b.undoMove(takeKing, st);
  EXPECT_EQ(boardDifferences(b, before), "");

  // One move changes both sides' material: the pawn becomes a knight, so White's men stay equal in
  // number, while Black loses the rook on b8.
  Board promo = boardFromFen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  const int whiteMen = promo.getMaterial(White).men(), blackMen = promo.getMaterial(Black).men();
  BoardState ps;
  promo.saveState(ps);
  Board start = promo;
  const Move m = findMove(promo, "a7", "b8", Knight);
  EXPECT_EQ(m.kind(), PromotionMove);
  promo.doMove(m);
  EXPECT_EQ(promo.getMaterial(White).men(), whiteMen);
  EXPECT_EQ(promo.getMaterial(Black).men(), blackMen - 1);
  EXPECT_EQ(promo.getMaterial(White).knightCount(), 1);
  EXPECT_EQ(promo.getMaterial(White).pawnCount(), 0);
  EXPECT_EQ(derivedStateDifferences(promo), "");
  promo.undoMove(m, ps);
  EXPECT_EQ(boardDifferences(promo, start), "");
}

// The key history grows past its first allocation, and repetitions stay visible at any length.
TEST(MakeMove, LongGamesKeepTheirKeyHistory) {
  Board b;
  std::vector<std::pair<Move, BoardState>> played;
  const char* shuffle[4][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
  for (int ply = 0; ply < 5000; ++ply) {
    const Move m = findMove(b, shuffle[ply % 4][0], shuffle[ply % 4][1]);
    BoardState st;
    b.saveState(st);
    b.doMove(m);
    played.push_back({m, st});
  }
  // The starting position has a key of its own, hence one more than the plies. As 5000 is a
  // multiple of four, the knights are home again, and the newest key equals the oldest.
  EXPECT_EQ(b.keyCount(), 5001);
  EXPECT_EQ(b.halfMoveCounter, 5000);
  EXPECT_EQ(b.keyBack(0), b.hashCode());
  EXPECT_EQ(b.keyBack(4), b.hashCode());
  EXPECT_EQ(b.keyAt(0), Board().hashCode());
  EXPECT_EQ(b.keyBack(5000), b.hashCode());
  // The copy is made before the unwinding, so the last check can show that popping b's keys leaves
  // the copy's history alone.
  Board copy = b;
  EXPECT_EQ(copy.keyCount(), 5001);
  EXPECT_EQ(boardDifferences(copy, b), "");
  while (!played.empty()) {
    b.undoMove(played.back().first, played.back().second);
    played.pop_back();
  }
  EXPECT_EQ(boardDifferences(b, Board()), "");
  EXPECT_EQ(copy.keyCount(), 5001);
}
