// Book moves from a position's entries: the book move list that entries point into, the weight
// of an entry, the weighted random choice, the listing, and the count of weighted moves.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "settings/settings.h"

int (*bookRandom)() = std::rand;

namespace {

// The selectivity as the options file holds it, also when set in code: a negative value flattens
// the choice, a large one leaves no move; beyond these bounds the products below could overflow.
int selectivity() { return std::clamp(options.book.selectivity, -1000, 1000); }

bool randomOn() { return options.book.random != 0; }

// The learned score rounded to the nearest integer (halves to the even one), within bounds
// outside which the weight no longer changes.
int learnedFactor(float learned)
{
    if (!std::isfinite(learned))
        return 0;
    return int(std::nearbyint(std::clamp(learned, -1000.0f, 1000.0f)));
}

// The position's book move list and its legal moves, for checking what the entries point at.
struct MoveLists {
    Move moves[BookMoveListSize];
    int count = 0;
    Move legal[MaxMoves];
    int legalCount = 0;

    explicit MoveLists(const Board& position)
    {
        Board board(position);
        Move_Generator generator(board, nullptr, 0, NullMove);
        count = generateBookMoveList(generator, moves, true);
        legalCount = generateLegalMoves(board, legal);
    }

    // The move an entry's index stands for; NullMove when the index lies outside the list or the
    // move is not legal here.
    Move moveAt(int index) const
    {
        if (index >= count)
            return NullMove;
        const Move m = moves[index];
        for (int i = 0; i < legalCount; ++i)
            if (legal[i].sameMove(m))
                return m;
        return NullMove;
    }
};

}  // namespace

int generateBookMoveList(Move_Generator& generator, Move* moves, bool sorted)
{
    int n;
    if (generator.board->checkStatus() == InCheck) {
        n = generator.generateEvasions(moves, BookMoveListSize);
    } else {
        n = generator.generateCaptures(moves, BookMoveListSize);
        n += generator.generateNonCaptures(moves + n, BookMoveListSize - n);
    }
    if (!sorted)
        return n;
    int keys[BookMoveListSize];
    for (int i = 0; i < n; ++i) {
        int key = moves[i].from() + 128 * moves[i].to();
        // AND, not OR: the books written for this list were numbered this way.
        if (moves[i].kind() == PromotionMove) {
            if (moves[i].promotion() == Queen)
                key &= 0xB000;
            else if (moves[i].promotion() == Rook)
                key &= 0x8000;
            else if (moves[i].promotion() == Bishop)
                key &= 0x4000;
        }
        keys[i] = key;
    }
    sortMoves(moves, keys, n);
    return n;
}

int bookMoveWeight(const BookInfo& entry, unsigned total)
{
    const bool random = randomOn();
    const int rec = entry.recommendation();
    if (rec == 0 && !random)
        return 0;
    const int s = entry.score();
    if (s == BookNoScore && !random)
        return 0;
    const int64_t share = total == 0 ? 0 : int64_t(uint64_t(entry.count()) * 100u / total);
    int q = (s + 100) / 2;
    if (options.learning.result_learning)
        q += 8 * std::clamp(entry.learnedResult(), -20, 20);
    q = std::clamp(q, 0, 100);
    int64_t w = rec == 50 ? q * share / 40 : rec;
    if (w != 0 || random)
        w += (100 - selectivity()) / 4;
    w = std::min<int64_t>(w, 100);
    if (w == 0)
        return 0;
    if (options.learning.score_learning) {
        const int f = learnedFactor(entry.learnedScore);
        const int64_t v = (f + 10) * w / 10;
        return int(f >= 0 ? std::min<int64_t>(v, 100) : std::max<int64_t>(v, 0));
    }
    return int(w);
}

struct BookReader::Candidate {
    BookEntry entry;
    int weight;
    BookLocation location;
    Move move;
};

BookReader::Totals BookReader::recommendedTotals(const BookLocation& loc, uint64_t hash)
{
    Totals t;
    walkChain(loc, hash, [&](const BookInfo& info) {
        if (info.recommendation() > 0) {
            ++t.recommended;
            t.total += info.count();
        }
        return true;
    });
    return t;
}

Move BookReader::pick(const Board& board, const BookLocation& loc, BookInfo& info)
{
    if (!isOpen() || loc.isNone())
        return NullMove;
    const uint64_t hash = board.hashCode();
    const MoveLists lists(board);
    const unsigned total = recommendedTotals(loc, hash).total;

    std::vector<Candidate> candidates;
    int best = 0;
    walkChain(loc, hash, [&](const BookInfo& e) {
        const int w = bookMoveWeight(e, total);
        const Move m = lists.moveAt(e.moveIndex);
        if (w <= 0 || m.isNull())
            return true;
        best = std::max(best, w);
        Candidate c;
        c.entry.hash = e.hash;
        c.entry.count = e.countByte;
        c.entry.moveIndex = e.moveIndex;
        c.entry.flags = e.flags;
        c.entry.score = e.scoreByte;
        c.entry.learnedScore = e.learnedScore;
        c.entry.learnedResult = e.learnedResultByte;
        c.weight = w;
        c.location = e.location;
        c.move = m;
        candidates.push_back(c);
        return true;
    });

    const int threshold = best * selectivity() * 4 / 500;
    std::vector<Candidate> kept;
    int sum = 0;
    for (const Candidate& c : candidates) {
        if (c.weight >= threshold) {
            kept.push_back(c);
            sum += c.weight;
        }
    }
    Board copy(board);
    return choose(copy, kept.data(), int(kept.size()), sum, info);
}

Move BookReader::choose(Board& board, const Candidate* candidates, int count, int sum, BookInfo& info)
{
    if (sum <= 0 || count <= 0)
        return NullMove;
    const int r = int(unsigned(bookRandom()) % unsigned(sum));
    // The first candidate at which the running sum reaches r.
    int running = 0;
    int chosen = count - 1;
    for (int i = 0; i < count; ++i) {
        running += candidates[i].weight;
        if (running >= r) {
            chosen = i;
            break;
        }
    }
    const Candidate& c = candidates[chosen];
    info = BookInfo::fromCandidate(c.entry);
    info.setMove(c.move);
    info.setCandidateCount(count);
    info.setLocation(c.location);
    return c.move;
}

int BookReader::getBookMoves(const Board& board, Move* moves, int* weights, int limit)
{
    if (!isOpen())
        return 0;
    BookLocation loc;
    lookup(board, loc);
    if (loc.isNone())
        return 0;
    const uint64_t hash = board.hashCode();
    const MoveLists lists(board);
    const Totals totals = recommendedTotals(loc, hash);
    if (totals.recommended == 0)
        return 0;

    std::vector<Move> found;
    std::vector<int> foundWeights;
    walkChain(loc, hash, [&](const BookInfo& e) {
        const int w = bookMoveWeight(e, totals.total);
        const Move m = lists.moveAt(e.moveIndex);
        if (w != 0 && !m.isNull()) {
            found.push_back(m);
            foundWeights.push_back(w);
        }
        return true;
    });
    const int n = int(found.size());
    sortMoves(found.data(), foundWeights.data(), n);
    const int shown = std::min(n, limit);
    for (int i = 0; i < shown; ++i) {
        moves[i] = found[i];
        weights[i] = foundWeights[i];
    }
    return shown;
}

int BookReader::countBookMoves(uint64_t hash)
{
    BookLocation loc;
    locate(hash, loc);
    if (loc.isNone())
        return 0;
    const Totals totals = recommendedTotals(loc, hash);
    if (totals.recommended == 0)
        return 0;
    int n = 0;
    walkChain(loc, hash, [&](const BookInfo& e) {
        if (bookMoveWeight(e, totals.total) != 0)
            ++n;
        return true;
    });
    return n;
}
