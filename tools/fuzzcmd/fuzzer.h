// Random and adversarial command sessions against the engine: bad FENs, illegal
// and garbage moves, over-long lines, binary bytes, CR line ends, numbers at and
// beyond the ends of int, edit sequences at any moment, searches interrupted in
// every way, a hostile options file. After each batch of lines the engine must
// still answer ("isready" -> "readyok", "ping N" -> "pong N"), and at the end it
// must leave promptly with status 0, also when a burst of lines (searches among
// them) comes right before the "quit".
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

enum class FuzzProtocol { Uci, Xboard };

// Makes the lines; the same seed gives the same lines.
class CommandFuzzer {
 public:
  CommandFuzzer(FuzzProtocol protocol, uint64_t seed);
  // One line without its line end (it may hold CR, NUL or any byte).
  std::string nextLine();
  // An options file: known keys with any values, unknown keys, junk lines.
  std::string optionsFile();

 private:
  int below(int n) { return int(rng_() % uint64_t(n)); }
  bool chance(int percent) { return below(100) < percent; }
  std::string number();
  std::string fen();
  std::string moveText();
  std::string legalMoves(const std::string& fen, int count);
  std::string garbage();
  std::string uciLine();
  std::string xboardLine();
  // Queues the lines of an edit sequence (sometimes left without its ".").
  void queueEditLines();

  FuzzProtocol protocol_;
  std::mt19937_64 rng_;
  int pingTag_ = 100000;
  std::deque<std::string> queued_;  // lines that must follow the last one
};

struct FuzzSettings {
  FuzzProtocol protocol = FuzzProtocol::Uci;
  uint64_t seed = 1;
  int batches = 10;
  int linesPerBatch = 8;
  int answerMs = 15000;     // how long one sync may take (generous: never a speed test)
  bool endWithEof = false;  // end by closing the input instead of "quit"
  bool burstAtEnd = false;  // a burst of lines written at once right before the end
  bool optionsFile = false; // start with a hostile options file
  int endMs = 5000;         // how long the program may take to end after the last line
};

struct FuzzOutcome {
  bool ok = true;
  std::string failure;             // what went wrong
  std::vector<std::string> sent;   // every line sent, for the report (long lines shortened)
  std::string tail;                // the last lines the engine wrote
  std::string raw;                 // the whole input as sent, to replay by hand
};

// Runs one session with the program (absolute path; empty: the engine built
// next to the tests).
FuzzOutcome runFuzzSession(const FuzzSettings& settings, const std::string& program = "");
