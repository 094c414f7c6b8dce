// Refereed matches between two engines at a set clock, as a GUI plays them:
//   match [--a PATH] [--a-proto uci|xboard] [--a-threads N] [--a-option NAME=VALUE]...
//         [--b PATH] [--b-proto uci|xboard] [--b-threads N] [--b-option NAME=VALUE]...
//         [--games N] [--ms MS] [--inc MS] [--concurrency N] [--max-plies N] [--first N]
//         [--opening "MOVES"] [-v]
// Engine a defaults to the engine built here (UCI, one thread), engine b likewise. Each game starts
// from one line of a fixed opening set, each line played twice with the colours swapped, so a run
// of N games is the same set every time; --opening puts one line of its own (any length, say a whole game
// up to a position to hunt a fault in) in place of the set. The clock is kept to the microsecond: the time from
// sending the command that starts a side's move ("go", or in xboard the opponent's move) to the
// arrival of its move is charged; a move that arrives after its clock ran out loses on time; the
// increment is added after the move. Every move must be legal. The last line sums the match up:
//   games G: a +W =D -L (score S%), time losses a X b Y, faults F
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sessions/harness.h"
#include "tools/args/args.h"
#include "tools/match/elo.h"
#include "tools/selfplay/referee.h"

namespace {

using Clock = std::chrono::steady_clock;

// Short lines from the start position in coordinates; they spread the games over open, semi-open,
// closed and flank openings.
const char* const Openings[] = {
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6",
    "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6",
    "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",
    "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5",
    "g1f3 d7d5 g2g3 g8f6 f1g2 c7c6",
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6",
    "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4",
    "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5",
    "e2e4 g8f6 e4e5 f6d5 d2d4 d7d6",
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6",
    "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6 b1c3 d5c4",
    "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6 b1c3 e6d5 c4d5 d7d6",
    "d2d4 f7f5 g2g3 g8f6 f1g2 e7e6",
    "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5",
    "e2e4 c7c5 b1c3 b8c6 g2g3 g7g6 f1g2 f8g7",
    "d2d4 d7d5 c2c4 d5c4 g1f3 g8f6 e2e3 e7e6",
    "e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4 g8f6",
    "e2e4 c7c5 g1f3 e7e6 d2d4 c5d4 f3d4 a7a6",
    "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4 f3d4 g7g6",
    "d2d4 g8f6 g1f3 e7e6 c1g5 c7c5",
    "b2b3 e7e5 c1b2 b8c6 e2e3 d7d5",
    "c2c4 c7c5 g1f3 g8f6 b1c3 b8c6",
    "d2d4 g8f6 c2c4 g7g6 b1c3 d7d5 c4d5 f6d5 e2e4 d5c3 b2c3 f8g7",
    "e2e4 e7e5 b1c3 g8f6 f2f4 d7d5",
    "d2d4 d7d5 c1f4 g8f6 e2e3 c7c5",
    "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4 c8f5",
    "f2f4 d7d5 g1f3 g8f6 e2e3 g7g6",
    "e2e4 e7e6 d2d4 d7d5 e4e5 c7c5 c2c3 b8c6",
};
constexpr int OpeningCount = int(sizeof Openings / sizeof Openings[0]);

struct EngineSetup {
  std::string path;  // empty: the engine built here
  bool uci = true;
  int threads = 1;
  std::vector<std::pair<std::string, std::string>> options;  // UCI setoption
  std::string name;
};

struct Settings {
  EngineSetup side[2];  // a, b
  int games = 64;
  int first = 0;  // index of the first game (to split a run)
  int ms = 1000;
  int inc = 10;
  int concurrency = 1;
  int maxPlies = 600;
  bool verbose = false;
  std::string opening;  // in place of the set when not empty
};

const char Usage[] =
    "usage: match [--a PATH] [--a-proto uci|xboard] [--a-threads N] [--a-option NAME=VALUE]...\n"
    "             [--b PATH] [--b-proto uci|xboard] [--b-threads N] [--b-option NAME=VALUE]...\n"
    "             [--games N] [--first N] [--ms MS] [--inc MS] [--concurrency N] [--max-plies N]\n"
    "             [--opening \"MOVES\"] [-v]\n";

const char Help[] =
    "match: plays two engines against each other at a set clock, as a GUI does, from a fixed set of 32\n"
    "opening lines, each line twice with the colours swapped. Every move is refereed, and the clock kept\n"
    "to the microsecond from the command that starts a side's move to its move: a move after the clock\n"
    "ran out loses on time; the increment comes after the move. One line per game; the last line is\n"
    "\"games G: a +W =D -L (score S%), time losses a X b Y, faults F\". Exit status 1 after a fault.\n"
    "\n"
    "usage: match [--a PATH] [--a-proto uci|xboard] [--a-threads N] [--a-option NAME=VALUE]...\n"
    "             [--b PATH] [--b-proto uci|xboard] [--b-threads N] [--b-option NAME=VALUE]...\n"
    "             [--games N] [--first N] [--ms MS] [--inc MS] [--concurrency N] [--max-plies N]\n"
    "             [--opening \"MOVES\"] [-v]\n"
    "  --a PATH, --b PATH   the engines (default for each the one built here)\n"
    "  --a-proto, --b-proto uci or xboard (default uci)\n"
    "  --a-threads, --b-threads N  search threads of that engine, 1 to 1024 (default 1)\n"
    "  --a-option, --b-option NAME=VALUE  a UCI option set at the start (repeatable)\n"
    "  --games N            games, 1 to 1000000 (default 64)\n"
    "  --first N            index of the first game, 0 to 1000000, to split a run (default 0)\n"
    "  --ms MS              each side's clock in ms, 1 to 86400000 (default 1000)\n"
    "  --inc MS             increment per move in ms, 0 to 3600000 (default 10)\n"
    "  --concurrency N      games played at a time, 1 to 256 (default 1)\n"
    "  --max-plies N        plies after which a game is drawn, 1 to 100000 (default 600)\n"
    "  --opening \"MOVES\"    every game from this line (coordinates from the start) in place of the set\n"
    "  -v                   every move with its time and clock, and the moves of every game\n"
    "Keep the engines' cores (threads x concurrency) well below the machine's.\n"
    "\n"
    "example: match --b /usr/games/stockfish --b-option UCI_LimitStrength=true --b-option UCI_Elo=1350 \\\n"
    "               --games 100 --ms 1000 --inc 10 --concurrency 8\n";

int refuse(const std::string& why) { return toolArgs::refuse("match", why, Usage); }

// The least time a side had left, or "-" where it never moved.
std::string leftText(int64_t us) {
  if (us == INT64_MAX) return "-";
  char text[40];
  std::snprintf(text, sizeof text, "%.1f ms", us / 1000.0);
  return text;
}

using engineLine::resultIn;
using engineLine::startsWith;
using engineLine::words;

// One engine process, kept from game to game as a GUI keeps it.
struct Player {
  const EngineSetup* setup = nullptr;
  std::unique_ptr<EngineProcess> p;
  bool usermove = false;  // xboard: the engine asked for "usermove"
  bool xboardStarted = false;
  std::string error;

  bool start() {
    const bool own = setup->path.empty();
    const std::string program = own ? EngineProcess::defaultProgram() : setup->path;
    // The data files of this engine, where they lie beside the program (another engine has none of them).
    std::vector<std::string> files;
    const std::string dir = program.substr(0, program.rfind('/') + 1);
    for (const auto& f : EngineProcess::defaultFiles())
      if (own || std::filesystem::exists(dir + f)) files.push_back(f);
    std::vector<std::string> args;
    if (!setup->uci && setup->threads > 1) args = {"-c", std::to_string(setup->threads)};
    bool started;
    {
      // A process forked while another worker writes its copy of a program would hold that file open
      // and make its start fail ("text file busy"): copies and starts go one at a time.
      static std::mutex startMutex;
      std::lock_guard<std::mutex> lock(startMutex);
      p = std::make_unique<EngineProcess>(program, files);
      started = p->ok() && p->start(args);
    }
    if (!started) {
      error = "cannot start " + setup->name + ": " + p->error();
      return false;
    }
    if (setup->uci) {
      p->writeLine("uci");
      if (!p->readUntil("uciok", 20000).found) return fail("no uciok");
      if (setup->threads > 1) p->writeLine("setoption name Threads value " + std::to_string(setup->threads));
      for (const auto& o : setup->options) p->writeLine("setoption name " + o.first + " value " + o.second);
    } else {
      p->writeLine("xboard");
      p->writeLine("protover 2");
      Lines got = p->readUntil([](const std::string& l) { return l.find("done=1") != std::string::npos; }, 20000);
      if (!got.found) return fail("no features");
      for (const auto& l : got.lines)
        if (startsWith(l, "feature") && l.find("usermove=1") != std::string::npos) usermove = true;
      if (usermove) p->writeLine("accepted usermove");
    }
    return true;
  }

  bool fail(const std::string& why) {
    error = setup->name + ": " + why;
    return false;
  }

  // Between games: a fresh game, the clock and the opening in force mode (xboard).
  bool newGame(const Settings& set, const std::vector<std::string>& opening) {
    if (setup->uci) {
      p->writeLine("ucinewgame");
      p->writeLine("isready");
      if (!p->readUntil("readyok", 20000).found) return fail("no readyok");
      return true;
    }
    p->writeLine("new");
    p->writeLine("easy");
    const int secs = set.ms / 1000;
    char level[80];
    // As xboard writes it: base as minutes or minutes:seconds, the increment in seconds.
    if (set.ms % 60000 == 0)
      std::snprintf(level, sizeof level, "level 0 %d %g", set.ms / 60000, set.inc / 1000.0);
    else
      std::snprintf(level, sizeof level, "level 0 %d:%02d %g", secs / 60, secs % 60, set.inc / 1000.0);
    p->writeLine(level);
    p->writeLine("post");
    p->writeLine("force");
    for (const auto& m : opening) sendMove(m);
    p->writeLine("ping 7");
    if (!p->readUntil("pong 7", 20000).found) return fail("no pong");
    xboardStarted = false;
    return true;
  }

  void sendMove(const std::string& m) { p->writeLine(usermove ? "usermove " + m : m); }

  void stop() {
    if (!p) return;
    p->writeLine("quit");
    if (!p->waitExit(5000)) p->kill();
    p.reset();
  }
};

struct GameOutcome {
  int scoreA2 = 1;  // 2 win, 1 draw, 0 loss, for engine a
  bool decided = true;
  int timeLoss = -1;  // 0: a lost on time, 1: b
  int silent = -1;    // 0: a gave no move at all, 1: b
  std::string reason;
  std::vector<std::string> faults;
  int plies = 0;
  int64_t leastLeftUs[2] = {INT64_MAX, INT64_MAX};  // a, b
  std::vector<int> shortClockMoveUs;                // a's moves made with under 400 ms left
  std::string moves;
};

const char* openingOf(const Settings& set, int index) {
  return set.opening.empty() ? Openings[(index / 2) % OpeningCount] : set.opening.c_str();
}

// Plays game `index`: opening index / 2, engine a White in even games.
GameOutcome playGame(const Settings& set, Player players[2], int index) {
  GameOutcome out;
  Referee ref;
  std::vector<std::string> opening = words(openingOf(set, index));
  for (const auto& m : opening)
    if (!ref.play(m)) {
      out.faults.push_back("opening line has an illegal move " + m);
      out.decided = false;
      return out;
    }
  const int aColour = index % 2 == 0 ? 0 : 1;  // 0 White
  Player* byColour[2] = {&players[aColour == 0 ? 0 : 1], &players[aColour == 0 ? 1 : 0]};
  for (int k = 0; k < 2; ++k)
    if (!players[k].newGame(set, opening)) {
      out.faults.push_back(players[k].error);
      out.decided = false;
      return out;
    }
  int64_t clockUs[2] = {int64_t(set.ms) * 1000, int64_t(set.ms) * 1000};  // by colour
  std::string lastMove = opening.empty() ? "" : opening.back();
  auto finish = [&](int whiteScore2, const std::string& why) {
    out.scoreA2 = aColour == 0 ? whiteScore2 : 2 - whiteScore2;
    out.reason = why;
  };
  for (;;) {
    const GameEnd e = ref.end();
    if (e != GameEnd::None) {
      finish(e == GameEnd::WhiteMates ? 2 : e == GameEnd::BlackMates ? 0 : 1, gameEndText(e));
      break;
    }
    if (out.plies >= set.maxPlies) {
      finish(1, "ply limit");
      break;
    }
    const int colour = ref.whiteToMove() ? 0 : 1;
    Player& pl = *byColour[colour];
    const int who = &pl == &players[0] ? 0 : 1;  // a or b
    const std::string& name = pl.setup->name;
    Clock::time_point t0;
    Lines got;
    const int waitMs = int(clockUs[colour] / 1000) + 10000;
    if (pl.setup->uci) {
      std::string pos = "position startpos moves " + ref.movesText();
      pl.p->writeLine(pos);
      char go[160];
      std::snprintf(go, sizeof go, "go wtime %lld btime %lld winc %d binc %d",
                    static_cast<long long>(std::max<int64_t>(clockUs[0] / 1000, 1)),
                    static_cast<long long>(std::max<int64_t>(clockUs[1] / 1000, 1)), set.inc, set.inc);
      t0 = Clock::now();
      pl.p->writeLine(go);
      got = pl.p->readUntil("bestmove", waitMs);
    } else {
      pl.p->writeLine("time " + std::to_string(std::max<int64_t>(clockUs[colour] / 10000, 1)));
      pl.p->writeLine("otim " + std::to_string(std::max<int64_t>(clockUs[1 - colour] / 10000, 1)));
      t0 = Clock::now();
      if (!pl.xboardStarted) {
        // Its first turn: it sits in force mode since the opening; the other side's move first, then go.
        if (ref.moves().size() > opening.size()) pl.sendMove(lastMove);
        pl.p->writeLine("go");
        pl.xboardStarted = true;
      } else {
        pl.sendMove(lastMove);
      }
      got = pl.p->readUntil([](const std::string& l) { return startsWith(l, "move ") || !resultIn(l).empty(); },
                            waitMs);
    }
    const int64_t usedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    if (!got.found) {
      out.faults.push_back(name + " gave no move within its clock + 10 s (ply " + std::to_string(out.plies) + ")");
      // What it said last, for the hunt.
      const auto& t = pl.p->transcript();
      for (size_t i = t.size() > 20 ? t.size() - 20 : 0; i < t.size(); ++i) out.faults.push_back("  | " + t[i]);
      if (auto status = pl.p->waitExit(200))
        out.faults.push_back("  it ended with status " + std::to_string(*status) + ": " + pl.p->errorOutput());
      finish(colour == 0 ? 0 : 2, "no move");
      out.silent = who;
      pl.stop();
      break;
    }
    std::string text;
    if (pl.setup->uci) {
      auto w = words(got.last());
      text = w.size() > 1 ? w[1] : "";
    } else {
      const std::string r = resultIn(got.last());
      if (!r.empty()) {
        if (r == "resign" || got.last().find("resign") != std::string::npos) {
          finish(colour == 0 ? 0 : 2, name + " resigns");
        } else {
          out.faults.push_back(name + " claimed \"" + got.last() + "\" before moving; the referee sees " +
                               gameEndText(ref.end()));
          finish(1, "claim");
          out.decided = false;
        }
        break;
      }
      text = words(got.last())[1];
    }
    if (clockUs[colour] < 400000) out.shortClockMoveUs.push_back(int(usedUs));
    clockUs[colour] -= usedUs;
    if (set.verbose)
      std::printf("    %d %s %s: %.3f ms, %.3f ms left\n", index, name.c_str(), text.c_str(), usedUs / 1000.0,
                  clockUs[colour] / 1000.0);
    out.leastLeftUs[who] = std::min(out.leastLeftUs[who], clockUs[colour]);
    if (clockUs[colour] < 0) {
      out.timeLoss = who;
      out.faults.push_back(name + " lost on time by " + std::to_string(-clockUs[colour] / 1000.0) + " ms (ply " +
                           std::to_string(out.plies) + ", this move " + std::to_string(usedUs / 1000.0) + " ms)");
      finish(colour == 0 ? 0 : 2, "time forfeit");
      break;
    }
    clockUs[colour] += int64_t(set.inc) * 1000;
    if (!ref.play(text)) {
      out.faults.push_back(name + " played an illegal move \"" + text + "\" after " + ref.movesText());
      finish(colour == 0 ? 0 : 2, "illegal move");
      pl.stop();
      break;
    }
    ++out.plies;
    lastMove = ref.moves().back();
  }
  // An xboard engine hears how the game ended before the next "new".
  for (int k = 0; k < 2; ++k)
    if (players[k].p && !players[k].setup->uci) {
      const int whiteScore2 = aColour == 0 ? out.scoreA2 : 2 - out.scoreA2;
      players[k].p->writeLine(std::string("result ") +
                              (whiteScore2 == 2 ? "1-0" : whiteScore2 == 0 ? "0-1" : "1/2-1/2") + " {" + out.reason + "}");
    }
  out.moves = ref.movesText();
  return out;
}

// One engine's option at argv[i] (--a, --a-proto, ... with key the part after "--a"), its value after it.
bool parseSideArg(EngineSetup& s, const std::string& key, int argc, char** argv, int& i, std::string& why) {
  std::string value;
  if (key == "") return toolArgs::textAfter(argc, argv, i, s.path, why) && toolArgs::runnable(s.path, why);
  if (key == "-threads") return toolArgs::integerAfter(argc, argv, i, 1, 1024, s.threads, why);
  if (key == "-proto") {
    if (!toolArgs::textAfter(argc, argv, i, value, why)) return false;
    if (value != "uci" && value != "xboard") {
      why = "bad value '" + value + "' for " + argv[i - 1] + ": uci or xboard";
      return false;
    }
    s.uci = value == "uci";
    return true;
  }
  if (key == "-option") {
    if (!toolArgs::textAfter(argc, argv, i, value, why)) return false;
    const size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0) {
      why = "bad value '" + value + "' for " + argv[i - 1] + ": NAME=VALUE";
      return false;
    }
    s.options.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    return true;
  }
  why = toolArgs::unknown(argv[i]);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Settings set;
  for (int i = 1; i < argc; ++i)
    if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string why;
    bool ok = true;
    if ((startsWith(a, "--a") || startsWith(a, "--b")) && (a.size() == 3 || a[3] == '-'))
      ok = parseSideArg(set.side[a[2] == 'a' ? 0 : 1], a.substr(3), argc, argv, i, why);
    else if (a == "--games") ok = toolArgs::integerAfter(argc, argv, i, 1, 1000000, set.games, why);
    else if (a == "--first") ok = toolArgs::integerAfter(argc, argv, i, 0, 1000000, set.first, why);
    else if (a == "--ms") ok = toolArgs::integerAfter(argc, argv, i, 1, 86400000, set.ms, why);
    else if (a == "--inc") ok = toolArgs::integerAfter(argc, argv, i, 0, 3600000, set.inc, why);
    else if (a == "--concurrency") ok = toolArgs::integerAfter(argc, argv, i, 1, 256, set.concurrency, why);
    else if (a == "--max-plies") ok = toolArgs::integerAfter(argc, argv, i, 1, 100000, set.maxPlies, why);
    else if (a == "--opening") ok = toolArgs::textAfter(argc, argv, i, set.opening, why);
    else if (a == "-v") set.verbose = true;
    else {
      ok = false;
      why = toolArgs::unknown(argv[i]);
    }
    if (!ok) return refuse(why);
  }
  for (int k = 0; k < 2; ++k) {
    EngineSetup& s = set.side[k];
    const std::string base = s.path.empty() ? "tolvex" : s.path.substr(s.path.rfind('/') + 1);
    s.name = std::string(k == 0 ? "a" : "b") + "(" + base + (s.uci ? " uci" : " xboard") + " " +
             std::to_string(s.threads) + "t)";
  }
  initRefereeTables();
  if (!set.opening.empty()) {
    Referee ref;
    for (const auto& m : words(set.opening))
      if (!ref.play(m)) return refuse("the opening \"" + set.opening + "\" has an illegal move " + m);
  }
  for (int k = 0; k < 2; ++k)
    if (set.side[k].path.empty()) {
      std::string why;
      if (!toolArgs::runnable(EngineProcess::defaultProgram(), why)) {
        std::fprintf(stderr, "match: engine %c: %s\n", k == 0 ? 'a' : 'b', why.c_str());
        return 1;
      }
    }
  const unsigned cores = std::thread::hardware_concurrency();
  const int engineThreads = std::max(set.side[0].threads, set.side[1].threads);
  if (cores > 0 && int64_t(engineThreads) * std::min(set.concurrency, set.games) > int64_t(cores))
    std::fprintf(stderr,
                 "match: warning: %d games at a time of engines with up to %d threads need more than the %u cores "
                 "here; the engines' clocks and time losses will say little\n",
                 std::min(set.concurrency, set.games), engineThreads, cores);

  std::mutex outMutex;
  std::atomic<int> next{set.first};
  std::atomic<bool> cannotStart{false};  // an engine that will not start ends the match: no game could be played
  const int end = set.first + set.games;
  int wins = 0, draws = 0, losses = 0, faulty = 0, timeLosses[2] = {0, 0}, silent[2] = {0, 0}, played = 0;
  int64_t leastLeftUs[2] = {INT64_MAX, INT64_MAX};
  std::vector<int> shortMoves;
  auto worker = [&]() {
    Player players[2];
    for (int k = 0; k < 2; ++k) players[k].setup = &set.side[k];
    for (int index = next++; index < end && !cannotStart; index = next++) {
      bool ready = true;
      for (auto& pl : players)
        if (!pl.p && !pl.start()) {
          std::lock_guard<std::mutex> lock(outMutex);
          if (!cannotStart.exchange(true)) std::fprintf(stderr, "match: game %d: %s\n", index + 1, pl.error.c_str());
          ready = false;
          pl.p.reset();
          break;
        }
      if (!ready) break;
      GameOutcome g = playGame(set, players, index);
      std::lock_guard<std::mutex> lock(outMutex);
      ++played;
      if (g.decided) (g.scoreA2 == 2 ? wins : g.scoreA2 == 1 ? draws : losses)++;
      if (g.timeLoss >= 0) ++timeLosses[g.timeLoss];
      if (g.silent >= 0) ++silent[g.silent];
      if (!g.faults.empty()) ++faulty;
      for (int k = 0; k < 2; ++k) leastLeftUs[k] = std::min(leastLeftUs[k], g.leastLeftUs[k]);
      shortMoves.insert(shortMoves.end(), g.shortClockMoveUs.begin(), g.shortClockMoveUs.end());
      std::printf("game %d (%s): a %s, %s, %d plies, least left a %s b %s\n", index + 1, openingOf(set, index),
                  !g.decided ? "has no result" : g.scoreA2 == 2 ? "wins" : g.scoreA2 == 1 ? "draws" : "loses",
                  g.reason.empty() ? "no reason" : g.reason.c_str(), g.plies, leftText(g.leastLeftUs[0]).c_str(),
                  leftText(g.leastLeftUs[1]).c_str());
      for (const auto& f : g.faults) std::printf("  %s\n", f.c_str());
      if (!g.faults.empty() || set.verbose) std::printf("  moves: %s\n", g.moves.c_str());
      std::fflush(stdout);
      // A process that failed is started afresh for the next game. Its closed output says it is gone
      // before the system has it ready to be reaped, so that counts as well as an exit.
      for (auto& pl : players)
        if (pl.p && !g.faults.empty() && (pl.p->outputEnded() || pl.p->waitExit(0))) pl.p.reset();
    }
    for (auto& pl : players) pl.stop();
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < std::min(set.concurrency, set.games); ++i) threads.emplace_back(worker);
  for (auto& t : threads) t.join();

  // The games played before an engine would not start again are still summed up.
  if (cannotStart && played == 0) return 1;
  const int decided = wins + draws + losses;
  std::string score = "-";
  if (decided > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100 * (wins + 0.5 * draws) / decided);
    score = text;
  }
  std::sort(shortMoves.begin(), shortMoves.end());
  std::printf("a = %s, b = %s, clock %d ms + %d ms\n", set.side[0].name.c_str(), set.side[1].name.c_str(), set.ms,
              set.inc);
  if (shortMoves.empty())
    std::printf("a's moves under 400 ms left: 0; least left a %s b %s\n", leftText(leastLeftUs[0]).c_str(),
                leftText(leastLeftUs[1]).c_str());
  else
    std::printf("a's moves under 400 ms left: %zu, median %.1f ms, slowest %.1f ms; least left a %s b %s\n",
                shortMoves.size(), shortMoves[shortMoves.size() / 2] / 1000.0, shortMoves.back() / 1000.0,
                leftText(leastLeftUs[0]).c_str(), leftText(leastLeftUs[1]).c_str());
  std::printf("%s\n", eloLine(wins, draws, losses).c_str());
  if (silent[0] + silent[1] > 0) std::printf("no move at all: a %d b %d\n", silent[0], silent[1]);
  std::printf("games %d: a +%d =%d -%d (score %s), time losses a %d b %d, faults %d\n", played, wins, draws,
              losses, score.c_str(), timeLosses[0], timeLosses[1], faulty);
  return faulty || cannotStart ? 1 : 0;
}
