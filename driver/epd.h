// The EPD test-suite runner ("test") and the single-position evaluation ("eval").
#pragma once

#include <istream>
#include <string>

#include "board/board.h"
#include "driver/vector.h"
#include "search/statistics.h"

// One EPD line: its (opcode, operand) pairs in file order and an error text.
class EpdRecord {
public:
    EpdRecord() = default;
    ~EpdRecord();
    EpdRecord(const EpdRecord&) = delete;
    EpdRecord& operator=(const EpdRecord&) = delete;

    void add(const char* opcode, const char* operand);
    void setError(const char* text) { errorText = text ? text : ""; }
    const char* error() const { return errorText.c_str(); }
    bool hasError() const { return !errorText.empty(); }
    int size() const { return pairs.count(); }
    // 1 and pair i (from 0), or 0 when there is none.
    int getPair(int i, std::string& opcode, std::string& operand) const;

private:
    TolvexVector<StringPair*> pairs;
    std::string errorText;
};

// Reads the position (first four FEN fields) into `board` and the operations
// of one line. Null when the stream ends right after the FEN (no record).
EpdRecord* readEpdRecord(std::istream& in, Board& board);
// The next move of a solution list: NullMove when it is no legal move; returns
// the position in the text after it (the text itself at its end).
const char* parseSolutionMove(const char* text, Board& board, Move& move);

// Limits set by "test".
extern int searchesPerPosition;   // "-N", default 1
extern int earlyExitLimit;        // "-x", default 64
extern TolvexVector<int> solutionTimes;

constexpr int MaxSolutionMoves = 10;
constexpr int MaxMonitorRecords = 256;

void runEpdTest(const char* fileName);
Move runEpdSearch(Board& board, int depth, int time, Statistics* stats, const Move* excluded, int index);
// The post function during a suite (and what the driver's search hands its
// record to while testInProgress is set).
int epdMonitor(Statistics* stats);
// The terminate function during a suite: the monitor, then the early-exit flag.
int epdShouldTerminate(Statistics* stats);
// 1 when m equals a solution move (start, destination, piece, promotion).
int isSolutionMove(Move m);

// The monitor's state for one search: cleared before each search of a position; the
// solution list (at most MaxSolutionMoves kept) and whether it lists moves to avoid.
void resetEpdMonitor();
void setEpdSolutions(const Move* moves, int count, bool avoid);
struct EpdMonitorState {
    int records;            // monitor records kept, at most MaxMonitorRecords
    int lastDepth;
    int consecutive;        // passes in a row with a solution
    int earlyExit;
    int64_t solutionTime;   // -1: not solved
};
EpdMonitorState epdMonitorState();

// The command words, called by do_command with the whole line.
void testCommand(const char* line, Board& board);   // "test <file> <seconds> [-v] [-x n] [-N n] [out]"
void evalCommand(const char* line, Board& board);   // "eval <file>"
