/*
 * Converts moves and scores to and from text, on a board numbered from a8 = 0 to h1 = 63. Reading
 * takes two steps: sanToMove and castleOrSquaresToMove work out squares and a promotion piece,
 * then createMove adds the moving and captured pieces from the board and refuses combinations it
 * cannot accept. Castling moves come ready-made from castleMoves. King safety and check marks are
 * found by playing the move on the caller's board, so saveState, doMove and undoMove must stay
 * paired on each path. The writers get no buffer length and rely on the caller for room.
 */
#include "board/notation.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "board/movegen.h"

namespace {

constexpr const char* PieceLetters = "?PNBRQK?";
// Square step of a pawn push, indexed by colour: -8 leads towards row 0, the eighth rank, so White
// pushes e2 (52) to e3 (44).
constexpr int Forward[2] = {8, -8};
constexpr Square KingHome[2] = {4, 60};

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }
bool lastRank(Square sq, Color side) { return side == White ? sq < 8 : sq >= 56; }
// The rank a double push lands on, seen from the side: row 4 is White's rank 4, row 3 is Black's
// rank 5.
bool fourthRank(Square sq, Color side) { return side == White ? (sq >> 3) == 4 : (sq >> 3) == 3; }
bool isPromotionLetter(char c) { return c == 'N' || c == 'B' || c == 'R' || c == 'Q'; }
bool validPromotion(PieceType t) { return t >= Knight && t <= Queen; }

// Rights, king and rook in place and the squares between empty; attacks are a matter of legality.
bool castlingSquaresFree(const Board& b, Color s, bool kingSide) {
  const int status = b.castle[s];
  const Square k = KingHome[s];
  if (b.kingSquares[s] != k || b.contents[k] != pieceCode(King, s)) return false;
  if (kingSide)
    return (status == CastleBoth || status == CastleKingSideOnly) && !b.contents[k + 1] &&
           !b.contents[k + 2] && b.contents[k + 3] == pieceCode(Rook, s);
  // All three squares between king and rook must be empty, including the b-file square that only
  // the rook crosses: for White 59, 58 and 57, with the rook on 56.
  return (status == CastleBoth || status == CastleQueenSideOnly) && !b.contents[k - 1] &&
         !b.contents[k - 2] && !b.contents[k - 3] && b.contents[k - 4] == pieceCode(Rook, s);
}

Bitboard menOfType(const Board& b, Color s, PieceType type) {
  switch (type) {
    case Pawn: return b.pawnBits[s];
    case Knight: return b.knightBits[s];
    case Bishop: return b.bishopBits[s];
    case Rook: return b.rookBits[s];
    case Queen: return b.queenBits[s];
    case King: {
      Bitboard k;
      // A missing king gives an empty set; InvalidSquare must not be used as a bit number.
      if (b.kingSquares[s] != InvalidSquare) k.setBit(b.kingSquares[s]);
      return k;
    }
    default: return Bitboard();
  }
}

// Plays the move and asks whether the mover's king is attacked, then restores the board. The
// colour is read before doMove and the king square after it, so a king move is judged on its new
// square.
bool leavesKingSafe(Board& b, Move m) {
  const Color s = b.side;
  BoardState state;
  b.saveState(state);
  b.doMove(m);
  const bool safe = !b.anyAttacks(b.kingSquares[s], 1 - s);
  b.undoMove(m, state);
  return safe;
}

}  // namespace

Square squareFromText(const char* text) {
  // The tests run left to right, so an empty or one-character string stops at its terminator and
  // nothing beyond it is read.
  if (text == nullptr || !isFile(text[0]) || !isRank(text[1])) return InvalidSquare;
  // Rows count down from the eighth rank: "e4" gives 4 + 8 * 4 = 36.
  return (text[0] - 'a') + 8 * ('8' - text[1]);
}

char fileChar(Square sq) { return char('a' + (sq & 7)); }
char rankChar(Square sq) { return char('8' - (sq >> 3)); }

char pieceTypeChar(PieceType type) { return type >= 0 && type <= 7 ? PieceLetters[type] : '?'; }

PieceType pieceTypeFromChar(char c) {
  // strchr also finds the terminator of PieceLetters, so '\0' has to be turned away first.
  if (c == '\0') return NoPieceType;
  const char* p = std::strchr(PieceLetters, c);
  return p != nullptr ? PieceType(p - PieceLetters) : NoPieceType;
}

// Relies on the side to move in b. It does not test whether a piece can reach the target by its
// way of moving, so callers that need this must establish it themselves, as sanToMove does with
// attackers.
Move createMove(const Board& b, Square from, Square to, PieceType promotion) {
  if (from < 0 || from > 63 || to < 0 || to > 63 || from == to) return NullMove;
  const Color s = b.side;
  const Piece code = b.contents[from];
  if (code == 0 || colorOf(code) != s) return NullMove;
  const Piece target = b.contents[to];
  if (target != 0 && colorOf(target) == s) return NullMove;
  const PieceType piece = typeOf(code), captured = typeOf(target);

  if (piece == Pawn) {
    if (lastRank(to, s)) {
      // A missing promotion piece is refused, not defaulted to a queen; the test further down
      // likewise refuses one given on another rank.
      if (!validPromotion(promotion)) return NullMove;
      return Move(from, to, Pawn, promotion, captured, PromotionMove);
    }
    if (validPromotion(promotion)) return NullMove;
    if ((from & 7) != (to & 7) && target == 0) {
      // A sideways step onto an empty square is en passant only when the board says so.
      const Square e = b.enPassant;
      // enPassant holds the square of the pawn to be taken, not the one it skipped. For e5xd6 it
      // is d5 (27), and the target must be 27 - 8 = 19.
      if (e == InvalidSquare || to != e + Forward[s]) return NullMove;
      // The capturing pawn stands beside the victim. The file tests stop a step of one from
      // wrapping round the board edge, as from h5 (31) to a4 (32).
      if (!((from == e + 1 && (e & 7) != 7) || (from == e - 1 && (e & 7) != 0))) return NullMove;
      return Move(from, to, Pawn, NoPieceType, Pawn, EnPassantMove);
    }
    return Move(from, to, Pawn, NoPieceType, captured, NormalMove);
  }
  if (validPromotion(promotion)) return NullMove;
  // A king move of two squares can only mean castling, so it must start on the home square and
  // pass the rights and occupancy tests.
  if (piece == King && (from - to == 2 || to - from == 2)) {
    const bool kingSide = to > from;
    if (from != KingHome[s] || !castlingSquaresFree(b, s, kingSide)) return NullMove;
    return castleMoves[s][kingSide ? 0 : 1];
  }
  return Move(from, to, piece, NoPieceType, captured, NormalMove);
}

// The side argument matters only for the castling forms; the square form takes the side from the
// board. Text after the recognised part is ignored, so in "e7e8q" the q is not read and createMove
// refuses the pawn move for lack of a promotion piece.
Move castleOrSquaresToMove(Board& b, const char* text, Color side) {
  if (text == nullptr) return NullMove;
  const bool kingSide = std::strcmp(text, "O-O") == 0;
  if (kingSide || std::strcmp(text, "O-O-O") == 0) {
    if (side != b.side) return NullMove;
    const Move m = castleMoves[side][kingSide ? 0 : 1];
    return Board::isPseudoLegalQuiet(b, m) ? m : NullMove;
  }
  while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
  const Square from = squareFromText(text);
  if (from == InvalidSquare) return NullMove;
  text += 2;
  if (*text == 'x' || *text == '-') ++text;
  const Square to = squareFromText(text);
  if (to == InvalidSquare) return NullMove;
  text += 2;
  PieceType promotion = NoPieceType;
  if (*text == '=') {
    if (!isPromotionLetter(text[1])) return NullMove;
    promotion = pieceTypeFromChar(text[1]);
  }
  return createMove(b, from, to, promotion);
}

// Parses the text into type, target and optional start square, file or row, then looks for the man
// that fits. Only the candidate search at the end tests king safety here; the long form, pawn
// pushes and en passant return what createMove gives.
Move sanToMove(Board& b, Color side, const char* text) {
  if (text == nullptr || side != b.side) return NullMove;
  while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
  const char c = *text;
  if (!std::isalpha(static_cast<unsigned char>(c)) && c != '0') return NullMove;

  if (c == 'O' || c == 'o' || c == '0') {
    char copy[10];
    int n = 0;
    // At most nine characters are copied, leaving room for the terminator. Zeros become letters
    // and a check or mate sign is cut off, so "0-0+" is compared as "O-O".
    for (; n < 9 && text[n] != '\0'; ++n) copy[n] = text[n] == '0' ? 'O' : text[n];
    copy[n] = '\0';
    char* cut = std::strchr(copy, '+');
    if (cut == nullptr) cut = std::strchr(copy, '#');
    if (cut != nullptr) *cut = '\0';
    for (char* p = copy; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    if (std::strcmp(copy, "O-O") != 0 && std::strcmp(copy, "O-O-O") != 0) return NullMove;
    return castleOrSquaresToMove(b, copy, side);
  }

  const char* p = text;
  PieceType type;
  Square start = InvalidSquare, dest;
  int file = -1, row = -1;
  bool capture = false;
  if (std::isupper(static_cast<unsigned char>(c))) {
    if (std::strchr("PNBRQK", c) == nullptr) return NullMove;
    type = pieceTypeFromChar(c);
    ++p;
    if (type == Pawn) {
      if (*p == 'x') {
        capture = true;
        ++p;
      }
    } else {
      // A start square counts as the long form only if a separator follows later, as in "Ng1-f3";
      // in "Nf3" the square is the target.
      if (squareFromText(p) != InvalidSquare &&
          (std::strchr(p + 2, '-') != nullptr || std::strchr(p + 2, 'x') != nullptr)) {
        start = squareFromText(p);
        p += 2;
      } else if (std::isdigit(static_cast<unsigned char>(*p))) {
        if (!isRank(*p)) return NullMove;
        // Rows run opposite to rank digits: the 1 in "N1f3" gives row 7.
        row = '8' - *p;
        ++p;
      } else if (*p != 'x' && std::isalpha(static_cast<unsigned char>(p[0])) &&
                 std::isalpha(static_cast<unsigned char>(p[1]))) {
        // Two letters in a row mean the first is a file, as in "Ngf3" or "Nbxd2"; a leading x is
        // excluded because it is the capture sign.
        if (!isFile(*p)) return NullMove;
        file = *p - 'a';
        ++p;
      }
      if (*p == 'x' || *p == '-') {
        capture = *p == 'x';
        ++p;
      }
    }
    dest = squareFromText(p);
  } else {
    type = Pawn;
    if (!isFile(c)) return NullMove;
    // Covers "exd5" and the short "ed5"; both keep the start file and leave p on the target
    // square.
    if (p[1] == 'x' || std::isalpha(static_cast<unsigned char>(p[1]))) {
      capture = true;
      file = c - 'a';
      p += p[1] == 'x' ? 2 : 1;
    } else if (std::isdigit(static_cast<unsigned char>(p[1])) && (p[2] == '-' || p[2] == 'x')) {
      start = squareFromText(p);
      if (start == InvalidSquare) return NullMove;
      capture = p[2] == 'x';
      p += 3;
    }
    dest = squareFromText(p);
  }
  if (dest == InvalidSquare) return NullMove;
  p += 2;

  PieceType promotion = NoPieceType;
  if (*p == '=') {
    if (type != Pawn || !isPromotionLetter(p[1])) return NullMove;
    promotion = pieceTypeFromChar(p[1]);
  } else if (type == Pawn && std::isupper(static_cast<unsigned char>(*p))) {
    if (!isPromotionLetter(*p)) return NullMove;
    promotion = pieceTypeFromChar(*p);
  }

  const Color s = b.side;
  const Piece target = b.contents[dest];
  if (target != 0 && colorOf(target) == s) return NullMove;
  const Piece ownCode = pieceCode(type, s);

  if (start != InvalidSquare) {
    // Long form: the named man must stand there and belong to the side to move.
    if (b.contents[start] != ownCode) return NullMove;
    return createMove(b, start, dest, promotion);
  }

  if (type == Pawn && !capture) {
    Square from = dest - Forward[s];
    if (from < 0 || from > 63) return NullMove;
    // Steps back a second square only if the first is empty and the target is on the double-push
    // rank: for White e4 (36), e3 (44) is empty, so e2 (52) is tried.
    if (b.contents[from] == 0 && fourthRank(dest, s)) from -= Forward[s];
    if (b.contents[from] != ownCode || target != 0) return NullMove;
    return createMove(b, from, dest, promotion);
  }

  // A capture onto an empty square can only be en passant. The pawn stands one row behind the
  // target on the named file: exd6 gives row 2 + 1 = 3 and square 28, and createMove compares it
  // with the board's en passant square.
  if (type == Pawn && target == 0) {
    if (file < 0) return NullMove;
    const int fromRow = (dest >> 3) - Forward[s] / 8;
    if (fromRow < 0 || fromRow > 7) return NullMove;
    const Square from = fromRow * 8 + file;
    if (b.contents[from] != ownCode) return NullMove;
    return createMove(b, from, dest, promotion);
  }

  uint64 candidates = (b.attackers(dest, s) & menOfType(b, s, type)).bits;
  Move found = NullMove;
  int legal = 0;
  while (candidates) {
    const Square from = __builtin_ctzll(candidates);
    candidates &= candidates - 1;
    if ((file >= 0 && (from & 7) != file) || (row >= 0 && (from >> 3) != row)) continue;
    const Move m = createMove(b, from, dest, promotion);
    // Men that would expose their king do not count as rivals: with knights on b1 and f3 and the
    // latter pinned, "Nd2" means the b1 knight.
    if (m.isNull() || !leavesKingSafe(b, m)) continue;
    found = m;
    ++legal;
  }
  // Two or more legal candidates make the text ambiguous, which fails just like none.
  return legal == 1 ? found : NullMove;
}

// The first two tests look at shape alone, so true does not mean the move can be played: "e2e5"
// passes. Other text must be readable as a move in the current position.
bool isMoveText(Board& b, const char* text) {
  if (text == nullptr) return false;
  auto alpha = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; };
  auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
  if (alpha(text[0]) && digit(text[1]) && alpha(text[2]) && digit(text[3])) return true;
  if (std::strncmp(text, "o-o", 3) == 0 || std::strncmp(text, "O-O", 3) == 0) return true;
  return !sanToMove(b, b.side, text).isNull();
}

void moveToSan(Board& b, const Move& m, char* out) {
  if (m.isNull()) {
    std::strcpy(out, "(null)");
    return;
  }
  char buf[16];
  int n = 0;
  const Square from = m.from(), to = m.to();
  const bool capture = m.captured() != 0 || m.kind() == EnPassantMove;
  if (m.kind() == KingSideCastle) {
    std::strcpy(buf, "O-O");
    n = 3;
  } else if (m.kind() == QueenSideCastle) {
    std::strcpy(buf, "O-O-O");
    n = 5;
  } else if (m.piece() == Pawn) {
    if (capture) {
      buf[n++] = fileChar(from);
      buf[n++] = 'x';
    }
    buf[n++] = fileChar(to);
    buf[n++] = rankChar(to);
    if (m.kind() == PromotionMove) {
      buf[n++] = '=';
      buf[n++] = pieceTypeChar(m.promotion());
    }
  } else {
    buf[n++] = pieceTypeChar(m.piece());
    // Must be read before doMove, while the origin and the other men still stand as they did.
    // Rivals are not tested for king safety here, so a pinned one still adds a file or rank.
    Bitboard others = b.attackers(to, b.side) & menOfType(b, b.side, m.piece());
    others.clearBit(from);
    if (others.notEmpty()) {
      // The masks are indexed from 1. The file is preferred: rooks on a1 and f1 give "Rad1". Rooks
      // on d1 and d5 share the file and give "R1d3"; if rivals share both file and row, the whole
      // square is written.
      const bool sameFile = intersects(others, fileMasks[(from & 7) + 1]);
      const bool sameRow = intersects(others, rankMasks[(from >> 3) + 1]);
      if (!sameFile) {
        buf[n++] = fileChar(from);
      } else if (!sameRow) {
        buf[n++] = rankChar(from);
      } else {
        buf[n++] = fileChar(from);
        buf[n++] = rankChar(from);
      }
    }
    if (capture) buf[n++] = 'x';
    buf[n++] = fileChar(to);
    buf[n++] = rankChar(to);
  }

  BoardState state;
  b.saveState(state);
  b.doMove(m);
  if (b.checkStatus() == InCheck) {
    // The generator works on the position after the move, so it must finish before undoMove. Both
    // reply lists go into one array, the second starting at k with the room that is left.
    Move_Generator g(b, nullptr, 0, NullMove);
    Move replies[MaxMoves];
    const int k = g.generateEvasionCaptures(replies);
    const int all = k + g.generateInterpositions(replies + k, MaxMoves - k);
    buf[n++] = all > 0 ? '+' : '#';
  }
  b.undoMove(m, state);

  // The longest forms, such as "Qa1xb2+" and "exd8=Q+", have exactly seven characters, which with
  // the terminator fill the eight promised to callers.
  if (n > 7) n = 7;
  std::memcpy(out, buf, n);
  out[n] = '\0';
}

void printMove(const Move& m, std::ostream& os) {
  if (m.isNull()) {
    os << "(null)";
    return;
  }
  os << fileChar(m.from()) << rankChar(m.from()) << (m.captured() != 0 ? 'x' : '-') << fileChar(m.to())
     << rankChar(m.to());
  // Both 0 and NoPieceType stand for no promotion.
  if (m.promotion() != 0 && m.promotion() != NoPieceType) os << '=' << pieceTypeChar(m.promotion());
}

// Writes up to five characters and a terminator, so out needs room for six.
void moveToCoordinates(const Move& m, char* out) {
  if (m.isNull()) {
    std::strcpy(out, "0000");
    return;
  }
  int n = 0;
  out[n++] = fileChar(m.from());
  out[n++] = rankChar(m.from());
  out[n++] = fileChar(m.to());
  out[n++] = rankChar(m.to());
  if (m.kind() == PromotionMove)
    out[n++] = char(std::tolower(static_cast<unsigned char>(pieceTypeChar(m.promotion()))));
  out[n] = '\0';
}

void scoreToText(int score, char* out) {
  char text[48];
  // Mate scores count down from 10001 by two per move: 9998 gives 3 / 2 = 1 and 9995 gives 6 / 2 =
  // 3. Other scores are in 64ths of a pawn, so 96 prints as +1.50.
  if (score >= 9800)
    std::snprintf(text, sizeof text, "+Mate%d", (10001 - score) / 2);
  else if (score <= -9800)
    std::snprintf(text, sizeof text, "-Mate%d", (score + 10001) / 2);
  else
    std::snprintf(text, sizeof text, "%+6.2f", double(float(score) / 64.0f));
  // Cuts the text to 15 characters so that the copy fits the 16 that out holds, even for extreme
  // scores.
  text[15] = '\0';
  std::strcpy(out, text);
}
