// The engine finds its files beside its executable however it is started (a
// link elsewhere, any argv[0]), and "cmake --install" gives a program that
// runs through the link in the prefix's bin.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace fs = std::filesystem;

namespace {

// A temporary directory of its own, removed at the end.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tolvex-install-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// "uci" answered with the thread count the options file beside the program
// asks for, "isready" answered, and a clean end after "quit".
void expectRunsWithItsFiles(EngineProcess& p, const std::string& threads) {
  p.writeLine("uci");
  Lines lines = p.readUntil("uciok", Wait);
  EXPECT_TRUE(lines.found) << lines.text() << p.errorOutput();
  if (!threads.empty()) {
    EXPECT_TRUE(lines.hasPrefix("option name Threads type spin default " + threads + " ")) << lines.text();
  }
  p.writeLine("isready");
  EXPECT_TRUE(p.readUntil("readyok", Wait).found);
  p.writeLine("quit");
  EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0) << p.errorOutput();
  EXPECT_EQ(p.errorOutput().find("missing bitbase files"), std::string::npos) << p.errorOutput();
}

TEST(ProgramDirectory, FilesAreFoundBesideTheExecutableWhateverArgvZeroSays) {
  struct Case {
    const char* name;
    bool throughLink;   // start the link in another directory, not the program
    std::string argv0;  // empty: the path started; "@link": the link's absolute path
  } cases[] = {
      {"absolute link", true, "@link"},
      {"relative link", true, "./tolvex"},
      {"bare name", true, "tolvex"},
      {"unrelated text", false, "/no/such/place/tolvex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineProcess p;
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.writeFile("tolvex.rc", "search.ncpus=3\n"));
    TempDir elsewhere;
    ASSERT_FALSE(elsewhere.path.empty());
    const std::string link = elsewhere.path + "/tolvex";
    ASSERT_EQ(symlink(p.path("tolvex").c_str(), link.c_str()), 0);
    const std::string started = c.throughLink ? link : p.path("tolvex");
    const std::string argv0 = c.argv0 == "@link" ? link : c.argv0;
    // The working directory is the link's, so nothing is found there by accident.
    ASSERT_TRUE(p.startProgram(started, {}, argv0, elsewhere.path));
    expectRunsWithItsFiles(p, "3");
  }
}

// The build's own "cmake --install" into a fresh prefix: the program and its
// bitbases in one directory, a link to the program in bin, and the program
// started through that link runs.
TEST(Install, InstalledProgramRunsThroughTheLinkInBin) {
  TempDir prefix;
  ASSERT_FALSE(prefix.path.empty());
  const std::string log = prefix.path + "/install.log";
  const std::string command = std::string("\"") + TOLVEX_CMAKE_COMMAND + "\" --install \"" + TOLVEX_BUILD_DIR +
                              "\" --prefix \"" + prefix.path + "/usr\" >\"" + log + "\" 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const fs::path bin = fs::path(prefix.path) / "usr/bin/tolvex";
  ASSERT_TRUE(fs::is_symlink(bin)) << bin;
  const fs::path program = fs::canonical(bin);
  for (const char* file : {"kpk-w.bit", "kpk-b.bit"})
    EXPECT_TRUE(fs::is_regular_file(program.parent_path() / file)) << file;
  EXPECT_NE(program.parent_path(), bin.parent_path());

  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.startProgram(bin.string(), {}, "", prefix.path));
  expectRunsWithItsFiles(p, "");
}

}  // namespace
