#include "tools/fuzzcmd/fuzzer.h"

#include <cstdlib>
#include <sstream>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/notation.h"
#include "board/tables.h"
#include "tests/sessions/harness.h"

namespace {

// The initial position must stay first: uciLine takes it as the base of "startpos", and xboardLine
// takes its legal first moves from it.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",        // mated
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",        // stalemate
    "8/P6k/8/8/8/8/6Kp/8 w - - 0 1",         // promotions both ways
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1",          // bare kings
    "8/8/8/8/8/5k2/4p3/4K3 w - - 99 80",      // fifty-move counter at the edge
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",   // mate in one
};

// These are C strings, so none can hold a NUL byte; garbage() makes those itself. The list serves
// as numbers, option values and whole lines alike.
const char* const Junk[] = {
    "", " ", "\t", "  \t  ", "\r", "\x01\x02\x03", "\x7f\xff\xfe", "\xc3\xa9\xe2\x82\xac", "%s%s%n%d",
    "moves", "fen", "startpos", "value", "name", "-", "--", "0", "-1", "99999999999999999999",
    "nan", "e2", "e2e", "e2e4e5", "\"", "\\", "{", "}", "...", "1.", "#", "?",
};

// Mostly commands without the arguments they want. garbage() also sends them to an xboard session
// as words of the wrong protocol, and the xboard words below to a UCI one.
const char* const UciWords[] = {"uci", "ucinewgame", "stop", "ponderhit", "debug on", "debug off",
                                "register later", "position", "go", "setoption", "isready x"};

const char* const XboardWords[] = {"new", "force", "go", "playother", "white", "black", "?", "hard", "easy",
                                   "post", "nopost", "computer", "random", "draw", "hint", "bk", ".", "undo",
                                   "remove", "analyze", "exit", "edit", "#", "c", "protover 2", "accepted ping",
                                   "rejected san", "variant suicide", "ics -", "name Opponent", "result 1-0 {x}",
                                   "result *", "result garbage", "rating 2400 x", "nps 1000", "memory 16",
                                   "cores 2", "egtpath syzygy /nowhere", "option Hash=8", "option x", "ping",
                                   "sd", "st", "level", "time", "otim", "setboard", "usermove", "test", "eval"};

const char* const Options[] = {"Hash", "Threads", "MultiPV", "OwnBook", "Ponder", "Clear Hash",
                               "NalimovPath", "NalimovCache", "UCI_AnalyseMode", "Nonexistent", ""};

// The ends of the integer types and just past them: where arithmetic on a number read overflows.
const char* const Extremes[] = {"2147483647", "-2147483648", "2147483648", "-2147483649", "4294967295",
                                "9223372036854775807", "-9223372036854775808", "100000000", "-100000000"};

// Keys for the options file; optionsFile() gives three of them, which name paths, values of their
// own.
const char* const OptionKeys[] = {
    "log.enabled", "log.append", "log.pathName", "store_games", "game_pathname", "book.book_enabled",
    "book.selectivity", "book.random", "learning.score_learning", "learning.score_learning.horizon",
    "learning.score_learning.threshold", "learning.score_learning.minDepth", "learning.result_learning",
    "learning.position_learning", "learning.position_learning.threshold", "learning.position_learning.minDepth",
    "search.null_depth_reduction", "search.extensions.recapture", "search.extensions.check",
    "search.extensions.forced", "search.extensions.pawn", "search.extensions.threat",
    "search.late_move_reductions", "search.checks_in_qsearch", "search.can_resign", "search.resign_threshold",
    "search.hash_table_size", "search.use_tablebases", "search.tb_cache_size", "search.tablebase_location",
    "search.ncpus"};

// The initialiser of a static local runs once even when several threads arrive together, and
// fuzzcmd builds its fuzzers in parallel workers.
void initTablesOnce() {
  static const bool done = [] {
    initBitboards();
    initAttackTables();
    return true;
  }();
  (void)done;
}

}  // namespace

// The tables must be ready before legalMoves generates its first move. The random numbers start
// from the seed alone, so the same seed and protocol ask for the same lines again.
CommandFuzzer::CommandFuzzer(FuzzProtocol protocol, uint64_t seed) : protocol_(protocol), rng_(seed) {
  initTablesOnce();
}

// Where a command wants a number. Cases 6 to 8 share the default, so a small plain number is the
// likeliest; case 3 may give text that is no number.
std::string CommandFuzzer::number() {
  switch (below(9)) {
    case 0: return "0";
    case 1: return "-" + std::to_string(below(100000));
    case 2: return "99999999999999999999";
    case 3: return Junk[below(int(std::size(Junk)))];
    case 4: return std::to_string(below(3));
    case 5: return Extremes[below(int(std::size(Extremes)))];
    default: return std::to_string(below(50));
  }
}

// Fills the queue with the lines that follow an "edit". The caller returns its own command at
// once, so that one goes out ahead of these.
void CommandFuzzer::queueEditLines() {
  static const char* const Words[] = {"white", "black", "c", "#", "x", "", "edit", "go", "quit?", "."};
  const int n = below(8);
  for (int i = 0; i < n; ++i) {
    if (chance(70)) {
      std::string l(1, "PNBRQKpnbrqkX"[below(13)]);
      // Nine choices for eight files and eight ranks: 'i' and '9' now and then name a square off
      // the board.
      l += char('a' + below(9));
      l += char('1' + below(9));
      queued_.push_back(l);
    } else {
      queued_.push_back(Words[below(int(std::size(Words)))]);
    }
  }
  // Sometimes the closing "." is missing, and the commands after it reach an editor that is still
  // open. The sync in runFuzzSession sends a "." of its own for that case.
  if (chance(85)) queued_.push_back(".");
}

std::string CommandFuzzer::optionsFile() {
  std::string text;
  const int n = 1 + below(12);
  for (int i = 0; i < n; ++i) {
    switch (below(10)) {
      // Cut to 400 characters, since garbage() can return well over 16,000.
      case 0: text += garbage().substr(0, 400); break;
      // A value of 300 nines, too long for the integer types and for a short fixed buffer.
      case 1: text += std::string(OptionKeys[below(int(std::size(OptionKeys)))]) + "=" + std::string(size_t(300), '9'); break;
      case 2: text += "# " + number(); break;
      default: {
        // Paths stay inside the program's directory: a session never writes outside it.
        const std::string key = OptionKeys[below(int(std::size(OptionKeys)))];
        std::string value = chance(50) ? number() : (chance(50) ? "true" : "false");
        if (key == "log.pathName" || key == "game_pathname" || key == "search.tablebase_location")
          value = chance(50) ? "" : "fuzz-file";
        text += key + (chance(90) ? "=" : " = ") + value;
      }
    }
    // Both line endings occur within one file.
    text += chance(10) ? "\r\n" : "\n";
  }
  return text;
}

std::string CommandFuzzer::fen() {
  std::string f = Fens[below(int(std::size(Fens)))];
  if (chance(40)) return f;
  static const char alphabet[] = "pnbrqkPNBRQK123456789/ -wbKQkqabcdefgh0x";
  const int edits = 1 + below(4);
  // The truncating edit can leave an empty string, for instance when it cuts at position 0; there
  // is no position left to choose then, so the loop stops.
  for (int i = 0; i < edits && !f.empty(); ++i) {
    const size_t at = size_t(below(int(f.size())));
    switch (below(5)) {
      // The size of the array counts the closing NUL, so 1 is taken off to keep it out of the
      // choice.
      case 0: f[at] = alphabet[below(int(sizeof alphabet) - 1)]; break;
      case 1: f.erase(at, 1); break;
      case 2: f.insert(at, 1, alphabet[below(int(sizeof alphabet) - 1)]); break;
      case 3: f.resize(at); break;
      default: f += " " + number(); break;
    }
  }
  return f;
}

std::string CommandFuzzer::moveText() {
  // Coordinates, SAN and castling in several spellings, some with move numbers, and some that name
  // no square or piece at all.
  static const char* const Fixed[] = {"e2e4", "e7e5", "g1f3", "d7d5", "Nf3", "e4", "O-O", "o-o", "0-0-0",
                                      "e1g1", "e8c8", "a7a8q", "a7a8", "h2h1n", "e7e8x", "a1a1", "i9j0",
                                      "1. e4", "3... f3e5", "@@@@", "e2-e4", "Ng1-f3", "exd6", "e8=Q", "0000"};
  if (chance(50)) return Fixed[below(int(std::size(Fixed)))];
  std::string m;
  // As in queueEditLines, the ninth choice gives 'i' or '9'. The suffix further down may be a
  // king, a pawn or an x, to which no pawn can promote.
  m += char('a' + below(9));
  m += char('1' + below(9));
  m += char('a' + below(9));
  m += char('1' + below(9));
  if (chance(20)) m += "qrbnkpx"[below(7)];
  return m;
}

// A legal game of up to count plies from fen (when it reads), as coordinates,
// sometimes with one illegal move in the middle.
std::string CommandFuzzer::legalMoves(const std::string& fenText, int count) {
  Board board;
  // An edited position often does not read; one move text then stands in for the game, so the
  // command still has a move to parse.
  if (!parseFen(board, fenText.c_str())) return moveText();
  std::string out;
  for (int i = 0; i < count; ++i) {
    Move list[MaxMoves];
    const int n = generateLegalMoves(board, list);
    // Mate or stalemate ends the game early, and from such a position the result is empty.
    if (n == 0) break;
    // The inserted text is not played on the board here, so the moves after it continue the game
    // as if it were absent.
    if (chance(3)) out += moveText() + " ";
    const Move m = list[below(n)];
    char text[16];
    moveToCoordinates(m, text);
    out += text;
    out += ' ';
    board.doMove(m);
  }
  return out;
}

std::string CommandFuzzer::garbage() {
  switch (below(7)) {
    case 0: {  // binary bytes, NUL included
      std::string s;
      const int n = 1 + below(60);
      for (int i = 0; i < n; ++i) {
        char c = char(below(256));
        // A newline would split the text into two commands. No other branch makes one either, so
        // garbage() stays a single line for the caller, which adds the line end itself.
        if (c == '\n') c = '\0';
        s += c;
      }
      return s;
    }
    case 1: {  // longer than any input buffer; the tail must never run
      // Between 16,380 and 36,379 letters before the tail. If the engine cut the line at its
      // buffer size and read the rest as a new line, the tail could run as a command.
      std::string s(size_t(16380 + below(20000)), 'x');
      static const char* const Tails[] = {"quit", " quit", "\rquit", "go infinite", "new"};
      return s + Tails[below(int(std::size(Tails)))];
    }
    case 2: return std::string(size_t(below(3000)), ' ');
    case 3: {  // a word of the other protocol with junk after it
      const char* w = protocol_ == FuzzProtocol::Uci ? XboardWords[below(int(std::size(XboardWords)))]
                                                     : UciWords[below(int(std::size(UciWords)))];
      return std::string(w) + " " + Junk[below(int(std::size(Junk)))];
    }
    case 4: return Junk[below(int(std::size(Junk)))];
    case 5: {  // many tokens
      std::string s;
      const int n = below(300);
      for (int i = 0; i < n; ++i) s += std::string(Junk[below(int(std::size(Junk)))]) + " ";
      return s;
    }
    default: return moveText();
  }
}

// Of 100 values of r, 22 give a position, 22 a go, 12 a setoption, 12 a bare word, 2 an edit, 2
// another "uci", and the remaining 28 garbage.
std::string CommandFuzzer::uciLine() {
  const int r = below(100);
  if (r < 22) {
    std::string f = chance(30) ? "startpos" : "fen " + fen();
    // The four characters "fen " are cut off, so that the moves are generated from the very
    // position the command sets, edits included.
    std::string base = f == "startpos" ? Fens[0] : f.substr(4);
    std::string line = "position " + f;
    if (chance(70)) line += " moves " + (chance(85) ? legalMoves(base, below(40)) : moveText());
    if (chance(5)) line = "position " + garbage();
    return line;
  }
  if (r < 44) {
    // The plain variants keep depth below 5 and move time below 40, so that many searches fit in a
    // session; those with number() may ask for anything. A search still running at the end of the
    // batch is ended by the sync's stop commands.
    switch (below(12)) {
      case 0: return "go depth " + std::to_string(below(5));
      case 1: return "go depth " + number();
      case 2: return "go movetime " + std::to_string(below(40));
      case 3: return "go movetime " + number();
      case 4:
        return "go wtime " + number() + " btime " + number() + " winc " + number() + " binc " + number() +
               (chance(50) ? " movestogo " + number() : "");
      case 5: return "go wtime " + std::to_string(below(300)) + " btime " + std::to_string(below(300));
      case 6: return "go infinite";
      case 7:
        if (chance(30)) {
          // A ponder search that ends at once and waits, with an edit sequence sent meanwhile.
          queued_.push_back("edit");
          // "edit" is queued before its lines, and the go returned below is sent before all of
          // them.
          queueEditLines();
          return "go ponder depth " + std::to_string(below(3));
        }
        return "go ponder wtime " + std::to_string(below(2000)) + " btime " + std::to_string(below(2000));
      case 8: return "go nodes " + number();
      case 9: return "go mate " + number();
      case 10: return "go searchmoves " + moveText() + " " + moveText() + " depth 3";
      default: return chance(50) ? "go" : "go " + garbage();
    }
  }
  if (r < 56) {
    std::string name = Options[below(int(std::size(Options)))];
    std::string value = number();
    // Mostly sizes the engine can really allocate, and likewise few threads below; otherwise the
    // value from number() stays, out of range or not a number.
    if (name == "Hash" && chance(80)) value = std::to_string(below(64));
    if (name == "Threads" && chance(80)) value = std::to_string(below(5));
    if (name == "OwnBook" || name == "Ponder") value = chance(50) ? "true" : Junk[below(int(std::size(Junk)))];
    switch (below(5)) {
      case 0: return "setoption name " + name;
      case 1: return "setoption name " + name + " value";
      // Leaves out the word "name", which the protocol requires.
      case 2: return "setoption " + value;
      default: return "setoption name " + name + " value " + value;
    }
  }
  if (r < 68) return UciWords[below(int(std::size(UciWords)))];
  if (r < 70) {
    queueEditLines();
    return "edit";
  }
  if (r < 72) return "uci";
  return garbage();
}

// Of 100 values of r, 12 give a setboard, 18 a move, 14 clocks, limits, ratings and pings, 33 a
// listed word, 3 an edit, 2 another "xboard", and the remaining 18 garbage.
std::string CommandFuzzer::xboardLine() {
  const int r = below(100);
  if (r < 12) return "setboard " + fen();
  if (r < 30) {
    std::string m = moveText();
    if (chance(40)) {
      // a legal first move of the game more often than not
      std::string legal = legalMoves(Fens[0], 1);
      // legalMoves puts a space after each move, so the text up to the first space is one move;
      // now and then it is the illegal text inserted there.
      if (!legal.empty()) m = legal.substr(0, legal.find(' '));
    }
    return chance(50) ? "usermove " + m : m;
  }
  if (r < 44) {
    switch (below(9)) {
      case 0: return "level " + number() + " " + number() + " " + number();
      // A whole game in 1 to 5 seconds: a draw of 2 gives "level 0 0:03 0".
      case 1: return "level 0 0:0" + std::to_string(1 + below(5)) + " 0";
      case 2: return "level 40 " + number() + ":" + number() + " " + number();
      case 3: return "st " + (chance(50) ? std::to_string(below(2)) : number());
      case 4: return "sd " + (chance(50) ? std::to_string(below(5)) : number());
      case 5: return "time " + (chance(50) ? std::to_string(below(500)) : number());
      case 6: return "otim " + number();
      case 7: return "rating " + number() + " " + number();
      // These tags are counted apart from the ones runFuzzSession uses for its syncs.
      default: return "ping " + std::to_string(pingTag_++);
    }
  }
  if (r < 77) return XboardWords[below(int(std::size(XboardWords)))];
  if (r < 80) {
    queueEditLines();
    return "edit";
  }
  if (r < 82) return "xboard";
  return garbage();
}

std::string CommandFuzzer::nextLine() {
  // Queued lines go first and unchanged, so that an edit sequence arrives in order; the carriage
  // return and the blanks below are added to new lines only.
  if (!queued_.empty()) {
    std::string line = queued_.front();
    queued_.pop_front();
    return line;
  }
  std::string line = protocol_ == FuzzProtocol::Uci ? uciLine() : xboardLine();
  if (chance(8)) line += "\r";
  if (chance(3)) line = "  " + line + "  ";
  return line;
}

namespace {

// For the report only: a line of 500 bytes shows its first 120 and then "...(500 bytes)". The
// bytes are read as unsigned, so those from 128 up are caught by the test against 126.
std::string shortened(const std::string& line) {
  std::string s;
  for (unsigned char c : line.size() > 120 ? line.substr(0, 120) : line)
    s += (c < 32 || c > 126) ? '~' : char(c);
  if (line.size() > 120) s += "...(" + std::to_string(line.size()) + " bytes)";
  return s;
}

// How many of the engine's last lines a failure shows (FUZZ_TAIL in the environment, else 40).
size_t tailLines() {
  // A FUZZ_TAIL that is not a positive number also gives 40.
  const char* v = std::getenv("FUZZ_TAIL");
  return v && std::atoi(v) > 0 ? size_t(std::atoi(v)) : 40;
}

std::string lastLines(const EngineProcess& p, size_t n) {
  const auto& t = p.transcript();
  std::string s;
  // With 100 lines and n = 40 it starts at 60. The sizes are unsigned, so a transcript shorter
  // than n must not be subtracted from.
  for (size_t i = t.size() > n ? t.size() - n : 0; i < t.size(); ++i) s += shortened(t[i]) + "\n";
  return s;
}

}  // namespace

FuzzOutcome runFuzzSession(const FuzzSettings& settings, const std::string& program) {
  FuzzOutcome out;
  // Waits up to 500 for a first line and 50 for each later one, then fills in the outcome. It is
  // defined before the process exists and so takes it as a parameter.
  auto fail = [&](const std::string& why, EngineProcess& p) {
    // What the engine wrote meanwhile, to see what it was doing.
    for (int i = 0; i < 2000 && p.readLine(i == 0 ? 500 : 50);) ++i;
    out.ok = false;
    out.failure = why;
    out.tail = lastLines(p, tailLines());
    const std::string errors = p.errorOutput();
    if (!errors.empty())
      out.tail += "--- error stream (end):\n" + errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0);
    return out;
  };
  EngineProcess p(program.empty() ? EngineProcess::defaultProgram() : program);
  CommandFuzzer fuzzer(settings.protocol, settings.seed);
  // The file has to be in place before start(), so that the engine can find it as it starts up.
  if (p.ok() && settings.optionsFile) {
    const std::string rc = fuzzer.optionsFile();
    for (size_t from = 0; from < rc.size();) {
      const size_t end = rc.find('\n', from);
      // Marked as file lines, because they are not part of out.raw, which holds just what goes to
      // the engine's input.
      out.sent.push_back("(tolvex.rc) " + shortened(rc.substr(from, end - from)));
      from = end == std::string::npos ? rc.size() : end + 1;
    }
    p.writeFile("tolvex.rc", rc);
  }
  // Returned directly and not through fail(), since there is no engine output to collect yet.
  if (!p.ok() || !p.start()) {
    out.ok = false;
    out.failure = "cannot start: " + p.error();
    return out;
  }
  const bool uci = settings.protocol == FuzzProtocol::Uci;
  // The line is recorded before it is written, so the record of a failure includes the line at
  // which the pipe closed.
  auto send = [&](const std::string& line) {
    out.sent.push_back(shortened(line));
    out.raw += line + "\n";
    return p.writeLine(line);
  };
  // The greeting must be answered before any fuzzing starts. The results of send are not looked at
  // here: a closed pipe shows up as the missing answer.
  if (uci) {
    send("uci");
    if (!p.readUntil("uciok", settings.answerMs).found) return fail("no uciok", p);
  } else {
    send("xboard");
    send("protover 2");
    if (!p.readUntil("feature done=1", settings.answerMs).found) return fail("no feature done=1", p);
  }
  int tag = 1;
  for (int b = 0; b < settings.batches; ++b) {
    for (int i = 0; i < settings.linesPerBatch; ++i) {
      if (!send(fuzzer.nextLine())) return fail("the input pipe closed (the program ended early)", p);
      // Take what the engine wrote so far, so that it never blocks on a full output pipe.
      while (p.readLine(0)) {
      }
    }
    // End any search, then the engine must answer.
    bool answered;
    if (uci) {
      send(".");  // ends an edit sequence, as after the xboard lines; nothing otherwise
      // Two: a go sent during a search is listed and runs after the first stop.
      send("stop");
      send("stop");
      send("isready");
      answered = p.readUntil("readyok", settings.answerMs).found;
    } else {
      send(".");     // ends edit mode (xboard itself would); outside it only a status request
      send("?");
      send("exit");  // leaves analyze mode, harmless otherwise
      send("force");
      // A new number for each sync, compared with the whole line: "pong 12" does not pass for
      // "pong 1", nor does the answer to an earlier sync.
      const std::string pong = "pong " + std::to_string(tag);
      send("ping " + std::to_string(tag++));
      answered = p.readUntil([&](const std::string& l) { return l == pong; }, settings.answerMs).found;
    }
    if (!answered) {
      // A short wait tells an engine that has died, and has a status to report, from one that
      // still runs but does not answer.
      const auto status = p.waitExit(200);
      return fail(status ? "the program ended early, status " + std::to_string(*status) : "no answer to the sync (hang?)",
                  p);
    }
  }
  if (settings.burstAtEnd) {
    // Written at once: whatever the lines start (deep searches, analysis, pondering), the
    // "quit" or the end of input behind them ends the program promptly. The "." closes an edit
    // sequence that the editor would otherwise go on reading.
    static const char* const Deep[] = {"sd 20", "go", "analyze", "hard", "go infinite", "go depth 40",
                                       "go ponder depth 30", "position startpos moves e2e4"};
    std::string burst;
    const int n = 2 + int(settings.seed % 9);
    for (int i = 0; i < n; ++i) {
      const std::string line = i % 3 == 1 ? std::string(Deep[(settings.seed + uint64_t(i)) % std::size(Deep)])
                                          : fuzzer.nextLine();
      // The burst does not go through send, so it must be recorded here and in out.raw below.
      out.sent.push_back(shortened(line));
      burst += line + "\n";
    }
    burst += ".\n";
    out.sent.push_back(".");
    if (!settings.endWithEof) {
      burst += "quit\n";
      out.sent.push_back("quit");
    }
    out.raw += burst;
    p.write(burst);
    // Without a quit in the burst, the closed input is what tells the engine to end.
    if (settings.endWithEof) p.closeStdin();
  } else if (settings.endWithEof) {
    // End of input in the middle of a search must act as quit.
    send(uci ? "go infinite" : "go");
    p.closeStdin();
  } else {
    // The quit follows the go at once, so it can arrive while the engine is still searching.
    send(uci ? "go depth 3" : "go");
    send("quit");
  }
  // Keep reading: an engine blocked on a full output pipe could never end.
  p.readUntil([](const std::string&) { return false; }, settings.burstAtEnd ? settings.endMs : settings.answerMs);
  // A burst gets the shorter wait here; its main limit is endMs in the read above.
  auto status = p.waitExit(settings.burstAtEnd ? 500 : 2000);
  if (!status) return fail("did not end after quit / end of input", p);  // the process dies with p
  if (*status != 0) return fail("exit status " + std::to_string(*status), p);
  // Looked for even after an exit status of 0, because the undefined behaviour sanitizer by
  // default prints its report and lets the program go on.
  if (p.errorOutput().find("runtime error:") != std::string::npos ||
      p.errorOutput().find("Sanitizer") != std::string::npos)
    return fail("sanitizer report", p);
  return out;
}
