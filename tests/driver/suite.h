// Pieces shared by the tests of the game record, the ECO table and the files written from them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/eco.h"
#include "tests/driver/init.h"

// Building the ECO table replays every opening of it: one table serves a whole suite.
class EcoTableSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initBoardTablesOnce();
        table = new EcoTable;
    }
    static void TearDownTestSuite()
    {
        delete table;
        table = nullptr;
    }

    static inline EcoTable* table = nullptr;
};

// Everything written to f so far.
inline std::string fileText(FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}
