/*
 * Plays a level by script so that tests can run the simulation with no one at the keys. Starting a
 * map equips player 1, sets the level up and turns its monsters on the player. Each tic then
 * builds a command from the tic number alone, sets off a special line at fixed intervals and runs
 * the simulation once. The level must be started before any tic, and all level state lives in the
 * selected instance's globals, while the object holds just counters and its place in the line
 * list.
 */
#include "classic/tests/support/ClassicPlay.h"

#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_specials.h"
#include "classic/p_tick.h"
#include "classic/tests/support/WadWriter.h"

namespace {

// Every 5 tics the next special line goes off: often enough to reach every line of a big map in a minute.
const int SPECIAL_PERIOD = 5;

}  // namespace

void kuClassicPlay::SelectMap(const std::string& marker, int* episode, int* map) {
	// "MAP07" gives episode 1 and map 7, while "E2M5" is read by position, with the digits at 1
	// and 3. The marker has to be in one of these forms, as nothing else is checked.
	if (marker.compare(0, 3, "MAP") == 0) {
		g->gameMode = GM_COMMERCIAL;
		*episode = 1;
		*map = atoi(marker.c_str() + 3);
	} else {
		g->gameMode = GM_REGISTERED;
		*episode = marker[1] - '0';
		*map = marker[3] - '0';
	}
}

void kuClassicPlay::Start(const std::string& marker) {
	int episode = 1, map = 1;
	SelectMap(marker, &episode, &map);
	g->gameSkill = 2;
	g->gameEpisode = episode;  // the level's music follows the game's map
	g->gameMap = map;
	g->gameAction = ga_nothing;
	g->playerInGame[0] = 1;
	player_s* p = &g->players[0];
	*p = player_s{};
	p->health = 100;
	p->cheats = CF_GODMODE;  // a minute among awake monsters is longer than a player lives
	for (int w = 0; w < NUMWEAPONS; w++) {
		p->weaponOwned[w] = 1;
	}
	for (int a = 0; a < NUMAMMO; a++) {
		p->ammo[a] = p->maxAmmo[a] = maxammo[a];
	}
	for (int& card : p->cards) {
		card = 1;
	}
	p->readyWeapon = p->pendingWeapon = wp_chaingun;
	P_SetupLevel(episode, map, 1, 2);
	// Reset before the monsters are woken, because waking adds to the awake count.
	tic = awake = specialsUsed = nextLine = 0;
	WakeMonsters();
}

void kuClassicPlay::WakeMonsters() {
	mobj_t* target = g->players[0].mo;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		// The list mixes several kinds of thinker, and the function tells which ones are map
		// objects. The cast below is valid only after this test.
		if (th->function != P_MobjThinker) {
			continue;
		}
		mobj_t* mo = (mobj_t*)th;
		if (!(mo->flags & MOF_KILLCOUNTED) || mo->health <= 0 || mo->info->seeState == 0) {
			continue;
		}
		mo->target = target;
		if (P_SetMobjState(mo, mo->info->seeState)) {
			awake++;
		}
	}
}

void kuClassicPlay::UseNextSpecial() {
	// One full round at most, so a map without specials ends the search. The position is kept
	// between calls and wraps at the last line, so successive calls go through all lines in turn.
	for (int tries = 0; tries < g->lineCount; tries++) {
		line_s* line = &g->lineArray[nextLine];
		nextLine = (nextLine + 1) % g->lineCount;
		if (!line->special) {
			continue;
		}
		// a walk-over, use or shoot special acts on the call that knows it; the others do nothing
		mobj_t* mo = g->players[0].mo;
		P_CrossSpecialLine((int)(line - g->lineArray), 0, mo);
		// Read again after each call, because a special that works once may have been cleared by
		// the call before.
		if (line->special) {
			P_UseSpecialLine(mo, line, 0);
		}
		if (line->special) {
			P_ShootSpecialLine(mo, line);
		}
		specialsUsed++;
		return;
	}
}

void kuClassicPlay::Tic() {
	player_s* p = &g->players[0];
	ticcmd_t& cmd = p->cmd;
	cmd = ticcmd_t{};
	// walk in widening loops, strafing now and then, firing in bursts and pressing use every other tic
	const int phase = tic % 140;
	cmd.forwardMove = (int8_t)(phase < 100 ? 50 : -25);
	cmd.sideMove = (int8_t)(phase >= 60 && phase < 80 ? 40 : 0);
	cmd.angleTurn = (int16_t)(phase < 20 ? 640 : (phase >= 110 ? -320 : 0));
	if (tic % 70 < 35) {
		cmd.buttons |= BT_ATTACK;
	}
	if (tic % 2 == 0) {
		cmd.buttons |= BT_USE;
	}
	for (int a = 0; a < NUMAMMO; a++) {
		p->ammo[a] = p->maxAmmo[a];
	}
	if (tic % SPECIAL_PERIOD == 0 && g->lineCount > 0) {
		UseNextSpecial();
	}
	P_Ticker();
	// Drops an exit the level asked for during this tic, so that play stays on the map.
	g->gameAction = ga_nothing;
	tic++;
}

int kuClassicPlay::Thinkers() const {
	int count = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		count++;
	}
	return count;
}

int kuClassicPlay::Moved() const {
	int count = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function != P_MobjThinker) {
			continue;
		}
		const mobj_t* mo = (const mobj_t*)th;
		// Spawn spots are in whole map units and positions in fixed point, hence the scaling
		// before comparing.
		count += (mo->flags & MOF_KILLCOUNTED) &&
		         (mo->x != mo->spawnSpot.x * FRACUNIT || mo->y != mo->spawnSpot.y * FRACUNIT);
	}
	return count;
}

std::string kuClassicPlay::BusiestMap(const std::vector<uint8_t>& wad) {
	auto le32 = [&](size_t at) { return wad[at] | wad[at + 1] << 8 | wad[at + 2] << 16 | (uint32_t)wad[at + 3] << 24; };
	if (wad.size() < 12) {
		return "";
	}
	const uint32_t count = le32(4);
	const uint32_t dir = le32(8);
	// Dividing the space left by the 16 bytes of an entry avoids multiplying count, which could
	// overflow for a damaged header.
	if (dir > wad.size() || count > (wad.size() - dir) / 16) {
		return "";
	}
	const std::vector<std::string> markers = kuWadWriter::MapMarkers(wad);
	std::string best;
	uint32_t most = 0;
	// Stops one short of the end, since the entry after the marker is read as well.
	for (uint32_t i = 0; i + 1 < count; i++) {
		char name[9] = {};
		memcpy(name, &wad[dir + 16 * i + 8], 8);
		for (const std::string& marker : markers) {
			if (marker == name) {
				// The lump after a map marker holds its things at 10 bytes each, and its size is
				// at offset 4 of the entry: 1250 bytes are 125 things. The strict comparison below
				// keeps the first of equally full maps.
				const uint32_t things = le32(dir + 16 * (i + 1) + 4) / 10;
				if (things > most) {
					most = things;
					best = marker;
				}
			}
		}
	}
	return best;
}
