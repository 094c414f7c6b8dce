// ECO classification of a game by the positions it reached, so that
// transpositions find their opening.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class MoveArray;

// One known opening position.
struct ECO_Info {
    ECO_Info(uint64_t hash, const char* code);
    virtual ~ECO_Info() = default;

    uint64_t hash;
    char code[4];   // letter A-E and two digits
};

// One record of the built-in data: the code and the moves in SAN from the
// initial position, separated by blanks (no move numbers). The table ends with
// a record whose code is null.
struct EcoRecord {
    const char* code;
    const char* moves;
};
extern const EcoRecord ecoData[];

// Replays a record's moves from the initial position: true and the hash code
// of the position after the last move; false (and the first move that is not
// legal in `badMove`) otherwise.
bool ecoRecordHash(const EcoRecord& record, uint64_t& hash, std::string* badMove = nullptr);

class EcoTable {
public:
    // Builds the map from the records (the built-in data by default); of records
    // that reach the same position the first wins.
    explicit EcoTable(const EcoRecord* records = ecoData);
    ~EcoTable();
    EcoTable(const EcoTable&) = delete;
    EcoTable& operator=(const EcoTable&) = delete;

    // The code of the last position of the game found in the table; "" when none
    // (and for an empty history).
    void classify(const MoveArray& history, std::string& code) const;
    // The entry of a position, or null.
    const ECO_Info* find(uint64_t hash) const;
    int size() const { return static_cast<int>(map.size()); }

private:
    std::map<uint64_t, ECO_Info*> map;
};

// The table of the run: created by the program entry after global
// initialisation, deleted after the game is saved at exit (null: no ECO tag).
extern EcoTable* ecoTable;
