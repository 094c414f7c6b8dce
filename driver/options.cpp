// Reading the options file through the key table, and the range-checked run-time setters.
#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Kind { Flag, Integer, Scaled, Text };

// What a number beyond a key's range means: nothing (refused), or as much as the engine can use
// (held at that end: more threads than the pool holds, a larger table than it allows).
enum class Beyond { Refused, HeldAbove, HeldBothEnds };

// Field accessors for the key table.
using IntField = int& (*)(Options&);
using TextField = std::string& (*)(Options&);

struct KeyEntry {
    const char* key;
    Kind kind;
    IntField intField;
    TextField textField;
    int lo;
    int hi;
    Beyond beyond = Beyond::Refused;
};

constexpr int IntLo = INT32_MIN;
constexpr int IntHi = INT32_MAX;
// Search depths and plies: the search goes no deeper than this.
constexpr int MaxDepth = 64;
// Score thresholds in hundredths of a pawn: beyond any score (mate is 10000/64 pawns), and scaled
// by 64 (twice for the position-learning one) without overflow.
constexpr int ScoreHundredths = 100000;

#define INT_FIELD(expr) [](Options& o) -> int& { return o.expr; }
#define TEXT_FIELD(expr) [](Options& o) -> std::string& { return o.expr; }

// Matched in this order; the first match applies. Each number is held to what its use can take.
const KeyEntry keyTable[] = {
    {"log.enabled", Kind::Flag, INT_FIELD(log_enabled), nullptr, 0, 1},
    {"log.append", Kind::Flag, INT_FIELD(log_append), nullptr, 0, 1},
    {"log.pathName", Kind::Text, nullptr, TEXT_FIELD(log_pathName), 0, 0},
    {"store_games", Kind::Flag, INT_FIELD(store_games), nullptr, 0, 1},
    {"game_pathname", Kind::Text, nullptr, TEXT_FIELD(game_pathname), 0, 0},
    {"book.book_enabled", Kind::Flag, INT_FIELD(book.book_enabled), nullptr, 0, 1},
    // A weight term (100 - s) / 4 and a cut max * s * 4 / 500: far past 125 no move is chosen anyway.
    {"book.selectivity", Kind::Integer, INT_FIELD(book.selectivity), nullptr, -1000, 1000},
    // Only compared with 0.
    {"book.random", Kind::Integer, INT_FIELD(book.random), nullptr, IntLo, IntHi},
    {"learning.score_learning", Kind::Flag, INT_FIELD(learning.score_learning), nullptr, 0, 1},
    // The engine's moves since its last book move.
    {"learning.score_learning.horizon", Kind::Integer, INT_FIELD(learning.score_learning_horizon), nullptr, 0, 1000},
    {"learning.score_learning.threshold", Kind::Scaled, INT_FIELD(learning.score_learning_threshold), nullptr, -ScoreHundredths, ScoreHundredths},
    {"learning.score_learning.minDepth", Kind::Integer, INT_FIELD(learning.score_learning_minDepth), nullptr, 0, MaxDepth},
    {"learning.result_learning", Kind::Flag, INT_FIELD(learning.result_learning), nullptr, 0, 1},
    {"learning.position_learning", Kind::Flag, INT_FIELD(learning.position_learning), nullptr, 0, 1},
    {"learning.position_learning.threshold", Kind::Scaled, INT_FIELD(learning.position_learning_threshold), nullptr, -ScoreHundredths, ScoreHundredths},
    {"learning.position_learning.minDepth", Kind::Integer, INT_FIELD(learning.position_learning_minDepth), nullptr, 0, MaxDepth},
    // The root search multiplies the reduction by the depth unit.
    {"search.null_depth_reduction", Kind::Integer, INT_FIELD(search.null_depth_reduction), nullptr, 0, MaxDepth - 1},
    {"search.extensions.recapture", Kind::Flag, INT_FIELD(search.extensions_recapture), nullptr, 0, 1},
    {"search.extensions.check", Kind::Flag, INT_FIELD(search.extensions_check), nullptr, 0, 1},
    {"search.extensions.forced", Kind::Flag, INT_FIELD(search.extensions_forced), nullptr, 0, 1},
    {"search.extensions.pawn", Kind::Flag, INT_FIELD(search.extensions_pawn), nullptr, 0, 1},
    {"search.extensions.threat", Kind::Flag, INT_FIELD(search.extensions_threat), nullptr, 0, 1},
    {"search.late_move_reductions", Kind::Flag, INT_FIELD(search.late_move_reductions), nullptr, 0, 1},
    // Plies into the quiescence search (0: none); compared as 1 - n with the remaining depth.
    {"search.checks_in_qsearch", Kind::Integer, INT_FIELD(search.checks_in_qsearch), nullptr, 0, MaxDepth},
    {"search.can_resign", Kind::Flag, INT_FIELD(search.can_resign), nullptr, 0, 1},
    // Compared with scores in hundredths of a pawn.
    {"search.resign_threshold", Kind::Integer, INT_FIELD(search.resign_threshold), nullptr, -ScoreHundredths, ScoreHundredths},
    // Thousands of bytes; 0 or less turns the table off, and the largest is the UCI option's.
    {"search.hash_table_size", Kind::Integer, INT_FIELD(search.hash_table_size), nullptr, IntLo, MaxHashMegabytes * 1000,
     Beyond::HeldBothEnds},
    {"search.use_tablebases", Kind::Flag, INT_FIELD(search.use_tablebases), nullptr, 0, 1},
    // Turned into bytes (times 1,024) by the tablebase cache.
    {"search.tb_cache_size", Kind::Integer, INT_FIELD(search.tb_cache_size), nullptr, 0, INT32_MAX / 1024},
    {"search.tablebase_location", Kind::Text, nullptr, TEXT_FIELD(search.tablebase_location), 0, 0},
    // No thread at all means nothing; more than the pool's slots is as many as it holds.
    {"search.ncpus", Kind::Integer, INT_FIELD(search.ncpus), nullptr, 1, MaxSearchThreads, Beyond::HeldAbove},
};

#undef INT_FIELD
#undef TEXT_FIELD

constexpr int LineBufferSize = 256;  // lines of at most 255 characters

} // namespace

void parseBoolOption(const char* key, const char* value, int& field)
{
    if (std::strcmp(value, "true") == 0)
        field = 1;
    else if (std::strcmp(value, "false") == 0)
        field = 0;
    else
        std::fprintf(stderr, "warning: invalid value for option %s (expected 'true' or 'false')\n", key);
}

bool parseIntOption(const char* key, const char* value, int& field, int lo, int hi, bool holdAbove, bool holdBelow)
{
    const char* p = value;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(p, &end, 10);
    if (end == p) {
        std::fprintf(stderr, "warning: invalid value for option %s (expected integer)\n", key);
        return false;
    }
    if (n > hi && holdAbove)
        n = hi;
    else if (n < lo && holdBelow)
        n = lo;
    if (n < lo || n > hi) {
        std::fprintf(stderr, "warning: value out of range for option %s (expected %d to %d)\n", key, lo, hi);
        return false;
    }
    field = static_cast<int>(n);
    return true;
}

void setOption(Options& opts, const char* key, const char* value)
{
    for (const KeyEntry& e : keyTable) {
        if (std::strcmp(e.key, key) != 0)
            continue;
        switch (e.kind) {
        case Kind::Flag:
            parseBoolOption(key, value, e.intField(opts));
            break;
        case Kind::Integer:
            parseIntOption(key, value, e.intField(opts), e.lo, e.hi, e.beyond != Beyond::Refused,
                           e.beyond == Beyond::HeldBothEnds);
            break;
        case Kind::Scaled: {
            int n = 0;
            if (parseIntOption(key, value, n, e.lo, e.hi))
                e.intField(opts) = n * 64 / 100;
            break;
        }
        case Kind::Text:
            e.textField(opts) = value;
            break;
        }
        return;
    }
    std::fprintf(stderr, "warning: unrecognized option name: %s\n", key);
}

int parseOptionsFile(Options& opts, const char* path)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[LineBufferSize];
    for (;;) {
        int len = 0;
        bool tooLong = false;
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
            if (len < LineBufferSize - 1)
                line[len++] = static_cast<char>(c);
            else
                tooLong = true;
        }
        if (c == EOF && len == 0 && !tooLong)
            break;
        line[len] = '\0';
        if (tooLong) {
            // Handling a cut line could apply a wrong value; drop it whole.
            std::fprintf(stderr, "warning: line too long in options file, skipped\n");
        } else {
            if (len > 0 && line[len - 1] == '\r')
                line[--len] = '\0';
            char* p = line;
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            if (*p != '\0' && *p != '#' && *p != '=') {
                char* eq = std::strchr(p, '=');
                const char* value = "";
                if (eq) {
                    *eq = '\0';
                    char* v = eq + 1;
                    char* stop = v;
                    while (*stop && !std::isspace(static_cast<unsigned char>(*stop)))
                        ++stop;
                    *stop = '\0';
                    value = v;
                }
                setOption(opts, p, value);
            }
        }
        if (c == EOF)
            break;
    }
    std::fclose(f);
    return 0;
}

void readOptionsFile(const char* programFile)
{
    std::string path = derivePath(programFile ? programFile : "", "tolvex.rc");
    parseOptionsFile(options, path.c_str());
}

int64_t optionIntValue(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    constexpr int64_t Limit = INT64_C(1) << 40;  // far beyond any option range
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < Limit)
            n = n * 10 + (*p - '0');
        ++p;
    }
    if (n > Limit)
        n = Limit;
    return negative ? -n : n;
}

namespace {
int64_t clampTo(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

int setMultiPV(Options& opts, int64_t lines)
{
    opts.search.MultiPV = static_cast<int>(clampTo(lines, 1, MaxMultiPV));
    return opts.search.MultiPV;
}

int setSearchThreads(Options& opts, int64_t threads)
{
    opts.search.ncpus = static_cast<int>(clampTo(threads, 1, MaxSearchThreads));
    return opts.search.ncpus;
}

int setHashMegabytes(Options& opts, int64_t megabytes)
{
    int64_t size = clampTo(megabytes, MinHashMegabytes, MaxHashMegabytes) * 1000;
    opts.search.hash_table_size = static_cast<int>(size);
    return opts.search.hash_table_size;
}

int setTablebaseCache(Options& opts, int64_t value)
{
    int64_t size = clampTo(value, MinTablebaseCache, MaxTablebaseCache) * 1000;
    opts.search.tb_cache_size = static_cast<int>(size);
    return opts.search.tb_cache_size;
}
