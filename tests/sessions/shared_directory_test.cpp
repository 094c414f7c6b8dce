// Two engine processes started from one directory (a GUI playing the engine
// against itself, a match tool, a second start) share its game log: each
// one's lines all end up there, whole and readable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// Up to the answer of a ping: the engine has handled every line before it.
void sync(EngineProcess& e, int n)
{
    e.writeLine("ping " + std::to_string(n));
    ASSERT_TRUE(e.readUntil("pong " + std::to_string(n), Wait).found) << e.errorOutput();
}

} // namespace

// The second engine starts while the first one is in a game; both go on playing, with a search
// each, and end. The log holds both headers and every move line of both games, and no NUL byte.
TEST(SharedDirectory, TwoEnginesKeepEveryLineOfTheLog)
{
    struct Case {
        const char* why;
        const char* rc;  // the options file of the directory
    };
    const Case cases[] = {
        {"a fresh log at each start", ""},
        {"log.append=false", "log.append=false\n"},
        {"log.append=true", "log.append=true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EngineProcess first;
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(first.writeFile("tolvex.rc", c.rc));
        const bool append = std::string(c.rc).find("append=true") != std::string::npos;
        if (append) {
            ASSERT_TRUE(first.writeFile("tolvex.log", "an earlier run\n"));
        }
        ASSERT_TRUE(first.start());
        for (const char* l : {"xboard", "protover 2", "new", "force", "usermove e2e4", "usermove e7e5"})
            first.writeLine(l);
        sync(first, 1);

        // The same program file, so the same directory and the same log.
        EngineProcess second;
        ASSERT_TRUE(second.ok()) << second.error();
        ASSERT_TRUE(second.startProgram(first.path("tolvex"), {}, "", first.dir()));
        for (const char* l : {"xboard", "protover 2", "new", "force", "usermove d2d4", "usermove d7d5"})
            second.writeLine(l);
        sync(second, 1);

        for (const char* l : {"usermove g1f3", "usermove b8c6", "sd 3", "go"})
            first.writeLine(l);
        ASSERT_TRUE(first.readUntil("move ", Wait).found);
        for (const char* l : {"usermove c2c4", "sd 3", "go"})
            second.writeLine(l);
        ASSERT_TRUE(second.readUntil("move ", Wait).found);
        sync(first, 2);
        first.writeLine("quit");
        ASSERT_TRUE(first.waitExit(Wait).has_value());
        second.writeLine("force");
        second.writeLine("usermove a2a3");
        sync(second, 2);
        second.writeLine("quit");
        ASSERT_TRUE(second.waitExit(Wait).has_value());

        const std::string log = first.readFile("tolvex.log").value_or("");
        EXPECT_EQ(log.find('\0'), std::string::npos) << "NUL bytes in the log";
        const std::vector<std::string> lines = linesOf(log);
        int headers = 0;
        for (const std::string& l : lines)
            if (l == "Tolvex version 10.4 QX game log")
                ++headers;
        EXPECT_EQ(headers, 4) << log;  // each engine's start and its "new"
        for (const char* move : {"1. e4          ", "1. e5          ", "2. Nf3         ", "2. Nc6         ",
                                 "1. d4          ", "1. d5          ", "2. c4          ", "3. a3          "})
            EXPECT_TRUE(hasLine(lines, move)) << move << " is missing:\n" << log;
        // Each engine's own move has a line of its own, with the search's figures after the move.
        int searched = 0;
        for (const std::string& l : lines)
            if (l.find("\t00:00:") != std::string::npos && (l.rfind("3. ", 0) == 0 || l.rfind("2. ", 0) == 0))
                ++searched;
        EXPECT_EQ(searched, 2) << log;
        if (append) {
            EXPECT_EQ(lines.front(), "an earlier run") << log;
        }
    }
}

// One engine alone still starts a fresh log unless log.append says otherwise.
TEST(SharedDirectory, OneEngineAloneStartsAFreshLog)
{
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "log.append=true" : "log.append=false");
        EngineProcess e;
        ASSERT_TRUE(e.ok()) << e.error();
        ASSERT_TRUE(e.writeFile("tolvex.rc", append ? "log.append=true\n" : "log.append=false\n"));
        ASSERT_TRUE(e.writeFile("tolvex.log", "an earlier run\n"));
        ASSERT_TRUE(e.start());
        for (const char* l : {"xboard", "protover 2", "new", "force", "usermove e2e4"})
            e.writeLine(l);
        sync(e, 1);
        e.writeLine("quit");
        ASSERT_TRUE(e.waitExit(Wait).has_value());
        const std::vector<std::string> lines = linesOf(e.readFile("tolvex.log").value_or(""));
        EXPECT_EQ(hasLine(lines, "an earlier run"), append);
        EXPECT_TRUE(hasLine(lines, "1. e4          "));
    }
}
