#include "tests/driver/pgnread.h"

#include <cctype>
#include <sstream>

#include "board/legalmove.h"
#include "board/notation.h"

bool PgnGame::tag(const std::string& name, std::string& value) const
{
    for (const auto& t : tags)
        if (t.first == name) {
            value = t.second;
            return true;
        }
    value.clear();
    return false;
}

std::string PgnGame::tag(const std::string& name) const
{
    std::string v;
    tag(name, v);
    return v;
}

namespace {

bool isResult(const std::string& s) { return s == "1-0" || s == "0-1" || s == "1/2-1/2" || s == "*"; }

bool parseTagLine(const std::string& line, std::string& name, std::string& value)
{
    if (line.size() < 5 || line.front() != '[' || line.back() != ']')
        return false;
    size_t i = 1;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
        name += line[i++];
    if (name.empty() || i + 1 >= line.size() || line[i] != ' ' || line[i + 1] != '"')
        return false;
    i += 2;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"'))
                return false;
            value += line[++i];
        } else if (c == '"') {
            return i + 2 == line.size();
        } else {
            value += c;
        }
    }
    return false;
}

}  // namespace

std::vector<PgnGame> readPgnFile(const std::string& text, std::string& error)
{
    std::vector<PgnGame> games;
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l))
            lines.push_back(l);
    }
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].empty()) {
            ++i;
            continue;
        }
        PgnGame g;
        while (i < lines.size() && !lines[i].empty()) {
            std::string name, value;
            if (!parseTagLine(lines[i], name, value)) {
                error = "bad tag line: " + lines[i];
                return games;
            }
            g.tags.emplace_back(name, value);
            ++i;
        }
        if (g.tags.empty() || i >= lines.size()) {
            error = "no empty line after the tags";
            return games;
        }
        ++i;   // the empty line
        std::string movetext;
        while (i < lines.size() && !lines[i].empty() && lines[i][0] != '[') {
            g.movetextLines.push_back(lines[i]);
            movetext += lines[i] + " ";
            ++i;
        }
        // Tokens: move numbers, SAN, the result, and one comment after it.
        size_t p = 0;
        int half = 0;
        bool ended = false;
        while (p < movetext.size()) {
            if (movetext[p] == ' ') {
                ++p;
                continue;
            }
            if (movetext[p] == '{') {
                const size_t close = movetext.find('}', p);
                if (close == std::string::npos || !ended || !g.resultComment.empty()) {
                    error = "comment out of place: " + movetext.substr(p);
                    return games;
                }
                g.resultComment = movetext.substr(p, close - p + 1);
                p = close + 1;
                continue;
            }
            size_t q = p;
            while (q < movetext.size() && movetext[q] != ' ')
                ++q;
            const std::string token = movetext.substr(p, q - p);
            p = q;
            if (ended) {
                error = "token after the result: " + token;
                return games;
            }
            if (isResult(token)) {
                g.result = token;
                ended = true;
                continue;
            }
            // A game set up with Black to move begins "1...".
            if (token == "1..." && half == 0 && g.sans.empty()) {
                half = 1;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(token[0]))) {
                if (token != std::to_string(half / 2 + 1) + "." || half % 2 != 0) {
                    error = "move number out of place: " + token;
                    return games;
                }
                continue;
            }
            g.sans.push_back(token);
            ++half;
        }
        if (!ended) {
            error = "movetext without a result";
            return games;
        }
        games.push_back(g);
    }
    return games;
}

bool replayPgn(const PgnGame& game, std::vector<Move>& moves, std::string& error, Board* finalBoard)
{
    Board board;
    std::string fen;
    if (game.tag("FEN", fen)) {
        if (game.tag("SetUp") != "1") {
            error = "FEN without SetUp \"1\"";
            return false;
        }
        if (!parseFen(board, fen.c_str())) {
            error = "bad FEN tag: " + fen;
            return false;
        }
    }
    moves.clear();
    for (const std::string& san : game.sans) {
        const Move m = legalMoveFromText(board, san.c_str());
        if (m.isNull()) {
            error = "not a legal move: " + san;
            return false;
        }
        char text[16];
        moveToSan(board, m, text);
        if (san != text) {
            error = "move " + san + " is written " + text + " in SAN";
            return false;
        }
        moves.push_back(m);
        board.doMove(m);
    }
    if (finalBoard)
        *finalBoard = board;
    return true;
}
