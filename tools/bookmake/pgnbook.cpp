// Reading PGN games and tallying their opening moves for a book.
#include "tools/bookmake/pgnbook.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>

#include "board/legalmove.h"

namespace {

// strchr would find the string's own terminator for a NUL.
bool endsToken(char c) { return c == '\0' || std::strchr("{}()[];$", c) != nullptr; }

bool isResult(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

// A tag pair "[Name "value"]" from p (at '['); p ends after the ']' or at the line end.
void readTag(const std::string& text, size_t& p, PgnBookGame& game)
{
    ++p;
    std::string name, value;
    while (p < text.size() && std::isspace((unsigned char)text[p]))
        ++p;
    // The name ends at a blank, a quote or a bracket, so [Event"x"] still splits into Event and x.
    while (p < text.size() && !std::isspace((unsigned char)text[p]) && text[p] != '"' && text[p] != ']')
        name += text[p++];
    while (p < text.size() && text[p] != '"' && text[p] != ']' && text[p] != '\n')
        ++p;
    if (p < text.size() && text[p] == '"') {
        ++p;
        // The value also stops at the line end, so a missing closing quote does not swallow the
        // tags on the lines below. A backslash takes the next character as it is, which lets \"
        // put a quote into the value.
        while (p < text.size() && text[p] != '"' && text[p] != '\n') {
            if (text[p] == '\\' && p + 1 < text.size())
                ++p;
            value += text[p++];
        }
    }
    while (p < text.size() && text[p] != ']' && text[p] != '\n')
        ++p;
    if (p < text.size() && text[p] == ']')
        ++p;
    // Tags repeated within a game are all kept; tag() returns the first of them.
    if (!name.empty())
        game.tags.emplace_back(name, value);
}

// The name must match exactly, case included. A missing tag and one with an empty value look alike
// to the callers.
std::string tag(const PgnBookGame& game, const std::string& name)
{
    for (const auto& t : game.tags)
        if (t.first == name)
            return t.second;
    return std::string();
}

// The SAN of a move token without its move number and annotation marks.
std::string moveText(std::string token)
{
    // "12.e4" leaves "e4", and "12." alone leaves nothing, which readPgnGames drops. For "0-0" the
    // scan stops at index 1 on the '-', so start goes back to 0 and the token stays whole.
    size_t start = 0;
    while (start < token.size() && (std::isdigit((unsigned char)token[start]) || token[start] == '.'))
        ++start;
    // "0-0" is castling, not a move number.
    if (start > 0 && start < token.size() && token[start] == '-')
        start = 0;
    token = token.substr(start);
    while (!token.empty() && std::strchr("!?+#", token.back()))
        token.pop_back();
    return token;
}

}  // namespace

std::vector<PgnBookGame> readPgnGames(const std::string& text)
{
    std::vector<PgnBookGame> games;
    PgnBookGame game;
    bool inGame = false;   // tags or moves of a game seen
    bool inMoves = false;  // its movetext begun
    auto finish = [&](const std::string& result) {
        if (inGame) {
            game.result = result;
            games.push_back(game);
        }
        game = PgnBookGame();
        inGame = inMoves = false;
    };
    size_t p = 0;
    int variation = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (std::isspace((unsigned char)c)) {
            ++p;
        } else if (c == '%' && (p == 0 || text[p - 1] == '\n')) {
            while (p < text.size() && text[p] != '\n')
                ++p;
        } else if (c == ';') {
            while (p < text.size() && text[p] != '\n')
                ++p;
        } else if (c == '{') {
            while (p < text.size() && text[p] != '}')
                ++p;
            ++p;
        } else if (c == '(') {
            ++variation;
            ++p;
        } else if (c == ')') {
            if (variation > 0)
                --variation;
            ++p;
        } else if (variation > 0) {
            ++p;
        } else if (c == '[') {
            // Tags after moves begin the next game, when the last one had no result.
            if (inMoves)
                finish(std::string("*"));
            inGame = true;
            readTag(text, p, game);
        } else if (c == '$') {
            ++p;
            while (p < text.size() && std::isdigit((unsigned char)text[p]))
                ++p;
        } else {
            size_t end = p;
            while (end < text.size() && !std::isspace((unsigned char)text[end]) && !endsToken(text[end]))
                ++end;
            // A character that ends a token but begins nothing ('}', ']', a NUL) is passed over.
            if (end == p) {
                ++p;
                continue;
            }
            const std::string token = text.substr(p, end - p);
            p = end;
            inGame = inMoves = true;
            if (isResult(token)) {
                finish(token);
                continue;
            }
            const std::string san = moveText(token);
            if (!san.empty())
                game.moves.push_back(san);
        }
    }
    if (inGame && (inMoves || !game.tags.empty()))
        finish(tag(game, "Result").empty() ? std::string("*") : tag(game, "Result"));
    return games;
}

void PgnBookBuilder::addText(const std::string& text, const std::string& fileName, std::ostream& report)
{
    for (const PgnBookGame& game : readPgnGames(text)) {
        const int number = ++read;
        Board board;
        std::string fen = tag(game, "FEN");
        if (!fen.empty() && !parseFen(board, fen.c_str())) {
            report << "game " << number << " (" << fileName << "): its FEN tag is not a position; skipped\n";
            ++skipped;
            continue;
        }
        // The result after the moves wins over the tag. The tag is asked only for "*", which is
        // also what a game cut short by the next game's tags gets.
        std::string result = game.result;
        if (result == "*" && isResult(tag(game, "Result")))
            result = tag(game, "Result");
        // The mover's points, doubled: White's in a White win and so on.
        const int whiteHalf = result == "1-0" ? 2 : result == "0-1" ? 0 : 1;
        const bool decided = result != "*";

        // The game's tallies wait here until its last ply has been replayed, so a game that fails
        // halfway adds nothing to the totals.
        std::vector<std::pair<std::pair<uint64_t, uint32_t>, Tally>> seen;
        std::set<std::pair<uint64_t, uint32_t>> once;
        bool bad = false;
        // A maxPly of 0 or less takes the whole game. Moves past the limit are not replayed, so an
        // illegal one there does not get the game skipped.
        const int plies = maxPly > 0 ? std::min<int>(maxPly, int(game.moves.size())) : int(game.moves.size());
        for (int ply = 0; ply < plies; ++ply) {
            const Move m = legalMoveFromText(board, game.moves[size_t(ply)].c_str());
            if (m.isNull()) {
                report << "game " << number << " (" << fileName << "): \"" << game.moves[size_t(ply)]
                       << "\" is not a legal move at ply " << ply + 1 << "; skipped\n";
                bad = true;
                break;
            }
            // The index, the hash code and the side to move must be read before doMove changes the
            // board. A move without a usable index is left out of the tally but still played, so
            // the later plies stay right.
            const int index = bookMoveIndex(board, m);
            // From e2 (52) to e4 (36) the squares give 52 + 64 x 36 = 2356, to which the promotion
            // part is added.
            const std::pair<uint64_t, uint32_t> key{board.hashCode(),
                                                    uint32_t(m.from() + 64 * m.to() + 4096 * m.promotion())};
            // A position and move met twice in one game count once.
            if (index >= 0 && index <= 255 && once.insert(key).second) {
                Tally t;
                t.index = uint8_t(index);
                t.games = 1;
                t.decided = decided ? 1 : 0;
                t.halfPoints = decided ? uint32_t(board.side == White ? whiteHalf : 2 - whiteHalf) : 0;
                seen.emplace_back(key, t);
            }
            BoardState state;
            board.saveState(state);
            board.doMove(m);
        }
        if (bad) {
            ++skipped;
            continue;
        }
        for (const auto& [key, t] : seen) {
            Tally& total = tallies[key];
            total.index = t.index;
            total.games += t.games;
            total.decided += t.decided;
            total.halfPoints += t.halfPoints;
        }
    }
}

void PgnBookBuilder::build(BookWriter& writer) const
{
    for (const auto& [key, t] : tallies) {
        // A minGames below 1 counts as 1.
        if (t.games < uint32_t(std::max(minGames, 1)))
            continue;
        BookWriterEntry e;
        e.hash = key.first;
        // The flags byte holds the count scale beside the recommendation, so 10 is ORed in after
        // the scale is set; it lies within bits 0-4 and leaves bits 5 and 6 alone.
        encodeBookCount(t.games, e.count, e.flags);
        e.flags |= 10;
        e.moveIndex = t.index;
        if (t.decided == 0) {
            e.score = -100;
        } else {
            // Three wins and a loss make 6 half points in 4 games: 600 / 4 - 100 = 50. Losses
            // alone would give -100, which means "no score", so the clamp lifts them to -99. The
            // product is taken in 64 bits because 32 could overflow.
            const int score = int(int64_t(t.halfPoints) * 100 / t.decided) - 100;
            e.score = int8_t(std::clamp(score, -99, 100));
        }
        writer.addEntry(e);
    }
}
