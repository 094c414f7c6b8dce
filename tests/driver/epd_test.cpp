#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/notation.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/epd.h"
#include "driver/options.h"
#include "search/controller.h"
#include "search/output.h"
#include "tablebase/tablebase.h"
#include "tests/driver/suite.h"

namespace {

// The engine as the program sets it up, once for all tests: tables, history,
// log (off), bitbases from the working directory, and the controller.
class EngineEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        options.log_enabled = 0;
        options.store_games = 0;
        options.search.hash_table_size = 4000;
        ASSERT_EQ(initGlobals("./tolvex"), 1) << "the KPK bitbase files must lie in the working directory";
        gameBoard = &board;
        searchController = new SearchController;
    }
    void TearDown() override
    {
        delete searchController;
        searchController = nullptr;
        gameBoard = nullptr;
        cleanupAtExit();
    }
    Board board;
};

EngineEnvironment* const environment =
    static_cast<EngineEnvironment*>(testing::AddGlobalTestEnvironment(new EngineEnvironment));

const char* const MateInOne = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";
const char* const MateInTwo = "k7/8/2K5/8/8/8/8/6R1 w - -";
const char* const Initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        lines.push_back(l);
    return lines;
}

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST(EpdRecordTest, ReadsOpcodesAndOperandsOfOneLine)
{
    struct Case {
        std::string line;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string error;
    };
    const std::string fen = MateInOne;
    const std::string longOpcode(25, 'o');
    const std::string longOperand(300, 'x');
    const std::vector<Case> cases = {
        {fen + " bm Bb5; id \"T1\";", {{"bm", "Bb5"}, {"id", "\"T1\""}}, ""},
        // Quotes hold blanks and semicolons; an unquoted operand keeps its blanks.
        {fen + " bm Nf3+ Ng5; c0 \"a; b\";", {{"bm", "Nf3+ Ng5"}, {"c0", "\"a; b\""}}, ""},
        {fen + "   bm  e4 ;id x", {{"bm", "e4 "}, {"id", "x"}}, ""},
        {fen + " bm e4", {{"bm", "e4"}}, ""},
        {fen, {}, ""},
        {fen + " bm;", {}, ""},
        // Over-long opcodes and operands are cut.
        {fen + " " + longOpcode + " v;", {{std::string(19, 'o'), "oooooo v"}}, ""},
        {fen + " c0 " + longOperand + "; bm e4;", {{"c0", std::string(255, 'x')}, {"bm", "e4"}}, ""},
        {fen + " bm e4; id \"T2", {{"bm", "e4"}}, "Missing end quote in EPD record"},
        {"8/8/8/8 w - - bm e4;", {}, "Bad EPD record: FEN board description missing or invalid"},
        {"banana w - - bm e4;", {}, "Bad EPD record: FEN board description missing or invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(c.line + "\n");
        Board board;
        EpdRecord* r = readEpdRecord(in, board);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->error(), c.error);
        EXPECT_EQ(r->hasError(), !c.error.empty());
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string op, operand;
        for (int i = 0; r->getPair(i, op, operand); ++i)
            pairs.emplace_back(op, operand);
        EXPECT_EQ(pairs, c.pairs);
        EXPECT_EQ(r->size(), static_cast<int>(c.pairs.size()));
        EXPECT_EQ(r->getPair(r->size(), op, operand), 0);
        delete r;
    }
}

TEST(EpdRecordTest, ARecordEndsAtItsLineAndTheStreamAtItsEnd)
{
    // A quote left open, or an opcode without operand, does not swallow the next line.
    std::istringstream in(std::string(MateInOne) + " id \"open\n" + MateInTwo + " bm\n" + Initial +
                          " am g4; id \"three\";\n");
    Board board;
    std::vector<std::string> results;
    while (EpdRecord* r = readEpdRecord(in, board)) {
        std::string op, operand;
        std::string summary = r->error();
        for (int i = 0; r->getPair(i, op, operand); ++i)
            summary += "[" + op + "=" + operand + "]";
        results.push_back(summary);
        delete r;
    }
    const std::vector<std::string> expected = {"Missing end quote in EPD record", "", "[am=g4][id=\"three\"]"};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(board.hashCode(), Board().hashCode());

    std::istringstream empty("");
    EXPECT_EQ(readEpdRecord(empty, board), nullptr);
}

TEST(EpdRecordTest, SolutionListsYieldLegalMovesOnly)
{
    Board board;
    ASSERT_TRUE(parseFen(board, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"));
    struct Case {
        const char* text;
        std::vector<std::string> moves;   // "-" for a text that is no legal move
    };
    const Case cases[] = {
        {"Bb5 Bc4", {"Bb5", "Bc4"}},
        {"Nxe5+ Ng5", {"Nxe5", "Ng5"}},
        {"  d4  ", {"d4"}},
        {"Ke2 Ke3 e9", {"Ke2", "-", "-"}},
        {"Bb5xxxxxxxxxx", {"-"}},
        {"e2e4", {"-"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        const char* p = c.text;
        for (;;) {
            while (*p == ' ')
                ++p;
            if (!*p)
                break;
            Move m;
            const char* next = parseSolutionMove(p, board, m);
            ASSERT_GT(next, p);
            p = next;
            if (m.isNull()) {
                got.push_back("-");
            } else {
                char san[16];
                moveToSan(board, m, san);
                got.push_back(san);
            }
        }
        EXPECT_EQ(got, c.moves);
        Move m;
        const char* end = c.text + std::strlen(c.text);
        EXPECT_EQ(parseSolutionMove(end, board, m), end);
        EXPECT_TRUE(m.isNull());
    }
}

// One pass as the root search reports it.
Statistics pass(Move best, int depth, int64_t elapsed, int score)
{
    Statistics s;
    s.pv[0] = best;
    s.depth = depth;
    s.elapsed = elapsed;
    s.score = score;
    s.nodes = 1000;
    return s;
}

TEST(EpdMonitorTest, CountsPassesInARowWithASolution)
{
    Board board;
    ASSERT_TRUE(parseFen(board, MateInTwo));
    const Move kb6 = legalMoveFromText(board, "Kb6");
    const Move kc7 = legalMoveFromText(board, "Kc7");
    const Move rg7 = legalMoveFromText(board, "Rg7");
    const Move solutions[] = {kb6, kc7};
    const int limitWas = earlyExitLimit;
    earlyExitLimit = 3;
    setEpdSolutions(solutions, 2, false);
    resetEpdMonitor();

    struct Step {
        Move best;
        int depth;
        int64_t elapsed;
        int score;
        int terminate;
        int consecutive;
        int64_t solutionTime;
    };
    const Step steps[] = {
        {kb6, 1, 0, 100, 0, 0, 0},      // found, but quick and no mate: not counted
        {rg7, 2, 10, 120, 0, 0, -1},    // lost again
        {kc7, 3, 20, 9997, 0, 1, 20},   // any solution move counts
        {kc7, 3, 25, 9997, 0, 1, 20},   // the same depth again
        {kb6, 4, 250, 300, 0, 2, 20},   // long enough
        {NullMove, 5, 260, 0, 0, 0, -1},
        {kb6, 6, 300, 9997, 0, 1, 300},
        {kb6, 7, 310, 9997, 0, 2, 300},
        {kc7, 8, 320, 9997, 1, 3, 300},
    };
    for (const Step& st : steps) {
        Statistics s = pass(st.best, st.depth, st.elapsed, st.score);
        EXPECT_EQ(epdShouldTerminate(&s), st.terminate) << "depth " << st.depth;
        const EpdMonitorState m = epdMonitorState();
        EXPECT_EQ(m.consecutive, st.consecutive) << "depth " << st.depth;
        EXPECT_EQ(m.solutionTime, st.solutionTime) << "depth " << st.depth;
    }
    // A pass without a move leaves no record.
    EXPECT_EQ(epdMonitorState().records, 8);

    // Records stop at their limit however many passes come.
    for (int i = 0; i < 3 * MaxMonitorRecords; ++i) {
        Statistics s = pass(kb6, 9 + i, 400, 9997);
        epdMonitor(&s);
    }
    EXPECT_EQ(epdMonitorState().records, MaxMonitorRecords);
    earlyExitLimit = limitWas;
}

TEST(EpdMonitorTest, AvoidModeWatchesOnlyTheFirstAvoidedMove)
{
    Board board;
    const Move g4 = legalMoveFromText(board, "g4");
    const Move f3 = legalMoveFromText(board, "f3");
    const Move e4 = legalMoveFromText(board, "e4");
    const Move avoided[] = {g4, f3};
    setEpdSolutions(avoided, 2, true);
    resetEpdMonitor();
    struct Step {
        Move best;
        int64_t elapsed;
        int64_t solutionTime;
    };
    const Step steps[] = {{g4, 5, -1}, {e4, 10, 10}, {f3, 15, 10}, {g4, 20, -1}, {e4, 30, 30}};
    for (const Step& st : steps) {
        Statistics s = pass(st.best, 1, st.elapsed, 0);
        EXPECT_EQ(epdShouldTerminate(&s), 0);
        EXPECT_EQ(epdMonitorState().solutionTime, st.solutionTime) << st.elapsed;
    }
    EXPECT_EQ(isSolutionMove(f3), 1);
    EXPECT_EQ(isSolutionMove(e4), 0);
}

TEST(EpdMonitorTest, TheSolutionListHoldsTenMoves)
{
    Board board;
    Move all[MaxMoves];
    const int n = generateLegalMoves(board, all);
    ASSERT_EQ(n, 20);
    setEpdSolutions(all, n, false);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(isSolutionMove(all[i]), i < MaxSolutionMoves ? 1 : 0) << i;
}

// Runs on the shared controller with output captured.
class EpdRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedOptions = options;
        freshStart = delayedInitCount == 0;
        out = std::tmpfile();
        err = std::tmpfile();
        setOutputStreams(out, err);
        suite = "/tmp/tolvex_epd_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".epd";
        outputFile = suite + ".out";
        verboseOutput = 0;
        fixedDepth = 0;
    }
    void TearDown() override
    {
        setOutputStreams(stdout, stderr);
        std::fclose(out);
        std::fclose(err);
        std::remove(suite.c_str());
        std::remove(outputFile.c_str());
        options = savedOptions;
        testInProgress = 0;
    }
    void writeSuite(const std::string& text)
    {
        std::ofstream f(suite);
        f << text;
    }
    // The runner as "test" starts it, at a time per position of our choosing.
    void runSuite(int centiseconds, int exitLimit = 1, int searches = 1)
    {
        fixedTime = centiseconds;
        earlyExitLimit = exitLimit;
        searchesPerPosition = searches;
        const PostFunction post = searchController->registerPostFunction(
            [](Statistics* s, SearchController*) { return epdMonitor(s); });
        const TerminateFunction terminate = searchController->registerTerminateFunction(epdShouldTerminate);
        runEpdTest(suite.c_str());
        searchController->registerPostFunction(post);
        searchController->registerTerminateFunction(terminate);
    }

    // What the delayed start tells the error stream when a test's run is the first of the process:
    // the tables the build puts beside the program.
    std::string foundLines() const
    {
        if (!freshStart || tablebaseMen == 0)
            return "";
        return "found " + std::to_string(tablebaseMen) + "-man tablebases in directory " +
               options.search.tablebase_location + "\n";
    }

    Options savedOptions;
    bool freshStart = false;
    FILE* out = nullptr;
    FILE* err = nullptr;
    std::string suite;
    std::string outputFile;
};

TEST_F(EpdRunTest, ASuiteWithGoodAndBadRecords)
{
    const std::string fen1 = MateInOne;
    writeSuite(fen1 + " bm Rd8#; id \"mate1\";\n" +
               "\n" +
               std::string(MateInTwo) + " bm Kb6 Kc7; id \"mate2\"; c0 \"two ways\";\n" +
               "8/8/8/8 w - - bm e4; id \"badfen\";\n" +
               fen1 + " bm Rd8#; id \"open;\n" +
               fen1 + " bm Ke4; id \"illegal\";\n" +
               fen1 + " id \"nosolution\";\n" +
               fen1 + " bm Rd8#; c0 \"" + std::string(600, 'x') + "\"; id \"long\";\n" +
               Initial + " am g4; id \"avoid\";");   // the last line has no line end
    runSuite(30);

    const std::string text = fileText(out);
    const std::string errors = fileText(err);
    // Each good record once, in order; nothing read past the last one.
    EXPECT_EQ(countOf(text, "\t++ correct"), 3) << text;
    EXPECT_EQ(countOf(text, "** error"), 0) << text;
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> headings;
    for (const std::string& l : lines)
        if (l.rfind("\"", 0) == 0)
            headings.push_back(l);
    const std::vector<std::string> expectedHeadings = {
        "\"mate1\" bm Rd8#",
        "\"mate2\" \"two ways\" bm Kb6 Kc7",
        "\"avoid\" am g4",
    };
    EXPECT_EQ(headings, expectedHeadings);
    const std::regex result(R"(result:\t(Rd8#|Kb6|Kc7|\S+)\t\d+ seconds\.\tscore:.*\t\d+ nodes\.\t\+\+ correct)");
    int resultLines = 0;
    for (const std::string& l : lines)
        if (std::regex_match(l, result))
            ++resultLines;
    EXPECT_EQ(resultLines, 3) << text;
    EXPECT_NE(text.find("\ncorrect : 3/3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("avg. nodes to solution : "), std::string::npos);
    EXPECT_NE(text.find("avg. depth to solution : "), std::string::npos);
    EXPECT_NE(text.find("avg. time to solution  : "), std::string::npos);

    std::vector<std::string> expectedErrors = linesOf(foundLines());
    expectedErrors.insert(expectedErrors.end(), {
        "error in EPD record : Bad EPD record: FEN board description missing or invalid",
        "error in EPD record : Missing end quote in EPD record",
        "illegal or invalid solution move(s) for EPD record \"illegal\"",
        "no solution move(s) for EPD record \"nosolution\"",
        "EPD line 8 longer than 511 characters, skipped",
    });
    EXPECT_EQ(linesOf(errors), expectedErrors);
    EXPECT_EQ(testInProgress, 1);
    EXPECT_EQ(solutionTimes.count(), 3);
}

TEST_F(EpdRunTest, PositionsSolvedFromTheFirstPassAddNothingToTheTotals)
{
    // Twelve tests: a row of nine after the blank first cell, then a row labelled 1.
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += std::string(MateInOne) + " bm Rd8#; id \"m" + std::to_string(i + 1) + "\";\n";
    writeSuite(text + "\n\n");
    runSuite(100);

    const std::string output = fileText(out);
    const std::vector<std::string> lines = linesOf(output);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "solution times:")
        ++at;
    ASSERT_LT(at + 6, lines.size()) << output;
    EXPECT_EQ(lines[at + 1], "         0      1      2      3      4      5      6      7      8      9      ");
    EXPECT_EQ(lines[at + 2], "");
    const std::string cell = R"(( *\d+\.\d\d |  \*\*\*  ))";
    EXPECT_TRUE(std::regex_match(lines[at + 3], std::regex("   0 \\|       " + cell + "{9}"))) << lines[at + 3];
    EXPECT_TRUE(std::regex_match(lines[at + 4], std::regex("   1 \\|" + cell + "{3}"))) << lines[at + 4];
    EXPECT_EQ(lines[at + 5], "");
    EXPECT_EQ(lines[at + 6], "correct : 12/12");
    ASSERT_LT(at + 9, lines.size()) << output;
    EXPECT_EQ(lines[at + 7], "avg. nodes to solution : 0K");
    EXPECT_EQ(lines[at + 8], "avg. depth to solution : 0");
    EXPECT_EQ(lines[at + 9], "avg. time to solution  : 0 sec.");
    EXPECT_EQ(fileText(err), foundLines());
}

// With the tables beside the program (king and rook against king is one of them) and an early
// exit at the first mate found.
TEST_F(EpdRunTest, FurtherSearchesOfAPositionExcludeTheMovesFound)
{
    writeSuite(std::string(MateInTwo) + " bm Kb6 Kc7; id \"twice\";\n");
    runSuite(100, 1, 2);
    EXPECT_EQ(tablebaseMen, 3);
    const std::string text = fileText(out);
    const std::regex first(R"(result:\t(Kb6|Kc7)\t.*\+\+ correct)");
    const std::regex second(R"(result\(2\):\t(Kb6|Kc7)\t.*\+\+ correct)");
    std::string firstMove, secondMove;
    for (const std::string& l : linesOf(text)) {
        std::smatch m;
        if (std::regex_match(l, m, first))
            firstMove = m[1];
        if (std::regex_match(l, m, second))
            secondMove = m[1];
    }
    EXPECT_FALSE(firstMove.empty()) << text;
    EXPECT_FALSE(secondMove.empty()) << text;
    EXPECT_NE(firstMove, secondMove);
    EXPECT_NE(text.find("correct : 2/2"), std::string::npos) << text;
}

// The early exit that ended the search before, on the move now excluded, must not end this one
// after its first pass with whatever that pass found; with the tables and without.
TEST_F(EpdRunTest, AnEarlyExitEndsOnlyTheSearchThatEarnedIt)
{
    delayedStart();
    Board board;
    ASSERT_TRUE(parseFen(board, MateInTwo));
    const Move kb6 = legalMoveFromText(board, "Kb6");
    const Move kc7 = legalMoveFromText(board, "Kc7");
    const Move solutions[] = {kb6, kc7};
    const TerminateFunction terminate = searchController->registerTerminateFunction(epdShouldTerminate);
    const int limitWas = earlyExitLimit, controlWas = timeControlType;
    earlyExitLimit = 1;
    timeControlType = 2;
    for (int tables : {1, 0}) {
        SCOPED_TRACE(tables ? "with tables" : "without tables");
        options.search.use_tablebases = tables;
        setEpdSolutions(solutions, 2, false);
        resetEpdMonitor();
        Statistics first = pass(kc7, 3, 0, 9997);
        ASSERT_EQ(epdShouldTerminate(&first), 1);
        searchController->clearHashTables();

        const Move m = runEpdSearch(board, 0, 100, &searchStats, &kc7, 1);
        EXPECT_TRUE(m.sameMove(kb6)) << fileText(out);
        EXPECT_GE(searchStats.depth, 2);
        EXPECT_EQ(searchStats.displayScore, 9997);
    }
    searchController->registerTerminateFunction(terminate);
    earlyExitLimit = limitWas;
    timeControlType = controlWas;
}

TEST_F(EpdRunTest, AMissingSuiteEndsTheRunWithoutASummary)
{
    const int bookWas = options.book.book_enabled;
    runEpdTest("/nonexistent-directory/suite.epd");
    runEpdTest("/tmp");
    EXPECT_EQ(fileText(out), "File not found, or bad format.\nFile not found, or bad format.\n");
    EXPECT_EQ(options.book.book_enabled, bookWas);
}

TEST_F(EpdRunTest, TheTestCommandPutsBackWhatItChanged)
{
    writeSuite(std::string(MateInOne) + " bm Rd8#; id \"m\";\n");
    verboseOutput = 1;
    timeControlType = 1;
    fixedTime = 777;
    options.book.book_enabled = 1;
    const PostFunction post = [](Statistics*, SearchController*) { return 42; };
    const TerminateFunction terminate = [](Statistics*) { return 0; };
    const PostFunction postWas = searchController->registerPostFunction(post);
    const TerminateFunction terminateWas = searchController->registerTerminateFunction(terminate);

    // The new game that "test" starts puts the driver's own post function back;
    // what was installed before the run is what "test" restores.
    testCommand(("test " + suite + " 1 -v -x 1").c_str(), environment->board);
    EXPECT_EQ(verboseOutput, 1);
    EXPECT_EQ(timeControlType, 1);
    EXPECT_EQ(fixedTime, 777);
    EXPECT_EQ(options.book.book_enabled, 1);
    EXPECT_EQ(searchController->terminateFunction, terminate);
    EXPECT_NE(searchController->postFunction, nullptr);
    searchController->registerPostFunction(postWas);
    searchController->registerTerminateFunction(terminateWas);

    const std::string text = fileText(out);
    EXPECT_NE(text.find("correct : 1/1"), std::string::npos) << text;
    EXPECT_EQ(linesOf(text).back(), "test complete");
}

TEST_F(EpdRunTest, TheTestCommandWritesItsOutputFileOrSaysItCannot)
{
    writeSuite(std::string(MateInOne) + " bm Rd8#; id \"m\";\n");
    testCommand(("test " + suite + " 1 -x 1 " + outputFile).c_str(), environment->board);
    EXPECT_EQ(currentOutputStream(), out);   // put back as it was
    std::ifstream f(outputFile);
    std::stringstream redirected;
    redirected << f.rdbuf();
    EXPECT_NE(redirected.str().find("correct : 1/1"), std::string::npos) << redirected.str();
    EXPECT_EQ(redirected.str().find("test complete"), std::string::npos);
    EXPECT_EQ(fileText(out).find("correct : 1/1"), std::string::npos);
    EXPECT_EQ(linesOf(fileText(out)).back(), "test complete");
    std::rewind(out);
    ASSERT_EQ(ftruncate(fileno(out), 0), 0);

    // Where the file cannot be made, the output stays where it was.
    testCommand(("test " + suite + " 1 -x 1 /nonexistent-directory/out.txt").c_str(), environment->board);
    const std::string text = fileText(out);
    EXPECT_NE(text.find("correct : 1/1"), std::string::npos) << text;
    EXPECT_EQ(linesOf(text).back(), "test complete");
    EXPECT_NE(fileText(err).find("cannot create output file /nonexistent-directory/out.txt"), std::string::npos);
}

TEST_F(EpdRunTest, TheTestCommandNeedsAFileAndSeconds)
{
    for (const char* line : {"test", "test ", "test suite.epd", "test  suite.epd  "}) {
        SCOPED_TRACE(line);
        std::rewind(out);
        ASSERT_EQ(ftruncate(fileno(out), 0), 0);
        testCommand(line, environment->board);
        EXPECT_EQ(fileText(out), "invalid command\n");
    }
    // An option word at the end has no value to read: the run goes on without it.
    writeSuite(std::string(MateInOne) + " bm Rd8#;\n");
    std::rewind(out);
    ASSERT_EQ(ftruncate(fileno(out), 0), 0);
    testCommand(("test " + suite + " 1 -x").c_str(), environment->board);
    EXPECT_NE(fileText(out).find("correct : 1/1"), std::string::npos);
}

// The static evaluation of a position from a file: the tables would add their own line for the
// king-and-pawn positions once an earlier run of the process has found them.
class EvalCommandTest : public EpdRunTest {
protected:
    void SetUp() override
    {
        EpdRunTest::SetUp();
        options.search.use_tablebases = 0;
    }
};

TEST_F(EvalCommandTest, EvaluatesTheFenOfAFile)
{
    struct Case {
        const char* fen;
        bool drawn;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false},
        // King and pawn against king: the defender blockading in front holds the
        // draw; the attacker's king on the sixth in front of its pawn wins.
        {"4k3/8/4P3/4K3/8/8/8/8 w - - 0 1", true},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        writeSuite(std::string(c.fen) + "\n");
        std::rewind(out);
        ASSERT_EQ(ftruncate(fileno(out), 0), 0);
        Board board;
        evalCommand(("eval   " + suite).c_str(), board);
        const std::vector<std::string> lines = linesOf(fileText(out));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front() == "position evaluates to draw (statically)", c.drawn);
        EXPECT_EQ(lines.size(), c.drawn ? 2u : 1u);
        EXPECT_EQ(lines.back().rfind("score = ", 0), 0u) << lines.back();
        // The position stays on the board.
        Board expected;
        ASSERT_TRUE(parseFen(expected, c.fen));
        EXPECT_EQ(board.hashCode(), expected.hashCode());
    }
}

TEST_F(EvalCommandTest, AMissingFileOrABadFenIsReported)
{
    writeSuite("not a position at all\n");
    for (const std::string& line : {std::string("eval /nonexistent-directory/x.fen"), std::string("eval"),
                                    "eval " + suite}) {
        SCOPED_TRACE(line);
        std::rewind(out);
        ASSERT_EQ(ftruncate(fileno(out), 0), 0);
        Board board;
        evalCommand(line.c_str(), board);
        EXPECT_EQ(fileText(out), "File not found, or bad format.\n");
        EXPECT_EQ(board.hashCode(), Board().hashCode());
    }
}

}  // namespace
