// Index functions of the five-man tables of three men against two.
#include "tablebase/index/scheme.h"

TB_TABLES_THREE_TWO(TB_INSTANTIATE_MEMBERS)
