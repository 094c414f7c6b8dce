// The descriptor's entry counts against the index spaces recomputed from the shapes of every family
// and the offset-table totals: a count equals its side's space, less the stated shortfall of the sides
// whose last index numbers belong to no legal position.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "reference.h"
#include "tablebase/indextables.h"

namespace {

struct Shortfall {
  const char* table;
  int side;
  std::uint64_t entries;
};

// Entries at the end of a side's index space that no legal position reaches.
const Shortfall shortfalls[] = {
    {"krk", 0, 6},
    {"kqk", 0, 6},
    {"krkp", 0, 96},
    {"kqkp", 0, 96},
    {"kbnk", 0, 1},
    {"krpk", 0, 94},
    {"krrk", 0, 339},
    {"kqpk", 0, 94},
    {"kqrk", 0, 366},
    {"kqqk", 0, 333},
    {"kppkp", 0, 1},
    {"kppkr", 1, 2256},
    {"kppkq", 1, 2256},
    {"kbnkp", 0, 48},
    {"kbnkn", 0, 60},
    {"kbnkb", 0, 60},
    {"kbnkr", 0, 60},
    {"kbnkq", 0, 60},
    {"krpkp", 0, 28},
    {"krrkp", 0, 5616},
    {"kqpkp", 0, 28},
    {"kqrkp", 0, 5904},
    {"kqrkn", 0, 60},
    {"kqrkb", 0, 60},
    {"kqrkr", 0, 60},
    {"kqrkq", 0, 60},
    {"kqqkp", 0, 5520},
    {"kbnpk", 0, 47},
    {"kbnnk", 0, 2},
    {"kbbnk", 0, 2},
    {"krppk", 0, 2},
    {"krnnk", 0, 1},
    {"krbnk", 0, 2},
    {"krbbk", 0, 1},
    {"krrpk", 0, 5499},
    {"krrrk", 0, 9416},
    {"kqppk", 0, 2},
    {"kqnnk", 0, 1},
    {"kqbnk", 0, 2},
    {"kqbbk", 0, 1},
    {"kqrpk", 0, 5781},
    {"kqrnk", 0, 60},
    {"kqrbk", 0, 61},
    {"kqrrk", 0, 20008},
    {"kqqpk", 0, 5405},
    {"kqqrk", 0, 19986},
    {"kqqqk", 0, 9083},
    {"kbnknn", 0, 1770},
    {"kbbkbn", 1, 1770},
    {"krrkbn", 1, 1770},
    {"kqrknn", 0, 1770},
    {"kqrkbb", 0, 1770},
    {"kqrkrr", 0, 1770},
    {"kqqkbn", 1, 1770},
    {"kqqkqr", 1, 1770},
    {"kbnkbn", 0, 3540},
    {"kbnkbn", 1, 3540},
    {"kqrkqr", 0, 3540},
    {"kqrkqr", 1, 3540},
    {"krnkbn", 1, 3540},
    {"krbkbn", 1, 3540},
    {"kqnkbn", 1, 3540},
    {"kqbkbn", 1, 3540},
    {"kqrkbn", 0, 3540},
    {"kqrkbn", 1, 3540},
    {"kqrkrn", 0, 3540},
    {"kqrkrb", 0, 3540},
    {"kqrkqn", 0, 3540},
    {"kqrkqb", 0, 3540},
    {"kppkpp", 0, 1},
    {"kppkpp", 1, 1},
    {"kbnkpp", 0, 1128},
    {"kbnknp", 0, 2832},
    {"kbnkbp", 0, 2832},
    {"krpkpp", 0, 1232},
    {"krpkbn", 1, 2832},
    {"krnkrp", 1, 54},
    {"krbkrp", 1, 54},
    {"krrkpp", 0, 131976},
    {"krrkrp", 1, 54},
    {"kqpkpp", 0, 1232},
    {"kqpkbn", 1, 2832},
    {"kqnkrp", 1, 54},
    {"kqnkqp", 1, 54},
    {"kqbkrp", 1, 54},
    {"kqbkqp", 1, 54},
    {"kqrkpp", 0, 138744},
    {"kqrknp", 0, 2832},
    {"kqrkbp", 0, 2832},
    {"kqrkrp", 0, 2832},
    {"kqrkrp", 1, 54},
    {"kqrkqp", 0, 2832},
    {"kqrkqp", 1, 54},
    {"kqqkpp", 0, 129720},
    {"kqqkrp", 1, 54},
    {"kqqkqp", 1, 54},
    {"kbnnkn", 0, 118},
    {"kbbnkn", 0, 118},
    {"krnnkn", 0, 59},
    {"krbbkn", 0, 59},
    {"kqnnkn", 0, 59},
    {"kqbbkn", 0, 59},
    {"kqrrkn", 0, 118},
    {"kqqrkn", 0, 118},
    {"kbnnkb", 0, 118},
    {"kbbnkb", 0, 118},
    {"krnnkb", 0, 59},
    {"krbbkb", 0, 59},
    {"kqnnkb", 0, 59},
    {"kqbbkb", 0, 59},
    {"kqrrkb", 0, 118},
    {"kqqrkb", 0, 118},
    {"kbnnkr", 0, 118},
    {"kbbnkr", 0, 118},
    {"krnnkr", 0, 59},
    {"krbbkr", 0, 59},
    {"kqnnkr", 0, 59},
    {"kqbbkr", 0, 59},
    {"kqrrkr", 0, 118},
    {"kqqrkr", 0, 118},
    {"kbnnkq", 0, 118},
    {"kbbnkq", 0, 118},
    {"krnnkq", 0, 59},
    {"krbbkq", 0, 59},
    {"kqnnkq", 0, 59},
    {"kqbbkq", 0, 59},
    {"kqrrkq", 0, 118},
    {"kqqrkq", 0, 118},
    {"krbnkn", 0, 118},
    {"kqbnkn", 0, 118},
    {"kqrnkn", 0, 3540},
    {"kqrbkn", 0, 3599},
    {"krbnkb", 0, 118},
    {"kqbnkb", 0, 118},
    {"kqrnkb", 0, 3540},
    {"kqrbkb", 0, 3599},
    {"krbnkr", 0, 118},
    {"kqbnkr", 0, 118},
    {"kqrnkr", 0, 3540},
    {"kqrbkr", 0, 3599},
    {"krbnkq", 0, 118},
    {"kqbnkq", 0, 118},
    {"kqrnkq", 0, 3540},
    {"kqrbkq", 0, 3599},
    {"kpppkp", 0, 1},
    {"knppkp", 0, 1},
    {"kbppkp", 0, 1},
    {"kbnpkp", 0, 14},
    {"kbnnkp", 0, 96},
    {"kbbnkp", 0, 96},
    {"krppkp", 0, 1233},
    {"krnnkp", 0, 48},
    {"krbnkp", 0, 96},
    {"krbbkp", 0, 48},
    {"krrpkp", 0, 1638},
    {"krrrkp", 0, 161472},
    {"kqppkp", 0, 1233},
    {"kqnnkp", 0, 48},
    {"kqbnkp", 0, 96},
    {"kqbbkp", 0, 48},
    {"kqrpkp", 0, 1722},
    {"kqrnkp", 0, 2880},
    {"kqrbkp", 0, 2928},
    {"kqrrkp", 0, 331536},
    {"kqqpkp", 0, 1610},
    {"kqqrkp", 0, 331392},
    {"kqqqkp", 0, 155952},
    {"kbnpkn", 0, 2773},
    {"kqrpkn", 0, 2773},
    {"kbnpkb", 0, 2773},
    {"kqrpkb", 0, 2773},
    {"kpppkr", 1, 34592},
    {"kbnpkr", 0, 2773},
    {"kqrpkr", 0, 2773},
    {"kpppkq", 1, 34592},
    {"kbnpkq", 0, 2773},
    {"kqrpkq", 0, 2773},
};

TEST(DescriptorLengths, RecomputedFromTheShapes) {
  tbInitIndexTables();
  std::map<std::pair<std::string, int>, std::uint64_t> shortBy;
  for (const Shortfall& s : shortfalls) shortBy[{s.table, s.side}] = s.entries;
  ASSERT_EQ(shortBy.size(), std::size(shortfalls));
  int shorter = 0;
  for (int id = 1; id <= TbTableCount; ++id)
    for (int side = 0; side < 2; ++side) {
      const TbDescriptor& d = tbDescriptors[id];
      const std::uint64_t space = reference::regularSize(id, side) + reference::regionSize(id, side);
      auto it = shortBy.find({d.name, side});
      const std::uint64_t gap = it == shortBy.end() ? 0 : it->second;
      shorter += gap > 0;
      EXPECT_EQ(d.length[side], space - gap) << d.name << " side " << side << ", space " << space;
    }
  EXPECT_EQ(shorter, int(std::size(shortfalls)));
}

TEST(DescriptorLengths, IndexSpacesOfSomeShapes) {
  tbInitIndexTables();
  // Region sizes: kpkp 1806 x 14; kppkp 1806 x 616 (White) and the same for Black.
  EXPECT_EQ(reference::regularSize(6, 0), 81664u * 47);
  EXPECT_EQ(reference::regionSize(6, 0), 1806u * 14);
  EXPECT_EQ(reference::regionSize(6, 1), 1806u * 14);
  EXPECT_EQ(reference::regionSize(36, 0), 1'112'496u);
  EXPECT_EQ(reference::regionSize(36, 1), 1'112'496u);
  EXPECT_EQ(reference::regularSize(4, 0), 27'036u);  // krk: 6 more than its entries
  EXPECT_EQ(reference::regularSize(2, 1), 28'644u);  // knk Black to move: 462 pairs x 62
}

}  // namespace
