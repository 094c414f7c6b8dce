#include "tablebase/tablebase.h"

int tablebaseMen = 0;

// No table format is read yet: no directory yields a table.
int initTablebases(const char* paths, int cacheSize)
{
    return 0;
}

int probeTablebase(const Board& board, int& score, int ply)
{
    return 0;
}
