#ifndef CLASSIC_P_USER_H
#define CLASSIC_P_USER_H

// The player's own thinking each tic: movement from the tic command, view height and bob, the death view,
// weapon selection and use.

#include "classic/d_player.h"

// The version of the demo being played back; one for all instances.
extern byte demoversion;

void P_Thrust(player_s* player, angle32_t angle, fixed16_t move);
void P_CalcHeight(player_s* player);
void P_MovePlayer(player_s* player);
void P_DeathThink(player_s* player);
void P_PlayerThink(player_s* player);

#endif
