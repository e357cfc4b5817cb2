// Lifts, and the list that lets them be stopped and restarted by tag.

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/m_random.h"
#include "classic/p_movers.h"
#include "classic/p_sectormover.h"
#include "classic/s_sound.h"

namespace {

const int SFX_PSTART = 18;
const int SFX_PSTOP = 19;
const int SFX_STNMOV = 22;
const int TICRATE = 35;

}  // namespace

// Returns 1 only when a new lift was created; a call that merely wakes lifts in stasis returns 0.
// Sectors that already have a mover are skipped, so repeating the action does not stack lifts.
int EV_DoPlat(line_s* line, plattype_e type, int amount) {
	if (type == platPerpetual) {
		P_ActivateInStasis(line->tag);
	}
	int started = 0;
	for (int secnum = -1; sector_t* sec = P_NextIdleTaggedSector(line, &secnum);) {
		started = 1;
		plat_t* plat = P_NewSectorMover<plat_t>(sec, T_PlatRaise);
		plat->type = type;
		plat->crush = 0;
		plat->tag = line->tag;
		switch (type) {
			case platRaiseToNextAndChange:
			case platRaiseAndChange:
				plat->speed = PLATSPEED / 2;
				sec->floorPic = line->frontSector->floorPic;
				plat->low = sec->floorHeight;  // where a blocked rise goes back to
				if (type == platRaiseToNextAndChange) {
					plat->high = P_FindNextHighestFloor(sec, sec->floorHeight);
					// The sector loses its special as soon as the rise starts, not when it ends;
					// platRaiseAndChange leaves it alone.
					sec->special = 0;
				} else {
					plat->high = FixedAddClamped(sec->floorHeight, amount * FRACUNIT);
				}
				plat->wait = 0;
				plat->status = plat_up;
				S_StartSound(&sec->soundOrg, SFX_STNMOV);
				break;
			case platDownWaitUp:
			case platBlazeDownWaitUp:
				plat->speed = PLATSPEED * (type == platBlazeDownWaitUp ? 8 : 4);
				plat->low = P_FindLowestFloorSurrounding(sec);
				if (plat->low > sec->floorHeight) {
					plat->low = sec->floorHeight;
				}
				plat->high = sec->floorHeight;
				// 35 * 3 = 105, so the lift sets off again on its 105th waiting tic.
				plat->wait = TICRATE * PLATWAIT;
				plat->status = plat_down;
				S_StartSound(&sec->soundOrg, SFX_PSTART);
				break;
			case platPerpetual:
				plat->speed = PLATSPEED;
				plat->low = P_FindLowestFloorSurrounding(sec);
				if (plat->low > sec->floorHeight) {
					plat->low = sec->floorHeight;
				}
				plat->high = P_FindHighestFloorSurrounding(sec);
				// The search starts at -500.0 and looks only at neighbours, so with lower floors
				// all round it would put the top below the lift itself.
				if (plat->high < sec->floorHeight) {
					plat->high = sec->floorHeight;
				}
				plat->wait = TICRATE * PLATWAIT;
				// Yields 0 or 1, which are plat_up and plat_down, so this depends on the values of
				// plat_e.
				plat->status = P_Random() & 1;
				S_StartSound(&sec->soundOrg, SFX_PSTART);
				break;
		}
		P_AddActivePlat(plat);
	}
	return started;
}

// The cast needs thinker to stay the first member of plat_t. A lift moves until T_MovePlane
// reports move_pastdest, then waits; types other than platPerpetual end on reaching the top.
void T_PlatRaise(thinker_s* thinker) {
	plat_t* plat = (plat_t*)thinker;
	sector_t* sec = plat->sector;
	switch (plat->status) {
		case plat_up: {
			const result_e res = T_MovePlane(sec, plat->speed, plat->high, plat->crush, 0, 1);
			if ((plat->type == platRaiseAndChange || plat->type == platRaiseToNextAndChange) && !(g->levelTime & 7)) {
				S_StartSound(&sec->soundOrg, SFX_STNMOV);
			}
			// EV_DoPlat sets crush to 0, so a blocked lift turns back towards low.
			if (res == move_crushed && !plat->crush) {
				plat->count = plat->wait;
				plat->status = plat_down;
				S_StartSound(&sec->soundOrg, SFX_PSTART);
			} else if (res == move_pastdest) {
				plat->count = plat->wait;
				plat->status = plat_waiting;
				S_StartSound(&sec->soundOrg, SFX_PSTOP);
				if (plat->type != platPerpetual) {
					P_RemoveActivePlat(plat);
				}
			}
			break;
		}
		case plat_down:
			// Any result but move_pastdest leaves the status alone, and the step is tried again
			// next tic.
			if (T_MovePlane(sec, plat->speed, plat->low, 0, 0, -1) == move_pastdest) {
				plat->count = plat->wait;
				plat->status = plat_waiting;
				S_StartSound(&sec->soundOrg, SFX_PSTOP);
			}
			break;
		case plat_waiting:
			// a lift with no wait (a raising one sent back down by something in the way) sets off again at once
			// rather than counting past 0 and holding its sector for the rest of the level
			if (--plat->count <= 0) {
				plat->status = sec->floorHeight == plat->low ? plat_up : plat_down;
				S_StartSound(&sec->soundOrg, SFX_PSTART);
			}
			break;
		default:
			break;
	}
}

void EV_StopPlat(line_s* line) {
	for (plat_t* plat : g->activePlats) {
		// Skipping lifts already in stasis keeps oldStatus from being overwritten with
		// plat_in_stasis, which would leave nothing to resume.
		if (plat != nullptr && plat->status != plat_in_stasis && plat->tag == line->tag) {
			plat->oldStatus = plat->status;
			plat->status = plat_in_stasis;
			// The lift keeps its list entry and its sector while stopped, so P_ActivateInStasis
			// can find it by tag.
			plat->thinker.function = nullptr;
		}
	}
}

void P_AddActivePlat(plat_t* plat) {
	// Iterates by reference so that the assignment fills the list entry itself.
	for (plat_t*& entry : g->activePlats) {
		if (entry == nullptr) {
			entry = plat;
			return;
		}
	}
	I_Error("P_AddActivePlat: no more plats!");
}

void P_RemoveActivePlat(plat_t* plat) {
	for (plat_t*& entry : g->activePlats) {
		if (entry == plat) {
			// Lets P_NextIdleTaggedSector offer this sector again.
			plat->sector->specialData = nullptr;
			P_RemoveThinker(&plat->thinker);
			entry = nullptr;
			return;
		}
	}
	I_Error("P_RemoveActivePlat: can't find plat!");
}

void P_ActivateInStasis(int tag) {
	for (plat_t* plat : g->activePlats) {
		if (plat != nullptr && plat->tag == tag && plat->status == plat_in_stasis) {
			// count was not touched by the stop, so a waiting lift resumes with the tics it had
			// left.
			plat->status = plat->oldStatus;
			plat->thinker.function = T_PlatRaise;
		}
	}
}
