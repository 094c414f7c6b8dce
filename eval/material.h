// Material balance with the imbalance corrections chosen from the piece counts.
#pragma once

#include "board/board.h"

// Signatures (infobits with the pawns masked out) and exact material words.
constexpr uint32 SignatureMask = 0x1FFFF0;
constexpr uint32 SigKB = 0x100100, SigKN = 0x100010, SigKNN = 0x100020, SigKR = 0x101000;
constexpr uint32 SigKRR = 0x102000, SigKQ = 0x110000, SigKRB = 0x101100, SigKRN = 0x101010;
constexpr uint32 SigKBN = 0x100110, SigKRBN = 0x101110;

int materialScore(const Board& board, Color side);
int materialScoreToMove(const Board& board);
int materialImbalance(const Board& board, Color side);
int pawnlessImbalance(const Board& board, Color side);
