// Index functions of the six-man tables, three against three with pawns.
#include "tablebase/index/scheme.h"

TB_TABLES_THREE_THREE_PAWNS(TB_INSTANTIATE_MEMBERS)
