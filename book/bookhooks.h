// What the book's learning needs of the layers above it: the game log (its entries' book records,
// and text into its file) and the driver's book object. The driver fills these in; null: none.
#pragma once

struct BookInfo;
class OpeningBook;

// Entries of the current game in the game log.
extern int (*bookLogCount)();
// The book record of entry i (0 = the game's first move); learning writes into it.
extern BookInfo* (*bookLogInfo)(int i);
// Text into the game log file as it is (no line end added), and the end of the current line.
extern void (*bookLogWrite)(const char* text);
extern void (*bookLogFlush)();
// A notice for the user ("Using book file book.bin"), without its line end; null: printed on standard
// output as it is.
extern void (*bookNotice)(const char* text);
void writeBookNotice(const char* text);
// The book that result learning writes into.
extern OpeningBook* (*learningBook)();
