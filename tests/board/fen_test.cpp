#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "helpers.h"

namespace {

struct Expect {
  const char* fen;
  int whiteCastle;
  int blackCastle;
  const char* enPassant;  // nullptr: none
};

}  // namespace

TEST(Fen, GoodPositions) {
  const Expect cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", CastleBoth, CastleBoth, nullptr},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", CastleBoth, CastleBoth, "e4"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", CastleNone, CastleNone, "d5"},
      {"4k3/8/8/3pPp2/8/8/8/4K3 w - f6", CastleNone, CastleNone, "f5"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", CastleNone, CastleNone, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", CastleQueenSideOnly, CastleKingSideOnly, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", CastleKingSideOnly, CastleQueenSideOnly, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R W KQkq -", CastleBoth, CastleBoth, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R   w   qkQK   -   trailing words", CastleBoth, CastleBoth, nullptr},
      // Rights whose king or rook is not at home are dropped.
      {"4k3/8/8/8/8/8/8/3K3R w K - 0 1", CastleNone, CastleNone, nullptr},
      {"r3k3/8/8/8/8/8/8/4K3 b kq - 0 1", CastleNone, CastleQueenSideOnly, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", CastleQueenSideOnly, CastleBoth, nullptr},
      // En-passant targets kept only behind a pawn that can just have made its double step.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", CastleNone, CastleNone, nullptr},    // wrong rank
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", CastleNone, CastleNone, nullptr},     // no pawn on d5
      {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", CastleNone, CastleNone, nullptr},     // nobody to take it
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", CastleNone, CastleNone, nullptr},  // target occupied
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", CastleNone, CastleNone, nullptr},  // start occupied
      {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", CastleNone, CastleNone, nullptr},    // own pawn
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", CastleNone, CastleNone, "d4"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 1", CastleNone, CastleNone, nullptr},
      // Rows not given stay empty; short rows leave the rest empty.
      {"k7/8/8/4K w - -", CastleNone, CastleNone, nullptr},
  };
  for (auto& c : cases) {
    Board b;
    b.doMove(findMove(b, "e2", "e4"));  // some history to be replaced
    ASSERT_TRUE(parseFen(b, c.fen)) << c.fen;
    EXPECT_EQ(b.castleStatus(White), c.whiteCastle) << c.fen;
    EXPECT_EQ(b.castleStatus(Black), c.blackCastle) << c.fen;
    EXPECT_EQ(b.enPassantSquare(), c.enPassant ? sq(c.enPassant) : InvalidSquare) << c.fen;
    EXPECT_EQ(b.halfMoveCounter, 0) << c.fen;
    EXPECT_EQ(b.checkState, CheckUnknown) << c.fen;
    EXPECT_EQ(derivedStateDifferences(b), "") << c.fen;
    EXPECT_EQ(b.keyCount(), 2) << c.fen;  // the initial position's code, then this one's
    EXPECT_EQ(b.keyAt(0), Board().hashCode()) << c.fen;
  }
}

TEST(Fen, SameCodeAsPlayedMoves) {
  Board played;
  played.doMove(findMove(played, "e2", "e4"));
  const Board read = boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(read.hashCode(), played.hashCode());
  EXPECT_EQ(boardDifferences(read, played, false), "");
  EXPECT_EQ(read.sideToMove(), Black);
  const Board start = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(start.hashCode(), Board().hashCode());
  EXPECT_EQ(boardDifferences(start, Board(), false), "");
}

TEST(Fen, BadPositionsLeaveTheBoardAsItWas) {
  const char* cases[] = {
      "",
      "   ",
      "4k3/8/8/8/8/8/8/8 w - - 0 1",             // no white king
      "8/8/8/8/8/8/8/4K3 w - - 0 1",             // no black king
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",          // two white kings
      "3kk3/8/8/8/8/8/8/4K3 w - - 0 1",          // two black kings
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",          // pawn on the last rank
      "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",          // pawn on the first rank
      "4k3/8/8/8/8/8/8/4K2r b - - 0 1",          // the side not to move is in check
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/3k4/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K2X w - - 0 1",          // bad letter
      "4k3/8/8/8/8/8/8/4K3K w - - 0 1",          // letter past h1
      "4k3/8/8/8/8/8/8/4K3 x - - 0 1",           // bad side
      "4k3/8/8/8/8/8/8/4K3",                     // nothing after the placement
      "4k3/8/8/8/8/8/8/4K3 w",                   // no castling field
      "4k3/8/8/8/8/8/8/4K3 w KX - 0 1",          // bad castling letter
      "r3k2r/8/8/8/8/8/8/R3K2R w KQkqK - 0 1",   // castling sum above 15
      "4k3/8/8/8/8/8/8/4K3 w -",                 // no en-passant field
      "4k3/8/8/8/8/8/8/4K3 w - 9 0 1",           // en passant not a letter
      "4k3/8/8/8/8/8/8/4K3 w - z3 0 1",          // not a square
      "4k3/8/8/8/8/8/8/4K3 w - e9 0 1",
      "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",   // nine pawns
      "qqqqkqqq/qqqqqqqq/qqqqqqqq/8/8/8/8/4K3 w - - 0 1",  // more men than a game can give
  };
  Board b;
  b.doMove(findMove(b, "e2", "e4"));
  b.doMove(findMove(b, "c7", "c5"));
  const Board before = b;
  for (const char* fen : cases) {
    EXPECT_FALSE(parseFen(b, fen)) << '"' << fen << '"';
    EXPECT_EQ(boardDifferences(b, before), "") << '"' << fen << '"';
  }
  EXPECT_FALSE(parseFen(b, nullptr));
  EXPECT_EQ(boardDifferences(b, before), "");
}

TEST(Fen, ReadFenFromStreams) {
  const Board before;
  {
    std::istringstream in("8/8/8/8/8/8/8/K6k w - -\n");
    Board b;
    EXPECT_TRUE(bool(readFen(in, b)));
    EXPECT_EQ(b.kingSquare(White), sq("a1"));
    EXPECT_EQ(b.kingSquare(Black), sq("h1"));
  }
  {
    // A last line without a newline is still read.
    std::istringstream in("8/8/8/8/8/8/8/K6k w - -");
    Board b;
    EXPECT_FALSE(readFen(in, b).fail());
    EXPECT_EQ(b.kingSquare(Black), sq("h1"));
  }
  {
    // Six fields: the text ends after the fourth blank; the rest of the line stays in the stream.
    std::istringstream in("4k3/8/8/8/8/8/8/4K3 w - - 12 40\n8/8/8/8/8/8/8/K6k b - -\n");
    Board b;
    EXPECT_TRUE(bool(readFen(in, b)));
    EXPECT_EQ(b.halfMoveCounter, 0);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "12 40");
    EXPECT_TRUE(bool(in >> b));
    EXPECT_EQ(b.sideToMove(), Black);
    EXPECT_EQ(b.kingSquare(White), sq("a1"));
    // At the end of the stream nothing more is read and the board stays.
    EXPECT_TRUE(readFen(in, b).fail());
    EXPECT_EQ(b.kingSquare(White), sq("a1"));
  }
  struct Bad { const char* text; } bad[] = {
      {""},
      {"\n"},
      {" 8/8/8/8/8/8/8/K6k w - -\n"},  // a leading blank counts as a field separator
      {"8/8/8/8/8/8/8/K6k w  - -\n"},
      {"8/8/8/8/8/8/8/K6k x - -\n"},
      {"8/8/8/8/8/8/8/K6K w - -\n"},
  };
  for (auto& c : bad) {
    std::istringstream in(c.text);
    Board b;
    EXPECT_TRUE(readFen(in, b).fail()) << '"' << c.text << '"';
    EXPECT_EQ(boardDifferences(b, before), "") << '"' << c.text << '"';
  }
  {
    // An over-long line: 127 characters are kept, the 128th ends the text.
    std::istringstream in(std::string(300, '8') + "\n");
    Board b;
    EXPECT_TRUE(readFen(in, b).fail());
    EXPECT_EQ(boardDifferences(b, before), "");
  }
  {
    std::istringstream in("8/8/8/8/8/8/8/K6k w - -\n");
    in.setstate(std::ios::failbit);
    Board b;
    readFen(in, b);
    EXPECT_EQ(boardDifferences(b, before), "");  // a failed stream is not read
  }
}

TEST(Fen, LoadFenKeepsOnlyTheLoadedCode) {
  std::istringstream in("4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 30\n");
  Board b;
  b.doMove(findMove(b, "e2", "e4"));
  EXPECT_TRUE(loadFen(in, b));
  EXPECT_EQ(b.keyCount(), 1);
  EXPECT_EQ(b.keyAt(0), b.hashCode());
  EXPECT_EQ(b.halfMoveCounter, 0);
  EXPECT_EQ(b.enPassantSquare(), sq("d5"));

  std::istringstream bad("4k3/8/8/8/8/8/8/4K3 q - -\n");
  Board c;
  c.doMove(findMove(c, "e2", "e4"));
  c.doMove(findMove(c, "g8", "f6"));
  const Board before = c;
  EXPECT_FALSE(loadFen(bad, c));
  EXPECT_EQ(boardDifferences(c, before), "");  // position and history kept

  std::istringstream last("8/8/8/8/8/8/8/K6k w - -");
  EXPECT_TRUE(loadFen(last, c));
  EXPECT_EQ(c.kingSquare(White), sq("a1"));
}
