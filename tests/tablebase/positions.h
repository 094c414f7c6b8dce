// Positions for the index-function tests: the men a table holds, legality (kings apart, men on
// different squares, pawns on ranks 2 to 7, the side not to move not in check), en passant set-ups,
// and a sampler of random legal positions. Squares are tablebase squares (a1 = 0).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tablebase/descriptors.h"

namespace tbtest {

int square(const char* name);  // "e4" -> 28

// One man besides the kings: list 0 (the table's White, pawns moving up) or 1, type, slot.
struct Man {
  int list, type, slot;
};
std::vector<Man> menOf(int id);
bool hasPawns(int id);
bool pawnEachSide(int id);

struct Position {
  SquareList white{}, black{};
  int ep = TbNoSquare;
};

// Whether `attacker` of the given list on square from attacks target, with the men on occupied.
bool attacks(int list, int type, int from, int target, std::uint64_t occupied);
// Legal for side `side` to move (the side not to move not in check); en passant fits when set.
bool legal(int id, int side, const Position& p);
bool legal(const std::vector<Man>& men, int side, const Position& p);

// A random legal position of the table side; with ep, one whose last move was a pawn's double step
// beside a pawn of the side to move (only for tables with a pawn on each side).
Position randomPosition(int id, int side, bool ep, std::mt19937_64& rng);

// Position from text: "Ke1 Pe2 / Ke8", the first list's men before the slash.
Position parse(const std::string& text, int ep = TbNoSquare);

}  // namespace tbtest
