// The makers' command lines: --help, refused arguments, unreadable and broken inputs, and the
// warnings on output the engine cannot use.
#include <string>
#include <vector>

#include "board/tables.h"
#include "tests/tools/makers.h"
#include "tools/bookmake/bookwriter.h"
#include "tools/bookmake/polyglot.h"

using namespace makers;

namespace {

using namespace std::string_literals;
const std::string NulGame = "[Result \"1-0\"]\n\n1. e4 e5\0 2. Nf3 Nc6 1-0\n"s;

struct Case {
  const char* program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // written into the scratch directory first
  int status;
  std::string out, err;  // texts the output and the error stream hold ("" for no check)
  std::string notOut;    // a text the output may not hold
};

}  // namespace

TEST(MakerInterface, HelpArgumentsAndInputs) {
  const Case cases[] = {
      // --help: what the tool does, its arguments and an example, on the output, exit 0.
      {BOOKMAKE_PATH, {"--help"}, {}, 0, "Examples:\n  bookmake --polyglot", "", "(see"},
      {TBGEN_PATH, {"--help"}, {}, 0, "Examples:\n  tbgen --dir TB kqkr kbnk", "", ""},
      {TBGEN_PATH, {"kqk", "-h"}, {}, 0, "--threads N   solves on N threads", "", ""},
      {TBCOMPRESS_PATH, {"--help"}, {}, 0, "Examples:\n  tbcompress TB/kqkr.nbw TB/kqkr.nbw.emd", "", ""},
      {TBCOMPRESS_PATH, {"--decompress", "--help"}, {}, 0, "--decompress it unpacks", "", ""},

      // Bad arguments: a message, exit 2.
      {BOOKMAKE_PATH, {}, {}, 2, "", "bookmake: give --polyglot IN.bin OUT or --pgn FILE... OUT", ""},
      {BOOKMAKE_PATH, {"--frob", "a", "b"}, {}, 2, "", "bookmake: unknown option --frob (see bookmake --help)", ""},
      {BOOKMAKE_PATH, {"--pgn", "a.pgn", "b.bin", "--max-ply", "ten"}, {}, 2, "", "--max-ply needs a number", ""},
      {BOOKMAKE_PATH, {"--pgn", "a.pgn", "b.bin", "--min-games"}, {}, 2, "", "--min-games needs a number", ""},
      {BOOKMAKE_PATH, {"--pgn", "b.bin"}, {}, 2, "", "--pgn needs its input and then OUT", ""},
      {BOOKMAKE_PATH, {"--polyglot", "a", "b", "c"}, {}, 2, "", "--polyglot reads one book", ""},
      {BOOKMAKE_PATH, {"--polyglot", "a", "--pgn", "b", "c"}, {}, 2, "", "give either --polyglot or --pgn", ""},
      {TBGEN_PATH, {}, {}, 2, "", "tbgen: give the tables to make, or --men\nusage: tbgen", ""},
      {TBGEN_PATH, {"--men", "6"}, {}, 2, "", "tbgen: --men takes 3, 4 or 5, not '6'", ""},
      {TBGEN_PATH, {"--men", "3x"}, {}, 2, "", "--men takes 3, 4 or 5, not '3x'", ""},
      {TBGEN_PATH, {"--threads", "0", "kqk"}, {}, 2, "", "--threads takes 1 to 256, not '0'", ""},
      {TBGEN_PATH, {"--threads", "4x", "kqk"}, {}, 2, "", "--threads takes 1 to 256, not '4x'", ""},
      {TBGEN_PATH, {"kqk", "--threads"}, {}, 2, "", "tbgen: --threads needs a value", ""},
      {TBGEN_PATH, {"--men", "3", "kqk"}, {}, 2, "", "give --men or tables, not both", ""},
      {TBGEN_PATH, {"--fast", "kqk"}, {}, 2, "", "tbgen: unknown option --fast\n", ""},
      {TBCOMPRESS_PATH, {"a.nbw"}, {}, 2, "", "tbcompress: give the input and the output\nusage: tbcompress", ""},
      {TBCOMPRESS_PATH, {"a", "b", "c"}, {}, 2, "", "tbcompress: give one input and one output", ""},
      {TBCOMPRESS_PATH, {"--decompress", "a"}, {}, 2, "", "give the input and the output", ""},
      {TBCOMPRESS_PATH, {"--fast", "a", "b"}, {}, 2, "", "tbcompress: unknown option --fast", ""},

      // Unreadable inputs: a message, exit 1.
      {BOOKMAKE_PATH, {"--polyglot", "somedir", "out.bin"}, {{"somedir/x", ""}}, 1, "",
       "bookmake: cannot read somedir: Is a directory", "wrote"},
      {BOOKMAKE_PATH, {"--pgn", "somedir", "out.bin"}, {{"somedir/x", ""}}, 1, "",
       "bookmake: cannot read somedir: Is a directory", "wrote"},
      {BOOKMAKE_PATH, {"--pgn", "none.pgn", "out.bin"}, {}, 1, "",
       "bookmake: cannot open none.pgn: No such file or directory", "wrote"},

      // Broken PGN ends, with what could be read.
      {BOOKMAKE_PATH, {"--pgn", "brace.pgn", "out.bin"}, {{"brace.pgn", "}"}}, 1, "games 0 ",
       "bookmake: no book moves to write", "wrote"},
      {BOOKMAKE_PATH, {"--pgn", "nul.pgn", "out.bin"}, {{"nul.pgn", NulGame}}, 0, "games 1 skipped 0 positions 4 moves 4",
       "", ""},

      // Output the engine cannot use: a warning.
      {BOOKMAKE_PATH, {"--pgn", "open.pgn", "out.bin"}, {{"open.pgn", "1. e4 e5 2. Nf3 *\n\n1. d4 d5 *\n"}}, 0, "wrote out.bin",
       "bookmake: warning: no move of out.bin has both a recommendation and a score (none of its games has a result)",
       ""},
      {TBCOMPRESS_PATH, {"kqk.nbw", "kqk.packed"}, {{"kqk.nbw", plainTableBytes()}}, 0, "kqk.packed: 50000 bytes",
       "tbcompress: warning: the engine looks for compressed files only under names ending in \".emd\"", ""},
  };
  for (const Case& c : cases) {
    std::string trace = std::filesystem::path(c.program).filename().string();
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    EngineProcess p(c.program, {});
    ASSERT_TRUE(p.ok()) << p.error();
    for (const auto& [name, text] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(p.path(name)).parent_path());
      ASSERT_TRUE(p.writeFile(name, text));
    }
    const ToolRun r = run(p, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (!c.notOut.empty()) {
      EXPECT_EQ(r.out.find(c.notOut), std::string::npos) << r.out;
    }
  }
}

// The tool writes what the converter, whose ply limit the book tests check position by position,
// makes of the gnuchess book.
TEST(MakerInterface, BookmakeWritesTheConvertersBookWithinAPlyLimit) {
  const std::string polyglot = "/usr/share/games/gnuchess/book.bin";
  if (!std::filesystem::exists(polyglot)) GTEST_SKIP() << polyglot << " is missing (Debian package gnuchess-book)";
  initBitboards();
  initAttackTables();
  std::vector<PolyglotEntry> entries;
  std::string error, warning;
  ASSERT_TRUE(readPolyglotBook(polyglot, entries, error, warning)) << error;
  BookWriter writer;
  PolyglotConversion conversion;
  conversion.maxPly = 10;
  convertPolyglot(entries, writer, conversion);
  BookLayout layout;
  ASSERT_TRUE(writer.plan(layout, error)) << error;
  const std::vector<unsigned char> image = writer.image(layout);

  EngineProcess p(BOOKMAKE_PATH, {});
  const ToolRun r = run(p, {"--polyglot", polyglot, "book.bin", "--max-ply", "10"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("positions " + std::to_string(conversion.positions) + " moves " +
                       std::to_string(conversion.moves) + " skipped 0\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(contents(p.path("book.bin")) == std::string(image.begin(), image.end()));
}
