#ifndef CLASSIC_P_MAP_H
#define CLASSIC_P_MAP_H

// Movement, collision, aiming and use. Least form until it lands: using finds nothing.

struct player_s;

void P_UseLines(player_s* player);

#endif
