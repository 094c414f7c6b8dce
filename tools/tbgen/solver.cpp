// Retrograde solver: positions are decided ply by ply from the mates outward. A position that a
// lost position can be reached from is won one ply further; a position whose every move reaches a
// won position is lost once its last move's distance is known. Moves that capture or promote leave
// the table; their values come from the solved smaller tables and enter as seeds at their ply.
#include "tools/tbgen/solver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tbgen {

namespace {

constexpr int MaxMen = 6;
constexpr int Absent = 64;  // square of a man taken off the board

using Bits = uint64_t;
inline Bits bit(int s) { return Bits(1) << s; }

struct Attacks {
  Bits king[65] = {};
  Bits knight[65] = {};
  Bits pawn[2][65] = {};  // squares attacked by a pawn of that side
  Bits ray[8][64] = {};   // N, E, NE, NW (lowest blocker first), S, W, SW, SE (highest first)
  Bits between[64][64] = {};
  Bits straight[64] = {}, diagonal[64] = {};
  Attacks() {
    const int df[8] = {0, 1, 1, -1, 0, -1, -1, 1}, dr[8] = {1, 0, 1, 1, -1, 0, -1, -1};
    for (int s = 0; s < 64; ++s) {
      const int f = s & 7, r = s >> 3;
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
          if ((a || b) && f + a >= 0 && f + a < 8 && r + b >= 0 && r + b < 8) king[s] |= bit((r + b) * 8 + f + a);
        }
      const int nf[8] = {1, 2, 2, 1, -1, -2, -2, -1}, nr[8] = {2, 1, -1, -2, -2, -1, 1, 2};
      for (int k = 0; k < 8; ++k)
        if (f + nf[k] >= 0 && f + nf[k] < 8 && r + nr[k] >= 0 && r + nr[k] < 8) knight[s] |= bit((r + nr[k]) * 8 + f + nf[k]);
      if (r < 7) {
        if (f > 0) pawn[0][s] |= bit(s + 7);
        if (f < 7) pawn[0][s] |= bit(s + 9);
      }
      if (r > 0) {
        if (f > 0) pawn[1][s] |= bit(s - 9);
        if (f < 7) pawn[1][s] |= bit(s - 7);
      }
      for (int d = 0; d < 8; ++d) {
        Bits path = 0;
        for (int g = f + df[d], h = r + dr[d]; g >= 0 && g < 8 && h >= 0 && h < 8; g += df[d], h += dr[d]) {
          ray[d][s] |= bit(h * 8 + g);
          between[s][h * 8 + g] = path;
          path |= bit(h * 8 + g);
        }
        (df[d] == 0 || dr[d] == 0 ? straight[s] : diagonal[s]) |= ray[d][s];
      }
    }
  }
  Bits slide(int s, Bits occ, int first, int last) const {
    Bits a = 0;
    for (int d = first; d <= last; ++d) {
      Bits r = ray[d][s];
      const Bits blockers = r & occ;
      if (blockers) {
        const int b = d < 4 ? __builtin_ctzll(blockers) : 63 - __builtin_clzll(blockers);
        r ^= ray[d][b];
      }
      a |= r;
    }
    return a;
  }
  Bits rook(int s, Bits occ) const { return slide(s, occ, 0, 1) | slide(s, occ, 4, 5); }
  Bits bishop(int s, Bits occ) const { return slide(s, occ, 2, 3) | slide(s, occ, 6, 7); }
  Bits moves(int type, int s, Bits occ) const {
    switch (type) {
      case KnightMan: return knight[s];
      case BishopMan: return bishop(s, occ);
      case RookMan: return rook(s, occ);
      case QueenMan: return rook(s, occ) | bishop(s, occ);
      case KingMan: return king[s];
      default: return 0;
    }
  }
};
const Attacks attacks;

int rankOf(int s) { return s >> 3; }

// A position being looked at: squares of the men, and who stands where.
struct Pos {
  int sq[MaxMen];
  Bits occ;
  Bits side[2];
};

void fill(const Material& m, const int* squares, Pos& p) {
  p.occ = p.side[0] = p.side[1] = 0;
  for (int k = 0; k < m.size(); ++k) {
    p.sq[k] = squares[k];
    if (squares[k] != Absent) {
      p.side[m.men[k].side] |= bit(squares[k]);
    }
  }
  p.occ = p.side[0] | p.side[1];
}

bool attacked(const Material& m, const Pos& p, int target, int by) {
  const Bits t = bit(target);
  for (int k = 0; k < m.size(); ++k) {
    const Man& man = m.men[k];
    const int s = p.sq[k];
    if (man.side != by || s == Absent) continue;
    bool line = false;
    switch (man.type) {
      case PawnMan:
        if (attacks.pawn[by][s] & t) return true;
        continue;
      case KnightMan:
        if (attacks.knight[s] & t) return true;
        continue;
      case KingMan:
        if (attacks.king[s] & t) return true;
        continue;
      case BishopMan: line = attacks.diagonal[s] & t; break;
      case RookMan: line = attacks.straight[s] & t; break;
      default: line = (attacks.straight[s] | attacks.diagonal[s]) & t; break;
    }
    if (line && !(attacks.between[s][target] & p.occ)) return true;
  }
  return false;
}

}  // namespace

bool parseMaterial(const std::string& name, Material& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  Material m;
  m.name = name;
  if (name.size() < 2 || name[0] != 'k') return fail("a table name begins with k");
  const size_t second = name.find('k', 1);
  if (second == std::string::npos) return fail("a table name has two kings");
  std::vector<Man> others;
  for (size_t i = 1; i < name.size(); ++i) {
    if (i == second) continue;
    const char* letters = " pnbrq";
    const char* at = name[i] ? std::strchr(letters + 1, name[i]) : nullptr;
    if (!at) return fail(std::string("unknown man '") + name[i] + "'");
    const int side = i < second ? 0 : 1;
    others.push_back(Man{side, int(at - letters)});
  }
  m.men.push_back(Man{0, KingMan});
  m.men.push_back(Man{1, KingMan});
  for (const Man& man : others) m.men.push_back(man);
  if (m.size() > 5) return fail("more than five men");
  for (const Man& man : m.men) {
    ++m.counts[man.side][man.type];
    if (man.type == PawnMan) m.pawns[man.side] = true;
  }
  // Within a side the letters stand in the order q, r, b, n, p.
  for (size_t k = 3; k < m.men.size(); ++k)
    if (m.men[k].side == m.men[k - 1].side && m.men[k].type > m.men[k - 1].type)
      return fail("the men of a side are named queen, rook, bishop, knight, pawn");
  out = m;
  return true;
}

namespace {

std::string sideLetters(const int counts[7]) {
  std::string s;
  for (int t = QueenMan; t >= PawnMan; --t) s.append(size_t(counts[t]), " pnbrq"[t]);
  return s;
}

// Stronger letters compare higher.
int strength(char c) { return int(std::strchr("pnbrq", c) - "pnbrq"); }

}  // namespace

std::string tableNameOf(const int counts[2][7], bool* swapped) {
  const std::string a = sideLetters(counts[0]), b = sideLetters(counts[1]);
  bool swap = false;
  if (a.size() != b.size()) {
    swap = b.size() > a.size();
  } else {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        swap = strength(b[i]) > strength(a[i]);
        break;
      }
  }
  if (swapped) *swapped = swap;
  if (a.empty() && b.empty()) return "";
  return swap ? "k" + b + "k" + a : "k" + a + "k" + b;
}

std::vector<std::string> successorTables(const Material& m) {
  std::vector<std::string> out;
  auto add = [&](int counts[2][7]) {
    const std::string n = tableNameOf(counts, nullptr);
    if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  };
  for (int mover = 0; mover < 2; ++mover) {
    // A capture of each kind of man the other side has, with or without a promotion in the same move.
    for (int victim = PawnMan; victim <= QueenMan; ++victim) {
      if (!m.counts[1 - mover][victim]) continue;
      int c[2][7];
      std::memcpy(c, m.counts, sizeof c);
      --c[1 - mover][victim];
      add(c);
      if (victim != PawnMan && m.counts[mover][PawnMan])
        for (int promo = KnightMan; promo <= QueenMan; ++promo) {
          int d[2][7];
          std::memcpy(d, c, sizeof d);
          --d[mover][PawnMan];
          ++d[mover][promo];
          add(d);
        }
    }
    if (m.counts[mover][PawnMan])
      for (int promo = KnightMan; promo <= QueenMan; ++promo) {
        int c[2][7];
        std::memcpy(c, m.counts, sizeof c);
        --c[mover][PawnMan];
        ++c[mover][promo];
        add(c);
      }
  }
  return out;
}

int64_t Table::findEp(int side, uint64_t index, int file) const {
  const uint64_t k = key(EpNode{index, uint8_t(side), uint8_t(file)});
  auto it = std::lower_bound(epNodes.begin(), epNodes.end(), k,
                             [](const EpNode& n, uint64_t v) { return key(n) < v; });
  if (it == epNodes.end() || key(*it) != k) return -1;
  return it - epNodes.begin();
}

bool inCheck(const Material& m, const int* squares, int side) {
  Pos p;
  fill(m, squares, p);
  return attacked(m, p, p.sq[side], 1 - side);  // men 0 and 1 are the kings of sides 0 and 1
}

bool isLegal(const Material& m, const int* squares, int side) {
  Bits seen = 0;
  for (int k = 0; k < m.size(); ++k) {
    const int s = squares[k];
    if (seen & bit(s)) return false;
    seen |= bit(s);
    if (m.men[k].type == PawnMan && (rankOf(s) == 0 || rankOf(s) == 7)) return false;
  }
  if (attacks.king[squares[0]] & bit(squares[1])) return false;
  return !inCheck(m, squares, 1 - side);
}

int epFiles(const Material& m, const int* squares, int side, int files[2]) {
  if (!m.pawnsBothSides()) return 0;
  const int pusher = 1 - side;
  const int rank = pusher == 0 ? 3 : 4;
  Bits occ = 0, capturers = 0;
  for (int k = 0; k < m.size(); ++k) {
    occ |= bit(squares[k]);
    if (m.men[k].type == PawnMan && m.men[k].side == side) capturers |= bit(squares[k]);
  }
  int n = 0;
  for (int k = 0; k < m.size(); ++k) {
    const int s = squares[k];
    if (m.men[k].type != PawnMan || m.men[k].side != pusher || rankOf(s) != rank) continue;
    const int behind1 = pusher == 0 ? s - 8 : s + 8, behind2 = pusher == 0 ? s - 16 : s + 16;
    if (occ & (bit(behind1) | bit(behind2))) continue;
    const int f = s & 7;
    const bool beside = (f > 0 && (capturers & bit(s - 1))) || (f < 7 && (capturers & bit(s + 1)));
    if (beside) files[n++] = f;
  }
  return n;
}

namespace {

// Where a move out of the table lands: the smaller table, whether its sides are ours swapped, and
// for each of its men the man of ours that stands there.
struct Exit {
  const Table* table = nullptr;  // null: bare kings, a draw
  bool swapped = false;
  int source[MaxMen] = {};
  // The codes of the table reached per its side to move (a slice has one side), the weight of each
  // of its men's squares in their numbering, and the man counted by his file alone (a slice's).
  const Code* codes[2] = {};
  uint64_t weight[MaxMen] = {};
  int fileOnly = -1;
};

// One kind of move out of a table: a capture of man `victim`, a promotion of pawn `pawn` to
// `promo`, or both (-1 and 0 where there is none).
struct ExitShape {
  int victim, pawn, promo;
};

std::vector<ExitShape> exitShapes(const Material& m) {
  std::vector<ExitShape> out;
  const int n = m.size();
  for (int victim = -1; victim < n; ++victim)
    for (int pawn = -1; pawn < n; ++pawn)
      for (int promo = 0; promo <= QueenMan; ++promo) {
        if (victim == -1 && pawn == -1) continue;
        if (victim >= 0 && (victim < 2)) continue;
        if (pawn >= 0 && (m.men[pawn].type != PawnMan || promo < KnightMan)) continue;
        if (pawn == -1 && promo != 0) continue;
        if (victim >= 0 && pawn >= 0 && m.men[victim].side == m.men[pawn].side) continue;
        // No pawn stands on the last rank to be taken by a promotion.
        if (victim >= 0 && pawn >= 0 && m.men[victim].type == PawnMan) continue;
        out.push_back(ExitShape{victim, pawn, promo});
      }
  return out;
}

// The table that a move of that shape leads to and whether its sides are ours swapped; "" for
// bare kings.
std::string exitTable(const Material& m, const ExitShape& x, bool* swapped) {
  int c[2][7];
  std::memcpy(c, m.counts, sizeof c);
  if (x.victim >= 0) --c[m.men[x.victim].side][m.men[x.victim].type];
  if (x.pawn >= 0) {
    --c[m.men[x.pawn].side][PawnMan];
    ++c[m.men[x.pawn].side][x.promo];
  }
  return tableNameOf(c, swapped);
}

// For each man of the table reached, the man of ours that stands there; false when they do not match.
bool mapExit(const Material& m, const ExitShape& x, const Material& sub, bool swapped, int* source) {
  bool used[MaxMen] = {};
  for (int k = 0; k < sub.size(); ++k) {
    int found = -1;
    for (int j = 0; j < m.size() && found < 0; ++j) {
      if (j == x.victim || used[j]) continue;
      const int side = swapped ? 1 - m.men[j].side : m.men[j].side;
      const int type = j == x.pawn ? x.promo : m.men[j].type;
      if (side == sub.men[k].side && type == sub.men[k].type) found = j;
    }
    if (found < 0) return false;
    used[found] = true;
    source[k] = found;
  }
  return true;
}

// The slice of the table reached that a promotion without capture reads: the other side to move,
// the promoted piece on the last rank, both as the table reached sees them.
SliceKey promotionSlice(const Material& m, const ExitShape& x, bool swapped, const int* source, int subMen) {
  const int mover = m.men[x.pawn].side;
  SliceKey key;
  key.side = swapped ? mover : 1 - mover;
  key.rank = (mover == 0 ? 7 : 0) ^ (swapped ? 7 : 0);
  for (int k = 0; k < subMen; ++k)
    if (source[k] == x.pawn) key.man = k;
  return key;
}

enum SuccKind { Inside, InsideEp, Outside };

struct Succ {
  SuccKind kind;
  int side;        // side to move after the move (Inside, InsideEp)
  uint64_t index;  // (Inside, InsideEp)
  int file;        // InsideEp
  Code code;       // Outside: the code of the position reached, for the side to move there
};

// Every worker runs the same function on its own share; the caller waits for all of them.
class Workers {
 public:
  explicit Workers(int n) : count_(std::max(1, n)) {
    for (int i = 1; i < count_; ++i) threads_.emplace_back([this, i] { loop(i); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  int count() const { return count_; }
  void run(const std::function<void(int)>& job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      pending_ = count_ - 1;
      ++generation_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
  }
  // Hands out chunks of [0, n) to all workers.
  void forRange(uint64_t n, uint64_t chunk, const std::function<void(int, uint64_t, uint64_t)>& body) {
    std::atomic<uint64_t> next{0};
    run([&](int worker) {
      for (;;) {
        const uint64_t lo = next.fetch_add(chunk);
        if (lo >= n) break;
        body(worker, lo, std::min(n, lo + chunk));
      }
    });
  }

 private:
  void loop(int id) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (quit_) return;
        job = job_;
      }
      (*job)(id);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) done_.notify_all();
      }
    }
  }
  int count_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int pending_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
};

inline Code load(const Code& c) { return std::atomic_ref<const Code>(c).load(std::memory_order_relaxed); }
inline void store(Code& c, Code v) { std::atomic_ref<Code>(c).store(v, std::memory_order_relaxed); }

class Solver {
 public:
  Solver(const Material& m, Table& t) : m_(m), t_(t), n_(m.size()) {}

  bool prepare(const std::function<const Table*(const std::string&)>& subtable, std::string* error) {
    // Exits: [victim + 1][promoting pawn + 1][promoted type].
    for (const ExitShape& x : exitShapes(m_)) {
      Exit& e = exits_[x.victim + 1][x.pawn + 1][x.promo];
      const std::string name = exitTable(m_, x, &e.swapped);
      if (name.empty()) continue;
      e.table = subtable(name);
      if (!e.table) {
        if (error) *error = "the table " + name + " is missing";
        return false;
      }
      const Material& sub = e.table->material;
      if (!mapExit(m_, x, sub, e.swapped, e.source)) {
        if (error) *error = "the men of " + name + " do not match";
        return false;
      }
      if (e.table->full()) {
        e.codes[0] = e.table->codes[0].data();
        e.codes[1] = e.table->codes[1].data();
      } else {
        const Slice* slice = x.victim < 0 ? e.table->findSlice(promotionSlice(m_, x, e.swapped, e.source, sub.size()))
                                          : nullptr;
        if (!slice) {
          if (error) *error = "the table " + name + " is kept without the part that " + m_.name + " reaches";
          return false;
        }
        e.codes[slice->key.side] = slice->codes.data();
        e.fileOnly = slice->key.man;
      }
      uint64_t weight = 1;
      for (int k = 0; k < sub.size(); ++k) {
        e.weight[k] = weight;
        weight *= k == e.fileOnly ? 8 : 64;
      }
    }
    return true;
  }

  // The code of the position reached by a move out of the table, for the side to move there.
  Code exitCode(const Pos& p, int victim, int pawn, int promo, int toMove) const {
    const Exit& e = exits_[victim + 1][pawn + 1][promo];
    if (!e.table) return 0;
    const int flip = e.swapped ? 56 : 0;
    uint64_t index = 0;
    for (int k = 0; k < e.table->material.size(); ++k) {
      const int s = p.sq[e.source[k]] ^ flip;
      index += uint64_t(k == e.fileOnly ? s & 7 : s) * e.weight[k];
    }
    return load(e.codes[e.swapped ? 1 - toMove : toMove][index]);
  }

  // Plays every move of `side` and hands each successor to f (see moveTo); stops when f gives false.
  // epFile >= 0: the position is an en passant node with that file open.
  template <class F>
  bool forEachMove(Pos& p, int side, int epFile, F&& f) const {
    const int other = 1 - side;
    const Bits own = p.side[side];
    for (int k = 0; k < n_; ++k) {
      const Man& man = m_.men[k];
      if (man.side != side) continue;
      const int from = p.sq[k];
      if (man.type == PawnMan) {
        const int up = side == 0 ? 8 : -8;
        const int one = from + up;
        const bool last = rankOf(one) == (side == 0 ? 7 : 0);
        if (!(p.occ & bit(one))) {
          if (!moveTo(p, k, one, -1, side, last, f)) return false;
          if (rankOf(from) == (side == 0 ? 1 : 6) && !(p.occ & bit(one + up))) {
            if (!moveTo(p, k, one + up, -1, side, false, f)) return false;
          }
        }
        Bits caps = attacks.pawn[side][from] & p.side[other];
        while (caps) {
          const int to = __builtin_ctzll(caps);
          caps &= caps - 1;
          if (!moveTo(p, k, to, victimAt(p, to), side, last, f)) return false;
        }
        if (epFile >= 0) {
          const int pushed = (side == 0 ? 32 : 24) + epFile;
          if (rankOf(from) == rankOf(pushed) && std::abs((from & 7) - epFile) == 1) {
            if (!epCapture(p, k, pushed, pushed + up, side, f)) return false;
          }
        }
      } else {
        Bits targets = attacks.moves(man.type, from, p.occ) & ~own;
        while (targets) {
          const int to = __builtin_ctzll(targets);
          targets &= targets - 1;
          const int victim = (p.side[other] & bit(to)) ? victimAt(p, to) : -1;
          if (!moveTo(p, k, to, victim, side, false, f)) return false;
        }
      }
    }
    return true;
  }

  int victimAt(const Pos& p, int s) const {
    for (int j = 0; j < n_; ++j)
      if (p.sq[j] == s) return j;
    return -1;
  }

  // Makes the move and reports the successor(s) to f(succ, legal), where legal() tells whether the
  // mover's king is safe; unmakes it. Callers test legality only where a code does not tell it:
  // an illegal successor never has a code other than 0.
  template <class F>
  bool moveTo(Pos& p, int k, int to, int victim, int side, bool promotes, F&& f) const {
    const int from = p.sq[k];
    const Pos saved = p;
    if (victim >= 0) {
      p.side[1 - side] &= ~bit(to);
      p.sq[victim] = Absent;
    }
    p.sq[k] = to;
    p.side[side] = (p.side[side] & ~bit(from)) | bit(to);
    p.occ = p.side[0] | p.side[1];
    auto legal = [&] { return !attacked(m_, p, p.sq[side], 1 - side); };
    bool go = true;
    if (promotes) {
      for (int promo = QueenMan; promo >= KnightMan && go; --promo)
        go = f(Succ{Outside, 1 - side, 0, -1, exitCode(p, victim, k, promo, 1 - side)}, legal);
    } else if (victim >= 0) {
      go = f(Succ{Outside, 1 - side, 0, -1, exitCode(p, victim, -1, 0, 1 - side)}, legal);
    } else {
      const uint64_t index = plainIndex(p.sq, n_);
      int epFile = -1;
      if (m_.men[k].type == PawnMan && std::abs(to - from) == 16) {
        // A double step with a pawn beside it opens the en passant capture for the reply.
        int files[2];
        for (int i = 0, c = epFiles(m_, p.sq, 1 - side, files); i < c; ++i)
          if (files[i] == (to & 7)) epFile = files[i];
      }
      go = epFile >= 0 ? f(Succ{InsideEp, 1 - side, index, epFile, 0}, legal)
                       : f(Succ{Inside, 1 - side, index, -1, 0}, legal);
    }
    p = saved;
    return go;
  }

  template <class F>
  bool epCapture(Pos& p, int k, int pushed, int to, int side, F&& f) const {
    const int victim = victimAt(p, pushed);
    const Pos saved = p;
    const int from = p.sq[k];
    p.sq[victim] = Absent;
    p.side[1 - side] &= ~bit(pushed);
    p.sq[k] = to;
    p.side[side] = (p.side[side] & ~bit(from)) | bit(to);
    p.occ = p.side[0] | p.side[1];
    auto legal = [&] { return !attacked(m_, p, p.sq[side], 1 - side); };
    const bool go = f(Succ{Outside, 1 - side, 0, -1, exitCode(p, victim, -1, 0, 1 - side)}, legal);
    p = saved;
    return go;
  }

  Code succCode(const Succ& s) const {
    switch (s.kind) {
      case Inside: return load(t_.codes[s.side][s.index]);
      case InsideEp: {
        const int64_t slot = t_.findEp(s.side, s.index, s.file);
        return slot < 0 ? 0 : load(t_.epCodes[size_t(slot)]);
      }
      default: return s.code;
    }
  }

  // Whether every move of the position reaches a position won for the opponent within ply - 1.
  // Only positions with a legal move are asked.
  bool lostAt(Pos& p, int side, int epFile, int ply) const {
    return forEachMove(p, side, epFile, [&](const Succ& s, auto&& legal) {
      const Code c = succCode(s);
      if (c == 0) return !legal();
      return c <= ply && codeIsWin(c);
    });
  }

  // First look at a position: mates, and the seeds from moves that leave the table.
  // Returns the code to store (0: nothing known yet; above 255: too long to count).
  int initial(Pos& p, int side, int epFile) const {
    bool any = false, drawOrBetter = false;
    int win = 0, loss = 0;  // best ply of a win, longest ply of a loss, through exits
    forEachMove(p, side, epFile, [&](const Succ& s, auto&& legal) {
      if (s.kind != Outside) {
        if (!any) any = legal();
        return true;
      }
      if (s.code == 0) {
        if (!legal()) return true;
        drawOrBetter = true;
      } else if (codeIsLoss(s.code)) {  // the opponent is mated: a win one ply further
        const int ply = s.code;          // (c - 1) + 1
        if (!win || ply < win) win = ply;
      } else {
        loss = std::max<int>(loss, s.code);
      }
      any = true;
      return true;
    });
    if (!any) return attacked(m_, p, p.sq[side], 1 - side) ? 1 : 0;
    if (win) return win + 1;
    if (!drawOrBetter && loss) return loss + 1;  // to be checked at that ply
    return 0;
  }

  bool run(const SolveOptions& options, std::string* error) {
    t_.material = m_;
    t_.positions = uint64_t(1) << (6 * n_);
    Workers workers(options.threads);
    for (int s = 0; s < 2; ++s) t_.codes[s].assign(t_.positions, 0);
    const uint64_t words = (t_.positions + 63) / 64;
    for (int s = 0; s < 2; ++s) tried_[s].assign(words, 0);
    std::vector<uint64_t> seedsAt(MaxPlies + 2, 0);
    std::mutex seedMutex;
    std::atomic<bool> overflow{false};
    limit_ = std::clamp(options.maxPlies, 1, MaxPlies);

    buildEpNodes(t_, options.threads);
    epTried_.assign(t_.epNodes.size(), 0);

    // Mates and seeds.
    auto seed = [&](std::vector<uint64_t>& local, int c) -> Code {
      if (c > limit_ + 1) {
        overflow = true;
        return 0;
      }
      if (c > 1) ++local[size_t(c - 1)];
      return Code(c);
    };
    workers.forRange(t_.positions, 1 << 14, [&](int, uint64_t lo, uint64_t hi) {
      std::vector<uint64_t> local(MaxPlies + 2, 0);
      int sq[MaxMen];
      Pos p;
      for (uint64_t i = lo; i < hi; ++i) {
        plainSquares(i, sq, n_);
        for (int side = 0; side < 2; ++side) {
          if (!isLegal(m_, sq, side)) continue;
          fill(m_, sq, p);
          t_.codes[side][i] = seed(local, initial(p, side, -1));
        }
      }
      std::lock_guard<std::mutex> lock(seedMutex);
      for (size_t k = 0; k < local.size(); ++k) seedsAt[k] += local[k];
    });
    {
      std::vector<uint64_t> local(MaxPlies + 2, 0);
      int sq[MaxMen];
      Pos p;
      for (size_t e = 0; e < t_.epNodes.size(); ++e) {
        const EpNode& node = t_.epNodes[e];
        plainSquares(node.index, sq, n_);
        fill(m_, sq, p);
        t_.epCodes[e] = seed(local, initial(p, node.side, node.file));
      }
      for (size_t k = 0; k < local.size(); ++k) seedsAt[k] += local[k];
    }
    if (overflow) {
      if (error) *error = "a mate is longer than the solver counts";
      return false;
    }
    int lastSeed = 0;
    for (int k = 0; k <= MaxPlies; ++k)
      if (seedsAt[size_t(k)]) lastSeed = k;

    uint64_t decided = 0;
    const uint64_t window = uint64_t(1) << 22;
    for (int ply = 1;; ++ply) {
      // The ply past the longest that a code holds only makes sure that nothing is decided there.
      const bool beyond = ply > limit_;
      const bool lossPly = (ply & 1) == 0;
      const Code target = Code(ply + 1);
      if (lossPly) {
        for (int s = 0; s < 2; ++s) std::fill(tried_[s].begin(), tried_[s].end(), 0);
        std::fill(epTried_.begin(), epTried_.end(), 0);
      }
      // Seeds of a loss at this ply stand only if every move is then known to lose.
      if (lossPly && seedsAt[size_t(ply)]) {
        for (int s = 0; s < 2; ++s)
          workers.forRange(t_.positions, 1 << 16, [&](int, uint64_t lo, uint64_t hi) {
            int sq[MaxMen];
            Pos p;
            const Code* base = t_.codes[s].data();
            for (uint64_t i = lo; i < hi; ++i) {
              const void* at = std::memchr(base + i, target, hi - i);
              if (!at) break;
              i = uint64_t(static_cast<const Code*>(at) - base);
              plainSquares(i, sq, n_);
              fill(m_, sq, p);
              if (!lostAt(p, s, -1, ply)) store(t_.codes[s][i], 0);
            }
          });
        int sq[MaxMen];
        Pos p;
        for (size_t e = 0; e < t_.epNodes.size(); ++e) {
          if (t_.epCodes[e] != target) continue;
          plainSquares(t_.epNodes[e].index, sq, n_);
          fill(m_, sq, p);
          if (!lostAt(p, t_.epNodes[e].side, t_.epNodes[e].file, ply)) t_.epCodes[e] = 0;
        }
      }
      // The positions decided one ply ago give their predecessors.
      std::atomic<uint64_t> frontier{0};
      const Code previous = Code(ply);
      for (int s = 0; s < 2; ++s)
        for (uint64_t start = 0; start < t_.positions; start += window) {
          const uint64_t end = std::min(t_.positions, start + window);
          std::vector<std::vector<uint32_t>> lists(size_t(workers.count()));
          workers.forRange(end - start, 1 << 16, [&](int w, uint64_t lo, uint64_t hi) {
            const Code* base = t_.codes[s].data() + start;
            for (uint64_t i = lo; i < hi; ++i) {
              const void* at = std::memchr(base + i, previous, hi - i);
              if (!at) break;
              i = uint64_t(static_cast<const Code*>(at) - base);
              lists[size_t(w)].push_back(uint32_t(i));
            }
          });
          uint64_t total = 0;
          for (auto& l : lists) total += l.size();
          if (!total) continue;
          frontier += total;
          std::vector<uint32_t> all;
          all.reserve(total);
          for (auto& l : lists) all.insert(all.end(), l.begin(), l.end());
          workers.forRange(all.size(), 256, [&](int, uint64_t lo, uint64_t hi) {
            for (uint64_t j = lo; j < hi; ++j) retreat(start + all[j], s, -1, ply);
          });
        }
      for (size_t e = 0; e < t_.epNodes.size(); ++e) {
        if (t_.epCodes[e] != previous) continue;
        ++frontier;
        retreat(t_.epNodes[e].index, t_.epNodes[e].side, t_.epNodes[e].file, ply);
      }
      if (tooLong_) {
        if (error) *error = "a mate is longer than the solver counts";
        return false;
      }
      decided += frontier;
      if (options.progress) options.progress(ply, decided);
      if (beyond || (frontier == 0 && ply > lastSeed)) break;
    }
    return true;
  }

  // Marks a predecessor: won at an odd ply, lost at an even one once every move is known.
  void reach(Pos& p, int side, uint64_t index, int epFile, int ply) {
    Code* cell;
    uint8_t* triedByte = nullptr;
    int64_t slot = -1;
    if (epFile >= 0) {
      slot = t_.findEp(side, index, epFile);
      if (slot < 0) return;
      cell = &t_.epCodes[size_t(slot)];
    } else {
      cell = &t_.codes[side][index];
    }
    const Code c = load(*cell);
    if (c != 0 && c <= ply + 1) return;  // decided already (or at this ply)
    if (ply & 1) {
      if (ply > limit_) {
        tooLong_ = true;
      } else {
        store(*cell, Code(ply + 1));
      }
      return;
    }
    if (epFile >= 0) {
      triedByte = &epTried_[size_t(slot)];
      if (std::atomic_ref<uint8_t>(*triedByte).load(std::memory_order_relaxed)) return;
    } else {
      std::atomic_ref<uint64_t> word(tried_[side][index >> 6]);
      if (word.load(std::memory_order_relaxed) & bit(int(index & 63))) return;
    }
    if (lostAt(p, side, epFile, ply)) {
      if (ply > limit_) {
        tooLong_ = true;
      } else {
        store(*cell, Code(ply + 1));
      }
    } else if (triedByte) {
      std::atomic_ref<uint8_t>(*triedByte).store(1, std::memory_order_relaxed);
    } else {
      std::atomic_ref<uint64_t>(tried_[side][index >> 6]).fetch_or(bit(int(index & 63)), std::memory_order_relaxed);
    }
  }

  // Takes back every move that can have led to the position (side `side` to move) and marks each
  // position it came from.
  void retreat(uint64_t index, int side, int epFile, int ply) {
    int sq[MaxMen];
    plainSquares(index, sq, n_);
    Pos p;
    fill(m_, sq, p);
    const int mover = 1 - side;
    if (epFile >= 0) {
      // Only the double step of the pawn on the open file leads here.
      const int pushed = (mover == 0 ? 24 : 32) + epFile;
      const int k = victimAt(p, pushed);
      p.sq[k] = mover == 0 ? pushed - 16 : pushed + 16;
      const uint64_t from = plainIndex(p.sq, n_);
      fill(m_, p.sq, p);
      if (!attacked(m_, p, p.sq[side], mover)) reach(p, mover, from, -1, ply);
      return;
    }
    for (int k = 0; k < n_; ++k) {
      const Man& man = m_.men[k];
      if (man.side != mover) continue;
      const int at = p.sq[k];
      Bits origins;
      if (man.type == PawnMan) {
        origins = 0;
        const int back = mover == 0 ? -8 : 8;
        const int one = at + back;
        const int r = rankOf(one);
        if (r >= 1 && r <= 6 && !(p.occ & bit(one))) {
          origins |= bit(one);
          const int two = one + back;
          if (rankOf(at) == (mover == 0 ? 3 : 4) && !(p.occ & bit(two))) {
            // A double step beside an enemy pawn leads to the en passant node instead.
            int files[2];
            bool open = false;
            for (int i = 0, c = epFiles(m_, p.sq, side, files); i < c; ++i) open |= files[i] == (at & 7);
            if (!open) origins |= bit(two);
          }
        }
      } else {
        origins = attacks.moves(man.type, at, p.occ) & ~p.occ;
      }
      while (origins) {
        const int from = __builtin_ctzll(origins);
        origins &= origins - 1;
        Pos q = p;
        q.sq[k] = from;
        q.side[mover] = (q.side[mover] & ~bit(at)) | bit(from);
        q.occ = q.side[0] | q.side[1];
        if (attacked(m_, q, q.sq[side], mover)) continue;  // the side not to move stood in check
        const uint64_t qi = plainIndex(q.sq, n_);
        reach(q, mover, qi, -1, ply);
        int files[2];
        for (int i = 0, c = epFiles(m_, q.sq, mover, files); i < c; ++i) reach(q, mover, qi, files[i], ply);
      }
    }
  }

  const Material& m_;
  Table& t_;
  int n_;
  Exit exits_[MaxMen + 1][MaxMen + 1][QueenMan + 1];
  std::vector<uint64_t> tried_[2];
  std::vector<uint8_t> epTried_;
  int limit_ = MaxPlies;                // longest count in plies
  std::atomic<bool> tooLong_{false};  // something is decided past it
};

}  // namespace

void parallelFor(int threads, uint64_t n, uint64_t chunk, const std::function<void(uint64_t lo, uint64_t hi)>& body) {
  Workers workers(threads);
  workers.forRange(n, chunk, [&](int, uint64_t lo, uint64_t hi) { body(lo, hi); });
}

void buildEpNodes(Table& t, int threads) {
  t.epNodes.clear();
  t.epCodes.clear();
  const Material& m = t.material;
  const int n = m.size();
  // En passant nodes exist where a pawn of each side can meet.
  Workers workers(threads);
  if (m.pawnsBothSides()) {
    std::vector<std::vector<EpNode>> found(size_t(workers.count()));
    workers.forRange(t.positions, 1 << 16, [&](int w, uint64_t lo, uint64_t hi) {
      int sq[MaxMen], files[2];
      for (uint64_t i = lo; i < hi; ++i) {
        plainSquares(i, sq, n);
        for (int side = 0; side < 2; ++side) {
          const int c = epFiles(m, sq, side, files);
          if (c && isLegal(m, sq, side))
            for (int j = 0; j < c; ++j) found[size_t(w)].push_back(EpNode{i, uint8_t(side), uint8_t(files[j])});
        }
      }
    });
    for (auto& v : found) t.epNodes.insert(t.epNodes.end(), v.begin(), v.end());
    std::sort(t.epNodes.begin(), t.epNodes.end(),
              [](const EpNode& a, const EpNode& b) { return Table::key(a) < Table::key(b); });
    t.epCodes.assign(t.epNodes.size(), 0);
  }
}

const Slice* Table::findSlice(const SliceKey& k) const {
  for (const Slice& s : slices)
    if (s.key == k) return &s;
  return nullptr;
}

std::vector<SliceKey> slicesNeeded(const Material& m, const std::string& sub) {
  std::vector<SliceKey> keys;
  Material reached;
  for (const ExitShape& x : exitShapes(m)) {
    bool swapped = false;
    if (x.victim >= 0 || exitTable(m, x, &swapped) != sub) continue;
    int source[MaxMen];
    if (!parseMaterial(sub, reached) || !mapExit(m, x, reached, swapped, source)) continue;
    const SliceKey key = promotionSlice(m, x, swapped, source, reached.size());
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

void cutToSlices(Table& t, const std::vector<SliceKey>& keys, int threads) {
  const int n = t.material.size();
  if (t.full())
    for (const SliceKey& key : keys) {
      if (t.findSlice(key)) continue;
      Slice slice{key, std::vector<Code>(sliceLength(n))};
      const Code* from = t.codes[key.side].data();
      parallelFor(threads, slice.codes.size(), 1 << 16, [&](uint64_t lo, uint64_t hi) {
        int sq[MaxMen];
        for (uint64_t j = lo; j < hi; ++j) {
          sliceSquares(j, sq, n, key);
          slice.codes[j] = from[plainIndex(sq, n)];
        }
      });
      t.slices.push_back(std::move(slice));
    }
  std::erase_if(t.slices, [&](const Slice& s) { return std::find(keys.begin(), keys.end(), s.key) == keys.end(); });
  for (auto& c : t.codes) std::vector<Code>().swap(c);
  std::vector<EpNode>().swap(t.epNodes);
  std::vector<Code>().swap(t.epCodes);
}

bool solve(const Material& m, const std::function<const Table*(const std::string&)>& subtable,
           const SolveOptions& options, Table& out, std::string* error) {
  out = Table();
  Solver solver(m, out);
  if (!solver.prepare(subtable, error)) return false;
  return solver.run(options, error);
}

namespace {

Code movesCode(const Solver& solver, const Material& m, const int* squares, int side, int epFile) {
  Pos p;
  fill(m, squares, p);
  bool any = false, draw = false;
  int bestWin = 0, longestLoss = -1;
  solver.forEachMove(p, side, epFile, [&](const Succ& s, auto&& legal) {
    const Code c = solver.succCode(s);
    if (c == 0 && !legal()) return true;
    any = true;
    if (c == 0) {
      draw = true;
    } else if (codeIsLoss(c)) {
      if (!bestWin || c < bestWin) bestWin = c;
    } else {
      longestLoss = std::max<int>(longestLoss, c);
    }
    return true;
  });
  if (!any) return inCheck(m, squares, side) ? Code(1) : Code(0);
  if (bestWin) return Code(std::min(bestWin + 1, 255));
  if (draw) return 0;
  return Code(std::min(longestLoss + 1, 255));
}

}  // namespace

Code bestMoveCode(const Table& t, const std::function<const Table*(const std::string&)>& subtable,
                  const int* squares, int side, int epFile) {
  Solver solver(t.material, const_cast<Table&>(t));  // only read
  if (!solver.prepare(subtable, nullptr)) return 0;
  return movesCode(solver, t.material, squares, side, epFile);
}

uint64_t checkTable(const Table& t, const std::function<const Table*(const std::string&)>& subtable, int threads,
                    const std::function<void(const int*, int, int, Code, Code)>& report) {
  Solver solver(t.material, const_cast<Table&>(t));  // only read
  std::string error;
  if (!solver.prepare(subtable, &error)) return t.positions * 2;
  const Material& m = t.material;
  const int n = m.size();
  std::atomic<uint64_t> wrong{0};
  std::mutex reportMutex;
  auto one = [&](const int* sq, int side, int file, Code stored) {
    const Code best = movesCode(solver, m, sq, side, file);
    if (best == stored) return;
    if (++wrong <= 10 && report) {
      std::lock_guard<std::mutex> lock(reportMutex);
      report(sq, side, file, stored, best);
    }
  };
  Workers workers(threads);
  workers.forRange(t.positions, 1 << 14, [&](int, uint64_t lo, uint64_t hi) {
    int sq[MaxMen];
    for (uint64_t i = lo; i < hi; ++i) {
      plainSquares(i, sq, n);
      for (int side = 0; side < 2; ++side)
        if (isLegal(m, sq, side)) one(sq, side, -1, t.codes[side][i]);
    }
  });
  for (size_t e = 0; e < t.epNodes.size(); ++e) {
    int sq[MaxMen];
    plainSquares(t.epNodes[e].index, sq, n);
    one(sq, t.epNodes[e].side, t.epNodes[e].file, t.epCodes[e]);
  }
  return wrong;
}

}  // namespace tbgen
