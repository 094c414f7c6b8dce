// An xboard session with the engine: the engine behind pipes, and our own
// copy of the game on which every move the engine sends is checked.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/notation.h"
#include "board/tables.h"
#include "tests/sessions/harness.h"

inline bool initBoardTablesOnce() {
    static const bool done = [] {
        initBitboards();
        initAttackTables();
        return true;
    }();
    return done;
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A move as the engine writes it in Winboard form (e2e4, e7e8q, o-o, o-o-o),
// as the legal move of the position, or NullMove.
inline Move engineMoveOn(Board& board, std::string text) {
    if (text == "o-o" || text == "o-o-o")
        for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return legalMoveFromText(board, text.c_str());
}

class XboardSession {
public:
    explicit XboardSession(const std::vector<std::string>& args = {}) {
        if (!engine.ok()) return;
        started = engine.start(args);
    }

    bool ready() const { return engine.ok() && started; }

    // "xboard" and "protover 2" up to "feature done=1"; the lines read.
    Lines handshake() { return xboardHandshake(engine); }

    void send(const std::string& line) { engine.writeLine(line); }

    Lines readUntil(const std::string& prefix, int ms = Wait) { return engine.readUntil(prefix, ms); }

    // A ping and its pong: every line the engine wrote before the pong.
    Lines sync(int n) { return pingPong(engine, n); }

    // Plays a move of ours on our board and sends it (with or without "usermove").
    void userMove(const std::string& text, bool prefix = true) {
        const Move m = legalMoveFromText(board, text.c_str());
        ASSERT_FALSE(m.isNull()) << "test move " << text << " not legal here";
        board.doMove(m);
        send(prefix ? "usermove " + text : text);
    }

    // Plays a move on our board only (the engine got it in another form).
    void ourMove(const std::string& text) {
        const Move m = legalMoveFromText(board, text.c_str());
        ASSERT_FALSE(m.isNull()) << "test move " << text << " not legal here";
        board.doMove(m);
    }

    // Reads to the engine's next "move ..." line, checks that the move is legal
    // in our position and plays it there. The move text, or nothing.
    std::optional<std::string> engineMove(Lines* seen = nullptr) {
        Lines lines = engine.readUntil("move ", Wait);
        if (seen) *seen = lines;
        if (!lines.found) {
            ADD_FAILURE() << "no move from the engine:\n" << lines.text();
            return std::nullopt;
        }
        const std::string text = lines.last().substr(5);
        const Move m = engineMoveOn(board, text);
        if (m.isNull()) {
            ADD_FAILURE() << "engine sent an illegal move: " << text << "\n" << lines.text();
            return std::nullopt;
        }
        board.doMove(m);
        return text;
    }

    int legalMoveCount() {
        Move moves[MaxMoves];
        return generateLegalMoves(board, moves);
    }
    bool inCheck() const { return board.anyAttacks(board.kingSquares[board.side], board.side ^ 1); }

    // How often the current position occurred before (same side, within the fifty-move count).
    int repetitions() const {
        int count = 0;
        for (int back = 2; back <= board.halfMoveCounter && back < board.keyCount(); back += 2)
            if (board.keyBack(back) == board.hashCode()) ++count;
        return count;
    }

    std::string transcript() const {
        std::string all;
        for (const std::string& l : engine.transcript()) all += l + "\n";
        return all;
    }

    bool tables = initBoardTablesOnce();   // before the board below is built
    EngineProcess engine;
    Board board;   // our copy of the game
    bool started = false;
};

// Helpers shared by the pondering sessions.

// "(debug) predicted reply = e7-e5" (or e5xd4, e7-e8=Q) as coordinates.
inline std::string guessFromTrace(const std::string& line) {
    const std::string image = line.substr(line.find("= ") + 2);
    if (image.size() < 5) return "";
    std::string text = image.substr(0, 2) + image.substr(3, 2);
    if (image.size() >= 7 && image[5] == '=') text += char(std::tolower(static_cast<unsigned char>(image[6])));
    return text;
}

inline std::string someMoveOtherThan(Board& board, const std::string& avoid) {
    Move moves[MaxMoves];
    const int n = generateLegalMoves(board, moves);
    for (int i = 0; i < n; ++i) {
        char text[8];
        moveToCoordinates(moves[i], text);
        if (avoid != text) return text;
    }
    return "";
}

// After the engine's reply (trace on): the guess of the ponder search that has
// started. Without a guess the engine does not ponder; we play on until it does.
inline std::string untilPondering(XboardSession& s) {
    for (int tries = 0; tries < 8; ++tries) {
        Lines predicted = s.readUntil("(debug) predicted reply = ");
        if (!predicted.found) return "";
        if (predicted.last() != "(debug) predicted reply = (null)") {
            if (!s.readUntil("(debug) starting to ponder").found) return "";
            return guessFromTrace(predicted.last());
        }
        s.userMove(someMoveOtherThan(s.board, ""));
        if (!s.engineMove().has_value()) return "";
    }
    return "";
}
