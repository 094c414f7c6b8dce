// A strict reader of the PGN the engine writes, for the tests: the tag pairs,
// the movetext tokens, and a replay of the moves that checks each SAN text is
// exactly what the legal move's SAN is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

struct PgnGame {
    std::vector<std::pair<std::string, std::string>> tags;   // unescaped values, in order
    std::vector<std::string> sans;
    std::string result;                                       // the termination marker
    std::string resultComment;                                // a brace comment after it, braces included
    std::vector<std::string> movetextLines;

    // First value of a tag; "" and false when absent.
    bool tag(const std::string& name, std::string& value) const;
    std::string tag(const std::string& name) const;
};

// Splits a games file into games. Any departure from the form (tag syntax,
// missing empty line, move numbers out of order, a token after the result, a
// missing result) fills `error` and stops.
std::vector<PgnGame> readPgnFile(const std::string& text, std::string& error);

// Replays the game from its FEN tag (with SetUp "1") or the initial position;
// false with a reason when a move is not legal or not written as its SAN.
bool replayPgn(const PgnGame& game, std::vector<Move>& moves, std::string& error, Board* finalBoard = nullptr);
