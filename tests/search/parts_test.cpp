// Pieces of the search checked on their own: draw tests and contempt, the gives-check pre-test,
// root move sorting, the extension limit.

#include "search/node.h"
#include "search_fixture.h"

namespace {

RootSearch& rootOf(SearchController& c) { return *c.rootSearch; }

}  // namespace

TEST_F(SearchTest, RepetitionNeedsTwoOccurrencesNearTheRootAndOneDeeper) {
    Board b;
    playMoves(b, {"g1f3", "g8f6", "f3g1", "f6g8"});  // the initial position once more
    RootSearch& rs = rootOf(*controller);
    int count = -1;
    EXPECT_FALSE(rs.isDraw(b, count, 2));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(rs.isDraw(b, count, 3));
    EXPECT_EQ(count, 1);
    playMoves(b, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_TRUE(rs.isDraw(b, count, 1));
    EXPECT_EQ(count, 2);
}

TEST_F(SearchTest, RepetitionBeyondTheHalfMoveCounterDoesNotCount) {
    Board b;
    playMoves(b, {"g1f3", "g8f6", "f3g1", "f6g8"});
    b.halfMoveCounter = 3;  // as if a capture had been made three half-moves ago
    int count = -1;
    EXPECT_FALSE(rootOf(*controller).isDraw(b, count, 5));
    EXPECT_EQ(count, 0);
}

TEST_F(SearchTest, FiftyMoveCounterBoundary) {
    struct Case {
        int halfMoves;
        bool draw;
    } cases[] = {{99, false}, {100, true}, {140, true}};
    for (const Case& c : cases) {
        Board b = boardFromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");  // queen up: material decides otherwise
        b.halfMoveCounter = c.halfMoves;
        int count;
        EXPECT_EQ(rootOf(*controller).isDraw(b, count, 4), c.draw) << c.halfMoves;
    }
}

TEST_F(SearchTest, DrawScoreCarriesContemptForTheRootSide) {
    RootSearch& rs = rootOf(*controller);
    Board white = boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    Board black = boardFromFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    rs.rootSide = White;
    EXPECT_EQ(rs.drawScore(white), 0);
    controller->setRatingDiff(300);  // contempt limited to 64
    EXPECT_EQ(rs.drawScore(white), 64);
    EXPECT_EQ(rs.drawScore(black), -64);
    rs.rootSide = Black;
    EXPECT_EQ(rs.drawScore(black), 64);
    controller->setRatingDiff(0);
    EXPECT_EQ(rs.drawScore(black), 0);
}

TEST_F(SearchTest, EvaluateWithDrawsScoresADrawnLeafWithTheDrawScore) {
    RootSearch& rs = rootOf(*controller);
    rs.rootSide = White;
    controller->setRatingDiff(-300);  // contempt -64
    Board bare = boardFromFen("4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
    EXPECT_EQ(rs.evaluateWithDraws(bare, 5), -64);
    controller->setRatingDiff(0);
}

// The pre-test may say "unknown" (2); whenever it answers, the answer is what the move does.
TEST(GivesCheckPretest, AgreesWithTheBoardAfterTheMove) {
    initSearchGlobals();
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",      // knight leaves the rook's file
        "4k3/8/8/4B3/8/8/8/4R1K1 w - - 0 1",      // bishop leaves the rook's file
        "7k/8/8/4R3/8/8/1B6/6K1 w - - 0 1",       // rook leaves the bishop's diagonal
        "7k/8/8/4R3/8/8/1Q6/6K1 w - - 0 1",       // rook leaves the queen's diagonal
        "4k3/8/8/8/4K3/8/8/4R3 w - - 0 1",        // king leaves the rook's file
        "8/8/8/1R1P2k1/8/8/8/6K1 w - - 0 1",      // pawn push leaves the rook's rank
        "4k3/8/8/8/8/3p4/4P3/4Q1K1 w - - 0 1",    // pawn capture leaves the queen's file
        "8/8/8/8/k2Pp2Q/8/8/6K1 b - d3 0 1",      // en passant along a rank
        "2k5/4P3/8/8/8/8/8/4K3 w - - 0 1",        // promotions
        "3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1",       // castling
        "6k1/8/8/3q4/8/1b6/8/K7 b - - 0 1",       // black sliders
    };
    for (const char* fen : fens) {
        Board b = boardFromFen(fen);
        Move moves[MaxMoves];
        const int n = legalMoves(b, moves);
        BoardState saved;
        b.saveState(saved);
        for (int i = 0; i < n; ++i) {
            const int gc = givesCheckPretest(b, moves[i]);
            b.doMove(moves[i]);
            const bool checks = b.checkStatus() == InCheck;
            b.undoMove(moves[i], saved);
            if (gc != 2) {
                EXPECT_EQ(gc == 1, checks) << fen << " " << coordinates(moves[i]);
            }
        }
    }
}

TEST(SortMoves, HighestFirstKeepingTiesInOrder) {
    const Move a(8, 0, Pawn, NoPieceType, 0, NormalMove), b(9, 1, Pawn, NoPieceType, 0, NormalMove),
        c(10, 2, Pawn, NoPieceType, 0, NormalMove);
    {
        Move moves[] = {a, b, c};
        int scores[] = {5, 5, 7};
        sortMoves(moves, scores, 3);
        EXPECT_EQ(moves[0], c);
        EXPECT_EQ(moves[1], a);
        EXPECT_EQ(moves[2], b);
        EXPECT_EQ(scores[0], 7);
    }
    {
        Move moves[] = {a, b};
        int scores[] = {3, 3};
        sortMoves(moves, scores, 2);
        EXPECT_EQ(moves[0], a);
        EXPECT_EQ(moves[1], b);
        int raised[] = {3, 4};
        sortMoves(moves, raised, 2);
        EXPECT_EQ(moves[0], b);
    }
}

TEST(ExtensionLimit, ByIteration) {
    const std::pair<int, int> cases[] = {{0, 0}, {5, 10}, {10, 20}, {11, 21}, {63, 73}, {64, 255}};
    for (auto [iteration, limit] : cases) EXPECT_EQ(extLimit(iteration), limit) << iteration;
}

TEST_F(SearchTest, RootOrderingDropsIllegalMovesAndPutsChecksAndGainsFirst) {
    // Pinned bishop on e2 (rook e8): its moves are illegal and go behind the legal ones.
    Board b = boardFromFen("4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1");
    Root_Move_Generator gen(b, nullptr, 0, NullMove);
    Move list[MaxMoves];
    int n = gen.generateCaptures(list, MaxMoves);
    n += gen.generateNonCaptures(list + n, MaxMoves - n);
    gen.batch = list;
    gen.index = 0;
    gen.count = n;
    Move legal[MaxMoves];
    const int expected = legalMoves(b, legal);
    EXPECT_EQ(orderRootMoves(gen), expected);
    for (int i = 0; i < n; ++i) EXPECT_EQ(i < expected, !legalMove(b, list[i]).isNull()) << coordinates(list[i]);
}
