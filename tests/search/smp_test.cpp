// The pieces of the parallel search on hand-made split points: enlisting, splitting one node,
// a helper's start, stopping helpers of helpers, a king capture met by a helper.

#include <algorithm>
#include <vector>

#include "parallel_fixture.h"
#include "search/smp.h"

namespace {

// Prepares node `ply` of the root search as a node being searched whose first move is done.
NodeInfo& openNode(RootSearch& rs, Statistics& stats, const Board& b, int ply, int depth) {
    rs.statistics = &stats;
    rs.iteration = 2;
    rs.stop = 0;
    rs.board = b;
    rs.nextSplitPoint = &rs.splitPoints[0];
    for (int i = 0; i <= ply; ++i) rs.nodeStack[i].reset();
    NodeInfo& n = rs.nodeStack[ply];
    n.ply = ply;
    n.depth = depth;
    n.score = n.alpha = -100;
    n.beta = 100;
    n.childBeta = -99;
    n.movesSearched = 1;
    rs.currentNodePtr = &n;
    return n;
}

}  // namespace

TEST_F(ParallelTest, EnlistingFillsTheSplitPointStackUpToThree) {
    start(6);
    waitUntilHelpersIdle(pool());
    RootSearch& rs = root();
    NodeInfo* nodes[4] = {&rs.nodeStack[1], &rs.nodeStack[2], &rs.nodeStack[3], &rs.nodeStack[4]};
    for (NodeInfo* n : nodes) n->reset();

    ThreadInfo* a1 = pool().enlistThread(&rs, *nodes[0]);
    ThreadInfo* a2 = pool().enlistThread(&rs, *nodes[0]);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(a2, nullptr);
    EXPECT_NE(a1, a2);
    EXPECT_EQ(nodes[0]->splitPoint, &rs.splitPoints[0]) << "a second helper joins the node's split point";
    EXPECT_EQ(nodes[0]->helperCount, 2);
    EXPECT_EQ(rs.splitPoints[0].count, 2);
    EXPECT_TRUE(rs.splitPoints[0].contains(a1));
    EXPECT_TRUE(rs.splitPoints[0].contains(a2));
    EXPECT_EQ(a1->state, ThreadWorking);
    EXPECT_EQ(a1->splitNode.load(), nodes[0]);

    ASSERT_NE(pool().enlistThread(&rs, *nodes[1]), nullptr);
    ASSERT_NE(pool().enlistThread(&rs, *nodes[2]), nullptr);
    EXPECT_EQ(rs.nextSplitPoint, &rs.splitPoints[3]);
    // A fourth node finds no free split point; the idle helper left over stays idle.
    EXPECT_EQ(pool().enlistThread(&rs, *nodes[3]), nullptr);
    EXPECT_EQ(nodes[3]->splitPoint, nullptr);
    EXPECT_EQ(nodes[3]->helperCount, 0);
    int idle = 0;
    for (int i = 1; i < pool().count; ++i) idle += pool().slots[i]->state == ThreadIdle;
    EXPECT_EQ(idle, 1);

    // Enlisted helpers that were never woken still end with the pool.
    for (SplitPoint& sp : rs.splitPoints) sp.count = 0;
    rs.nextSplitPoint = &rs.splitPoints[0];
    for (NodeInfo* n : nodes) n->reset();
    controller.reset();
}

TEST_F(ParallelTest, NoHelperForTheMasterItselfOrBusyThreads) {
    start(1);
    NodeInfo& n = root().nodeStack[1];
    n.reset();
    EXPECT_EQ(pool().enlistThread(&root(), n), nullptr);
    EXPECT_EQ(n.splitPoint, nullptr);
    EXPECT_EQ(root().nextSplitPoint, &root().splitPoints[0]);
}

TEST_F(ParallelTest, SplitEnlistsOneHelperFewerThanTheMovesLeft) {
    struct Case {
        const char* fen;   // the side to move has only king moves, all legal
        int threads;
        int expectedHelpers;
    };
    const Case cases[] = {
        {"k7/8/8/8/8/8/8/K7 w - - 0 1", 4, 1},   // three moves, one taken: two left, one helper
        {"k7/8/8/8/3K4/8/8/8 w - - 0 1", 4, 3},  // seven left, three idle threads
        {"k7/8/8/8/3K4/8/8/8 w - - 0 1", 8, 6},  // seven left: six helpers
        {"k7/8/8/8/8/8/8/K7 w - - 0 1", 2, 1},
    };
    for (const Case& c : cases) {
        start(c.threads);
        waitUntilHelpersIdle(pool());
        RootSearch& rs = root();
        const Board b = boardFromFen(c.fen);
        stats.clear();
        NodeInfo& n = openNode(rs, stats, b, 1, 24);
        Move_Generator gen(rs.board, &rs.killerBlock, 1, NullMove);
        std::vector<Move> rest;
        {
            Board copy = b;
            Move_Generator all(copy, &rs.killerBlock, 1, NullMove);
            for (Move m = all.nextMove(); !m.isNull(); m = all.nextMove()) rest.push_back(m);
        }
        const Move first = gen.nextMove();
        rest.erase(rest.begin());
        n.generator = &gen;
        // Stale lines in the helpers' records must not reach this node.
        for (int i = 1; i < pool().count; ++i) {
            pool().slots[i]->search->nodeStack[1].pvLength = 40;
            pool().slots[i]->search->nodeStack[2].pvLength = 40;
        }

        const int k = rs.split(rs.board, n, 1, 24);
        EXPECT_EQ(k, c.expectedHelpers) << c.fen << " on " << c.threads;
        rs.leaveSplitPoint(n);
        n.generator = nullptr;

        EXPECT_EQ(n.helperCount, 0);
        EXPECT_EQ(n.splitPoint, nullptr);
        EXPECT_EQ(rs.nextSplitPoint, &rs.splitPoints[0]);
        EXPECT_EQ(stats.splits, uint64_t(k)) << "the root search counts straight into the record";
        ASSERT_EQ(n.movesSearched, int(rest.size()) + 1) << "every remaining move searched once";
        std::vector<Move> searched(n.moveList + 1, n.moveList + n.movesSearched);
        for (const Move m : rest)
            EXPECT_EQ(std::count_if(searched.begin(), searched.end(), [&](Move x) { return x.sameMove(m); }), 1)
                << coordinates(m);
        EXPECT_FALSE(first.isNull());
        EXPECT_LE(n.pvLength, 3) << "a bare-kings child line is a single move";
        EXPECT_EQ(rs.board.hash, b.hash);
        waitUntilHelpersIdle(pool());
        rs.statistics = nullptr;
        controller.reset();
    }
}

// A thread's event may hold a signal meant for nothing: the late wake-up from the last helper of a
// split point the thread has already closed as a master. Should it find the thread just enlisted,
// the thread must not start on its search as its last split point left it (a generator long gone)
// while the master still sets it up.
TEST_F(ParallelTest, AStraySignalDoesNotStartAHelperBeforeItsMasterHasSetItUp) {
    start(2);
    waitUntilHelpersIdle(pool());
    RootSearch& rs = root();
    ThreadInfo* t = pool().slots[1];
    Search& h = *t->search;
    const Board b = boardFromFen("k7/8/8/8/3K4/8/8/8 w - - 0 1");
    NodeInfo& n = openNode(rs, stats, b, 1, 24);
    Move_Generator gen(rs.board, &rs.killerBlock, 1, NullMove);
    ASSERT_FALSE(gen.nextMove().isNull());
    n.generator = &gen;
    // What the helper's search still holds from its last split point, cut off since.
    NodeInfo finished;
    finished.reset();
    finished.cutoffs = 1;
    h.nodeStack[1].reset();
    h.nodeStack[1].splitNode = &finished;
    h.currentNodePtr = &h.nodeStack[1];
    h.master = &rs;
    h.root = &rs;

    ASSERT_EQ(pool().enlistThread(&rs, n), t);
    const int moves = gen.prepareForSplit(n);
    signalThread(t);
    sleepMs(50);
    EXPECT_EQ(rs.splitPoints[0].count, 1) << "the helper started on a search not yet set up, and left";
    EXPECT_EQ(t->state, ThreadWorking);
    EXPECT_EQ(n.movesSearched, 1);

    // Set up and let go as a split does; master and helper then share the seven moves left.
    rs.prepareHelper(t, rs.board, n, 1, 24);
    startHelper(t);
    n.splitNode = &n;
    rs.searchSMP(pool().slots[0]);
    rs.leaveSplitPoint(n);
    n.generator = nullptr;
    EXPECT_EQ(moves, 7);
    EXPECT_EQ(n.movesSearched, 1 + moves);
    EXPECT_EQ(n.splitPoint, nullptr);
    EXPECT_EQ(rs.nextSplitPoint, &rs.splitPoints[0]);
    waitUntilHelpersIdle(pool());
    rs.statistics = nullptr;
}

TEST_F(ParallelTest, StoppingReachesHelpersOfHelpersTopDown) {
    start(5);
    waitUntilHelpersIdle(pool());
    RootSearch& rs = root();
    Search* h1 = pool().slots[1]->search;
    Search* h2 = pool().slots[2]->search;
    Search* h3 = pool().slots[3]->search;
    Search* other = pool().slots[4]->search;
    for (int i = 0; i < pool().count; ++i) pool().slots[i]->search->stop = 0;
    // The root has split twice: node 1 helped by h1, node 3 by h3; h1 has split once, helped by h2.
    NodeInfo& n1 = rs.nodeStack[1];
    NodeInfo& n3 = rs.nodeStack[3];
    n1.reset();
    n3.reset();
    rs.splitPoints[0].threads[0] = pool().slots[1];
    rs.splitPoints[0].count = 1;
    n1.splitPoint = &rs.splitPoints[0];
    n1.helperCount = 1;
    rs.splitPoints[1].threads[0] = pool().slots[3];
    rs.splitPoints[1].count = 1;
    n3.splitPoint = &rs.splitPoints[1];
    n3.helperCount = 1;
    rs.nextSplitPoint = &rs.splitPoints[2];
    h1->splitPoints[0].threads[0] = pool().slots[2];
    h1->splitPoints[0].count = 1;
    h1->nextSplitPoint = &h1->splitPoints[1];

    // Closing the deeper node stops only its own helpers.
    rs.stopHelpers(n3);
    EXPECT_EQ(h3->stop, 1);
    EXPECT_EQ(h1->stop, 0);
    EXPECT_EQ(h2->stop, 0);
    EXPECT_EQ(rs.stop, 0);

    // Stopping the whole search reaches every helper, through h1 down to h2, and no bystander.
    rs.terminateSearch();
    EXPECT_EQ(rs.stop, 1);
    EXPECT_EQ(h1->stop, 1);
    EXPECT_EQ(h2->stop, 1);
    EXPECT_EQ(other->stop, 0);
    EXPECT_TRUE(rs.wasTerminated());

    for (SplitPoint& sp : rs.splitPoints) sp.count = 0;
    h1->splitPoints[0].count = 0;
    h1->nextSplitPoint = &h1->splitPoints[0];
    rs.nextSplitPoint = &rs.splitPoints[0];
    n1.reset();
    n3.reset();
}

TEST_F(ParallelTest, HelperMeetingAKingCaptureVoidsTheSplitNode) {
    start(2);
    waitUntilHelpersIdle(pool());
    RootSearch& rs = root();
    // Black's rook has left the e-file: White, to move, can take the king.
    Board b = boardFromFen("4k3/4r3/8/8/8/8/8/4R1K1 b - - 0 1");
    const Move illegal(Square(12), Square(11), Rook, NoPieceType, 0, NormalMove);
    b.doMove(illegal);
    NodeInfo& sn = openNode(rs, stats, b, 1, 24);
    rs.nodeStack[0].lastMove = illegal;
    Move_Generator gen(rs.board, &rs.killerBlock, 1, NullMove);
    sn.generator = &gen;
    sn.splitPoint = &rs.splitPoints[0];
    sn.helperCount = 1;
    sn.splitNode = &sn;

    // The helper's search, set up as a split would (its thread waits idle meanwhile).
    Search& h = *pool().slots[1]->search;
    h.board = b;
    h.root = &rs;
    h.master = &rs;
    h.stop = 0;
    h.nodeStack[0].lastMove = illegal;
    NodeInfo& o = h.nodeStack[1];
    o.reset();
    o.ply = 1;
    o.depth = 24;
    o.beta = 100;
    o.childBeta = -99;
    o.splitNode = &sn;
    h.currentNodePtr = &o;
    h.searchSMP(pool().slots[1]);

    EXPECT_TRUE(sn.flags & IllegalFlag);
    EXPECT_NE(sn.cutoffs, 0) << "the other threads stop at the node";
    EXPECT_EQ(sn.movesSearched, 1) << "nothing was searched after the capture";
    EXPECT_EQ(h.board.hash, b.hash);

    sn.reset();
    rs.statistics = nullptr;
}

TEST_F(ParallelTest, AWaitingMasterIsLentOnlyToThreadsThatHelpIt) {
    start(3);
    waitUntilHelpersIdle(pool());
    RootSearch& rs = root();
    ThreadInfo* mainThread = pool().slots[0];
    ThreadInfo* helper = pool().slots[1];
    ThreadInfo* bystander = pool().slots[2];
    Search& h = *helper->search;
    Search& b = *bystander->search;
    // The root waits at its split point, where `helper` works; `bystander` works elsewhere.
    rs.splitPoints[0].threads[0] = helper;
    rs.splitPoints[0].count = 1;
    rs.nextSplitPoint = &rs.splitPoints[1];
    helper->state = ThreadWorking;
    bystander->state = ThreadWorking;
    mainThread->state = ThreadWaiting;
    mainThread->waitingAt = &rs.splitPoints[0];
    NodeInfo& own = h.nodeStack[3];
    NodeInfo& elsewhere = b.nodeStack[3];
    own.reset();
    elsewhere.reset();
    h.nextSplitPoint = &h.splitPoints[0];
    b.nextSplitPoint = &b.splitPoints[0];
    NodeInfo* mainSplitNode = mainThread->splitNode.load();

    EXPECT_FALSE(pool().anyIdle(bystander));
    EXPECT_EQ(pool().enlistThread(&b, elsewhere), nullptr) << "the root's split point does not wait for it";
    EXPECT_EQ(mainThread->state, ThreadWaiting);
    EXPECT_EQ(elsewhere.splitPoint, nullptr);

    EXPECT_TRUE(pool().anyIdle(helper));
    ASSERT_EQ(pool().enlistThread(&h, own), mainThread);
    EXPECT_EQ(mainThread->state, ThreadWorking);
    EXPECT_TRUE(mainThread->helpClaimed.load());
    EXPECT_EQ(mainThread->waitingAt.load(), nullptr);
    EXPECT_EQ(ThreadPool::helperSearchOf(mainThread), mainThread->spare);
    EXPECT_EQ(own.splitPoint, &h.splitPoints[0]);
    EXPECT_TRUE(h.splitPoints[0].contains(mainThread));
    EXPECT_EQ(h.splitPoints[0].helperSearch(0), mainThread->spare) << "stops reach the spare, not the waiting search";
    EXPECT_EQ(mainThread->helpNode.load(), &own);
    EXPECT_EQ(mainThread->splitNode.load(), mainSplitNode) << "its own place is kept";
    EXPECT_EQ(pool().enlistThread(&h, own), nullptr) << "lent once at a time";

    // Stopping the helper's node reaches the spare and leaves the waiting root alone.
    rs.stop = 0;
    mainThread->spare->stop = 0;
    h.stopHelpers(own);
    EXPECT_EQ(mainThread->spare->stop, 1);
    EXPECT_EQ(rs.stop, 0);

    h.splitPoints[0].remove(mainThread);
    EXPECT_EQ(h.splitPoints[0].count, 0);
    h.nextSplitPoint = &h.splitPoints[0];
    own.reset();
    rs.splitPoints[0].remove(helper);
    rs.nextSplitPoint = &rs.splitPoints[0];
    mainThread->helpClaimed = false;
    mainThread->helpNode = nullptr;
    helper->setStateUnlessTerminating(ThreadIdle);
    bystander->setStateUnlessTerminating(ThreadIdle);
}
