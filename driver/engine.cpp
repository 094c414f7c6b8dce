// Start-up, the delayed start of the services, the main loop and the end of the run.
#include "driver/engine.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "board/board.h"
#include "board/tables.h"
#include "book/book.h"
#include "book/bookhooks.h"
#include "book/learning.h"
#include "driver/commands.h"
#include "driver/driversearch.h"
#include "driver/eco.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/pending.h"
#include "driver/pgn.h"
#include "eval/evaltables.h"
#include "eval/kpk.h"
#include "platform/platform.h"
#include "search/polling.h"
#include "search/controller.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

char commandBuffer[CommandBufferSize] = {};
int commandLength = 0;

Board* gameBoard = nullptr;
SearchController* searchController = nullptr;
OpeningBook* openingBook = nullptr;
PositionLearning* positionLearning = nullptr;
int delayedInitCount = 0;
std::string gamesFilePath;

int verboseOutput = 0;
int uciMode = 0;
int postOutput = 0;
int traceMode = 0;
int lastSearchScore = 10000;
int icsMode = 0;
int easyMode = 0;
int testInProgress = 0;

int timeControlType = 1;
int movesToGo = -1;
int ownClock = 0;
int opponentClock = 0;
int timeIncrement = 0;
int fixedTime = 0;
int fixedDepth = 0;
int timeTarget = 0;
int64_t ownClockMs = 0;
int64_t opponentClockMs = 0;
int64_t timeIncrementMs = 0;

int uciStopCount = 0;
int uciPonderhitCount = 0;

void (*saveGameHook)(Board& board) = nullptr;

namespace {

int64_t arrivalTime = 0;

int learningProbe(const Board& board, uint64_t key, HashEntry& out)
{
    PositionLearnEntry learned;
    if (!positionLearning || !positionLearning->probe(board, key, learned))
        return 0;
    out.setContents(learned.score, learned.depth, learned.flags, learned.move);
    return 1;
}

// The game log and the book as the book's learning reaches them.
struct BookHookInstaller {
    BookHookInstaller()
    {
        bookLogCount = [] { return gameLog ? gameLog->current() : 0; };
        bookLogInfo = [](int i) { return (*gameLog)[i].bookInfo(); };
        bookLogWrite = [](const char* text) {
            if (gameLog)
                gameLog->write(text);
        };
        bookLogFlush = [] {
            if (gameLog)
                gameLog->flush();
        };
        learningBook = [] { return openingBook; };
        // A UCI interface reads every line of standard output as protocol.
        bookNotice = [](const char* text) { writeLine(uciMode ? ("info string " + std::string(text)).c_str() : text); };
    }
};
const BookHookInstaller bookHookInstaller;

}  // namespace

int64_t commandArrivalTime() { return arrivalTime; }
void setCommandArrivalTime(int64_t ms) { arrivalTime = ms; }

bool appendInputByte(int byte)
{
    // One rule for the main loop and the search's polling: an over-long line is dropped whole.
    return appendCommandByte(commandBuffer, commandLength, byte, !uciMode || traceMode);
}

int initGlobals(const char* programFile)
{
    initBitboards();
    initAttackTables();
    programPath = programFile ? programFile : "";
    commandLength = 0;
    commandBuffer[0] = 0;
    gameMoves = new MoveArray;
    gameLog = new Log;
    gameLog->clear();
    gameLog->writeHeader();
    initEvalTables();
    bitbasePath = [](const std::string& name) { return pathInProgramDir(name); };
    if (!loadBitbases()) {
        messageBox("", "Error: can't start chess engine, missing bitbase files");
        return 0;
    }
    return 1;
}

void delayedInit()
{
    if (options.search.use_tablebases) {
        if (options.search.tablebase_location.empty())
            options.search.tablebase_location = pathInProgramDir("TB");
        tablebaseMen = initTablebases(options.search.tablebase_location.c_str(), options.search.tb_cache_size);
    }
    openBookIfEnabled();
    positionLearning = new PositionLearning;
    positionLearningProbeHook = learningProbe;
}

void openBookIfEnabled()
{
    if (options.book.book_enabled && !openingBook)
        openingBook = new OpeningBook;
}

void delayedStart()
{
    if (delayedInitCount != 0)
        return;
    delayedInit();
    ++delayedInitCount;
    if (tablebaseMen != 0)
        writeErrorLinef("found %d-man tablebases in directory %s", tablebaseMen,
                        options.search.tablebase_location.c_str());
}

void cleanupAtExit()
{
    positionLearningProbeHook = nullptr;
    delete openingBook;
    openingBook = nullptr;
    delete positionLearning;
    positionLearning = nullptr;
    delete ponderBoard;
    ponderBoard = nullptr;
    gameHistoryCountHook = nullptr;
    gameLastMoveHook = nullptr;
    previousEngineMoveHook = nullptr;
    delete gameMoves;
    gameMoves = nullptr;
    delete gameLog;
    gameLog = nullptr;
}

namespace {

// The command-line options; false when the run must end (status -1).
bool readCommandLine(int argc, char** argv, int& next)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char* word = argv[i] + 1;
        switch (word[0]) {
        case 'c': {
            if (i + 1 >= argc) {
                writeErrorLine("Warning: option -c needs a value");
                break;
            }
            const int64_t n = optionIntValue(argv[++i]);
            options.search.ncpus = int(n < MaxSearchThreads ? n : MaxSearchThreads);
            if (options.search.ncpus < 1) {
                writeErrorLine("-c parameter must be >=1");
                return false;
            }
            break;
        }
        case 'i':
            if (std::strcmp(word, "ics") == 0)
                icsMode = 1;
            else
                writeErrorLinef("Warning: unknown option: %s", word);
            break;
        case 'H': {
            if (i + 1 >= argc) {
                writeErrorLine("Warning: option -H needs a value");
                break;
            }
            const int64_t n = optionIntValue(argv[++i]);
            options.search.hash_table_size = int(n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : n));
            break;
        }
        case 't':
            traceMode = 1;
            break;
        default:
            writeErrorLinef("Warning: unknown option: %s", word);
            break;
        }
    }
    next = i;
    return true;
}

}  // namespace

int engineMain(int argc, char** argv)
{
    std::signal(SIGINT, SIG_IGN);
    // A GUI that ends the engine with a signal right after "result" and "quit"
    // must not cost the game: those lines are still run and the game saved.
    catchTerminationSignal();
    writeLine("Tolvex 10.4 QX");
    // Standard input is read byte by byte through the platform reader, which
    // keeps no stream buffer of its own that the search's polling could miss.
    // The files lie beside the executable itself: argv[0] may be a link
    // elsewhere (an installed link in a bin directory) or any text at all.
    const std::string self = executablePath();
    const char* program = !self.empty() ? self.c_str() : (argc > 0 ? argv[0] : "tolvex");
    readOptionsFile(program);
    if (!initGlobals(program)) {
        cleanupAtExit();
        std::exit(-1);
    }
    std::atexit(cleanupAtExit);

    ecoTable = new (std::nothrow) EcoTable;
    Board board;
    gameBoard = &board;

    int next = 1;
    if (!readCommandLine(argc, argv, next))
        std::exit(-1);

    if (next < argc) {
        writeLinef("loading %s", argv[next]);
        std::ifstream file(argv[next]);
        if (!file) {
            writeLinef("file not found: %s", argv[next]);
            delete ecoTable;
            ecoTable = nullptr;
            gameBoard = nullptr;
            return -1;
        }
        // The start position stands; say so rather than play on from a position nobody asked for.
        if (readFen(file, board).fail())
            writeLinef("illegal position in %s", argv[next]);
    }

    lastMoveSan[0] = 0;
    if (options.store_games)
        gamesFilePath = options.game_pathname.empty() ? pathInProgramDir("games.pgn") : options.game_pathname;

    gameHistoryCountHook = gameHistoryCount;
    gameLastMoveHook = gameHistoryLastMove;
    previousEngineMoveHook = logPreviousEngineMove;
    setCommandBuffer(commandBuffer, &commandLength);

    searchController = new SearchController;
    searchController->registerCommandHandler(check_command);
    searchController->registerPostFunction(postSearchOutput);
    // Once "quit" or the end of input is listed, a search started by a line before it ends at once.
    searchController->registerTerminateFunction(stopSearchWhenEnding);

    InputReader& in = InputReader::standardInput();
    for (;;) {
        const int byte = in.readByte();
        if (byte == InputReader::End)
            break;
        if (!appendInputByte(byte))
            continue;
        // The search's polling reuses commandBuffer, so the line is run from a copy.
        const std::string line(commandBuffer);
        setCommandArrivalTime(int64_t(tickCount()));
        if (traceMode)
            writeLinef("(debug) got cmd (main): %s", line.c_str());
        if (!do_command(line.c_str(), board))
            break;
        if (!do_pending(board))
            break;
    }

    // A game that could not be saved is no normal end: the status says so too.
    const bool saved = saveFinishedGame(board);
    delete searchController;
    searchController = nullptr;
    delete ecoTable;
    ecoTable = nullptr;
    if (!testInProgress)
        writeLine("quit");
    gameBoard = nullptr;
    return saved ? 0 : 1;
}
