// The session harness itself, driven against shell tools instead of the engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/sessions/harness.h"

namespace fs = std::filesystem;

TEST(HarnessTest, EchoSessionThroughCat) {
  EngineProcess p("/bin/cat", {});
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  EXPECT_TRUE(p.running());
  EXPECT_EQ(p.readLine(50), std::nullopt);  // nothing sent yet: time-out
  ASSERT_TRUE(p.writeLine("uci"));
  EXPECT_EQ(p.readLine(10000), "uci");
  ASSERT_TRUE(p.writeLine("id name x\r"));  // a "\r\n" line end comes back without '\r'
  EXPECT_EQ(p.readLine(10000), "id name x");

  ASSERT_TRUE(p.write("info depth 1\ninfo depth 2\nbestmove e2e4 ponder e7e5\nafter\n"));
  Lines l = p.readUntil("bestmove", 10000);
  EXPECT_TRUE(l.found);
  EXPECT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.last(), "bestmove e2e4 ponder e7e5");
  EXPECT_TRUE(l.hasPrefix("info depth 2"));
  EXPECT_FALSE(l.hasPrefix("after"));
  EXPECT_EQ(p.readLine(10000), "after");

  Lines none = p.readUntil([](const std::string& s) { return s == "never"; }, 30);
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.lines.empty());

  // A last line without its line end still arrives once the output ends.
  ASSERT_TRUE(p.write("tail"));
  p.closeStdin();
  EXPECT_FALSE(p.writeLine("late"));
  EXPECT_EQ(p.readLine(10000), "tail");
  EXPECT_EQ(p.readLine(10000), std::nullopt);
  EXPECT_EQ(p.waitExit(10000), 0);
  EXPECT_FALSE(p.running());
  EXPECT_EQ(p.transcript().size(), 7u);
  EXPECT_EQ(p.transcript().front(), "uci");
}

TEST(HarnessTest, ScratchDirectoryWorkingDirectoryAndCopiedFiles) {
  char tmpl[] = "/tmp/tolvex-harness-src-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string src = tmpl;
  std::ofstream(src + "/kpk-w.bit") << "white";
  std::string dirSeen;
  {
    EngineProcess p("/bin/sh", {src + "/kpk-w.bit"});
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.writeFile("tolvex.rc", "search.ncpus=2\n"));
    ASSERT_TRUE(p.start({"-c", "pwd; cat kpk-w.bit; echo; cat tolvex.rc; echo out > games.pgn; echo warn >&2; exit 3"}));
    EXPECT_EQ(p.waitExit(10000), 3);
    EXPECT_EQ(p.readLine(10000), fs::canonical(p.dir()).string());
    EXPECT_EQ(p.readLine(10000), "white");
    EXPECT_EQ(p.readLine(10000), "search.ncpus=2");
    EXPECT_EQ(p.readFile("games.pgn"), "out\n");
    EXPECT_EQ(p.readFile("missing"), std::nullopt);
    EXPECT_EQ(p.errorOutput(), "warn\n");
    EXPECT_TRUE(fs::exists(p.path("sh")));  // the program itself is copied in
    dirSeen = p.dir();
  }
  EXPECT_FALSE(fs::exists(dirSeen));  // cleaned up
  fs::remove_all(src);
}

TEST(HarnessTest, MissingFilesAndProgramsAreReported) {
  EngineProcess noFile("/bin/cat", {"/nonexistent/kpk-b.bit"});
  EXPECT_FALSE(noFile.ok());
  EXPECT_NE(noFile.error().find("kpk-b.bit"), std::string::npos);
  EXPECT_FALSE(noFile.start());

  EngineProcess noProgram("/nonexistent/tolvex", {});
  EXPECT_FALSE(noProgram.ok());
  EXPECT_FALSE(noProgram.start());
  EXPECT_EQ(noProgram.waitExit(10), std::nullopt);
}

TEST(HarnessTest, HungProgramIsKilled) {
  EngineProcess p("/bin/sleep", {});
  ASSERT_TRUE(p.start({"600"}));
  EXPECT_EQ(p.waitExit(20), std::nullopt);  // still running
  p.kill();
  EXPECT_EQ(p.waitExit(10000), 128 + 9);
  EXPECT_EQ(p.readLine(10000), std::nullopt);

  // Destroying a running session must not hang either.
  auto q = std::make_unique<EngineProcess>("/bin/cat", std::vector<std::string>{});
  ASSERT_TRUE(q->start());
  ASSERT_TRUE(q->writeLine("x"));
  q.reset();
}
