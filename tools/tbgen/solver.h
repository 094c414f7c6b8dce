// Retrograde solver of endgame tables on a plain array of positions: 64^n squares for each
// side to move, one distance code per position, independent of the tablebase index scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tbgen {

enum : int { PawnMan = 1, KnightMan = 2, BishopMan = 3, RookMan = 4, QueenMan = 5, KingMan = 6 };

// Squares here are a1 = 0, h1 = 7, a2 = 8 ... h8 = 63. Side 0 is the table's first side (the one
// its name lists first; its pawns move up the board), side 1 the other.
struct Man {
  int side = 0;
  int type = 0;
};

struct Material {
  std::string name;       // "kqkr"
  std::vector<Man> men;   // both kings first, then side 0's men and side 1's men in name order
  bool pawns[2] = {false, false};
  int counts[2][7] = {};  // men per side and type, kings included

  int size() const { return int(men.size()); }
  bool pawnsBothSides() const { return pawns[0] && pawns[1]; }
};

// Reads a table name ("kqkr": a king, the first side's men, a king, the other side's men). False
// with a reason for anything else, or for more men than the solver holds.
bool parseMaterial(const std::string& name, Material& out, std::string* error = nullptr);

// The table that holds a material given as counts [side][type] (kings not needed), and whether
// its first side is the given side 1. The side with more men comes first, then the one whose men
// are stronger (queen, rook, bishop, knight, pawn, compared strongest first). "" for two bare kings.
std::string tableNameOf(const int counts[2][7], bool* swapped);

// The tables that one capture or promotion (or both in one move) leads to, each once.
std::vector<std::string> successorTables(const Material& m);

// Distance code of a position: 0 draw (also: illegal, or not a position); otherwise the number of
// plies to mate plus one. An odd number of plies means that the side to move mates, an even number
// that it is mated (0 plies: checkmated now).
using Code = uint8_t;
constexpr int MaxPlies = 254;

inline bool codeIsWin(Code c) { return c != 0 && ((c - 1) & 1); }
inline bool codeIsLoss(Code c) { return c != 0 && !((c - 1) & 1); }
inline int codeMoves(Code c) { return c / 2; }  // win in n moves: 2n - 1 plies; loss in n: 2n plies

// A position with an en passant capture open: the side to move may take the pawn that has just
// advanced two squares on `file`. Kept apart from the plain array, whose positions have no right.
struct EpNode {
  uint64_t index = 0;  // the position in the plain numbering
  uint8_t side = 0;    // side to move
  uint8_t file = 0;    // file of the pawn that advanced
};

// The part of a solved table that a larger table's promotions read: the positions with `side` to
// move in which man `man` stands on `rank`, where the promoted piece lands. A promotion keeps the
// number of men, so keeping only this part saves the larger table seven eighths of each table its
// promotions lead to, and one of its two sides.
struct SliceKey {
  int side = 0;
  int man = 0;
  int rank = 0;
  bool operator==(const SliceKey&) const = default;
};

struct Slice {
  SliceKey key;
  std::vector<Code> codes;  // in slice numbering (sliceIndex)
};

struct Table {
  Material material;
  uint64_t positions = 0;  // per side: 64^men
  std::vector<Code> codes[2];   // empty when only slices are kept
  std::vector<EpNode> epNodes;  // sorted by key()
  std::vector<Code> epCodes;
  std::vector<Slice> slices;

  static uint64_t key(const EpNode& n) { return (uint64_t(n.side) << 60) | (n.index << 3) | n.file; }
  // Slot of an en passant position, or -1.
  int64_t findEp(int side, uint64_t index, int file) const;
  Code code(int side, uint64_t index) const { return codes[side][index]; }
  bool full() const { return !codes[0].empty(); }
  const Slice* findSlice(const SliceKey& k) const;
};

// Index in the plain numbering: square of man k times 64^k.
inline uint64_t plainIndex(const int* squares, int men) {
  uint64_t index = 0;
  for (int k = men - 1; k >= 0; --k) index = index * 64 + uint64_t(squares[k]);
  return index;
}
inline void plainSquares(uint64_t index, int* squares, int men) {
  for (int k = 0; k < men; ++k, index >>= 6) squares[k] = int(index & 63);
}

// Slice numbering: the plain one with the square of the slice's man replaced by its file, so a
// slice has 8 x 64^(men - 1) positions.
inline uint64_t sliceLength(int men) { return uint64_t(8) << (6 * (men - 1)); }
inline uint64_t sliceIndex(const int* squares, int men, int man) {
  uint64_t index = 0;
  for (int k = men - 1; k >= 0; --k) index = k == man ? index * 8 + uint64_t(squares[k] & 7) : index * 64 + uint64_t(squares[k]);
  return index;
}
inline void sliceSquares(uint64_t index, int* squares, int men, const SliceKey& key) {
  for (int k = 0; k < men; ++k)
    if (k == key.man) {
      squares[k] = int(index & 7) + 8 * key.rank;
      index >>= 3;
    } else {
      squares[k] = int(index & 63);
      index >>= 6;
    }
}

// The slices of the table `sub` that the promotions of material m read (none when no promotion of
// m leads to it; a promotion that also captures leads to a smaller table, read whole).
std::vector<SliceKey> slicesNeeded(const Material& m, const std::string& sub);

// Cuts a solved table down to the slices `keys`: made from its codes when it is whole, kept when it
// holds them already. Everything else is freed.
void cutToSlices(Table& t, const std::vector<SliceKey>& keys, int threads);

// Whether the position (squares of the men in material order) is one that can stand with `side`
// to move: men on different squares, kings apart, pawns on ranks 2 to 7, the other side not in check.
bool isLegal(const Material& m, const int* squares, int side);

// Whether the side to move (squares as above) is in check.
bool inCheck(const Material& m, const int* squares, int side);

// The en passant files open in a position (at most two): a pawn of the side not to move on its
// fourth rank with the two squares behind it empty, and a pawn of the side to move beside it.
int epFiles(const Material& m, const int* squares, int side, int files[2]);

// Runs body over chunks of [0, n) on `threads` threads and waits for all of them.
void parallelFor(int threads, uint64_t n, uint64_t chunk, const std::function<void(uint64_t lo, uint64_t hi)>& body);

// Fills t.epNodes (sorted) and sizes t.epCodes for the material in t: every legal position with
// an en passant file open, for each such file.
void buildEpNodes(Table& t, int threads);

struct SolveOptions {
  int threads = 1;
  // The longest mate counted, in plies (at most MaxPlies); a longer one fails the solve.
  int maxPlies = MaxPlies;
  // Called now and then during a long solve with the ply reached and the positions decided.
  std::function<void(int ply, uint64_t decided)> progress;
};

// Solves a table. `subtable` gives the solved table of a name from successorTables, whole or with
// the slices that slicesNeeded names (null for a name it cannot give: the solve then fails with
// `error` set).
bool solve(const Material& m, const std::function<const Table*(const std::string&)>& subtable,
           const SolveOptions& options, Table& out, std::string* error);

// The best code that the side to move reaches by its moves, read from the successors in the
// solved tables (epFile >= 0: with that en passant capture open). For every legal position of a
// correct table this is the position's own code; with the mates right, that makes every distance
// exact.
Code bestMoveCode(const Table& t, const std::function<const Table*(const std::string&)>& subtable,
                  const int* squares, int side, int epFile);

// Checks that for every legal position and en passant node of a solved table; returns the number
// that differ, and hands the first few to `report` (squares, side, en passant file or -1, code
// stored, code from the moves).
uint64_t checkTable(const Table& t, const std::function<const Table*(const std::string&)>& subtable, int threads,
                    const std::function<void(const int*, int, int, Code, Code)>& report);

}  // namespace tbgen
