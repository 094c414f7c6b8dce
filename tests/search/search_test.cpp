// Whole searches on small positions: mates, root states, draws at the root, repeatability.

#include <cstring>

#include "search/output.h"
#include "search_fixture.h"

namespace {

// Runs whole searches on small positions and compares the move, the score and the statistics with
// facts settled beforehand. Tables of cases feed the parameterized tests for forced mates and root
// states, and single tests then cover draws, repeatability, the clock, a missing hash table,
// console text and the state a search leaves behind. Results arrive in the fixture's shared stats,
// which the next search overwrites, so a test reads or copies them in between. For mates,
// forcesMate first confirms the distance without the engine, so a wrong position fails as an
// oracle error and not as a search error.
struct MateCase {
    const char* fen;
    int mateIn;  // moves of the side to move
};

// Positions checked against the full-width mate search before the engine is asked.
const MateCase mateCases[] = {
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 1},                                              // rook on the back rank
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 1},        // scholar's mate
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},                                          // back-rank mate
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},                                              // king steps up first
    {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", 1},                                          // smothered mate Nf7
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2},          // Legal's mate: Nf6+ and Bxf7
    {"k7/8/8/3K4/8/8/8/1Q6 w - - 0 1", 2},                                             // queen against king
    {"2k5/8/2K5/8/8/8/8/3R4 w - - 0 1", 2},                                            // king and rook, mate in 2
    {"2k5/8/8/2K5/8/8/8/7R w - - 0 1", 3},                                             // king and rook, mate in 3
    {"3k4/8/8/3K4/8/8/8/R7 w - - 0 1", 3},
    {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", 2},                                              // rook mate with the king in front
};

class MateTest : public SearchTest, public ::testing::WithParamInterface<MateCase> {};

}  // namespace

// Declared outside the unnamed namespace, because a declaration inside it would name a different
// function with internal linkage.
bool defenderLosesWithin(Board& b, int plies);

TEST_P(MateTest, FindsTheMateWithTheRightDistance) {
    const MateCase& c = GetParam();
    Board b = boardFromFen(c.fen);
    // A mate in n takes n attacking moves and n - 1 replies, so mate in 3 is 5 plies.
    const int plies = 2 * c.mateIn - 1;
    ASSERT_TRUE(forcesMate(b, plies)) << "oracle: no mate in " << c.mateIn;
    // The distance must also be the shortest one: for mate in 2 the oracle has to fail at 1 ply.
    // Mate in 1 is left out because it would ask for -1 plies.
    if (c.mateIn > 1) {
        ASSERT_FALSE(forcesMate(b, plies - 2)) << "oracle: a shorter mate exists";
    }

    // Two plies more than the mate needs, so mate in 2 is searched to depth 5.
    const Move m = searchDepth(b, 2 * c.mateIn + 1);
    ASSERT_FALSE(m.isNull());
    // Mate scores count plies from the root: mate in 2 must show Mate - 3, and a longer mate would
    // show a smaller score.
    EXPECT_EQ(stats.displayScore, Mate - plies) << coordinates(m);
    EXPECT_EQ(stats.state, NormalState);

    // The move keeps the mate on course.
    Board after = b;
    after.doMove(legalMove(after, m));
    // One ply has been played, so for mate in 3 the defender must now lose within 4 plies. For
    // mate in 1 nothing is left to search and the position itself must be checkmate.
    if (c.mateIn == 1)
        EXPECT_TRUE(isCheckmated(after)) << coordinates(m);
    else
        EXPECT_TRUE(defenderLosesWithin(after, plies - 1)) << coordinates(m);

    // The reported line is legal from the root and starts with the move.
    Board line = b;
    ASSERT_TRUE(stats.pv[0].sameMove(m));
    // The line ends at the first null move or at the end of the array; the index is tested first
    // so that pv is not read past its end. A move is checked on the position its predecessors lead
    // to.
    for (int i = 0; i < StatisticsPvLength && !stats.pv[i].isNull(); ++i) {
        const Move lm = legalMove(line, stats.pv[i]);
        ASSERT_FALSE(lm.isNull()) << "illegal move " << i << " in the line " << stats.pvText;
        line.doMove(lm);
    }

    // A warm table gives the same distance again (mate scores are stored relative to the node).
    searchDepth(b, 2 * c.mateIn + 1);
    EXPECT_EQ(stats.displayScore, Mate - plies);
}

INSTANTIATE_TEST_SUITE_P(Mates, MateTest, ::testing::ValuesIn(mateCases));

TEST_F(SearchTest, SingleLegalMoveIsPlayedAndStopsAfterTheThirdIteration) {
    Board b = boardFromFen("k7/8/8/8/8/8/1q6/K7 w - - 0 1");  // only Kxb2
    const Move m = searchDepth(b, 10);
    EXPECT_EQ(coordinates(m), "a1b2");
    EXPECT_EQ(stats.depth, 3);
    EXPECT_EQ(stats.rootMoves, 1);
}

struct RootStateCase {
    const char* fen;
    int halfMoves;  // set on the board before the search; -1 keeps it
    // Also the index into gameEndFlag for the expected flag.
    int state;
    bool hasMove;
};

class RootStateTest : public SearchTest, public ::testing::WithParamInterface<RootStateCase> {};

TEST_P(RootStateTest, ReportsStateAndMove) {
    const RootStateCase& c = GetParam();
    Board b = boardFromFen(c.fen);
    // Applied after the FEN is parsed, so one position can serve on both sides of the fifty-move
    // limit.
    if (c.halfMoves >= 0) b.halfMoveCounter = c.halfMoves;
    const Move m = searchDepth(b, 4);
    EXPECT_EQ(stats.state, c.state);
    EXPECT_EQ(stats.gameEnd, gameEndFlag[c.state]);
    if (c.hasMove) {
        ASSERT_FALSE(m.isNull());
        EXPECT_FALSE(legalMove(b, m).isNull()) << coordinates(m);
    } else {
        EXPECT_TRUE(m.isNull());
    }
    if (c.state == CheckmateState) {
        // The score is seen from the side to move, so a mated root is negative.
        EXPECT_EQ(stats.score, -10000);
    }
    if (c.state == StalemateState || c.state == DrawState) {
        EXPECT_EQ(stats.score, 0);
    }
}

// The first two positions differ in whether the queen gives check: on b6 it is stalemate, on b7
// mate. A counter of 100 is a draw and 99 is not. Both draws here still expect a move, while mate
// and stalemate expect none.
INSTANTIATE_TEST_SUITE_P(
    Roots, RootStateTest,
    ::testing::Values(RootStateCase{"k7/8/1Q6/8/8/8/8/K7 b - - 0 1", -1, StalemateState, false},
                      RootStateCase{"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -1, CheckmateState, false},
                      // a mate on the hundredth half-move is a mate, not a fifty-move draw
                      RootStateCase{"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 100, CheckmateState, false},
                      RootStateCase{"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 100, DrawState, true},
                      RootStateCase{"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 99, NormalState, true},
                      RootStateCase{"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", -1, DrawState, true}));

TEST_F(SearchTest, RepeatedRootIsADrawButStillGivesALegalMove) {
    Board b;
    // Two round trips of the knights bring the starting position back after 4 and after 8
    // half-moves, its third occurrence.
    playMoves(b, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
    const Move m = searchDepth(b, 4);
    EXPECT_EQ(stats.state, DrawState);
    EXPECT_EQ(stats.gameEnd, 1);
    ASSERT_FALSE(m.isNull());
    EXPECT_FALSE(legalMove(b, m).isNull());
}

TEST_F(SearchTest, MateOnTheHundredthHalfMoveInsideTheSearchCounts) {
    // Every quiet move brings the counter to 100; only Rh8 mates, and that must still score as mate.
    Board b = boardFromFen("k7/8/1K6/8/8/8/8/7R w - - 0 1");
    b.halfMoveCounter = 99;
    const Move m = searchDepth(b, 3);
    EXPECT_EQ(coordinates(m), "h1h8");
    EXPECT_EQ(stats.displayScore, Mate - 1);
}

TEST_F(SearchTest, SameDepthGivesTheSameTreeTwice) {
    const char* fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"};
    for (const char* fen : fens) {
        Board b = boardFromFen(fen);
        // Entries left by an earlier search would change the node count, so both runs start from
        // cleared tables.
        controller->clearHashTables();
        const Move first = searchDepth(b, 5);
        // Copied now, because the second search writes into the same stats.
        const uint64_t nodes = stats.nodes;
        const int score = stats.score;
        controller->clearHashTables();
        const Move second = searchDepth(b, 5);
        EXPECT_EQ(first, second) << fen;
        EXPECT_EQ(nodes, uint64_t(stats.nodes)) << fen;
        EXPECT_EQ(score, stats.score) << fen;
        EXPECT_GT(nodes, 0u);
    }
}

TEST_F(SearchTest, TimeTargetStopsTheSearchAtEveryVerbosity) {
    Board b = boardFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (int verbosity : {0, 2}) {
        // A target of 1 cs with room for 65 iterations: only the clock can end this search.
        const Move m = controller->findBestMove(b, 1, 1, 0, 64, 0, 0, &stats, verbosity);
        ASSERT_FALSE(m.isNull());
        EXPECT_FALSE(legalMove(b, m).isNull());
        // A depth below the limit shows that the iterations did not simply run out.
        EXPECT_LT(stats.depth, 64);
    }
}

TEST_F(SearchTest, TableOffStillSearches) {
    options.search.hash_table_size = 0;
    // The new size takes effect here, not when the option is assigned.
    controller->resizeHashTable();
    Board b = boardFromFen("k7/8/2K5/8/8/8/8/7R w - - 0 1");
    searchDepth(b, 5);
    EXPECT_EQ(stats.displayScore, Mate - 3);
    EXPECT_EQ(uint64_t(stats.hashProbes), 0u);
    // The options outlive this test, so a table is set up again for whatever runs next.
    options.search.hash_table_size = 4000;
    controller->resizeHashTable();
}

TEST_F(SearchTest, TakesHangingMaterial) {
    // The second string lists the accepted moves separated by spaces; the coordinates of the move
    // played must occur somewhere in it.
    const std::pair<const char*, const char*> cases[] = {
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "d1d5"},
        {"4k3/8/8/8/8/8/3q3P/4K1N1 w - - 0 1", "e1d2"},
        {"r3k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4 d1h5"},  // checks that win the rook
    };
    for (auto [fen, best] : cases) {
        controller->clearHashTables();
        const Move m = searchDepth(boardFromFen(fen), 4);
        EXPECT_NE(std::string(best).find(coordinates(m)), std::string::npos) << fen << " " << coordinates(m);
        EXPECT_GT(stats.score, 200) << fen;
    }
}

TEST_F(SearchTest, ConsoleReportsAtVerbosityOne) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    FILE* saved = currentOutputStream();
    setOutputStreams(out, nullptr);
    Board b = boardFromFen("k7/8/2K5/8/8/8/8/7R w - - 0 1");
    controller->findBestMove(b, 0, 0, 0, 5, 0, 0, &stats, 1);
    // The old stream goes back before the temporary file is closed, otherwise later reports would
    // go to a closed file.
    setOutputStreams(saved, nullptr);
    // Flushing and rewinding are required between writing to a stream and reading from it.
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    std::fclose(out);
    EXPECT_NE(text.find("\t+Mate2\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("(debug)"), std::string::npos) << text;
    EXPECT_NE(text.find(" regular nodes, "), std::string::npos) << text;
    EXPECT_NE(text.find(" searches of hash table, "), std::string::npos) << text;
    EXPECT_NE(text.find("null cutoffs: "), std::string::npos) << text;
    EXPECT_NE(text.find("king cover hash hit rate= "), std::string::npos) << text;
}

TEST_F(SearchTest, PositionWithTheMostLegalMovesFitsEveryList) {
    Board b = boardFromFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    Move moves[MaxMoves];
    // Asserted first, so that the root move count below is compared with a count the move
    // generator agrees on.
    ASSERT_EQ(legalMoves(b, moves), 218);
    const Move m = searchDepth(b, 3);
    EXPECT_FALSE(legalMove(b, m).isNull());
    EXPECT_EQ(stats.rootMoves, 218);
    EXPECT_GE(stats.displayScore, Mate - 1);  // several moves mate at once
}

TEST_F(SearchTest, SearchLeavesItsBoardAndNodeStackAsItFoundThem) {
    // Between them the positions offer castling and promotion as well as quiet play, so different
    // kinds of move must be undone correctly.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/8/8/3k4/8/8/3PK3/8 w - - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    };
    for (const char* fen : fens) {
        const Board b = boardFromFen(fen);
        const Move m = searchDepth(b, 6);
        // The search works on its own board, so the comparison is with that board after the moves
        // have been taken back.
        RootSearch& rs = *controller->rootSearch;
        EXPECT_FALSE(m.isNull()) << fen;
        EXPECT_EQ(rs.board.hash, b.hash) << fen;
        EXPECT_EQ(rs.board.keyCount(), b.keyCount()) << fen;
        EXPECT_EQ(std::memcmp(rs.board.contents, b.contents, sizeof b.contents), 0) << fen;
        // A deeper current node would mean that a step down the stack had no matching step back.
        EXPECT_EQ(rs.currentNode(), &rs.nodeStack[0]) << fen;
    }
}

TEST_F(SearchTest, EachPassIsReportedOnce) {
    // Static, so the lambda can reach it without a capture; it therefore keeps its contents
    // between runs and is cleared first.
    static std::vector<std::pair<int, uint64_t>> posts;
    posts.clear();
    controller->registerPostFunction([](Statistics* s, SearchController*) {
        posts.emplace_back(s->depth, uint64_t(s->nodes));
        return 0;
    });
    Board b;
    b.doMove(legalMoveFromText(b, "e2e4"));
    searchDepth(b, 7);
    controller->registerPostFunction(nullptr);
    ASSERT_FALSE(posts.empty());
    // Two neighbours with equal depth and equal node count are the same pass posted twice; a new
    // depth or further nodes make them differ.
    for (size_t i = 1; i < posts.size(); ++i)
        EXPECT_NE(posts[i], posts[i - 1]) << "depth " << posts[i].first << " posted twice";
}
