// The game log: one entry per half-move of the game (with what is needed to take
// it back, the search figures behind it and its book entry) and the log file
// with one text line per move.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "driver/vector.h"
#include "platform/platform.h"

struct Statistics;

class Log_Entry {
public:
    Log_Entry() = default;
    Log_Entry(const BoardState& state, Move move, const char* san, int score, int depth);

    Move getMove() const { return move_; }
    const BoardState& state() const { return state_; }
    const char* getSan() const { return san_.c_str(); }
    const char* getResult() const { return result_.c_str(); }
    void setResult(const char* text) { result_ = text ? text : ""; }
    void setBookInfo(const BookInfo& info) { bookInfo_ = info; }
    // Learning writes into the entry's book record.
    BookInfo* bookInfo() { return &bookInfo_; }
    const BookInfo* bookInfo() const { return &bookInfo_; }

    int score = 0;   // display score of the search that chose the move, 1/64 pawn
    int depth = 0;

private:
    BoardState state_{};   // board state before the move: its undo record
    Move move_ = NullMove;
    std::string san_;
    std::string result_;
    BookInfo bookInfo_;
};

class Log : public TolvexVector<Log_Entry> {
public:
    static constexpr int PendingSize = 256;

    // Opens the log file when the options ask for it.
    Log();
    ~Log() override;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void clear();
    void flush();
    void writeHeader();
    void writePending();
    // Writes text as it is (no line end added).
    void write(const char* text);
    // Records a move about to be made on `board` and writes its line.
    // stats and bookInfo may be null (the opponent's move).
    void addMove(const Board& board, Move move, const char* san, const Statistics* stats,
                 const BookInfo* bookInfo);
    void setResult(const char* text);
    std::string getResult();
    int current();
    bool backUp();
    bool isEmpty();
    // The newest entry; callers check isEmpty first.
    Log_Entry& last();
    // A copy of entry i, safe to keep while other threads add moves.
    Log_Entry entry(int i);

    // Entry access as the vector has it, under the log's lock.
    Log_Entry& operator[](int i);
    void add(const Log_Entry& e);
    void set(int i, const Log_Entry& e);
    void setCount(int n);

    bool isEnabled() const { return enabled != 0; }
    const char* pendingText() const { return pending; }

    // The one lock of the log: every operation takes it; a caller that reads
    // several entries as one step may hold it around them.
    RecursiveLock& mutex() { return lock; }

private:
    bool writable() const { return enabled && file != InvalidFile; }
    // Text for the file, written by flushFile as far as it ends a line.
    void put(const char* text);
    // Writes the finished lines; a write that failed (a full disk shows here) is reported.
    void flushFile();
    void reportWriteError(int error);

    int current_ = 0;   // entries that belong to the game so far
    FileHandle file = InvalidFile;
    std::string unwritten;  // text of a line not yet ended
    std::string path;
    char pending[PendingSize] = {};
    int enabled = 0;
    RecursiveLock lock;
};

// "hh:mm:ss" of a time in centiseconds, in one static buffer.
const char* timeText(int64_t centiseconds);

// The game log, created at start-up.
extern Log* gameLog;

// For the search's clock check: the engine's previous move (the entry two
// before the game's current one), its score and whether it came from the
// book. False without a log or with fewer than two entries.
bool logPreviousEngineMove(int& score, bool& fromBook);
