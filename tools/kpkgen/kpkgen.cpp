// Computes the king-and-pawn-against-king bitbases by retrograde fixed-point iteration
// and writes them as the raw bit arrays the engine loads at start-up.
//
// Squares: a8 = 0 ... h8 = 7 ... a1 = 56 ... h1 = 63. The pawn is White and moves towards
// square 0; it stands on squares 8..55. Index of a position:
//   ((pawn - 8) * 64 + attacking king) * 64 + defending king
// bit n is bit (n % 8) of byte n / 8; a set bit means the pawn's side wins.
// kpk-w.bit: the pawn's side to move; kpk-b.bit: the defending king to move.
//
// Usage: kpkgen <output directory>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/args/args.h"

namespace {

const char Usage[] = "usage: kpkgen DIRECTORY\n";

const char Help[] =
    "kpkgen: computes the king-and-pawn-against-king bitbases (which positions the pawn's side wins)\n"
    "and writes them as kpk-w.bit (the pawn's side to move) and kpk-b.bit (the defender to move), the\n"
    "files the engine loads beside its program. The build runs it into build/bin.\n"
    "\n"
    "usage: kpkgen DIRECTORY\n"
    "  DIRECTORY  an existing directory the two files are written into (replacing any there)\n"
    "\n"
    "example: kpkgen build/bin\n";

constexpr int Positions = 48 * 64 * 64;
constexpr int FileBytes = Positions / 8;

int fileOf(int sq) { return sq & 7; }
int rowOf(int sq) { return sq >> 3; }

int distance(int a, int b) {
  int df = std::abs(fileOf(a) - fileOf(b));
  int dr = std::abs(rowOf(a) - rowOf(b));
  return df > dr ? df : dr;
}

bool adjacent(int a, int b) { return a != b && distance(a, b) == 1; }

int indexOf(int pawn, int attacker, int defender) { return ((pawn - 8) * 64 + attacker) * 64 + defender; }

// Does a White pawn on p attack square s? (White moves towards row 0.)
bool pawnAttacks(int p, int s) {
  if (rowOf(s) != rowOf(p) - 1) return false;
  return std::abs(fileOf(s) - fileOf(p)) == 1;
}

// Attack of a queen (or rook when straightOnly) on square from, to target, with the
// only possible blocker at square blocker.
bool sliderAttacks(int from, int target, int blocker, bool straightOnly) {
  if (from == target) return false;
  int df = fileOf(target) - fileOf(from);
  int dr = rowOf(target) - rowOf(from);
  bool straight = df == 0 || dr == 0;
  bool diagonal = std::abs(df) == std::abs(dr);
  if (!straight && !(diagonal && !straightOnly)) return false;
  int sf = (df > 0) - (df < 0);
  int sr = (dr > 0) - (dr < 0);
  int f = fileOf(from) + sf, r = rowOf(from) + sr;
  while (f != fileOf(target) || r != rowOf(target)) {
    if (r * 8 + f == blocker) return false;
    f += sf;
    r += sr;
  }
  return true;
}

// White has just promoted on square q (row 0) to a queen or rook; the defender is to move.
// The new piece wins unless the defender can take it or has no move while not in check.
bool promotionWins(int wk, int q, int bk, bool rook) {
  if (adjacent(bk, q) && !adjacent(wk, q)) return false;  // the defender captures the new piece
  bool inCheck = sliderAttacks(q, bk, wk, rook);
  for (int d = 0; d < 64; ++d) {
    if (!adjacent(bk, d) || d == q) continue;
    if (adjacent(wk, d)) continue;
    // The king leaves its square, so only the white king can block the piece.
    if (sliderAttacks(q, d, wk, rook)) continue;
    return true;  // the defender has a move; K+Q or K+R against K is then won
  }
  return inCheck;  // mate wins, stalemate draws
}

struct Tables {
  std::vector<uint8_t> legalW, legalB, winW, winB;
  Tables() : legalW(Positions), legalB(Positions), winW(Positions), winB(Positions) {}
};

void markLegal(Tables& t) {
  for (int p = 8; p < 56; ++p)
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk) {
        if (wk == p || bk == p || wk == bk || adjacent(wk, bk)) continue;
        int i = indexOf(p, wk, bk);
        t.legalB[i] = 1;
        // With White to move the defending king must not stand in check.
        t.legalW[i] = !pawnAttacks(p, bk);
      }
}

bool whiteWinsNow(const Tables& t, int p, int wk, int bk) {
  for (int d = 0; d < 64; ++d) {
    if (!adjacent(wk, d) || d == p || adjacent(d, bk)) continue;
    if (t.winB[indexOf(p, d, bk)]) return true;
  }
  int one = p - 8;
  if (one == wk || one == bk) return false;
  if (one < 8) return promotionWins(wk, one, bk, false) || promotionWins(wk, one, bk, true);
  if (t.winB[indexOf(one, wk, bk)]) return true;
  if (rowOf(p) == 6) {
    int two = p - 16;
    if (two != wk && two != bk && t.winB[indexOf(two, wk, bk)]) return true;
  }
  return false;
}

bool blackLosesNow(const Tables& t, int p, int wk, int bk) {
  bool anyMove = false;
  for (int d = 0; d < 64; ++d) {
    if (!adjacent(bk, d) || adjacent(d, wk) || pawnAttacks(p, d)) continue;
    if (d == p) return false;  // the pawn is taken: a draw (it is undefended, wk is not next to d)
    anyMove = true;
    if (!t.winW[indexOf(p, wk, d)]) return false;
  }
  if (!anyMove) return pawnAttacks(p, bk);  // mate wins, stalemate draws
  return true;
}

void solve(Tables& t) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int p = 8; p < 56; ++p)
      for (int wk = 0; wk < 64; ++wk)
        for (int bk = 0; bk < 64; ++bk) {
          int i = indexOf(p, wk, bk);
          if (t.legalB[i] && !t.winB[i] && blackLosesNow(t, p, wk, bk)) {
            t.winB[i] = 1;
            changed = true;
          }
          if (t.legalW[i] && !t.winW[i] && whiteWinsNow(t, p, wk, bk)) {
            t.winW[i] = 1;
            changed = true;
          }
        }
  }
}

bool writeBits(const std::string& path, const std::vector<uint8_t>& win) {
  std::vector<unsigned char> bytes(FileBytes, 0);
  for (int n = 0; n < Positions; ++n)
    if (win[n]) bytes[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (toolArgs::isHelp(argv[i])) return toolArgs::help(Help);
  if (argc < 2) return toolArgs::refuse("kpkgen", "no directory given", Usage);
  if (argv[1][0] == '-') return toolArgs::refuse("kpkgen", toolArgs::unknown(argv[1]), Usage);
  if (argc > 2) return toolArgs::refuse("kpkgen", toolArgs::unknown(argv[2]), Usage);
  struct stat st;
  if (stat(argv[1], &st) != 0 || !S_ISDIR(st.st_mode))
    return toolArgs::refuse("kpkgen", std::string("no directory '") + argv[1] + "'", Usage);
  Tables t;
  markLegal(t);
  solve(t);
  std::string dir = argv[1];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // Write to temporary names first so that an interrupted run never leaves a short file behind.
  const char* names[2] = {"kpk-w.bit", "kpk-b.bit"};
  const std::vector<uint8_t>* tables[2] = {&t.winW, &t.winB};
  for (int k = 0; k < 2; ++k) {
    std::string final = dir + names[k], tmp = final + ".tmp";
    if (!writeBits(tmp, *tables[k]) || std::rename(tmp.c_str(), final.c_str()) != 0) {
      std::fprintf(stderr, "kpkgen: cannot write %s\n", final.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
  }
  long w = 0, b = 0;
  for (int n = 0; n < Positions; ++n) {
    w += t.winW[n];
    b += t.winB[n];
  }
  std::printf("kpkgen: %ld wins with the pawn's side to move, %ld with the defender to move\n", w, b);
  return 0;
}
