// Leaf counts of the published perft positions, generated the way the root search generates.
#include <gtest/gtest.h>

#include <cstdint>

#include "movegen_helpers.h"
#include "tools/perft/perft_count.h"

namespace {


struct PerftCase {
  const char* fen;
  int depth;
  uint64_t nodes;
};

const PerftCase Cases[] = {
    {StartFen, 1, 20},          {StartFen, 2, 400},          {StartFen, 3, 8902},
    {StartFen, 4, 197281},      {StartFen, 5, 4865609},      {KiwipeteFen, 1, 48},
    {KiwipeteFen, 2, 2039},     {KiwipeteFen, 3, 97862},     {KiwipeteFen, 4, 4085603},
    {EndgameFen, 1, 14},        {EndgameFen, 2, 191},        {EndgameFen, 3, 2812},
    {EndgameFen, 4, 43238},     {EndgameFen, 5, 674624},     {PromotionsFen, 1, 6},
    {PromotionsFen, 2, 264},    {PromotionsFen, 3, 9467},    {PromotionsFen, 4, 422333},
    {TalkchessFen, 1, 44},      {TalkchessFen, 2, 1486},     {TalkchessFen, 3, 62379},
    {TalkchessFen, 4, 2103487}, {MiddlegameFen, 1, 46},      {MiddlegameFen, 2, 2079},
    {MiddlegameFen, 3, 89890},  {MiddlegameFen, 4, 3894594},
};

}  // namespace

TEST(Perft, PublishedCounts) {
  for (const PerftCase& c : Cases) {
    Board b = boardFromFen(c.fen);
    const uint64_t hash = b.hash;
    EXPECT_EQ(perft(b, c.depth), c.nodes) << c.fen << " depth " << c.depth;
    EXPECT_EQ(b.hash, hash) << "board not restored: " << c.fen;
  }
}

// The mirrored twin of the promotions position must count the same.
TEST(Perft, MirroredPositionCountsTheSame) {
  Board b = boardFromFen("r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1");
  EXPECT_EQ(perft(b, 4), 422333u);
}
