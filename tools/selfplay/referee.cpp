// The referee's board and rules of the game's end, and the reading of the engines' lines.
#include "tools/selfplay/referee.h"

#include <sstream>

#include "board/legalmove.h"
#include "board/notation.h"
#include "board/tables.h"

// Keeps one game on a board of its own and judges it: the constructor loads a FEN, play() takes a
// text that resolves to a legal move, and end() names the outcome from the board and the hash
// history. play() extends the move list and the key list together, so keys_ stays one entry longer
// than moves_ and its last entry is the current position, which end() relies on. The constructor
// runs the once-only table setup before it parses. The helpers at the end split engine lines and
// pick results out of them.
void initRefereeTables() {
  static bool done = false;
  if (!done) {
    initBitboards();
    initAttackTables();
    done = true;
  }
}

const char* gameEndText(GameEnd e) {
  switch (e) {
    case GameEnd::WhiteMates: return "White mates";
    case GameEnd::BlackMates: return "Black mates";
    case GameEnd::Stalemate: return "stalemate";
    case GameEnd::FiftyMoves: return "fifty-move rule";
    case GameEnd::Repetition: return "threefold repetition";
    case GameEnd::Material: return "insufficient material";
    default: return "game goes on";
  }
}

const char* gameEndResult(GameEnd e) {
  switch (e) {
    case GameEnd::WhiteMates: return "1-0";
    case GameEnd::BlackMates: return "0-1";
    case GameEnd::None: return "*";
    default: return "1/2-1/2";
  }
}

Referee::Referee(const std::string& fen) : fen_(fen) {
  initRefereeTables();
  ok_ = parseFen(board_, fen.c_str());
  keys_.push_back(board_.hashCode());
}

bool Referee::isLegal(const std::string& text) {
  return !legalMoveFromText(board_, text.c_str()).isNull();
}

bool Referee::play(const std::string& text) {
  const Move m = legalMoveFromText(board_, text.c_str());
  if (m.isNull()) return false;
  char coords[16];
  moveToCoordinates(m, coords);
  board_.doMove(m);
  moves_.push_back(coords);
  keys_.push_back(board_.hashCode());
  return true;
}

int Referee::legalMoveCount() {
  Move list[MaxMoves];
  return generateLegalMoves(board_, list);
}

GameEnd Referee::end() {
  // Having no legal move is tested before the draw rules, so a mate that also brings the half-move
  // counter to 100 still counts as a win.
  if (legalMoveCount() == 0) {
    if (!inCheck()) return GameEnd::Stalemate;
    return whiteToMove() ? GameEnd::BlackMates : GameEnd::WhiteMates;
  }
  // The counter runs in half-moves, so 100 means fifty moves by each side.
  if (board_.halfMoveCounter >= 100) return GameEnd::FiftyMoves;
  // Threefold: the same position (side to move, castling and en passant in the key) three times
  // within the moves since the last capture or pawn move.
  const uint64_t now = keys_.back();
  int seen = 0;
  const int span = board_.halfMoveCounter;
  // A counter of 8 covers the last nine keys, the current one included. The bound at 0 matters
  // when the starting FEN already had a counter above the number of moves played here.
  for (int i = int(keys_.size()) - 1; i >= 0 && i >= int(keys_.size()) - 1 - span; --i)
    if (keys_[size_t(i)] == now) ++seen;
  if (seen >= 3) return GameEnd::Repetition;
  // Material: no pawns, rooks or queens, and at most one minor piece, or bishops all on one colour.
  int minors = 0, knights = 0, lightBishops = 0, darkBishops = 0;
  for (Square sq = 0; sq < 64; ++sq) {
    const Piece p = board_.contentsAt(sq);
    if (p == 0) continue;
    const PieceType t = typeOf(p);
    if (t == King) continue;
    if (t == Knight) { ++minors; ++knights; continue; }
    if (t == Bishop) {
      ++minors;
      (((sq & 7) + (sq >> 3)) & 1 ? lightBishops : darkBishops)++;
      continue;
    }
    return GameEnd::None;
  }
  if (minors <= 1) return GameEnd::Material;
  // Two bishops on light squares draw, one for each side or both for one; a bishop and a knight do
  // not.
  if (knights == 0 && (lightBishops == 0 || darkBishops == 0)) return GameEnd::Material;
  return GameEnd::None;
}

std::string Referee::movesText() const {
  std::string s;
  for (const auto& m : moves_) s += m + " ";
  if (!s.empty()) s.pop_back();
  return s;
}

namespace engineLine {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

bool startsWith(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

std::string resultIn(const std::string& line) {
  // The matched prefix is not blank, so there is at least one word to return.
  if (startsWith(line, "1-0") || startsWith(line, "0-1") || startsWith(line, "1/2-1/2")) return words(line)[0];
  if (line == "resign" || startsWith(line, "tellics resign")) return "resign";
  return "";
}

}  // namespace engineLine
