#ifndef CLASSIC_P_SECTORMOVER_H
#define CLASSIC_P_SECTORMOVER_H

// The start every moving sector shares: a zeroed level thinker that the sector points at while it runs, so no
// second mover takes the sector until this one clears specialData.

#include <cstring>

#include "classic/p_tick.h"
#include "classic/r_defs.h"
#include "classic/z_zone.h"

// mover_t has a leading thinker_s named thinker and a sector_t* named sector.
template <class mover_t>
mover_t* P_NewSectorMover(sector_t* sec, think_t think) {
	mover_t* mover = (mover_t*)Z_Malloc(sizeof(mover_t), ZTAG_LEVEL, nullptr);
	memset(mover, 0, sizeof(mover_t));
	P_AddThinker(&mover->thinker);
	sec->specialData = mover;
	mover->thinker.function = think;
	mover->sector = sec;
	return mover;
}

#endif
