// Doors: tagged, locked and manual ones, and the timed doors of level start.

#include "classic/Globals.h"
#include "classic/p_movers.h"
#include "classic/p_sectormover.h"
#include "classic/s_sound.h"

namespace {

const int SFX_DOROPN = 20;
const int SFX_DORCLS = 21;
const int SFX_OOF = 34;
const int SFX_BDOPN = 88;
const int SFX_BDCLS = 89;

// Key cards and skull keys in the player's cards.
enum { CARD_BLUE = 0, CARD_YELLOW = 1, CARD_RED = 2, SKULL_BLUE = 3, SKULL_YELLOW = 4, SKULL_RED = 5 };

const int TICRATE = 35;
const fixed16_t BLAZESPEED = VDOORSPEED * 4;
// Waits are counted in ticks: 30 * 35 = 1050 here and 5 * 60 * 35 = 10500 below.
const int CLOSE_WAIT = 30 * TICRATE;
const int RAISE_WAIT = 5 * 60 * TICRATE;

// Sets only what the kinds of door share. The caller still has to fill in type, direction and
// topHeight, which T_VerticalDoor reads on later ticks.
vldoor_t* NewDoor(sector_t* sec) {
	vldoor_t* door = P_NewSectorMover<vldoor_t>(sec, T_VerticalDoor);
	door->speed = VDOORSPEED;
	door->topWait = VDOORWAIT;
	return door;
}

// The card and the skull of a colour are interchangeable; player must not be null.
bool HasKey(const player_s* player, int card, int skull) {
	return player->cards[card] || player->cards[skull];
}

bool HeardByThisInstance(const mobj_t* thing) {
	return g->netGame || (thing->player != nullptr && thing->player == &g->players[g->consolePlayer]);
}

}  // namespace

int EV_DoDoor(line_s* line, vldoor_e type) {
	int started = 0;
	for (int secnum = -1; sector_t* sec = P_NextIdleTaggedSector(line, &secnum);) {
		started = 1;
		vldoor_t* door = NewDoor(sec);
		door->type = type;
		switch (type) {
			case doorBlazeClose:
			case doorClose:
				door->topHeight = FixedAddClamped(P_FindLowestCeilingSurrounding(sec), -4 * FRACUNIT);
				door->direction = -1;
				if (type == doorBlazeClose) {
					door->speed = BLAZESPEED;
				}
				S_StartSound(&sec->soundOrg, type == doorBlazeClose ? SFX_BDCLS : SFX_DORCLS);
				break;
			case doorCloseWaitOpen:
				// Remembers the present ceiling height, so the door later reopens to exactly where
				// it stood rather than to a height taken from its neighbours.
				door->topHeight = sec->ceilingHeight;
				door->direction = -1;
				S_StartSound(&sec->soundOrg, SFX_DORCLS);
				break;
			case doorBlazeRaise:
			case doorBlazeOpen:
			case doorRaise:
			case doorOpen: {
				const bool blaze = type == doorBlazeRaise || type == doorBlazeOpen;
				door->direction = 1;
				door->topHeight = FixedAddClamped(P_FindLowestCeilingSurrounding(sec), -4 * FRACUNIT);
				if (blaze) {
					door->speed = BLAZESPEED;
				}
				// A door already at its top has no way to travel, so it makes no opening sound.
				if (door->topHeight != sec->ceilingHeight) {
					S_StartSound(&sec->soundOrg, blaze ? SFX_BDOPN : SFX_DOROPN);
				}
				break;
			}
			case doorRaiseIn5Min:
				break;  // only the level start times one (P_SpawnDoorRaiseIn5Mins)
		}
	}
	return started;
}

// Checks the key for the line's special and then hands over to EV_DoDoor. Objects without a player
// are refused, and a special outside the three pairs passes without a key check.
int EV_DoLockedDoor(line_s* line, vldoor_e type, mobj_t* thing) {
	player_s* player = thing->player;
	if (player == nullptr) {
		return 0;
	}
	const char* missing = nullptr;
	switch (line->special) {
		case 99:
		case 133:
			if (!HasKey(player, CARD_BLUE, SKULL_BLUE)) {
				missing = "You need a blue key to activate this object";
			}
			break;
		case 134:
		case 135:
			if (!HasKey(player, CARD_RED, SKULL_RED)) {
				missing = "You need a red key to activate this object";
			}
			break;
		case 136:
		case 137:
			if (!HasKey(player, CARD_YELLOW, SKULL_YELLOW)) {
				missing = "You need a yellow key to activate this object";
			}
			break;
	}
	if (missing != nullptr) {
		player->message = missing;
		// The message goes to whichever player lacks the key, but the sound is started only for
		// the player at this console.
		if (player == &g->players[g->consolePlayer]) {
			S_StartSound(nullptr, SFX_OOF);
		}
		return 0;
	}
	return EV_DoDoor(line, type);
}

// Works a door by hand: the door is the sector behind the line's second side, found without any
// tag. Keys are checked first, then a door already moving may be turned round, and only then is a
// new one made.
void EV_VerticalDoor(line_s* line, mobj_t* thing) {
	player_s* player = thing->player;
	int card = -1, skull = -1;
	const char* missing = nullptr;
	switch (line->special) {
		case 26:
		case 32:
			card = CARD_BLUE, skull = SKULL_BLUE, missing = "You need a blue key to open this door";
			break;
		case 27:
		case 34:
			card = CARD_YELLOW, skull = SKULL_YELLOW, missing = "You need a yellow key to open this door";
			break;
		case 28:
		case 33:
			card = CARD_RED, skull = SKULL_RED, missing = "You need a red key to open this door";
			break;
	}
	if (card >= 0) {
		// Keyed doors open only for players, so a monster touching one has no effect.
		if (player == nullptr) {
			return;
		}
		if (!HasKey(player, card, skull)) {
			player->message = missing;
			if (HeardByThisInstance(thing)) {
				S_StartSound(player->mo, SFX_OOF);
			}
			return;
		}
	}

	// a line without a second side has no door behind it
	if (line->sideNum[1] < 0) {
		return;
	}
	sector_t* sec = g->sideArray[line->sideNum[1]].sector;

	if (sec->specialData != nullptr) {
		switch (line->special) {
			case 1:
			case 26:
			case 27:
			case 28:
			case 117: {
				// only a door can be turned round; another mover keeps the sector to itself
				thinker_s* mover = (thinker_s*)sec->specialData;
				if (mover->function != T_VerticalDoor) {
					return;
				}
				vldoor_t* door = (vldoor_t*)mover;
				// Anyone can send a closing door up again, but a rising or waiting door is sent
				// down only by a player, so monsters do not shut it on themselves.
				if (door->direction == -1) {
					door->direction = 1;
				} else if (thing->player != nullptr) {
					door->direction = -1;  // only players close doors
				}
				return;
			}
		}
	}

	if (HeardByThisInstance(thing)) {
		S_StartSound(&sec->soundOrg, line->special == 117 || line->special == 118 ? SFX_BDOPN : SFX_DOROPN);
	}

	vldoor_t* door = NewDoor(sec);
	door->direction = 1;
	switch (line->special) {
		case 1:
		case 26:
		case 27:
		case 28:
			door->type = doorRaise;
			break;
		case 31:
		case 32:
		case 33:
		case 34:
			door->type = doorOpen;
			// This kind stays open for good, so the line loses its special and cannot be used
			// again.
			line->special = 0;
			break;
		case 117:
			door->type = doorBlazeRaise;
			door->speed = BLAZESPEED;
			break;
		case 118:
			door->type = doorBlazeOpen;
			door->speed = BLAZESPEED;
			line->special = 0;
			break;
	}
	door->topHeight = FixedAddClamped(P_FindLowestCeilingSurrounding(sec), -4 * FRACUNIT);
}

// Direction selects the step: 1 rises, -1 closes, 0 counts down a wait, and 2 is the long wait
// before a timed door first opens. The type then decides what follows at each end.
void T_VerticalDoor(thinker_s* thinker) {
	vldoor_t* door = (vldoor_t*)thinker;
	sector_t* sec = door->sector;
	switch (door->direction) {
		case 0:
			// The count is lowered before the test, so a countdown of n acts on the n-th tick.
			if (--door->topCountdown != 0) {
				break;
			}
			switch (door->type) {
				case doorBlazeRaise:
					door->direction = -1;
					S_StartSound(&sec->soundOrg, SFX_BDCLS);
					break;
				case doorRaise:
					door->direction = -1;
					S_StartSound(&sec->soundOrg, SFX_DORCLS);
					break;
				case doorCloseWaitOpen:
					door->direction = 1;
					S_StartSound(&sec->soundOrg, SFX_DOROPN);
					break;
				default:
					break;
			}
			break;
		case 2:
			if (--door->topCountdown != 0) {
				break;
			}
			if (door->type == doorRaiseIn5Min) {
				door->direction = 1;
				// As doorRaise it now behaves like an ordinary door: it rises, waits topWait ticks
				// and closes.
				door->type = doorRaise;
				S_StartSound(&sec->soundOrg, SFX_DOROPN);
			}
			break;
		case -1: {
			// The goal is the floor height read on this tick, so a floor that has moved since the
			// door started is still met.
			const result_e res = T_MovePlane(sec, door->speed, sec->floorHeight, 0, 1, door->direction);
			if (res == move_pastdest) {
				switch (door->type) {
					case doorBlazeRaise:
					case doorBlazeClose:
						// The sector must let go of the door before its thinker is removed, or
						// specialData would keep pointing at a finished mover and block later
						// ones.
						sec->specialData = nullptr;
						P_RemoveThinker(&door->thinker);
						S_StartSound(&sec->soundOrg, SFX_BDCLS);
						break;
					case doorRaise:
					case doorClose:
						sec->specialData = nullptr;
						P_RemoveThinker(&door->thinker);
						break;
					case doorCloseWaitOpen:
						// Shut now, it waits 1050 ticks in direction 0, which then sends it back
						// up.
						door->direction = 0;
						door->topCountdown = CLOSE_WAIT;
						break;
					default:
						break;
				}
			} else if (res == move_crushed) {
				// Plain closing doors keep pressing on whatever is in the way; the other types go
				// back up.
				if (door->type != doorClose && door->type != doorBlazeClose) {
					door->direction = 1;
					S_StartSound(&sec->soundOrg, SFX_DOROPN);
				}
			}
			break;
		}
		case 1: {
			const result_e res = T_MovePlane(sec, door->speed, door->topHeight, 0, 1, door->direction);
			if (res != move_pastdest) {
				break;
			}
			switch (door->type) {
				case doorBlazeRaise:
				case doorRaise:
					door->direction = 0;
					door->topCountdown = door->topWait;
					break;
				case doorCloseWaitOpen:
				case doorBlazeOpen:
				case doorOpen:
					sec->specialData = nullptr;
					P_RemoveThinker(&door->thinker);
					break;
				default:
					break;
			}
			break;
		}
	}
}

void P_SpawnDoorCloseIn30(sector_t* sec) {
	vldoor_t* door = NewDoor(sec);
	sec->special = 0;
	// Starting in the waiting state makes T_VerticalDoor close it after 1050 ticks; type doorRaise
	// then removes it once it is shut.
	door->direction = 0;
	door->type = doorRaise;
	door->topHeight = sec->ceilingHeight;  // it stands open; a thing under it sends it back up to here
	door->topCountdown = CLOSE_WAIT;
}

void P_SpawnDoorRaiseIn5Mins(sector_t* sec, int sectorNum) {
	(void)sectorNum;
	vldoor_t* door = NewDoor(sec);
	sec->special = 0;
	// Direction 2 keeps the door shut for 10500 ticks. The height it will open to is worked out
	// now, from the neighbouring ceilings at spawn time.
	door->direction = 2;
	door->type = doorRaiseIn5Min;
	door->topHeight = FixedAddClamped(P_FindLowestCeilingSurrounding(sec), -4 * FRACUNIT);
	door->topCountdown = RAISE_WAIT;
}
