// Sessions of the engine with tablebases. On files the test writes with one planted entry: the start
// message, the default directory and "eval"; on all-draw files: a draw offer accepted. On tables
// that tbgen makes here: "eval" with the mate distance, UCI mates announced from the tables for the
// winner and the loser, "go infinite" showing its mate before "stop", and a four-man win played to
// mate against stockfish; kqkr compressed, whole and with one damaged block (no value, never a wrong
// mate). The distances are stockfish's mates, but for the lost position: there its
// search gives 9 where the best defence Kc5 allows a mate in 8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "tablebase/decoder.h"
#include "tablebase/indextables.h"
#include "tablebase/tablebase.h"
#include "tests/sessions/harness.h"
#include "tests/tablebase/boards.h"

namespace {

const char* const Stockfish = "/usr/games/stockfish";

// A UCI session with the tables of `tables` in NalimovPath, ready.
void startUci(EngineProcess& e, const std::string& tables) {
  ASSERT_TRUE(e.ok()) << e.error();
  ASSERT_TRUE(e.start());
  e.writeLine("uci");
  ASSERT_TRUE(e.readUntil("uciok", Wait).found);
  e.writeLine("setoption name NalimovPath value " + tables);
  e.writeLine("isready");
  ASSERT_TRUE(e.readUntil("readyok", Wait).found);
}

class TablebaseSessions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string((std::filesystem::temp_directory_path() / "tolvex-tbs-XXXXXX").string());
    ASSERT_NE(mkdtemp(dir_->data()), nullptr);
    const std::string command = std::string(TBGEN_PATH) + " kqk kqkr --dir " + *dir_ + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    made_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "tbgen could not make the tables kqk and kqkr";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (dir_) std::filesystem::remove_all(*dir_, ec);
    delete dir_;
    dir_ = nullptr;
  }
  // A UCI session with the tables made here in NalimovPath, ready.
  void startUci(EngineProcess& e) { ::startUci(e, *dir_); }
  void evalGivesTheMateDistance();
  void uciAnnouncesTheTablesMates();
  void goInfiniteShowsTheTablesMateBeforeStop();
  void aFourManWinIsPlayedToMateAgainstStockfish();
  void aDamagedCompressedBlockGivesNoValue();
  static std::string* dir_;
  static bool made_;
};
std::string* TablebaseSessions::dir_ = nullptr;
bool TablebaseSessions::made_ = false;

// The entry of a position in a table side through the engine's own index function, for a position
// whose White is the table's first side.
std::uint64_t entryOf(const char* fen, int id) {
  initBitboards();
  initAttackTables();
  tbInitIndexTables();
  Board b;
  EXPECT_TRUE(parseFen(b, fen)) << fen;
  SquareList lists[2] = {};
  tbtest::squareListsOf(b, lists);
  const int side = b.sideToMove() == White ? 0 : 1;
  const IndexFunction f = tbIndexFunction(id, side);
  EXPECT_NE(f, nullptr);
  return f ? f(lists[White], lists[Black], TbNoSquare, 0) : 0;
}

// Plain table files of both sides, every entry a draw but for planted ones.
void writeTable(EngineProcess& e, const std::string& dir, int id,
                const std::vector<std::pair<std::uint64_t, std::int8_t>>& planted = {}, int side = 0) {
  for (int s = 0; s < 2; ++s) {
    std::string bytes(tbDescriptors[id].length[s], '\0');
    if (s == side)
      for (auto [at, b] : planted) bytes[at] = char(b);
    e.writeFile(dir + "/" + tbDescriptors[id].name + (s ? ".nbb" : ".nbw"), bytes);
  }
}

TEST(TablebaseFiles, TablesBesideTheProgramAreFoundOnceAndEvalPrintsTheirScore) {
  constexpr int Kqk = 5;
  const char* fen = "8/8/8/8/8/1k6/8/1K5Q w - - 0 1";
  const char* drawn = "8/8/8/8/8/1k6/8/1K4Q1 w - - 0 1";
  EngineProcess e;
  ASSERT_TRUE(e.ok()) << e.error();
  // The default place: "TB" in the program's directory. Win in 5 moves: the byte 127 - 5.
  ASSERT_EQ(mkdir(e.path("TB").c_str(), 0755), 0);
  writeTable(e, "TB", Kqk, {{entryOf(fen, Kqk), 127 - 5}});
  e.writeFile("won.fen", std::string(fen) + "\n");
  e.writeFile("drawn.fen", std::string(drawn) + "\n");
  ASSERT_TRUE(e.start());
  e.writeLine("new");
  e.writeLine("new");
  // The table's line, then the static score.
  auto score = [](const std::string& l) { return l.rfind("score = ", 0) == 0; };
  e.writeLine("eval won.fen");
  EXPECT_EQ(e.readUntil(score, Wait).last(), "score = +Mate5 (from tablebases)");
  EXPECT_EQ(e.readUntil(score, Wait).last().find("tablebases"), std::string::npos);
  e.writeLine("eval drawn.fen");
  EXPECT_EQ(e.readUntil(score, Wait).last(), "score =  +0.00 (from tablebases)");
  e.writeLine("quit");
  ASSERT_TRUE(e.waitExit(Wait).has_value());
  const std::string err = e.errorOutput();
  const std::string found = "found 3-man tablebases in directory " + e.path("TB");
  EXPECT_NE(err.find(found), std::string::npos) << err;
  EXPECT_EQ(err.find(found), err.rfind(found)) << err;
}

TEST(TablebaseFiles, TheSearchTakesTheTablesWord) {
  // A queen up, but the table written here calls every kqk position a draw: the search, probing at
  // its nodes through NalimovPath, believes it.
  EngineProcess e;
  ASSERT_TRUE(e.ok()) << e.error();
  ASSERT_EQ(mkdir(e.path("tables").c_str(), 0755), 0);
  writeTable(e, "tables", 5);
  ASSERT_NO_FATAL_FAILURE(startUci(e, e.path("tables")));
  e.writeLine("position fen 8/8/8/2k5/8/8/8/K2Q4 w - - 0 1");
  e.writeLine("go depth 5");
  const Lines got = e.readUntil("bestmove", Wait);
  ASSERT_TRUE(got.found) << got.text();
  std::string last;
  for (const std::string& l : got.lines)
    if (l.find(" score ") != std::string::npos) last = l;
  EXPECT_NE(last.find(" score cp 0 "), std::string::npos) << got.text();
  e.writeLine("quit");
  e.waitExit(Wait);
}

TEST(TablebaseFiles, ADrawOfferIsAcceptedInATableDraw) {
  EngineProcess e;
  ASSERT_TRUE(e.ok()) << e.error();
  ASSERT_EQ(mkdir(e.path("tables").c_str(), 0755), 0);
  writeTable(e, "tables", 6);  // kpkp, all draws
  e.writeFile("tolvex.rc", "search.tablebase_location=" + e.path("tables") + "\n");
  ASSERT_TRUE(e.start({"-t"}));
  e.writeLine("xboard");
  e.writeLine("protover 2");
  e.writeLine("new");
  e.writeLine("force");
  // Blocked pawns: with a pawn of its own no rule of thumb calls it a draw, the table does.
  e.writeLine("setboard 8/8/4k3/4p3/4P3/4K3/8/8 w - - 0 1");
  e.writeLine("time 30000");
  e.writeLine("otim 30000");
  e.writeLine("sd 3");
  e.writeLine("go");
  ASSERT_TRUE(e.readUntil("move ", Wait).found);
  e.writeLine("draw");
  e.writeLine("ping 7");
  const Lines got = e.readUntil("pong 7", Wait);
  ASSERT_TRUE(got.found) << got.text();
  EXPECT_TRUE(got.hasPrefix("(debug) tablebase score says draw")) << got.text();
  EXPECT_TRUE(got.hasPrefix("offer draw")) << got.text();
  e.writeLine("quit");
  e.waitExit(Wait);
}

void TablebaseSessions::evalGivesTheMateDistance() {
  EngineProcess e;
  ASSERT_TRUE(e.ok()) << e.error();
  // The default place: "TB" in the program's directory.
  std::filesystem::create_directory_symlink(*dir_, e.path("TB"));
  struct Case {
    const char* fen;
    const char* score;
  } cases[] = {{"6k1/8/5K2/8/8/8/8/Q7 w - - 0 1", "+Mate2"},
               {"8/8/8/8/8/1k6/8/1K5Q w - - 0 1", "+Mate5"},
               {"8/8/8/8/2k5/8/8/1K5Q b - - 0 1", "-Mate8"}};
  for (int i = 0; i < 3; ++i) e.writeFile("p" + std::to_string(i) + ".fen", std::string(cases[i].fen) + "\n");
  ASSERT_TRUE(e.start());
  e.writeLine("new");
  e.writeLine("new");
  for (int i = 0; i < 3; ++i) {
    e.writeLine("eval p" + std::to_string(i) + ".fen");
    auto score = [](const std::string& l) { return l.rfind("score = ", 0) == 0; };
    EXPECT_EQ(e.readUntil(score, Wait).last(), std::string("score = ") + cases[i].score + " (from tablebases)")
        << cases[i].fen;
    e.readUntil(score, Wait);  // the static score
  }
  e.writeLine("quit");
  e.waitExit(Wait);
}

// The search meets the tables one ply below the root: a loss is announced as long as the table
// says, not a move longer.
void TablebaseSessions::uciAnnouncesTheTablesMates() {
  struct Case {
    const char* fen;
    int mate;
  } cases[] = {{"6k1/r7/5K2/8/8/8/8/7Q w - - 0 1", 4},
               {"8/6k1/8/4KQ2/8/8/r7/8 w - - 0 1", 7},
               {"8/8/8/8/2k5/8/8/1K5Q b - - 0 1", -8}};
  for (const Case& c : cases) {
    EngineProcess e;
    startUci(e);
    e.writeLine(std::string("position fen ") + c.fen);
    e.writeLine("go depth 6");
    const Lines got = e.readUntil("bestmove", Wait);
    ASSERT_TRUE(got.found) << got.text();
    std::string lastScore;
    for (const std::string& l : got.lines)
      if (auto at = l.find(" score "); at != std::string::npos) lastScore = l.substr(at + 7, l.find(' ', at + 13) - at - 7);
    EXPECT_EQ(lastScore, "mate " + std::to_string(c.mate)) << got.text();
    e.writeLine("quit");
    e.waitExit(Wait);
  }
}

// The search of a table position ends by itself at once; the interface sees its mate while the
// engine waits for "stop", not only the bound of an early pass.
void TablebaseSessions::goInfiniteShowsTheTablesMateBeforeStop() {
  EngineProcess e;
  startUci(e);
  e.writeLine("position fen 8/8/8/8/8/1k6/8/1K5Q w - - 0 1");
  e.writeLine("go infinite");
  const Lines shown = e.readUntil(
      [](const std::string& l) {
        return l.find(" score mate 5 ") != std::string::npos && l.find("bound") == std::string::npos;
      },
      5000);
  EXPECT_TRUE(shown.found) << shown.text();
  EXPECT_FALSE(shown.hasPrefix("bestmove")) << shown.text();
  e.writeLine("stop");
  const Lines got = e.readUntil("bestmove", Wait);
  ASSERT_TRUE(got.found) << got.text();
  EXPECT_NE(got.last(), "bestmove 0000") << got.text();
  e.writeLine("quit");
  e.waitExit(Wait);
}

// The best move of a UCI engine after the moves so far.
std::string bestMove(EngineProcess& e, const std::string& fen, const std::string& moves, int ms) {
  e.writeLine("position fen " + fen + (moves.empty() ? "" : " moves" + moves));
  e.writeLine("go movetime " + std::to_string(ms));
  const Lines got = e.readUntil("bestmove", Wait);
  if (!got.found) return "";
  const std::string& l = got.last();
  return l.substr(9, l.find(' ', 9) - 9);
}

void TablebaseSessions::aFourManWinIsPlayedToMateAgainstStockfish() {
  if (access(Stockfish, X_OK) != 0) {
    std::printf("no stockfish to defend: the game is left out\n");
    return;
  }
  initBitboards();
  initAttackTables();
  const std::string fen = "8/6k1/8/4KQ2/8/8/r7/8 w - - 0 1";  // queen against rook: mate in 7
  EngineProcess engine;
  startUci(engine);
  EngineProcess defender;
  ASSERT_TRUE(defender.startProgram(Stockfish));
  defender.writeLine("uci");
  ASSERT_TRUE(defender.readUntil("uciok", Wait).found);

  Board board;
  ASSERT_TRUE(parseFen(board, fen.c_str()));
  std::string moves;
  int engineMoves = 0;
  for (int ply = 0; ply < 40; ++ply) {
    Move list[MaxMoves];
    if (generateLegalMoves(board, list) == 0) break;
    const bool ours = board.sideToMove() == White;
    const std::string text = bestMove(ours ? engine : defender, fen, moves, ours ? 300 : 100);
    const Move m = legalMoveFromText(board, text.c_str());
    ASSERT_FALSE(m.isNull()) << "illegal " << text << " after" << moves;
    board.doMove(m);
    moves += " " + text;
    engineMoves += ours;
  }
  Move list[MaxMoves];
  EXPECT_EQ(generateLegalMoves(board, list), 0) << moves;
  EXPECT_EQ(board.checkStatus(), InCheck) << moves;
  EXPECT_LE(engineMoves, 7) << moves;
  engine.writeLine("quit");
  defender.writeLine("quit");
}

// The first "score = " line of "eval" on the position, in a session with the tables of `tables`.
std::string evalLine(const std::string& tables, const std::string& fen) {
  EngineProcess e;
  if (!e.ok()) return e.error();
  e.writeFile("tolvex.rc", "search.tablebase_location=" + tables + "\n");
  e.writeFile("p.fen", fen + "\n");
  if (!e.start()) return "no start";
  e.writeLine("new");
  e.writeLine("eval p.fen");
  const Lines got = e.readUntil([](const std::string& l) { return l.rfind("score = ", 0) == 0; }, Wait);
  e.writeLine("quit");
  e.waitExit(Wait);
  return got.found ? got.last() : "no score: " + got.text();
}

// kqkr compressed by tbcompress, then one bit flipped in the block that holds the position: "eval"
// answers from the table when the file is whole, and without it, not with a wrong mate, when the
// block is damaged. The first case is the one users met (a mate in 5 shown for a win in 6).
void TablebaseSessions::aDamagedCompressedBlockGivesNoValue() {
  constexpr int Kqkr = 19;
  const std::string tables = *dir_ + "/compressed", file = tables + "/kqkr.nbw.emd";
  std::filesystem::create_directory(tables);
  const std::string command = std::string(TBCOMPRESS_PATH) + " " + *dir_ + "/kqkr.nbw " + file + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string whole;
  {
    std::ifstream in(file, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::uint64_t> offsets;
  {
    FileHandle f = openFileReadOnly(file);
    BlockDecoder* decoder = nullptr;
    ASSERT_EQ(blockDecoderOpen(&decoder, f, 0), 0);
    closeFile(f);
    offsets.assign(decoder->blockOffsets, decoder->blockOffsets + decoder->blockCount + 1);
    blockDecoderClose(decoder);
  }
  struct Case {
    const char* fen;
    const char* score;
  } cases[] = {{"3k4/8/4Q3/3K4/8/8/5r2/8 w - - 0 1", "+Mate6"},
               {"8/6k1/8/4KQ2/8/8/r7/8 w - - 0 1", "+Mate7"},
               {"6k1/r7/5K2/8/8/8/8/7Q w - - 0 1", "+Mate4"}};
  for (const Case& c : cases) {
    auto write = [&](const std::string& bytes) {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    };
    write(whole);
    EXPECT_EQ(evalLine(tables, c.fen), std::string("score = ") + c.score + " (from tablebases)") << c.fen;
    const std::uint64_t block = entryOf(c.fen, Kqkr) >> 13;
    ASSERT_LT(block + 1, offsets.size());
    std::string damaged = whole;
    damaged[(offsets[block] + offsets[block + 1]) / 2] ^= 0x10;
    write(damaged);
    const std::string line = evalLine(tables, c.fen);
    EXPECT_EQ(line.find("tablebases"), std::string::npos) << c.fen << " block " << block << ": " << line;
    EXPECT_EQ(line.rfind("score = ", 0), 0u) << line;
  }
}

// One session after the other in one process, so tbgen makes the tables once.
TEST_F(TablebaseSessions, GeneratedTablesInEvalUciAndPlay) {
  evalGivesTheMateDistance();
  uciAnnouncesTheTablesMates();
  goInfiniteShowsTheTablesMateBeforeStop();
  aFourManWinIsPlayedToMateAgainstStockfish();
  aDamagedCompressedBlockGivesNoValue();
}

}  // namespace
