// The generator's entry values and table names against the engine's tables: the byte mapping the
// reader applies, the distance codes, and the names of all 440 descriptors.
#include <gtest/gtest.h>

#include <cstring>

#include "tablebase/descriptors.h"
#include "tools/tbgen/tbfiles.h"

namespace {

using namespace tbgen;

TEST(EntryValues, BytesReadAsTheEngineReadsThem) {
  const struct {
    int8_t byte;
    int32_t value;
  } cases[] = {{0, 0},       {1, 32641},   {126, 32766},  {127, 32767},
               {-1, -32641}, {-126, -32766}, {-127, -32640}, {-128, 32640}};
  for (const auto& c : cases) EXPECT_EQ(valueOfByte(c.byte), c.value) << int(c.byte);
  // Every byte but the no-value mark is written back as itself.
  for (int b = -128; b <= 126; ++b) {
    int8_t back = 0;
    ASSERT_TRUE(byteOfValue(valueOfByte(int8_t(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
  int8_t b;
  EXPECT_FALSE(byteOfValue(NoValue, b));
  EXPECT_FALSE(byteOfValue(32639, b));   // win in 128 moves
  EXPECT_FALSE(byteOfValue(-32639, b));  // loss in 127 moves
}

// Win in n moves is 32767 - n and 127 - n in a byte; loss in n moves n - 32766 and n - 126.
TEST(EntryValues, DistancesInMoves) {
  const struct {
    Code code;
    int32_t value;
    int byte;  // 999: no byte holds it
  } cases[] = {
      {0, 0, 0},            // draw
      {1, -32766, -126},    // checkmated
      {2, 32766, 126},      // mate in one
      {3, -32765, -125},    // mated after one move
      {70, 32732, 92},      // mate in 35 moves (69 plies)
      {252, 32641, 1},      // win in 126 moves
      {251, -32641, -1},    // loss in 125 moves
      {253, -32640, -127},  // loss in 126 moves
      {254, 32640, -128},   // win in 127 moves
      {255, -32639, 999},   // loss in 127 moves
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueOfCode(c.code), c.value) << int(c.code);
    Code back = 0;
    ASSERT_TRUE(codeOfValue(c.value, back)) << c.value;
    EXPECT_EQ(back, c.code);
    int8_t b = 0;
    EXPECT_EQ(byteOfValue(c.value, b), c.byte != 999) << int(c.code);
    if (c.byte != 999) {
      EXPECT_EQ(b, c.byte) << int(c.code);
    }
  }
  Code c;
  EXPECT_FALSE(codeOfValue(NoValue, c));
  EXPECT_FALSE(codeOfValue(IllegalEntry, c));
}

// The solver names the table of a material as the descriptors do, with the colours it swapped.
TEST(TableNames, EveryDescriptorNameIsFoundFromItsMaterialBothWays) {
  for (int id = 1; id <= TbTableCount; ++id) {
    const std::string name = tbDescriptors[id].name;
    Material m;
    if (name.size() > 7 || !parseMaterial(name, m)) {
      // Six-man tables are beyond the solver; the name rule is checked on their letters alone.
      int counts[2][7] = {};
      const size_t second = name.find('k', 1);
      for (size_t i = 1; i < name.size(); ++i)
        if (i != second) ++counts[i < second ? 0 : 1][int(std::strchr(" pnbrq", name[i]) - " pnbrq")];
      std::memcpy(m.counts, counts, sizeof counts);
    }
    bool swapped = true;
    EXPECT_EQ(tableNameOf(m.counts, &swapped), name);
    EXPECT_FALSE(swapped) << name;
    int other[2][7];
    std::memcpy(other[0], m.counts[1], sizeof other[0]);
    std::memcpy(other[1], m.counts[0], sizeof other[1]);
    EXPECT_EQ(tableNameOf(other, &swapped), name);
    EXPECT_EQ(swapped, std::memcmp(other[0], other[1], sizeof other[0]) != 0) << name;
  }
}

TEST(TableNames, EverySuccessorIsATable) {
  for (int id = 1; id <= 145; ++id) {
    Material m;
    ASSERT_TRUE(parseMaterial(tbDescriptors[id].name, m)) << tbDescriptors[id].name;
    for (const std::string& s : successorTables(m)) EXPECT_NE(descriptorOf(s), nullptr) << m.name << " -> " << s;
  }
  Material kpkp;
  ASSERT_TRUE(parseMaterial("kpkp", kpkp));
  const std::vector<std::string> expected = {"kpk", "kqkp", "krkp", "kbkp", "knkp"};
  auto got = successorTables(kpkp);
  std::sort(got.begin(), got.end());
  auto want = expected;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(TableNames, FilesAreTheNamesRegistrationTriesFirst) {
  const TbDescriptor* kqk = descriptorOf("kqk");
  ASSERT_NE(kqk, nullptr);
  EXPECT_EQ(tableFiles(*kqk, 0, "TB", false), std::vector<std::string>{"TB/kqk.nbw"});
  EXPECT_EQ(tableFiles(*kqk, 1, "TB/", true), std::vector<std::string>{"TB/kqk.nbb.emd"});
  const TbDescriptor* big = descriptorOf("kbnkpp");  // a six-man table with extents
  ASSERT_NE(big, nullptr);
  const auto files = tableFiles(*big, 0, "", false);
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(files[0], "kbnkpp.0.nbw");
  EXPECT_EQ(files[1], "kbnkpp.1.nbw");
}

}  // namespace
