// Tables the board needs, filled once for every test of the program.
#pragma once

#include "board/tables.h"

inline void initBoardTablesOnce()
{
    static const bool done = [] {
        initBitboards();
        initAttackTables();
        return true;
    }();
    (void)done;
}
