/*
 * Turns opening lines into a map from position hash to ECO code, then names a game by the
 * positions it passed through. The constructor replays the records with ecoRecordHash and keeps
 * the key of each final position; classify looks up the history's hashes there. The table owns its
 * entries and frees them in the destructor.
 */
#include "driver/eco.h"

#include <cstring>
#include <new>

#include "board/board.h"
#include "board/legalmove.h"
#include "driver/movearray.h"

EcoTable* ecoTable = nullptr;

ECO_Info::ECO_Info(uint64_t h, const char* c) : hash(h)
{
    std::memset(code, 0, sizeof code);
    // At most three characters are copied; the zeroed fourth keeps the code terminated.
    if (c)
        std::strncpy(code, c, 3);
}

bool ecoRecordHash(const EcoRecord& record, uint64_t& hash, std::string* badMove)
{
    Board board;
    const char* p = record.moves ? record.moves : "";
    char word[16];
    for (;;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        size_t n = 0;
        while (p[n] && p[n] != ' ')
            ++n;
        // A word of 15 characters still fits with its terminator; 16 or more fails the record.
        if (n >= sizeof word) {
            if (badMove)
                badMove->assign(p, n);
            return false;
        }
        std::memcpy(word, p, n);
        word[n] = '\0';
        p += n;
        const Move m = legalMoveFromText(board, word);
        if (m.isNull()) {
            if (badMove)
                *badMove = word;
            return false;
        }
        board.doMove(m);
    }
    // The same key a history record holds for the position after its move.
    hash = board.hashCode();
    return true;
}

EcoTable::EcoTable(const EcoRecord* records)
{
    for (const EcoRecord* r = records; r && r->code; ++r) {
        uint64_t hash;
        if (!ecoRecordHash(*r, hash))
            continue;   // a line the board does not accept names no position
        if (map.find(hash) != map.end())
            continue;   // the first record of a position wins
        map.emplace(hash, new ECO_Info(hash, r->code));
    }
}

EcoTable::~EcoTable()
{
    for (auto& entry : map)
        delete entry.second;
}

const ECO_Info* EcoTable::find(uint64_t hash) const
{
    auto it = map.find(hash);
    return it == map.end() ? nullptr : it->second;
}

void EcoTable::classify(const MoveArray& history, std::string& code) const
{
    code.clear();
    // A later match overwrites an earlier one: with hits at entries 3 and 7, the code of entry 7
    // stays.
    for (int i = 0; i < history.count(); ++i)
        if (const ECO_Info* info = find(history[i].hash))
            code = info->code;
}
