#pragma once
// Reading input and watching the clock while a search runs (RootSearch::checkTime
// is defined in polling.cpp). The line buffer and the game log belong to the
// driver, which hands them over through the hooks below.

constexpr int CommandBufferSize = 16384;

// The driver's line buffer (CommandBufferSize bytes) and its length.
void setCommandBuffer(char* buffer, int* length);

// Adds one input byte to a line buffer of CommandBufferSize bytes. Returns
// true when the byte ends the line: the line is terminated and length is 0.
// A line longer than 16,383 characters prints "(debug) warning: command buffer
// full" once (unless warn is false: a UCI interface reads only protocol lines)
// and is dropped whole: nothing of it is handed on, up to its line end.
bool appendCommandByte(char* buffer, int& length, int byte, bool warn = true);

// The engine's previous move in the game log (entry Log::current - 2): its
// score and whether it came from the book. False when the log has fewer
// than two entries. Filled in by the driver; null means no entry.
extern bool (*previousEngineMoveHook)(int& score, bool& fromBook);
