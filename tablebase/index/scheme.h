// Index scheme, run-time side: the one body that every index function is an instance of. A plan
// (shape.h) fixes at compile time which men are read, how they are numbered and in which order the
// digits stand, so each instance compiles to straight-line code: table look-ups, comparisons,
// additions and multiplications, in unsigned 64-bit arithmetic, with no loop and no call.
#pragma once

#include <cstdint>
#include <utility>

#include "tablebase/index/index.h"
#include "tablebase/index/shape.h"
#include "tablebase/indextables.h"

#define TB_ALWAYS_INLINE inline __attribute__((always_inline))

namespace tbscheme {

using u64 = std::uint64_t;

// Runs f(integral_constant<int, I>) for I = 0 .. N-1, unrolled.
template <int N, class F>
TB_ALWAYS_INLINE void unrolled(F&& f) {
  [&]<int... I>(std::integer_sequence<int, I...>) __attribute__((always_inline)) {
    (f(std::integral_constant<int, I>{}), ...);
  }(std::make_integer_sequence<int, N>{});
}

TB_ALWAYS_INLINE void sort2(int& a, int& b) {
  int lo = a < b ? a : b, hi = a < b ? b : a;
  a = lo;
  b = hi;
}
TB_ALWAYS_INLINE void sort3(int& a, int& b, int& c) {
  sort2(a, b);
  sort2(b, c);
  sort2(a, b);
}

// The number of a like group of j numbers (sorted here), or the single number.
template <int J>
TB_ALWAYS_INLINE u64 combination(int* v) {
  if constexpr (J == 1) {
    return u64(v[0]);
  } else if constexpr (J == 2) {
    sort2(v[0], v[1]);
    return u64(v[0]) + u64(v[1]) * u64(v[1] - 1) / 2;
  } else {
    sort3(v[0], v[1], v[2]);
    return u64(v[0]) + u64(v[1]) * u64(v[1] - 1) / 2 + u64(v[2]) * u64(v[2] - 1) * u64(v[2] - 2) / 6;
  }
}

// Pairs without a number go to the extra entry of every offset table.
constexpr tbdetail::KingPairTable pairSlots(const tbdetail::KingPairTable& pairs, int padding) {
  tbdetail::KingPairTable t{};
  for (int r = 0; r < 64; ++r)
    for (int x = 0; x < 64; ++x) t[r][x] = pairs[r][x] == TbNoKingPair ? std::int16_t(padding) : pairs[r][x];
  return t;
}
inline constexpr tbdetail::KingPairTable pawnPairSlots = pairSlots(kingPairIndexPawns, TbPawnKingPairs);
inline constexpr tbdetail::KingPairTable pawnlessPairSlots = pairSlots(kingPairIndexPawnless, TbPawnlessKingPairs);

// The offset table of a compressed group's kinds.
template <const Compressed& G, bool Pawns>
TB_ALWAYS_INLINE const std::int32_t* offsetTable() {
  using namespace tbdetail;
  constexpr int a = G.offsetKinds[0], b = G.offsetKinds[1], c = G.offsetKinds[2];
  if constexpr (G.n == 1) {
    constexpr int slot = singleSlot(Pawns, a);
    static_assert(slot >= 0);
    return Pawns ? singlePawns[slot] : singlePawnless[slot];
  } else if constexpr (G.n == 2) {
    constexpr int slot = pairSlot(Pawns, a, b);
    static_assert(slot >= 0);
    return Pawns ? pairPawns[slot] : pairPawnless[slot];
  } else {
    constexpr int slot = tripleSlot(Pawns, a, b, c);
    static_assert(slot >= 0);
    return Pawns ? triplePawns[slot] : triplePawnless[slot];
  }
}

// offsets[kinds][kp] + G: the group's men numbered against the other king ok, less one where the
// reference king rk stands on a lower square that is allowed for the kind.
template <const Compressed& G, bool Pawns>
TB_ALWAYS_INLINE u64 compressedIndex(const int* sq, int rk, int ok, int kp) {
  int c[3], radix[3];
  unrolled<G.n>([&](auto i) {
    constexpr int kind = G.kind[i];
    const std::uint8_t* row = compressedSquare[kind][ok];
    const int s = sq[G.men[i]];
    // Bishops, rooks and queens are never excluded on a square that is not next to ok.
    const int own = kind >= 3 ? 1 : int(row[rk] != TbNotAllowed);
    c[i] = int(row[s]) - (own & int(rk < s));
    radix[i] = int(compressedSquareCount[kind][ok]) - own;
  });
  constexpr int like = G.like > 1 ? G.like : 1;
  u64 g;
  if constexpr (like == 1)
    g = combination<1>(c);
  else if constexpr (like == 2)
    g = combination<2>(c);
  else
    g = combination<3>(c);
  unrolled<G.n - like>([&](auto k) {
    constexpr int i = like + k;
    g = g * u64(radix[i]) + u64(c[i]);
  });
  return u64(std::uint32_t(offsetTable<G, Pawns>()[kp])) + g;
}

// The number of a placed group over its set, then combined.
template <const Placed& P>
TB_ALWAYS_INLINE u64 placedNumber(const int* sq, int rk, int ok, int e, int origin) {
  int q[3];
  unrolled<P.n>([&](auto j) {
    const int s = sq[P.men[j]];
    int lower = P.pawn ? 8 : 0;
    if constexpr (P.kings) lower += int(rk < s) + int(ok < s);
    if constexpr (P.epSquares) lower += int(e < s) + int(origin < s);
    unrolled<P.nSet>([&](auto k) { lower += int(sq[P.set[k]] < s); });
    q[j] = s - lower;
  });
  if constexpr (P.n == 1)
    return combination<1>(q);
  else if constexpr (P.n == 2)
    return combination<2>(q);
  else
    return combination<3>(q);
}

// A pawn's number over four squares, counted as lower.
TB_ALWAYS_INLINE int pawnOver(int s, int a, int b, int c, int d) {
  return s - 8 - int(a < s) - int(b < s) - int(c < s) - int(d < s);
}

template <int Id, int Side>
struct Member {
  static constexpr Plan plan = makePlan(Id, Side);

  static TB_ALWAYS_INLINE u64 index(const SquareList& white, const SquareList& black, int epSquare, int invert) {
    if constexpr (plan.delegate) {
      return Member<Id, 0>::index(black, white, epSquare, invert == 0 ? 1 : 0);
    } else {
      const SquareList& own = Side == 0 ? white : black;
      const SquareList& other = Side == 0 ? black : white;
      int rk = own[TbKingSlot], ok = other[TbKingSlot];
      int sq[MaxMen];
      unrolled<plan.nMen>([&](auto i) {
        constexpr Man m = plan.men[i];
        sq[i] = (m.list == 0 ? white : black)[m.slot];
      });
      if constexpr (plan.pawns) {
        const int mask = kingFileMirror[rk] ^ (invert != 0 ? 56 : 0);
        rk ^= mask;
        ok ^= mask;
        unrolled<plan.nMen>([&](auto i) { sq[i] ^= mask; });
        if constexpr (plan.ep) {
          if (epSquare != TbNoSquare) return region(sq, rk, ok, epSquare ^ mask);
        }
        if constexpr (plan.turned) {
          int turned[MaxMen];
          unrolled<plan.nMen>([&](auto i) { turned[i] = sq[i] ^ 56; });
          const int kp = pawnPairSlots[rk ^ 56][ok ^ 56];
          return regular(compressedIndex<plan.group, true>(turned, rk ^ 56, ok ^ 56, kp), sq, rk, ok);
        } else {
          const int kp = pawnPairSlots[rk][ok];
          if constexpr (plan.group.n == 0)
            return regular(u64(kp), sq, rk, ok);
          else
            return regular(compressedIndex<plan.group, true>(sq, rk, ok, kp), sq, rk, ok);
        }
      } else {
        const int mirror = pawnlessMirror[rk];
        rk ^= mirror;
        ok ^= mirror;
        unrolled<plan.nMen>([&](auto i) { sq[i] ^= mirror; });
        if (!(inTriangle[rk] && (offDiagonal[rk] | onOrBelowDiagonal[ok]))) {
          rk = transposeSquare[rk];
          ok = transposeSquare[ok];
          unrolled<plan.nMen>([&](auto i) { sq[i] = transposeSquare[sq[i]]; });
        }
        const int kp = pawnlessPairSlots[rk][ok];
        if constexpr (plan.group.n == 0)
          return regular(u64(kp), sq, rk, ok);
        else
          return regular(compressedIndex<plan.group, false>(sq, rk, ok, kp), sq, rk, ok);
      }
    }
  }

 private:
  // W x (product of the placed radices) + the placed digits, first highest.
  static TB_ALWAYS_INLINE u64 regular(u64 w, const int* sq, int rk, int ok) {
    u64 placed = 0;
    unrolled<plan.nPlaced>([&](auto g) {
      placed = placed * plan.placed[g].radix + placedNumber<plan.placed[g]>(sq, rk, ok, 0, 0);
    });
    return w * plan.placedProduct + placed;
  }

  // The size of the regular index space.
  static TB_ALWAYS_INLINE u64 regularSize() {
    if constexpr (plan.group.n == 0)
      return u64(plan.pawns ? TbPawnKingPairs : TbPawnlessKingPairs) * plan.placedProduct;
    else
      return u64(std::uint32_t(offsetTable<plan.group, plan.pawns>()[plan.pawns ? TbPawnKingPairs : TbPawnlessKingPairs])) *
             plan.placedProduct;
  }

  // The en passant region after the regular space, everything on plain squares: the capturing pawn
  // and the captured one get no digit (the square e and the capture code fix them).
  static TB_ALWAYS_INLINE u64 region(const int* sq, int rk, int ok, int e) {
    constexpr bool white = Side == 0;
    constexpr int towardA = white ? 7 : -9, towardH = white ? 9 : -7;
    const int captured = white ? e - 8 : e + 8, origin = white ? e + 8 : e - 8;

    // The capturer: the lowest pawn that fits a capture, towards the a-file first.
    constexpr int n = plan.nStmPawns;
    int p[3];
    unrolled<n>([&](auto i) { p[i] = sq[plan.stmPawns[i]]; });
    if constexpr (n == 2) sort2(p[0], p[1]);
    if constexpr (n == 3) sort3(p[0], p[1], p[2]);
    int ci = n - 1;
    bool a = e == p[n - 1] + towardA && (!plan.fileTest || (p[n - 1] & 7) != 0);
    if constexpr (n >= 2) {
      unrolled<n - 1>([&](auto k) {
        constexpr int i = n - 2 - k;
        if (e == p[i] + towardH && (p[i] & 7) != 7) ci = i, a = false;
        if (e == p[i] + towardA && (p[i] & 7) != 0) ci = i, a = true;
      });
    }
    int capturer = p[0];
    unrolled<n>([&](auto i) {
      if (ci == i) capturer = p[i];
    });
    const int code = a ? (capturer & 7) - 1 : (capturer & 7) + 7;

    // The captured pawn: the one on its square, else by position.
    constexpr int m = plan.nNtmPawns;
    int o[3];
    unrolled<m>([&](auto i) { o[i] = sq[plan.ntmPawns[i]]; });
    if constexpr (m == 2) sort2(o[0], o[1]);
    if constexpr (m == 3) sort3(o[0], o[1], o[2]);
    int taken = o[0];
    if constexpr (m == 2) taken = o[0] == captured ? o[0] : o[1];
    if constexpr (m == 3) taken = o[1] == captured ? o[1] : o[2] == captured ? o[2] : o[0];

    // Highest digit: the king pair, or the side to move's pieces numbered as in a compressed group.
    const int kp = pawnPairSlots[rk][ok];
    u64 x;
    if constexpr (plan.stmPieces.n == 0)
      x = u64(kp);
    else
      x = compressedIndex<plan.stmPieces, true>(sq, rk, ok, kp);

    // The other side's pieces, over the kings, every pawn, the side to move's pieces, e and origin.
    unrolled<plan.nNtmPieces>([&](auto g) {
      x = x * plan.ntmPieces[g].radix + placedNumber<plan.ntmPieces[g]>(sq, rk, ok, e, origin);
    });

    // The other side's other pawns, over the captured pawn, the side to move's pawns, e and origin.
    if constexpr (m >= 2) {
      int q[2];
      if constexpr (m == 2) {
        const int rest = taken == o[0] ? o[1] : o[0];
        q[0] = rest - 8 - int(taken < rest) - int(e < rest) - int(origin < rest);
        unrolled<n>([&](auto i) { q[0] -= int(p[i] < rest); });
        x = x * plan.ntmOtherRadix + combination<1>(q);
      } else {
        const int r0 = taken == o[0] ? o[1] : o[0], r1 = taken == o[2] ? o[1] : o[2];
        q[0] = r0 - 8 - int(taken < r0) - int(e < r0) - int(origin < r0);
        q[1] = r1 - 8 - int(taken < r1) - int(e < r1) - int(origin < r1);
        unrolled<n>([&](auto i) {
          q[0] -= int(p[i] < r0);
          q[1] -= int(p[i] < r1);
        });
        x = x * plan.ntmOtherRadix + combination<2>(q);
      }
    }

    // The side to move's other pawns, over the capturer, the captured pawn, e and origin.
    if constexpr (n == 2) {
      int q[1] = {pawnOver(ci == 0 ? p[1] : p[0], capturer, taken, e, origin)};
      x = x * plan.stmOtherRadix + combination<1>(q);
    } else if constexpr (n == 3) {
      const int r0 = ci == 0 ? p[1] : p[0], r1 = ci == 2 ? p[1] : p[2];
      int q[2];
      if constexpr (plan.capturedBeside) {
        // Below the capturer a pawn's number is its square less 8; above it the capturer and the
        // captured pawn (taken to stand beside it) count as lower, and e and origin where they are.
        q[0] = r0 - 8 - int(capturer < r0) * (2 + int(e < r0) + int(origin < r0));
        q[1] = r1 - 8 - int(capturer < r1) * (2 + int(e < r1) + int(origin < r1));
      } else {
        q[0] = pawnOver(r0, capturer, taken, e, origin);
        q[1] = pawnOver(r1, capturer, taken, e, origin);
      }
      x = x * plan.stmOtherRadix + combination<2>(q);
    }
    return regularSize() + x * 14 + u64(std::int64_t(code));
  }
};

}  // namespace tbscheme

template <int Id, int Side>
std::uint64_t tbIndexMember(const SquareList& white, const SquareList& black, int epSquare, int invert) {
  return tbscheme::Member<Id, Side>::index(white, black, epSquare, invert);
}

// Explicit instantiation of both members of one table (used with a family's table list).
#define TB_INSTANTIATE_MEMBERS(id, name, flags, l0, l1)                                               \
  template std::uint64_t tbIndexMember<id, 0>(const SquareList&, const SquareList&, int, int);        \
  template std::uint64_t tbIndexMember<id, 1>(const SquareList&, const SquareList&, int, int);
