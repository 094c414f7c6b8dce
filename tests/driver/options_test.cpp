#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "driver/options.h"

namespace {

// Writes the text to a scratch file, reads it as an options file and keeps
// what went to the error stream.
struct Parsed {
    Options opts;
    int result = 0;
    std::string errors;
};

std::string scratchPath(const char* tag)
{
    return "/tmp/tolvex_options_" + std::to_string(getpid()) + "_" + tag + ".rc";
}

Parsed parseText(const std::string& text, const Options& start = Options())
{
    std::string path = scratchPath("case");
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    Parsed p;
    p.opts = start;
    testing::internal::CaptureStderr();
    p.result = parseOptionsFile(p.opts, path.c_str());
    p.errors = testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
    return p;
}

const char* const Unrecognized = "warning: unrecognized option name: ";
const char* const BadFlag = "(expected 'true' or 'false')";
const char* const BadInt = "(expected integer)";
const char* const OutOfRange = "warning: value out of range for option ";

} // namespace

TEST(OptionsDefaults, BuiltInValues)
{
    Options o;
    EXPECT_EQ(o.book.selectivity, 0);
    EXPECT_EQ(o.book.random, 0);
    EXPECT_EQ(o.book.book_enabled, 1);

    EXPECT_EQ(o.search.null_depth_reduction, 2);
    EXPECT_EQ(o.search.extensions_check, 1);
    EXPECT_EQ(o.search.extensions_pawn, 1);
    EXPECT_EQ(o.search.extensions_recapture, 0);
    EXPECT_EQ(o.search.extensions_threat, 1);
    EXPECT_EQ(o.search.extensions_forced, 1);
    EXPECT_EQ(o.search.late_move_reductions, 1);
    EXPECT_EQ(o.search.checks_in_qsearch, 1);
    EXPECT_EQ(o.search.hash_table_size, 8000);
    EXPECT_EQ(o.search.can_resign, 1);
    EXPECT_EQ(o.search.resign_threshold, -500);
    EXPECT_EQ(o.search.use_tablebases, 1);
    EXPECT_EQ(o.search.tb_cache_size, 1024);
    EXPECT_EQ(o.search.MultiPV, 1);
    EXPECT_EQ(o.search.tablebase_location, "");
    EXPECT_EQ(o.search.ncpus, 1);

    EXPECT_EQ(o.learning.position_learning, 1);
    EXPECT_EQ(o.learning.position_learning_threshold, 21);  // 33 hundredths of a pawn, in engine units
    EXPECT_EQ(o.learning.position_learning_minDepth, 7);
    EXPECT_EQ(o.learning.score_learning, 1);
    EXPECT_EQ(o.learning.score_learning_horizon, 5);
    EXPECT_EQ(o.learning.score_learning_threshold, 21);
    EXPECT_EQ(o.learning.score_learning_minDepth, 7);
    EXPECT_EQ(o.learning.result_learning, 1);

    EXPECT_EQ(o.log_enabled, 1);
    EXPECT_EQ(o.log_append, 0);
    EXPECT_EQ(o.store_games, 1);
    EXPECT_EQ(o.log_pathName, "");
    EXPECT_EQ(o.game_pathname, "");
}

// Every key of the file reaches its own field.
TEST(OptionsFile, EveryKeyReachesItsField)
{
    struct KeyCase {
        const char* line;
        std::function<bool(const Options&)> holds;
    };
    const KeyCase cases[] = {
        {"log.enabled=false", [](const Options& o) { return o.log_enabled == 0; }},
        {"log.append=true", [](const Options& o) { return o.log_append == 1; }},
        {"log.pathName=/tmp/x.log", [](const Options& o) { return o.log_pathName == "/tmp/x.log"; }},
        {"store_games=false", [](const Options& o) { return o.store_games == 0; }},
        {"game_pathname=g.pgn", [](const Options& o) { return o.game_pathname == "g.pgn"; }},
        {"book.book_enabled=false", [](const Options& o) { return o.book.book_enabled == 0; }},
        {"book.selectivity=3", [](const Options& o) { return o.book.selectivity == 3; }},
        {"book.random=-4", [](const Options& o) { return o.book.random == -4; }},
        {"learning.score_learning=false", [](const Options& o) { return o.learning.score_learning == 0; }},
        {"learning.score_learning.horizon=9", [](const Options& o) { return o.learning.score_learning_horizon == 9; }},
        {"learning.score_learning.threshold=100", [](const Options& o) { return o.learning.score_learning_threshold == 64; }},
        {"learning.score_learning.minDepth=4", [](const Options& o) { return o.learning.score_learning_minDepth == 4; }},
        {"learning.result_learning=false", [](const Options& o) { return o.learning.result_learning == 0; }},
        {"learning.position_learning=false", [](const Options& o) { return o.learning.position_learning == 0; }},
        {"learning.position_learning.threshold=33", [](const Options& o) { return o.learning.position_learning_threshold == 21; }},
        {"learning.position_learning.minDepth=11", [](const Options& o) { return o.learning.position_learning_minDepth == 11; }},
        {"search.null_depth_reduction=3", [](const Options& o) { return o.search.null_depth_reduction == 3; }},
        {"search.extensions.recapture=true", [](const Options& o) { return o.search.extensions_recapture == 1; }},
        {"search.extensions.check=false", [](const Options& o) { return o.search.extensions_check == 0; }},
        {"search.extensions.forced=false", [](const Options& o) { return o.search.extensions_forced == 0; }},
        {"search.extensions.pawn=false", [](const Options& o) { return o.search.extensions_pawn == 0; }},
        {"search.extensions.threat=false", [](const Options& o) { return o.search.extensions_threat == 0; }},
        {"search.late_move_reductions=false", [](const Options& o) { return o.search.late_move_reductions == 0; }},
        {"search.checks_in_qsearch=2", [](const Options& o) { return o.search.checks_in_qsearch == 2; }},
        {"search.can_resign=false", [](const Options& o) { return o.search.can_resign == 0; }},
        {"search.resign_threshold=-300", [](const Options& o) { return o.search.resign_threshold == -300; }},
        {"search.hash_table_size=64000", [](const Options& o) { return o.search.hash_table_size == 64000; }},
        {"search.use_tablebases=false", [](const Options& o) { return o.search.use_tablebases == 0; }},
        {"search.tb_cache_size=2048", [](const Options& o) { return o.search.tb_cache_size == 2048; }},
        {"search.tablebase_location=/tb;/more", [](const Options& o) { return o.search.tablebase_location == "/tb;/more"; }},
        {"search.ncpus=4", [](const Options& o) { return o.search.ncpus == 4; }},
    };
    for (const KeyCase& c : cases) {
        Parsed p = parseText(std::string(c.line) + "\n");
        EXPECT_TRUE(c.holds(p.opts)) << c.line;
        EXPECT_EQ(p.errors, "") << c.line;
        EXPECT_EQ(p.result, 0);
    }
}

// How single lines are split into key and value, and what a bad value does.
TEST(OptionsFile, LineSyntaxAndValues)
{
    struct LineCase {
        const char* text;
        std::function<bool(const Options&)> holds;
        const char* errorPart;   // "" when nothing may be printed
    };
    const LineCase cases[] = {
        // Blanks before '=' belong to the key.
        {"log.enabled = false\n", [](const Options& o) { return o.log_enabled == 1; },
         "warning: unrecognized option name: log.enabled \n"},
        // A blank right after '=' gives an empty value.
        {"log.enabled= false\n", [](const Options& o) { return o.log_enabled == 1; }, BadFlag},
        // Only the first word of the value counts.
        {"search.hash_table_size=16000 # sixteen megabytes\n",
         [](const Options& o) { return o.search.hash_table_size == 16000; }, ""},
        {"search.hash_table_size=123abc\n", [](const Options& o) { return o.search.hash_table_size == 123; }, ""},
        {"search.hash_table_size=abc\n", [](const Options& o) { return o.search.hash_table_size == 8000; }, BadInt},
        {"search.hash_table_size=\n", [](const Options& o) { return o.search.hash_table_size == 8000; }, BadInt},
        {"log.append=True\n", [](const Options& o) { return o.log_append == 0; }, BadFlag},
        {"log.append=true#\n", [](const Options& o) { return o.log_append == 0; }, BadFlag},
        // A key without '=' has an empty value.
        {"log.append\n", [](const Options& o) { return o.log_append == 0; },
         "warning: invalid value for option log.append (expected 'true' or 'false')\n"},
        {"learning.score_learning.threshold=50\n",
         [](const Options& o) { return o.learning.score_learning_threshold == 32; }, ""},
        {"learning.score_learning.threshold=-33\n",
         [](const Options& o) { return o.learning.score_learning_threshold == -21; }, ""},
        {"learning.score_learning.threshold=x\n",
         [](const Options& o) { return o.learning.score_learning_threshold == 21; }, BadInt},
        {"   # a comment\n\n\t\n", [](const Options& o) { return o.log_enabled == 1; }, ""},
        {"=true\n", [](const Options& o) { return o.log_enabled == 1; }, ""},
        {"   store_games=false\n", [](const Options& o) { return o.store_games == 0; }, ""},
        {"search.ncpus=2\nsearch.ncpus=3\n", [](const Options& o) { return o.search.ncpus == 3; }, ""},
        {"no.such.key=1\n", [](const Options& o) { return o.search.ncpus == 1; }, Unrecognized},
        {"Log.enabled=false\n", [](const Options& o) { return o.log_enabled == 1; }, Unrecognized},
        // Files written on another system end their lines with "\r\n".
        {"search.ncpus=4\r\nstore_games=false\r\n",
         [](const Options& o) { return o.search.ncpus == 4 && o.store_games == 0; }, ""},
        // The last line needs no line end.
        {"search.ncpus=5", [](const Options& o) { return o.search.ncpus == 5; }, ""},
        // Numbers are range-checked; a value without meaning keeps the field, while more threads or
        // hash than the engine can use are as many as it can.
        {"search.ncpus=0\n", [](const Options& o) { return o.search.ncpus == 1; }, OutOfRange},
        {"search.ncpus=-3\n", [](const Options& o) { return o.search.ncpus == 1; }, OutOfRange},
        {"search.ncpus=17\n", [](const Options& o) { return o.search.ncpus == 16; }, ""},
        {"search.ncpus=32\n", [](const Options& o) { return o.search.ncpus == 16; }, ""},
        {"search.ncpus=99999999999999999999999\n", [](const Options& o) { return o.search.ncpus == 16; }, ""},
        {"search.ncpus=16\n", [](const Options& o) { return o.search.ncpus == 16; }, ""},
        {"search.hash_table_size=99999999999\n",
         [](const Options& o) { return o.search.hash_table_size == 1000000; }, ""},
        {"search.hash_table_size=-99999999999\n",
         [](const Options& o) { return o.search.hash_table_size == INT32_MIN; }, ""},
        {"search.hash_table_size=-1\n", [](const Options& o) { return o.search.hash_table_size == -1; }, ""},
        {"learning.position_learning.threshold=40000000\n",
         [](const Options& o) { return o.learning.position_learning_threshold == 21; }, OutOfRange},
        {"search.tb_cache_size=-5\n", [](const Options& o) { return o.search.tb_cache_size == 1024; }, OutOfRange},
    };
    for (const LineCase& c : cases) {
        Parsed p = parseText(c.text);
        EXPECT_TRUE(c.holds(p.opts)) << c.text;
        if (c.errorPart[0] == '\0') {
            EXPECT_EQ(p.errors, "") << c.text;
        } else {
            EXPECT_NE(p.errors.find(c.errorPart), std::string::npos) << c.text << " printed: " << p.errors;
        }
    }
}

// Each number is held to the range its use can take: the ends are stored, one past them is refused
// with a warning and leaves the field as it was (the first case overflowed in the quiescence search),
// except where a number beyond an end still means that end (threads, hash size): it is stored as it.
TEST(OptionsFile, EveryNumberIsHeldToItsRange)
{
    struct RangeCase {
        const char* key;
        long long lo, hi;
        std::function<int(const Options&)> field;
        bool scaled;
        bool heldAbove = false, heldBelow = false;
    };
    const RangeCase cases[] = {
        {"search.checks_in_qsearch", 0, 64, [](const Options& o) { return o.search.checks_in_qsearch; }, false},
        {"search.null_depth_reduction", 0, 63, [](const Options& o) { return o.search.null_depth_reduction; }, false},
        {"search.resign_threshold", -100000, 100000, [](const Options& o) { return o.search.resign_threshold; }, false},
        {"search.hash_table_size", INT32_MIN, 1000000, [](const Options& o) { return o.search.hash_table_size; }, false,
         true, true},
        {"search.tb_cache_size", 0, INT32_MAX / 1024, [](const Options& o) { return o.search.tb_cache_size; }, false},
        {"search.ncpus", 1, 16, [](const Options& o) { return o.search.ncpus; }, false, true},
        {"book.selectivity", -1000, 1000, [](const Options& o) { return o.book.selectivity; }, false},
        {"book.random", INT32_MIN, INT32_MAX, [](const Options& o) { return o.book.random; }, false},
        {"learning.score_learning.horizon", 0, 1000,
         [](const Options& o) { return o.learning.score_learning_horizon; }, false},
        {"learning.score_learning.minDepth", 0, 64,
         [](const Options& o) { return o.learning.score_learning_minDepth; }, false},
        {"learning.position_learning.minDepth", 0, 64,
         [](const Options& o) { return o.learning.position_learning_minDepth; }, false},
        {"learning.score_learning.threshold", -100000, 100000,
         [](const Options& o) { return o.learning.score_learning_threshold; }, true},
        {"learning.position_learning.threshold", -100000, 100000,
         [](const Options& o) { return o.learning.position_learning_threshold; }, true},
    };
    const Options defaults;
    for (const RangeCase& c : cases) {
        const std::string key = c.key;
        for (long long v : {c.lo, c.hi}) {
            Parsed p = parseText(key + "=" + std::to_string(v) + "\n");
            EXPECT_EQ(c.field(p.opts), c.scaled ? int(v * 64 / 100) : int(v)) << key << "=" << v;
            EXPECT_EQ(p.errors, "") << key << "=" << v;
        }
        for (long long v : {c.lo - 1, c.hi + 1, -2147483648LL, 2147483647LL}) {
            if (v >= c.lo && v <= c.hi)
                continue;
            Parsed p = parseText(key + "=" + std::to_string(v) + "\n");
            if ((v > c.hi && c.heldAbove) || (v < c.lo && c.heldBelow)) {
                EXPECT_EQ(c.field(p.opts), int(v > c.hi ? c.hi : c.lo)) << key << "=" << v;
                EXPECT_EQ(p.errors, "") << key << "=" << v;
                continue;
            }
            EXPECT_EQ(c.field(p.opts), c.field(defaults)) << key << "=" << v;
            EXPECT_NE(p.errors.find(OutOfRange), std::string::npos) << key << "=" << v << " printed: " << p.errors;
        }
    }
}

TEST(OptionsFile, EmptyStringValueRestoresTheDefaultPath)
{
    Options start;
    start.log_pathName = "/somewhere/else.log";
    Parsed p = parseText("log.pathName=\n", start);
    EXPECT_EQ(p.opts.log_pathName, "");
    EXPECT_EQ(p.errors, "");
}

TEST(OptionsFile, OverLongLineIsSkippedAndLaterLinesStillRead)
{
    // The long line would set the value if any part of it were applied.
    std::string text = "search.ncpus=2\n";
    text += "search.hash_table_size=4000" + std::string(300, '0') + "\n";
    text += "store_games=false\n";
    Parsed p = parseText(text);
    EXPECT_EQ(p.opts.search.ncpus, 2);
    EXPECT_EQ(p.opts.search.hash_table_size, 8000);
    EXPECT_EQ(p.opts.store_games, 0);
    EXPECT_NE(p.errors.find("warning: line too long in options file"), std::string::npos) << p.errors;
}

TEST(OptionsFile, LineLengthBoundary)
{
    // 255 characters fit the line buffer; 256 do not.
    const std::string key = "game_pathname=";
    std::string fits = key + std::string(255 - key.size(), 'x');
    Parsed a = parseText(fits + "\n");
    EXPECT_EQ(a.opts.game_pathname.size(), 255 - key.size());
    EXPECT_EQ(a.errors, "");

    std::string tooLong = key + std::string(256 - key.size(), 'y');
    Parsed b = parseText(tooLong + "\nsearch.ncpus=3\n");
    EXPECT_EQ(b.opts.game_pathname, "");
    EXPECT_EQ(b.opts.search.ncpus, 3);
    EXPECT_NE(b.errors.find("too long"), std::string::npos);
}

TEST(OptionsFile, MissingFileKeepsDefaultsSilently)
{
    Options o;
    o.search.ncpus = 7;
    testing::internal::CaptureStderr();
    int r = parseOptionsFile(o, "/nonexistent-dir/tolvex.rc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(o.search.ncpus, 7);
    EXPECT_EQ(o.search.hash_table_size, 8000);
}

TEST(OptionsSetters, RangeCheckedRunTimeValues)
{
    struct Case {
        const char* what;
        std::function<int(Options&)> apply;
        std::function<int(const Options&)> field;
        int expected;
    };
    const Case cases[] = {
        {"MultiPV 0", [](Options& o) { return setMultiPV(o, 0); }, [](const Options& o) { return o.search.MultiPV; }, 1},
        {"MultiPV 3", [](Options& o) { return setMultiPV(o, 3); }, [](const Options& o) { return o.search.MultiPV; }, 3},
        {"MultiPV 11", [](Options& o) { return setMultiPV(o, 11); }, [](const Options& o) { return o.search.MultiPV; }, 10},
        {"MultiPV -5", [](Options& o) { return setMultiPV(o, -5); }, [](const Options& o) { return o.search.MultiPV; }, 1},
        {"Threads 0", [](Options& o) { return setSearchThreads(o, 0); }, [](const Options& o) { return o.search.ncpus; }, 1},
        {"Threads 8", [](Options& o) { return setSearchThreads(o, 8); }, [](const Options& o) { return o.search.ncpus; }, 8},
        {"Threads 32", [](Options& o) { return setSearchThreads(o, 32); }, [](const Options& o) { return o.search.ncpus; }, 16},
        {"Hash 8", [](Options& o) { return setHashMegabytes(o, 8); }, [](const Options& o) { return o.search.hash_table_size; }, 8000},
        {"Hash 1000", [](Options& o) { return setHashMegabytes(o, 1000); }, [](const Options& o) { return o.search.hash_table_size; }, 1000000},
        {"Hash 1", [](Options& o) { return setHashMegabytes(o, 1); }, [](const Options& o) { return o.search.hash_table_size; }, 4000},
        // 5,000,000 MB times 1000 does not fit 32 bits.
        {"Hash 5000000", [](Options& o) { return setHashMegabytes(o, 5000000); }, [](const Options& o) { return o.search.hash_table_size; }, 1000000},
        {"NalimovCache 4", [](Options& o) { return setTablebaseCache(o, 4); }, [](const Options& o) { return o.search.tb_cache_size; }, 4000},
        {"NalimovCache 0", [](Options& o) { return setTablebaseCache(o, 0); }, [](const Options& o) { return o.search.tb_cache_size; }, 1000},
        {"NalimovCache 99", [](Options& o) { return setTablebaseCache(o, 99); }, [](const Options& o) { return o.search.tb_cache_size; }, 32000},
    };
    for (const Case& c : cases) {
        Options o;
        EXPECT_EQ(c.apply(o), c.expected) << c.what;
        EXPECT_EQ(c.field(o), c.expected) << c.what;
    }
}

TEST(OptionsSetters, BoundedReaders)
{
    Options o;
    o.search.MultiPV = 0;
    o.search.ncpus = 99;
    EXPECT_EQ(multiPVLines(o), 1);
    EXPECT_EQ(searchThreads(o), 16);
    o.search.MultiPV = 40;
    o.search.ncpus = -3;
    EXPECT_EQ(multiPVLines(o), 10);
    EXPECT_EQ(searchThreads(o), 1);
}

TEST(OptionsSetters, OptionValueText)
{
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"64", 64}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-7", -7}, {"+9", 9}, {" 5", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(optionIntValue(c.text), c.value) << c.text;
    // Far too many digits saturate instead of overflowing; the setters then clamp.
    int64_t huge = optionIntValue("99999999999999999999999999");
    EXPECT_GT(huge, INT64_C(1) << 32);
    Options o;
    EXPECT_EQ(setHashMegabytes(o, huge), 1000000);
    EXPECT_EQ(setHashMegabytes(o, optionIntValue("-99999999999999999999999")), 4000);
}

TEST(OptionsPaths, FilesBesideTheProgram)
{
    EXPECT_EQ(derivePath("/opt/engine/tolvex", "tolvex.rc"), "/opt/engine/tolvex.rc");
    EXPECT_EQ(derivePath("./tolvex", "book.bin"), "./book.bin");
    std::string saved = programPath;
    programPath = "/srv/chess/bin/tolvex";
    EXPECT_EQ(pathInProgramDir("kpk-w.bit"), "/srv/chess/bin/kpk-w.bit");
    programPath = saved;
}

TEST(OptionsPaths, ReadOptionsFileLooksBesideTheProgram)
{
    std::string dir = "/tmp/tolvex_rc_dir_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    {
        std::ofstream out(dir + "/tolvex.rc");
        out << "search.checks_in_qsearch=3\n";
    }
    Options saved = options;
    readOptionsFile((dir + "/tolvex").c_str());
    EXPECT_EQ(options.search.checks_in_qsearch, 3);
    options = saved;
    std::remove((dir + "/tolvex.rc").c_str());
    rmdir(dir.c_str());
}
