// Index functions of the five-man tables of four men against a lone king.
#include "tablebase/index/scheme.h"

TB_TABLES_FOUR_ONE(TB_INSTANTIATE_MEMBERS)
