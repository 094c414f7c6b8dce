#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "driver/eco.h"
#include "driver/movearray.h"
#include "tests/driver/suite.h"

namespace {

class EcoTest : public EcoTableSuite {
protected:
    // Plays SAN moves from `fen` (the initial position when empty) into a history
    // the way the game does: the hash of each record is the position after its move.
    static void play(MoveArray& history, const std::string& moves, const std::string& fen = "")
    {
        Board board;
        if (!fen.empty()) {
            ASSERT_TRUE(parseFen(board, fen.c_str())) << fen;
        }
        std::istringstream in(moves);
        std::string san;
        while (in >> san) {
            const Move m = legalMoveFromText(board, san.c_str());
            ASSERT_FALSE(m.isNull()) << san << " in " << moves;
            BoardState state;
            board.saveState(state);
            board.doMove(m);
            history.addMove(board, state, m, san.c_str());
        }
    }

    static std::string codeOf(const std::string& moves, const std::string& fen = "")
    {
        MoveArray history;
        play(history, moves, fen);
        std::string code = "unset";
        table->classify(history, code);
        return code;
    }
};

TEST_F(EcoTest, EveryRecordReplaysWithLegalMovesAndAWellFormedCode)
{
    int records = 0;
    for (const EcoRecord* r = ecoData; r->code; ++r, ++records) {
        ASSERT_EQ(std::strlen(r->code), 3u) << "record " << records;
        EXPECT_TRUE(r->code[0] >= 'A' && r->code[0] <= 'E' && std::isdigit(static_cast<unsigned char>(r->code[1])) &&
                    std::isdigit(static_cast<unsigned char>(r->code[2])))
            << r->code;
        uint64_t hash = 0;
        std::string bad;
        EXPECT_TRUE(ecoRecordHash(*r, hash, &bad)) << r->code << " \"" << r->moves << "\": not legal: " << bad;
    }
    EXPECT_GT(records, 500);
}

TEST_F(EcoTest, AllFiveHundredCodesArePresent)
{
    std::set<std::string> codes;
    for (const EcoRecord* r = ecoData; r->code; ++r)
        codes.insert(r->code);
    for (char letter = 'A'; letter <= 'E'; ++letter)
        for (int n = 0; n < 100; ++n) {
            char code[4];
            std::snprintf(code, sizeof code, "%c%02d", letter, n);
            EXPECT_TRUE(codes.count(code)) << code;
        }
    EXPECT_EQ(codes.size(), 500u);
}

TEST_F(EcoTest, TheFirstRecordIsTheInitialPosition)
{
    EXPECT_STREQ(ecoData[0].code, "A00");
    EXPECT_STREQ(ecoData[0].moves, "");
    const Board initial;
    const ECO_Info* info = table->find(initial.hashCode());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->code, "A00");
}

TEST_F(EcoTest, TheBuiltInTableHoldsThePositionOfEveryRecord)
{
    std::map<uint64_t, const char*> first;
    int records = 0;
    for (const EcoRecord* r = ecoData; r->code; ++r, ++records) {
        uint64_t hash;
        ASSERT_TRUE(ecoRecordHash(*r, hash));
        first.emplace(hash, r->code);
    }
    EXPECT_EQ(table->size(), static_cast<int>(first.size()));
    for (const auto& [hash, code] : first) {
        const ECO_Info* info = table->find(hash);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->code, code);
        EXPECT_EQ(info->hash, hash);
    }
}

TEST_F(EcoTest, ARepeatedPositionKeepsTheCodeOfItsFirstRecord)
{
    // Two move orders of one position, and a record the board refuses.
    const EcoRecord records[] = {
        {"C44", "e4 e5 Nf3 Nc6"},
        {"A00", "e4"},
        {"C99", "Nf3 Nc6 e4 e5"},
        {"B99", "e4 e4"},
        {"B00", "e4"},
        {nullptr, nullptr},
    };
    const EcoTable small(records);
    EXPECT_EQ(small.size(), 2);
    MoveArray history;
    play(history, "Nf3 Nc6 e4 e5");
    std::string code;
    small.classify(history, code);
    EXPECT_EQ(code, "C44");
    MoveArray one;
    play(one, "e4");
    small.classify(one, code);
    EXPECT_EQ(code, "A00");
}

TEST_F(EcoTest, GamesGetTheCodeOfTheLastKnownPosition)
{
    struct Case {
        const char* moves;
        const char* code;
    };
    const Case cases[] = {
        {"e4", "B00"},
        {"d4", "A40"},
        {"e4 e5", "C20"},
        // Past the known positions the last one found still decides.
        {"e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O f6 d4 Bg4 dxe5 Qxd1 Rxd1 fxe5", "C69"},
        // An earlier hit is overridden by a later one.
        {"e4 e5 Nf3 Nc6 Bb5 Nf6", "C65"},
        // Transpositions: the position counts, not the order of the moves.
        {"Nf3 d5 d4", "D02"},
        {"Nf3 Nc6 e4 e5 Bb5", "C60"},
        {"Nc3 Nf6 e4 e5 Nf3 Nc6", "C47"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(c.moves), c.code) << c.moves;
}

TEST_F(EcoTest, NoKnownPositionGivesAnEmptyCode)
{
    // An empty game, and a game from a set-up ending that no opening reaches.
    EXPECT_EQ(codeOf(""), "");
    EXPECT_EQ(codeOf("Kd2 Kd7 Ke3", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), "");
}

}  // namespace
