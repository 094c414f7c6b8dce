// The hooks through which the driver lends the book its game log and its book object.
#include "book/bookhooks.h"

int (*bookLogCount)() = nullptr;
BookInfo* (*bookLogInfo)(int i) = nullptr;
void (*bookLogWrite)(const char* text) = nullptr;
void (*bookLogFlush)() = nullptr;
OpeningBook* (*learningBook)() = nullptr;
