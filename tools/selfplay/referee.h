// Referee for games of the engine against itself: keeps the game on our own
// board, accepts only legal moves and decides how the game ends; and the
// reading of the engines' lines, for the self-play games and the match tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

enum class GameEnd { None, WhiteMates, BlackMates, Stalemate, FiftyMoves, Repetition, Material };

const char* gameEndText(GameEnd e);
// "1-0", "0-1", "1/2-1/2" or "*" for None.
const char* gameEndResult(GameEnd e);

class Referee {
 public:
  explicit Referee(const std::string& fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  bool ok() const { return ok_; }
  const std::string& startFen() const { return fen_; }
  // Plays text (coordinates or SAN) when it is a legal move; false otherwise.
  bool play(const std::string& text);
  // Whether text would be a legal move now (the board is unchanged).
  bool isLegal(const std::string& text);
  GameEnd end();
  bool whiteToMove() const { return board_.sideToMove() == White; }
  int legalMoveCount();
  bool inCheck() { return board_.checkStatus() == InCheck; }
  const std::vector<std::string>& moves() const { return moves_; }  // coordinates
  std::string movesText() const;
  Board& board() { return board_; }

 private:
  Board board_;
  std::string fen_;
  bool ok_ = false;
  std::vector<std::string> moves_;
  std::vector<uint64_t> keys_;  // hash of every position since the start (last one = now)
};

// Sets up the move tables once per process.
void initRefereeTables();

namespace engineLine {

// The words of a line, split at white space.
std::vector<std::string> words(const std::string& line);
bool startsWith(const std::string& line, const std::string& prefix);
// Xboard result lines: "1-0 {...}", "0-1 {...}", "1/2-1/2 {...}" give the result, "resign" and
// "tellics resign" give "resign"; any other line "".
std::string resultIn(const std::string& line);

}  // namespace engineLine
