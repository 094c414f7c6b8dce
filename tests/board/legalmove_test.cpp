// Moves from outside become moves only when they match a legal move of the position.
#include <gtest/gtest.h>

#include "board/legalmove.h"
#include "board/notation.h"
#include "movegen_helpers.h"

TEST(LegalMove, FromText) {
  struct Case {
    const char* fen;
    const char* text;
    PieceType defaultPromotion;
    const char* expected;  // coordinates, or "" for NullMove
  } cases[] = {
      {StartFen, "e2e4", NoPieceType, "e2e4"},
      {StartFen, "  e2e4 \n", NoPieceType, "e2e4"},
      {StartFen, "e2e5", NoPieceType, ""},
      {StartFen, "e2e4 e7e5", NoPieceType, ""},
      {StartFen, "E2E4", NoPieceType, ""},
      {StartFen, "e7e5", NoPieceType, ""},
      {StartFen, "g1f3", NoPieceType, "g1f3"},
      {StartFen, "Nf3", NoPieceType, "g1f3"},
      {StartFen, "O-O", NoPieceType, ""},
      {StartFen, "e1g1", NoPieceType, ""},
      {StartFen, "", NoPieceType, ""},
      {StartFen, "e2e4q", NoPieceType, ""},  // a letter on a move that is no promotion
      // Promotions: the letter in either case; none only when the protocol supplies one.
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8q", NoPieceType, "e7e8q"},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8N", NoPieceType, "e7e8n"},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", NoPieceType, ""},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8", Queen, "e7e8q"},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8k", NoPieceType, ""},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e7e8p", Queen, ""},
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", "e8=R", NoPieceType, "e7e8r"},
      // En passant only when the position allows it.
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", NoPieceType, "e5d6"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "e5d6", NoPieceType, ""},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "exd6", NoPieceType, ""},
      // Castling: rights, squares and attacks.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", NoPieceType, "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", NoPieceType, "e1c1"},
      {"5rk1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", NoPieceType, ""},
      {"5rk1/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", NoPieceType, ""},
      // A move that leaves the king attacked.
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", NoPieceType, ""},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3", NoPieceType, ""},
      {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d1", NoPieceType, ""},
      {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "Kd2", NoPieceType, ""},
      {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "Ke2", NoPieceType, "e1e2"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    const uint64 hash = b.hash;
    const Move m = legalMoveFromText(b, c.text, c.defaultPromotion);
    EXPECT_EQ(m.isNull() ? std::string() : coords(m), c.expected) << c.fen << " \"" << c.text << "\"";
    EXPECT_EQ(b.hash, hash);
  }
}

TEST(LegalMove, FromSquaresAndCandidates) {
  Board b = boardFromFen("8/4P3/8/8/8/8/8/k6K w - - 0 1");
  EXPECT_EQ(coords(legalMoveFromSquares(b, 12, 4, Queen)), "e7e8q");
  EXPECT_TRUE(legalMoveFromSquares(b, 12, 4, NoPieceType).isNull());
  EXPECT_TRUE(legalMoveFromSquares(b, 12, 4, 0).isNull());
  EXPECT_EQ(coords(legalMoveFromSquares(b, 63, 62, 0)), "h1g1");
  EXPECT_TRUE(legalMoveFromSquares(b, 127, 62, 0).isNull());
  EXPECT_TRUE(legalMoveFromSquares(b, 63, 200, 0).isNull());

  // A stored move is accepted by its squares and comes back as the generated move, flags cleared.
  Board s = boardFromFen(StartFen);
  Move stored(52, 36, Pawn, NoPieceType, 0, NormalMove);
  stored.setFlag(UsedFlag | LowHistoryFlag);
  EXPECT_EQ(legalMove(s, stored), Move(52, 36, Pawn, NoPieceType, 0, NormalMove));
  EXPECT_TRUE(isLegalMove(s, stored));
  EXPECT_FALSE(isLegalMove(s, NullMove));
  EXPECT_FALSE(isLegalMove(s, Move(52, 28, Pawn, NoPieceType, 0, NormalMove)));
}

TEST(LegalMove, ListsInGenerationOrder) {
  Board b = boardFromFen(StartFen);
  Move list[MaxMoves];
  ASSERT_EQ(generateLegalMoves(b, list), 20);
  EXPECT_EQ(coords(list[0]), "b1a3");
  EXPECT_EQ(coords(list[19]), "h2h4");

  Board mate = boardFromFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(generateLegalMoves(mate, list), 0);
  Board stalemate = boardFromFen("k1N5/1r6/N7/3B4/8/8/8/7K b - - 0 1");
  EXPECT_EQ(generateLegalMoves(stalemate, list), 0);
  Board kiwipete = boardFromFen(KiwipeteFen);
  EXPECT_EQ(generateLegalMoves(kiwipete, list), 48);
}
