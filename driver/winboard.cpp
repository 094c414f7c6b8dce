// Winboard/xboard commands and the opponent's move.
#include "driver/winboard.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "board/legalmove.h"
#include "board/notation.h"
#include "book/book.h"
#include "driver/commands.h"
#include "driver/drawundo.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/pending.h"
#include "driver/pgn.h"
#include "driver/ponder.h"
#include "search/controller.h"
#include "search/output.h"

int forceMode = 0;
int gameEnded = 0;
int analyzeMode = 0;
unsigned char computerPlaysWhite = 0;
int opponentIsComputer = 0;
int levelMoves = 0;
int levelMinutes = 0;
int levelSeconds = 0;
int ownRating = 0;
int opponentRating = 0;
int protoverCount = 0;
std::string opponentName;
std::string siteName;
char setboardFen[SetboardFenSize] = {};

namespace {

// The text from position k on; empty when the line is shorter.
const char* textAt(const char* line, size_t k) {
    return std::strlen(line) >= k ? line + k : "";
}

bool startsWith(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

// Reads one int; the field keeps its value when nothing can be read.
void readInt(const char* text, int& field) {
    int v;
    if (std::sscanf(text, "%d", &v) == 1) field = v;
}

// Numbers from the interface are held to what their use can take, so that no sum or product of
// them overflows: clocks up to 100 days, ratings 0..10000, a control of at most 10,000 moves,
// 100,000 minutes and a day of increment.
constexpr int LongestClock = 864000000;   // centiseconds
int held(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Whole seconds to centiseconds, held within an int.
int secondsToCentiseconds(int seconds) {
    if (seconds > INT_MAX / 100) return INT_MAX / 100 * 100;
    if (seconds < 0) return 0;
    return seconds * 100;
}

// The move text of a line: after "usermove", and without a move number in front.
std::string moveTextOf(const char* line) {
    std::string text = startsWith(line, "usermove") ? textAt(line, 9) : line;
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        size_t first = 0;
        while (first < text.size() && !std::isalpha(static_cast<unsigned char>(text[first]))) ++first;
        if (first < text.size()) {
            size_t end = first;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            text = text.substr(first, end - first);
        }
    }
    return text;
}

}  // namespace

void beginNewGameRecord() {
    gameMoves->clear();
    forgetPonderGuess();
    gameLog->clear();
    if (!uciMode) gameLog->writeHeader();
    gameEnded = 0;
    lastMove = NullMove;
    lastMoveSan[0] = '\0';
    predictedReply = NullMove;
    ponderResult = NullMove;
    lastSearchStats.clear();
}

static void refusePosition() { writeLine("tellusererror Illegal position"); }

std::string positionToFen(const Board& board) {
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece c = board.contents[row * 8 + file];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            const char letter = pieceTypeChar(typeOf(c));
            fen += colorOf(c) == White ? letter : char(std::tolower(static_cast<unsigned char>(letter)));
        }
        if (empty) fen += char('0' + empty);
        if (row < 7) fen += '/';
    }
    fen += board.side == White ? " w " : " b ";
    std::string rights;
    auto kingSide = [](int status) { return status == CastleBoth || status == CastleKingSideOnly; };
    auto queenSide = [](int status) { return status == CastleBoth || status == CastleQueenSideOnly; };
    if (kingSide(board.castle[White])) rights += 'K';
    if (queenSide(board.castle[White])) rights += 'Q';
    if (kingSide(board.castle[Black])) rights += 'k';
    if (queenSide(board.castle[Black])) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    if (board.enPassant != InvalidSquare) {
        // The field holds the pawn that moved two squares; FEN names the square behind it.
        const Square target = board.side == White ? board.enPassant - 8 : board.enPassant + 8;
        fen += fileChar(target);
        fen += rankChar(target);
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(board.halfMoveCounter) + " 1";
    return fen;
}

bool isMove(const Board& board, const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (alpha(text[0]) && digit(text[1]) && alpha(text[2]) && digit(text[3])) return true;
    if (startsWith(text, "o-o") || startsWith(text, "O-O")) return true;
    Board copy(board);
    return !sanToMove(copy, copy.sideToMove(), text).isNull();
}

// The move a text names in the game position, or NullMove when it names no legal move.
static Move readOpponentMove(Board& board, const std::string& text) {
    Move m = legalMoveFromText(board, text.c_str());
    if (m.isNull() && (text == "o-o" || text == "o-o-o")) {
        std::string upper = text;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        m = legalMoveFromText(board, upper.c_str());
    }
    return m;
}

// From the game-end check on: echo, conversion and the move on the board.
// Returns the move played, or NullMove when nothing was played.
static Move acceptOpponentMove(const std::string& text, Board& board) {
    if (gameEnded) {
        if (!forceMode) {
            if (traceMode) writeLinef("(debug) ignoring move %s received after game end", text.c_str());
            return NullMove;
        }
        gameEnded = 0;
    }
    if (traceMode) writeLinef("(debug) got move: %s", text.c_str());
    writeLinef("%d. %s", gameMoves->count() / 2 + 1, text.c_str());
    const Move m = readOpponentMove(board, text);
    if (m.isNull()) {
        writeLinef("Illegal move: %s", text.c_str());
        return NullMove;
    }
    execute_move(board, m);
    return m;
}

// SAN written for a move that the position does not have (a piece letter,
// squares, capture and check marks): not a move here, but meant as one.
static bool looksLikeSan(const std::string& text) {
    size_t n = text.size();
    while (n > 0 && std::strchr("+#!?", text[n - 1])) --n;
    std::string s = text.substr(0, n);
    const size_t eq = s.find('=');
    if (eq != std::string::npos) {
        if (eq + 2 != s.size() || !std::strchr("QRBNqrbn", s[eq + 1])) return false;
        s.resize(eq);
    }
    const size_t start = !s.empty() && std::strchr("KQRBN", s[0]) ? 1 : 0;
    if (s.size() < start + 2 || s.size() > start + 6) return false;
    const char file = s[s.size() - 2], rank = s[s.size() - 1];
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
    for (size_t k = start; k + 2 < s.size(); ++k) {
        const char c = s[k];
        if (!((c >= 'a' && c <= 'h') || (c >= '1' && c <= '8') || c == 'x' || c == '-')) return false;
    }
    return true;
}

// Protocol 2 answers a line that is neither a command nor a move, so that the
// interface learns what the engine lacks. Blank lines, the words an interface
// sends without expecting anything ("xboard", "rejected" for a feature) and
// "?" with no search to cut short are not errors; UCI ignores unknown words.
static void answerUnknownCommand(const char* line) {
    if (uciMode) return;
    const char* p = line;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return;
    if (std::strcmp(line, "xboard") == 0 || std::strcmp(line, "?") == 0 || startsWith(line, "rejected")) return;
    writeLinef("Error (unknown command): %s", line);
}

Move takeOpponentMove(const char* line, Board& board) {
    const std::string text = moveTextOf(line);
    if (traceMode) writeLinef("(debug) move text = %s", line);
    // SAN of a move the position lacks goes on, to be refused as an illegal move; so does any
    // text after "usermove", which the interface sent as a move and takes back on refusal.
    if (!startsWith(line, "usermove") && !isMove(board, text.c_str()) && !looksLikeSan(text)) {
        answerUnknownCommand(line);
        return NullMove;
    }
    return acceptOpponentMove(text, board);
}

void winboardMove(const char* line, Board& board) {
    const Move m = takeOpponentMove(line, board);
    if (!m.isNull()) replyCycle(board, m);
}

bool positionIsPlayable(const Board& board) {
    int kings[2] = {0, 0}, pawns[2] = {0, 0}, men[2] = {0, 0};
    for (Square sq = 0; sq < 64; ++sq) {
        const Piece c = board.contents[sq];
        if (c == 0) continue;
        const Color s = colorOf(c);
        ++men[s];
        if (typeOf(c) == King) ++kings[s];
        if (typeOf(c) == Pawn) {
            if (sq < 8 || sq >= 56) return false;
            ++pawns[s];
        }
    }
    for (int s = 0; s < 2; ++s)
        if (kings[s] != 1 || pawns[s] > 8 || men[s] > 16) return false;
    Square kingNotToMove = InvalidSquare;
    for (Square sq = 0; sq < 64; ++sq)
        if (board.contents[sq] == pieceCode(King, oppositeColor(board.side))) kingNotToMove = sq;
    return !board.anyAttacks(kingNotToMove, board.side);
}

bool setUpPosition(const char* fen, Board& board) {
    if (std::strlen(fen) >= SetboardFenSize) {
        refusePosition();
        return false;
    }
    Board scratch(board);
    std::istringstream in(fen);
    if (!loadFen(in, scratch) || !positionIsPlayable(scratch)) {
        refusePosition();
        return false;
    }
    // The game played so far is saved before its board and set-up text give way.
    saveFinishedGame(board);
    board = scratch;
    // The record gets the position as set up, in standard form: the text may be a lenient one
    // (side "W", an en-passant field with no capture, counters that are no numbers).
    std::snprintf(setboardFen, sizeof setboardFen, "%s", positionToFen(board).c_str());
    beginNewGameRecord();
    return true;
}

void winboardNew(const char*, Board& board) {
    saveFinishedGame(board);
    board.reset();
    gameLog->clear();
    if (!uciMode) gameLog->writeHeader();
    computerPlaysWhite = 0;
    forceMode = 0;
    gameEnded = 0;
    testInProgress = 0;
    opponentIsComputer = 0;
    searchStats.clear();
    ponderStats.clear();
    lastSearchStats.clear();
    lastMove = NullMove;
    predictedReply = NullMove;
    lastMoveSan[0] = '\0';
    setboardFen[0] = '\0';
    pondering = 0;
    ponderHit = 0;
    gameMoves->clear();
    forgetPonderGuess();
    if (searchController) {
        searchController->registerCommandHandler(check_command);
        searchController->registerPostFunction(postSearchOutput);
    }
    delayedStart();
    if (icsMode) writeLine("kib Hello from Tolvex 10.4 QX");
}

void winboardProtover(const char*, Board&) {
    const int cpus = options.search.ncpus;
    writeLinef("feature name=1 setboard=1 san=1 usermove=1 ping=1 ics=1 playother=0 analyze=1 "
               "myname=\"Tolvex 10.4 QX (%d %s)\"",
               cpus, cpus < 2 ? "cpu" : "cpus");
    // No signals needed: a "quit" ends the engine with its game saved.
    writeLine("feature sigint=0 sigterm=0");
    ++protoverCount;
    writeLine("feature done=0");
    delayedStart();
    writeLine("feature done=1");
}

void winboardComputer(const char*, Board&) { opponentIsComputer = 1; }

void winboardPing(const char* line, Board&) { writeLinef("pong %s", textAt(line, 5)); }

void winboardIcs(const char* line, Board&) { siteName = textAt(line, 4); }

void winboardHint(const char*, Board& board) { showHint(board, false); }

void winboardBk(const char*, Board& board) {
    delayedStart();
    Move moves[OpeningBook::MaxBookMoves];
    int weights[OpeningBook::MaxBookMoves];
    int n = 0;
    if (options.book.book_enabled && openingBook) n = openingBook->getBookMoves(board, moves, weights);
    if (n > OpeningBook::MaxBookMoves) n = OpeningBook::MaxBookMoves;
    std::string text;
    if (n > 0) {
        text = " book moves:\n";
        Board copy(board);
        for (int i = 0; i < n; ++i) {
            char san[16];
            moveToSan(copy, moves[i], san);
            text += '\t';
            text += san;
            text += '\n';
        }
    } else {
        text = "\tNo book moves for this position.\n";
    }
    text += '\n';
    writeText(text.c_str());
}

namespace {

// A "level" number: digits with an optional part after sep, into whole and part: after ':' the
// seconds of a base, after '.' the fraction of a second of an increment in milliseconds.
// False when the word is no such number; the field then keeps its value.
bool readLevelNumber(const std::string& word, char sep, int64_t& whole, int64_t& part) {
    size_t i = 0;
    whole = part = 0;
    const bool negative = i < word.size() && word[i] == '-';
    if (negative) ++i;
    const size_t digits = i;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i)
        whole = std::min<int64_t>(whole * 10 + (word[i] - '0'), int64_t(1) << 40);
    if (i == digits && (i >= word.size() || word[i] != sep)) return false;
    if (i < word.size() && word[i] == sep) {
        ++i;
        if (sep == ':') {
            for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i)
                part = std::min<int64_t>(part * 10 + (word[i] - '0'), int64_t(1) << 40);
        } else {
            // Digits of a fraction: milliseconds, the rest dropped.
            int64_t unit = 1000;
            for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
                unit /= 10;
                part += (word[i] - '0') * unit;
            }
        }
    }
    if (i != word.size()) return false;
    if (negative) whole = part = 0;   // held at 0 below
    return true;
}

}  // namespace

// "level MPS BASE INC": the base in minutes or minutes:seconds, the increment in seconds with a
// fraction. Each field the line carries is set, so no part of an earlier control stays.
void winboardLevel(const char* line, Board&) {
    std::istringstream in(textAt(line, 6));
    std::string word;
    int64_t whole, part;
    if (in >> word) {
        if (readLevelNumber(word, '\0', whole, part)) levelMoves = int(std::min<int64_t>(whole, 10000));
    }
    if (in >> word) {
        if (readLevelNumber(word, ':', whole, part)) {
            const int64_t seconds = std::min<int64_t>(whole * 60 + part, int64_t(100000) * 60);
            levelMinutes = int(seconds / 60);
            levelSeconds = int(seconds % 60);
        }
    }
    if (in >> word) {
        if (readLevelNumber(word, '.', whole, part)) {
            timeIncrementMs = std::min<int64_t>(whole * 1000 + part, int64_t(86400) * 1000);
            timeIncrement = int(timeIncrementMs / 1000);
        }
    }
    timeControlType = 1;
}

// xboard gives the time per move in seconds; the searches count centiseconds.
void winboardSt(const char* line, Board&) {
    int seconds;
    if (std::sscanf(textAt(line, 3), "%d", &seconds) == 1) fixedTime = secondsToCentiseconds(seconds);
    timeControlType = 2;
}

void winboardSd(const char* line, Board&) {
    readInt(textAt(line, 3), fixedDepth);
    timeControlType = 0;
}

void winboardTime(const char* line, Board&) {
    readInt(textAt(line, 4), ownClock);
    ownClock = held(ownClock, 0, LongestClock);
}
void winboardOtim(const char* line, Board&) {
    readInt(textAt(line, 4), opponentClock);
    opponentClock = held(opponentClock, 0, LongestClock);
}
void winboardPost(const char*, Board&) { postOutput = 1; }
void winboardNopost(const char*, Board&) { postOutput = 0; }

void winboardResult(const char* line, Board&) {
    gameLog->setResult(textAt(line, 7));
    save_game();
    gameEnded = 1;
    gameMoves->clear();
    forgetPonderGuess();
}

void winboardRemove(const char*, Board& board) {
    takeBack(board);
    takeBack(board);
}

void winboardUndo(const char*, Board& board) { takeBack(board); }

void winboardResign(const char*, Board&) {
    if (traceMode) writeLine("(debug) setting log result");
    gameLog->setResult(computerPlaysWhite ? "0-1" : "1-0");
    if (traceMode) writeLine("(debug) set log result");
}

void winboardDraw(const char*, Board& board) {
    if (accept_draw(board))
        writeLine("offer draw");
    else if (traceMode)
        writeLine("(debug) draw declined");
}

void winboardSetboard(const char* line, Board& board) { setUpPosition(textAt(line, 9), board); }

void winboardEdit(const char*, Board& board) { editBoardFromInput(board); }

void winboardAnalyze(const char*, Board& board) {
    analyzeMode = 1;
    analysisLoop(board);
}

void winboardExit(const char*, Board&) { analyzeMode = 0; }

void winboardGo(const char*, Board& board) {
    forceMode = 0;
    const Move m = search(searchController, board, searchStats);
    // A result that came during the search ended the game: a move now would be one the
    // interface's record does not hold.
    if (forceMode || gameEndListed()) return;
    sendMove(board, m, searchStats);
}

void winboardEasy(const char*, Board&) { easyMode = 1; }
void winboardHard(const char*, Board&) { easyMode = 0; }
void winboardWhite(const char*, Board&) { computerPlaysWhite = 1; }
void winboardBlack(const char*, Board&) { computerPlaysWhite = 0; }
void winboardName(const char* line, Board&) { opponentName = textAt(line, 5); }
void winboardForce(const char*, Board&) { forceMode = 1; }

void winboardRating(const char* line, Board&) {
    if (traceMode) writeLinef("(debug) rating = %s", line);
    int own, opponent;
    const int read = std::sscanf(textAt(line, 7), "%d %d", &own, &opponent);
    if (read >= 1) ownRating = held(own, 0, 10000);
    if (read >= 2) opponentRating = held(opponent, 0, 10000);
    if (searchController) searchController->setRatingDiff(opponentRating - ownRating);
}

void winboardOption(const char* line, Board&) { parseOptionCommand(textAt(line, 7)); }
