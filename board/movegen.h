// Staged move generation: captures, quiet moves, checks and check evasions, handed out one at a
// time by Move_Generator. The order in which moves are generated is fixed: the opening book numbers
// a position's moves by their place in the generated list.
#pragma once

#include <cstdint>

#include "board/board.h"

// Capacity of every move list (a legal position has at most 218 moves). Generation functions never
// write more than the capacity they are given; anything beyond it is dropped.
constexpr int MaxMoves = 256;

// Killer and history tables of the root search, read here for move ordering. They live in board/
// because the generator cannot see the search layer; the search embeds one block.
struct HistoryCount {
  int32_t success;
  int32_t tries;
};

struct KillerBlock {
  Move killers[128];                 // [ply] newest killer, [64 + ply] the one before
  HistoryCount history[2][64][64];   // [side to move][from][to]
  int32_t pieceToHistory[16][64];    // [piece code][to]
};

// The search's node record, seen here only through the hooks below.
struct NodeInfo;

// How a generator reaches the split point of a node. The search fills these in once at start-up;
// without them no locking is done and nothing can be split.
struct SplitPointHooks {
  int (*helperCount)(const NodeInfo& node);
  void (*lock)(NodeInfo& node);
  void (*unlock)(NodeInfo& node);
  Move* (*moveList)(NodeInfo& node);  // the split point's list, MaxMoves entries
};
void setSplitPointHooks(const SplitPointHooks& hooks);

// Rays of up to seven squares outward from each square, each list ended by 255.
// diagonalRays: steps -7, -9, +9, +7; rankFileRays: steps -8, +8, +1, -1.
extern const int (&diagonalRays)[64][4][8];
extern const int (&rankFileRays)[64][4][8];

// Squares strictly between two squares on a shared line (empty when they share none).
extern const uint64 (&betweenMasks)[64][64];

// Full pseudo-legality test of any move (captures, promotions, en passant, castling) in the
// position; used for moves that did not come from this position's generator (hash moves).
bool isPseudoLegalMove(const Board& board, Move m);

// Sorts moves with a parallel array of keys, highest key first: two elements are swapped when the
// first key is smaller; longer lists get a shell sort with the gaps n/2, n/4, ..., 1, in which an
// element moves back only past strictly smaller keys. Book files number moves in exactly this
// order, ties included, so the rule must not change.
void sortMoves(Move* moves, int* scores, int n);

class Move_Generator {
 public:
  enum : int {
    HashMovePhase = 0,
    CapturePhase = 1,
    KillerPhase = 2,
    SecondKillerPhase = 3,
    NonCapturePhase = 4,
    LosingCapturePhase = 5,
    DonePhase = 6,
    SplitListPhase = 7
  };
  enum : int {
    EvasionHashMovePhase = 0,
    EvasionCapturePhase = 1,
    InterpositionPhase = 2,
    LosingEvasionPhase = 3,
    EvasionDonePhase = 4
  };

  Move_Generator(Board& board, KillerBlock* killerBlock, int ply, Move hashMove);

  virtual Move nextMoveLocked(NodeInfo& node);
  virtual Move nextMove();
  virtual ~Move_Generator();
  virtual Move nextEvasionLocked(NodeInfo& node);
  virtual Move nextEvasion();
  virtual int prepareForSplit(NodeInfo& node);

  int orderCaptures(int n, Move hashMove);
  static void swapMoves(Move* list, int i, int j) {
    Move t = list[i];
    list[i] = list[j];
    list[j] = t;
  }

  // Each writes from out[0], at most capacity moves, and returns the count.
  int generateCaptures(Move* out, int capacity = MaxMoves);
  int generateNonCaptures(Move* out, int capacity = MaxMoves);
  int generateChecks(Move* out, int capacity = MaxMoves);
  int generateEvasionCaptures(Move* out, int capacity = MaxMoves);
  int generateInterpositions(Move* out, int capacity = MaxMoves);
  int generateKingEvasions(Move* out, Bitboard mask, int capacity = MaxMoves);
  int generateEvasions(Move* out, int capacity = MaxMoves);

  Board* board;
  KillerBlock* killerBlock;
  int ply;
  int phase;
  int goodEvasionCaptures;
  int losingCount;
  int index;
  int count;
  int onlyReply;
  Move hashMove;
  int quietCount;
  int frontCount;
  Bitboard checkers;
  int checkerCount;
  Square checkerSquare;
  Move* batch;
  Move losingCaptures[MaxMoves];
  Move moves[MaxMoves];
  Move killerCopy[4];

 private:
  // Killers actually handed out: only their copies in the quiet list are marked as duplicates.
  Move offered[4];
  int offeredCount = 0;

  int runMoveStage();
  int runEvasionStage();
  int killerStage(bool second);
  void orderQuietMoves(int n);
  bool enPassantLeavesKingSafe(Square from, Square to, Square captured) const;
};

// Serves the root list that the root search prepared and ordered; batch points at that list.
class Root_Move_Generator : public Move_Generator {
 public:
  Root_Move_Generator(Board& board, KillerBlock* killerBlock, int ply, Move hashMove)
      : Move_Generator(board, killerBlock, ply, hashMove) {}

  Move nextMove() override;
  Move nextEvasion() override;
  int prepareForSplit(NodeInfo& node) override;
};
