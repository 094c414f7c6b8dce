// Draw offers, take-backs, hints, the board editor, "option" and the help text.
#include "driver/drawundo.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/notation.h"
#include "book/book.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/pgn.h"
#include "driver/pending.h"
#include "driver/ponder.h"
#include "driver/winboard.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/output.h"
#include "tablebase/tablebase.h"

// Carries out the commands that act around the search: answering draw offers, taking back moves,
// giving hints, setting up a position, changing options and printing the help. accept_draw and
// showHint work on copies of the board, so they leave the game as it is. takeBack and editBoard do
// change the caller's board, and keep the log, the move array and the last-move globals in step
// with it. Both check first and change afterwards: takeBack through isLastMoveOf, editBoard on a
// scratch copy. editBoardFromInput only supplies editBoard with lines, from the pending list first
// and then from standard input.
bool accept_draw(const Board& gamePosition) {
    // The command check calls this during a search: never touch the game board itself.
    Board board(gamePosition);
    if (traceMode) writeLine("(debug) in accept_draw");
    // Positive when the opponent is the higher rated; it shifts the threshold further down.
    const int d = opponentRating - ownRating;

    // search() stores 10000 before it has a score, and a book move leaves it there. Without a real
    // score there is nothing to weigh the draw against.
    if (lastSearchScore == 10000) return false;
    // Clocks are in centiseconds: with no increment, an opponent below 60 seconds and behind on
    // the clock may still lose on time.
    if (timeIncrement == 0 && opponentClock < 6000 && opponentClock < ownClock) return false;

    const Color engine = computerPlaysWhite ? White : Black;
    const Material& own = board.getMaterial(engine);
    if (own.noPawns() && own.value() <= 2192) {
        if (traceMode) writeLine("(debug) no mating material, accept draw");
        return true;
    }
    const Material& white = board.getMaterial(White);
    const Material& black = board.getMaterial(Black);
    // With no pawns left, near-equal material is enough, unless the last search saw the engine 64
    // units or more ahead.
    if (white.noPawns() && black.noPawns() && intAbs(white.value() - black.value()) < 32 && lastSearchScore < 64) {
        if (traceMode) writeLine("(debug) pawnless ending, accept draw");
        return true;
    }
    // Only a probe that succeeds with score 0 accepts here; a failed probe or a decisive score
    // goes on to the tests below.
    if (options.search.use_tablebases && white.men() + black.men() <= tablebaseMen) {
        if (traceMode) writeLine("(debug) checking tablebases ..");
        int score = 0;
        if (probeTablebase(board, score, 0) && score == 0) {
            if (traceMode) writeLine("(debug) tablebase score says draw");
            return true;
        }
    }
    // The threshold is built from the rating difference, which a rating of 0 would distort.
    if (opponentRating == 0) return false;
    if (!searchController) return false;

    if (traceMode) writeLine("(debug) checking draw score ..");
    // The offer can come with either side to move, so the copy is turned to the engine's side
    // before it is scored.
    board.setSideToMove(engine);
    const int drawScore = searchController->drawScore(board, engine);

    // The better the opponent, the easier the draw: equal ratings give 48, an opponent 200 points
    // stronger gives -16, one 200 points weaker gives 112. The limits are reached at 350 points
    // stronger (-64) and 450 points weaker (192).
    int threshold = 48 - (64 * d) / 200;
    if (d <= 0 && threshold > 192) threshold = 192;
    if (d > 0 && threshold < -64) threshold = -64;
    if (traceMode) {
        writeLinef("(debug) rating_diff = %d", d);
        writeLinef("(debug) draw_score = %d", drawScore);
        writeLinef("(debug) last_score = %d", lastSearchScore);
        writeLinef("(debug) threshold = %d", threshold);
    }
    // At equal ratings, a draw score of 0 against a last score of -60 is a gain of 60, above 48,
    // and accepts; a last score of -40 declines.
    return drawScore - lastSearchScore > threshold;
}

namespace {

// Whether m, with the undo record taken before it, is the move that led to the
// position on the board: unmaking it must give back exactly that record's position.
bool isLastMoveOf(const Board& board, Move m, const BoardState& before) {
    // The squares index arrays further on, so they are range-checked first; fewer than two keys
    // leave no earlier position to return to.
    if (m.isNull() || m.from() >= 64 || m.to() >= 64 || board.keyCount() < 2) return false;
    // The mover is the side not on move now. For castling its king is looked up by the king's
    // current square instead of the move's target.
    const Piece moved = board.contents[m.isCastle() ? board.kingSquares[oppositeColor(board.side)] : m.to()];
    if (moved == 0 || colorOf(moved) == board.side) return false;
    // The move is unmade on a copy, and the hash is computed anew, so a mismatch is found without
    // harm to the real board.
    Board undone(board);
    undone.undoMove(m, before);
    if (undone.computeHash() != before.hash) return false;
    // The way forward must agree too: playing the move again from the earlier position has to
    // reach the board's present key.
    Board redone(undone);
    redone.doMove(m);
    return redone.computeHash() == board.hashCode();
}

}  // namespace

void takeBack(Board& board) {
    const int entries = gameLog->current();
    if (entries <= 0) return;
    const Log_Entry last = gameLog->entry(entries - 1);
    const Move m = last.getMove();
    const BoardState before = last.state();
    // A log entry that does not match the board (the position was set up anew
    // meanwhile) is never unmade.
    if (!isLastMoveOf(board, m, before)) return;
    // Taken before the move is unmade, because the move array records the position after each
    // move.
    const uint64_t after = board.hashCode();
    board.undoMove(m, before);
    gameLog->backUp();
    // The array's last entry goes only if both position and move match; an entry for something
    // else stays.
    if (gameMoves->count() > 0 && gameMoves->last().hash == after && gameMoves->last().move.sameMove(m))
        gameMoves->removeLast();
    // Otherwise showHint would offer the second move of a line searched from the position just
    // taken back.
    lastSearchStats.clear();
    // The last-move globals now describe the move before the one removed, or no move at the start
    // of the game.
    const int left = gameLog->current();
    if (left > 0) {
        const Log_Entry e = gameLog->entry(left - 1);
        lastMove = e.getMove();
        std::snprintf(lastMoveSan, sizeof lastMoveSan, "%s", e.getSan());
    } else {
        lastMove = NullMove;
        lastMoveSan[0] = '\0';
    }
    // Taking back a mating or drawing move puts the game in progress again.
    gameEnded = 0;
}

// Tries three sources in turn, book, last principal variation, then a short search, and stops at
// the first that applies.
void showHint(const Board& gamePosition, bool searchRunning) {
    Board board(gamePosition);
    if (options.book.book_enabled && openingBook) {
        Move moves[OpeningBook::MaxBookMoves];
        int weights[OpeningBook::MaxBookMoves];
        int n = openingBook->getBookMoves(board, moves, weights);
        // The count is held to the size of the arrays before the loop indexes them.
        if (n > OpeningBook::MaxBookMoves) n = OpeningBook::MaxBookMoves;
        if (n > 0) {
            std::string text = n == 1 ? "Book move: " : "Book moves: ";
            for (int i = 0; i < n; ++i) {
                char san[16];
                moveToSan(board, moves[i], san);
                if (i) text += ' ';
                text += san;
            }
            writeLine(text.c_str());
            return;
        }
    }
    // The first word is the engine's own move, the second the reply it expects: "e4 e5 Nf3" gives
    // "Hint: e5". A line of one word prints nothing and still ends here, without a new search.
    const char* pv = lastSearchStats.pvText;
    if (pv[0] != '\0') {
        const char* p = pv;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* end = p;
        while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
        if (end > p) writeLinef("Hint: %.*s", int(end - p), p);
        return;
    }
    // The controller is shared, so no second search is started while one is running or pondering.
    if (searchRunning || pondering || !searchController) return;
    if (traceMode) writeLine("(debug) computing hint");
    Statistics stats;
    // The 4 stands where search() passes its fixed depth. Local statistics keep lastSearchStats as
    // the game's last search left it.
    const Move m = searchController->findBestMove(board, 0, 0, 0, 4, 0, uciMode, &stats, traceMode ? 3 : 0);
    if (!m.isNull()) {
        char san[16];
        moveToSan(board, m, san);
        writeLinef("Hint: %s", san);
    }
}

void editBoard(const LineSource& next, Board& board) {
    Board edited(board);
    for (Square sq = 0; sq < 64; ++sq) edited.contents[sq] = 0;
    Color colour = White;
    std::string line;
    while (next(line)) {
        if (line.size() > 79) line.resize(79);
        if (line == ".") break;
        if (line == "white") {
            colour = White;
        } else if (line == "black") {
            colour = Black;
        } else if (!line.empty() && line[0] == '#') {
            for (Square sq = 0; sq < 64; ++sq) edited.contents[sq] = 0;
        } else if (line == "c") {
            colour = oppositeColor(colour);
        } else if (!line.empty() && std::strchr("PNBRQKpnbrqk", line[0])) {
            const PieceType type = pieceTypeFromChar(char(std::toupper(static_cast<unsigned char>(line[0]))));
            const Square sq = line.size() >= 3 ? squareFromText(line.c_str() + 1) : InvalidSquare;
            if (sq != InvalidSquare && type != NoPieceType) edited.contents[sq] = pieceCode(type, colour);
        }
    }

    auto rights = [&edited](Color s) {
        const Square kingHome = s == White ? 60 : 4;
        if (edited.contents[kingHome] != pieceCode(King, s)) return int(CastleNone);
        const bool queenRook = edited.contents[kingHome - 4] == pieceCode(Rook, s);
        const bool kingRook = edited.contents[kingHome + 3] == pieceCode(Rook, s);
        if (queenRook && kingRook) return int(CastleBoth);
        if (queenRook) return int(CastleQueenSideOnly);
        if (kingRook) return int(CastleKingSideOnly);
        return int(CastleNone);
    };
    edited.castle[White] = rights(White);
    edited.castle[Black] = rights(Black);
    // A set-up position has no en-passant capture and no earlier positions.
    edited.enPassant = InvalidSquare;
    edited.halfMoveCounter = 0;
    edited.checkState = CheckUnknown;
    edited.updateDerivedState();
    if (!positionIsPlayable(edited)) {
        writeLine("tellusererror Illegal position");
        return;
    }
    edited.resetKeyHistory();
    saveFinishedGame(board);
    board = edited;
    beginNewGameRecord();
    std::snprintf(setboardFen, sizeof setboardFen, "%s", positionToFen(board).c_str());
}

void editBoardFromInput(Board& board) {
    InputReader& in = InputReader::standardInput();
    editBoard(
        [&in](std::string& line) {
            // Lines that came during a search were listed behind the "edit".
            if (takeListedEditLine(line)) return true;
            line.clear();
            for (;;) {
                const int c = in.readByte();
                // Input that ends in the middle of a line still delivers that last piece; the next
                // call then reports the end.
                if (c == InputReader::End) return !line.empty();
                if (c == '\n') break;
                line += char(c);
            }
            // As during a search, "quit" and "end" are no editor's lines: they end the sequence
            // and run after it.
            if (line == "quit" || line == "end") {
                // Returning false only ends the reading: what was entered so far is still checked
                // and installed by editBoard.
                addPending(line.c_str());
                return false;
            }
            return true;
        },
        board);
}

void parseOptionCommand(const char* text) {
    const char* p = text;
    while (*p) {
        // Text with no further '=' ends the parsing; a value runs to the next white space, so it
        // cannot contain any.
        const char* eq = std::strchr(p, '=');
        if (!eq) break;
        const std::string key(p, eq);
        const char* v = eq + 1;
        const char* end = v;
        while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
        const std::string value(v, end);
        if (key == "search.can_resign") {
            // Any value other than exactly "true" turns resigning off.
            options.search.can_resign = value == "true" ? 1 : 0;
        } else if (key == "search.hash_table_size") {
            // Read as the options file reads it, held to the same range.
            setOption(options, "search.hash_table_size", value.c_str());
        }
        p = end;
    }
}

void printHelp() {
    static const char* const lines[] = {
        "analyze:         enter Winboard analyze mode",
        "black:           set computer to play Black",
        "bk:              show book moves",
        "computer:        used to indicate the opponent is a computer",
        "draw:            offer a draw",
        "easy:            disable pondering",
        "edit:            enter Winboard edit mode",
        "force:           disable computer moving",
        "go:              start searching",
        "hard:            enable pondering",
        "hint:            compute a hint for the current position",
        "ics <hostname>:  set the name of the ICS host",
        "level <a b c>:   set the time control:",
        "  a -> moves to time control",
        "  b -> minutes per game",
        "  c -> increment in seconds",
        "name <string>:   set the name of the opponent",
        "new:             start a new game",
        "nopost:          disable output during search",
        "otim <int>:      set opponent time remaining (in centiseconds)",
        "post:            show output during search",
        "quit:            terminate the program",
        "remove:          back up a full move",
        "resign:          resign the current game",
        "result <string>: set the game result (0-1, 1/2-1/2 or 1-0)",
        "sd <x>:          limit thinking to depth x",
        "setboard <FEN>:  set board to a specified FEN string",
        "st <x>:          limit thinking to x seconds",
        "time <int>:      set computer time remaining (in centiseconds)",
        "undo:            back up a half move",
        "white:           set computer to play White",
        "test <file> <seconds> <early exit> <# moves> <-v> <outfile>: ",
        "   - run an EPD testsuite",
        "eval <file>:     evaluate a FEN position.",
    };
    std::string text;
    for (const char* l : lines) {
        text += l;
        text += '\n';
    }
    writeText(text.c_str());
}
