/*
 * Plays a move on the Board and takes it back while keeping several views of the same position in
 * step: the square array, the bitboards per piece type, the shared slider sets, the rotated
 * occupancy, material and the hash keys. doMove works by incremental XOR and pushes the new hash
 * on keys. undoMove reverses the changes to men, material and pawn keys, but copies hash, en
 * passant, counters, check state and castling from a BoardState. The caller must save that state
 * before doMove and undo moves in reverse order. Neither method tests whether a move is legal.
 */
#include "board/board.h"

namespace {

inline int updateCastleStatus(Color s, int status, Square sq) {
  return s == White ? updateWhiteCastleStatus(status, sq) : updateBlackCastleStatus(status, sq);
}

}  // namespace

void Board::doMove(Move m) {
  const Color s = side, o = s ^ 1;
  const Square f = m.from(), t = m.to();
  const int kind = m.kind();
  uint64 h = hash;

  // The cached check result belongs to the position before the move, so it has to be dropped here.
  checkState = CheckUnknown;
  // A local copy is kept because the field is cleared next, while an en passant capture below
  // still needs the square. It is the square of the pawn that advanced two rows, not the one
  // behind it.
  const Square e = enPassant;
  if (e != InvalidSquare) {
    // Key 0 stands for "no en passant square", so the hash swaps one key for another here and
    // swaps back at a new double push.
    h ^= enPassantKeys[e] ^ enPassantKeys[0];
    enPassant = InvalidSquare;
  }

  if (kind == KingSideCastle || kind == QueenSideCastle) {
    const Square n = kingSquares[s];
    // With the king on 60, king side gives king to 62 and rook 63 to 61; queen side gives king to
    // 58 and rook 56 to 59.
    const Square kingTo = kind == KingSideCastle ? n + 2 : n - 2;
    const Square rookFrom = kind == KingSideCastle ? n + 3 : n - 4;
    const Square rookTo = kind == KingSideCastle ? n + 1 : n - 1;
    const Piece kingCode = pieceCode(King, s), rookCode = pieceCode(Rook, s);
    const int status = kind == KingSideCastle ? CastledKingSide : CastledQueenSide;
    // Castling is no capture and no pawn move: the fifty-move count goes on.
    halfMoveCounter += 1;
    h ^= pieceSquareKeys[rookFrom][rookCode] ^ pieceSquareKeys[rookTo][rookCode] ^
         pieceSquareKeys[n][kingCode] ^ pieceSquareKeys[kingTo][kingCode] ^ castleKeys[s][castle[s]] ^
         castleKeys[s][status];
    castle[s] = status;
    // Must run before side changes below, because the helper moves the men of the side stored
    // there.
    moveCastlingMen(n, kingTo, rookFrom, rookTo);
  } else {
    const PieceType piece = m.piece();
    const Piece code = pieceCode(piece, s);
    // XOR with this mask clears the start square and sets the destination in one step, provided
    // the man really stands on f and not on t.
    const Bitboard fromTo = squareMask[f] | squareMask[t];
    halfMoveCounter += 1;
    switch (piece) {
      case Pawn: {
        halfMoveCounter = 0;
        uint64& pawnKeyOwn = pawnKey(s);
        if (kind == PromotionMove) {
          const PieceType promo = m.promotion();
          const Piece promoCode = pieceCode(promo, s);
          // The promoted pawn leaves the pawn key and nothing replaces it, since the new piece is
          // no pawn.
          pawnKeyOwn ^= pieceSquareKeys[f][code];
          h ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][promoCode];
          contents[t] = promoCode;
          material[s].remove(Pawn);
          material[s].add(promo);
          pawnBits[s].clearBit(f);
          switch (promo) {
            case Knight: knightBits[s].setBit(t); break;
            case Bishop:
              bishopBits[s].setBit(t);
              bishopsQueensBits[s].setBit(t);
              break;
            case Rook:
              rookBits[s].setBit(t);
              rooksQueensBits[s].setBit(t);
              break;
            case Queen:
              queenBits[s].setBit(t);
              rooksQueensBits[s].setBit(t);
              bishopsQueensBits[s].setBit(t);
              break;
            default: break;
          }
        } else {
          const uint64 k = pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
          pawnKeyOwn ^= k;
          h ^= k;
          contents[t] = code;
          pawnBits[s] ^= fromTo;
          // The square is recorded only when an enemy pawn is in the neighbour mask. Otherwise a
          // double push would hash differently from the same position reached without one.
          // Example: White 52 to 36 differs by 16, and file 4 picks mask 2 * 4 + 1 = 9.
          if (kind == NormalMove && (f - t == 16 || t - f == 16) &&
              intersects(pawnBits[o], enPassantNeighbours[2 * (t & 7) + s])) {
            enPassant = t;
            h ^= enPassantKeys[0] ^ enPassantKeys[t];
          }
        }
        break;
      }
      case Knight:
        h ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
        contents[t] = code;
        knightBits[s] ^= fromTo;
        break;
      case Bishop:
        h ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
        contents[t] = code;
        bishopBits[s] ^= fromTo;
        bishopsQueensBits[s] ^= fromTo;
        break;
      case Rook:
        h ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
        contents[t] = code;
        rookBits[s] ^= fromTo;
        rooksQueensBits[s] ^= fromTo;
        // The test relies on the numeric order of the status values. If the rook did not leave a
        // square that matters, updated equals the old status and the two keys cancel.
        if (castle[s] <= CastleQueenSideOnly) {
          const int updated = updateCastleStatus(s, castle[s], f);
          h ^= castleKeys[s][castle[s]] ^ castleKeys[s][updated];
          castle[s] = updated;
        }
        break;
      case Queen:
        h ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
        contents[t] = code;
        queenBits[s] ^= fromTo;
        rooksQueensBits[s] ^= fromTo;
        bishopsQueensBits[s] ^= fromTo;
        break;
      case King:
        h ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
        contents[t] = code;
        kingSquares[s] = t;
        // A side that has castled keeps that status through later king moves; otherwise a king
        // move ends its castling rights.
        if (castle[s] != CastledKingSide && castle[s] != CastledQueenSide) {
          h ^= castleKeys[s][castle[s]] ^ castleKeys[s][CastleNone];
          castle[s] = CastleNone;
        }
        break;
      default: break;
    }
    contents[f] = 0;
    const PieceType captured = m.captured();
    occupied[s] ^= fromTo;
    // The rotated boards hold the men of both sides. On an ordinary capture t was occupied before
    // and stays so, and a toggle would wrongly empty it; an en passant destination was empty and
    // needs the toggle.
    toggleRotated(f);
    if (captured == 0 || kind == EnPassantMove) toggleRotated(t);  // else t stays occupied

    if (captured != 0) {
      halfMoveCounter = 0;
      // White capturing en passant from 28 to 19 removes the pawn on e = 27, so q differs from t.
      const Square q = kind == EnPassantMove ? e : t;
      const Piece capturedCode = pieceCode(captured, o);
      occupied[o].clearBit(q);
      h ^= pieceSquareKeys[q][capturedCode];
      switch (captured) {
        case Pawn:
          pawnBits[o].clearBit(q);
          pawnKey(o) ^= pieceSquareKeys[q][capturedCode];
          // Other captures already had contents[t] overwritten by the capturing man; only here is
          // the victim's square left to clear.
          if (kind == EnPassantMove) {
            contents[q] = 0;
            toggleRotated(q);
          }
          break;
        case Knight: knightBits[o].clearBit(q); break;
        case Bishop:
          bishopBits[o].clearBit(q);
          bishopsQueensBits[o].clearBit(q);
          break;
        case Rook:
          rookBits[o].clearBit(q);
          rooksQueensBits[o].clearBit(q);
          // A rook captured on its home square takes the opponent's castling right on that wing
          // with it.
          if (castle[o] <= CastleQueenSideOnly) {
            const int updated = updateCastleStatus(o, castle[o], q);
            h ^= castleKeys[o][castle[o]] ^ castleKeys[o][updated];
            castle[o] = updated;
          }
          break;
        case Queen:
          queenBits[o].clearBit(q);
          rooksQueensBits[o].clearBit(q);
          bishopsQueensBits[o].clearBit(q);
          break;
        case King:
          // Pseudo-legal moves can take a king. The square becomes InvalidSquare, which the move
          // generators test before they use it as an index.
          kingSquares[o] = InvalidSquare;
          h ^= castleKeys[o][castle[o]] ^ castleKeys[o][CastleNone];
          castle[o] = CastleNone;
          break;
        default: break;
      }
      material[o].remove(captured);
    }
  }

  // Bit 0 of the hash holds the side to move, 0 with White to move next and 1 with Black, whatever
  // the XORs above left in it.
  h = s == White ? h | 1 : h & ~uint64(1);
  hash = h;
  keys.push(h);
  side = o;
  allMen = occupied[Black] | occupied[White];
}

// Serves both directions: undoMove passes the squares swapped round. Hash, castling status and
// material are left to the caller.
void Board::moveCastlingMen(Square kingFrom, Square kingTo, Square rookFrom, Square rookTo) {
  const Color s = side;
  const Piece kingCode = pieceCode(King, s), rookCode = pieceCode(Rook, s);
  contents[kingFrom] = 0;
  contents[rookFrom] = 0;
  contents[kingTo] = kingCode;
  contents[rookTo] = rookCode;
  kingSquares[s] = kingTo;
  const Bitboard rookMove = squareMask[rookFrom] | squareMask[rookTo];
  rookBits[s] ^= rookMove;
  rooksQueensBits[s] ^= rookMove;
  clearOccupancy(s, kingFrom);
  clearOccupancy(s, rookFrom);
  setOccupancy(s, kingTo);
  setOccupancy(s, rookTo);
}

uint64 Board::undoMove(Move m, const BoardState& state) {
  // The side is restored first, because moveCastlingMen and the own and enemy indexes below depend
  // on it.
  side ^= 1;
  const Color s = side, o = s ^ 1;
  const int kind = m.kind();

  if (kind == KingSideCastle) {
    const Square n = kingSquares[s];
    // The king now stands where castling put it: from 62 it returns to 60 and the rook goes from
    // 61 to 63.
    moveCastlingMen(n, n - 2, n - 1, n + 1);
  } else if (kind == QueenSideCastle) {
    const Square n = kingSquares[s];
    moveCastlingMen(n, n + 2, n + 1, n - 2);
  } else {
    const Square f = m.from(), t = m.to();
    const PieceType piece = m.piece();
    const Piece code = pieceCode(piece, s);
    const Bitboard fromTo = squareMask[f] | squareMask[t];
    // For a promotion m.piece() is Pawn, so the pawn comes back and not the promoted piece.
    contents[f] = code;
    switch (piece) {
      case Pawn:
        if (kind == PromotionMove) {
          const PieceType promo = m.promotion();
          switch (promo) {
            case Knight: knightBits[s].clearBit(t); break;
            case Bishop:
              bishopBits[s].clearBit(t);
              bishopsQueensBits[s].clearBit(t);
              break;
            case Rook:
              rookBits[s].clearBit(t);
              rooksQueensBits[s].clearBit(t);
              break;
            case Queen:
              queenBits[s].clearBit(t);
              rooksQueensBits[s].clearBit(t);
              bishopsQueensBits[s].clearBit(t);
              break;
            default: break;
          }
          pawnBits[s].setBit(f);
          material[s].remove(promo);
          material[s].add(Pawn);
          pawnKey(s) ^= pieceSquareKeys[f][code];
        } else {
          pawnBits[s] ^= fromTo;
          pawnKey(s) ^= pieceSquareKeys[f][code] ^ pieceSquareKeys[t][code];
        }
        break;
      case Knight: knightBits[s] ^= fromTo; break;
      case Bishop:
        bishopBits[s] ^= fromTo;
        bishopsQueensBits[s] ^= fromTo;
        break;
      case Rook:
        rookBits[s] ^= fromTo;
        rooksQueensBits[s] ^= fromTo;
        break;
      case Queen:
        queenBits[s] ^= fromTo;
        rooksQueensBits[s] ^= fromTo;
        bishopsQueensBits[s] ^= fromTo;
        break;
      case King: kingSquares[s] = f; break;
      default: break;
    }
    // This comes before the captured man is put back: on an ordinary capture q equals t, and the
    // later write must win.
    contents[t] = 0;
    const PieceType captured = m.captured();
    occupied[s] ^= fromTo;
    toggleRotated(f);
    if (captured == 0 || kind == EnPassantMove) toggleRotated(t);  // else t stays occupied

    if (captured != 0) {
      // The enPassant field is not restored until the end, so the square is worked out from t:
      // White landing on 19 took the pawn on 27.
      const Square q = kind == EnPassantMove ? (s == White ? t + 8 : t - 8) : t;
      const Piece capturedCode = pieceCode(captured, o);
      contents[q] = capturedCode;
      occupied[o] |= squareMask[q];
      if (kind == EnPassantMove) toggleRotated(q);
      switch (captured) {
        case Pawn:
          pawnBits[o].setBit(q);
          pawnKey(o) ^= pieceSquareKeys[q][capturedCode];
          break;
        case Knight: knightBits[o].setBit(q); break;
        case Bishop:
          bishopBits[o].setBit(q);
          bishopsQueensBits[o].setBit(q);
          break;
        case Rook:
          rookBits[o].setBit(q);
          rooksQueensBits[o].setBit(q);
          break;
        case Queen:
          queenBits[o].setBit(q);
          rooksQueensBits[o].setBit(q);
          bishopsQueensBits[o].setBit(q);
          break;
        case King: kingSquares[o] = q; break;
        default: break;
      }
      material[o].add(captured);
    }
  }

  // These fields cannot be recovered from the move alone, which is why they come from the saved
  // state.
  hash = state.hash;
  enPassant = state.enPassant;
  halfMoveCounter = state.halfMoveCounter;
  checkState = state.checkState;
  castle[Black] = state.castle[Black];
  castle[White] = state.castle[White];
  keys.pop();
  allMen = occupied[Black] | occupied[White];
  return hash;
}
