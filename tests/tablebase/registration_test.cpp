// Tablebase registration on scratch directories of table files: the five names tried, sides and
// extents found in one or several directories, the cache size, and the fatal checks of broken files.
#include <unistd.h>

#include <filesystem>

#include "tablebase/cache.h"
#include "tablebase/registration.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/fixture.h"

namespace {

constexpr int Kpk = 1, Kqk = 5, Kqkr = 19, Knnknn = 146, Krbkbn = 187;

class Registration : public TablebaseTest {};

std::string pathOf(int id, int side, int extent = 0) {
  const char* p = tbExtentPath(tbDescriptors[id], side, extent);
  return p ? p : "";
}

TEST_F(Registration, EachOfTheFiveNamesIsFoundAndSixManTablesNotUnderTheFifth) {
  struct Case {
    const char* name;
    bool compressedFile;
  } cases[] = {{"kpk.nbw", false}, {"kpk.nbw.emd", true}, {"kpk_nbw.emd", true}, {"kpk_nbw_emd", true},
               {"kpknbw.emd", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tbForgetRegistration();
    ScratchDir dir;
    const Bytes plain = patternBytes(Kpk, 0, 0, tbDescriptors[Kpk].length[0]);
    writeFile(dir.file(c.name), c.compressedFile ? compressed(plain) : plain);
    EXPECT_EQ(tbRegisterTables(dir.path().c_str()), 3);
    EXPECT_EQ(pathOf(Kpk, 0), dir.file(c.name));
    EXPECT_EQ(tbDescriptors[Kpk].decoder[0][0] != nullptr, c.compressedFile);
    EXPECT_FALSE(tbIsRegistered(Kpk, 1));
  }
  // The fifth form serves three- to five-man tables only; the file is never opened.
  tbForgetRegistration();
  ScratchDir dir;
  writeFile(dir.file("knnknnnbw.emd"), Bytes(100, 0));
  EXPECT_EQ(tbRegisterTables(dir.path().c_str()), 0);
  EXPECT_FALSE(tbIsRegistered(Knnknn, 0));
}

TEST_F(Registration, SeparatorsAndEmptyElements) {
  ScratchDir dir;
  writePatternTable(dir, Kqk, 0);
  // A trailing '/' gets no second one.
  EXPECT_EQ(tbRegisterTables((dir.path() + "/").c_str()), 3);
  EXPECT_EQ(pathOf(Kqk, 0), dir.file("kqk.nbw"));

  // An empty element is the current directory; a missing directory and an overlong element are
  // passed over.
  tbForgetRegistration();
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string list = "/no/such/dir;" + std::string(5000, 'x') + ",,";
  const int men = tbRegisterTables(list.c_str());
  std::filesystem::current_path(cwd);
  EXPECT_EQ(men, 3);
  EXPECT_EQ(pathOf(Kqk, 0), "kqk.nbw");
}

TEST_F(Registration, SideOneAloneCounts) {
  ScratchDir dir;
  writePatternTable(dir, Kqk, 1);
  const int men = tbRegisterTables(dir.path().c_str());
  EXPECT_EQ(men, 3);
  EXPECT_FALSE(tbIsRegistered(Kqk, 0));
  EXPECT_TRUE(tbIsRegistered(Kqk, 1));
}

TEST_F(Registration, ExtentsComeFromSeveralDirectoriesAndTheFirstKeepsWhatItHas) {
  ScratchDir first, second;
  ASSERT_EQ(tbExtentCount(tbDescriptors[Krbkbn], 0), 3);
  writeSparseFile(first.file("krbkbn.0.nbw"), TbExtentBytes);
  writeSparseFile(second.file("krbkbn.0.nbw"), TbExtentBytes);
  writeSparseFile(second.file("krbkbn.1.nbw"), TbExtentBytes);
  writePatternTable(first, Kqkr, 0);
  writePatternTable(second, Kqkr, 0, true);

  EXPECT_EQ(tbRegisterTables(nullptr), 0);  // the tables and the material tree, no file
  EXPECT_TRUE(tbRegisterFile(first.path(), Krbkbn, 0));
  EXPECT_EQ(pathOf(Krbkbn, 0, 1), "");
  EXPECT_EQ(tbRegisterTables((first.path() + "," + second.path()).c_str()), 6);
  EXPECT_EQ(pathOf(Krbkbn, 0, 0), first.file("krbkbn.0.nbw"));
  EXPECT_EQ(pathOf(Krbkbn, 0, 1), second.file("krbkbn.1.nbw"));
  EXPECT_EQ(pathOf(Krbkbn, 0, 2), "");  // missing: the side stays registered with two extents
  EXPECT_TRUE(tbIsRegistered(Krbkbn, 0));
  EXPECT_EQ(pathOf(Kqkr, 0), first.file("kqkr.nbw"));
  EXPECT_EQ(tbDescriptors[Kqkr].decoder[0][0], nullptr);
}

TEST_F(Registration, CacheSizes) {
  ScratchDir dir;
  writePatternTable(dir, Kqk, 0);
  // Nothing found: no cache.
  EXPECT_EQ(initTablebases("/no/such/dir", 1024), 0);
  EXPECT_EQ(tbCacheEntryCount(), 0u);
  // 8 KB holds no entry: the table is registered, every read gives no value.
  EXPECT_EQ(initTablebases(dir.path().c_str(), 8), 3);
  EXPECT_TRUE(tbIsRegistered(Kqk, 0));
  EXPECT_EQ(tbCacheEntryCount(), 0u);
  EXPECT_EQ(tbReadEntry(Kqk, 0, 100), TbNoValue);
  tbForgetRegistration();
  EXPECT_EQ(initTablebases(dir.path().c_str(), 1024), 3);
  EXPECT_EQ(tbCacheEntryCount(), 1024u * 1024 / tbCacheEntryBytes());
  EXPECT_EQ(tbReadEntry(Kqk, 0, 100), tbByteValue(std::int8_t(patternByte(Kqk, 0, 100))));
  // A negative size gives no cache, not a huge one.
  tbForgetRegistration();
  EXPECT_EQ(initTablebases(dir.path().c_str(), -5), 3);
  EXPECT_EQ(tbCacheEntryCount(), 0u);
}

// Registration in a child whose standard output goes to its error stream, so the death test sees
// the fatal message.
void registerInChild(const std::string& dir) {
  ::dup2(2, 1);
  tbRegisterTables(dir.c_str());
  std::exit(0);
}

TEST_F(Registration, BrokenFilesEndTheProgramWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    ScratchDir dir;
    writeFile(dir.file("kqk.nbw"), patternBytes(Kqk, 0, 0, 25'630));
    EXPECT_EXIT(registerInChild(dir.path()), ::testing::ExitedWithCode(1),
                "\\*\\*\\* .*/kqk\\.nbw corrupted 25629 25629 25630\n");
  }
  {
    ScratchDir dir;
    writeFile(dir.file("kqk.nbw.emd"), compressed(patternBytes(Kqk, 0, 0, 25'628)));
    EXPECT_EXIT(registerInChild(dir.path()), ::testing::ExitedWithCode(1),
                "\\*\\*\\* .*/kqk\\.nbw\\.emd corrupted 25629 25629 25628\n");
  }
  {
    ScratchDir dir;
    writeFile(dir.file("kqk.nbw.emd"), compressedWithBlockSize(patternBytes(Kqk, 0, 0, 3000), 12));
    EXPECT_EXIT(registerInChild(dir.path()), ::testing::ExitedWithCode(1),
                "\\*\\*\\* .*/kqk\\.nbw\\.emd: Unsupported block size 4096\n");
  }
  {
    ScratchDir dir;
    Bytes file = compressed(patternBytes(Kpk, 0, 0, tbDescriptors[Kpk].length[0]));
    file[100] ^= 0x55;  // inside the directory: its checksum no longer holds
    writeFile(dir.file("kpk_nbw.emd"), file);
    EXPECT_EXIT(registerInChild(dir.path()), ::testing::ExitedWithCode(1),
                "\\*\\*\\* Unable to read .*/kpk_nbw\\.emd - file broken\n");
    writeFile(dir.file("kpk_nbw.emd"), Bytes(40, 'x'));
    EXPECT_EXIT(registerInChild(dir.path()), ::testing::ExitedWithCode(1),
                "\\*\\*\\* Unable to read .*/kpk_nbw\\.emd - (file broken|read error)\n");
  }
}

}  // namespace
