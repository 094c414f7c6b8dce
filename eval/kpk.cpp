/*
 * Scores king and pawn against king with the help of two bit tables read from disk. loadBitbases
 * must succeed before kpkScore can report a win; until then the probe answers false and such
 * positions score 0. A won position is graded by the pawn's rank and by where its king stands.
 */
#include "eval/kpk.h"

#include <cstdio>

#include "eval/pawns.h"

namespace {

constexpr int NotKpk = -10000;  // InvalidScore: the material is not K+P against K
// Compared with the whole infobits word, so one more pawn or piece on that side breaks the match.
constexpr uint32 KingAndPawn = 0x100001;

std::string sameName(const std::string& fileName) { return fileName; }

unsigned char bitbaseStorage[2][KpkBitbaseBytes];

// The first KpkBitbaseBytes bytes of the file; a shorter file (or one that cannot be read) fails,
// and bytes after them are ignored.
bool readBitbaseFile(const std::string& path, unsigned char* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool whole = std::fread(out, 1, KpkBitbaseBytes, f) == size_t(KpkBitbaseBytes);
  std::fclose(f);
  return whole;
}

// Rank 1..8 counted from the given side's own back rank.
int relativeRank(Color side, Square sq) { return side == White ? 8 - (sq >> 3) : (sq >> 3) + 1; }

}  // namespace

const unsigned char* kpkBitbaseW = nullptr;
const unsigned char* kpkBitbaseB = nullptr;
std::string (*bitbasePath)(const std::string& fileName) = sameName;

bool loadBitbases() {
  static unsigned char scratch[2][KpkBitbaseBytes];
  std::string (*path)(const std::string&) = bitbasePath ? bitbasePath : sameName;
  // Both files go to scratch first, so a failure on the second cannot leave one new table beside
  // an old one.
  if (!readBitbaseFile(path("kpk-w.bit"), scratch[0]) || !readBitbaseFile(path("kpk-b.bit"), scratch[1]))
    return false;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < KpkBitbaseBytes; ++i) bitbaseStorage[k][i] = scratch[k][i];
  kpkBitbaseW = bitbaseStorage[0];
  kpkBitbaseB = bitbaseStorage[1];
  return true;
}

int kpkScore(const Board& board) {
  const Material& white = board.getMaterial(White);
  const Material& black = board.getMaterial(Black);
  Color pawnSide;
  if (white.infobits() == KingAndPawn && black.kingOnly())
    pawnSide = White;
  else if (black.infobits() == KingAndPawn && white.kingOnly())
    pawnSide = Black;
  else
    return NotKpk;

  const Square pawn = board.pawnBits[pawnSide].firstSquare();
  const Square attacker = board.kingSquare(pawnSide);
  const Square defender = board.kingSquare(oppositeColor(pawnSide));
  if (!kpkProbe(attacker, pawn, defender, pawnSide, board.sideToMove())) return 0;

  const int rank = relativeRank(pawnSide, pawn);
  const int bonus = passedPawnBonus[rank];
  int s;
  // For a pawn on rank 5 with its king ahead on the same file this gives 128 + 33 + 12 = 173; with
  // the king level or behind it gives 128 + 33 - 10 + 8 = 159. The distance is taken off
  // afterwards.
  if (relativeRank(pawnSide, attacker) > rank)
    s = intAbs((attacker & 7) - (pawn & 7)) <= 1 ? 128 + bonus + 12 : 128 + bonus;
  else
    s = 128 + bonus - 2 * rank + 8;
  s -= 4 * squareDistance(attacker, pawn);

  // s favours the pawn's side, so the two sign changes cancel when Black owns the pawn and is to
  // move.
  const int fromWhite = pawnSide == White ? s : -s;
  return board.sideToMove() == White ? fromWhite : -fromWhite;
}
