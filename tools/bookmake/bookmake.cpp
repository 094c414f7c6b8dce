// bookmake: writes an opening book for the engine from a Polyglot book or from PGN games.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "board/tables.h"
#include "tools/bookmake/bookwriter.h"
#include "tools/bookmake/pgnbook.h"
#include "tools/args/args.h"
#include "tools/bookmake/polyglot.h"
#include "tools/toolfiles/toolfiles.h"

namespace {

const char* const Help =
    "usage: bookmake --polyglot IN.bin OUT [--max-ply N]\n"
    "       bookmake --pgn FILE... OUT [--max-ply N] [--min-games N]\n"
    "\n"
    "Writes an opening book for Tolvex; the engine reads it as book.bin next to the program.\n"
    "OUT is written under a temporary name beside it (through a link, beside the file it names) and\n"
    "renamed into place once whole; a device is written directly; OUT may not be an input.\n"
    "\n"
    "--polyglot IN.bin  converts a book in the Polyglot format, walking from the initial position\n"
    "    through the moves the book holds (--max-ply N: no deeper than N plies; default no limit).\n"
    "    Each Polyglot move becomes one entry:\n"
    "      count          = the Polyglot weight (exact up to 255, above that in units of 32,\n"
    "                       from 8,176 on in units of 256)\n"
    "      recommendation = 10, which makes the engine weigh the move by its share of the counts\n"
    "                       of its position; 0 for a Polyglot weight of 0 (never played)\n"
    "      score          = 0\n"
    "    With the default options a move then weighs min(100, 1.25 x share + 25), share being its\n"
    "    per cent of the position's total Polyglot weight (rounded down): the order of the weights\n"
    "    is Polyglot's, and a move under 1 per cent stays in the book with the weight 0.\n"
    "\n"
    "--pgn FILE...  tallies the moves of the games in the first N plies (--max-ply N, default 40).\n"
    "    Each move played in at least M games there (--min-games M, default 1) becomes one entry:\n"
    "      count          = the number of games that played it\n"
    "      recommendation = 10 (weighed by its share of the counts and by its score)\n"
    "      score          = 2 x the mover's result in per cent - 100, within -99..100 (all won 100,\n"
    "                       half the points 0); -100 (no score) when none of its games has a result\n"
    "    A game that cannot be read is reported with its number and left out.\n"
    "\n"
    "Learned fields start at zero. A book whose moves the engine never plays with its default options\n"
    "(no recommendation or no score, as from games without results) is written with a warning.\n"
    "The exit status is 0 when the book was written, 1 when it was not, 2 for bad arguments.\n"
    "\n"
    "Examples:\n"
    "  bookmake --polyglot /usr/share/games/gnuchess/book.bin book.bin --max-ply 16\n"
    "  bookmake --pgn games1.pgn games2.pgn book.bin --max-ply 30 --min-games 3\n";

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message)
{
    std::cerr << "bookmake: " << message << "\n";
    return 1;
}

int refuse(const std::string& message)
{
    std::cerr << "bookmake: " << message << " (see bookmake --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    std::string mode;
    int maxPly = -1, minGames = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (toolArgs::isHelp(argv[i]))
            return toolArgs::help(Help);
        if (a == "--polyglot" || a == "--pgn") {
            if (!mode.empty())
                return refuse("give either --polyglot or --pgn, once");
            mode = a;
        } else if (a == "--max-ply" || a == "--min-games") {
            long long v = 0;
            if (i + 1 >= argc || !toolArgs::readInteger(argv[i + 1], 0, 1000000, v))
                return refuse(a + " needs a number from 0 to 1000000");
            (a == "--max-ply" ? maxPly : minGames) = int(v);
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return refuse("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (mode.empty())
        return refuse("give --polyglot IN.bin OUT or --pgn FILE... OUT");
    if (files.size() < 2)
        return refuse(mode + " needs its input and then OUT");
    if (mode == "--polyglot" && files.size() != 2)
        return refuse("--polyglot reads one book: give IN.bin and OUT");
    const std::string out = files.back();
    files.pop_back();

    initBitboards();
    initAttackTables();
    BookWriter writer;
    if (mode == "--polyglot") {
        std::vector<PolyglotEntry> entries;
        std::string error, warning;
        if (!readPolyglotBook(files[0], entries, error, warning))
            return fail(error);
        if (!warning.empty())
            std::cerr << "bookmake: " << warning << "\n";
        PolyglotConversion run;
        run.maxPly = maxPly < 0 ? 0 : maxPly;
        convertPolyglot(entries, writer, run);
        std::cout << "positions " << run.positions << " moves " << run.moves << " skipped " << run.skipped << "\n";
    } else {
        PgnBookBuilder builder(maxPly < 0 ? 40 : maxPly, minGames);
        for (const std::string& f : files) {
            std::string text, error;
            if (!readInputFile(f, text, error))
                return fail(error);
            builder.addText(text, f, std::cerr);
        }
        builder.build(writer);
        std::cout << "games " << builder.gamesRead() << " skipped " << builder.gamesSkipped() << " positions "
                  << writer.positionCount() << " moves " << writer.entryCount() << "\n";
    }
    std::string error;
    BookLayout layout;
    if (!writer.plan(layout, error) || !writer.write(out, error, layout, files))
        return fail(error);
    if (writer.playableCount() == 0)
        std::cerr << "bookmake: warning: no move of " << out << " has both a recommendation and a score"
                  << (mode == "--pgn" ? " (none of its games has a result)" : "")
                  << ", so the engine plays none of them unless book.random is on\n";
    std::cout << "wrote " << out << ": " << layout.pageCount << " pages of " << layout.pageSize << " bytes, "
              << layout.indexSize << " index slots per page\n";
    return 0;
}
