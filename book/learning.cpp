// Position learning: the file "position.bin", created when missing or unusable, and the store and
// probe of its slots. Each slot holds, little-endian: score (2 bytes), depth (2), flags (1),
// start, destination and promotion (1 each), then the 8-byte key.
#include "book/learning.h"

#include <cstdio>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/bookhooks.h"
#include "book/bytes.h"
#include "settings/settings.h"

PositionLearning::PositionLearning() : PositionLearning("position.bin") {}

PositionLearning::PositionLearning(const std::string& fileName)
{
    const std::string path = pathInProgramDir(fileName);
    file = util.openFile(path);
    if (file == InvalidFile) {
        if (bookLogWrite)
            bookLogWrite("creating position.bin\n");
        file = util.createZeroFile(path, uint64_t(size));
        if (file == InvalidFile)
            return;
    }
    openForUse(path);
}

PositionLearning::~PositionLearning() { release(); }

void PositionLearning::release()
{
    if (view)
        util.unmapView(view, size_t(size));
    view = nullptr;
    if (mapping.valid())
        util.closeMapping(mapping);
    if (file != InvalidFile)
        util.closeFile(file);
    file = InvalidFile;
    opened = 0;
}

void PositionLearning::openForUse(const std::string& path)
{
    // A fresh file is stamped on its first opening, so this runs at most twice more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A short file would be refused by the view; it is re-created like one of another version.
        if (fileSize(file) >= size) {
            mapping = util.createMapping(file);
            if (!mapping.valid()) {
                release();
                return;
            }
            view = static_cast<unsigned char*>(util.mapView(mapping, 0, size_t(size)));
            if (!view) {
                release();
                return;
            }
            if (recreated > 0)
                view[0] = Version;
            opened = 1;
            if (view[0] == Version)
                return;
        }
        std::fflush(stderr);
        std::fputs("Creating new position.bin\n", stdout);
        std::fflush(stdout);
        release();
        file = util.createZeroFile(path, uint64_t(size));
        if (file == InvalidFile)
            return;
        ++recreated;
    }
    release();
}

void PositionLearning::store(const Board& board, const PositionLearnEntry& entry)
{
    LockGuard<Lock> guard(lock);
    if (!opened)
        return;
    unsigned char* p = slot(entry.key);
    writeLE16(p, uint16_t(int16_t(entry.score)));
    writeLE16(p + 2, uint16_t(int16_t(entry.depth)));
    p[4] = uint8_t(entry.flags);
    p[5] = uint8_t(entry.move.from());
    p[6] = uint8_t(entry.move.to());
    p[7] = uint8_t(entry.move.promotion());
    writeLE64(p + 8, entry.key);
}

bool PositionLearning::probe(const Board& board, uint64_t key, PositionLearnEntry& entry)
{
    // Every search thread probes at every table miss. Stores come only from the main thread
    // between searches, so the miss, by far the common case, is seen without the lock.
    if (!opened || readLE64(slot(key) + 8) != key)
        return false;
    LockGuard<Lock> guard(lock);
    const unsigned char* p = slot(key);
    if (readLE64(p + 8) != key)
        return false;
    // The file is outside input: a move the position does not allow is no entry.
    const int from = p[5], to = p[6], promotion = p[7];
    if (from > 63 || to > 63 || promotion > NoPieceType)
        return false;
    const Move move = createMove(board, from, to, promotion);
    if (move.isNull() || !isPseudoLegalMove(board, move))
        return false;
    entry.score = int16_t(readLE16(p));
    entry.depth = int16_t(readLE16(p + 2));
    entry.flags = p[4];
    entry.move = move;
    return true;
}
