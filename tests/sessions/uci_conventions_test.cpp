// UCI sessions on the protocol's own conventions: option lines that a strict
// reader of the grammar accepts, spin ranges that are the ranges the engine
// holds, an empty string option, the score a stopped search reports last, and
// MultiPV lines in score order, each with its own line of play.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

bool readInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    out = std::stoll(text, &used);
  } catch (...) {
    return false;
  }
  return used == text.size();
}

// ---------------------------------------------------------------- option lines

struct UciOption {
  std::string name, type, defaultValue;
  long long min = 0, max = 0;
  std::vector<std::string> vars;
};

// Reads one "option" line by the UCI grammar:
//   option name <id> type <check|spin|combo|button|string> [default <x>] [min <x>] [max <x>] [var <x>]*
// and the rules each type has: check has a default of true or false; spin a
// default, min and max, all integers, min <= default <= max; combo a default
// that is one of its vars; string a default (an empty string is "<empty>");
// button nothing else. No field twice, nothing unknown. The error, or nothing.
std::optional<std::string> parseOptionLine(const std::string& line, UciOption& o) {
  const std::string head = "option name ";
  if (!startsWith(line, head)) return "does not begin with \"option name \"";
  const size_t typeAt = line.find(" type ", head.size());
  if (typeAt == std::string::npos) return "no type";
  o.name = line.substr(head.size(), typeAt - head.size());
  if (o.name.empty() || o.name.front() == ' ' || o.name.back() == ' ') return "empty or padded name";
  std::vector<std::string> w = words(line.substr(typeAt + 6));
  if (w.empty()) return "no type word";
  o.type = w[0];
  const std::set<std::string> types = {"check", "spin", "combo", "button", "string"};
  if (!types.count(o.type)) return "unknown type " + o.type;
  std::map<std::string, std::string> fields;
  for (size_t i = 1; i < w.size(); i += 2) {
    const std::string& key = w[i];
    if (key != "default" && key != "min" && key != "max" && key != "var") return "unknown field " + key;
    if (i + 1 >= w.size()) return "field " + key + " without a value";
    if (key == "var") {
      o.vars.push_back(w[i + 1]);
      continue;
    }
    if (fields.count(key)) return "field " + key + " twice";
    fields[key] = w[i + 1];
  }
  const bool hasDefault = fields.count("default") != 0;
  if (hasDefault) o.defaultValue = fields["default"];
  const bool range = fields.count("min") || fields.count("max");
  if (o.type == "button") {
    if (hasDefault || range || !o.vars.empty()) return "button with fields";
    return std::nullopt;
  }
  if (!hasDefault) return "no default";
  if (o.type != "spin" && range) return "min or max outside a spin";
  if (o.type != "combo" && !o.vars.empty()) return "var outside a combo";
  if (o.type == "check" && o.defaultValue != "true" && o.defaultValue != "false")
    return "check default " + o.defaultValue;
  if (o.type == "spin") {
    long long d = 0;
    if (!fields.count("min") || !fields.count("max")) return "spin without min and max";
    if (!readInt(fields["min"], o.min) || !readInt(fields["max"], o.max) || !readInt(o.defaultValue, d))
      return "spin value not an integer";
    if (o.min > o.max || d < o.min || d > o.max) return "spin default outside min..max";
  }
  if (o.type == "combo" && std::find(o.vars.begin(), o.vars.end(), o.defaultValue) == o.vars.end())
    return "combo default not among its vars";
  return std::nullopt;
}

TEST(UciOptionParser, RejectsWhatTheGrammarDoesNotAllow) {
  struct Case {
    const char* line;
    bool good;
  } cases[] = {
      {"option name Hash type spin default 8 min 4 max 1000", true},
      {"option name Clear Hash type button", true},
      {"option name Style type combo default Normal var Solid var Normal", true},
      {"option name Path type string default <empty>", true},
      {"option name Path type string", false},
      {"option name Threads type spin default 40 min 1 max 32", false},
      {"option name Threads type spin default 1 min 1", false},
      {"option name Ponder type check default yes", false},
      {"option name Ponder type check", false},
      {"option name X type spin default 1 min 1 max 2 min 1", false},
      {"option name X type spin default 1 min 1 max 2 extra 3", false},
      {"option name  type check default true", false},
      {"option name Style type combo default Other var Solid", false},
  };
  for (const Case& c : cases) {
    UciOption o;
    EXPECT_EQ(!parseOptionLine(c.line, o).has_value(), c.good) << c.line;
  }
}

// "uci" and its answer up to "uciok": the options by name.
std::map<std::string, UciOption> optionsOf(EngineProcess& p, Lines* seen = nullptr) {
  p.writeLine("uci");
  Lines lines = p.readUntil("uciok", Wait);
  if (seen) *seen = lines;
  EXPECT_TRUE(lines.found) << lines.text();
  std::map<std::string, UciOption> out;
  for (const std::string& l : lines.lines) {
    if (!startsWith(l, "option")) continue;
    UciOption o;
    const auto error = parseOptionLine(l, o);
    EXPECT_FALSE(error.has_value()) << l << ": " << error.value_or("");
    if (!error) out[o.name] = o;
  }
  return out;
}

TEST(UciOptions, EveryOptionLineKeepsTheGrammar) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-c", "4"}}) {
    EngineProcess p;
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.start(args));
    const auto options = optionsOf(p);
    for (const char* name : {"Hash", "Ponder", "NalimovPath", "NalimovCache", "MultiPV", "OwnBook", "Threads"})
      EXPECT_TRUE(options.count(name)) << name;
    ASSERT_TRUE(options.count("NalimovPath"));
    EXPECT_EQ(options.at("NalimovPath").defaultValue, "<empty>");
    ASSERT_TRUE(options.count("Threads"));
    EXPECT_EQ(options.at("Threads").defaultValue, args.empty() ? "1" : "4");
    p.writeLine("quit");
    EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0);
  }
}

// The thread count the engine holds, as the Winboard feature line names it ("(16 cpus)").
int heldThreads(EngineProcess& p) {
  p.writeLine("protover 2");
  Lines lines = p.readUntil("feature done=1", Wait);
  for (const std::string& l : lines.lines) {
    const size_t at = l.find("myname=\"Tolvex 10.4 QX (");
    if (at != std::string::npos) return std::atoi(l.c_str() + at + 24);
  }
  ADD_FAILURE() << lines.text();
  return -1;
}

// How many lines an iteration of a short search from the start position printed. A depth, not a
// time: the lines are there however little a loaded machine searches.
int heldLines(EngineProcess& p) {
  p.writeLine("position startpos");
  p.writeLine("go depth 4");
  Lines lines = p.readUntil("bestmove", Wait);
  EXPECT_TRUE(lines.found) << lines.text();
  int most = 0;
  bool any = false;
  for (const std::string& l : lines.lines) {
    if (startsWith(l, "info multipv ")) most = std::max(most, std::atoi(l.c_str() + 13));
    if (startsWith(l, "info depth ")) any = true;
  }
  return most > 0 ? most : (any ? 1 : 0);
}

// A GUI may offer every value of an advertised range: the engine holds each
// end of it, and holds a value beyond it at that end.
TEST(UciOptions, SpinRangesAreTheValuesTheEngineHolds) {
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  const auto options = optionsOf(p);
  ASSERT_TRUE(options.count("Threads") && options.count("MultiPV"));
  const UciOption threads = options.at("Threads"), lines = options.at("MultiPV");
  struct Case {
    const UciOption& option;
    long long value, held;
    int (*read)(EngineProcess&);
  } cases[] = {
      {threads, threads.max, threads.max, heldThreads}, {threads, threads.max + 1, threads.max, heldThreads},
      {threads, threads.min, threads.min, heldThreads}, {threads, threads.min - 1, threads.min, heldThreads},
      {lines, lines.max, lines.max, heldLines},         {lines, lines.max + 1, lines.max, heldLines},
      {lines, lines.min - 1, lines.min, heldLines},
  };
  for (const Case& c : cases) {
    p.writeLine("setoption name " + c.option.name + " value " + std::to_string(c.value));
    EXPECT_EQ(c.read(p), c.held) << c.option.name << " set to " << c.value;
  }
  p.writeLine("quit");
  EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0);
}

// "<empty>" sent back is the empty string: the tablebases are then looked for
// in their default place, which the next "uci" shows as the path.
TEST(UciOptions, EmptyStringValueReadsBackAsEmpty) {
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  optionsOf(p);
  p.writeLine("setoption name NalimovPath value /nowhere/tables");
  auto options = optionsOf(p);
  ASSERT_TRUE(options.count("NalimovPath"));
  EXPECT_EQ(options.at("NalimovPath").defaultValue, "/nowhere/tables");
  p.writeLine("setoption name NalimovPath value <empty>");
  p.writeLine("isready");
  ASSERT_TRUE(p.readUntil("readyok", Wait).found);
  options = optionsOf(p);
  ASSERT_TRUE(options.count("NalimovPath"));
  const std::string expected = std::filesystem::canonical(p.dir()).string() + "/TB";
  EXPECT_EQ(options.at("NalimovPath").defaultValue, expected);
  p.writeLine("quit");
  EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0);
}

// ---------------------------------------------------------------- info lines

struct Info {
  int multipv = 0, depth = -1;
  long long score = 0;   // centipawns; mates far beyond any of them
  std::string bound;     // "", "lowerbound" or "upperbound"
  long long time = -1, nodes = -1;
  std::vector<std::string> pv;
};

std::optional<Info> parseInfo(const std::string& line) {
  std::vector<std::string> w = words(line);
  if (w.empty() || w[0] != "info") return std::nullopt;
  Info info;
  bool scored = false;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& k = w[i];
    auto next = [&](long long& v) { return i + 1 < w.size() && readInt(w[++i], v); };
    long long v = 0;
    if (k == "multipv" && next(v)) {
      info.multipv = int(v);
    } else if (k == "depth" && next(v)) {
      info.depth = int(v);
    } else if (k == "time") {
      next(info.time);
    } else if (k == "nodes") {
      next(info.nodes);
    } else if (k == "score" && i + 2 < w.size()) {
      const std::string kind = w[++i];
      if (!readInt(w[++i], v)) return std::nullopt;
      info.score = kind == "mate" ? (v > 0 ? 100000 - v : -100000 - v) : v;
      scored = true;
      if (i + 1 < w.size() && (w[i + 1] == "lowerbound" || w[i + 1] == "upperbound")) info.bound = w[++i];
    } else if (k == "pv") {
      info.pv.assign(w.begin() + long(i) + 1, w.end());
      break;
    }
  }
  if (!scored || info.depth < 0) return std::nullopt;
  return info;
}

struct Position {
  const char* name;
  const char* fen;
};

void PrintTo(const Position& p, std::ostream* os) { *os << p.name; }

const Position middlegames[] = {
    {"RuyLopez", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4"},
    {"QueensGambit", "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4"},
    {"Sicilian", "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"},
};

class StoppedSearch : public ::testing::TestWithParam<Position> {};

// A search stopped inside an iteration ends on the result of a finished pass,
// not on the aspiration bound of the pass it was in: the last line repeats the
// last finished line's depth, score and moves, or marks its score as a bound.
TEST_P(StoppedSearch, LastLineIsAFinishedResultOrSaysItIsABound) {
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  p.writeLine("uci");
  ASSERT_TRUE(p.readUntil("uciok", Wait).found);
  p.writeLine(std::string("position fen ") + GetParam().fen);
  p.writeLine("go infinite");
  Lines deep = p.readUntil(
      [](const std::string& l) {
        auto info = parseInfo(l);
        return info && info->depth >= 7;
      },
      Wait);
  ASSERT_TRUE(deep.found) << deep.text();
  p.writeLine("stop");
  Lines rest = p.readUntil("bestmove", Wait);
  ASSERT_TRUE(rest.found) << rest.text();
  std::vector<std::string> all = deep.lines;
  all.insert(all.end(), rest.lines.begin(), rest.lines.end());

  std::vector<Info> infos;
  for (const std::string& l : all)
    if (startsWith(l, "info depth ")) infos.push_back(*parseInfo(l));
  ASSERT_GE(infos.size(), 2u);
  const Info& last = infos.back();
  const std::string best = words(rest.last())[1];
  ASSERT_FALSE(last.pv.empty());
  EXPECT_EQ(last.pv[0], best) << rest.text();
  if (last.bound.empty()) {
    // The nearest earlier line with an exact score is the finished result it must repeat.
    const Info* finished = nullptr;
    for (size_t i = infos.size() - 1; i-- > 0;) {
      if (infos[i].time == last.time && infos[i].nodes == last.nodes) continue;  // the same report again
      if (infos[i].bound.empty()) {
        finished = &infos[i];
        break;
      }
    }
    ASSERT_NE(finished, nullptr) << rest.text();
    EXPECT_EQ(last.depth, finished->depth) << rest.text();
    EXPECT_EQ(last.score, finished->score) << rest.text();
    EXPECT_EQ(last.pv, finished->pv) << rest.text();
  }
  p.writeLine("quit");
  EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Uci, StoppedSearch, ::testing::ValuesIn(middlegames),
                         [](const ::testing::TestParamInfo<Position>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- MultiPV

struct MultiPvCase {
  const char* name;
  const char* fen;
  int lines;      // MultiPV
  int expected;   // lines per iteration (fewer with fewer legal moves)
  const char* go;
};

void PrintTo(const MultiPvCase& c, std::ostream* os) { *os << c.name; }

class MultiPvSets : public ::testing::TestWithParam<MultiPvCase> {};

// Every iteration's set: as many lines as asked (or legal moves), one depth,
// scores best first, different first moves, and each line its own moves as far
// as the depth goes (not a move or two taken from another line's search).
TEST_P(MultiPvSets, InScoreOrderEachWithItsOwnLine) {
  const MultiPvCase& c = GetParam();
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  p.writeLine("uci");
  p.writeLine("setoption name MultiPV value " + std::to_string(c.lines));
  p.writeLine(std::string("position fen ") + c.fen);
  p.writeLine(c.go);
  Lines got = p.readUntil("bestmove", Wait);
  ASSERT_TRUE(got.found) << got.text();

  std::vector<std::vector<Info>> sets;
  for (const std::string& l : got.lines) {
    if (!startsWith(l, "info multipv ")) continue;
    auto info = parseInfo(l);
    ASSERT_TRUE(info.has_value()) << l;
    if (info->multipv == 1) sets.emplace_back();
    ASSERT_FALSE(sets.empty()) << l;
    ASSERT_EQ(info->multipv, int(sets.back().size()) + 1) << got.text();
    sets.back().push_back(*info);
  }
  ASSERT_GE(sets.size(), 3u) << got.text();
  for (const auto& set : sets) {
    ASSERT_EQ(int(set.size()), c.expected) << got.text();
    std::set<std::string> firsts;
    for (size_t i = 0; i < set.size(); ++i) {
      const Info& line = set[i];
      EXPECT_EQ(line.depth, set[0].depth) << got.text();
      EXPECT_TRUE(line.bound.empty()) << got.text();
      if (i > 0) {
        EXPECT_LE(line.score, set[i - 1].score) << "depth " << line.depth << "\n" << got.text();
      }
      ASSERT_FALSE(line.pv.empty()) << got.text();
      EXPECT_TRUE(firsts.insert(line.pv[0]).second) << "depth " << line.depth << "\n" << got.text();
      if (line.depth >= 4 && std::abs(line.score) < 5000) {
        EXPECT_GE(int(line.pv.size()), 4) << "depth " << line.depth << "\n" << got.text();
      }
    }
  }
  // The move played is the first line's.
  const std::string best = words(got.last())[1];
  EXPECT_EQ(sets.back()[0].pv[0], best) << got.text();
  p.writeLine("quit");
  EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0);
}

// The same search asked again: its iterations come from the table in no measurable time, and its
// set of lines must still come, complete and at the depth asked, before each "bestmove".
TEST(MultiPvRepeated, EverySearchPrintsItsLastSet) {
  struct Case {
    int lines;
    const char* position;
    const char* go;
    int depth;
  } cases[] = {
      {10, "position startpos", "go depth 6", 6},
      {3, "position startpos moves e2e4 e7e5", "go depth 7", 7},
  };
  for (const Case& c : cases) {
    EngineProcess p;
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.start());
    p.writeLine("uci");
    p.writeLine("setoption name MultiPV value " + std::to_string(c.lines));
    for (int round = 0; round < 3; ++round) {
      p.writeLine(c.position);
      p.writeLine(c.go);
      Lines got = p.readUntil("bestmove", Wait);
      ASSERT_TRUE(got.found) << got.text();
      std::vector<Info> last;   // the last set before bestmove
      for (const std::string& l : got.lines) {
        if (!startsWith(l, "info multipv ")) continue;
        auto info = parseInfo(l);
        ASSERT_TRUE(info.has_value()) << l;
        if (info->multipv == 1) last.clear();
        last.push_back(*info);
      }
      ASSERT_EQ(int(last.size()), c.lines) << c.go << ", search " << round + 1 << "\n" << got.text();
      std::set<std::string> firsts;
      for (size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(last[i].multipv, int(i) + 1) << got.text();
        EXPECT_EQ(last[i].depth, c.depth) << got.text();
        ASSERT_FALSE(last[i].pv.empty()) << got.text();
        EXPECT_TRUE(firsts.insert(last[i].pv[0]).second) << got.text();
      }
    }
    p.writeLine("quit");
    EXPECT_EQ(p.waitExit(Wait).value_or(-1), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uci, MultiPvSets,
    ::testing::Values(
        MultiPvCase{"ItalianThree", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 3, 3,
                    "go depth 9"},
        MultiPvCase{"RuyLopezFour", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 4, 4,
                    "go depth 8"},
        MultiPvCase{"QueensGambitFive", "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4", 5, 5,
                    "go depth 7"},
        MultiPvCase{"TwoLegalMoves", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", 3, 2, "go movetime 500"}),
    [](const ::testing::TestParamInfo<MultiPvCase>& i) { return std::string(i.param.name); });

}  // namespace
