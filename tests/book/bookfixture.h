// Shared pieces of the book tests: a scratch directory that the engine's files are looked up in,
// plain file reads and writes, a capture of what a standard stream receives, and boards after moves.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/tables.h"
#include "driver/options.h"
#include "tests/scratchdir.h"

inline void initBoardTables()
{
    static const bool done = [] {
        initBitboards();
        initAttackTables();
        return true;
    }();
    (void)done;
}

// A scratch directory in the program's place: while it lives, files "next to the program" are
// looked up in it.
class ProgramDir : public ScratchDir {
public:
    ProgramDir() : ScratchDir("tolvex-book-"), savedProgram_(programPath) { programPath = path() + "/tolvex"; }
    ~ProgramDir() { programPath = savedProgram_; }

private:
    std::string savedProgram_;
};

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Everything written on a standard stream (1 or 2) while it lives, at the descriptor level.
class StreamCapture {
public:
    explicit StreamCapture(int fd) : fd_(fd)
    {
        std::fflush(nullptr);
        file_ = std::tmpfile();
        saved_ = dup(fd_);
        dup2(fileno(file_), fd_);
    }
    ~StreamCapture() { restore(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // What was written so far; the stream stays captured.
    std::string text()
    {
        std::fflush(nullptr);
        std::string out;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out += char(c);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }

private:
    int fd_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// The board after coordinate moves from the initial position.
inline Board boardAfter(std::initializer_list<const char*> moves)
{
    Board b;
    for (const char* text : moves) {
        const Move m = legalMoveFromText(b, text);
        EXPECT_FALSE(m.isNull()) << text;
        if (m.isNull())
            break;
        b.doMove(m);
    }
    return b;
}

inline Move moveOn(const Board& position, const char* text)
{
    Board b(position);
    return legalMoveFromText(b, text);
}
