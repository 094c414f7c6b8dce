// Finished games appended to the games file in PGN, with the opening's ECO
// code and the book's result learning.
#pragma once

#include <ostream>
#include <string>

#include "driver/vector.h"

class Board;
class MoveArray;

using PgnTags = TolvexVector<StringPair>;

// Saves the game of the history (gameMoves) to gamesFilePath; nothing in UCI
// mode, with an empty history or with store_games off. False when a game to
// save could not be written (reported on the error stream).
bool save_game();
// Saves the game on the board before another starts there (or the run ends) and
// empties its history, so that it is saved once. A game without a result whose
// last position decides it (mate, stalemate, no mating material) gets that result.
bool saveFinishedGame(const Board& board);
// The result text the position decides, or null when it decides none.
const char* positionResult(Board& board);

// Completes the header (seven-tag roster first, then the caller's other tags)
// and writes the game; false after a stream error.
bool storePgn(std::ostream& out, const MoveArray& history, bool enginePlayedWhite, const char* result,
              const PgnTags& tags);
// Writes one game: tag lines, an empty line, the movetext and the result.
bool writePgn(std::ostream& out, const MoveArray& history, const char* result, const PgnTags& tags);

// Appends (name, value); an existing tag of that name is not looked for.
void addTag(PgnTags& tags, const char* name, const char* value);
// The value of the first tag named exactly `name`; false and "" when there is none.
bool findTag(const PgnTags& tags, const char* name, std::string& value);

// The Result tag of a result text: its first word when that is "1-0", "0-1",
// "1/2-1/2" or "*", else "*".
std::string pgnResultTag(const char* result);
