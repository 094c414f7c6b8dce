// Result learning: after a game, the learned result of the engine's last book move, and of the
// book moves before it that were its only choice, moves one step with the game's result.
#include <cstdio>

#include "book/book.h"
#include "book/bookhooks.h"

int learnBookResult(int engineWhite, int result, int ratingDiff)
{
    OpeningBook* book = learningBook ? learningBook() : nullptr;
    if (!book || !book->isOpen() || !bookLogCount || !bookLogInfo)
        return 0;
    BookReader* reader = book->getReader();
    // A book this process may not write learns nothing (it said so when it was opened).
    if (!reader->canLearn())
        return 0;

    int last = bookLogCount() - 1;
    while (last >= 0 && !bookLogInfo(last)->isSet())
        --last;
    if (last < 0)
        return 0;
    // Nothing is learned from an opponent rated far below the engine.
    if (ratingDiff < -250)
        return 0;
    int delta;
    if (result == 0) {
        if (ratingDiff <= 100)
            return 0;
        delta = 1;
    } else {
        delta = result == 1 ? 1 : -1;
    }
    if (!engineWhite)
        delta = -delta;

    int learned = 0;
    // The game's first entry is the engine's own move when it played White: it learns too.
    for (int i = last; i >= 0; i -= 2) {
        BookInfo* logged = bookLogInfo(i);
        if (!logged->isSet())
            continue;
        // The step goes onto what the file holds now, not onto the value read when the move
        // was chosen; an entry that no longer holds this position is left alone.
        BookInfo stored;
        if (reader->mapPage(logged->location.page) && reader->readEntry(logged->location, stored) &&
            stored.hash == logged->hash) {
            const int before = stored.learnedResult();
            stored.adjustLearnedResult(delta);
            const int after = stored.learnedResult();
            logged->learnedResultByte = stored.learnedResultByte;
            book->storeLearnedResult(stored);
            ++learned;
            if (bookLogWrite) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "Learning result .. page = %d index = %d current value = %d, new value = %d\n",
                              int(stored.location.page), int(stored.location.entry()), before, after);
                bookLogWrite(text);
            }
        }
        // The engine had a choice here: the moves before it were not forced on it by the book.
        if (reader->countBookMoves(logged->hash) > 1)
            break;
    }
    return learned;
}
