// Tablebase descriptor table and material tree: ids, names and flags of the 440 tables, the signed
// ids the tree gives for materials, and the registration state of table sides with extents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablebase/descriptors.h"
#include "tablebase/material.h"

namespace {

class MaterialTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tbInitMaterialTree();
    for (int id = 1; id <= TbTableCount; ++id) ASSERT_TRUE(tbRegisterMaterial(tbDescriptors[id])) << id;
  }
};

TbMaterialKey key(const char* name) {
  TbMaterialKey k;
  const char* end = parseTableName(k, name);
  EXPECT_EQ(end, name + std::strlen(name));
  return k;
}

int byName(const char* name) {
  for (int id = 0; id <= TbTableCount; ++id)
    if (std::string(tbDescriptors[id].name) == name) return id;
  return -1;
}

TEST(Descriptors, IdsNamesAndClasses) {
  EXPECT_STREQ(tbDescriptors[0].name, "kk");
  EXPECT_EQ(tbDescriptors[0].flags, TbSymmetric);
  EXPECT_EQ(tbDescriptors[0].length[0], 0u);
  for (int id = 0; id <= TbTableCount; ++id) {
    const TbDescriptor& d = tbDescriptors[id];
    ASSERT_EQ(d.id, id);
    ASSERT_LT(std::strlen(d.name), sizeof d.name);
    EXPECT_EQ(byName(d.name), id) << d.name;  // names are unique
    if (id == 0) continue;
    // The men of the name (kings included) follow from the id's class.
    EXPECT_EQ(int(std::strlen(d.name)), tbMenOfTable(id)) << d.name;
    EXPECT_GT(d.length[0], 0u);
    EXPECT_GT(d.length[1], 0u);
    if (d.flags & TbSymmetric) {
      EXPECT_EQ(d.length[0], d.length[1]) << d.name;
    }
  }
  struct Row { int first, last, menWhite, menBlack; };
  for (Row r : {Row{1, 5, 2, 1}, Row{6, 20, 2, 2}, Row{21, 35, 3, 1}, Row{36, 110, 3, 2}, Row{111, 145, 4, 1},
                Row{146, 265, 3, 3}, Row{266, 440, 4, 2}})
    for (int id = r.first; id <= r.last; ++id) {
      std::string n = tbDescriptors[id].name;
      EXPECT_EQ(int(n.find('k', 1)), r.menWhite) << n;
      EXPECT_EQ(int(n.size()) - r.menWhite, r.menBlack) << n;
    }
  EXPECT_EQ(byName("kbnpkb"), 400);
  EXPECT_EQ(tbDescriptors[400].length[0], 16'186'823'401u);
  EXPECT_EQ(tbDescriptors[400].length[1], 18'096'480'000u);  // the largest
}

TEST(Descriptors, FlagCounts) {
  int counts[3] = {};
  for (int id = 1; id <= TbTableCount; ++id)
    for (int bit = 0; bit < 3; ++bit) counts[bit] += (tbDescriptors[id].flags >> bit) & 1;
  EXPECT_EQ(counts[0], 19);
  EXPECT_EQ(counts[1], 64);
  EXPECT_EQ(counts[2], 153);
  EXPECT_EQ(tbDescriptors[byName("kpkp")].flags, 0u);  // same material, not flagged
  EXPECT_EQ(tbDescriptors[byName("kqpkqp")].flags, TbSymmetric | TbWideEntries | TbExtents);
  EXPECT_EQ(tbDescriptors[byName("kqbnkq")].flags, TbExtents);
}

TEST_F(MaterialTree, SignedIdsOfMaterials) {
  struct Case { const char* material; int id; };
  const Case cases[] = {
      {"kpkp", -6},    // stored +6, then -6 under the same swapped key
      {"knkn", 8},     // symmetric: +id only
      {"kqkr", 19},
      {"krkq", -19},   // the colour-swapped material
      {"kk", 0},       // bare kings: record 0 is never entered
      {"kpppkp", 346},
      {"kpkppp", -346},
      {"kppppk", 0},   // four pawns against a bare king: no table
      {"kqqqqk", 0},
      {"kqqkqqq", 0},  // five men besides the kings
      {"kbnkbn", 180},
  };
  for (const Case& c : cases) EXPECT_EQ(tbFindTable(key(c.material)), c.id) << c.material;
  EXPECT_EQ(tbFindTable(key("kqk")), 5);
}

TEST_F(MaterialTree, KeysThatDoNotFit) {
  TbMaterialKey k = key("kqqqqqk");
  EXPECT_EQ(tbFindTable(k), 0);
  EXPECT_FALSE(tbSetMaterialEntry(99, k));
  TbMaterialKey negative = key("kqk");
  negative.count[2] = -1;
  EXPECT_EQ(tbFindTable(negative), 0);
  EXPECT_FALSE(tbSetMaterialEntry(99, negative));
  tbInitMaterialTree();  // a second build changes nothing
  EXPECT_EQ(tbFindTable(key("kqkr")), 19);
}

TEST(MaterialNames, Parsing) {
  std::int32_t counts[5];
  const char* text = "qrbnpxk";
  EXPECT_EQ(parseSideMaterial(counts, text), text + 6);
  const std::int32_t expected[5] = {2, 1, 1, 1, 1};  // 'p' and the unknown 'x' count as pawns
  for (int i = 0; i < 5; ++i) EXPECT_EQ(counts[i], expected[i]) << i;
  TbMaterialKey k = key("kbnpkr");
  const std::int32_t both[10] = {1, 1, 1, 0, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(k.count[i], both[i]) << i;
  TbMaterialKey lone = key("kq");  // no second king: the second side is empty
  EXPECT_EQ(lone.count[TbKeyWhite + tbKeyIndex(5)], 1);
  for (int i = TbKeyBlack; i < 10; ++i) EXPECT_EQ(lone.count[i], 0);
}

TEST(Registration, ExtentsAndSymmetricSides) {
  const int wide = byName("krnkbn");  // 16-bit entries and extents: 2^30 entries an extent
  TbDescriptor& d = tbDescriptors[wide];
  ASSERT_EQ(d.flags, TbWideEntries | TbExtents);
  EXPECT_EQ(tbExtentCount(d, 0), int(d.length[0] * 2 / TbExtentBytes + 1));
  EXPECT_EQ(tbExtentCount(d, 0), 6);
  EXPECT_EQ(tbExtentCount(tbDescriptors[1], 0), 1);
  EXPECT_EQ(tbExtentCount(tbDescriptors[byName("kbnpkb")], 1), 9);
  int most = 0;
  for (int id = 1; id <= TbTableCount; ++id)
    for (int side = 0; side < 2; ++side) most = std::max(most, tbExtentCount(tbDescriptors[id], side));
  EXPECT_LE(most, 17);

  EXPECT_FALSE(tbIsRegistered(wide, 0));
  static const char first[] = "TB/krnkbn.0.nbw", third[] = "TB/krnkbn.2.nbw";
  tbSetExtentPath(d, 0, 0, first);
  tbSetExtentPath(d, 0, 2, third);
  EXPECT_TRUE(tbIsRegistered(wide, 0));
  EXPECT_FALSE(tbIsRegistered(wide, 1));
  tbClearExtentPath(d, 0, 0);  // the cache gave up on the first extent
  EXPECT_TRUE(tbIsRegistered(wide, 0));
  tbClearExtentPath(d, 0, 2);
  EXPECT_FALSE(tbIsRegistered(wide, 0));

  const int symmetric = byName("kqkq");
  static const char side0[] = "TB/kqkq.nbw";
  tbSetExtentPath(tbDescriptors[symmetric], 0, 0, side0);
  EXPECT_TRUE(tbIsRegistered(symmetric, 1));  // read from side 0's file
  tbClearExtentPath(tbDescriptors[symmetric], 0, 0);
  EXPECT_FALSE(tbIsRegistered(0, 0));
  EXPECT_FALSE(tbIsRegistered(TbTableCount + 1, 0));
  EXPECT_FALSE(tbIsRegistered(1, 2));
  EXPECT_EQ(d.file[1][TbMaxExtents - 1], InvalidFile);  // no file is open before the cache opens it
  EXPECT_EQ(d.decoder[0][0], nullptr);
  EXPECT_EQ(d.buckets[1], nullptr);
  EXPECT_EQ(tbIndexFunction(0, 0), nullptr);
  EXPECT_EQ(tbIndexFunction(1, 2), nullptr);
}

}  // namespace
