// One refereed game of the engine against itself (two processes), through UCI or xboard.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct Settings {
  bool uci = true;
  int games = 10;
  int ms = 2000;
  int inc = 50;
  uint64_t seed = 1;
  std::string engine;
  bool ponder = false;
  bool verbose = false;
  int threads = 1;
  int maxPlies = 300;
  int depth = 0;  // above 0: every move searched to this depth (UCI "go depth", xboard "sd"), clocks untouched
};

struct GameRecord {
  std::vector<std::string> faults;
  std::string result = "*";
  std::string reason;
  int minLeftMs[2] = {1 << 30, 1 << 30};  // [white, black]
  int plies = 0;
  int ponderHits = 0, ponderMisses = 0;  // UCI pondering
};

// Plays one game from a short random opening drawn from rng; faults are listed in the record.
GameRecord playGame(const Settings& set, std::mt19937_64& rng);
