// The game log: an entry per half-move for take-backs, learning and the saved game,
// and its line in the log file.
#include "driver/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "board/notation.h"
#include "driver/options.h"
#include "search/output.h"
#include "search/statistics.h"

Log* gameLog = nullptr;

namespace {

using Guard = LockGuard<RecursiveLock>;

// Appends text to a NUL-terminated buffer of `size` bytes as far as it fits.
void appendText(char* buffer, size_t size, const char* text)
{
    size_t used = std::strlen(buffer);
    // Leaving here when the buffer is full keeps the unsigned subtraction below from wrapping
    // round to a huge room.
    if (used + 1 >= size)
        return;
    size_t room = size - 1 - used;
    size_t n = std::strlen(text);
    if (n > room)
        n = room;
    std::memcpy(buffer + used, text, n);
    buffer[used + n] = '\0';
}

// The principal variation without its first move: at most 40 characters,
// cut after the last whole move among them.
std::string variationRest(const char* pvText)
{
    const char* blank = std::strchr(pvText, ' ');
    if (!blank)
        return std::string();
    const char* p = blank + 1;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    std::string rest(p, std::min<size_t>(std::strlen(p), 40));
    size_t cut = rest.find_last_of(" \t\r\n");
    if (cut != std::string::npos)
        rest.resize(cut);
    return rest;
}

} // namespace

// Negative times count as zero. For example, 366100 centiseconds are 3661 seconds and give
// "01:01:01". The next call overwrites the text, so use or copy it before then.
const char* timeText(int64_t centiseconds)
{
    static char buffer[64];
    if (centiseconds < 0)
        centiseconds = 0;
    int64_t seconds = centiseconds / 100;
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(centiseconds / 360000),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buffer;
}

Log_Entry::Log_Entry(const BoardState& state, Move move, const char* san, int score, int depth)
    : score(score), depth(depth), state_(state), move_(move), san_(san ? san : "")
{
}

Log::Log()
{
    if (!options.log_enabled)
        return;
    path = options.log_pathName.empty() ? pathInProgramDir("tolvex.log") : options.log_pathName;
    // Another engine in the same directory may be writing this log: its lines stay.
    file = openSharedAppendFile(path, !options.log_append);
    if (file != InvalidFile)
        enabled = 1;
    else
        messageBox("", "Can't open log file.  Game moves will not be saved.");
}

Log::~Log()
{
    Guard g(lock);
    if (writable()) {
        put(pending);
        put("\n");
        flushFile();
    }
    closeFile(file);
    file = InvalidFile;
}

// Once: the rest of the run keeps its entries without writing them.
void Log::reportWriteError(int error)
{
    writeErrorLinef("warning: error writing log file %s: %s", path.c_str(),
                    error ? std::strerror(error) : "write failed");
    // With enabled at 0, writable() is false from now on, which is what limits the warning to one.
    enabled = 0;
}

void Log::put(const char* text)
{
    unwritten += text;
}

// Only whole lines go out, each batch in one append: another engine's lines
// fall between ours, never inside one.
void Log::flushFile()
{
    const size_t end = unwritten.rfind('\n');
    if (end == std::string::npos)
        return;
    const bool ok = appendToFile(file, unwritten.data(), end + 1);
    unwritten.erase(0, end + 1);
    if (!ok)
        reportWriteError(lastSystemError());
}

void Log::clear()
{
    Guard g(lock);
    // The flush ends the old game's text with an empty line. Only the counters are reset here, and
    // the file stays open for the next game.
    flush();
    count_ = 0;
    current_ = 0;
}

void Log::flush()
{
    Guard g(lock);
    if (writable()) {
        put("\n");
        flushFile();
    }
}

void Log::writeHeader()
{
    Guard g(lock);
    if (!writable())
        return;
    writePending();
    put("Tolvex version 10.4 QX game log\n");
    put("   move          time     depth\tnodes\tvalue\tpredicted\n");
    flushFile();
}

void Log::writePending()
{
    Guard g(lock);
    if (writable() && pending[0] != '\0') {
        put(pending);
        put("\n");
        flushFile();
    }
    pending[0] = '\0';
}

void Log::write(const char* text)
{
    Guard g(lock);
    if (!writable() || !text)
        return;
    writePending();
    put(text);
    flushFile();
}

void Log::addMove(const Board& board, Move move, const char* san, const Statistics* stats,
                  const BookInfo* bookInfo)
{
    Guard g(lock);
    if (!san)
        san = "";
    setResult("");

    BoardState state;
    board.saveState(state);
    Log_Entry e(state, move, san, stats ? int(stats->displayScore) : 0, stats ? int(stats->depth) : 0);
    if (bookInfo)
        e.setBookInfo(*bookInfo);

    if (current_ < count_)
        TolvexVector<Log_Entry>::set(current_, e);
    else
        TolvexVector<Log_Entry>::add(e);
    ++current_;
    if (current_ < count_)
        count_ = current_;

    std::snprintf(pending, sizeof pending, "%d. %s", (count_ - 1) / 2 + 1, san);
    size_t len = std::strlen(pending);
    while (len < 15 && len + 1 < sizeof pending)
        pending[len++] = ' ';
    pending[len] = '\0';

    if (stats) {
        char text[512];
        text[0] = '\0';
        if (stats->moveCount != 0) {
            char score[32];
            scoreToText(stats->displayScore, score);
            std::snprintf(text, sizeof text, "\t%s    %d\t%" PRId64 "\t%s", timeText(stats->elapsed),
                          int(stats->depth), static_cast<int64_t>(uint64_t(stats->nodes)), score);
            if (std::strchr(stats->pvText, ' ')) {
                appendText(text, sizeof text, "\t");
                appendText(text, sizeof text, variationRest(stats->pvText).c_str());
            }
        } else {
            appendText(text, sizeof text, " (book)");
        }
        const bool whiteMoves = board.sideToMove() == White;
        const char* result = nullptr;
        if (stats->score == 9999) {
            appendText(text, sizeof text, " mate");
            result = whiteMoves ? "1-0" : "0-1";
        } else if (stats->state == StalemateState) {
            appendText(text, sizeof text, " stalemate");
            result = "1/2-1/2";
        } else if (stats->state == ResignState) {
            result = whiteMoves ? "0-1" : "1-0";
            appendText(text, sizeof text, " resigns");
        } else if (stats->state == DrawState) {
            appendText(text, sizeof text, " draw");
            result = "1/2-1/2";
        }
        if (result)
            setResult(result);
        appendText(pending, sizeof pending, text);
    }

    if (writable()) {
        put(pending);
        put("\n");
        flushFile();
        pending[0] = '\0';
    }
}

// The last entry is the game's (index current - 1): entries of moves taken
// back stay in the vector until the next move overwrites them.
void Log::setResult(const char* text)
{
    Guard g(lock);
    if (current_ > 0)
        items[current_ - 1].setResult(text);
}

std::string Log::getResult()
{
    Guard g(lock);
    return current_ > 0 ? std::string(items[current_ - 1].getResult()) : std::string();
}

int Log::current()
{
    Guard g(lock);
    return current_;
}

// Only current_ moves. The entry stays readable through entry(), which checks against count_,
// while last() and getResult() already see the one before it. Returns false at the start of the
// game.
bool Log::backUp()
{
    Guard g(lock);
    if (current_ > 0) {
        --current_;
        return true;
    }
    return false;
}

bool Log::isEmpty()
{
    Guard g(lock);
    return current_ == 0;
}

Log_Entry& Log::last()
{
    Guard g(lock);
    static Log_Entry none;
    return current_ > 0 ? items[current_ - 1] : none;
}

// An index outside the stored entries gives an empty entry.
Log_Entry Log::entry(int i)
{
    Guard g(lock);
    return (i >= 0 && i < count_) ? items[i] : Log_Entry();
}

// Does no range check of its own. The reference outlives the lock taken here, so hold mutex()
// around its use if other threads may change the log.
Log_Entry& Log::operator[](int i)
{
    Guard g(lock);
    return items[i];
}

void Log::add(const Log_Entry& e)
{
    Guard g(lock);
    TolvexVector<Log_Entry>::add(e);
}

void Log::set(int i, const Log_Entry& e)
{
    Guard g(lock);
    TolvexVector<Log_Entry>::set(i, e);
}

// Leaves current_ as it is, as add and set do, so the two counters can differ afterwards.
void Log::setCount(int n)
{
    Guard g(lock);
    TolvexVector<Log_Entry>::setCount(n);
}

bool logPreviousEngineMove(int& score, bool& fromBook)
{
    Log* log = gameLog;
    if (!log)
        return false;
    // Held across the index calculation and the reads, so no other thread can change the log
    // between them.
    Guard g(log->mutex());
    // With current_ at 6 this is entry 4. The check against count() is needed as well, because
    // current_ can exceed it after setCount. On false, score and fromBook are left untouched.
    int index = log->current() - 2;
    if (index < 0 || index >= log->count())
        return false;
    const Log_Entry& e = (*log)[index];
    score = e.score;
    fromBook = e.bookInfo()->isSet();
    return true;
}
