// Reading and writing moves and scores.
#include <gtest/gtest.h>

#include <sstream>

#include "board/notation.h"
#include "movegen_helpers.h"

namespace {

Move fromSquares(Board& b, const char* text, PieceType promotion = NoPieceType) {
  return createMove(b, squareFromText(text), squareFromText(text + 2), promotion);
}

std::string san(Board& b, Move m) {
  char text[8];
  moveToSan(b, m, text);
  return text;
}

}  // namespace

TEST(Notation, SquaresAndLetters) {
  struct {
    const char* text;
    Square sq;
  } squares[] = {{"a8", 0}, {"h8", 7}, {"a1", 56}, {"h1", 63}, {"e4", 36}, {"i1", InvalidSquare},
                 {"a9", InvalidSquare}, {"A1", InvalidSquare}, {"a", InvalidSquare}, {"", InvalidSquare}};
  for (const auto& c : squares) EXPECT_EQ(squareFromText(c.text), c.sq) << c.text;
  EXPECT_EQ(fileChar(36), 'e');
  EXPECT_EQ(rankChar(36), '4');
  const char* letters = "?PNBRQK?";
  for (int t = 0; t < 8; ++t) EXPECT_EQ(pieceTypeChar(t), letters[t]);
  struct {
    char c;
    PieceType t;
  } types[] = {{'P', Pawn}, {'N', Knight}, {'B', Bishop}, {'R', Rook}, {'Q', Queen}, {'K', King},
               {'?', 0},    {'x', NoPieceType}, {'p', NoPieceType}, {'\0', NoPieceType}};
  for (const auto& c : types) EXPECT_EQ(pieceTypeFromChar(c.c), c.t) << int(c.c);
}

TEST(Notation, CreateMoveNeverCorruptsTheBoard) {
  struct Case {
    const char* fen;
    const char* squares;
    PieceType promotion;
    bool valid;
    int kind;
  } cases[] = {
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", Queen, true, PromotionMove},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", Knight, true, PromotionMove},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", NoPieceType, false, 0},   // no promotion letter
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", King, false, 0},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", Pawn, false, 0},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", 0, false, 0},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", NoPieceType, true, EnPassantMove},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "e5d6", NoPieceType, false, 0},  // fake ep
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "e5f6", NoPieceType, false, 0},
      {StartFen, "e2e4", NoPieceType, true, NormalMove},
      {StartFen, "e2e4", Queen, false, 0},    // a letter on a move that is no promotion
      {StartFen, "e3e4", NoPieceType, false, 0},  // empty start
      {StartFen, "e7e5", NoPieceType, false, 0},  // the other side's man
      {StartFen, "d1d2", NoPieceType, false, 0},  // onto an own man
      {StartFen, "e9e4", NoPieceType, false, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", NoPieceType, true, KingSideCastle},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", NoPieceType, true, QueenSideCastle},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", NoPieceType, false, 0},  // right gone
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", "e1g1", NoPieceType, false, 0},
      {"r3k2r/8/8/8/8/8/8/R2K3R w kq - 0 1", "d1f1", NoPieceType, false, 0},   // two squares off home
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", NoPieceType, true, QueenSideCastle},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    const Move m = fromSquares(b, c.squares, c.promotion);
    EXPECT_EQ(!m.isNull(), c.valid) << c.fen << " " << c.squares;
    if (!c.valid || m.isNull()) continue;
    EXPECT_EQ(m.kind(), c.kind) << c.squares;
    if (m.kind() == EnPassantMove) {
      EXPECT_EQ(m.captured(), Pawn);
    }
    if (m.isCastle()) {
      EXPECT_EQ(m, castleMoves[b.side][m.kind() == KingSideCastle ? 0 : 1]);
    }
  }
}

TEST(Notation, CastleOrSquares) {
  Board b = boardFromFen("r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq - 0 1");
  EXPECT_EQ(castleOrSquaresToMove(b, "O-O", White), castleMoves[White][0]);
  EXPECT_EQ(castleOrSquaresToMove(b, "O-O-O", White), castleMoves[White][1]);
  EXPECT_TRUE(castleOrSquaresToMove(b, "O-O", Black).isNull());  // not Black's turn
  EXPECT_TRUE(castleOrSquaresToMove(b, "o-o", White).isNull());  // exact text only
  EXPECT_EQ(coords(castleOrSquaresToMove(b, " e2-e4", White)), "e2e4");
  EXPECT_EQ(coords(castleOrSquaresToMove(b, "e2e3", White)), "e2e3");
  EXPECT_EQ(coords(castleOrSquaresToMove(b, "a1xa8", White)), "a1a8");
  EXPECT_TRUE(castleOrSquaresToMove(b, "e2", White).isNull());

  b = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1");
  EXPECT_TRUE(castleOrSquaresToMove(b, "O-O", White).isNull());     // no right
  b = boardFromFen("r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1");
  EXPECT_TRUE(castleOrSquaresToMove(b, "O-O", White).isNull());     // g1 taken
  b = boardFromFen("r3k2r/8/8/8/8/8/5p2/R3K2R w KQkq - 0 1");
  EXPECT_TRUE(castleOrSquaresToMove(b, "O-O", White).isNull());     // in check
  b = boardFromFen("r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1");
  EXPECT_TRUE(castleOrSquaresToMove(b, "O-O", White).isNull());     // g1 attacked

  b = boardFromFen("8/4P3/8/8/8/8/8/k6K w - - 0 1");
  EXPECT_EQ(coords(castleOrSquaresToMove(b, "e7e8=Q", White)), "e7e8q");
  EXPECT_TRUE(castleOrSquaresToMove(b, "e7e8=K", White).isNull());
  EXPECT_TRUE(castleOrSquaresToMove(b, "e7e8", White).isNull());
}

TEST(Notation, SanReading) {
  struct Case {
    const char* fen;
    const char* text;
    const char* expected;  // coordinates, or "" for NullMove
  } cases[] = {
      // Castling texts.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0", "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "o-o", "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O+", "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0#", "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O-O", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "OO", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O ", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", ""},  // no rights
      // Disambiguation, with and without a pin.
      {"1n5k/8/5n2/8/8/8/8/4K3 b - - 0 1", "Nbd7", "b8d7"},
      {"1n5k/8/5n2/8/8/8/8/4K3 b - - 0 1", "Nfd7", "f6d7"},
      {"1n5k/8/5n2/8/8/8/8/4K3 b - - 0 1", "Nd7", ""},
      {"1n5k/8/5n2/4B3/8/8/8/4K3 b - - 0 1", "Nd7", "b8d7"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R1a3", "a1a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R5a3", "a5a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "Ra3", ""},
      // Pawns.
      {StartFen, "e4", "e2e4"},
      {StartFen, "e3", "e2e3"},
      {StartFen, "e5", ""},
      {StartFen, "Pe4", "e2e4"},
      {StartFen, "e2-e4", "e2e4"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "exd6", "e5d6"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "ed6", "e5d6"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "exd6", ""},  // no ep
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e4", ""},
      {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", "e5", ""},   // a push cannot take
      // Promotions.
      {"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", ""},  // the square ahead is taken
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8=Q", "e7e8q"},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8N", "e7e8n"},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8=K", ""},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8=P", ""},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8=", ""},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8", ""},       // no letter: no move
      {"3n4/4P3/8/8/8/8/8/k6K w - - 0 1", "exd8=R+", "e7d8r"},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "Rh8=Q", ""},   // only pawns promote
      // Long forms name the piece and its square, and the side must own it.
      {StartFen, "Ng1-f3", "g1f3"},
      {StartFen, "Ng1xf3", "g1f3"},
      {StartFen, "Bg1-f3", ""},
      {StartFen, "Ng8-f6", ""},
      {StartFen, "e7-e5", ""},
      {StartFen, "N-f3", "g1f3"},
      {StartFen, "Nf3", "g1f3"},
      {StartFen, "Nf6", ""},
      {StartFen, "Zf3", ""},
      {StartFen, "+f3", ""},
      {StartFen, "  Nc3!?", "b1c3"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    const Move m = sanToMove(b, b.side, c.text);
    EXPECT_EQ(m.isNull() ? std::string() : coords(m), c.expected) << c.fen << " \"" << c.text << "\"";
  }
}

TEST(Notation, SanWriting) {
  struct Case {
    const char* fen;
    const char* squares;
    PieceType promotion;
    const char* expected;
  } cases[] = {
      {StartFen, "e2e4", NoPieceType, "e4"},
      {StartFen, "g1f3", NoPieceType, "Nf3"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", NoPieceType, "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", NoPieceType, "O-O-O"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", NoPieceType, "O-O+"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", NoPieceType, "exd6"},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", Queen, "e8=Q"},
      {"4k3/8/8/8/8/8/3p4/2B4K b - - 0 1", "d2c1", Knight, "dxc1=N"},
      {"1n5k/8/5n2/8/8/8/8/4K3 b - - 0 1", "b8d7", NoPieceType, "Nbd7"},
      {"1n5k/8/5n2/4B3/8/8/8/4K3 b - - 0 1", "b8d7", NoPieceType, "Nbd7"},  // pinned knight counts
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", NoPieceType, "R1a3"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", NoPieceType, "Qa1b2"},
      {"4k3/8/8/8/8/8/8/Q1Q1K3 w - - 0 1", "a1b2", NoPieceType, "Qab2"},
      {"7k/8/6K1/8/8/8/Q7/8 w - - 0 1", "a2a8", NoPieceType, "Qa8#"},
      {"7k/Q7/6K1/8/8/8/8/8 w - - 0 1", "a7f7", NoPieceType, "Qf7"},  // stalemate: no mark
      {"7k/8/6K1/8/8/8/Q7/8 w - - 0 1", "a2h2", NoPieceType, "Qh2+"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", NoPieceType, "exd5"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    const Move m = fromSquares(b, c.squares, c.promotion);
    ASSERT_FALSE(m.isNull()) << c.fen << " " << c.squares;
    const uint64 hash = b.hash;
    EXPECT_EQ(san(b, m), c.expected) << c.fen;
    EXPECT_EQ(b.hash, hash);
  }
  Board b = boardFromFen(StartFen);
  EXPECT_EQ(san(b, NullMove), "(null)");
}

TEST(Notation, PlainAndCoordinateText) {
  struct Case {
    Move m;
    const char* image;
    const char* coordinates;
  } cases[] = {
      {Move(52, 36, Pawn, NoPieceType, 0, NormalMove), "e2-e4", "e2e4"},
      {Move(28, 19, Pawn, NoPieceType, Pawn, EnPassantMove), "e5xd6", "e5d6"},
      {Move(12, 4, Pawn, Queen, 0, PromotionMove), "e7-e8=Q", "e7e8q"},
      {Move(12, 3, Pawn, Knight, Rook, PromotionMove), "e7xd8=N", "e7d8n"},
      {castleMoves[White][0], "e1-g1", "e1g1"},
      {castleMoves[Black][1], "e8-c8", "e8c8"},
      {NullMove, "(null)", "0000"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    printMove(c.m, os);
    EXPECT_EQ(os.str(), c.image);
    char text[8];
    moveToCoordinates(c.m, text);
    EXPECT_EQ(std::string(text), c.coordinates);
  }
}

TEST(Notation, ScoreText) {
  struct Case {
    int score;
    const char* text;
  } cases[] = {{0, " +0.00"},       {64, " +1.00"},      {-160, " -2.50"},    {32, " +0.50"},
               {9799, "+153.11"},   {-9799, "-153.11"},  {9999, "+Mate1"},    {9997, "+Mate2"},
               {-9998, "-Mate1"},   {9800, "+Mate100"},  {-9800, "-Mate100"}, {10000, "+Mate0"}};
  for (const Case& c : cases) {
    char text[16];
    scoreToText(c.score, text);
    EXPECT_EQ(std::string(text), c.text) << c.score;
  }
}

TEST(Notation, MoveText) {
  Board b = boardFromFen(StartFen);
  struct Case {
    const char* text;
    bool isMove;
  } cases[] = {{"e2e4", true}, {"a1a1", true}, {"o-o", true}, {"O-O-O", true}, {"Nf3", true},
               {"e4", true},   {"Nf6", false}, {"hello", false}, {"", false},   {"12", false}};
  for (const Case& c : cases) EXPECT_EQ(isMoveText(b, c.text), c.isMove) << c.text;
}
