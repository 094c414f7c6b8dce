// Sessions with a real book beside the program: the gnuchess book converted by the book maker,
// listed by "bk" and "hint", played at once in both protocols, switched off and on by "OwnBook";
// the book and position.bin changed under the running engine, and both used by a process that may
// not write them; and the book maker as a program.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "tests/sessions/xboard_session.h"
#include "tools/bookmake/bookwriter.h"
#include "tools/bookmake/polyglot.h"

namespace {

const char* const GnuchessBook = "/usr/share/games/gnuchess/book.bin";
constexpr int Quick = 3000;  // ms: a book move comes at once, a search here would take far longer

// The gnuchess book converted once for the whole run (its first plies are enough here).
const BookWriter* convertedBook()
{
    static BookWriter writer;
    static const bool done = [] {
        initBoardTablesOnce();
        std::vector<PolyglotEntry> entries;
        std::string error, warning;
        if (!readPolyglotBook(GnuchessBook, entries, error, warning))
            return false;
        PolyglotConversion run;
        run.maxPly = 8;
        convertPolyglot(entries, writer, run);
        return run.moves > 0;
    }();
    return done ? &writer : nullptr;
}

// The moves the Polyglot book holds for a position, in coordinates.
std::vector<std::string> polyglotMoves(const Board& b)
{
    std::vector<PolyglotEntry> entries;
    std::string error, warning;
    readPolyglotBook(GnuchessBook, entries, error, warning);
    std::vector<std::string> out;
    Board copy(b);
    for (const PolyglotEntry& e : entries) {
        if (e.key != polyglotKey(b))
            continue;
        char text[8];
        moveToCoordinates(polyglotMove(copy, e.move), text);
        out.push_back(text);
    }
    return out;
}

#define NEED_BOOK()                                                                          \
    if (!std::filesystem::exists(GnuchessBook))                                              \
        GTEST_SKIP() << GnuchessBook << " is missing (Debian package gnuchess-book)";        \
    ASSERT_NE(convertedBook(), nullptr)

bool putBook(EngineProcess& engine)
{
    std::string error;
    return convertedBook()->write(engine.path("book.bin"), error);
}

std::string coordinatesOf(const Board& b, const std::string& san)
{
    Board copy(b);
    const Move m = legalMoveFromText(copy, san.c_str());
    char text[8];
    moveToCoordinates(m, text);
    return m.isNull() ? "?" + san : std::string(text);
}

bool contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The engine with the converted book beside it (and `rc` as its options file, where given), started.
void startWithBook(EngineProcess& e, const char* rc = nullptr)
{
    ASSERT_TRUE(e.ok());
    ASSERT_TRUE(putBook(e));
    if (rc) {
        ASSERT_TRUE(e.writeFile("tolvex.rc", rc));
    }
    ASSERT_TRUE(e.start());
}

// The UCI position line, then "go" with ten minutes a side: the book's move comes at once, and the
// engine says it is one.
void expectBookMove(EngineProcess& e, const char* position, Lines& go)
{
    e.writeLine(position);
    e.writeLine("go wtime 600000 btime 600000");
    go = e.readUntil("bestmove", Quick);
    ASSERT_TRUE(go.found) << go.text();
    EXPECT_TRUE(go.hasPrefix("info string book moves: (")) << go.text();
}

// The moves "bk" lists for the start position, in coordinates (none: "No book moves ...").
std::set<std::string> bkListing(EngineProcess& e, int ping)
{
    e.writeLine("bk");
    e.writeLine("ping " + std::to_string(ping));
    Lines bk = e.readUntil("pong " + std::to_string(ping), Wait);
    EXPECT_TRUE(bk.found) << bk.text();
    std::set<std::string> listed;
    for (const std::string& l : bk.lines)
        if (!l.empty() && l[0] == '\t' && l.find("No book moves") == std::string::npos)
            listed.insert(coordinatesOf(Board(), l.substr(1)));
    return listed;
}

// A book of its own for the start position: 1.a3 and 1.h3, which the gnuchess book does not hold.
bool writeSmallBook(const std::string& path)
{
    initBoardTablesOnce();
    BookWriter writer;
    std::string error;
    Board start;
    for (const char* m : {"a2a3", "h2h3"})
        if (!writer.addMove(start, legalMoveFromText(start, m), 10, 4, 0, error))
            return false;
    return writer.write(path, error);
}

// Puts bytes into the file in place, as cp does: same file, new length.
void overwriteInPlace(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Ends the session: the engine exits cleanly, having said that it opened the changed file again.
void quitHavingReopened(EngineProcess& e, const std::string& file)
{
    e.writeLine("quit");
    EXPECT_EQ(e.waitExit(Wait), 0);
    EXPECT_NE(e.errorOutput().find("Warning: " + file + " changed while in use; opening it again"),
              std::string::npos)
        << e.errorOutput();
}

}  // namespace

// A user updates the book while a GUI has the engine loaded: copied over in place with a smaller
// book, cut to nothing, replaced by a rename. Each change is seen before the old view is touched.
TEST(BookSessions, ABookChangedUnderTheEngineIsOpenedAgainNotTouched)
{
    NEED_BOOK();
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startWithBook(e));
    ASSERT_TRUE(xboardHandshake(e).found);
    e.writeLine("new");
    const std::set<std::string> full = bkListing(e, 1);
    ASSERT_TRUE(full.count(polyglotMoves(Board()).front())) << full.size();

    ASSERT_TRUE(writeSmallBook(e.path("small.bin")));
    const std::string small = fileBytes(e.path("small.bin"));
    ASSERT_LT(small.size(), fileBytes(e.path("book.bin")).size());
    struct Step {
        const char* name;
        std::function<void()> change;
        std::set<std::string> listed;
    };
    const std::set<std::string> none;
    std::string error;
    const Step steps[] = {
        {"a smaller book copied over it", [&] { overwriteInPlace(e.path("book.bin"), small); }, {"a2a3", "h2h3"}},
        {"the whole book put in its place by a rename",
         [&] {
             ASSERT_TRUE(convertedBook()->write(e.path("new.bin"), error)) << error;
             std::filesystem::rename(e.path("new.bin"), e.path("book.bin"));
         },
         full},
        {"cut to nothing", [&] { std::filesystem::resize_file(e.path("book.bin"), 0); }, none},
        {"cut to its first bytes", [&] { overwriteInPlace(e.path("book.bin"), small.substr(0, 100)); }, none},
        {"the small book written again", [&] { overwriteInPlace(e.path("book.bin"), small); }, {"a2a3", "h2h3"}},
        {"removed", [&] { std::filesystem::remove(e.path("book.bin")); }, none},
        {"the small book back", [&] { overwriteInPlace(e.path("book.bin"), small); }, {"a2a3", "h2h3"}},
    };
    int ping = 2;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(bkListing(e, ping++), step.listed);
        ASSERT_TRUE(e.running());
    }
    // It plays from the book it has now.
    e.writeLine("new");
    e.writeLine("st 60");
    e.writeLine("go");
    Lines reply = e.readUntil("move ", Quick);
    ASSERT_TRUE(reply.found) << reply.text();
    EXPECT_TRUE(reply.last() == "move a2a3" || reply.last() == "move h2h3") << reply.last();
    quitHavingReopened(e, "book file book.bin");
}

// A user clears position learning (": > position.bin") between two searches and in the middle of
// an analysis: the engine goes on, and the file is made anew.
TEST(BookSessions, PositionBinEmptiedBetweenAndDuringSearchesIsNoCrash)
{
    EngineProcess e;
    ASSERT_TRUE(e.ok());
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(xboardHandshake(e).found);
    ASSERT_EQ(std::filesystem::file_size(e.path("position.bin")), 524300u);
    e.writeLine("new");
    e.writeLine("post");
    e.writeLine("sd 5");
    e.writeLine("go");
    ASSERT_TRUE(e.readUntil("move ", Wait).found);
    std::filesystem::resize_file(e.path("position.bin"), 0);
    e.writeLine("usermove e7e5");
    Lines second = e.readUntil("move ", Wait);
    ASSERT_TRUE(second.found) << second.text() << e.errorOutput();
    EXPECT_EQ(std::filesystem::file_size(e.path("position.bin")), 524300u);
    EXPECT_EQ(fileBytes(e.path("position.bin"))[0], 10);

    // Every table miss of the analysis probes the learning table; it is cut short at depth 3. The
    // pong comes from the running analysis after that, which goes on to the next input check.
    e.writeLine("analyze");
    ASSERT_TRUE(e.readUntil(
                     [](const std::string& l) {
                         std::istringstream in(l);
                         int depth = 0, score = 0;
                         return bool(in >> depth >> score) && depth == 3;
                     },
                     Wait)
                    .found);
    std::filesystem::resize_file(e.path("position.bin"), 0);
    e.writeLine("ping 1");
    Lines during = e.readUntil("pong 1", Wait);
    ASSERT_TRUE(during.found) << during.text() << e.errorOutput();
    e.writeLine("exit");
    e.writeLine("ping 2");
    ASSERT_TRUE(e.readUntil("pong 2", Wait).found) << e.errorOutput();
    // The next search finds the file emptied and makes it anew.
    e.writeLine("new");
    e.writeLine("go");
    ASSERT_TRUE(e.readUntil("move ", Wait).found);
    EXPECT_EQ(std::filesystem::file_size(e.path("position.bin")), 524300u);
    quitHavingReopened(e, "position.bin");
}

// After a system install the engine runs as a user who may not write its directory: it plays from
// the book and skips learning, with one line for each file. Run as root, the engine is started as
// "nobody" in a directory of root's; run as a user, the directory and its files are made read-only.
TEST(BookSessions, AReadOnlyBookIsPlayedFromWithoutLearning)
{
    NEED_BOOK();
    struct Case {
        const char* name;
        bool readOnly;
        bool learningFile;  // a position.bin is there before the start
    };
    for (const Case c : {Case{"writable", false, false}, Case{"read-only with position.bin", true, true},
                         Case{"read-only without position.bin", true, false}}) {
        SCOPED_TRACE(c.name);
        EngineProcess e;
        ASSERT_TRUE(e.ok());
        ASSERT_TRUE(putBook(e));
        std::string learned(524300, '\0');
        learned[0] = 10;
        if (c.learningFile) {
            ASSERT_TRUE(e.writeFile("position.bin", learned));
        }
        // The game and the log go where anyone may write.
        const std::string out = e.path("out");
        ASSERT_TRUE(std::filesystem::create_directory(out));
        ASSERT_EQ(chmod(out.c_str(), 0777), 0);
        ASSERT_TRUE(e.writeFile("tolvex.rc", "log.pathName=" + out + "/tolvex.log\ngame_pathname=" + out +
                                                 "/games.pgn\n"));
        const std::string before = fileBytes(e.path("book.bin"));
        const bool root = geteuid() == 0;
        if (c.readOnly) {
            for (const auto& f : std::filesystem::directory_iterator(e.dir())) {
                if (f.is_regular_file()) {
                    ASSERT_EQ(chmod(f.path().c_str(), f.path().filename() == "tolvex" ? 0555 : 0444), 0);
                }
            }
            ASSERT_EQ(chmod(e.dir().c_str(), root ? 0755 : 0555), 0);
        }
        if (c.readOnly && root) {
            ASSERT_TRUE(e.startProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                            e.path("tolvex")}));
        } else {
            ASSERT_TRUE(e.start());
        }
        Lines hello = xboardHandshake(e);
        ASSERT_TRUE(hello.found) << hello.text() << e.errorOutput();
        EXPECT_TRUE(contains(hello.lines, "Using book file book.bin")) << hello.text() << e.errorOutput();
        const std::vector<std::string> held = polyglotMoves(Board());
        e.writeLine("new");
        const std::set<std::string> listed = bkListing(e, 1);
        EXPECT_TRUE(listed.count(held.front())) << listed.size();
        e.writeLine("go");
        Lines reply = e.readUntil("move ", Quick);
        ASSERT_TRUE(reply.found) << reply.text();
        EXPECT_TRUE(contains(held, reply.last().substr(5))) << reply.last();
        // The game's result is learned into the entry of the book move, where the book may be written.
        e.writeLine("result 1-0 {White wins}");
        e.writeLine("quit");
        const std::optional<int> status = e.waitExit(Wait);
        EXPECT_EQ(status, 0) << e.errorOutput();
        const std::string err = e.errorOutput();
        EXPECT_EQ(fileBytes(e.path("book.bin")) != before, !c.readOnly);
        EXPECT_EQ(occurrences(err, "Warning: cannot write book.bin (" + e.path("book.bin") +
                                       ": Permission denied): playing from it without book learning\n"),
                  c.readOnly ? 1u : 0u)
            << err;
        const std::string learning = e.path("position.bin");
        EXPECT_EQ(occurrences(err, "Warning: cannot write position.bin (" + learning +
                                       ": Permission denied): using it without position learning\n"),
                  c.readOnly && c.learningFile ? 1u : 0u)
            << err;
        EXPECT_EQ(occurrences(err, "Warning: cannot create position.bin (" + learning +
                                       ": Permission denied): no position learning\n"),
                  c.readOnly && !c.learningFile ? 1u : 0u)
            << err;
        EXPECT_EQ(err.find("create failed"), std::string::npos) << err;
        EXPECT_EQ(std::filesystem::exists(learning), !c.readOnly || c.learningFile);
        if (c.learningFile) {
            EXPECT_EQ(fileBytes(learning), learned);
        }
        chmod(e.dir().c_str(), 0755);  // so that the scratch directory can be removed
    }
}

TEST(BookSessions, XboardListsPlaysAndHintsFromTheBook)
{
    NEED_BOOK();
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startWithBook(e));
    Lines hello = xboardHandshake(e);
    ASSERT_TRUE(hello.found) << hello.text();
    EXPECT_TRUE(contains(hello.lines, "Using book file book.bin")) << hello.text();

    const Board start;
    const std::vector<std::string> held = polyglotMoves(start);
    e.writeLine("bk");
    e.writeLine("ping 1");
    Lines bk = e.readUntil("pong 1", Wait);
    ASSERT_TRUE(bk.found) << bk.text();
    auto first = std::find(bk.lines.begin(), bk.lines.end(), " book moves:");
    ASSERT_NE(first, bk.lines.end()) << bk.text();
    std::vector<std::string> listed;
    for (auto it = first + 1; it != bk.lines.end() && !it->empty() && (*it)[0] == '\t'; ++it)
        listed.push_back(coordinatesOf(start, it->substr(1)));
    ASSERT_FALSE(listed.empty()) << bk.text();
    EXPECT_EQ(listed.front(), held.front());  // Polyglot's heaviest move leads
    for (const std::string& m : listed)
        EXPECT_TRUE(contains(held, m)) << m;

    e.writeLine("hint");
    Lines hint = e.readUntil("Book move", Wait);
    ASSERT_TRUE(hint.found) << hint.text();

    // A minute a move: a search would think for a long while, the book answers at once.
    e.writeLine("new");
    e.writeLine("st 60");
    e.writeLine("go");
    Lines reply = e.readUntil("move ", Quick);
    ASSERT_TRUE(reply.found) << reply.text();
    EXPECT_TRUE(contains(held, reply.last().substr(5))) << reply.last();
    e.writeLine("quit");
    EXPECT_TRUE(e.waitExit(Wait).has_value());
}

TEST(BookSessions, UciPlaysFromTheBookOnlyWhileOwnBookIsOn)
{
    NEED_BOOK();
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startWithBook(e));
    e.writeLine("uci");
    ASSERT_TRUE(e.readUntil("uciok", Wait).found);
    e.writeLine("isready");
    Lines ready = e.readUntil("readyok", Wait);
    EXPECT_TRUE(contains(ready.lines, "info string Using book file book.bin")) << ready.text();

    const std::vector<std::string> held = polyglotMoves(Board());
    Lines go;
    ASSERT_NO_FATAL_FAILURE(expectBookMove(e, "position startpos", go));
    EXPECT_TRUE(contains(held, go.last().substr(9, 4))) << go.last();

    // Off: the engine searches.
    e.writeLine("setoption name OwnBook value false");
    e.writeLine("position startpos");
    e.writeLine("go depth 2");
    Lines searched = e.readUntil("bestmove", Wait);
    ASSERT_TRUE(searched.found) << searched.text();
    EXPECT_FALSE(searched.hasPrefix("info string book moves")) << searched.text();
    EXPECT_TRUE(searched.hasPrefix("info depth 2")) << searched.text();

    // On again: the book is back.
    e.writeLine("setoption name OwnBook value true");
    Lines again;
    ASSERT_NO_FATAL_FAILURE(expectBookMove(e, "position startpos moves e2e4", again));
    e.writeLine("quit");
    EXPECT_TRUE(e.waitExit(Wait).has_value());
}

TEST(BookSessions, ABookSwitchedOnAfterTheStartIsOpenedThen)
{
    NEED_BOOK();
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startWithBook(e, "book.book_enabled=false\n"));
    e.writeLine("uci");
    e.writeLine("isready");
    Lines ready = e.readUntil("readyok", Wait);
    EXPECT_FALSE(contains(ready.lines, "info string Using book file book.bin")) << ready.text();
    e.writeLine("setoption name OwnBook value true");
    e.writeLine("isready");
    Lines opened = e.readUntil("readyok", Wait);
    EXPECT_TRUE(contains(opened.lines, "info string Using book file book.bin")) << opened.text();
    Lines go;
    ASSERT_NO_FATAL_FAILURE(expectBookMove(e, "position startpos", go));
    e.writeLine("quit");
    EXPECT_TRUE(e.waitExit(Wait).has_value());
}

TEST(BookSessions, AHintDuringAnAnalysisListsTheBookMoves)
{
    NEED_BOOK();
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startWithBook(e));
    ASSERT_TRUE(xboardHandshake(e).found);
    e.writeLine("new");
    e.writeLine("analyze");
    // The search's input check runs the hint while the analysis goes on.
    e.writeLine("hint");
    Lines hint = e.readUntil("Book move", Wait);
    ASSERT_TRUE(hint.found) << hint.text();
    const std::vector<std::string> held = polyglotMoves(Board());
    const std::string first = hint.last().substr(hint.last().find(':') + 2);
    EXPECT_TRUE(contains(held, coordinatesOf(Board(), first.substr(0, first.find(' '))))) << hint.last();
    e.writeLine("exit");
    e.writeLine("quit");
    EXPECT_TRUE(e.waitExit(Wait).has_value());
}

// Pondering asks the book for the engine's reply to the predicted move: when the book has one, no
// ponder search runs, and the predicted move, once played, is answered from the book at once.
TEST(BookSessions, PonderingAsksTheBookForTheReplyToThePredictedMove)
{
    initBoardTablesOnce();
    // Every position two plies after 1.e4 holds one book move for Black: the last of its legal
    // moves. 1.e4 and the positions one ply after it hold none, so the engine searches its first
    // reply and predicts White's next move.
    auto bookMoveAfter = [](Board b) {
        Move legal[MaxMoves];
        const int n = generateLegalMoves(b, legal);
        return n > 0 ? legal[n - 1] : NullMove;
    };
    const Board afterE4 = [] {
        Board b;
        b.doMove(legalMoveFromText(b, "e2e4"));
        return b;
    }();
    BookWriter writer;
    std::string error;
    Board board(afterE4);
    Move replies[MaxMoves];
    const int nReplies = generateLegalMoves(board, replies);
    for (int i = 0; i < nReplies; ++i) {
        Board one(afterE4);
        one.doMove(replies[i]);
        Move answers[MaxMoves];
        const int nAnswers = generateLegalMoves(one, answers);
        for (int j = 0; j < nAnswers; ++j) {
            Board two(one);
            two.doMove(answers[j]);
            ASSERT_TRUE(writer.addMove(two, bookMoveAfter(two), 10, 4, 0, error)) << error;
        }
    }
    EngineProcess e;
    ASSERT_TRUE(e.ok());
    ASSERT_TRUE(writer.write(e.path("book.bin"), error)) << error;
    ASSERT_TRUE(e.start({"-t"}));
    ASSERT_TRUE(xboardHandshake(e).found);
    e.writeLine("new");
    e.writeLine("hard");
    e.writeLine("level 40 1 0");
    e.writeLine("time 6000");
    e.writeLine("otim 6000");
    e.writeLine("usermove e2e4");
    Lines reply = e.readUntil("move ", Wait);
    ASSERT_TRUE(reply.found) << reply.text();
    Board game(afterE4);
    const Move engineMove = engineMoveOn(game, reply.last().substr(5));
    ASSERT_FALSE(engineMove.isNull()) << reply.last();
    game.doMove(engineMove);
    Lines pondered = e.readUntil(
        [](const std::string& l) { return l == "(debug) out of ponder()" || l == "(debug) starting to ponder"; },
        Wait);
    ASSERT_TRUE(pondered.found) << pondered.text();
    ASSERT_EQ(pondered.last(), "(debug) out of ponder()") << pondered.text();
    std::string predicted;
    for (const std::string& l : pondered.lines)
        if (startsWith(l, "(debug) predicted reply = ") && l.size() >= 31)
            predicted = l.substr(26, 2) + l.substr(29, 2);
    const Move guess = legalMoveFromText(game, predicted.c_str());
    ASSERT_FALSE(guess.isNull()) << pondered.text();
    game.doMove(guess);

    e.writeLine("usermove " + predicted);
    Lines answer = e.readUntil("move ", Quick);
    ASSERT_TRUE(answer.found) << answer.text();
    char expected[8];
    moveToCoordinates(bookMoveAfter(game), expected);
    EXPECT_EQ(answer.last(), std::string("move ") + expected) << answer.text();
    e.writeLine("quit");
    EXPECT_TRUE(e.waitExit(Wait).has_value());
}

TEST(BookMaker, ConvertsPgnGamesAndExplainsItsWeights)
{
    EngineProcess help(EngineProcess::defaultProgram().substr(0, EngineProcess::defaultProgram().rfind('/') + 1) +
                           "bookmake",
                       {});
    ASSERT_TRUE(help.ok()) << help.error();
    ASSERT_TRUE(help.start({"--help"}));
    std::string text;
    for (auto line = help.readLine(Wait); line; line = help.readLine(Wait))
        text += *line + "\n";
    EXPECT_EQ(help.waitExit(Wait), 0);
    EXPECT_NE(text.find("count          = the Polyglot weight"), std::string::npos) << text;
    EXPECT_NE(text.find("min(100, 1.25 x share + 25)"), std::string::npos) << text;

    EngineProcess make(EngineProcess::defaultProgram().substr(0, EngineProcess::defaultProgram().rfind('/') + 1) +
                           "bookmake",
                       {});
    ASSERT_TRUE(make.ok());
    ASSERT_TRUE(make.writeFile("games.pgn", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n1. e4 e5 2. Qxf7 0-1\n"));
    ASSERT_TRUE(make.start({"--pgn", "games.pgn", "out.bin", "--max-ply", "10"}));
    EXPECT_EQ(make.waitExit(Wait), 0);
    EXPECT_NE(make.errorOutput().find("game 2 (games.pgn): \"Qxf7\" is not a legal move at ply 3; skipped"),
              std::string::npos)
        << make.errorOutput();
    const std::optional<std::string> book = make.readFile("out.bin");
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ((*book)[0], 10);
}
