// The test and benchmark tools through their command lines: --help explains and exits 0, a bad
// argument is refused on the error stream with status 2 before anything runs, the command lines the
// README and CI use still run, and match prints no garbage figures for engines that cannot play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out, err;
  std::string lastLine() const {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1);
  }
};

std::string toolPath(const std::string& name) {
  return name == "uci_selfplay.py" ? UCI_SELFPLAY_SCRIPT : std::string(TOOL_DIR) + "/" + name;
}

bool pythonAvailable() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', from), dirs.size());
    if (access((dirs.substr(from, end - from) + "/python3").c_str(), X_OK) == 0) return true;
    from = end + 1;
  }
  return false;
}

// Runs the tool (copied into p's directory) with args to its end; the input is closed at once.
ToolRun runTool(EngineProcess& p, const std::vector<std::string>& args) {
  ToolRun r;
  if (!p.ok() || !p.start(args)) return r;
  p.closeStdin();
  r.out = p.readUntil([](const std::string&) { return false; }, 4 * Wait).text();
  r.status = p.waitExit(Wait).value_or(-1);
  r.err = p.errorOutput();
  return r;
}

ToolRun runTool(const std::string& tool, const std::vector<std::string>& args) {
  EngineProcess p(toolPath(tool), {});
  EXPECT_TRUE(p.ok()) << p.error();
  return runTool(p, args);
}

std::string shown(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += " '" + a + "'";
  return s;
}

// --help: what the tool does, every argument it takes and an example, on standard output, status 0.
struct HelpCase {
  const char* tool;
  std::vector<std::string> names;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.tool; }

const HelpCase HelpCases[] = {
    {"perft", {"DEPTH", "FEN", "--divide", "--bench"}},
    {"kpkgen", {"DIRECTORY"}},
    {"evalbench", {"PASSES"}},
    {"match",
     {"--a", "--b", "--a-proto", "--b-proto", "--a-threads", "--b-threads", "--a-option", "--b-option", "--games",
      "--first", "--ms", "--inc", "--concurrency", "--max-plies", "--opening", "-v"}},
    {"selfplay",
     {"--uci", "--xboard", "--games", "--ms", "--inc", "--seed", "--engine", "--ponder", "--threads", "--depth",
      "-v"}},
    {"searchbench", {"--depth", "--threads", "--hash"}},
    {"fuzzcmd", {"--uci", "--xboard", "--seed", "--sessions", "--seconds", "--jobs", "--batches", "--lines", "--engine"}},
    {"uci_selfplay.py", {"--engine", "--games", "--base", "--inc", "--plies", "--ponder"}},
};

class ToolHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ToolHelp, ExplainsTheToolItsArgumentsAndAnExample) {
  const HelpCase& c = GetParam();
  if (std::string(c.tool) == "uci_selfplay.py" && !pythonAvailable()) GTEST_SKIP() << "no python3";
  const ToolRun r = runTool(c.tool, {"--help"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("usage: " + std::string(c.tool)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("example: "), std::string::npos) << r.out;
  for (const auto& name : c.names) EXPECT_NE(r.out.find(name), std::string::npos) << name << " in\n" << r.out;
  // The help runs nothing: no benchmark figures, no games.
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_FALSE(std::regex_search(r.out, std::regex("evals/s [-0-9]|nps [-0-9]|game 1|positions [0-9]"))) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolHelp, ::testing::ValuesIn(HelpCases),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           std::string n = info.param.tool;
                           return n.substr(0, n.find('.'));
                         });

// A bad argument: a message naming what is wrong and the usage on the error stream, status 2, and
// nothing run (standard output empty).
struct BadCase {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  const char* message;  // part of what the error stream must say
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

const BadCase BadCases[] = {
    {"PerftUnknownOption", "perft", {"--frobnicate", "3"}, "unknown option '--frobnicate'"},
    {"PerftNoDepth", "perft", {}, "no depth given"},
    {"PerftDepthNotANumber", "perft", {"abc"}, "bad depth 'abc'"},
    {"PerftDepthTooGreat", "perft", {"21"}, "bad depth '21'"},
    {"PerftBadFen", "perft", {"2", "not/a/fen"}, "bad FEN 'not/a/fen'"},
    {"PerftDivideAndBench", "perft", {"--divide", "--bench", "2"}, "do not go together"},
    {"KpkgenUnknownOption", "kpkgen", {"--frobnicate"}, "unknown option '--frobnicate'"},
    {"KpkgenNoDirectory", "kpkgen", {}, "no directory given"},
    {"KpkgenMissingDirectory", "kpkgen", {"no-such-directory"}, "no directory 'no-such-directory'"},
    {"KpkgenTwoDirectories", "kpkgen", {".", "."}, "unexpected argument '.'"},
    {"EvalbenchUnknownOption", "evalbench", {"--frobnicate"}, "unknown option '--frobnicate'"},
    {"EvalbenchPassesNotANumber", "evalbench", {"abc"}, "bad passes 'abc'"},
    {"EvalbenchZeroPasses", "evalbench", {"0"}, "bad passes '0'"},
    {"EvalbenchTrailingText", "evalbench", {"5x"}, "bad passes '5x'"},
    {"MatchUnknownOption", "match", {"--frobnicate"}, "unknown option '--frobnicate'"},
    {"MatchGamesNotANumber", "match", {"--games", "abc"}, "bad value 'abc' for --games"},
    {"MatchNoGames", "match", {"--games", "0"}, "bad value '0' for --games"},
    {"MatchValueMissing", "match", {"--ms"}, "--ms needs a value"},
    {"MatchBadProtocol", "match", {"--b-proto", "uci2"}, "bad value 'uci2' for --b-proto: uci or xboard"},
    {"MatchOptionWithoutValue", "match", {"--a-option", "Hash"}, "bad value 'Hash' for --a-option: NAME=VALUE"},
    {"MatchThreadsNegative", "match", {"--a-threads", "-2"}, "bad value '-2' for --a-threads"},
    {"MatchIllegalOpening", "match", {"--opening", "e2e4 e2e4"}, "has an illegal move e2e4"},
    {"MatchEngineMissing", "match", {"--a", "/nonexistent"}, "cannot run /nonexistent"},
    {"SelfplayUnknownOption", "selfplay", {"--frobnicate"}, "unknown option '--frobnicate'"},
    {"SelfplayGamesNotANumber", "selfplay", {"--games", "abc"}, "bad value 'abc' for --games"},
    {"SelfplayClockNegative", "selfplay", {"--ms", "-5"}, "bad value '-5' for --ms"},
    {"SelfplaySeedNegative", "selfplay", {"--seed", "-1"}, "bad value '-1' for --seed"},
    {"SelfplayDepthTooGreat", "selfplay", {"--depth", "65"}, "bad value '65' for --depth"},
    {"SelfplayEngineMissing", "selfplay", {"--engine", "/nonexistent"}, "cannot run /nonexistent"},
    {"SearchbenchUnknownOption", "searchbench", {"--frobnicate"}, "unknown option '--frobnicate'"},
    {"SearchbenchDepthNotANumber", "searchbench", {"--depth", "abc"}, "bad value 'abc' for --depth"},
    {"SearchbenchDepthZero", "searchbench", {"--depth", "0"}, "bad value '0' for --depth"},
    {"SearchbenchTooManyThreads", "searchbench", {"--threads", "17"}, "bad value '17' for --threads"},
    {"SearchbenchNoHash", "searchbench", {"--hash", "0"}, "bad value '0' for --hash"},
    {"FuzzcmdUnknownOption", "fuzzcmd", {"--frobnicate"}, "unknown option '--frobnicate'"},
    {"FuzzcmdSessionsNotANumber", "fuzzcmd", {"--sessions", "abc"}, "bad value 'abc' for --sessions"},
    {"FuzzcmdNoJobs", "fuzzcmd", {"--jobs", "0"}, "bad value '0' for --jobs"},
    {"FuzzcmdSecondsInfinite", "fuzzcmd", {"--seconds", "inf"}, "bad value 'inf' for --seconds"},
    {"FuzzcmdEngineMissing", "fuzzcmd", {"--engine", "/nonexistent"}, "cannot run /nonexistent"},
    {"UciSelfplayUnknownOption", "uci_selfplay.py", {"--frobnicate"}, "unrecognized arguments: --frobnicate"},
    {"UciSelfplayGamesNotANumber", "uci_selfplay.py", {"--games", "abc"}, "'abc' is not a whole number"},
    {"UciSelfplayNoGames", "uci_selfplay.py", {"--games", "0"}, "0 is not from 1 to 1000000"},
    {"UciSelfplayEngineMissing", "uci_selfplay.py", {"--engine", "/nonexistent"}, "cannot run the engine /nonexistent"},
};

class BadArgument : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArgument, IsRefusedWithAMessageAndStatus2) {
  const BadCase& c = GetParam();
  if (std::string(c.tool) == "uci_selfplay.py" && !pythonAvailable()) GTEST_SKIP() << "no python3";
  const ToolRun r = runTool(c.tool, c.args);
  EXPECT_EQ(r.status, 2) << c.tool << shown(c.args) << "\n" << r.out << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Tools, BadArgument, ::testing::ValuesIn(BadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// The command lines of the README and CI are still taken, and end in their last lines.
struct GoodCase {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  const char* lastLine;  // a regular expression for the whole last line
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

const GoodCase GoodCases[] = {
    {"PerftCount", "perft", {"3"}, "8902"},
    {"PerftDivideFenInWords", "perft", {"--divide", "2", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", "w", "-", "-", "0", "1"},
     "191"},
    {"PerftDepthZero", "perft", {"0"}, "1"},
    {"EvalbenchOnePass", "evalbench", {"1"}, "evals/s [0-9]+"},
    {"SearchbenchShallow", "searchbench", {"--depth", "2", "--threads", "1", "--hash", "8"},
     "nodes [0-9]+ time_ms [0-9]+ nps [0-9]+"},
    {"FuzzcmdAsCiRunsIt", "fuzzcmd", {"--sessions", "1", "--jobs", "4", "--seed", "1", "--seconds", "120"},
     "0 of 1 sessions failed"},
    {"SelfplayFixedDepth", "selfplay", {"--uci", "--games", "1", "--depth", "1", "--seed", "3"},
     "1 games: [01] white wins, [01] black wins, [01] others; 0 with faults"},
};

class AcceptedCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(AcceptedCommandLine, RunsToItsLastLine) {
  const GoodCase& c = GetParam();
  EngineProcess p(toolPath(c.tool), EngineProcess::defaultFiles());
  ASSERT_TRUE(p.ok()) << p.error();
  const ToolRun r = runTool(p, c.args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::regex_match(r.lastLine(), std::regex(c.lastLine))) << r.out << r.err;
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Tools, AcceptedCommandLine, ::testing::ValuesIn(GoodCases),
                         [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

// kpkgen --help took "--help" for its output directory: with one such directory at hand it wrote
// the bitbases into it.
TEST(Kpkgen, HelpWritesNothing) {
  EngineProcess p(toolPath("kpkgen"), {});
  ASSERT_TRUE(p.ok()) << p.error();
  fs::create_directory(p.path("--help"));
  const ToolRun r = runTool(p, {"--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(p.path("--help")));
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(p.dir())) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries.size(), 2u);  // the program and the directory made here
}

// A fuzz run whose time was over before its first session tested nothing: it must not pass.
TEST(Fuzzcmd, RunOfNoSessionIsNoPass) {
  const ToolRun r = runTool("fuzzcmd", {"--sessions", "5", "--seconds", "0.000000001"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.lastLine(), "0 of 0 sessions failed") << r.out;
  EXPECT_NE(r.err.find("fuzzcmd: no session ran"), std::string::npos) << r.err;
}

// Fake engines for whole matches without a search: one through xboard that resigns whenever it is
// to move, one through UCI that always answers g1f3 (legal as White after the opening e2e4 e7e5,
// the only position where it is to move while its opponent resigns at its first turn).
const char ResigningXboard[] =
    "#!/bin/sh\n"
    "while read -r cmd rest; do\n"
    "  case \"$cmd\" in\n"
    "    protover) echo 'feature done=1' ;;\n"
    "    ping) echo \"pong $rest\" ;;\n"
    "    go) echo resign ;;\n"
    "    quit) exit 0 ;;\n"
    "  esac\n"
    "done\n";
const char OneMoveUci[] =
    "#!/bin/sh\n"
    "while read -r cmd rest; do\n"
    "  case \"$cmd\" in\n"
    "    uci) echo 'id name onemove'; echo uciok ;;\n"
    "    isready) echo readyok ;;\n"
    "    go) echo 'bestmove g1f3' ;;\n"
    "    quit) exit 0 ;;\n"
    "  esac\n"
    "done\n";
const char NeverStarts[] = "#!/bin/sh\nexit 0\n";

bool writeProgram(EngineProcess& p, const std::string& name, const std::string& text) {
  if (!p.writeFile(name, text)) return false;
  std::error_code ec;
  fs::permissions(p.path(name), fs::perms::owner_all, fs::perm_options::add, ec);
  return !ec;
}

struct OneSidedCase {
  const char* name;
  bool aResigns;  // else b resigns
  const char* eloLine;
  const char* lastLine;
};

void PrintTo(const OneSidedCase& c, std::ostream* os) { *os << c.name; }

class OneSidedMatch : public ::testing::TestWithParam<OneSidedCase> {};

// A 4-0 printed "elo difference +0 +- 0": a one-sided score has no finite estimate, and a side that
// never moved has no least time left (it printed 9223372036854776.0 ms).
TEST_P(OneSidedMatch, SaysThereIsNoEstimateAndPrintsNoGarbage) {
  const OneSidedCase& c = GetParam();
  EngineProcess p(toolPath("match"), {});
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(writeProgram(p, "resigner", ResigningXboard));
  ASSERT_TRUE(writeProgram(p, "onemove", OneMoveUci));
  const std::string resigner = p.path("resigner"), mover = p.path("onemove");
  const ToolRun r = runTool(p, {"--a", c.aResigns ? resigner : mover, "--a-proto", c.aResigns ? "xboard" : "uci",
                            "--b", c.aResigns ? mover : resigner, "--b-proto", c.aResigns ? "uci" : "xboard",
                            "--games", "4", "--opening", "e2e4 e7e5"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(std::string(c.eloLine) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("+0 +- 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("9223372036854776"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("least left a - b -\n"), std::string::npos) << r.out;  // the game the first mover resigned
  EXPECT_EQ(r.lastLine(), c.lastLine) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, OneSidedMatch,
    ::testing::Values(OneSidedCase{"AllLost", true, "elo difference a - b: no estimate (a lost all 4 games)",
                                   "games 4: a +0 =0 -4 (score 0.0%), time losses a 0 b 0, faults 0"},
                      OneSidedCase{"AllWon", false, "elo difference a - b: no estimate (a won all 4 games)",
                                   "games 4: a +4 =0 -0 (score 100.0%), time losses a 0 b 0, faults 0"}),
    [](const ::testing::TestParamInfo<OneSidedCase>& info) { return std::string(info.param.name); });

// An engine that runs but never answers "uci" ends the match at once with a message: no game lines,
// no summary figures of games that were never played.
TEST(Match, EngineThatWillNotStartEndsTheMatchWithAMessage) {
  EngineProcess p(toolPath("match"), {});
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(writeProgram(p, "dud", NeverStarts));
  const ToolRun r = runTool(p, {"--a", p.path("dud"), "--games", "6", "--concurrency", "2"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("match: game "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a(dud uci 1t): no uciok"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// selfplay with an engine that cannot be started: the fault, and no least time left of sides that never
// moved (it printed 1073741824 ms).
TEST(Selfplay, EngineThatWillNotStartIsAFaultWithoutFigures) {
  EngineProcess p(toolPath("selfplay"), {});
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(writeProgram(p, "dud", NeverStarts));
  const ToolRun r = runTool(p, {"--engine", p.path("dud"), "--games", "1"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("game 1: * (not played), 0 plies, least time left: white -, black -\n  FAULT: white: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.lastLine(), "1 games: 0 white wins, 0 black wins, 1 others; 1 with faults") << r.out;
}

// An engine that leaves after its first move and will not start again: the games played before are
// summed up, and the match ends with a message and status 1.
TEST(Match, EngineThatWillNotStartAgainEndsTheMatchAfterTheGamesPlayed) {
  EngineProcess p(toolPath("match"), {});
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(writeProgram(p, "resigner", ResigningXboard));
  // Each start runs a fresh copy in a directory of its own: the mark of the first start lies here.
  ASSERT_TRUE(writeProgram(p, "flaky",
                           "#!/bin/sh\n"
                           "[ -e '" + p.path("started") + "' ] && exit 0\n"
                           ": > '" + p.path("started") + "'\n"
                           "while read -r cmd rest; do\n"
                           "  case \"$cmd\" in\n"
                           "    uci) echo uciok ;;\n"
                           "    isready) echo readyok ;;\n"
                           "    go) echo 'bestmove g1f3'; exit 0 ;;\n"
                           "  esac\n"
                           "done\n"));
  const ToolRun r = runTool(p, {"--a", p.path("flaky"), "--b", p.path("resigner"), "--b-proto", "xboard", "--games",
                                "6", "--opening", "e2e4 e7e5"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("match: game 3: a(flaky uci 1t): no uciok"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("game 2 (e2e4 e7e5): a has no result"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("game 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("elo difference a - b: no estimate (a won the one game)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.lastLine(), "games 2: a +1 =0 -0 (score 100.0%), time losses a 0 b 0, faults 1") << r.out;
}

}  // namespace
