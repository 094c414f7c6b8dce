// Books from PGN games: a tolerant reader of games (tags, comments, variations, move numbers and
// annotations) and the tally of every move played in the first plies, with the results from the
// mover's side.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/bookmake/bookwriter.h"

// One game as read: its tags, its move texts and its result ("1-0", "0-1", "1/2-1/2" or "*").
struct PgnBookGame {
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> moves;
    std::string result = "*";
};

// Splits PGN text into games.
std::vector<PgnBookGame> readPgnGames(const std::string& text);

class PgnBookBuilder {
public:
    PgnBookBuilder(int maxPly, int minGames) : maxPly(maxPly), minGames(minGames) {}

    // Tallies the games of a file. A game that cannot be replayed is reported on `report` with
    // its number (counted over all files) and left out.
    void addText(const std::string& text, const std::string& fileName, std::ostream& report);
    // One entry per move played in at least minGames games: count = the games, recommendation
    // field 10, score = 2 x the mover's result in per cent - 100 (within -99..100; -100 when no
    // game with that move has a result).
    void build(BookWriter& writer) const;

    int gamesRead() const { return read; }
    int gamesSkipped() const { return skipped; }

private:
    struct Tally {
        uint8_t index = 0;
        uint32_t games = 0;
        uint32_t decided = 0;     // games with a result
        uint32_t halfPoints = 0;  // the mover's points x 2 in those games
    };
    // (hash code, start + 64 x destination + 4096 x promotion) -> tally
    std::map<std::pair<uint64_t, uint32_t>, Tally> tallies;
    int maxPly;
    int minGames;
    int read = 0;
    int skipped = 0;
};
