// Reading Polyglot books and converting them: keys, moves, and the walk through the book.
#include "tools/bookmake/polyglot.h"

#include <algorithm>
#include <unordered_map>

#include "board/legalmove.h"
#include "tools/toolfiles/toolfiles.h"

namespace {

// Where the parts of polyglotRandom begin: 12 piece kinds x 64 squares = 768 numbers, then 4
// castling rights, 8 en passant files and one for the turn, 781 in all.
constexpr int CastleOffset = 768;
constexpr int EnPassantOffset = 772;
constexpr int TurnOffset = 780;

// The most significant byte comes first: the bytes 1, 2 give 1 x 256 + 2 = 258. More than 8 bytes
// would push the first ones out of the result.
uint64_t readBE(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Polyglot counts rows from White's side (a1 = 0); this board from Black's (a8 = 0).
Square boardSquare(int polyglotSquare) { return (7 - (polyglotSquare >> 3)) * 8 + (polyglotSquare & 7); }

bool hasKingSide(int status) { return status == CastleBoth || status == CastleKingSideOnly; }
bool hasQueenSide(int status) { return status == CastleBoth || status == CastleQueenSideOnly; }

// Depth first, keeping the least ply each position was reached at: a position met first at the
// end of a longer transposition is walked again from the shorter path, so that every position
// within the limit by its shortest path is kept.
struct Walk {
    const std::vector<PolyglotEntry>& entries;
    BookWriter& writer;
    PolyglotConversion& run;
    std::unordered_map<uint64_t, int> leastPly;

    void visit(Board& board, int ply)
    {
        const uint64_t key = polyglotKey(board);
        const auto [known, fresh] = leastPly.try_emplace(key, ply);
        if (!fresh) {
            if (run.maxPly == 0 || ply >= known->second)
                return;
            known->second = ply;
        }
        PolyglotEntry probe;
        probe.key = key;
        const auto [first, last] = std::equal_range(entries.begin(), entries.end(), probe,
                                                    [](const PolyglotEntry& a, const PolyglotEntry& b) {
                                                        return a.key < b.key;
                                                    });
        std::vector<Move> children;
        for (auto it = first; it != last; ++it) {
            const Move m = polyglotMove(board, it->move);
            if (fresh) {
                std::string error;
                const int recommendation = it->weight == 0 ? 0 : 10;
                if (m.isNull() || !writer.addMove(board, m, it->weight, recommendation, 0, error)) {
                    ++run.skipped;
                    continue;
                }
                ++run.moves;
            } else if (m.isNull() || bookMoveIndex(board, m) < 0 || bookMoveIndex(board, m) > 255) {
                continue;  // skipped when first met
            }
            if (std::find(children.begin(), children.end(), m) == children.end())
                children.push_back(m);
        }
        if (children.empty())
            return;
        if (fresh)
            ++run.positions;
        if (run.maxPly > 0 && ply + 1 >= run.maxPly)
            return;
        for (Move m : children) {
            BoardState state;
            board.saveState(state);
            board.doMove(m);
            visit(board, ply + 1);
            board.undoMove(m, state);
        }
    }
};

}  // namespace

uint64_t polyglotKey(const Board& board)
{
    uint64_t key = 0;
    for (Square sq = 0; sq < 64; ++sq) {
        const Piece code = board.contents[sq];
        if (code == 0)
            continue;
        // The kinds come in pairs, Black before White: piece type 1 gives 0 and 1, type 2 gives 2
        // and 3. A White piece of type 2 on square 62 has kind 3, row 0 and file 6, so it uses
        // number 3 x 64 + 6 = 198.
        const int kind = 2 * (typeOf(code) - 1) + (colorOf(code) == White ? 1 : 0);
        const int row = 7 - (sq >> 3), file = sq & 7;
        key ^= polyglotRandom[64 * kind + 8 * row + file];
    }
    if (hasKingSide(board.castle[White]))
        key ^= polyglotRandom[CastleOffset + 0];
    if (hasQueenSide(board.castle[White]))
        key ^= polyglotRandom[CastleOffset + 1];
    if (hasKingSide(board.castle[Black]))
        key ^= polyglotRandom[CastleOffset + 2];
    if (hasQueenSide(board.castle[Black]))
        key ^= polyglotRandom[CastleOffset + 3];
    // The board keeps the pushed pawn's square only when a pawn of the side to move stands beside
    // it: the same rule as Polyglot's.
    if (board.enPassant != InvalidSquare)
        key ^= polyglotRandom[EnPassantOffset + (board.enPassant & 7)];
    if (board.side == White)
        key ^= polyglotRandom[TurnOffset];
    return key;
}

bool readPolyglotBook(const std::string& path, std::vector<PolyglotEntry>& entries, std::string& error,
                      std::string& warning)
{
    std::string bytes;
    if (!readInputFile(path, bytes, error))
        return false;
    if (bytes.size() % 16 != 0)
        warning = path + ": " + std::to_string(bytes.size() % 16) + " bytes at the end are not a whole entry";
    entries.clear();
    entries.reserve(bytes.size() / 16);
    for (size_t i = 0; i + 16 <= bytes.size(); i += 16) {
        PolyglotEntry e;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
        e.key = readBE(p, 8);
        e.move = uint16_t(readBE(p + 8, 2));
        e.weight = uint16_t(readBE(p + 10, 2));
        e.learn = uint32_t(readBE(p + 12, 4));
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
    return true;
}

Move polyglotMove(Board& board, uint16_t code)
{
    // Bits 0-5 are the destination, 6-11 the start and 12-14 the promotion. The code 796 = 12 x 64
    // + 28 is e2 to e4, squares 52 and 36 on this board.
    const int toSquare = code & 63, fromSquare = (code >> 6) & 63, promotion = (code >> 12) & 7;
    if (promotion > 4)
        return NullMove;
    const Square from = boardSquare(fromSquare);
    // Not const, because castling changes it: from 60, a rook on 63 makes the destination 62, and
    // one on 56 makes it 58. Black's king does the same from 4.
    Square to = boardSquare(toSquare);
    const Piece moving = board.contents[from];
    // Castling: the king "takes" its own rook in the corner.
    if (typeOf(moving) == King && (from == 60 || from == 4) && to == from + 3 && typeOf(board.contents[to]) == Rook &&
        colorOf(board.contents[to]) == colorOf(moving))
        to = from + 2;
    else if (typeOf(moving) == King && (from == 60 || from == 4) && to == from - 4 &&
             typeOf(board.contents[to]) == Rook && colorOf(board.contents[to]) == colorOf(moving))
        to = from - 2;
    // Polyglot numbers the promotions from knight = 1 to queen = 4, one below this board's piece
    // types, hence the + 1.
    return legalMoveFromSquares(board, from, to, promotion == 0 ? NoPieceType : PieceType(promotion + 1));
}

// The entries must be sorted by key, as readPolyglotBook leaves them. The counters in run are
// added to, not reset.
void convertPolyglot(const std::vector<PolyglotEntry>& entries, BookWriter& writer, PolyglotConversion& run)
{
    Board board;
    board.reset();
    Walk walk{entries, writer, run, {}};
    walk.visit(board, 0);
}
