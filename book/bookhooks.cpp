// The hooks through which the driver lends the book its game log and its book object.
#include "book/bookhooks.h"

#include <cstdio>

int (*bookLogCount)() = nullptr;
BookInfo* (*bookLogInfo)(int i) = nullptr;
void (*bookLogWrite)(const char* text) = nullptr;
void (*bookLogFlush)() = nullptr;
OpeningBook* (*learningBook)() = nullptr;
void (*bookNotice)(const char* text) = nullptr;

void writeBookNotice(const char* text)
{
    if (bookNotice) {
        bookNotice(text);
        return;
    }
    std::printf("%s\n", text);
    std::fflush(stdout);
}
