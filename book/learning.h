// Position learning over the file "position.bin": 32,768 slots of learned transposition-table
// entries, addressed by key & 0x7FFF, kept for positions in which the engine's score jumped.
#pragma once

#include <cstdint>
#include <string>

#include "board/types.h"
#include "book/filemapping.h"
#include "platform/platform.h"

class Board;

// One learned entry: the fields of a transposition-table entry.
struct PositionLearnEntry {
    uint64_t key = 0;   // repetition-adjusted hash code of the position
    int score = 0;      // engine units
    int depth = 0;      // 12 units per ply
    int flags = 0;      // as in the transposition table: bound type, PV and in-check bits
    Move move = NullMove;
};

class PositionLearning {
public:
    static constexpr int SlotCount = 32768;
    static constexpr int SlotSize = 16;
    static constexpr int HeaderSize = 12;
    static constexpr int64_t FileSize = HeaderSize + int64_t(SlotSize) * SlotCount;  // 524,300
    static constexpr int Version = 10;

    // Opens or creates "position.bin" (or the named file) next to the program and reads it in.
    PositionLearning();
    explicit PositionLearning(const std::string& fileName);
    ~PositionLearning();
    PositionLearning(const PositionLearning&) = delete;
    PositionLearning& operator=(const PositionLearning&) = delete;

    bool isOpen() const { return opened != 0; }
    // Whether stores reach the file (false for a file this process may not write).
    bool canStore() const { return opened != 0 && writable; }
    int recreations() const { return recreated; }

    // Writes the entry into the slot of its key, replacing what the slot held.
    void store(const Board& board, const PositionLearnEntry& entry);
    // True when the key's slot holds an entry for this key whose move the board allows and whose
    // score lies within the search's range; the score, depth, flags and the move rebuilt on the
    // board then go to `entry` (its key is left alone). The search calls this under the
    // transposition-table lock; this lock is taken inside.
    bool probe(const Board& board, uint64_t key, PositionLearnEntry& entry);
    // Between searches: a file changed in size, replaced or removed since it was read is noticed
    // and opened again (or learning goes on without it), with a message.
    void refresh();

private:
    void openPath();
    void openForUse();
    bool fileIsCurrent();
    void release();
    unsigned char* slot(uint64_t key) const { return view + HeaderSize + SlotSize * (key & (SlotCount - 1)); }

    // The table lives in memory of the process's own, read from the file when it is opened and
    // written through to it at each store: a file emptied or cut short under a running engine
    // cannot fault a probe in the middle of a search, as a view of the file itself would.
    unsigned char* view = nullptr;
    FileHandle file = InvalidFile;
    int opened = 0;
    int recreated = 0;
    int64_t size = FileSize;
    FileMappingUtil util;
    Lock lock;
    std::string path;
    bool writable = true;
    FileIdentity opening;  // the file as it was read in
};
