// Script functions and the action interpreter.

#include "kulib/CVar.h"
#include "swf/SWFScriptVar.h"

kuCVar swf_debug("swf_debug", "0", CVAR_INTEGER | CVAR_ARCHIVE,
                 "debug swf scripts.  1 shows traces/errors.  2 also shows warnings.  3 also shows disassembly.  4 "
                 "shows parameters in the disassembly.");
