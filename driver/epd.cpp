/*
 * Runs suites of EPD test positions through the search and reports how often, how fast and how
 * deep it finds the wanted move; it also evaluates a single position read from a file. testCommand
 * sets options and hooks, then runEpdTest reads the suite line by line, parses each record and
 * searches it through runEpdSearch. During a search the hooks feed epdMonitor, which leaves its
 * findings in file-level variables that the runner reads once the search returns. The solutions
 * must therefore be set, and the monitor reset, before a search starts.
 */
#include "driver/epd.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "board/legalmove.h"
#include "board/notation.h"
#include "driver/commands.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/pending.h"
#include "eval/draw.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "search/controller.h"
#include "search/output.h"
#include "tablebase/tablebase.h"

int searchesPerPosition = 1;
// Number of counted depths in a row with a solution move on top after which epdMonitor asks for an
// early exit; -x changes it.
int earlyExitLimit = 64;
// One entry per search, not per position, in centiseconds; -1 marks a search that ended without an
// acceptable move.
TolvexVector<int> solutionTimes;

namespace {

constexpr int MaxLineLength = 511;
constexpr int MaxOpcodeLength = 19;
constexpr int MaxOperandLength = 255;
constexpr int MaxSolutionText = 10;

// The state of one suite, shared by the runner and the monitor.
struct MonitorRecord {
    Move move;
    int score;
    int64_t time;
    int depth;
    uint64_t nodes;
};

Move solutions[MaxSolutionMoves];
int solutionCount = 0;
int avoidMode = 0;
MonitorRecord monitorRecords[MaxMonitorRecords];
int recordCount = 0;
int lastDepth = -1;
int consecutive = 0;
int earlyExit = 0;
// Elapsed time at which the current run of acceptable moves began; -1 while there is none.
int64_t solutionTime = -1;

int testsRun = 0;
int correctCount = 0;
uint64_t nodesToSolution = 0;
int64_t depthToSolution = 0;
int64_t timeToSolution = 0;

// Squares, piece and promotion decide; a difference in anything else a Move may carry does not
// count.
bool sameSolution(Move a, Move b)
{
    return a.from() == b.from() && a.to() == b.to() && a.piece() == b.piece() && a.promotion() == b.promotion();
}

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips the rest of a line (at most `limit` characters, the line feed included).
void skipLine(std::istream& in, int limit)
{
    for (int i = 0; i <= limit; ++i) {
        const int c = in.get();
        if (c == EOF || c == '\n')
            return;
    }
}

int epdPost(Statistics* stats, SearchController*) { return epdMonitor(stats); }

std::string sanText(Board& board, Move m)
{
    char text[16];
    moveToSan(board, m, text);
    return text;
}

// Reads a count word of "test": digits with an optional sign, held within an int.
int countValue(const std::string& word)
{
    const int64_t v = optionIntValue(word.c_str());
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

}  // namespace

EpdRecord::~EpdRecord()
{
    for (int i = 0; i < pairs.count(); ++i)
        delete pairs[i];
}

void EpdRecord::add(const char* opcode, const char* operand)
{
    pairs.add(new StringPair(opcode, operand));
}

// Returns 0 for an index out of range, so a caller can count up from 0 until the pairs run out.
int EpdRecord::getPair(int i, std::string& opcode, std::string& operand) const
{
    if (i < 0 || i >= pairs.count())
        return 0;
    opcode = pairs[i]->key;
    operand = pairs[i]->value;
    return 1;
}

// Reads the FEN into board and the opcode and operand pairs into a new record, which the caller
// deletes. Null means the stream ended while the FEN was read. A broken record comes back non-null
// with its error set, so hasError must be asked before the pairs are used.
EpdRecord* readEpdRecord(std::istream& in, Board& board)
{
    readFen(in, board);
    if (in.eof())
        return nullptr;
    EpdRecord* record = new EpdRecord;
    if (!in.good()) {
        // Without clearing the failed state first, skipLine could read nothing and the bad line
        // would stay in the stream.
        in.clear();
        record->setError("Bad EPD record: FEN board description missing or invalid");
        skipLine(in, 255);
        return record;
    }
    // One record is one line: a line feed ends it wherever it comes.
    while (in.good()) {
        int c = in.get();
        bool lineEnd = false;
        while (c != EOF && isBlank(c)) {
            if (c == '\r' || c == '\n')
                lineEnd = true;
            if (c == '\n')
                break;
            c = in.get();
        }
        if (c == EOF || c == '\0' || c == '\n')
            return record;
        if (lineEnd) {
            // A bare carriage return ended the line, so this character belongs to the next record
            // and goes back.
            in.putback(static_cast<char>(c));
            return record;
        }

        std::string opcode;
        std::string operand;
        while (c != EOF && !isBlank(c) && static_cast<int>(opcode.size()) < MaxOpcodeLength) {
            opcode += static_cast<char>(c);
            c = in.get();
        }
        while (c == ' ' || c == '\t')
            c = in.get();

        bool stoppedAtSemicolon = false;
        if (c == '"') {
            // The quotes stay part of the operand. Characters past MaxOperandLength are read but
            // dropped, so the scan still finds the closing quote.
            operand += '"';
            for (;;) {
                c = in.get();
                if (c == EOF || c == '\n') {
                    record->setError("Missing end quote in EPD record");
                    in.clear();
                    if (c != '\n')
                        skipLine(in, 255);
                    return record;
                }
                if (static_cast<int>(operand.size()) < MaxOperandLength)
                    operand += static_cast<char>(c);
                if (c == '"')
                    break;
            }
            c = in.get();
        } else {
            while (c != EOF && c != ';' && c != '\n') {
                if (static_cast<int>(operand.size()) < MaxOperandLength)
                    operand += static_cast<char>(c);
                c = in.get();
            }
            stoppedAtSemicolon = (c == ';');
        }
        if (!opcode.empty() && !operand.empty())
            record->add(opcode.c_str(), operand.c_str());

        // After a quoted operand the semicolon may still lie ahead, and skipping past it puts the
        // next turn at the following opcode. An unquoted operand that stopped at its semicolon has
        // consumed it; skipping again would swallow the next pair.
        if (!stoppedAtSemicolon) {
            while (c != EOF && c != ';' && c != '\n')
                c = in.get();
            if (c == EOF || c == '\n')
                return record;
        }
    }
    return record;
}

// Reads one move word and returns the position after it, so callers loop until the text ends. The
// move is NullMove when the word is too long or gives no legal move; the pointer still passes the
// word, so a bad one cannot stall the loop.
const char* parseSolutionMove(const char* text, Board& board, Move& move)
{
    move = NullMove;
    if (!*text)
        return text;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!*text)
        return text;
    const char* start = text;
    // The scan stops at a check sign, which is stepped over below: "Nf3+ Rd1" yields Nf3 and
    // leaves the text at the blank before Rd1.
    while (*text && *text != ' ' && *text != '\t' && *text != '+')
        ++text;
    const size_t length = static_cast<size_t>(text - start);
    if (length <= MaxSolutionText) {
        char word[MaxSolutionText + 1];
        std::memcpy(word, start, length);
        word[length] = '\0';
        const Move m = sanToMove(board, board.sideToMove(), word);
        if (!m.isNull())
            move = legalMove(board, m);
    }
    if (*text == '+')
        ++text;
    return text;
}

int isSolutionMove(Move m)
{
    for (int i = 0; i < solutionCount; ++i)
        if (sameSolution(m, solutions[i]))
            return 1;
    return 0;
}

// Judges the best move so far and keeps solutionTime and the early-exit count up to date. Both the
// post and the terminate hook lead here, so the same depth may be seen more than once. The return
// value is always 0; the verdict lies in earlyExit.
int epdMonitor(Statistics* stats)
{
    const Move best = stats->pv[0];
    if (!best.isNull() && recordCount < MaxMonitorRecords)
        monitorRecords[recordCount++] = {best, int(stats->score), int64_t(stats->elapsed), int(stats->depth) - 1,
                                         uint64_t(stats->nodes)};
    // The time is that of the report which left the avoided move, and coming back to it wipes the
    // time. With the avoided move on top at 10 centiseconds and others at 50 and 90, solutionTime
    // ends at 50. This branch returns before the early-exit count, which therefore never ends an
    // avoid search.
    if (avoidMode) {
        if (solutionCount > 0 && sameSolution(best, solutions[0]))
            solutionTime = -1;
        else if (solutionTime == -1)
            solutionTime = stats->elapsed;
        return 0;
    }
    // Losing the solution restarts both the count and the time, so a passing hit earns nothing.
    if (!isSolutionMove(best)) {
        consecutive = 0;
        solutionTime = -1;
        return 0;
    }
    // A depth is judged once, and counts only when the search has run 200 centiseconds or the
    // score exceeds 9800. Depth 7 at 150 and depth 8 at 210, with a low score, raise consecutive
    // by one; a repeat of depth 8 adds nothing.
    if (stats->depth > lastDepth) {
        if (stats->elapsed >= 200 || stats->score > 9800)
            ++consecutive;
        lastDepth = stats->depth;
    }
    if (consecutive >= earlyExitLimit)
        earlyExit = 1;
    if (solutionTime == -1)
        solutionTime = stats->elapsed;
    return 0;
}

void resetEpdMonitor()
{
    lastDepth = -1;
    solutionTime = -1;
    consecutive = 0;
    earlyExit = 0;
    recordCount = 0;
}

void setEpdSolutions(const Move* moves, int count, bool avoid)
{
    solutionCount = 0;
    for (int i = 0; i < count && solutionCount < MaxSolutionMoves; ++i)
        solutions[solutionCount++] = moves[i];
    avoidMode = avoid ? 1 : 0;
}

EpdMonitorState epdMonitorState()
{
    return {recordCount, lastDepth, consecutive, earlyExit, solutionTime};
}

// The judging comes first, so a pass that reaches the limit ends the search at once.
int epdShouldTerminate(Statistics* stats)
{
    epdMonitor(stats);
    // A listed "quit" ends the run: the positions left are searched no further than one pass.
    return earlyExit || stopSearchWhenEnding(stats);
}

// Searches the board once, with excluded holding the index moves found earlier, and writes the
// result line without its line end. The index also picks the label: 0 gives "result:", 1 gives
// "result(2):". A null move prints as (none) and ends the runner's loop.
Move runEpdSearch(Board& board, int depth, int time, Statistics* stats, const Move* excluded, int index)
{
    // Each search of a position is judged on its own: an early exit earned by the search before
    // would end this one after its first pass, and its records would mix into this one's totals.
    resetEpdMonitor();
    const Move m = searchController->findBestMoveExcluding(board, timeControlType, time, 0, depth, 0, 0, stats,
                                                           verboseOutput ? 1 : 0, excluded, index);
    char score[16];
    scoreToText(stats->displayScore, score);
    char label[32];
    if (index == 0)
        std::snprintf(label, sizeof label, "result:");
    else
        std::snprintf(label, sizeof label, "result(%d):", index + 1);
    char line[160];
    std::snprintf(line, sizeof line, "%s\t%s\t%lld seconds.\tscore:%s\t%llu nodes.", label,
                  m.isNull() ? "(none)" : sanText(board, m).c_str(),
                  static_cast<long long>(stats->elapsed / 100), score,
                  static_cast<unsigned long long>(stats->nodes.load()));
    // The runner finishes the line with its verdict.
    writeText(line);
    if (gameMoves)
        gameMoves->clear();
    return m;
}

// Runs the suite in fileName, printing a verdict per search and a summary at the end. It relies on
// epdPost and epdShouldTerminate being registered, as testCommand does: without them no records
// are kept and solutionTime stays -1.
void runEpdTest(const char* fileName)
{
    delayedStart();

    const int bookWas = options.book.book_enabled;
    options.book.book_enabled = 0;
    testsRun = correctCount = 0;
    nodesToSolution = 0;
    depthToSolution = timeToSolution = 0;
    solutionTimes.clear();
    Board board;

    // On some platforms an ifstream opens a directory without an error, so directories are ruled
    // out first; the error_code form does not throw.
    std::error_code noThrow;
    std::ifstream file;
    if (!std::filesystem::is_directory(fileName, noThrow))
        file.open(fileName);
    if (!file.is_open()) {
        writeLine("File not found, or bad format.");
        options.book.book_enabled = bookWas;
        return;
    }
    int lineNumber = 0;
    for (;;) {
        // One line, at most MaxLineLength characters; a longer one is skipped whole.
        std::string line;
        bool tooLong = false;
        int c;
        while ((c = file.get()) != EOF && c != '\n') {
            if (static_cast<int>(line.size()) < MaxLineLength)
                line += static_cast<char>(c);
            else
                tooLong = true;
        }
        // End of file ends the loop here only when nothing was read. A last line without a line
        // feed is still run, and the later checks of c leave the loop after it.
        if (c == EOF && line.empty() && !tooLong)
            break;
        ++lineNumber;
        if (tooLong) {
            writeErrorLinef("EPD line %d longer than %d characters, skipped", lineNumber, MaxLineLength);
            if (c == EOF)
                break;
            continue;
        }

        // Blank lines (a last line end, spacing between records) hold no record.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            if (c == EOF)
                break;
            continue;
        }
        std::string id;
        std::string comment;
        // The line feed cut off above is put back, since readEpdRecord takes a stream that ended
        // during the FEN for no record at all.
        std::istringstream in(line + "\n");
        EpdRecord* record = readEpdRecord(in, board);
        if (!record) {
            writeErrorLinef("no solution move(s) for EPD record %s", id.c_str());
            if (c == EOF)
                break;
            continue;
        }
        if (record->hasError()) {
            writeErrorLinef("error in EPD record %s: %s", id.c_str(), record->error());
            delete record;
            if (c == EOF)
                break;
            continue;
        }

        Move listed[MaxSolutionMoves];
        int listedCount = 0;
        bool avoid = false;
        bool invalid = false;
        std::string opcode;
        std::string operand;
        for (int i = 0; record->getPair(i, opcode, operand); ++i) {
            if (opcode == "bm" || opcode == "am") {
                // One operand may list several moves. A single bad word marks the whole position
                // invalid, and it is skipped rather than searched.
                const char* p = operand.c_str();
                for (;;) {
                    while (*p == ' ' || *p == '\t')
                        ++p;
                    if (!*p)
                        break;
                    Move m;
                    p = parseSolutionMove(p, board, m);
                    if (m.isNull())
                        invalid = true;
                    else if (listedCount < MaxSolutionMoves)
                        listed[listedCount++] = m;
                }
                avoid = (opcode == "am");
            } else if (opcode == "id") {
                id = operand;
            } else if (opcode == "c0") {
                comment = operand;
            }
        }
        delete record;
        setEpdSolutions(listed, listedCount, avoid);
        if (invalid) {
            writeErrorLinef("illegal or invalid solution move(s) for EPD record %s", id.c_str());
            if (c == EOF)
                break;
            continue;
        }
        if (solutionCount == 0) {
            writeErrorLinef("no solution move(s) for EPD record %s", id.c_str());
            if (c == EOF)
                break;
            continue;
        }

        resetEpdMonitor();
        testInProgress = 1;

        std::string heading = id + " ";
        if (!comment.empty())
            heading += comment + " ";
        if (avoidMode) {
            heading += "am " + sanText(board, solutions[0]);
        } else {
            heading += "bm";
            for (int i = 0; i < solutionCount; ++i)
                heading += " " + sanText(board, solutions[i]);
        }
        writeLine(heading.c_str());

        timeControlType = 2;
        // Entries from earlier positions must not help this one. The further searches of the same
        // position are not preceded by another clear here.
        searchController->clearHashTables();

        // Each further search of the position leaves out the moves found before;
        // a position has no more moves than a move list holds.
        Move found[MaxMoves];
        for (int i = 0; i < searchesPerPosition && i < MaxMoves; ++i) {
            const Move m = runEpdSearch(board, fixedDepth, fixedTime, &searchStats, found, i);
            if (m.isNull()) {
                // Ends the line that runEpdSearch left open; a search without a move is not
                // counted as a test.
                writeLine("");
                break;
            }
            found[i] = m;
            const bool correct = avoidMode ? !isSolutionMove(m) : isSolutionMove(m) != 0;
            solutionTimes.add(static_cast<int>(solutionTime));
            ++testsRun;
            if (correct)
                ++correctCount;
            writeLine(correct ? "\t++ correct" : "\t** error");
            writeLine(searchStats.pvText);
            if (correct) {
                // Finds where the engine settled on its answer: walking back from the last record,
                // the first unacceptable move marks the spot, and the record after it gives nodes,
                // depth and time. With records judged wrong, right, wrong, right, right, j stops
                // at 2 and record 3 is counted, so the passing hit at record 1 is ignored.
                for (int j = recordCount - 1; j >= 0; --j) {
                    const Move r = monitorRecords[j].move;
                    const bool stop = avoidMode ? sameSolution(r, solutions[0]) : !isSolutionMove(r);
                    if (stop) {
                        if (j + 1 < recordCount) {
                            const MonitorRecord& first = monitorRecords[j + 1];
                            nodesToSolution += first.nodes;
                            depthToSolution += first.depth;
                            timeToSolution += first.time;
                        }
                        break;
                    }
                }
            }
        }
        if (c == EOF)
            break;
    }

    std::string summary = "\nsolution times:\n         ";
    char cell[64];
    for (int col = 0; col < 10; ++col) {
        std::snprintf(cell, sizeof cell, "%d      ", col);
        summary += cell;
    }
    summary += "\n";
    // Entries are numbered from 1 and laid out ten to a row. Row 0 starts with a blank cell for
    // the unused number 0, and each multiple of ten opens a new row, so entry 23 stands in row 2
    // under column 3.
    for (int n = 1; n <= solutionTimes.count(); ++n) {
        if (n == 1) {
            std::snprintf(cell, sizeof cell, "\n% 4d |       ", 0);
            summary += cell;
        }
        if (n % 10 == 0) {
            std::snprintf(cell, sizeof cell, "\n% 4d |", n / 10);
            summary += cell;
        }
        const int t = solutionTimes[n - 1];
        if (t == -1)
            summary += "  ***  ";
        else {
            std::snprintf(cell, sizeof cell, "%6.2f ", t / 100.0);
            summary += cell;
        }
    }
    std::snprintf(cell, sizeof cell, "\n\ncorrect : %d/%d\n", correctCount, testsRun);
    summary += cell;
    if (correctCount > 0) {
        const char* prefix = correctCount > 1 ? "avg. " : "";
        std::ostringstream s;
        const double n = static_cast<double>(nodesToSolution) / correctCount;
        s << prefix << "nodes to solution : ";
        // Up to a million nodes are shown in thousands: 250000 prints as 250K, 2500000 as 2.5M.
        if (n <= 1000000.0)
            s << n / 1000 << "K\n";
        else
            s << n / 1000000 << "M\n";
        s << prefix << "depth to solution : " << static_cast<double>(depthToSolution) / correctCount << "\n";
        // One division both averages and turns centiseconds into seconds: 900 over 3 correct
        // searches gives 3 sec.
        s << prefix << "time to solution  : " << static_cast<double>(timeToSolution) / (correctCount * 100.0)
          << " sec.\n";
        summary += s.str();
    }
    writeText(summary.c_str());
    options.book.book_enabled = bookWas;
}

// Takes a file name and the seconds per search, then options. The first word that is no option
// names the output file and ends the reading, so options must stand before it.
void testCommand(const char* line, Board& board)
{
    std::vector<std::string> words;
    {
        const char* p = std::strlen(line) > 5 ? line + 5 : "";
        for (;;) {
            while (*p == ' ')
                ++p;
            if (!*p)
                break;
            const char* start = p;
            while (*p && *p != ' ')
                ++p;
            words.emplace_back(start, p);
        }
    }
    if (words.size() < 2) {
        writeLine("invalid command");
        return;
    }

    // Everything the run changes is put back when it ends.
    const int verboseWas = verboseOutput;
    const int controlWas = timeControlType;
    const int fixedTimeWas = fixedTime;
    const int bookWas = options.book.book_enabled;

    const int seconds = countValue(words[1]);
    // The clamp keeps the product within an int: at most 21474836 seconds are kept, as 2147483600
    // centiseconds. A negative count becomes 0.
    fixedTime = seconds > INT_MAX / 100 ? INT_MAX / 100 * 100 : (seconds < 0 ? 0 : seconds * 100);
    earlyExitLimit = 64;
    searchesPerPosition = 1;
    verboseOutput = 0;

    FILE* output = nullptr;
    int verboseCount = 0;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "-v") {
            verboseOutput = ++verboseCount;
        } else if (w == "-x") {
            if (i + 1 < words.size())
                earlyExitLimit = countValue(words[++i]);
        } else if (w == "-N") {
            if (i + 1 < words.size())
                searchesPerPosition = countValue(words[++i]);
        } else {
            // When the file cannot be opened, the run goes on and writes to the current stream.
            output = std::fopen(w.c_str(), "w");
            if (!output)
                writeErrorLinef("cannot create output file %s: %s", w.c_str(), std::strerror(errno));
            break;
        }
    }

    do_command("new", board);

    // The former hooks are kept and put back at the end; otherwise later searches would go on
    // feeding the monitor and could be stopped by its early exit.
    const PostFunction postWas = searchController->registerPostFunction(epdPost);
    const TerminateFunction terminateWas = searchController->registerTerminateFunction(epdShouldTerminate);
    options.book.book_enabled = 0;

    FILE* const outputWas = currentOutputStream();
    if (output)
        setOutputStreams(output, nullptr);
    runEpdTest(words[0].c_str());
    if (output) {
        // The stream is switched back before the file is closed, or later output would go to a
        // closed FILE.
        setOutputStreams(outputWas, nullptr);
        std::fclose(output);
    }

    options.book.book_enabled = bookWas;
    searchController->registerPostFunction(postWas);
    searchController->registerTerminateFunction(terminateWas);
    verboseOutput = verboseWas;
    timeControlType = controlWas;
    fixedTime = fixedTimeWas;
    writeLine("test complete");
}

// Reads the position into the caller's board, where it stays. A tablebase score, when there is
// one, is printed in addition to the evaluation, not in its place.
void evalCommand(const char* line, Board& board)
{
    const char* name = std::strlen(line) > 4 ? line + 4 : "";
    while (*name == ' ')
        ++name;
    std::ifstream file(name);
    if (!file.is_open() || !readFen(file, board)) {
        writeLine("File not found, or bad format.");
        return;
    }
    int score = 0;
    char text[16];
    if (options.search.use_tablebases && probeTablebase(board, score, 0)) {
        scoreToText(score, text);
        writeLinef("score = %s (from tablebases)", text);
        writeLine("");
        const int bitbase = kpkScore(board);
        if (bitbase != -10000)
            writeLinef("bitbase score=%d", bitbase);
    }
    // Caches of its own, so the game's search and its table stay untouched.
    EvalCaches caches;
    // A static draw is only announced; the evaluation is still computed and printed.
    if (isStaticDraw(board))
        writeLine("position evaluates to draw (statically)");
    scoreToText(evaluatePosition(board, caches), text);
    writeLinef("score = %s", text);
}
