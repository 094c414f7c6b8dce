// Index functions of the three- and four-man tables.
#include "tablebase/index/scheme.h"

TB_TABLES_THREE_FOUR(TB_INSTANTIATE_MEMBERS)
