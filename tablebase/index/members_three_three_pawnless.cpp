// Index functions of the six-man tables of three men against three, without pawns.
#include "tablebase/index/scheme.h"

TB_TABLES_THREE_THREE_PAWNLESS(TB_INSTANTIATE_MEMBERS)
