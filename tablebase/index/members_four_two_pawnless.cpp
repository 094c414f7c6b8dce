// Index functions of the six-man tables of four men against two, without pawns.
#include "tablebase/index/scheme.h"

TB_TABLES_FOUR_TWO_PAWNLESS(TB_INSTANTIATE_MEMBERS)
