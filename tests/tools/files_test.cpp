// Generated tablebase files read back: the three-man files the build made in TB, found through the
// index functions as the probe finds them, against the solver; compressed files; the tool itself.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/tools/reader.h"
#include "tests/tools/solved.h"
#include "tools/tbcompress/tbcompress.h"
#include "tools/tbgen/tbfiles.h"

namespace fs = std::filesystem;

namespace {

const char* const ThreeMen[] = {"kpk", "knk", "kbk", "krk", "kqk"};

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GeneratedFiles, TheBuildsThreeManFilesHoldTheSolversValues) {
  tbtest::FileReader reader("TB");
  for (const char* name : ThreeMen) tbtest::expectFilesHoldTable(tbtest::solved(name), reader);
}

TEST(GeneratedFiles, ReadBackByTheToolGivesTheSolvedTable) {
  for (const char* name : ThreeMen) {
    tbgen::Material m;
    ASSERT_TRUE(tbgen::parseMaterial(name, m));
    tbgen::Table back;
    std::string error;
    ASSERT_TRUE(tbgen::readTable(m, "TB", 2, back, &error)) << name << ": " << error;
    const tbgen::Table& t = tbtest::solved(name);
    for (int side = 0; side < 2; ++side) EXPECT_TRUE(back.codes[side] == t.codes[side]) << name << " side " << side;
  }
}

// Compressed files unpack to the plain ones, and the tool reads tables from them.
TEST(GeneratedFiles, CompressedFilesHoldThePlainBytes) {
  tbtest::ScratchDir dir;
  for (const char* name : {"kqk", "kpk"}) {
    std::string error;
    tbgen::WriteReport report;
    ASSERT_TRUE(tbgen::writeTable(tbtest::solved(name), dir.path(), true, 2, &report, &error)) << error;
    ASSERT_EQ(report.files.size(), 2u);
    for (const char* suffix : {".nbw", ".nbb"}) {
      const std::string packed = dir / (std::string(name) + suffix + ".emd");
      ASSERT_TRUE(fs::exists(packed)) << packed;
      const std::string unpacked = dir / "unpacked";
      ASSERT_TRUE(tbDecompressFile(packed, unpacked, error)) << error;
      EXPECT_TRUE(readAll(unpacked) == readAll(std::string("TB/") + name + suffix)) << packed;
      fs::remove(unpacked);
    }
    tbgen::Material m;
    ASSERT_TRUE(tbgen::parseMaterial(name, m));
    tbgen::Table back;
    ASSERT_TRUE(tbgen::readTable(m, dir.path(), 2, back, &error)) << error;
    EXPECT_TRUE(back.codes[0] == tbtest::solved(name).codes[0]);
    EXPECT_TRUE(back.codes[1] == tbtest::solved(name).codes[1]);
  }
  // Only the finished files stay: no temporary name is left behind.
  for (const auto& f : fs::directory_iterator(dir.path())) EXPECT_EQ(f.path().extension(), ".emd") << f.path();
}

TEST(GeneratedFiles, AFileOfTheWrongSizeIsRefused) {
  tbtest::ScratchDir dir;
  fs::copy_file("TB/kqk.nbw", dir / "kqk.nbw");
  fs::copy_file("TB/kqk.nbb", dir / "kqk.nbb");
  fs::resize_file(dir / "kqk.nbw", 25630);
  tbgen::Material m;
  ASSERT_TRUE(tbgen::parseMaterial("kqk", m));
  tbgen::Table back;
  std::string error;
  EXPECT_FALSE(tbgen::readTable(m, dir.path(), 1, back, &error));
  EXPECT_NE(error.find("25630"), std::string::npos) << error;
  fs::remove(dir / "kqk.nbw");
  EXPECT_FALSE(tbgen::readTable(m, dir.path(), 1, back, &error));
  EXPECT_EQ(error, "") << "a missing file is no error: the table is made";
}

TEST(GeneratedFiles, WritingIntoAMissingDirectoryFailsWithoutAFile) {
  std::string error;
  EXPECT_FALSE(tbgen::writeTable(tbtest::solved("kqk"), "/nonexistent-tolvex-dir", false, 1, nullptr, &error));
  EXPECT_NE(error.find("/nonexistent-tolvex-dir"), std::string::npos) << error;
}

struct ToolRun {
  int status;
  std::string out;
};

ToolRun runTbgen(const std::string& args, const std::string& outFile) {
  const int raw = std::system(("./tbgen " + args + " >" + outFile + " 2>&1").c_str());
  const std::vector<uint8_t> text = readAll(outFile);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

// The tool reads the tables that captures and promotions lead to from its directory, and makes
// the others first.
TEST(TbgenTool, MakesATableWithItsSubtablesFromTheDirectoryOrMadeFirst) {
  tbtest::ScratchDir dir;
  fs::copy_file("TB/kqk.nbw", dir / "kqk.nbw");
  fs::copy_file("TB/kqk.nbb", dir / "kqk.nbb");
  const ToolRun run = runTbgen("kpk --dir " + dir.path(), dir / "log");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("kqk:"), std::string::npos) << "kqk is read, not made: " << run.out;
  for (const char* made : {"krk:", "kbk:", "knk:", "kpk:"}) EXPECT_NE(run.out.find(made), std::string::npos) << run.out;
  for (const char* name : ThreeMen)
    for (const char* suffix : {".nbw", ".nbb"})
      EXPECT_TRUE(readAll(dir / (std::string(name) + suffix)) == readAll(std::string("TB/") + name + suffix))
          << name << suffix;
}

TEST(TbgenTool, RefusesWhatItCannotMake) {
  tbtest::ScratchDir dir;
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"kxk --dir " + dir.path(), 1, "no table is called kxk"},
      {"kqkq --dir " + (dir / "log"), 1, "is no directory"},
      {"--men 7 --dir " + dir.path(), 2, "usage"},
      {"--dir " + dir.path(), 2, "usage"},
      {"kqk --frobnicate", 2, "usage"},
  };
  std::ofstream(dir / "log") << "";
  for (const auto& c : cases) {
    const ToolRun run = runTbgen(c.args, dir / "out");
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << ": " << run.out;
  }
}

}  // namespace
