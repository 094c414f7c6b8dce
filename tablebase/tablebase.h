// Endgame tablebases: registration of the table files and the probe of a position.
#pragma once

class Board;

// Largest number of men (kings included) among the tablebases found; 0 when none.
// Set by the driver from initTablebases, read by the search.
extern int tablebaseMen;

// Registers the tablebase files in the directories of `paths` (separated by ',' or ';')
// with a block cache of cacheSize * 1,024 bytes; returns the largest number of men found.
int initTablebases(const char* paths, int cacheSize);

// 1 when a tablebase holds the position, with its score for the side to move
// (mate distances counted from the root, `ply` included); else 0.
int probeTablebase(const Board& board, int& score, int ply);
