// Settings: the engine's one settings record with its built-in defaults, its global, the
// limits of its run-time values and the program's path. Every layer reads `options` directly;
// the driver fills it from the options file and the protocols.
#pragma once

#include <string>

struct BookOptions {
    int selectivity = 0;
    int random = 0;
    int book_enabled = 1;
};

struct SearchOptions {
    int null_depth_reduction = 2;      // plies
    int extensions_check = 1;
    int extensions_pawn = 1;
    int extensions_recapture = 0;
    int extensions_threat = 1;
    int extensions_forced = 1;
    int late_move_reductions = 1;
    int checks_in_qsearch = 1;
    int hash_table_size = 8000;        // units of 1,000 bytes; <= 0 turns the table off
    int can_resign = 1;
    int resign_threshold = -500;       // hundredths of a pawn
    int use_tablebases = 1;
    int tb_cache_size = 1024;          // units of 1,024 bytes
    int MultiPV = 1;                   // no file key; set through setMultiPV
    std::string tablebase_location;    // empty: "TB" next to the program
    int ncpus = 1;
};

struct LearningOptions {
    int position_learning = 1;
    int position_learning_threshold = 21;  // engine units: 33 hundredths of a pawn, scaled as file values are
    int position_learning_minDepth = 7;
    int score_learning = 1;
    int score_learning_horizon = 5;
    int score_learning_threshold = 21;     // engine units: 33 hundredths of a pawn, scaled as file values are
    int score_learning_minDepth = 7;
    int result_learning = 1;
};

struct Options {
    BookOptions book;
    SearchOptions search;
    LearningOptions learning;
    int log_enabled = 1;
    int log_append = 0;
    int store_games = 1;
    std::string log_pathName;          // empty: "tolvex.log" next to the program
    std::string game_pathname;         // empty: "games.pgn" next to the program
};

extern Options options;

// Limits of the run-time settings (the UCI options advertise the same ranges).
constexpr int MaxMultiPV = 10;
constexpr int MaxSearchThreads = 16;
constexpr int MinHashMegabytes = 4;
constexpr int MaxHashMegabytes = 1000;
constexpr int MinTablebaseCache = 1;
constexpr int MaxTablebaseCache = 32;

// The program file name as given on the command line; set by the driver's start-up.
extern std::string programPath;

// `file` in the directory of the program file `program` (the directory the
// platform layer finds for it; the bare file name when none is found).
std::string derivePath(const std::string& program, const std::string& file);
// derivePath applied to programPath.
std::string pathInProgramDir(const std::string& file);

// Readers that bound what the fields hold, for users that must not see a wild value.
int multiPVLines(const Options& opts);      // 1..MaxMultiPV
int searchThreads(const Options& opts);     // 1..MaxSearchThreads
