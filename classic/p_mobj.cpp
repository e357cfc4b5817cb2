/*
 * Runs the life of map objects: spawning, movement, state changes, missiles, respawning and
 * removal. P_SpawnMobj links an object into the map and installs P_MobjThinker, which moves it
 * horizontally, then vertically, then counts down its current state. Moving or changing state can
 * remove the object, so code that goes on using it has to check first. Removed items go through a
 * ring queue in g that P_RespawnSpecials drains. P_Random draws are taken in a fixed order, and
 * moving one changes the outcomes that follow.
 */
#include "classic/p_mobj.h"

#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/hu_stuff.h"
#include "classic/info.h"
#include "classic/m_random.h"
#include "classic/p_map.h"
#include "classic/p_maputl.h"
#include "classic/p_pspr.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/st_stuff.h"
#include "classic/tables.h"
#include "classic/z_zone.h"

namespace {

// Sound numbers the object code starts itself.
const int SFX_OOF = 34;
const int SFX_TELEPT = 35;
const int SFX_ITMBK = 90;

const fixed16_t MAXMOVE = 30 * FRACUNIT;
// A sixteenth of a unit per tic; slower than this on both axes counts as standing still.
const fixed16_t STOPSPEED = 0x1000;
// The share of speed kept per tic on the ground, 0.90625: 8 units become 7.25.
const fixed16_t FRICTION = 0xE800;
const fixed16_t GRAVITY = FRACUNIT;
const fixed16_t FLOATSPEED = 4 * FRACUNIT;
const fixed16_t VIEWHEIGHT = 41 * FRACUNIT;
const int TICS_PER_SECOND = 35;
const int ITEMRESPAWNTICS = 30 * TICS_PER_SECOND;
// the easiest skill and nightmare
const int SKILL_BABY = 0;
const int SKILL_NIGHTMARE = 4;

// Reads the object after P_RemoveMobj, so it relies on the memory staying in place until the
// thinker has returned.
bool Removed(const mobj_t* mo) {
	return mo->thinker.function == ThinkRemoved();
}

// Map things face one of eight directions.
angle32_t SpotAngle(const mapthing_t* spot) {
	// The whole-number division rounds down to a multiple of 45 degrees: 100 becomes 90.
	return ANG45 * (angle32_t)(spot->angle / 45);
}

// The first draw is added and the second subtracted; named so the order is fixed.
int RandomDifference() {
	const int first = P_Random();
	const int second = P_Random();
	return first - second;
}

void JitterTics(mobj_t* mo) {
	mo->tics -= P_Random() & 3;
	// The count must stay at 1 or more: P_MobjThinker decrements before it tests, so 0 would
	// become -1, which means the state lasts for ever.
	if (mo->tics < 1) {
		mo->tics = 1;
	}
}

// The first kind a map thing of this editor number spawns, or -1.
int KindOfEditorNumber(int editorNumber) {
	for (int i = 0; i < NUMMOBJTYPES; i++) {
		if (mobjinfo[i].editorNumber == editorNumber) {
			return i;
		}
	}
	return -1;
}

fixed16_t SpawnZOf(int type) {
	// These are markers, not heights; P_SpawnMobj replaces them once it knows the sector.
	return (mobjinfo[type].flags & MOF_CEILINGSPAWN) ? SPAWN_ON_CEILING : SPAWN_ON_FLOOR;
}

}  // namespace

// Enters a state and runs its action, going straight on through states of zero tics, so a ring
// made up of such states would never end. Returns 0 when the chain reached S_NULL or a number
// outside the table; the object has then been removed and its state is null.
int P_SetMobjState(mobj_t* mobj, int state) {
	do {
		if (state <= S_NULL || state >= NUMSTATES) {
			mobj->state = nullptr;
			P_RemoveMobj(mobj);
			return 0;
		}
		statedef_t* st = &g->states[state];
		mobj->state = st;
		mobj->tics = st->tics;
		mobj->sprite = st->sprite;
		mobj->frame = st->frame;
		// The action may change the object's state or tics itself; the loop test reads tics
		// afterwards and so sees that change.
		if (st->action) {
			st->action(mobj, nullptr);
		}
		// the row entered, whatever the action changed
		state = st->nextState;
	} while (!mobj->tics);
	return 1;
}

void P_ExplodeMissile(mobj_t* mo) {
	mo->momX = mo->momY = mo->momZ = 0;
	P_SetMobjState(mo, mobjinfo[mo->type].deathState);
	// Must follow the state change, which overwrites tics.
	JitterTics(mo);
	// Without this P_ZMovement would explode the blast again when it touches a floor or ceiling.
	mo->flags &= ~MOF_MISSILE;
	if (mo->info->deathSound) {
		S_StartSound(mo, mo->info->deathSound);
	}
}

void P_XYMovement(mobj_t* mo) {
	if (!mo->momX && !mo->momY) {
		if (mo->flags & MOF_CHARGING) {
			// a flying skull stopped by something
			mo->flags &= ~MOF_CHARGING;
			mo->momX = mo->momY = mo->momZ = 0;
			P_SetMobjState(mo, mo->info->spawnState);
		}
		return;
	}
	player_s* player = mo->player;
	// Each axis is limited on its own, so a diagonal move can still be longer than MAXMOVE.
	mo->momX = mo->momX > MAXMOVE ? MAXMOVE : mo->momX < -MAXMOVE ? -MAXMOVE : mo->momX;
	mo->momY = mo->momY > MAXMOVE ? MAXMOVE : mo->momY < -MAXMOVE ? -MAXMOVE : mo->momY;
	fixed16_t xmove = mo->momX;
	fixed16_t ymove = mo->momY;
	do {
		fixed16_t tryX, tryY;
		// a plain signed test: long negative moves go in one try
		if (xmove > MAXMOVE / 2 || ymove > MAXMOVE / 2) {
			// Both axes are halved together so the path stays straight: 20 units are tried as 10
			// and 10, which tests the ground between as well.
			tryX = mo->x + xmove / 2;
			tryY = mo->y + ymove / 2;
			xmove >>= 1;
			ymove >>= 1;
		} else {
			tryX = mo->x + xmove;
			tryY = mo->y + ymove;
			xmove = ymove = 0;
		}
		// A blocked try leaves xmove and ymove alone, so a remaining half is still attempted from
		// wherever the object now stands.
		if (!P_TryMove(mo, tryX, tryY)) {
			if (player) {
				P_SlideMove(mo);
			} else if (mo->flags & MOF_MISSILE) {
				// into a sky: vanish without a blast
				line_s* line = g->ceilingLine;
				if (line && line->backSector && line->backSector->ceilingPic == g->skyFlatNum) {
					P_RemoveMobj(mo);
					return;
				}
				P_ExplodeMissile(mo);
			} else {
				mo->momX = mo->momY = 0;
			}
		}
	} while (xmove || ymove);

	if (player && (player->cheats & CF_NOMOMENTUM)) {
		mo->momX = mo->momY = 0;
		return;
	}
	// Missiles and charging skulls keep their full speed until something stops them.
	if (mo->flags & (MOF_MISSILE | MOF_CHARGING)) {
		return;
	}
	if (mo->z > mo->floorZ) {
		return;  // no friction in the air
	}
	if (mo->flags & MOF_CORPSE) {
		// a corpse hanging over a step keeps sliding off it
		if ((mo->momX > FRACUNIT / 4 || mo->momX < -FRACUNIT / 4 || mo->momY > FRACUNIT / 4 ||
		     mo->momY < -FRACUNIT / 4) &&
		    mo->floorZ != mo->subsector->sector->floorHeight) {
			return;
		}
	}
	// A player holding a movement key is not stopped here, as the small speed may be the start of
	// a run.
	if (mo->momX > -STOPSPEED && mo->momX < STOPSPEED && mo->momY > -STOPSPEED && mo->momY < STOPSPEED &&
	    (!player || (player->cmd.forwardMove == 0 && player->cmd.sideMove == 0))) {
		// Only the running frames are replaced, so an attack or pain state in progress is left to
		// finish.
		if (player && mo->state >= &g->states[S_PLAY_RUN1] && mo->state <= &g->states[S_PLAY_RUN4]) {
			P_SetMobjState(mo, S_PLAY);
		}
		mo->momX = mo->momY = 0;
	} else {
		mo->momX = FixedMul(mo->momX, FRICTION);
		mo->momY = FixedMul(mo->momY, FRICTION);
	}
}

void P_ZMovement(mobj_t* mo) {
	player_s* player = mo->player;
	if (player && mo->z < mo->floorZ) {
		// stepped up: the view follows smoothly
		player->viewHeight = FixedSubClamped(player->viewHeight, FixedSubClamped(mo->floorZ, mo->z));
		// The view recovers an eighth of what is missing per tic. After a 16 unit step it drops
		// from 41 to 25, and the rise starts at 2 units.
		player->deltaViewHeight = (fixed16_t)(((int64_t)VIEWHEIGHT - player->viewHeight) >> 3);
	}
	// heights span the whole fixed-point range: sums near its ends are kept inside it
	mo->z = FixedAddClamped(mo->z, mo->momZ);

	if ((mo->flags & MOF_FLOAT) && mo->target && !(mo->flags & (MOF_CHARGING | MOF_FLOATMOVE))) {
		// home in on the target's height
		const int dist = P_AproxDistance(mo->x - mo->target->x, mo->y - mo->target->y);
		// Worked out in 64 bits so that neither the difference nor three times it can overflow.
		// The floater adjusts only when the target is nearer than three times the height gap: for
		// a gap of 40 units, within 120.
		const int64_t delta = ((int64_t)mo->target->z + (mo->height >> 1)) - mo->z;
		if (delta < 0 && dist < -(delta * 3)) {
			mo->z = FixedSubClamped(mo->z, FLOATSPEED);
		} else if (delta > 0 && dist < delta * 3) {
			mo->z = FixedAddClamped(mo->z, FLOATSPEED);
		}
	}

	if (mo->z <= mo->floorZ) {
		// Comes before the test for downward speed: the bounce turns the speed upward, so it is
		// not zeroed below.
		if (mo->flags & MOF_CHARGING) {
			mo->momZ = -mo->momZ;  // a charging skull bounces
		}
		if (mo->momZ < 0) {
			if (player && mo->momZ < -GRAVITY * 8) {
				// a hard landing squats the view
				player->deltaViewHeight = mo->momZ >> 3;
				if (globalNetworking || player == &g->players[g->consolePlayer]) {
					S_StartSound(mo, SFX_OOF);
				}
			}
			mo->momZ = 0;
		}
		mo->z = mo->floorZ;
		if ((mo->flags & MOF_MISSILE) && !(mo->flags & MOF_NOCLIP)) {
			P_ExplodeMissile(mo);
			return;
		}
	} else if (!(mo->flags & MOF_NOGRAVITY)) {
		// Falling from rest begins at 2 units per tic and then gains one per tic: 2, 3, 4.
		mo->momZ = mo->momZ == 0 ? -GRAVITY * 2 : mo->momZ - GRAVITY;
	}

	// Summed in 64 bits, since z plus height can exceed the fixed-point range near its top.
	if ((int64_t)mo->z + mo->height > mo->ceilingZ) {
		if (mo->momZ > 0) {
			mo->momZ = 0;
		}
		mo->z = FixedSubClamped(mo->ceilingZ, mo->height);
		if (mo->flags & MOF_CHARGING) {
			mo->momZ = -mo->momZ;
		}
		if ((mo->flags & MOF_MISSILE) && !(mo->flags & MOF_NOCLIP)) {
			P_ExplodeMissile(mo);
		}
	}
}

void P_MobjThinker(thinker_s* thinker) {
	// The cast needs the thinker to be the first member of mobj_t.
	mobj_t* mo = (mobj_t*)thinker;
	// A charging skull goes in even with no momentum, because P_XYMovement is where its charge is
	// ended.
	if (mo->momX || mo->momY || (mo->flags & MOF_CHARGING)) {
		P_XYMovement(mo);
		if (Removed(mo)) {
			return;
		}
	}
	if (mo->z != mo->floorZ || mo->momZ) {
		P_ZMovement(mo);
		if (Removed(mo)) {
			return;
		}
	}
	// A count of -1 marks a state that does not run out.
	if (mo->tics != -1) {
		mo->tics--;
		if (!mo->tics) {
			P_SetMobjState(mo, mo->state->nextState);
		}
		return;
	}
	// a corpse that lies for ever may come back on nightmare
	if (!(mo->flags & MOF_KILLCOUNTED) || !g->respawnMonsters) {
		return;
	}
	mo->moveCount++;
	// Needs at least 420 tics, then gets a chance on one tic in 32. The random number is drawn
	// last, so corpses that are not yet due use up none.
	if (mo->moveCount < 12 * TICS_PER_SECOND || (g->levelTime & 31) || P_Random() > 4) {
		return;
	}
	P_NightmareRespawn(mo);
}

mobj_t* P_SpawnMobj(fixed16_t x, fixed16_t y, fixed16_t z, mobjtype_t type) {
	mobj_t* mobj = (mobj_t*)Z_Malloc(sizeof(*mobj), ZTAG_LEVEL, nullptr);
	memset(mobj, 0, sizeof(*mobj));
	const mobjkind_t* info = &mobjinfo[type];
	mobj->type = type;
	mobj->info = info;
	mobj->x = x;
	mobj->y = y;
	mobj->radius = info->radius;
	mobj->height = info->height;
	mobj->flags = info->flags;
	mobj->health = info->spawnHealth;
	// On nightmare the reaction time stays at the zero left by memset.
	if (g->gameSkill != SKILL_NIGHTMARE) {
		mobj->reactionTime = info->reactionTime;
	}
	mobj->lookStart = P_Random() % 4;

	// the spawn state is entered without its action
	statedef_t* st = &g->states[info->spawnState];
	mobj->state = st;
	mobj->tics = st->tics;
	mobj->sprite = st->sprite;
	mobj->frame = st->frame;

	// Must come before the heights are read, as it sets the subsector they are taken from.
	P_SetThingPosition(mobj);
	mobj->floorZ = mobj->subsector->sector->floorHeight;
	mobj->ceilingZ = mobj->subsector->sector->ceilingHeight;
	if (z == SPAWN_ON_FLOOR) {
		mobj->z = mobj->floorZ;
	} else if (z == SPAWN_ON_CEILING) {
		mobj->z = FixedSubClamped(mobj->ceilingZ, info->height);
	} else {
		mobj->z = z;
	}
	mobj->thinker.function = P_MobjThinker;
	P_AddThinker(&mobj->thinker);
	return mobj;
}

// The queue is filled in every game mode, but P_RespawnSpecials reads it only when deathmatch is
// 2. Unlinking needs the position and flags the object was linked with, so they must still be
// unchanged here.
void P_RemoveMobj(mobj_t* mobj) {
	// sounds still playing from it stay where it last stood
	S_DetachOrigin(mobj);
	// placed items come back in alternative deathmatch, except the two strongest spheres
	if ((mobj->flags & MOF_TOUCHITEM) && !(mobj->flags & MOF_DROPPED) && mobj->type != MT_INVULNERABILITY &&
	    mobj->type != MT_INVISIBILITY) {
		g->itemRespawnQueue[g->itemRespawnHead] = mobj->spawnSpot;
		g->itemRespawnTimes[g->itemRespawnHead] = g->levelTime;
		// The mask wraps the index and needs ITEMQUESIZE to be a power of two. Equal head and tail
		// mean empty, so a full ring has to give up an entry to stay distinguishable.
		g->itemRespawnHead = (g->itemRespawnHead + 1) & (ITEMQUESIZE - 1);
		if (g->itemRespawnHead == g->itemRespawnTail) {
			g->itemRespawnTail = (g->itemRespawnTail + 1) & (ITEMQUESIZE - 1);  // the oldest is lost
		}
	}
	P_UnsetThingPosition(mobj);
	P_RemoveThinker(&mobj->thinker);
}

void P_RespawnSpecials() {
	if (g->deathmatch != 2 || g->itemRespawnHead == g->itemRespawnTail) {
		return;
	}
	// Entries are queued in time order, so if the tail is not due after 1050 tics, none behind it
	// is either. At most one item returns per call.
	if (g->levelTime - g->itemRespawnTimes[g->itemRespawnTail] < ITEMRESPAWNTICS) {
		return;
	}
	const mapthing_t* spot = &g->itemRespawnQueue[g->itemRespawnTail];
	// The entry is taken off before its kind is checked, so one that cannot be spawned does not
	// hold up the rest.
	g->itemRespawnTail = (g->itemRespawnTail + 1) & (ITEMQUESIZE - 1);
	// an item spawned by code, not from the map, has no kind to come back as
	const int type = KindOfEditorNumber(spot->type);
	if (spot->type <= 0 || type < 0) {
		return;
	}
	const fixed16_t x = spot->x << FRACBITS;
	const fixed16_t y = spot->y << FRACBITS;
	subsec_t* ss = R_PointInSubsector(x, y);
	mobj_t* fog = P_SpawnMobj(x, y, ss->sector->floorHeight, MT_ITEMFOG);
	S_StartSound(fog, SFX_ITMBK);
	mobj_t* mo = P_SpawnMobj(x, y, SpawnZOf(type), (mobjtype_t)type);
	// Kept so that the item can be queued again the next time it is taken.
	mo->spawnSpot = *spot;
	mo->angle = SpotAngle(spot);
}

void P_NightmareRespawn(mobj_t* mobj) {
	const fixed16_t x = mobj->spawnSpot.x << FRACBITS;
	const fixed16_t y = mobj->spawnSpot.y << FRACBITS;
	// The corpse itself serves as the test body, so its own size and flags decide whether the spot
	// is free.
	if (!P_CheckPosition(mobj, x, y)) {
		return;  // blocked: the corpse tries again later
	}
	mobj_t* fog = P_SpawnMobj(mobj->x, mobj->y, mobj->subsector->sector->floorHeight, MT_TELEFOG);
	S_StartSound(fog, SFX_TELEPT);
	subsec_t* ss = R_PointInSubsector(x, y);
	fog = P_SpawnMobj(x, y, ss->sector->floorHeight, MT_TELEFOG);
	S_StartSound(fog, SFX_TELEPT);

	const mapthing_t* spot = &mobj->spawnSpot;
	mobj_t* mo = P_SpawnMobj(x, y, SpawnZOf(mobj->type), mobj->type);
	mo->spawnSpot = mobj->spawnSpot;
	mo->angle = SpotAngle(spot);
	if (spot->options & MTF_AMBUSH) {
		mo->flags |= MOF_SIGHTONLY;
	}
	mo->reactionTime = 18;
	// Done last, because the position, kind and spawn spot above are all read from the corpse.
	P_RemoveMobj(mobj);
}

void P_SpawnPlayer(mapthing_t* spot) {
	if (spot->type < 1 || spot->type > MAXPLAYERS) {
		return;
	}
	const int n = spot->type - 1;
	if (!g->playerInGame[n]) {
		return;
	}
	player_s* p = &g->players[n];
	// Has to run before the health is copied to the new body below.
	if (p->playerState == PST_REBORN) {
		G_PlayerReborn(n);
	}
	mobj_t* mobj = P_SpawnMobj(spot->x << FRACBITS, spot->y << FRACBITS, SPAWN_ON_FLOOR, MT_PLAYER);
	if (n > 0) {
		mobj->flags |= n << MOF_TRANSSHIFT;  // the player's colours
	}
	mobj->angle = SpotAngle(spot);
	mobj->player = p;
	mobj->health = p->health;
	p->mo = mobj;
	p->playerState = PST_LIVE;
	p->refire = 0;
	p->message = nullptr;
	p->damageCount = 0;
	p->bonusCount = 0;
	p->extraLight = 0;
	p->fixedColormap = 0;
	p->viewHeight = VIEWHEIGHT;
	P_SetupPsprites(p);
	if (g->deathmatch) {
		for (int& card : p->cards) {
			card = 1;
		}
	}
	if (n == g->consolePlayer) {
		ST_Start();
		HU_Start();
	}
}

void P_SpawnMapThing(mapthing_t* spot) {
	if (spot->type == 11) {
		// Room for ten starts; further ones are dropped.
		if (g->deathmatchStartEnd < g->deathmatchStarts + 10) {
			*g->deathmatchStartEnd++ = *spot;
		}
		return;
	}
	// kind 0, or one read negative, would address a start outside the four
	if (spot->type <= 0) {
		return;
	}
	if (spot->type <= MAXPLAYERS) {
		// The start is stored in every mode, but the player is spawned here only outside
		// deathmatch.
		g->playerStarts[spot->type - 1] = *spot;
		if (!g->deathmatch) {
			P_SpawnPlayer(spot);
		}
		return;
	}
	if (!g->netGame && (spot->options & MTF_NOTSINGLE)) {
		return;
	}
	int bit;
	if (g->gameSkill == SKILL_BABY) {
		bit = 1;
	} else if (g->gameSkill == SKILL_NIGHTMARE) {
		bit = 4;
	} else {
		// Skills 0 and 1 share bit 1, skill 2 uses bit 2, and skills 3 and 4 share bit 4.
		bit = 1 << (g->gameSkill - 1);
	}
	if (!(spot->options & bit)) {
		return;
	}
	const int type = KindOfEditorNumber(spot->type);
	if (type < 0) {
		return;
	}
	if (g->deathmatch && (mobjinfo[type].flags & MOF_NODEATHMATCH)) {
		return;
	}
	if (g->noMonsters && (type == MT_SKULL || (mobjinfo[type].flags & MOF_KILLCOUNTED))) {
		return;
	}
	mobj_t* mobj = P_SpawnMobj(spot->x << FRACBITS, spot->y << FRACBITS, SpawnZOf(type), (mobjtype_t)type);
	mobj->spawnSpot = *spot;
	// A count of 8 becomes 1 to 8; states that last for ever, at -1, are left alone.
	if (mobj->tics > 0) {
		mobj->tics = 1 + (P_Random() % mobj->tics);  // identical things animate out of step
	}
	// Counted after all the filters, so the totals cover only what was really placed.
	if (mobj->flags & MOF_KILLCOUNTED) {
		g->totalKills++;
	}
	if (mobj->flags & MOF_ITEMCOUNTED) {
		g->totalItems++;
	}
	mobj->angle = SpotAngle(spot);
	if (spot->options & MTF_AMBUSH) {
		mobj->flags |= MOF_SIGHTONLY;
	}
}

void P_SpawnPuff(fixed16_t x, fixed16_t y, fixed16_t z) {
	// Shifts the height by just under 4 units either way. The difference can be negative, hence a
	// multiplication and not a shift.
	z += RandomDifference() * (1 << 10);
	mobj_t* th = P_SpawnMobj(x, y, z, MT_PUFF);
	th->momZ = FRACUNIT;
	JitterTics(th);
	if (g->attackRange == MELEERANGE) {
		P_SetMobjState(th, S_PUFF3);  // a punch shows no spark
	}
}

void P_SpawnBlood(fixed16_t x, fixed16_t y, fixed16_t z, int damage) {
	z += RandomDifference() * (1 << 10);
	mobj_t* th = P_SpawnMobj(x, y, z, MT_BLOOD);
	th->momZ = FRACUNIT * 2;
	JitterTics(th);
	// Damage above 12 keeps the spawn state, 9 to 12 starts at S_BLOOD2 and less at S_BLOOD3.
	if (damage <= 12 && damage >= 9) {
		P_SetMobjState(th, S_BLOOD2);
	} else if (damage < 9) {
		P_SetMobjState(th, S_BLOOD3);
	}
}

void P_CheckMissileSpawn(mobj_t* th) {
	JitterTics(th);
	// half a tic forward, so a missile fired point blank still hits; relinked at the new spot
	P_UnsetThingPosition(th);
	th->x += th->momX >> 1;
	th->y += th->momY >> 1;
	th->z += th->momZ >> 1;
	P_SetThingPosition(th);
	// Moving to its own position runs the collision test for the new spot, so the caller may get
	// back a missile that is already exploding.
	if (!P_TryMove(th, th->x, th->y)) {
		P_ExplodeMissile(th);
	}
}

mobj_t* P_SpawnMissile(mobj_t* source, mobj_t* dest, mobjtype_t type) {
	mobj_t* th = P_SpawnMobj(source->x, source->y, source->z + 4 * 8 * FRACUNIT, type);
	if (th->info->seeSound) {
		S_StartSound(th, th->info->seeSound);
	}
	// For a missile, target holds whoever fired it, not what it is aimed at.
	th->target = source;
	angle32_t an = R_PointToAngle2(source->x, source->y, dest->x, dest->y);
	if (dest->flags & MOF_SHADOW) {
		// Turns the aim by up to about 22 degrees either way, relying on angles wrapping around.
		an += (angle32_t)(RandomDifference() * (1 << 20));
	}
	th->angle = an;
	an >>= ANGLETOFINESHIFT;
	const int speed = th->info->speed;
	th->momX = FixedMul(speed, finecosine[an]);
	th->momY = FixedMul(speed, finesine[an]);
	// a kind without speed arrives at once rather than dividing by zero
	int dist = speed ? P_AproxDistance(dest->x - source->x, dest->y - source->y) / speed : 1;
	if (dist < 1) {
		dist = 1;
	}
	// dist is the flight time in tics. At 640 units away and 10 units per tic it is 64, so a
	// target 128 units higher needs an upward speed of 2.
	th->momZ = (dest->z - source->z) / dist;
	P_CheckMissileSpawn(th);
	return th;
}

void P_SpawnPlayerMissile(mobj_t* source, mobjtype_t type) {
	angle32_t an = source->angle;
	fixed16_t slope = P_AimLineAttack(source, an, 16 * 64 * FRACUNIT);
	// The target is tested and not the slope, since 0 is also the slope of a level hit. The
	// retries look 5.6 degrees to one side, then the same to the other.
	if (!g->lineTarget) {
		an += 1 << 26;
		slope = P_AimLineAttack(source, an, 16 * 64 * FRACUNIT);
		if (!g->lineTarget) {
			// Two steps back from the first offset, which lands one step on the far side of the
			// original angle.
			an -= 2 << 26;
			slope = P_AimLineAttack(source, an, 16 * 64 * FRACUNIT);
		}
		if (!g->lineTarget) {
			an = source->angle;
			slope = 0;
		}
	}
	mobj_t* th = P_SpawnMobj(source->x, source->y, source->z + 4 * 8 * FRACUNIT, type);
	// Heard only when the local player fires, unlike in P_SpawnMissile.
	if (th->info->seeSound && source->player == &g->players[g->consolePlayer]) {
		S_StartSound(th, th->info->seeSound);
	}
	th->target = source;
	th->angle = an;
	th->momX = FixedMul(th->info->speed, finecosine[an >> ANGLETOFINESHIFT]);
	th->momY = FixedMul(th->info->speed, finesine[an >> ANGLETOFINESHIFT]);
	th->momZ = FixedMul(th->info->speed, slope);
	P_CheckMissileSpawn(th);
}
