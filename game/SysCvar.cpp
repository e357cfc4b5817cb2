#include "game/SysCvar.h"

kuCVar g_debugTriggers("g_debugTriggers", "0", CVAR_GAME | CVAR_BOOL, "");
