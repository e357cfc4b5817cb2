#ifndef CLASSIC_P_PSPR_H
#define CLASSIC_P_PSPR_H

// The weapon sprites. Least form until they land: nothing moves.

struct player_s;

void P_MovePsprites(player_s* player);

#endif
