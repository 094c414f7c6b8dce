// The probe benchmark through its command line: its help, the arguments it refuses, and a short run
// on the three-man tables of the build that ends in one summary line. Only the shape of the output
// is checked, never a figure.
#include <gtest/gtest.h>

#include "tests/sessions/harness.h"

namespace {

struct ToolRun {
  int status = -1;
  Lines out;
  std::string err;
};

ToolRun runBench(const std::vector<std::string>& args) {
  ToolRun r;
  EngineProcess p(PROBEBENCH_PATH, {});
  if (!p.ok() || !p.start(args)) return r;
  p.closeStdin();
  r.out = p.readUntil([](const std::string&) { return false; }, 4 * Wait);
  r.status = p.waitExit(Wait).value_or(-1);
  r.err = p.errorOutput();
  return r;
}

TEST(ProbebenchTool, HelpSaysWhatItDoesItsArgumentsAndAnExample) {
  const ToolRun r = runBench({"--help"});
  EXPECT_EQ(r.status, 0);
  const std::string text = r.out.text();
  for (const char* part : {"usage: probebench", "--dir DIR", "--table NAME", "--probes N", "--rounds R", "--seed S",
                           "Example: "})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(ProbebenchTool, BadArgumentsAreRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } const cases[] = {{{"--bogus"}, "unknown argument '--bogus'"},
                     {{"--probes"}, "--probes needs a value"},
                     {{"--probes", "5"}, "bad value '5' for --probes"},
                     {{"--probes", "12x"}, "bad value '12x' for --probes"},
                     {{"--rounds", "0"}, "bad value '0' for --rounds"},
                     {{"--seed", "-1"}, "bad value '-1' for --seed"},
                     {{"--dir", ""}, "bad value '' for --dir"},
                     {{"--table", "kzzk"}, "no table is called 'kzzk'"},
                     {{"--table", "kbnknp"}, "kbnknp is stored in extents"}};
  for (const Case& c : cases) {
    const ToolRun r = runBench(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.lines.empty()) << r.out.text();
  }
}

TEST(ProbebenchTool, AShortRunEndsInOneSummaryLine) {
  const ToolRun r = runBench({"--dir", TABLES_DIR, "--table", "krk", "--probes", "1000", "--rounds", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.lines.size(), 6u) << r.out.text();
  EXPECT_EQ(r.out.lines[0].rfind("krk: 55674 bytes in 8 blocks, compressed ", 0), 0u) << r.out.lines[0];
  const char* rows[] = {"plain, cached", "plain, uncached", "compressed, cached", "compressed, uncached"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.out.lines[1 + i].rfind(rows[i], 0), 0u) << r.out.lines[1 + i];
  EXPECT_EQ(r.out.last().rfind("probebench krk: plain cached ", 0), 0u) << r.out.last();
  EXPECT_NE(r.out.last().find(" ns per read"), std::string::npos) << r.out.last();

  // A table that is not in the directory is a message, not a figure.
  const ToolRun missing = runBench({"--dir", TABLES_DIR, "--table", "kqkr", "--probes", "1000"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  EXPECT_TRUE(missing.out.lines.empty()) << missing.out.text();
}

}  // namespace
