// Checks of one table side's index function on random positions, shared by the family tests: legal
// positions against the reference numbering and the symmetries the numbering folds, and inputs
// outside the domain that a member must survive without reading outside its tables; and the suite
// that runs both on every side of a family.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tablebase/descriptors.h"

namespace tbtest {

// On `samples` random legal positions (a third of them en passant positions where the material has a
// pawn on each side): the index lies below the length, en passant indexes from the regular space's
// size up and the others below it; it equals the reference's, the index of the image mirrored
// between the d- and e-files (tables with pawns), the index with invert 1 of the position with every
// square turned top to bottom (the en passant square too), and the index with like men listed in
// another order; an en passant square is ignored where no capture can occur, and slots the material
// does not use are not read. Black to move of a symmetric table reads the White-to-move entry of the
// colour-swapped position.
void expectSampledProperties(int id, int side, int samples, std::uint64_t seed);

// Random squares, kings side by side or on one square, invert values other than 0 and 1, and en
// passant squares that no capture reaches, among them a lone a-file pawn with the square a capture
// towards the a-file would have. Any index will do; the address sanitizer build shows a read outside
// a table. Returns a sum of the indexes so that the calls are not optimised away.
std::uint64_t survivesOutsideTheDomain(int id, int side, int samples, std::uint64_t seed);

// One draw of that: men on random squares (on the kings, on one square, on the first and last ranks)
// with a random en passant square and invert from -1 to 2, then with none; the kings side by side,
// with a random en passant square where epBesideKings; the kings on one square, invert 1. The sum of
// the indexes.
std::uint64_t randomSquares(IndexFunction member, std::mt19937_64& rng, bool epBesideKings);

// Every side of a family, on random positions: the parameter is 2 x id + side. The tests are written
// once (sampled.cpp); each family test instantiates the suite over its run of tables with sideName.
class SampledSides : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite();
  int id() const { return GetParam() / 2; }
  int side() const { return GetParam() % 2; }
};

// "kppkp_wtm" for parameter 2 x 36.
std::string sideName(const ::testing::TestParamInfo<int>& info);

}  // namespace tbtest
