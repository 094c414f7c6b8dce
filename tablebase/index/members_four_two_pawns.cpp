// Index functions of the six-man tables, four against two with pawns.
#include "tablebase/index/scheme.h"

TB_TABLES_FOUR_TWO_PAWNS(TB_INSTANTIATE_MEMBERS)
