// Reference index numbering: every number is counted out over explicit sets of squares.
#include "reference.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace reference {
namespace {

using u64 = std::uint64_t;
using Squares = std::vector<int>;

int fileOf(int s) { return s % 8; }
int rankOf(int s) { return s / 8; }
int flipFiles(int s) { return rankOf(s) * 8 + 7 - fileOf(s); }
int flipRanks(int s) { return (7 - rankOf(s)) * 8 + fileOf(s); }
int transpose(int s) { return fileOf(s) * 8 + rankOf(s); }
bool touching(int a, int b) { return std::max(std::abs(fileOf(a) - fileOf(b)), std::abs(rankOf(a) - rankOf(b))) <= 1; }

u64 choose(int n, int k) {
  if (k < 0 || n < k) return 0;
  u64 r = 1;
  for (int i = 1; i <= k; ++i) r = r * u64(n - k + i) / u64(i);
  return r;
}

// The combinatorial number of a set of numbers.
u64 rankOfSet(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  u64 r = 0;
  for (size_t i = 0; i < v.size(); ++i) r += choose(v[i], int(i) + 1);
  return r;
}

int lowerIn(int s, const Squares& set) { return int(std::count_if(set.begin(), set.end(), [&](int t) { return t < s; })); }

// Families as the tables are grouped, with their orders of placed men.
enum class Order { SinglesFirst, Ascending, Descending };
// besideRule: with three pawns to move in the en passant region, the other two are numbered as
// though the captured pawn stood next to the capturer.
struct FamilyRules { Order placement, digits; bool delegate, besideRule; };
FamilyRules rulesOf(int id) {
  if (id >= 201 && id <= 265) return {Order::Ascending, Order::Ascending, true, false};
  if (id >= 346) return {Order::Descending, Order::Descending, false, true};
  return {Order::SinglesFirst, Order::Descending, false, false};
}

int typeOfLetter(char c) { return std::string("pnbrq").find(c) + 1; }

struct Material {
  int count[2][6] = {};
  bool pawns() const { return count[0][1] + count[1][1] > 0; }
  int men(int list) const {
    int n = 0;
    for (int t = 1; t <= 5; ++t) n += count[list][t];
    return n;
  }
};

Material materialOf(int id) {
  Material m;
  int list = -1;
  for (const char* p = tbDescriptors[id].name; *p; ++p) {
    if (*p == 'k')
      ++list;
    else
      ++m.count[list][typeOfLetter(*p)];
  }
  return m;
}

// Kinds: 0 pawn, 1 pawn that does not attack k, 2 knight .. 5 queen; never k's square.
bool allowed(int kind, int k, int s) {
  if (s == k) return false;
  if (kind <= 1 && (rankOf(s) == 0 || rankOf(s) == 7)) return false;
  int df = std::abs(fileOf(s) - fileOf(k)), dr = std::abs(rankOf(s) - rankOf(k));
  switch (kind) {
    case 1: return !(rankOf(k) == rankOf(s) + 1 && df == 1);
    case 2: return df * df + dr * dr != 5;
    case 3: return !(df == 1 && dr == 1);
    case 4: return df + dr != 1;
    case 5: return !(df <= 1 && dr <= 1);
    default: return true;
  }
}

// Squares allowed for the kind against x, other than r's.
int available(int kind, int r, int x) {
  int n = 0;
  for (int s = 0; s < 64; ++s) n += allowed(kind, x, s) && s != r;
  return n;
}
int numberOf(int kind, int r, int x, int s) {
  int n = 0;
  for (int t = 0; t < s; ++t) n += allowed(kind, x, t) && t != r;
  return n;
}

// The walk of the king pairs, in order.
struct Pair { int r, x; };
const std::vector<Pair>& walk(bool pawns) {
  static std::vector<Pair> lists[2];
  static std::once_flag made;
  std::call_once(made, [] {
    for (int pawnsTable = 0; pawnsTable < 2; ++pawnsTable)
      for (int r = 0; r < 64; ++r)
        for (int x = 0; x < 64; ++x) {
          if (touching(r, x)) continue;
          if (pawnsTable) {
            if (fileOf(r) > 3) continue;
          } else {
            bool triangle = fileOf(r) <= 3 && rankOf(r) <= fileOf(r);
            if (!triangle || (rankOf(r) == fileOf(r) && rankOf(x) > fileOf(x))) continue;
          }
          lists[pawnsTable].push_back({r, x});
        }
  });
  return lists[pawns ? 1 : 0];
}
int pairNumber(bool pawns, int r, int x) {
  static std::vector<int> numbers[2];
  static std::once_flag made;
  std::call_once(made, [] {
    for (int p = 0; p < 2; ++p) {
      numbers[p].assign(64 * 64, -1);
      const auto& w = walk(p == 1);
      for (size_t i = 0; i < w.size(); ++i) numbers[p][w[i].r * 64 + w[i].x] = int(i);
    }
  });
  return numbers[pawns ? 1 : 0][r * 64 + x];
}

// Positions of all king pairs before each pair for a multiset of kinds: product over kinds of
// C(available, men of that kind).
const std::vector<u64>& offsetsOf(bool pawns, std::vector<int> kinds) {
  static std::map<std::pair<bool, std::vector<int>>, std::vector<u64>> cache;
  static std::mutex lock;
  std::sort(kinds.begin(), kinds.end());
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(pawns, kinds);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::vector<u64> before;
  u64 sum = 0;
  for (const Pair& p : walk(pawns)) {
    before.push_back(sum);
    u64 n = 1;
    for (int k = 0; k <= 5; ++k) {
      int m = int(std::count(kinds.begin(), kinds.end(), k));
      if (m) n *= choose(available(k, p.r, p.x), m);
    }
    sum += n;
  }
  before.push_back(sum);  // the total
  return cache[key] = before;
}

struct Man {
  int list, type, square;
};

// The side's compressed men as a group: a like group first, then single men from the highest type.
struct Group {
  std::vector<Man> men;
  std::vector<int> kinds;
};

// Group number over the men (kinds given), numbered against x with r's own square left out.
u64 groupIndex(bool pawns, const Group& g, int r, int x, int kp) {
  if (g.men.empty()) return u64(kp);
  std::vector<int> kinds = g.kinds;
  if (kp < 0) return ~u64(0);  // kings that have no pair number: no position of the table
  const u64 base = offsetsOf(pawns, kinds)[kp];
  std::map<int, std::vector<int>> byKind;  // kind -> numbers
  for (size_t i = 0; i < g.men.size(); ++i) byKind[g.kinds[i]].push_back(numberOf(g.kinds[i], r, x, g.men[i].square));
  u64 number = 0;
  for (auto& [kind, numbers] : byKind)
    if (numbers.size() > 1) number = rankOfSet(numbers);
  for (int kind = 5; kind >= 0; --kind) {
    auto it = byKind.find(kind);
    if (it == byKind.end() || it->second.size() > 1) continue;
    number = number * u64(available(kind, r, x)) + u64(it->second[0]);
  }
  return base + number;
}

u64 groupRange(bool pawns, const Group& g) {
  if (g.men.empty()) return walk(pawns).size();
  return offsetsOf(pawns, g.kinds).back();
}

std::vector<int> typesIn(Order order, const int* count, bool pawnsToo) {
  std::vector<int> singles, likes, result;
  for (int t = 5; t >= 1; --t) {
    if (!count[t] || (t == 1 && !pawnsToo)) continue;
    if (order == Order::Descending) result.push_back(t);
    (count[t] > 1 ? likes : singles).push_back(t);
  }
  if (order == Order::Ascending) {
    for (int t = 1; t <= 5; ++t)
      if (count[t] && (t > 1 || pawnsToo)) result.push_back(t);
  }
  if (order == Order::SinglesFirst) {
    for (int t : singles)
      if (t != 1) result.push_back(t);
    for (int t : likes)
      if (t != 1) result.push_back(t);
    if (count[1] && pawnsToo) result.push_back(1);
  }
  return result;
}

// One placed digit: its men, its set, pawn or piece.
struct Digit {
  u64 value, radix;
};

struct Setup {
  int id, side;
  Material mat;
  FamilyRules rules;
  std::vector<Man> men;  // every man besides the kings, as given
  int ownKing, otherKing;
  Group group;
  bool turned = false;
  std::vector<Man> placed;
};

Setup setUp(int id, int side, const SquareList& white, const SquareList& black) {
  Setup s;
  s.id = id;
  s.side = side;
  s.mat = materialOf(id);
  s.rules = rulesOf(id);
  const SquareList* lists[2] = {&white, &black};
  for (int list = 0; list < 2; ++list)
    for (int t = 1; t <= 5; ++t)
      for (int k = 0; k < s.mat.count[list][t]; ++k) s.men.push_back({list, t, (*lists[list])[tbFirstSlot(t) + k]});
  s.ownKing = (*lists[side])[TbKingSlot];
  s.otherKing = (*lists[1 - side])[TbKingSlot];
  return s;
}

// Group and placed men of the regular index (squares already in their frames).
void split(Setup& s) {
  bool lone = s.mat.men(s.side) == 0;
  std::vector<Man> grouped;
  for (const Man& m : s.men) {
    bool in = lone ? (m.list == 0 && m.type == 1) : m.list == s.side;
    (in ? grouped : s.placed).push_back(m);
  }
  int count[6] = {};
  for (const Man& m : grouped) ++count[m.type];
  for (int like = 1; like >= 0; --like)
    for (int t = 5; t >= 1; --t)
      if ((count[t] > 1) == bool(like))
        for (const Man& m : grouped)
          if (m.type == t) {
            s.group.men.push_back(m);
            s.group.kinds.push_back(lone ? 0 : t);
          }
}

u64 placedPart(const Setup& s, const std::vector<Man>& men, const Squares& common, const Squares& groupPawns,
               Order placement, Order digits, bool& pawnOnly, u64* radixOut) {
  int count[6] = {};
  for (const Man& m : men) ++count[m.type];
  std::map<int, Digit> byType;
  Squares before;
  Squares pawnsPlaced;
  for (const Man& m : men)
    if (m.type == 1) pawnsPlaced.push_back(m.square);
  for (int t : typesIn(placement, count, true)) {
    Squares set;
    if (t == 1) {
      set = groupPawns;
    } else {
      set = common;
      set.insert(set.end(), pawnsPlaced.begin(), pawnsPlaced.end());
      set.insert(set.end(), before.begin(), before.end());
    }
    std::vector<int> numbers;
    for (const Man& m : men)
      if (m.type == t) numbers.push_back(m.square - (t == 1 ? 8 : 0) - lowerIn(m.square, set));
    int free = (t == 1 ? 48 : 64) - int(set.size());
    byType[t] = {rankOfSet(numbers), choose(free, int(numbers.size()))};
    for (const Man& m : men)
      if (m.type == t && t != 1) before.push_back(m.square);
  }
  u64 value = 0, radix = 1;
  for (int t : typesIn(digits, count, true)) {
    value = value * byType[t].radix + byType[t].value;
    radix *= byType[t].radix;
  }
  pawnOnly = false;
  if (radixOut) *radixOut = radix;
  return value;
}

u64 regularIndex(Setup& s, int invert, u64* sizeOut) {
  const bool pawns = s.mat.pawns();
  // Frames: the reference king to files a to d (pawns), or into the triangle (pawnless).
  auto frame = [&](int sq) {
    if (pawns) {
      if (fileOf(s.ownKing) >= 4) sq = flipFiles(sq);
      if (invert) sq = flipRanks(sq);
      return sq;
    }
    return sq;
  };
  int own = frame(s.ownKing), other = frame(s.otherKing);
  for (Man& m : s.men) m.square = frame(m.square);
  if (!pawns) {
    bool files = fileOf(own) >= 4, ranks = rankOf(own) >= 4;
    auto g = [&](int sq) {
      if (files) sq = flipFiles(sq);
      if (ranks) sq = flipRanks(sq);
      return sq;
    };
    own = g(own);
    other = g(other);
    for (Man& m : s.men) m.square = g(m.square);
    bool triangle = rankOf(own) <= fileOf(own);
    bool keep = triangle && (rankOf(own) != fileOf(own) || rankOf(other) <= fileOf(other));
    if (!keep) {
      own = transpose(own);
      other = transpose(other);
      for (Man& m : s.men) m.square = transpose(m.square);
    }
  }
  split(s);
  bool groupPawn = false;
  for (const Man& m : s.group.men) groupPawn |= m.type == 1;
  s.turned = pawns && s.side == 1 && groupPawn;
  Group g = s.group;
  int r = own, x = other;
  if (s.turned) {
    r = flipRanks(r);
    x = flipRanks(x);
    for (Man& m : g.men) m.square = flipRanks(m.square);
  }
  int kp = pairNumber(pawns, r, x);
  u64 w = groupIndex(pawns, g, r, x, kp);
  Squares common = {own, other}, groupPawns;
  for (const Man& m : s.group.men) {
    common.push_back(m.square);
    if (m.type == 1) groupPawns.push_back(m.square);
  }
  bool unused;
  u64 radix = 1;
  u64 placed = placedPart(s, s.placed, common, groupPawns, s.rules.placement, s.rules.digits, unused, &radix);
  if (sizeOut) *sizeOut = groupRange(pawns, g) * radix;
  return w * radix + placed;
}

}  // namespace

u64 index(int id, int side, const SquareList& white, const SquareList& black, int epSquare, int invert) {
  Setup s0 = setUp(id, side, white, black);
  if (s0.rules.delegate && (tbDescriptors[id].flags & TbSymmetric) && side == 1)
    return index(id, 0, black, white, epSquare, invert ? 0 : 1);
  const Material& mat = s0.mat;
  bool region = mat.count[0][1] > 0 && mat.count[1][1] > 0 && epSquare != TbNoSquare;
  if (!region) {
    Setup s = s0;
    return regularIndex(s, invert, nullptr);
  }
  u64 base = regularSize(id, side);
  // Everything on plain squares: the reference king on files a to d, turned by invert.
  Setup s = s0;
  auto plain = [&](int sq) {
    if (fileOf(s.ownKing) >= 4) sq = flipFiles(sq);
    if (invert) sq = flipRanks(sq);
    return sq;
  };
  int own = plain(s.ownKing), other = plain(s.otherKing), e = plain(epSquare);
  for (Man& m : s.men) m.square = plain(m.square);
  const bool whiteToMove = side == 0;
  const int forward = whiteToMove ? 8 : -8;  // the capturing side's pawns move this way
  const int capturedOn = e - forward, origin = e + forward;
  Squares mine, theirs;  // pawns of the side to move and of the other side, ascending
  for (const Man& m : s.men)
    if (m.type == 1) (m.list == side ? mine : theirs).push_back(m.square);
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  // The capture towards the a-file lands a file to the left: e = c + 7 (White) or c - 9 (Black).
  auto towardA = [&](int c) { return e == c + forward - 1; };
  auto towardH = [&](int c) { return e == c + forward + 1; };
  int capturer = mine.back();
  bool leftward = false;
  if (mine.size() == 1) {
    bool checkFile = whiteToMove ? false : theirs.size() >= 2;
    leftward = towardA(capturer) && (!checkFile || fileOf(capturer) != 0);
  } else {
    bool found = false;
    for (int c : mine) {
      if (towardA(c) && fileOf(c) != 0) {
        capturer = c, leftward = true, found = true;
        break;
      }
      if (towardH(c) && fileOf(c) != 7) {
        capturer = c, leftward = false, found = true;
        break;
      }
    }
    if (!found) capturer = mine.back(), leftward = false;
  }
  int code = leftward ? fileOf(capturer) - 1 : fileOf(capturer) + 7;
  int captured = theirs[0];
  if (theirs.size() == 2) captured = theirs[0] == capturedOn ? theirs[0] : theirs[1];
  if (theirs.size() == 3)
    captured = theirs[1] == capturedOn ? theirs[1] : theirs[2] == capturedOn ? theirs[2] : theirs[0];

  // Highest digit: the side to move's pieces numbered against the other king, or the king pair.
  int kp = pairNumber(true, own, other);
  Group pieces;
  {
    Setup t = s;
    std::vector<Man> only;
    for (const Man& m : s.men)
      if (m.list == side && m.type != 1) only.push_back(m);
    t.men = only;
    t.group = Group{};
    t.placed.clear();
    split(t);
    pieces = t.group;
  }
  u64 x = groupIndex(true, pieces, own, other, kp);
  u64 span = groupRange(true, pieces);
  // The other side's pieces over the kings, all pawns, the side to move's pieces, e and origin.
  Squares common = {own, other, e, origin};
  std::vector<Man> theirPieces;
  for (const Man& m : s.men) {
    if (m.type == 1 || m.list == side) common.push_back(m.square);
    if (m.list != side && m.type != 1) theirPieces.push_back(m);
  }
  int count[6] = {};
  for (const Man& m : theirPieces) ++count[m.type];
  Squares before;
  std::map<int, Digit> byType;
  for (int t : typesIn(s0.rules.placement, count, false)) {
    Squares set = common;
    set.insert(set.end(), before.begin(), before.end());
    std::vector<int> numbers;
    for (const Man& m : theirPieces)
      if (m.type == t) numbers.push_back(m.square - lowerIn(m.square, set));
    byType[t] = {rankOfSet(numbers), choose(64 - int(set.size()), int(numbers.size()))};
    for (const Man& m : theirPieces)
      if (m.type == t) before.push_back(m.square);
  }
  u64 number = x, size = span;
  for (int t : typesIn(s0.rules.digits, count, false)) {
    number = number * byType[t].radix + byType[t].value;
    size *= byType[t].radix;
  }
  // The other side's pawns that are not captured, over the captured pawn, the side to move's pawns,
  // e and origin; then the side to move's other pawns, over the capturer, the captured pawn, e, origin.
  Squares theirSet = mine;
  theirSet.insert(theirSet.end(), {captured, e, origin});
  std::vector<int> theirNumbers, myNumbers;
  bool skipped = false;
  for (int p : theirs) {
    if (p == captured && !skipped) {
      skipped = true;
      continue;
    }
    theirNumbers.push_back(p - 8 - lowerIn(p, theirSet));
  }
  Squares mySet = {capturer, captured, e, origin};
  skipped = false;
  for (int p : mine) {
    if (p == capturer && !skipped) {
      skipped = true;
      continue;
    }
    if (s0.rules.besideRule && mine.size() == 3)
      myNumbers.push_back(p < capturer ? p - 8 : p - 10 - lowerIn(p, {e, origin}));
    else
      myNumbers.push_back(p - 8 - lowerIn(p, mySet));
  }
  u64 theirRadix = choose(48 - int(theirSet.size()), int(theirNumbers.size()));
  u64 myRadix = choose(44, int(myNumbers.size()));
  number = (number * theirRadix + rankOfSet(theirNumbers)) * myRadix + rankOfSet(myNumbers);
  return base + number * 14 + u64(std::int64_t(code));
}

u64 regularSize(int id, int side) {
  if (rulesOf(id).delegate && (tbDescriptors[id].flags & TbSymmetric) && side == 1) side = 0;
  // Any legal-looking placement gives the sizes: take a fixed one.
  SquareList white{}, black{};
  int next = 16;
  const Material m = materialOf(id);
  for (int list = 0; list < 2; ++list)
    for (int t = 1; t <= 5; ++t)
      for (int k = 0; k < m.count[list][t]; ++k) (list ? black : white)[tbFirstSlot(t) + k] = next++;
  white[TbKingSlot] = 0;
  black[TbKingSlot] = 63;
  Setup s = setUp(id, side, white, black);
  u64 size = 0;
  regularIndex(s, 0, &size);
  return size;
}

u64 regionSize(int id, int side) {
  if (rulesOf(id).delegate && (tbDescriptors[id].flags & TbSymmetric) && side == 1) side = 0;
  const Material m = materialOf(id);
  if (!(m.count[0][1] > 0 && m.count[1][1] > 0)) return 0;
  int mine = m.count[side][1], theirs = m.count[1 - side][1];
  // The side to move's pieces, or the king pairs.
  std::vector<int> kinds;
  for (int t = 2; t <= 5; ++t)
    for (int k = 0; k < m.count[side][t]; ++k) kinds.push_back(t);
  u64 size = kinds.empty() ? walk(true).size() : offsetsOf(true, kinds).back();
  int taken = 2 + mine + theirs + 2 + int(kinds.size());  // kings, pawns, e, origin, own pieces
  int count[6] = {};
  for (int t = 2; t <= 5; ++t) count[t] = m.count[1 - side][t];
  for (int t : typesIn(rulesOf(id).placement, count, false)) {
    size *= choose(64 - taken, count[t]);
    taken += count[t];
  }
  size *= choose(48 - (1 + mine + 2), theirs - 1) * choose(44, mine - 1);
  return size * 14;
}

}  // namespace reference
