// Piece terms (knights, bishops, rooks, queens) and the pressure they put on the enemy king.
#pragma once

#include "board/board.h"
#include "eval/kingcover.h"
#include "eval/pawns.h"

// White's pieces against Black's king (blackCover = Black king's cover entry), phases 0-2.
int scorePiecesWhite(const Board& board, const PawnHashEntry& pawns, const KingCoverHashEntry& blackCover,
                     int phase);
// The mirror for Black.
int scorePiecesBlack(const Board& board, const PawnHashEntry& pawns, const KingCoverHashEntry& whiteCover,
                     int phase);
// King safety from the attack count, the enemy king's cover (with its open-file corrections) and storm,
// scaled by the attacker's clamped level.
int kingSafetyScore(int count, int cover, int storm, int attackerLevel);
// The lighter late-endgame terms (phase 3): no king safety, nothing for queens.
int scoreLatePiecesWhite(const Board& board, const PawnHashEntry& pawns);
int scoreLatePiecesBlack(const Board& board, const PawnHashEntry& pawns);
