#include "classic/p_pspr.h"

void P_MovePsprites(player_s*) {}
