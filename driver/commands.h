// The command processor: every input line acts on the engine through do_command.
#pragma once

class Board;

// False only for "quit" and "end".
bool do_command(const char* line, Board& board);

// Word buffer of nextToken: longer words are cut to fit.
constexpr int TokenSize = 64;
// Skips white space from *cursor; false at the end of the text, otherwise
// copies the next word into word (TokenSize bytes) and moves the cursor past it.
bool nextToken(const char*& cursor, char* word);
