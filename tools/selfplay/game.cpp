// One refereed self-play game through UCI or xboard, and the faults it shows.
#include "tools/selfplay/game.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "board/legalmove.h"
#include "board/notation.h"
#include "tests/sessions/harness.h"
#include "tools/selfplay/referee.h"

namespace {

using Clock = std::chrono::steady_clock;

using engineLine::resultIn;
using engineLine::startsWith;
using engineLine::words;

// A short random opening so that games differ: a few legal plies.
std::string randomOpening(std::mt19937_64& rng, Referee& ref, int plies) {
  for (int i = 0; i < plies; ++i) {
    Move list[MaxMoves];
    const int n = generateLegalMoves(ref.board(), list);
    if (n == 0) break;
    char text[16];
    moveToCoordinates(list[rng() % uint64_t(n)], text);
    ref.play(text);
  }
  return ref.movesText();
}

struct Side {
  std::unique_ptr<EngineProcess> p;
  int clockMs = 0;
  std::string ponderMove;  // UCI: the predicted reply this engine ponders on, if any
};

// Ends a UCI ponder search that is no longer wanted: "stop" must still bring a bestmove.
void stopPondering(Side& s, GameRecord& g, const std::string& name) {
  if (s.ponderMove.empty()) return;
  s.p->writeLine("stop");
  if (!s.p->readUntil("bestmove", 10000).found)
    g.faults.push_back(name + ": no bestmove after stop of a ponder search");
  s.ponderMove.clear();
}

bool startEngine(Side& s, const Settings& set, GameRecord& g, const char* name) {
  s.p = std::make_unique<EngineProcess>(set.engine.empty() ? EngineProcess::defaultProgram() : set.engine);
  if (!s.p->ok() || !s.p->start()) {
    g.faults.push_back(std::string(name) + ": cannot start: " + s.p->error());
    return false;
  }
  if (set.uci) {
    s.p->writeLine("uci");
    if (!s.p->readUntil("uciok", 10000).found) { g.faults.push_back(std::string(name) + ": no uciok"); return false; }
    s.p->writeLine("setoption name Ponder value " + std::string(set.ponder ? "true" : "false"));
    if (set.threads > 1) s.p->writeLine("setoption name Threads value " + std::to_string(set.threads));
    s.p->writeLine("ucinewgame");
    s.p->writeLine("isready");
    if (!s.p->readUntil("readyok", 10000).found) { g.faults.push_back(std::string(name) + ": no readyok"); return false; }
  } else {
    s.p->writeLine("xboard");
    s.p->writeLine("protover 2");
    if (!s.p->readUntil("feature done=1", 10000).found) { g.faults.push_back(std::string(name) + ": no features"); return false; }
    s.p->writeLine("accepted usermove");
    s.p->writeLine("new");
    s.p->writeLine(set.ponder ? "hard" : "easy");
    // level 0 <minutes:seconds> <increment seconds>; the clock itself comes with "time" before each move.
    const int secs = set.ms / 1000;
    char level[64];
    std::snprintf(level, sizeof level, "level 0 %d:%02d %g", secs / 60, secs % 60, set.inc / 1000.0);
    s.p->writeLine(level);
    if (set.depth > 0) s.p->writeLine("sd " + std::to_string(set.depth));
    s.p->writeLine("post");
    s.p->writeLine("ping 1");
    if (!s.p->readUntil("pong 1", 10000).found) { g.faults.push_back(std::string(name) + ": no pong"); return false; }
  }
  return true;
}

// Checks a search's last "score mate 1" claim: the move must mate.
void checkMateClaim(const std::vector<std::string>& lines, Referee& ref, GameRecord& g, const std::string& mover) {
  std::string lastScore;
  for (const auto& l : lines) {
    auto w = words(l);
    for (size_t i = 0; i + 2 < w.size(); ++i)
      if (w[i] == "score") lastScore = w[i + 1] + " " + w[i + 2];
  }
  if (lastScore == "mate 1" && ref.end() != GameEnd::WhiteMates && ref.end() != GameEnd::BlackMates)
    g.faults.push_back(mover + " claimed mate in 1 but its move does not mate (ply " + std::to_string(g.plies) + ")");
}

}  // namespace

GameRecord playGame(const Settings& set, std::mt19937_64& rng) {
  GameRecord g;
  Referee ref;
  const std::string opening = randomOpening(rng, ref, 2 + int(rng() % 4));
  Side sides[2];  // [0] white, [1] black
  if (!startEngine(sides[0], set, g, "white") || !startEngine(sides[1], set, g, "black")) return g;
  sides[0].clockMs = sides[1].clockMs = set.ms;

  if (!set.uci) {
    // Both engines follow the opening in force mode, then each is told whom it plays.
    for (auto& s : sides) {
      s.p->writeLine("force");
      for (const auto& m : ref.moves()) s.p->writeLine("usermove " + m);
    }
  }
  std::string lastMove;
  bool first = true;
  bool started[2] = {false, false};
  for (;;) {
    const GameEnd e = ref.end();
    if (e != GameEnd::None) {
      g.result = gameEndResult(e);
      g.reason = gameEndText(e);
      break;
    }
    if (g.plies >= set.maxPlies) {
      g.result = "*";
      g.reason = "ply limit";
      break;
    }
    const int who = ref.whiteToMove() ? 0 : 1;
    Side& s = sides[who];
    const std::string mover = who == 0 ? "white" : "black";
    Clock::time_point t0;
    Lines got;
    if (set.uci && !s.ponderMove.empty() && s.ponderMove == lastMove) {
      // The predicted move came: the ponder search becomes the real one; its clock runs from here.
      // A ponder search owes no bestmove before the hit.
      while (auto early = s.p->readLine(0))
        if (startsWith(*early, "bestmove"))
          g.faults.push_back(mover + ": \"" + *early + "\" while pondering, before ponderhit");
      t0 = Clock::now();
      s.p->writeLine("ponderhit");
      s.ponderMove.clear();
      ++g.ponderHits;
      got = s.p->readUntil("bestmove", s.clockMs + 10000);
    } else if (set.uci) {
      if (!s.ponderMove.empty()) ++g.ponderMisses;
      stopPondering(s, g, mover);
      s.p->writeLine("position startpos moves " + ref.movesText());
      char go[128];
      if (set.depth > 0)
        std::snprintf(go, sizeof go, "go depth %d", set.depth);
      else
        std::snprintf(go, sizeof go, "go wtime %d btime %d winc %d binc %d", sides[0].clockMs, sides[1].clockMs,
                      set.inc, set.inc);
      t0 = Clock::now();
      s.p->writeLine(go);
      got = s.p->readUntil("bestmove", s.clockMs + 10000);
    } else {
      s.p->writeLine("time " + std::to_string(s.clockMs / 10));
      s.p->writeLine("otim " + std::to_string(sides[1 - who].clockMs / 10));
      t0 = Clock::now();
      if (!started[who]) {
        // Its first turn: it still sits in force mode; the other side's move (if any) first, then go.
        if (!first) s.p->writeLine("usermove " + lastMove);
        s.p->writeLine("go");
        started[who] = true;
      } else {
        s.p->writeLine("usermove " + lastMove);
      }
      got = s.p->readUntil([](const std::string& l) { return startsWith(l, "move ") || !resultIn(l).empty(); },
                           s.clockMs + 10000);
    }
    first = false;
    const int used = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    for (const auto& l : got.lines)
      if (startsWith(l, "Illegal move") || startsWith(l, "Error"))
        g.faults.push_back(mover + " refused a legal move: \"" + l + "\" (ply " + std::to_string(g.plies) + ")");
    if (!got.found) {
      g.faults.push_back(mover + " gave no move within its clock + 10 s (ply " + std::to_string(g.plies) + ")");
      g.reason = "no move";
      break;
    }
    std::string text;
    if (set.uci) {
      auto w = words(got.last());
      text = w.size() > 1 ? w[1] : "";
      if (w.size() > 3 && w[2] == "ponder") {
        Referee after(ref);
        if (!after.play(text) || !after.isLegal(w[3]))
          g.faults.push_back(mover + ": illegal ponder move in \"" + got.last() + "\"");
      }
    } else {
      const std::string r = resultIn(got.last());
      if (!r.empty()) {
        // Announced instead of a move: must match the position as it stands.
        g.result = r == "resign" ? (who == 0 ? "0-1" : "1-0") : r;
        g.reason = mover + " announced \"" + got.last() + "\" before moving";
        if (r == "resign" || got.last().find("resigns}") != std::string::npos) {
          // A resignation must name the side that resigns: this engine's.
          g.result = who == 0 ? "0-1" : "1-0";
          if (r != "resign" && r != g.result)
            g.faults.push_back(mover + " resigned with the wrong result \"" + got.last() + "\"");
        } else {
          g.faults.push_back(mover + " claimed \"" + got.last() + "\" where the referee sees " +
                             gameEndText(ref.end()));
        }
        break;
      }
      text = words(got.last())[1];
    }
    if (set.depth == 0) s.clockMs -= used;
    if (set.verbose) std::printf("    %s %s: %d ms, %d ms left\n", mover.c_str(), text.c_str(), used, s.clockMs);
    if (s.clockMs < g.minLeftMs[who]) g.minLeftMs[who] = s.clockMs;
    if (s.clockMs < 0) {
      g.faults.push_back(mover + " overstepped its clock by " + std::to_string(-s.clockMs) + " ms (ply " +
                         std::to_string(g.plies) + ", this move " + std::to_string(used) + " ms)");
      g.result = who == 0 ? "0-1" : "1-0";
      g.reason = "time forfeit";
      break;
    }
    s.clockMs += set.inc;
    if (!ref.play(text)) {
      g.faults.push_back(mover + " played an illegal move \"" + text + "\" after: " + opening + " ... " +
                         ref.movesText());
      g.reason = "illegal move";
      break;
    }
    ++g.plies;
    lastMove = ref.moves().back();
    checkMateClaim(got.lines, ref, g, mover);
    if (set.uci && set.ponder && set.depth == 0 && ref.end() == GameEnd::None) {
      // Like a GUI: ponder on the predicted reply while the opponent thinks.
      auto w = words(got.last());
      if (w.size() > 3 && w[2] == "ponder" && ref.isLegal(w[3])) {
        char go[128];
        std::snprintf(go, sizeof go, "go ponder wtime %d btime %d winc %d binc %d", sides[0].clockMs,
                      sides[1].clockMs, set.inc, set.inc);
        s.p->writeLine("position startpos moves " + ref.movesText() + " " + w[3]);
        s.p->writeLine(go);
        s.ponderMove = w[3];
      }
    }
  }

  if (set.uci)
    for (int k = 0; k < 2; ++k) stopPondering(sides[k], g, k == 0 ? "white" : "black");
  if (set.uci) {
    // The side to move at the end must answer a search too: "bestmove 0000" exactly when it has no move.
    if (g.reason != "no move" && g.reason != "time forfeit" && g.reason != "illegal move") {
      Side& s = sides[ref.whiteToMove() ? 0 : 1];
      s.p->writeLine("position startpos moves " + ref.movesText());
      s.p->writeLine("go depth 3");
      Lines got = s.p->readUntil("bestmove", 20000);
      const auto w = words(got.last());
      if (!got.found || w.size() < 2)
        g.faults.push_back("no answer to go at the end of the game");
      else if ((w[1] == "0000") != (ref.legalMoveCount() == 0))
        g.faults.push_back("at the end: \"" + got.last() + "\" with " + std::to_string(ref.legalMoveCount()) +
                           " legal moves");
    }
  } else if (g.reason.find("announced") == std::string::npos) {
    // The game ended on the board: the mover's engine and the other (after the last move) should say so
    // in agreement with the referee; a later claim that differs is a fault.
    const int last = ref.whiteToMove() ? 1 : 0;
    sides[1 - last].p->writeLine("usermove " + lastMove);
    for (int k = 0; k < 2; ++k) {
      Side& s = sides[k];
      s.p->writeLine("ping 2");
      Lines got = s.p->readUntil("pong 2", 10000);
      for (const auto& l : got.lines) {
        const std::string r = resultIn(l);
        if (r.empty() || r == "resign") continue;
        if (g.reason == "ply limit") continue;
        if (r != g.result)
          g.faults.push_back(std::string(k == 0 ? "white" : "black") + " announced \"" + l + "\", the referee: " +
                             g.result + " (" + g.reason + ")");
      }
    }
  }
  for (auto& s : sides) {
    s.p->writeLine("quit");
    auto st = s.p->waitExit(10000);
    if (!st) { g.faults.push_back("an engine did not end after quit"); s.p->kill(); }
    else if (*st != 0) g.faults.push_back("an engine ended with status " + std::to_string(*st));
  }
  if (set.verbose || !g.faults.empty())
    std::printf("  moves: %s\n", ref.movesText().c_str());
  if (set.verbose && !g.faults.empty())
    for (int k = 0; k < 2; ++k) {
      const auto& t = sides[k].p->transcript();
      std::printf("  %s's last lines:\n", k == 0 ? "white" : "black");
      for (size_t i = t.size() > 12 ? t.size() - 12 : 0; i < t.size(); ++i) std::printf("    | %s\n", t[i].c_str());
    }
  return g;
}
