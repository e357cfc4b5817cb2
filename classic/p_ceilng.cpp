// Ceilings and crushers, and the list that lets them be stopped and restarted by tag.

#include "classic/Globals.h"
#include "classic/p_movers.h"
#include "classic/p_sectormover.h"
#include "classic/s_sound.h"

namespace {

const int SFX_PSTOP = 19;
const int SFX_STNMOV = 22;

}  // namespace

// Starts a mover in each sector P_NextIdleTaggedSector yields and returns 1 when there was at
// least one. Ceilings merely woken from a stop do not count towards the result.
int EV_DoCeiling(line_s* line, ceiling_e type) {
	if (type == ceilingCrushAndRaise || type == ceilingFastCrushAndRaise || type == ceilingSilentCrushAndRaise) {
		// Crushers halted by EV_CeilingCrushStop are woken first, so using the same tag again
		// resumes them in the direction they had.
		P_ActivateInStasisCeiling(line);
	}
	int started = 0;
	for (int secnum = -1; sector_t* sec = P_NextIdleTaggedSector(line, &secnum);) {
		started = 1;
		ceiling_t* ceiling = P_NewSectorMover<ceiling_t>(sec, T_MoveCeiling);
		ceiling->speed = CEILSPEED;
		switch (type) {
			case ceilingFastCrushAndRaise:
			case ceilingCrushAndRaise:
			case ceilingSilentCrushAndRaise:
				ceiling->crush = 1;
				ceiling->topHeight = sec->ceilingHeight;
				// The crusher turns 8 units above the floor; the clamped addition keeps extreme
				// heights from wrapping.
				ceiling->bottomHeight = FixedAddClamped(sec->floorHeight, 8 * FRACUNIT);
				ceiling->direction = -1;
				if (type == ceilingFastCrushAndRaise) {
					ceiling->speed = CEILSPEED * 2;
				}
				break;
			case ceilingLowerToFloor8:
			case ceilingLowerToFloor:
				ceiling->bottomHeight = sec->floorHeight;
				if (type == ceilingLowerToFloor8) {
					ceiling->bottomHeight = FixedAddClamped(ceiling->bottomHeight, 8 * FRACUNIT);
				}
				ceiling->direction = -1;
				break;
			case ceilingRaiseToHighest:
				ceiling->topHeight = P_FindHighestCeilingSurrounding(sec);
				ceiling->direction = 1;
				break;
		}
		ceiling->tag = sec->tag;
		ceiling->type = type;
		P_AddActiveCeiling(ceiling);
	}
	return started;
}

// Runs one step of the ceiling: direction 1 rises, -1 sinks, and 0, a stopped ceiling, does
// nothing. Crushers swap direction at either end and go on, while the other types are removed at
// their goal.
void T_MoveCeiling(thinker_s* thinker) {
	ceiling_t* ceiling = (ceiling_t*)thinker;
	sector_t* sec = ceiling->sector;
	const bool silent = ceiling->type == ceilingSilentCrushAndRaise;
	if (ceiling->direction == 1) {
		const result_e res = T_MovePlane(sec, ceiling->speed, ceiling->topHeight, 0, 1, ceiling->direction);
		// The low three bits are zero on one tick in eight, which spaces out the moving sound.
		if (!(g->levelTime & 7) && !silent) {
			S_StartSound(&sec->soundOrg, SFX_STNMOV);
		}
		if (res != move_pastdest) {
			return;
		}
		switch (ceiling->type) {
			case ceilingRaiseToHighest:
				P_RemoveActiveCeiling(ceiling);
				break;
			case ceilingSilentCrushAndRaise:
				S_StartSound(&sec->soundOrg, SFX_PSTOP);
				ceiling->direction = -1;
				break;
			case ceilingCrushAndRaise:
			case ceilingFastCrushAndRaise:
				ceiling->direction = -1;
				break;
			default:
				break;
		}
	} else if (ceiling->direction == -1) {
		const result_e res =
		    T_MovePlane(sec, ceiling->speed, ceiling->bottomHeight, ceiling->crush, 1, ceiling->direction);
		if (!(g->levelTime & 7) && !silent) {
			S_StartSound(&sec->soundOrg, SFX_STNMOV);
		}
		if (res == move_pastdest) {
			switch (ceiling->type) {
				case ceilingSilentCrushAndRaise:
				case ceilingCrushAndRaise:
					if (silent) {
						S_StartSound(&sec->soundOrg, SFX_PSTOP);
					}
					// A victim may have cut the speed to an eighth on the way down, so full speed
					// is restored for the rise. The fast crusher is not slowed below and keeps its
					// double speed.
					ceiling->speed = CEILSPEED;
					ceiling->direction = 1;
					break;
				case ceilingFastCrushAndRaise:
					ceiling->direction = 1;
					break;
				case ceilingLowerToFloor8:
				case ceilingLowerToFloor:
					P_RemoveActiveCeiling(ceiling);
					break;
				default:
					break;
			}
		} else if (res == move_crushed) {
			switch (ceiling->type) {
				case ceilingSilentCrushAndRaise:
				case ceilingCrushAndRaise:
				case ceilingLowerToFloor8:
					ceiling->speed = CEILSPEED / 8;  // slows while something is under it
					break;
				default:
					break;
			}
		}
	}
}

int EV_CeilingCrushStop(line_s* line) {
	int stopped = 0;
	for (ceiling_t* ceiling : g->activeCeilings) {
		// A ceiling already stopped is skipped; storing its direction again would overwrite
		// oldDirection with 0 and it could not resume.
		if (ceiling != nullptr && ceiling->tag == line->tag && ceiling->direction != 0) {
			ceiling->oldDirection = ceiling->direction;
			// With no function the thinker does nothing until P_ActivateInStasisCeiling puts
			// T_MoveCeiling back.
			ceiling->thinker.function = nullptr;
			ceiling->direction = 0;
			stopped = 1;
		}
	}
	return stopped;
}

// Takes the first free slot. When the list is full the ceiling still moves but is not recorded, so
// stopping and restarting by tag do not reach it.
void P_AddActiveCeiling(ceiling_t* ceiling) {
	for (ceiling_t*& entry : g->activeCeilings) {
		if (entry == nullptr) {
			entry = ceiling;
			return;
		}
	}
}

void P_RemoveActiveCeiling(ceiling_t* ceiling) {
	// a ceiling left out of a full list still ends, so its sector can move again
	ceiling->sector->specialData = nullptr;
	// From here the pointer is only compared with the list entries, not followed.
	P_RemoveThinker(&ceiling->thinker);
	for (ceiling_t*& entry : g->activeCeilings) {
		if (entry == ceiling) {
			entry = nullptr;
			break;
		}
	}
}

void P_ActivateInStasisCeiling(line_s* line) {
	for (ceiling_t* ceiling : g->activeCeilings) {
		if (ceiling != nullptr && ceiling->tag == line->tag && ceiling->direction == 0) {
			// oldDirection was stored when the ceiling stopped, so a crusher halted while rising
			// goes on rising.
			ceiling->direction = ceiling->oldDirection;
			ceiling->thinker.function = T_MoveCeiling;
		}
	}
}
