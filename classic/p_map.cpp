#include "classic/p_map.h"

void P_UseLines(player_s*) {}
