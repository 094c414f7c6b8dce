// The shell sort of a move list by parallel keys, shared by the root ordering and the opening book.
#include <utility>

#include "board/movegen.h"

void sortMoves(Move* moves, int* scores, int n) {
  if (n == 2) {
    if (scores[0] < scores[1]) {
      std::swap(moves[0], moves[1]);
      std::swap(scores[0], scores[1]);
    }
    return;
  }
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < n; ++i) {
      for (int j = i - gap; j >= 0 && scores[j] < scores[j + gap]; j -= gap) {
        std::swap(moves[j], moves[j + gap]);
        std::swap(scores[j], scores[j + gap]);
      }
    }
  }
}
