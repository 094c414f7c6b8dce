// Saving finished games to the games file in PGN.
#include "driver/pgn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "board/legalmove.h"
#include "board/notation.h"
#include "book/book.h"
#include "driver/driversearch.h"
#include "driver/eco.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/ponder.h"
#include "driver/winboard.h"
#include "eval/draw.h"
#include "search/output.h"

namespace {

constexpr const char* EngineName = "Tolvex";
constexpr const char* EngineVersion = "10.4 QX";

bool isResultToken(const std::string& s)
{
    return s == "1-0" || s == "0-1" || s == "1/2-1/2" || s == "*";
}

// A tag value as PGN wants it: '"' and '\' escaped, no line breaks.
std::string escapeTagValue(const char* value)
{
    std::string out;
    for (const char* p = value; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += (*p == '\n' || *p == '\r') ? ' ' : *p;
    }
    return out;
}

// What follows the moves: the result word, and any text after it as one
// brace comment (a comment holds no closing brace of its own).
std::string movetextResult(const char* result)
{
    const std::string text = result;
    const size_t blank = text.find(' ');
    const std::string first = text.substr(0, blank);
    std::string rest;
    std::string token;
    if (isResultToken(first)) {
        token = first;
        if (blank != std::string::npos)
            rest = text.substr(blank + 1);
    } else {
        token = "*";
        rest = text;
    }
    const size_t from = rest.find_first_not_of(' ');
    if (from == std::string::npos)
        return token;
    rest = rest.substr(from, rest.find_last_not_of(' ') - from + 1);
    const bool braced = rest.size() >= 2 && rest.front() == '{' && rest.back() == '}' &&
                        rest.find('}') == rest.size() - 1;
    if (braced)
        return token + " " + rest;
    std::string inner;
    for (char c : rest)
        if (c != '{' && c != '}')
            inner += c;
    return token + " {" + inner + "}";
}

bool isRosterTag(const std::string& name)
{
    static const char* const roster[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
    for (const char* r : roster)
        if (name == r)
            return true;
    return false;
}

// The history to save: a ponder guess at its end is no move of the game.
int movesOfGame(const MoveArray& history)
{
    int n = history.count();
    if (n > 0 && &history == gameMoves && historyEndsWithPonderGuess())
        --n;
    return n;
}

// The position a game of n recorded half-moves started from, when that is not
// the initial position and no FEN was kept for it (a position read from a file
// and played on without "new"): taken back from the game board, and "" when the
// history and the board do not agree or the game began normally.
std::string unrecordedStartFen(const MoveArray& history, int n)
{
    Board initial;
    bool fromInitial = true;
    for (int i = 0; i < n && fromInitial; ++i) {
        const Move m = legalMove(initial, history[i].move);
        if (m.isNull()) {
            fromInitial = false;
            break;
        }
        initial.doMove(m);
        fromInitial = initial.hashCode() == history[i].hash;
    }
    if (fromInitial || !gameBoard || gameBoard->hashCode() != history[n - 1].hash)
        return "";
    Board start = *gameBoard;
    for (int i = n - 1; i >= 0; --i)
        start.undoMove(history[i].move, history[i].state);
    Board check = start;
    for (int i = 0; i < n; ++i) {
        const Move m = legalMove(check, history[i].move);
        if (m.isNull())
            return "";
        check.doMove(m);
        if (check.hashCode() != history[i].hash)
            return "";
    }
    return positionToFen(start);
}

// Writes the game at the end of the open games file and closes it. A failure of the write, the
// flush or the close (a full disk shows only there) is reported with the system's text, and the
// file is cut back to its old length so that no half game spoils the games after it.
bool appendGame(std::FILE* file, const std::string& path, const std::string& text)
{
    long before = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        before = std::ftell(file);
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok)
        return true;
    writeErrorLinef("warning: error saving game: %s", error ? std::strerror(error) : "write failed");
    std::error_code ec;
    if (before >= 0 && std::filesystem::is_regular_file(path, ec))
        std::filesystem::resize_file(path, std::uintmax_t(before), ec);
    return false;
}

}  // namespace

void addTag(PgnTags& tags, const char* name, const char* value)
{
    tags.add(StringPair(name, value));
}

bool findTag(const PgnTags& tags, const char* name, std::string& value)
{
    for (int i = 0; i < tags.count(); ++i)
        if (tags[i].key == name) {
            value = tags[i].value;
            return true;
        }
    value.clear();
    return false;
}

std::string pgnResultTag(const char* result)
{
    const std::string text = result ? result : "";
    const std::string first = text.substr(0, text.find(' '));
    return isResultToken(first) ? first : "*";
}

bool writePgn(std::ostream& out, const MoveArray& history, const char* result, const PgnTags& tags)
{
    for (int i = 0; i < tags.count(); ++i)
        out << '[' << tags[i].key << " \"" << escapeTagValue(tags[i].getValue()) << "\"]\n";
    out << '\n';

    std::string line;
    auto place = [&](const std::string& item, size_t limit) {
        // An empty line would end the movetext, so a line is never written empty.
        if (!line.empty() && line.size() + item.size() > limit) {
            out << line << '\n';
            line.clear();
        } else if (!line.empty()) {
            line += ' ';
        }
        line += item;
    };
    const int n = movesOfGame(history);
    // A game set up with Black to move starts "1...": a plain "1." would read as White's move.
    const int firstPly = n > 0 && (history[0].hash & 1) == 0 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        std::string san = history[i].san;
        if (san.empty()) {
            // A record made without its SAN (replayed moves) still names its move.
            char text[8];
            moveToCoordinates(history[i].move, text);
            san = text;
        }
        std::string item;
        const int ply = i + firstPly;
        if (ply % 2 == 0)
            item = std::to_string(ply / 2 + 1) + ". ";
        else if (i == 0)
            item = "1... ";
        item += san;
        place(item, 68);
    }
    // The result stands after a blank, so it may reach one column further.
    const std::string end = movetextResult(result ? result : "*");
    if (!line.empty() && line.size() + 1 + end.size() > 69) {
        out << line << '\n';
        line.clear();
    }
    if (!line.empty())
        line += ' ';
    line += end;
    // The blank line ends the game, so the next one appended to the file is read as a new game.
    out << line << "\n\n";

    if (!out) {
        writeErrorLine("warning: error saving game");
        return false;
    }
    return true;
}

bool storePgn(std::ostream& out, const MoveArray& history, bool enginePlayedWhite, const char* result,
              const PgnTags& tags)
{
    const char* text = (result && *result) ? result : "*";
    char engine[64];
    std::snprintf(engine, sizeof engine, "%s %s", EngineName, EngineVersion);

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(date, sizeof date, "%4d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);

    PgnTags header;
    auto roster = [&](const char* name, const std::string& fallback) {
        std::string value;
        if (!findTag(tags, name, value))
            value = fallback;
        addTag(header, name, value.c_str());
    };
    roster("Event", "?");
    roster("Site", "?");
    roster("Date", date);
    roster("Round", "?");
    roster("White", enginePlayedWhite ? engine : "?");
    roster("Black", enginePlayedWhite ? "?" : engine);
    roster("Result", pgnResultTag(text));
    for (int i = 0; i < tags.count(); ++i)
        if (!isRosterTag(tags[i].key))
            addTag(header, tags[i].getKey(), tags[i].getValue());
    return writePgn(out, history, text, header);
}

bool save_game()
{
    if (uciMode)
        return true;
    if (traceMode)
        writeLine("(debug) in save_game");
    bool saved = true;
    if (gameMoves && movesOfGame(*gameMoves) > 0 && options.store_games) {
        const std::string result = gameLog ? gameLog->getResult() : std::string();
        if (options.learning.result_learning) {
            int value = 0;
            bool known = true;
            if (result.rfind("1/2-1/2", 0) == 0)
                value = 0;
            else if (result.rfind("1-0", 0) == 0)
                value = 1;
            else if (result.rfind("0-1", 0) == 0)
                value = -1;
            else
                known = false;
            if (known)
                learnBookResult(computerPlaysWhite != 0, value, opponentRating - ownRating);
        }

        std::string path = gamesFilePath;
        if (path.empty())
            path = options.game_pathname.empty() ? pathInProgramDir("games.pgn") : options.game_pathname;
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "a");
        if (!file) {
            const int error = errno;
            writeErrorLinef("error opening game file.: %s",
                            error ? std::strerror(error) : "cannot open the file");
            saved = false;
        } else {
            PgnTags tags;
            if (ecoTable) {
                if (traceMode)
                    writeLine("(debug) calling classify");
                std::string code;
                ecoTable->classify(*gameMoves, code);
                addTag(tags, "ECO", code.c_str());
            }
            if (!siteName.empty())
                addTag(tags, "Site", siteName.c_str());
            const char* opponent = opponentName.empty() ? "?" : opponentName.c_str();
            const int whiteElo = computerPlaysWhite ? ownRating : opponentRating;
            const int blackElo = computerPlaysWhite ? opponentRating : ownRating;
            addTag(tags, computerPlaysWhite ? "Black" : "White", opponent);
            char number[16];
            if (whiteElo != 0) {
                std::snprintf(number, sizeof number, "%d", whiteElo);
                addTag(tags, "WhiteElo", number);
            }
            if (blackElo != 0) {
                std::snprintf(number, sizeof number, "%d", blackElo);
                addTag(tags, "BlackElo", number);
            }
            // Readers need both to start from a set-up position.
            const std::string startFen =
                setboardFen[0] ? std::string(setboardFen) : unrecordedStartFen(*gameMoves, movesOfGame(*gameMoves));
            if (!startFen.empty()) {
                addTag(tags, "SetUp", "1");
                addTag(tags, "FEN", startFen.c_str());
            }
            char control[32];
            // The increment's fraction of a second where it has one ("60+0.5").
            const long long base = static_cast<long long>(levelMinutes) * 60 + levelSeconds;
            if (timeIncrementMs / 1000 == timeIncrement && timeIncrementMs % 1000 != 0) {
                char fraction[8];
                std::snprintf(fraction, sizeof fraction, "%03d", int(timeIncrementMs % 1000));
                for (int i = 2; i > 0 && fraction[i] == '0'; --i) fraction[i] = '\0';
                std::snprintf(control, sizeof control, "%lld+%d.%s", base, timeIncrement, fraction);
            } else {
                std::snprintf(control, sizeof control, "%lld+%d", base, timeIncrement);
            }
            addTag(tags, "TimeControl", control);
            std::ostringstream text;
            storePgn(text, *gameMoves, computerPlaysWhite != 0, result.c_str(), tags);
            saved = appendGame(file, path, text.str());
        }
    }
    if (traceMode)
        writeLine("(debug) out of save_game");
    return saved;
}

const char* positionResult(Board& board)
{
    Move moves[MaxMoves];
    if (generateLegalMoves(board, moves) == 0) {
        const bool inCheck = board.anyAttacks(board.kingSquares[board.side], oppositeColor(board.side));
        if (!inCheck)
            return "1/2-1/2 {stalemate}";
        return board.sideToMove() == White ? "0-1" : "1-0";
    }
    if (materialDraw(board))
        return "1/2-1/2 {insufficient material}";
    return nullptr;
}

bool saveFinishedGame(const Board& board)
{
    if (!uciMode && gameLog && gameMoves && gameMoves->count() > 0 && gameLog->getResult().empty()) {
        Board copy(board);
        if (const char* result = positionResult(copy))
            gameLog->setResult(result);
    }
    const bool saved = save_game();
    // Saved once: whatever starts next begins a record of its own.
    if (gameMoves) {
        gameMoves->clear();
        forgetPonderGuess();
    }
    return saved;
}
