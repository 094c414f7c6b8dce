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
#include "board/tables.h"
#include "tests/e2e/harness.h"

constexpr int LongWait = 20000;   // ms; generous, never a measure of speed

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
    Lines handshake() {
        send("xboard");
        send("protover 2");
        return engine.readUntil("feature done=1", LongWait);
    }

    void send(const std::string& line) { engine.writeLine(line); }

    Lines readUntil(const std::string& prefix, int ms = LongWait) { return engine.readUntil(prefix, ms); }

    // A ping and its pong: every line the engine wrote before the pong.
    Lines sync(int n) {
        send("ping " + std::to_string(n));
        return engine.readUntil("pong " + std::to_string(n), LongWait);
    }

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
        Lines lines = engine.readUntil("move ", LongWait);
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
