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

TEST_F(SearchTest, PrincipalVariationIsCutAtTheFirstIllegalMove) {
    RootSearch& rs = rootOf(*controller);
    Board b;
    rs.rootBoard = b;
    rs.statistics = &stats;
    NodeInfo& n = rs.nodeStack[0];
    Board probe = b;
    n.pv[0] = legalMoveFromText(probe, "e2e4");
    probe.doMove(n.pv[0]);
    n.pv[1] = legalMoveFromText(probe, "e7e5");
    n.pv[2] = Move(Square(62), Square(44), Knight, NoPieceType, 0, NormalMove);  // g1-e3: no knight move
    n.pv[3] = legalMoveFromText(b, "g1f3");
    n.pvLength = 4;
    Board priv = b;
    rs.buildPrincipalVariation(priv);
    EXPECT_TRUE(stats.pv[0].sameMove(n.pv[0]));
    EXPECT_TRUE(stats.pv[1].sameMove(n.pv[1]));
    EXPECT_TRUE(stats.pv[2].isNull());
    EXPECT_STREQ(stats.pvText, "e4 e5 ");
    EXPECT_EQ(priv.hash, b.hash);
    EXPECT_EQ(priv.keyCount(), b.keyCount());
}

namespace {

// Runs the quiescence search on a position as if the root had just moved into it.
int quiesceAt(RootSearch& rs, Statistics& stats, const Board& b, int ply, int depth, int alpha = -10000,
              int beta = 10000) {
    rs.statistics = &stats;
    rs.board = b;
    rs.rootSide = b.side;
    rs.currentNodePtr = &rs.nodeStack[ply - 1];
    rs.nodeStack[ply - 1].lastMove = NullMove;
    return rs.quiesce(alpha, beta, ply, depth);
}

}  // namespace

TEST_F(SearchTest, QuiescenceEdgeCases) {
    RootSearch& rs = rootOf(*controller);

    // A side that can take the enemy king reports the position illegal, the second time from the cache move.
    // The pinned rook steps off the e-file, which leaves White able to take the king.
    Board kingTakes = boardFromFen("4k3/4r3/8/8/8/8/8/4R1K1 b - - 0 1");
    kingTakes.doMove(Move(Square(12), Square(8), Rook, NoPieceType, 0, NormalMove));
    EXPECT_EQ(quiesceAt(rs, stats, kingTakes, 3, 0), IllegalScore);
    stats.clear();
    EXPECT_EQ(quiesceAt(rs, stats, kingTakes, 3, 0), IllegalScore);
    EXPECT_EQ(uint64_t(stats.nodes), 1u) << "the second visit searches no move";

    // At the last ply the position is evaluated, no move is made.
    Board start;
    stats.clear();
    const int leaf = quiesceAt(rs, stats, start, 63, 0);
    EXPECT_EQ(uint64_t(stats.nodes), 1u);
    EXPECT_EQ(leaf, rs.evaluateWithDraws(start, 63));

    // Fifty moves: a draw without looking at moves.
    Board fifty = boardFromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    fifty.halfMoveCounter = 100;
    stats.clear();
    EXPECT_EQ(quiesceAt(rs, stats, fifty, 3, 0), 0);
    EXPECT_EQ(uint64_t(stats.nodes), 1u);
}

TEST_F(SearchTest, QuietChecksInQuiescenceFollowTheOption) {
    RootSearch& rs = rootOf(*controller);
    Board b = boardFromFen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1");  // Qh8 mates; no capture is available
    struct Case {
        int checks;
        int depth;
        bool findsMate;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, -1, false}, {2, -1, true}};
    for (const Case& c : cases) {
        options.search.checks_in_qsearch = c.checks;
        controller->clearHashTables();
        const int s = quiesceAt(rs, stats, b, 3, c.depth);
        EXPECT_EQ(s == Mate - 4, c.findsMate) << "checks " << c.checks << " depth " << c.depth << " score " << s;
    }
    options.search.checks_in_qsearch = 1;
}

TEST_F(SearchTest, NoNullMoveWhenTheReductionIsZero) {
    Board b = boardFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    searchDepth(b, 5);
    EXPECT_GT(uint64_t(stats.nullCutoffs), 0u);
    options.search.null_depth_reduction = 0;
    controller->clearHashTables();
    searchDepth(b, 5);
    EXPECT_EQ(uint64_t(stats.nullCutoffs), 0u);
}

TEST_F(SearchTest, MultiPvSearchesSeveralLinesWithDifferentFirstMoves) {
    options.search.MultiPV = 3;
    Board b;
    struct Line {
        int index;
        Move first;
    };
    static std::vector<Line> lines;
    lines.clear();
    controller->registerPostFunction([](Statistics* s, SearchController*) {
        lines.push_back({s->multiPvIndex, s->pv[0]});
        return 0;
    });
    searchDepth(b, 3);
    controller->registerPostFunction(nullptr);
    ASSERT_FALSE(lines.empty());
    bool sawThirdLine = false;
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].index == 0 && lines[i + 1].index == 1 && lines[i + 2].index == 2) {
            sawThirdLine = true;
            EXPECT_FALSE(lines[i].first.sameMove(lines[i + 1].first));
            EXPECT_FALSE(lines[i].first.sameMove(lines[i + 2].first));
            EXPECT_FALSE(lines[i + 1].first.sameMove(lines[i + 2].first));
        }
    }
    EXPECT_TRUE(sawThirdLine);
}

TEST_F(SearchTest, RootRepetitionScoresTheContempt) {
    controller->setRatingDiff(300);
    Board b;
    playMoves(b, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
    searchDepth(b, 3);
    EXPECT_EQ(stats.state, DrawState);
    EXPECT_EQ(stats.score, 64);
    controller->setRatingDiff(0);
}
