#include <cctype>
#include <istream>

#include "board/board.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

const char* skipBlanks(const char* p) {
  while (*p && isBlank(*p)) ++p;
  return p;
}

Square parseSquare(const char* p) {
  if (p[0] < 'a' || p[0] > 'h' || p[1] < '1' || p[1] > '8') return InvalidSquare;
  return (p[0] - 'a') + 8 * ('8' - p[1]);
}

bool pawnOnBackRank(const Board& b) {
  const Bitboard backRanks = rankMasks[1] | rankMasks[8];
  return intersects(b.pawnBits[White] | b.pawnBits[Black], backRanks);
}

// Exactly one king per side; no side with more men than a game can give it (16, at most 8 pawns),
// which also keeps the 4-bit material counters from overflowing.
bool plausibleMen(const Board& b) {
  int kings[2] = {0, 0}, pawns[2] = {0, 0}, men[2] = {0, 0};
  for (int sq = 0; sq < 64; ++sq) {
    const Piece c = b.contents[sq];
    if (c == 0) continue;
    const Color s = colorOf(c);
    ++men[s];
    if (typeOf(c) == King) ++kings[s];
    if (typeOf(c) == Pawn) ++pawns[s];
  }
  for (int s = 0; s < 2; ++s)
    if (kings[s] != 1 || pawns[s] > 8 || men[s] > 16) return false;
  return true;
}

// Drops the castling rights whose king or rook is not on its home square.
int checkedCastleStatus(const Board& b, Color s, int status) {
  const Square kingHome = s == White ? 60 : 4;
  const Piece king = pieceCode(King, s), rook = pieceCode(Rook, s);
  const bool kingSide = (status == CastleBoth || status == CastleKingSideOnly) &&
                        b.contents[kingHome] == king && b.contents[kingHome + 3] == rook;
  const bool queenSide = (status == CastleBoth || status == CastleQueenSideOnly) &&
                         b.contents[kingHome] == king && b.contents[kingHome - 4] == rook;
  if (kingSide && queenSide) return CastleBoth;
  if (kingSide) return CastleKingSideOnly;
  if (queenSide) return CastleQueenSideOnly;
  return CastleNone;
}

// Builds the position into a scratch board; the caller's board changes only on success.
bool parseInto(Board& b, const char* text) {
  b.reset();
  for (int sq = 0; sq < 64; ++sq) b.contents[sq] = 0;
  const char* p = skipBlanks(text);

  for (int row = 0; row < 8; ++row) {
    int sq = 8 * row;
    while (*p && *p != ' ' && *p != '/') {
      const char c = *p;
      if (c >= '0' && c <= '9') {
        sq += c - '0';
      } else {
        static const char letters[] = "PNBRQKpnbrqk";
        int index = -1;
        for (int i = 0; i < 12; ++i)
          if (letters[i] == c) index = i;
        if (index < 0 || sq > 63) return false;
        b.contents[sq] = pieceCode(index % 6 + 1, index < 6 ? White : Black);
        ++sq;
      }
      ++p;
    }
    if (*p == '/') ++p;
  }

  p = skipBlanks(p);
  const char sideChar = char(std::toupper((unsigned char)*p));
  if (sideChar == 'W')
    b.side = White;
  else if (sideChar == 'B')
    b.side = Black;
  else
    return false;
  ++p;

  p = skipBlanks(p);
  if (*p == '-') {
    b.castle[White] = b.castle[Black] = CastleNone;
    ++p;
  } else {
    int sum = 0;
    do {
      switch (*p) {
        case 'K': sum += 1; break;
        case 'Q': sum += 2; break;
        case 'k': sum += 4; break;
        case 'q': sum += 8; break;
        default: return false;
      }
      ++p;
    } while (*p && !isBlank(*p));
    if (sum > 15) return false;
    static const int statusOf[4] = {CastleNone, CastleKingSideOnly, CastleQueenSideOnly, CastleBoth};
    b.castle[White] = statusOf[sum % 4];
    b.castle[Black] = statusOf[sum / 4];
  }

  if (!plausibleMen(b)) return false;
  b.updateDerivedState();
  if (pawnOnBackRank(b)) return false;
  if (b.anyAttacks(b.kingSquares[b.side ^ 1], b.side)) return false;
  b.castle[White] = checkedCastleStatus(b, White, b.castle[White]);
  b.castle[Black] = checkedCastleStatus(b, Black, b.castle[Black]);

  p = skipBlanks(p);
  if (*p == '-') {
    ++p;
  } else {
    if (!std::isalpha((unsigned char)*p)) return false;
    const Square target = parseSquare(p);
    if (target == InvalidSquare) return false;
    // Kept only behind an enemy pawn that can just have made its double step, with a pawn of the
    // side to move beside it.
    const Color s = b.side, o = s ^ 1;
    const int targetRank = s == White ? 6 : 3;
    const Square pawn = s == White ? target + 8 : target - 8;
    const Square origin = s == White ? target - 8 : target + 8;
    if (9 - rowOf[target] == targetRank && b.contents[pawn] == pieceCode(Pawn, o) && b.contents[target] == 0 &&
        b.contents[origin] == 0 &&
        intersects(enPassantNeighbours[2 * (fileOf[pawn] - 1) + (s == White ? 0 : 1)], b.pawnBits[s]))
      b.enPassant = pawn;
  }
  b.updateDerivedState();
  b.halfMoveCounter = 0;
  b.checkState = CheckUnknown;
  b.pushKey(b.hash);
  return true;
}

}  // namespace

bool parseFen(Board& board, const char* text) {
  if (text == nullptr) return false;
  Board scratch;
  if (!parseInto(scratch, text)) return false;
  board = scratch;
  return true;
}

void setStreamFail(std::istream& in) { in.setstate(std::ios::failbit); }

std::istream& readFen(std::istream& in, Board& board) {
  if (!in.good()) return in;
  static char text[128];
  int length = 0, blanks = 0;
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    if (length == 127) break;  // a 128th character is dropped and ends the text
    text[length++] = char(c);
    if (isBlank(char(c)) && ++blanks == 4) break;
    if (!in.good()) break;
  }
  text[length] = '\0';
  // A last line without a newline is still a position: the end of the stream is no error here.
  if (in.fail() && in.eof() && length > 0) in.clear(std::ios::eofbit);
  if (in.fail()) return in;
  if (!parseFen(board, text)) setStreamFail(in);
  return in;
}

bool loadFen(std::istream& in, Board& board) {
  // A rejected position leaves the board, its history included, as it was.
  if (readFen(in, board).fail()) return false;
  board.resetKeyHistory();
  board.halfMoveCounter = 0;
  return true;
}

std::istream& operator>>(std::istream& in, Board& board) { return readFen(in, board); }
