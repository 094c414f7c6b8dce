// The engine's one settings record, its built-in defaults and the options file
// "tolvex.rc" (key=value lines). Every layer reads the global `options` directly.
#pragma once

#include <cstdint>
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

// Reads "tolvex.rc" next to the program file into `options`.
void readOptionsFile(const char* programFile);
// Reads an options file into `opts`: -1 when it cannot be opened, else 0.
int parseOptionsFile(Options& opts, const char* path);
// Applies one key and value; unknown keys and bad values warn on the error stream.
void setOption(Options& opts, const char* key, const char* value);
// "true" -> 1, "false" -> 0, anything else warns and leaves `field` unchanged.
void parseBoolOption(const char* key, const char* value, int& field);
// A decimal integer (trailing text after the digits ignored) within [lo, hi];
// anything else warns and leaves `field` unchanged, except that a number beyond an
// end is stored as that end where holdAbove / holdBelow say so. Returns true when stored.
bool parseIntOption(const char* key, const char* value, int& field,
                    int lo = INT32_MIN, int hi = INT32_MAX, bool holdAbove = false, bool holdBelow = false);

// Reads the leading integer of a protocol option value: optional sign and digits,
// anything else gives 0; saturates instead of overflowing.
int64_t optionIntValue(const char* text);

// Range-checked setters for the run-time options; each returns the value stored.
int setMultiPV(Options& opts, int64_t lines);          // held to 1..MaxMultiPV
int setSearchThreads(Options& opts, int64_t threads);  // held to 1..MaxSearchThreads
// Hash in megabytes, held to MinHashMegabytes..MaxHashMegabytes, stored as
// thousands of bytes (computed in 64 bits).
int setHashMegabytes(Options& opts, int64_t megabytes);
// NalimovCache value, held to 1..MaxTablebaseCache, stored times 1000.
int setTablebaseCache(Options& opts, int64_t value);

// Readers that bound what the fields hold, for users that must not see a wild value.
int multiPVLines(const Options& opts);      // 1..MaxMultiPV
int searchThreads(const Options& opts);     // 1..MaxSearchThreads
