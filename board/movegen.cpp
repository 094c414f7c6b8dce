/*
 * Generates moves from bitboards in which bit 0 is a8 and bit 63 is h1, and hands them to the
 * search in stages. nextMove and nextEvasion return entries of the current batch; when it runs out
 * they run the next stage, which refills it and advances phase. Later stages depend on earlier
 * ones: captures set losing ones aside for a late stage, killers are remembered so that quiet
 * moves can mark repeats, and the evasion captures find the checkers that the other evasion code
 * reads. Ordinary moves are pseudo-legal and may leave the own king attacked, while the evasion
 * generators filter for king safety.
 */
#include "board/movegen.h"

#include <atomic>

#include "board/see.h"

namespace {

// The lowest bit of each byte is file a. The file masks remove shifted pawn bits that wrapped
// round a board edge.
constexpr uint64 FileA = 0x0101010101010101ull;
constexpr uint64 FileH = FileA << 7;
constexpr uint64 Row(int r) { return uint64(0xFF) << (8 * r); }  // row 0 = the 8th rank

// Per side [Black, White]: where its pawns start, where single pushes may continue, the row in
// front of promotion, the last rank, and the king's home square.
constexpr uint64 SecondRank[2] = {Row(1), Row(6)};
constexpr uint64 ThirdRank[2] = {Row(2), Row(5)};
constexpr uint64 FourthRank[2] = {Row(3), Row(4)};
constexpr uint64 SeventhRank[2] = {Row(6), Row(1)};
constexpr uint64 LastRank[2] = {Row(7), Row(0)};
// White moves towards lower square numbers, so a single push from 52 lands on 44.
constexpr int Forward[2] = {8, -8};
constexpr Square KingHome[2] = {4, 60};

// Four rays per square, listed outwards and ended by 255. A ray has at most 7 squares, so the 8
// slots leave room for the end mark.
struct RayTable {
  int v[64][4][8];
};

constexpr RayTable makeRays(const int (&fileStep)[4], const int (&rowStep)[4]) {
  RayTable t{};
  for (int sq = 0; sq < 64; ++sq)
    for (int r = 0; r < 4; ++r) {
      int n = 0;
      int f = sq % 8 + fileStep[r], row = sq / 8 + rowStep[r];
      while (f >= 0 && f < 8 && row >= 0 && row < 8) {
        // From square 0 the ray with steps (+1, +1) becomes 9, 18, 27 and so on to 63, followed by
        // 255.
        t.v[sq][r][n++] = row * 8 + f;
        f += fileStep[r];
        row += rowStep[r];
      }
      while (n < 8) t.v[sq][r][n++] = 255;
    }
  return t;
}

// Steps -7, -9, +9, +7 and -8, +8, +1, -1 as (file, row) deltas.
constexpr int DiagonalFileSteps[4] = {1, -1, 1, -1};
constexpr int DiagonalRowSteps[4] = {-1, -1, 1, 1};
constexpr int StraightFileSteps[4] = {0, 0, 1, -1};
constexpr int StraightRowSteps[4] = {-1, 1, 0, 0};

constexpr RayTable diagonalRayTable = makeRays(DiagonalFileSteps, DiagonalRowSteps);
constexpr RayTable rankFileRayTable = makeRays(StraightFileSteps, StraightRowSteps);

// Squares strictly between two squares on a common line. A zero mask means either neighbours or no
// common line, so a user who needs to tell them apart must test alignment separately.
struct BetweenTable {
  uint64 v[64][64];
};

constexpr BetweenTable makeBetween() {
  BetweenTable t{};
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      const int df = b % 8 - a % 8, dr = b / 8 - a / 8;
      // Accepts exactly one zero delta, or equal sizes on a diagonal; a pair of identical squares
      // fails both. Squares 0 and 18 give deltas 2 and 2 and the mask holds square 9; 0 and 17
      // share no line.
      const bool line = (df == 0) != (dr == 0) || (df != 0 && (df == dr || df == -dr));
      if (!line) continue;
      const int sf = df > 0 ? 1 : df < 0 ? -1 : 0, sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
      int f = a % 8 + sf, r = a / 8 + sr;
      uint64 m = 0;
      while (f != b % 8 || r != b / 8) {
        m |= uint64(1) << (r * 8 + f);
        f += sf;
        r += sr;
      }
      t.v[a][b] = m;
    }
  return t;
}

constexpr BetweenTable betweenTable = makeBetween();

// Null hooks mean that no splitting is set up. The struct is copied without a lock, so it has to
// be installed before search threads read it.
SplitPointHooks splitHooks = {nullptr, nullptr, nullptr, nullptr};

// Writes moves into a caller's array without passing its capacity.
struct MoveWriter {
  Move* begin;
  Move* cur;
  Move* end;
  // Callers pass what is left after earlier moves; zero or less gives an empty range, so nothing
  // is written.
  MoveWriter(Move* out, int capacity) : begin(out), cur(out), end(out + (capacity > 0 ? capacity : 0)) {}
  void add(Move m) {
    // Moves beyond the capacity are dropped silently, and count() then tells only how many were
    // stored.
    if (cur < end) *cur++ = m;
  }
  void add(Square from, Square to, PieceType piece, PieceType captured) {
    add(Move(from, to, piece, NoPieceType, captured, NormalMove));
  }
  int count() const { return int(cur - begin); }
};

// The builtin is undefined for zero, so callers loop while the set is non-empty and clear the
// lowest bit with b &= b - 1.
inline int lowest(uint64 b) { return __builtin_ctzll(b); }
inline bool isSlider(PieceType t) { return t == Bishop || t == Rook || t == Queen; }

// A move as it comes from a generator: only the bytes that describe it, no flags.
inline Move plain(Move m) { return Move(m.value & 0x0000FFFFFFFFFFFFull); }

// The atomic read gives a whole value even if another thread stores atomically at the same time.
// No ordering is needed: history only ranks moves, and a killer is checked against the board
// before use.
inline Move loadRelaxed(Move& m) { return std::atomic_ref<Move>(m).load(std::memory_order_relaxed); }
inline int32_t loadRelaxed(int32_t& v) {
  return std::atomic_ref<int32_t>(v).load(std::memory_order_relaxed);
}

// Works on a const board, so a result computed here is not cached. A side without a king counts as
// not in check.
bool inCheckConst(const Board& b) {
  if (b.checkState != CheckUnknown) return b.checkState == InCheck;
  const Square k = b.kingSquares[b.side];
  return k != InvalidSquare && b.anyAttacks(k, 1 - b.side);
}

// Rights, king and rook on their squares, the squares between empty, and neither the king's square
// nor the two it crosses attacked. The rook is checked too: a FEN may claim rights without it.
bool castleAllowed(const Board& b, bool kingSide, bool inCheck) {
  const Color s = b.side, o = 1 - s;
  const int status = b.castle[s];
  const Square k = b.kingSquares[s];
  // With the king known to be at home, the offsets up to k + 3 and k - 4 below stay on its row: 63
  // and 56 for White.
  if (k != KingHome[s] || b.contents[k] != pieceCode(King, s)) return false;
  if (kingSide) {
    if (status != CastleBoth && status != CastleKingSideOnly) return false;
    if (b.contents[k + 1] || b.contents[k + 2] || b.contents[k + 3] != pieceCode(Rook, s)) return false;
    return !inCheck && !b.anyAttacks(k + 1, o) && !b.anyAttacks(k + 2, o);
  }
  if (status != CastleBoth && status != CastleQueenSideOnly) return false;
  if (b.contents[k - 1] || b.contents[k - 2] || b.contents[k - 3] ||
      b.contents[k - 4] != pieceCode(Rook, s))
    return false;
  // The square k - 3 must be empty but may be attacked, since only the rook passes over it.
  return !inCheck && !b.anyAttacks(k - 1, o) && !b.anyAttacks(k - 2, o);
}

// Tells whether a slider of this type can travel between the squares. The man on the destination
// is not looked at, so callers check it themselves. From 60 to 39 the step is -7, a diagonal, and
// 53 and 46 must be empty.
bool lineMoveClear(const Board& b, Square from, Square to, PieceType type) {
  const int d = directionTable[from][to];
  if (d == 0) return false;
  const int ad = d < 0 ? -d : d;
  const bool diagonal = ad == 7 || ad == 9;
  if (type == Bishop && !diagonal) return false;
  if (type == Rook && diagonal) return false;
  return (betweenTable.v[from][to] & b.allMen.bits) == 0;
}

uint64 pawnAttackSet(uint64 pawns, Color side) {
  // A pawn on 39, the h-file, shifts by 9 to 30, but by 7 to 32 on the a-file, which the mask
  // removes.
  if (side == White) return ((pawns >> 7) & ~FileA) | ((pawns >> 9) & ~FileH);
  return ((pawns << 7) & ~FileH) | ((pawns << 9) & ~FileA);
}

}  // namespace

const int (&diagonalRays)[64][4][8] = diagonalRayTable.v;
const int (&rankFileRays)[64][4][8] = rankFileRayTable.v;
const uint64 (&betweenMasks)[64][64] = betweenTable.v;

void setSplitPointHooks(const SplitPointHooks& hooks) { splitHooks = hooks; }

// Checks a move remembered from elsewhere, such as a killer, against the present board: right man,
// empty destination, free path. Whether the own king is left attacked is not tested, except for
// castling.
bool Board::isPseudoLegalQuiet(const Board& b, Move m) {
  if (m.isNull()) return false;
  const Square f = m.from(), t = m.to();
  if (f > 63 || t > 63 || f == t) return false;
  if (m.captured() != 0 || m.kind() == PromotionMove || m.kind() == EnPassantMove) return false;
  const Color s = b.side;
  const Piece code = b.contents[f];
  if (code == 0 || colorOf(code) != s || typeOf(code) != m.piece()) return false;
  if (b.contents[t] != 0) return false;
  const int kind = m.kind();
  switch (m.piece()) {
    case Pawn: {
      if (kind != NormalMove || (LastRank[s] >> t & 1)) return false;
      if (t == f + Forward[s]) return true;
      // From 52 to 36 the pawn must start on its second rank and 44 must be empty; the destination
      // was found empty above.
      return t == f + 2 * Forward[s] && (SecondRank[s] >> f & 1) && b.contents[f + Forward[s]] == 0;
    }
    case Knight: return kind == NormalMove && knightAttacks[f].isSet(t);
    case Bishop:
    case Rook:
    case Queen: return kind == NormalMove && lineMoveClear(b, f, t, m.piece());
    case King:
      if (kind == KingSideCastle) return t == f + 2 && castleAllowed(b, true, inCheckConst(b));
      if (kind == QueenSideCastle) return t == f - 2 && castleAllowed(b, false, inCheckConst(b));
      return kind == NormalMove && kingAttacks[f].isSet(t);
    default: return false;
  }
}

// The full test for a stored move of whatever kind. It compares the recorded piece, capture and
// promotion with the board, so a move that fits another position fails here before doMove could
// corrupt the bitboards with it.
bool isPseudoLegalMove(const Board& b, Move m) {
  if (m.isNull()) return false;
  const Square f = m.from(), t = m.to();
  if (f > 63 || t > 63 || f == t) return false;
  const int kind = m.kind();
  // Relies on PromotionMove being the highest valid kind.
  if (kind > PromotionMove) return false;
  const bool quiet = m.captured() == 0 && kind == NormalMove && m.promotion() == NoPieceType;
  if (quiet || kind == KingSideCastle || kind == QueenSideCastle) return Board::isPseudoLegalQuiet(b, m);
  const Color s = b.side;
  const Piece code = b.contents[f];
  if (code == 0 || colorOf(code) != s || typeOf(code) != m.piece()) return false;
  const Piece target = b.contents[t];
  if (target != 0 && colorOf(target) == s) return false;
  if (kind == EnPassantMove) {
    const Square e = b.enPassant;
    if (m.piece() != Pawn || m.captured() != Pawn || m.promotion() != NoPieceType) return false;
    if (e == InvalidSquare || target != 0 || t != e + Forward[s]) return false;
    // The file tests stop a wrap: next to 31 on the h-file, 32 is an a-file square one row further
    // on.
    return (f == e + 1 && (e & 7) != 7) || (f == e - 1 && (e & 7) != 0);
  }
  if (m.captured() != typeOf(target)) return false;
  if (m.piece() == Pawn) {
    const bool last = LastRank[s] >> t & 1;
    // Reaching the last rank and being a promotion must go together; either one without the other
    // is refused.
    if (last != (kind == PromotionMove)) return false;
    if (last ? (m.promotion() < Knight || m.promotion() > Queen) : m.promotion() != NoPieceType) return false;
    if (target == 0) {
      if (t == f + Forward[s]) return true;
      return t == f + 2 * Forward[s] && (SecondRank[s] >> f & 1) && b.contents[f + Forward[s]] == 0;
    }
    // The table is read backwards: the entry for t holds the squares from which a pawn of side s
    // attacks t.
    return pawnAttacks[t][s].isSet(f);
  }
  if (kind != NormalMove || m.promotion() != NoPieceType) return false;
  switch (m.piece()) {
    case Knight: return knightAttacks[f].isSet(t);
    case Bishop:
    case Rook:
    case Queen: return lineMoveClear(b, f, t, m.piece());
    case King: return kingAttacks[f].isSet(t);
    default: return false;
  }
}

// index and count start equal, so the first request runs a stage. One generator serves either
// nextMove or nextEvasion, not a mixture, because both advance the same phase.
Move_Generator::Move_Generator(Board& b, KillerBlock* killers, int plyFromRoot, Move hash)
    : board(&b),
      killerBlock(killers),
      ply(plyFromRoot),
      phase(0),
      goodEvasionCaptures(0),
      losingCount(0),
      index(0),
      count(0),
      onlyReply(0),
      hashMove(hash),
      quietCount(0),
      frontCount(0),
      checkers(),
      checkerCount(0),
      checkerSquare(InvalidSquare),
      batch(moves) {
  killerCopy[0] = killerCopy[1] = killerCopy[2] = killerCopy[3] = NullMove;
}

Move_Generator::~Move_Generator() = default;

// ---------------------------------------------------------------------------------------------
// Captures and promotions.

int Move_Generator::generateCaptures(Move* out, int capacity) {
  MoveWriter w(out, capacity);
  const Board& b = *board;
  const Color s = b.side, o = 1 - s;
  const uint64 enemy = b.occupied[o].bits;
  const uint64 pawns = b.pawnBits[s].bits;
  // Rook and bishop promotions are generated at ply 0 only; deeper nodes get queen and knight.
  const bool allPromotions = ply == 0;

  auto promotions = [&](Square from, Square to, PieceType captured) {
    w.add(Move(from, to, Pawn, Queen, captured, PromotionMove));
    w.add(Move(from, to, Pawn, Knight, captured, PromotionMove));
    if (allPromotions) {
      w.add(Move(from, to, Pawn, Rook, captured, PromotionMove));
      w.add(Move(from, to, Pawn, Bishop, captured, PromotionMove));
    }
  };
  // The targets are destinations, and back leads from there to the start square: a White pawn on
  // 36 capturing on 29 is found with back = 7.
  auto pawnCaptures = [&](uint64 targets, int back) {
    while (targets) {
      const Square to = lowest(targets);
      targets &= targets - 1;
      const PieceType captured = typeOf(b.contents[to]);
      if (LastRank[s] >> to & 1)
        promotions(to + back, to, captured);
      else
        w.add(to + back, to, Pawn, captured);
    }
  };

  if (s == White) {
    pawnCaptures((pawns >> 7) & enemy & ~FileA, 7);
    pawnCaptures((pawns >> 9) & enemy & ~FileH, 9);
  } else {
    pawnCaptures((pawns << 7) & enemy & ~FileH, -7);
    pawnCaptures((pawns << 9) & enemy & ~FileA, -9);
  }

  // Promoting pushes belong to this list, and generateNonCaptures masks out the last rank, so no
  // push appears in both.
  uint64 pushes = pawns & SeventhRank[s];
  pushes = (s == White ? pushes >> 8 : pushes << 8) & ~b.allMen.bits;
  while (pushes) {
    const Square to = lowest(pushes);
    pushes &= pushes - 1;
    promotions(to - Forward[s], to, 0);
  }

  const Square e = b.enPassant;
  if (e != InvalidSquare) {
    // The capturer lands behind the pawn. For White and e = 27 that is 19, reached from 28 or 26.
    const Square to = e + Forward[s];
    const Piece ownPawn = pieceCode(Pawn, s);
    if (b.contents[to] == 0) {
      if ((e & 7) != 7 && b.contents[e + 1] == ownPawn)
        w.add(Move(e + 1, to, Pawn, NoPieceType, Pawn, EnPassantMove));
      if ((e & 7) != 0 && b.contents[e - 1] == ownPawn)
        w.add(Move(e - 1, to, Pawn, NoPieceType, Pawn, EnPassantMove));
    }
  }

  // Keeps the kings apart without an attack test. Other attacked squares remain possible targets
  // for the king.
  const uint64 enemyKingZone =
      b.kingSquares[o] != InvalidSquare ? kingAttacks[b.kingSquares[o]].bits : 0;
  uint64 men = b.occupied[s].bits & ~pawns;
  while (men) {
    const Square from = lowest(men);
    men &= men - 1;
    const PieceType type = typeOf(b.contents[from]);
    uint64 targets;
    switch (type) {
      case Knight: targets = knightAttacks[from].bits; break;
      case Bishop: targets = b.lookupDiagonal(from).bits; break;
      case Rook: targets = b.lookupStraight(from).bits; break;
      case Queen: targets = (b.lookupDiagonal(from) | b.lookupStraight(from)).bits; break;
      case King: targets = kingAttacks[from].bits & ~enemyKingZone; break;
      default: targets = 0; break;
    }
    targets &= enemy;
    while (targets) {
      const Square to = lowest(targets);
      targets &= targets - 1;
      w.add(from, to, type, typeOf(b.contents[to]));
    }
  }
  return w.count();
}

// ---------------------------------------------------------------------------------------------
// Castling, quiet piece moves and pawn pushes.

int Move_Generator::generateNonCaptures(Move* out, int capacity) {
  MoveWriter w(out, capacity);
  Board& b = *board;
  const Color s = b.side, o = 1 - s;
  const uint64 empty = ~b.allMen.bits;
  const Piece* contents = b.contents;

  // The cheap status test comes first, so the check state is worked out only when castling may
  // still be possible.
  if (b.castle[s] <= CastleQueenSideOnly) {
    const bool inCheck = b.checkStatus() == InCheck;
    if (castleAllowed(b, true, inCheck)) w.add(castleMoves[s][0]);
    if (castleAllowed(b, false, inCheck)) w.add(castleMoves[s][1]);
  }

  const uint64 enemyKingZone =
      b.kingSquares[o] != InvalidSquare ? kingAttacks[b.kingSquares[o]].bits : 0;
  const uint64 pawns = b.pawnBits[s].bits;
  uint64 men = b.occupied[s].bits & ~pawns;
  // Slides along each ray up to the first man; captures on that square are left to
  // generateCaptures.
  auto walk = [&](Square from, PieceType type, const int (&rays)[4][8]) {
    for (int r = 0; r < 4; ++r)
      for (const int* p = rays[r]; *p != 255 && contents[*p] == 0; ++p) w.add(from, *p, type, 0);
  };
  while (men) {
    const Square from = lowest(men);
    men &= men - 1;
    const PieceType type = typeOf(contents[from]);
    uint64 targets = 0;
    switch (type) {
      case Knight: targets = knightAttacks[from].bits & empty; break;
      case Bishop: walk(from, Bishop, diagonalRays[from]); break;
      case Rook: walk(from, Rook, rankFileRays[from]); break;
      case Queen:
        walk(from, Queen, diagonalRays[from]);
        walk(from, Queen, rankFileRays[from]);
        break;
      case King: targets = kingAttacks[from].bits & empty & ~enemyKingZone; break;
      default: break;
    }
    while (targets) {
      const Square to = lowest(targets);
      targets &= targets - 1;
      w.add(from, to, type, 0);
    }
  }

  const int fwd = Forward[s];
  uint64 singles = (s == White ? pawns >> 8 : pawns << 8) & empty & ~LastRank[s];
  while (singles) {
    const Square to = lowest(singles);
    singles &= singles - 1;
    w.add(to - fwd, to, Pawn, 0);
    // A double push is a single push that landed on the third rank and has an empty square ahead:
    // 52 to 44, then 36. The start square is still to - fwd.
    if ((ThirdRank[s] >> to & 1) && contents[to + fwd] == 0) w.add(to - fwd, to + fwd, Pawn, 0);
  }
  return w.count();
}

// ---------------------------------------------------------------------------------------------
// Quiet checks for the quiescence search: direct checks only.

int Move_Generator::generateChecks(Move* out, int capacity) {
  // Finds quiet moves that attack the enemy king from their destination. Discovered checks are not
  // found, and king moves, castling and promotions are left out.
  MoveWriter w(out, capacity);
  const Board& b = *board;
  const Color s = b.side, o = 1 - s;
  const Square k = b.kingSquares[o];
  if (k == InvalidSquare) return 0;
  const uint64 occupied = b.allMen.bits;
  const uint64 empty = ~occupied;
  const Piece* contents = b.contents;

  auto walk = [&](Square from, PieceType type, const int (&rays)[4][8]) {
    for (int r = 0; r < 4; ++r)
      for (const int* p = rays[r]; *p != 255 && contents[*p] == 0; ++p) {
        // Looks from the enemy king to the destination. It gives check if the two share a line
        // this piece type can use and no man stands between them.
        const int d = directionTable[k][*p];
        if (d == 0) continue;
        const int ad = d < 0 ? -d : d;
        const bool diagonal = ad == 7 || ad == 9;
        if ((type == Bishop && !diagonal) || (type == Rook && diagonal)) continue;
        if ((betweenTable.v[k][*p] & occupied) == 0) w.add(from, *p, type, 0);
      }
  };

  const uint64 pawns = b.pawnBits[s].bits;
  uint64 men = b.occupied[s].bits & ~pawns;
  while (men) {
    const Square from = lowest(men);
    men &= men - 1;
    const PieceType type = typeOf(contents[from]);
    switch (type) {
      case Knight: {
        // A knight checks from the squares that are a knight's jump away from both its start and
        // the king.
        uint64 targets = knightAttacks[from].bits & empty & knightAttacks[k].bits;
        while (targets) {
          const Square to = lowest(targets);
          targets &= targets - 1;
          w.add(from, to, Knight, 0);
        }
        break;
      }
      case Bishop: walk(from, Bishop, diagonalRays[from]); break;
      case Rook: walk(from, Rook, rankFileRays[from]); break;
      case Queen:
        walk(from, Queen, diagonalRays[from]);
        walk(from, Queen, rankFileRays[from]);
        break;
      default: break;
    }
  }

  const int fwd = Forward[s];
  // The squares from which a pawn of side s attacks the king on k; a push must end on one of them.
  const uint64 checkSquares = pawnAttacks[k][s].bits;
  const uint64 singles = (s == White ? pawns >> 8 : pawns << 8) & empty & ~LastRank[s];
  uint64 targets = singles & checkSquares;
  while (targets) {
    const Square to = lowest(targets);
    targets &= targets - 1;
    w.add(to - fwd, to, Pawn, 0);
  }
  // The square passed over need not give check itself, so double pushes start from the unfiltered
  // single pushes.
  const uint64 thirds = singles & ThirdRank[s];
  targets = (s == White ? thirds >> 8 : thirds << 8) & empty & checkSquares;
  while (targets) {
    const Square to = lowest(targets);
    targets &= targets - 1;
    w.add(to - 2 * fwd, to, Pawn, 0);
  }
  return w.count();
}

// ---------------------------------------------------------------------------------------------
// Check evasions: legal moves only.

// Whether the king is safe after an en passant capture, with both pawns gone from their squares
// and the capturer on its destination. Computed on a private occupancy: the board is not touched.
bool Move_Generator::enPassantLeavesKingSafe(Square from, Square to, Square captured) const {
  const Board& b = *board;
  const Color s = b.side, o = 1 - s;
  const Square k = b.kingSquares[s];
  if (k == InvalidSquare) return true;
  // Two pawns leave the same row at once, which a test of one moving man would miss. King 24,
  // pawns 27 and 28, enemy rook 31: with both gone the ray from 24 reaches the rook.
  const uint64 occ = (b.allMen.bits & ~(uint64(1) << from) & ~(uint64(1) << captured)) | uint64(1) << to;
  // The pawn bitboard still holds the captured pawn, so it is masked out by hand.
  if (pawnAttacks[k][o].bits & b.pawnBits[o].bits & ~(uint64(1) << captured)) return false;
  if (intersects(knightAttacks[k], b.knightBits[o])) return false;
  if (b.kingSquares[o] != InvalidSquare && kingAttacks[k].isSet(b.kingSquares[o])) return false;
  auto hit = [&](const int (&rays)[4][8], uint64 sliders) {
    for (int r = 0; r < 4; ++r)
      for (const int* p = rays[r]; *p != 255; ++p)
        if (occ >> *p & 1) {
          if (sliders >> *p & 1) return true;
          break;
        }
    return false;
  };
  return !hit(diagonalRays[k], b.bishopsQueensBits[o].bits) &&
         !hit(rankFileRays[k], b.rooksQueensBits[o].bits);
}

// Has to run first in an evasion sequence: it fills checkers, checkerCount and checkerSquare,
// which generateInterpositions and generateKingEvasions read without computing them again.
int Move_Generator::generateEvasionCaptures(Move* out, int capacity) {
  MoveWriter w(out, capacity);
  const Board& b = *board;
  const Color s = b.side, o = 1 - s;
  const Square k = b.kingSquares[s];
  checkers = k != InvalidSquare ? b.attackers(k, o) : Bitboard();
  checkerCount = checkers.popCount();
  checkerSquare = checkerCount == 1 ? checkers.firstSquare() : InvalidSquare;

  // Against two checkers no single capture or block by another man helps, so this part is skipped
  // and only king moves follow.
  if (checkerCount == 1) {
    const Square x = checkerSquare;
    const PieceType checker = typeOf(b.contents[x]);
    uint64 defenders = b.attackers(x, s).bits;
    while (defenders) {
      const Square from = lowest(defenders);
      defenders &= defenders - 1;
      const Piece code = b.contents[from];
      const PieceType type = typeOf(code);
      if (type == King) {
        if (!b.anyAttacks(x, o)) w.add(from, x, King, checker);
        continue;
      }
      if (b.exposesKing(s, code, from, x)) continue;
      if (type == Pawn && (LastRank[s] >> x & 1)) {
        // Here all four promotions are given at every ply, unlike in generateCaptures.
        w.add(Move(from, x, Pawn, Queen, checker, PromotionMove));
        w.add(Move(from, x, Pawn, Rook, checker, PromotionMove));
        w.add(Move(from, x, Pawn, Knight, checker, PromotionMove));
        w.add(Move(from, x, Pawn, Bishop, checker, PromotionMove));
      } else {
        w.add(from, x, type, checker);
      }
    }

    // En passant: taking the checking pawn, or landing between a slider and the king.
    const Square e = b.enPassant;
    if (e != InvalidSquare) {
      const Square to = e + Forward[s];
      const bool answers = x == e || (isSlider(checker) && (betweenTable.v[x][k] >> to & 1));
      if (answers && b.contents[to] == 0) {
        const Piece ownPawn = pieceCode(Pawn, s);
        if ((e & 7) != 7 && b.contents[e + 1] == ownPawn && enPassantLeavesKingSafe(e + 1, to, e))
          w.add(Move(e + 1, to, Pawn, NoPieceType, Pawn, EnPassantMove));
        if ((e & 7) != 0 && b.contents[e - 1] == ownPawn && enPassantLeavesKingSafe(e - 1, to, e))
          w.add(Move(e - 1, to, Pawn, NoPieceType, Pawn, EnPassantMove));
      }
    }
  }

  const int n = w.count();
  // Adds king captures of other enemy men, within the room that is left.
  return n + generateKingEvasions(out + n, b.occupied[o], capacity - n);
}

// The mask chooses the kind of move: enemy men for captures, empty squares for quiet steps. The
// two callers' masks do not overlap, so no king move is given twice.
int Move_Generator::generateKingEvasions(Move* out, Bitboard mask, int capacity) {
  MoveWriter w(out, capacity);
  const Board& b = *board;
  const Color s = b.side, o = 1 - s;
  const Square k = b.kingSquares[s];
  if (k == InvalidSquare) return 0;
  uint64 candidates = kingAttacks[k].bits & ~pawnAttackSet(b.pawnBits[o].bits, o) & mask.bits;
  if (b.kingSquares[o] != InvalidSquare) candidates &= ~kingAttacks[b.kingSquares[o]].bits;

  // Squares on a checking slider's line just behind the king stay attacked once the king moves.
  uint64 shaded = 0;
  uint64 c = checkers.bits;
  while (c) {
    const Square x = lowest(c);
    c &= c - 1;
    if (isSlider(typeOf(b.contents[x]))) {
      // With the king still on the board, 61 looks shielded from a rook on 56 by a king on 60, yet
      // stepping there stays in check. A step that wraps round an edge does no harm, since
      // candidates holds only neighbours of the king.
      const Square behind = k + directionTable[x][k];
      if (behind >= 0 && behind < 64) shaded |= uint64(1) << behind;
    }
  }
  // Taking a lone checker was already handled among the defenders and would appear twice.
  if (checkerCount == 1) candidates &= ~(uint64(1) << checkerSquare);
  candidates &= ~shaded;

  while (candidates) {
    const Square to = lowest(candidates);
    candidates &= candidates - 1;
    if (b.anyAttacks(to, o)) continue;
    w.add(k, to, King, typeOf(b.contents[to]));
  }
  return w.count();
}

int Move_Generator::generateInterpositions(Move* out, int capacity) {
  MoveWriter w(out, capacity);
  const Board& b = *board;
  const Color s = b.side;
  const Square k = b.kingSquares[s];

  // Only a single slider can be blocked. A slider next to the king gives an empty mask, and just
  // the king moves at the end remain.
  if (checkerCount == 1 && isSlider(typeOf(b.contents[checkerSquare]))) {
    const uint64 between = betweenTable.v[checkerSquare][k];
    if (between) {
      const uint64 pawns = b.pawnBits[s].bits;
      const uint64 empty = ~b.allMen.bits;
      const int fwd = Forward[s];
      const Piece pawnCode = pieceCode(Pawn, s);
      // The last rank is not masked out as in generateNonCaptures, because a promotion may be the
      // blocking move.
      const uint64 singles = (s == White ? pawns >> 8 : pawns << 8) & empty;
      uint64 targets = singles & between;
      while (targets) {
        const Square to = lowest(targets);
        targets &= targets - 1;
        const Square from = to - fwd;
        if (b.exposesKing(s, pawnCode, from, to)) continue;
        if (LastRank[s] >> to & 1) {
          w.add(Move(from, to, Pawn, Queen, 0, PromotionMove));
          w.add(Move(from, to, Pawn, Rook, 0, PromotionMove));
          w.add(Move(from, to, Pawn, Knight, 0, PromotionMove));
          w.add(Move(from, to, Pawn, Bishop, 0, PromotionMove));
        } else {
          w.add(from, to, Pawn, 0);
        }
      }
      const uint64 thirds = singles & ThirdRank[s];
      targets = (s == White ? thirds >> 8 : thirds << 8) & empty & between;
      while (targets) {
        const Square to = lowest(targets);
        targets &= targets - 1;
        const Square from = to - 2 * fwd;
        if (!b.exposesKing(s, pawnCode, from, to)) w.add(from, to, Pawn, 0);
      }

      uint64 men = b.occupied[s].bits & ~pawns & ~(uint64(1) << k);
      while (men) {
        const Square from = lowest(men);
        men &= men - 1;
        const Piece code = b.contents[from];
        const PieceType type = typeOf(code);
        // Sliders try each blocking square and lineMoveClear rejects those out of reach; knights
        // are narrowed by their jump table first.
        uint64 reach = between;
        if (type == Knight) reach &= knightAttacks[from].bits;
        while (reach) {
          const Square to = lowest(reach);
          reach &= reach - 1;
          if (type != Knight && !lineMoveClear(b, from, to, type)) continue;
          if (!b.exposesKing(s, code, from, to)) w.add(from, to, type, 0);
        }
      }
    }
  }

  const int n = w.count();
  return n + generateKingEvasions(out + n, ~b.allMen, capacity - n);
}

// The order is required, as the second call uses the checkers found by the first.
int Move_Generator::generateEvasions(Move* out, int capacity) {
  const int n = generateEvasionCaptures(out, capacity);
  return n + generateInterpositions(out + n, capacity - n);
}

// ---------------------------------------------------------------------------------------------
// Ordering.

int Move_Generator::orderCaptures(int n, Move hash) {
  // Sorts the n moves from index on, which both stages have set to 0. Good ones are packed at the
  // front of moves and their number is returned, losing captures go to losingCaptures, and the
  // hash move is left out.
  int scores[MaxMoves];
  int kept = 0;
  const Board& b = *board;
  for (int i = index; i < index + n && i < MaxMoves; ++i) {
    Move m = moves[i];
    if (m.sameMove(hash)) {
      moves[i].setFlag(UsedFlag);
      continue;
    }
    int score;
    if (m.captured() != 0) {
      const int gain = pieceValues[m.captured()] - pieceValues[typeOf(b.contents[m.from()])];
      // Taking a clearly more valuable man needs no exchange analysis: a gain of 11 is accepted at
      // once, while 10 or less goes to see.
      if (gain > 10) {
        score = gain;
        if (m.kind() == PromotionMove) score += pieceValues[m.promotion()] - 64;
      } else {
        score = see(b, m);
      }
      // A score of -10 still counts as an even trade; -11 sends the move to the late stage.
      if (score < -10) {
        if (losingCount < MaxMoves) losingCaptures[losingCount++] = m;
        continue;
      }
    } else if (m.kind() == PromotionMove) {
      score = pieceValues[m.promotion()] - 64;
    } else {
      continue;
    }
    swapMoves(moves, kept, i);
    scores[kept++] = score;
  }

  if (kept == 2) {
    if (scores[0] < scores[1]) {
      swapMoves(moves, 0, 1);
      const int t = scores[0];
      scores[0] = scores[1];
      scores[1] = t;
    }
  } else if (kept > 2) {
    // Shell sort, highest score first, moving scores and moves together. For 9 moves the gaps are
    // 4, 2 and 1, and the last pass completes the order.
    for (int gap = kept / 2; gap > 0; gap /= 2)
      for (int i = gap; i < kept; ++i)
        for (int j = i - gap; j >= 0 && scores[j] < scores[j + gap]; j -= gap) {
          swapMoves(moves, j, j + gap);
          const int t = scores[j];
          scores[j] = scores[j + gap];
          scores[j + gap] = t;
        }
  }
  return kept;
}

// Marks moves the search already had and brings up to two promising ones to the front. The rest
// keep roughly the generation order, and none are removed, so whoever takes the moves has to skip
// those with UsedFlag.
void Move_Generator::orderQuietMoves(int n) {
  frontCount = 0;
  const Color s = board->side;
  int best = -1, bestIndex = -1, secondIndex = -1;
  for (int i = 0; i < n; ++i) {
    Move& m = moves[i];
    bool duplicate = m.sameMove(hashMove);
    for (int j = 0; j < offeredCount && !duplicate; ++j) duplicate = m.sameMove(offered[j]);
    if (duplicate) {
      m.setFlag(UsedFlag);
      continue;
    }
    if (killerBlock == nullptr) continue;
    HistoryCount& h = killerBlock->history[s][m.from()][m.to()];
    const int64_t success = loadRelaxed(h.success);
    // The threshold is about 60 percent: 5 successes in 10 tries give 16384 and set the flag, 6 in
    // 10 give 19660 and do not.
    const int64_t tries = loadRelaxed(h.tries);
    // 64 bits: success can pass 65535 and success * 32768 would overflow 32 bits.
    if (m.kind() == NormalMove && tries > 0 && success * 32768 / tries < 19660) m.setFlag(LowHistoryFlag);
    const int score = loadRelaxed(killerBlock->pieceToHistory[board->contents[m.from()] & 15][m.to()]);
    // On equal scores the later move wins. secondIndex is the leader that was overtaken last:
    // scores 5, 9, 7 put 9 first and 5 second.
    if (score >= best) {
      if (bestIndex >= 0) secondIndex = bestIndex;
      best = score;
      bestIndex = i;
    }
  }
  if (bestIndex < 0) return;
  moves[bestIndex].clearFlag(LowHistoryFlag);
  swapMoves(moves, 0, bestIndex);
  frontCount = 1;
  if (secondIndex >= 0) {
    // The first swap sent the move from slot 0 to bestIndex, so it must be fetched from there.
    if (secondIndex == 0) secondIndex = bestIndex;
    swapMoves(moves, 1, secondIndex);
    frontCount = 2;
  }
}

// ---------------------------------------------------------------------------------------------
// Stages.

int Move_Generator::killerStage(bool second) {
  int n = 0;
  // The killers are copied once, in the first pass. The second pass then compares the same four
  // moves even if another thread has changed the table meanwhile.
  if (!second) {
    offeredCount = 0;
    killerCopy[0] = killerCopy[1] = killerCopy[2] = killerCopy[3] = NullMove;
    if (killerBlock != nullptr && ply >= 0 && ply < 64) {
      killerCopy[0] = loadRelaxed(killerBlock->killers[ply]);
      // The table holds 64 plies of first killers followed by 64 of second ones, hence the bound
      // on ply.
      killerCopy[1] = loadRelaxed(killerBlock->killers[64 + ply]);
      if (ply >= 2) {
        killerCopy[2] = loadRelaxed(killerBlock->killers[ply - 2]);
        killerCopy[3] = loadRelaxed(killerBlock->killers[64 + ply - 2]);
      }
    }
  }
  const Move a = killerCopy[0], bk = killerCopy[1], c = killerCopy[2], d = killerCopy[3];
  auto offer = [&](Move m) {
    if (m.from() == InvalidSquare || m.sameMove(hashMove)) return;
    if (!Board::isPseudoLegalQuiet(*board, m)) return;
    moves[n++] = plain(m);
    // Only killers really handed out are recorded; a rejected one must not be marked as used among
    // the quiet moves.
    offered[offeredCount++] = plain(m);
  };
  if (!second) {
    offer(a);
    if (ply >= 2 && !c.sameMove(a)) offer(c);
  } else {
    if (!(ply >= 2 && bk.sameMove(c))) offer(bk);
    if (ply >= 2 && !d.sameMove(a) && !d.sameMove(bk)) offer(d);
  }
  return n;
}

int Move_Generator::runMoveStage() {
  index = 0;
  batch = moves;
  switch (phase) {
    case HashMovePhase:
      count = 0;
      if (hashMove.from() != InvalidSquare) {
        // A stored move may come from another position (a table collision, a learning file).
        if (isPseudoLegalMove(*board, hashMove)) {
          // Flags stored with the move are stripped, so they cannot be mistaken for flags set at
          // this node.
          hashMove = plain(hashMove);
          moves[count++] = hashMove;
        } else {
          // Cleared so that later stages do not drop or mark a move that was never handed out.
          hashMove = NullMove;
        }
      }
      break;
    case CapturePhase: count = orderCaptures(generateCaptures(moves), hashMove); break;
    case KillerPhase: count = killerStage(false); break;
    case SecondKillerPhase: count = killerStage(true); break;
    case NonCapturePhase:
      quietCount = generateNonCaptures(moves);
      orderQuietMoves(quietCount);
      count = quietCount;
      break;
    case LosingCapturePhase:
      // This list was filled during the capture stage, which must therefore have run before.
      batch = losingCaptures;
      count = losingCount;
      break;
    default: count = 0; break;
  }
  ++phase;
  return count;
}

Move Move_Generator::nextMove() {
  for (;;) {
    // The loop passes over stages that yield nothing. After the last one index and count are
    // reset, so further calls keep returning NullMove.
    if (index < count) return batch[index++];
    if (phase >= DonePhase) {
      index = count = 0;
      return NullMove;
    }
    runMoveStage();
  }
}

// Marks the hash move as already played instead of removing it, so that it still counts when the
// number of replies is taken.
static void markFirst(Move* list, int n, Move m, int flag) {
  for (int i = 0; i < n; ++i)
    if (list[i].sameMove(m)) {
      list[i].setFlag(flag);
      return;
    }
}

int Move_Generator::runEvasionStage() {
  index = 0;
  batch = moves;
  switch (phase) {
    case EvasionHashMovePhase:
      count = 0;
      if (hashMove != NullMove) {
        if (isPseudoLegalMove(*board, hashMove)) {
          hashMove = plain(hashMove);
          moves[count++] = hashMove;
        } else {
          hashMove = NullMove;
        }
      }
      break;
    case EvasionCapturePhase: {
      const int n = generateEvasionCaptures(moves);
      goodEvasionCaptures = 0;
      count = 0;
      if (n > 0) {
        // NullMove is passed so that the hash move stays in the list and in the count; it is
        // marked separately afterwards.
        count = goodEvasionCaptures = orderCaptures(n, NullMove);
        markFirst(moves, count, hashMove, UsedFlag);
      }
      break;
    }
    case InterpositionPhase:
      count = generateInterpositions(moves);
      markFirst(moves, count, hashMove, UsedFlag);
      // True when the position has one reply and it is no good capture, since those were handed
      // out before this count is known. The reply is either the single move here or, with count 0,
      // the one losing capture flagged in the next stage.
      onlyReply = goodEvasionCaptures == 0 && losingCount + count == 1;
      if (onlyReply && count == 1) moves[0].setFlag(ForcedFlag);
      break;
    case LosingEvasionPhase:
      batch = losingCaptures;
      count = losingCount;
      markFirst(losingCaptures, count, hashMove, UsedFlag);
      if (onlyReply && count > 0) losingCaptures[0].setFlag(ForcedFlag);
      break;
    default: count = 0; break;
  }
  ++phase;
  return count;
}

Move Move_Generator::nextEvasion() {
  for (;;) {
    if (index < count) return batch[index++];
    if (phase >= EvasionDonePhase) {
      index = count = 0;
      return NullMove;
    }
    runEvasionStage();
  }
}

Move Move_Generator::nextMoveLocked(NodeInfo& node) {
  // The lock is taken only when helpers share the node. lock and unlock are called without a null
  // test, so they must be installed together with helperCount.
  if (splitHooks.helperCount != nullptr && splitHooks.helperCount(node) != 0) {
    splitHooks.lock(node);
    const Move m = nextMove();
    splitHooks.unlock(node);
    return m;
  }
  return nextMove();
}

Move Move_Generator::nextEvasionLocked(NodeInfo& node) {
  if (splitHooks.helperCount != nullptr && splitHooks.helperCount(node) != 0) {
    splitHooks.lock(node);
    const Move m = nextEvasion();
    splitHooks.unlock(node);
    return m;
  }
  return nextEvasion();
}

// Drains the moves not yet handed out into the node's own list and then serves from that list. The
// board must still be at this node, because the remaining stages run here. Without the hook
// nothing changes and 0 is returned.
int Move_Generator::prepareForSplit(NodeInfo& node) {
  if (splitHooks.moveList == nullptr) return 0;
  Move* list = splitHooks.moveList(node);
  const bool inCheck = board->checkStatus() == InCheck;
  int n = 0;
  for (;;) {
    const Move m = inCheck ? nextEvasion() : nextMove();
    if (m.isNull()) break;
    if (n < MaxMoves) list[n++] = m;
  }
  // Reset only after draining, since nextMove and nextEvasion use the same fields.
  index = 0;
  count = n;
  phase = SplitListPhase;
  batch = list;
  return n;
}

// Walks a ready-made list without stages, so when it is used up no generation follows.
Move Root_Move_Generator::nextMove() {
  if (index < count) return batch[index++];
  return NullMove;
}

Move Root_Move_Generator::nextEvasion() { return nextMove(); }

// Nothing is copied or rewound here: the result is the number of moves still to be handed out.
int Root_Move_Generator::prepareForSplit(NodeInfo&) { return count - index; }
