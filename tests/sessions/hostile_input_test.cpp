// Sessions with hostile input: lines listed before "quit" or the end of input, an edit sequence
// sent while a finished ponder search waits, numbers in the options file beyond what their use
// can take, and games and log files that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

constexpr int Promptly = 5000;   // ms; a search left running would take minutes or never end

int count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct EndingCase {
  const char* name;
  std::vector<std::string> lines;
  bool closeInput;    // end of input after the lines; else the input stays open
  const char* reply;  // an answer and how often it comes
  int replies;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ListedBeforeTheEnd : public ::testing::TestWithParam<EndingCase> {};

// Everything written at once: the lines before "quit" (or the end of input) are each run, but a
// search they start ends at once, and so does the program.
TEST_P(ListedBeforeTheEnd, TheProgramEndsPromptly) {
  const EndingCase& c = GetParam();
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  std::string all;
  for (const auto& l : c.lines) all += l + "\n";
  ASSERT_TRUE(p.write(all));
  if (c.closeInput) p.closeStdin();
  const auto status = p.waitExit(Promptly);
  if (!status) p.kill();
  while (p.readLine(200)) {
  }
  ASSERT_TRUE(status.has_value()) << "still running after " << Promptly << " ms";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(count(p.transcript(), c.reply), c.replies);
  EXPECT_EQ(p.transcript().empty() ? "" : p.transcript().back(), "quit");
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ListedBeforeTheEnd,
    ::testing::Values(
        // The reply to the second move is not sent: the game-ending word waits behind it.
        EndingCase{"XboardMoveThenQuit", {"xboard", "protover 2", "new", "sd 20", "e2e4", "g1f3", "quit"}, false,
                   "move ", 1},
        EndingCase{"XboardMoveThenEndOfInput", {"xboard", "protover 2", "new", "sd 20", "e2e4", "g1f3"}, true,
                   "move ", 1},
        EndingCase{"XboardAnalyzeThenQuit", {"xboard", "protover 2", "new", "sd 20", "e2e4", "analyze", "quit"},
                   false, "move ", 0},
        EndingCase{"XboardPingAndMoveThenEnd",
                   {"xboard", "protover 2", "new", "sd 20", "e2e4", "ping 7", "g1f3", "end"}, false, "pong 7", 1},
        // The editor reads no further than a "quit" (or "end"), with or without a search before it.
        EndingCase{"XboardEditThenQuit", {"xboard", "protover 2", "new", "edit", "Ke1", "quit"}, false, "move ", 0},
        EndingCase{"XboardSearchEditThenEnd", {"xboard", "protover 2", "new", "sd 20", "e2e4", "edit", "#", "end"},
                   false, "move ", 0},
        EndingCase{"UciTwoDeepSearchesThenEnd",
                   {"uci", "position startpos", "go depth 40", "position startpos moves e2e4", "go depth 40", "end"},
                   false, "bestmove ", 2},
        EndingCase{"UciInfiniteThenEnd", {"uci", "position startpos", "go infinite", "go infinite", "end"}, false,
                   "bestmove ", 2}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// A ponder search that has ended waits for "stop": an edit sequence sent meanwhile keeps its own
// lines, so the lines after it are still commands, each answered once and in order.
TEST(HostileSession, EditSequenceWhileAFinishedPonderSearchWaits) {
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  p.writeLine("uci");
  ASSERT_TRUE(p.readUntil("uciok", Wait).found);
  p.writeLine("position startpos");
  p.writeLine("go ponder depth 1");
  // Time for the search to end and wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const char* l : {"edit", ".", "stop", "isready"}) p.writeLine(l);
  const Lines l = p.readUntil("readyok", Wait);
  ASSERT_TRUE(l.found) << l.text();
  EXPECT_EQ(count(l.lines, "bestmove "), 1) << l.text();
  // The position stands (the edit set no playable one) and the program still reads commands.
  p.writeLine("go depth 1");
  const Lines after = p.readUntil("bestmove ", Wait);
  ASSERT_TRUE(after.found) << after.text();
  EXPECT_NE(after.last(), "bestmove 0000");
  p.writeLine("quit");
  const auto status = p.waitExit(Wait);
  ASSERT_TRUE(status.has_value()) << "\"quit\" was not read";
  EXPECT_EQ(*status, 0);
}

// A number beyond what its use can take (here one that overflowed in the quiescence search) is
// refused with a warning; the search runs with the default.
TEST(HostileSession, OptionsFileNumberOutOfRange) {
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.writeFile("tolvex.rc", "search.checks_in_qsearch=-2147483648\n"));
  ASSERT_TRUE(p.start());
  p.writeLine("uci");
  p.writeLine("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  p.writeLine("go depth 3");
  const Lines l = p.readUntil("bestmove ", Wait);
  ASSERT_TRUE(l.found) << l.text();
  EXPECT_EQ(l.last().substr(0, 13), "bestmove d1d8");
  p.writeLine("quit");
  const auto status = p.waitExit(Wait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_NE(p.errorOutput().find("value out of range for option search.checks_in_qsearch"), std::string::npos)
      << p.errorOutput();
}

struct FullDiskCase {
  const char* name;
  const char* options;     // tolvex.rc
  bool gamesFileIsLink;    // games.pgn is a link to /dev/full
  const char* message;     // on the error stream, once
  int status;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// A game finished on a full disk is not lost silently: the failure (found only at the flush) is
// reported with the system's text, and a game that could not be saved at the end of the run gives
// a non-zero status.
TEST_P(FullDisk, WriteErrorsAreReported) {
  const FullDiskCase& c = GetParam();
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.writeFile("tolvex.rc", c.options));
  if (c.gamesFileIsLink) {
    std::error_code ec;
    std::filesystem::create_symlink("/dev/full", p.path("games.pgn"), ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  ASSERT_TRUE(p.start());
  for (const char* l : {"xboard", "protover 2", "new", "force", "e2e4", "e7e5", "g1f3", "quit"}) p.writeLine(l);
  const auto status = p.waitExit(Wait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, c.status);
  const std::string errors = p.errorOutput();
  EXPECT_EQ(occurrences(errors, c.message), 1) << errors;
  EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FullDisk,
    ::testing::Values(
        FullDiskCase{"GamesPathname", "game_pathname=/dev/full\n", false, "warning: error saving game: ", 1},
        FullDiskCase{"GamesFileLinked", "", true, "warning: error saving game: ", 1},
        FullDiskCase{"LogPathName", "log.pathName=/dev/full\n", false, "warning: error writing log file /dev/full: ",
                     0}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

}  // namespace
