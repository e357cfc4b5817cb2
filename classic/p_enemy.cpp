/*
 * Decides what monsters do, through action functions that take an object and ignore their second
 * argument. A_Look finds a target by noise or sight, A_Chase walks towards it and switches to a
 * melee or missile state, and the attack functions face the target and hurt it or spawn missiles.
 * Later sections cover corpse raising, homing missiles, death effects and the boss brain. Results
 * travel between functions in fields of the objects, such as target, seekTarget and reactionTime,
 * and in g, such as soundTarget, corpseHit and the brain's target list.
 */
#include "classic/p_enemy.h"

#include <cstdlib>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_random.h"
#include "classic/p_inter.h"
#include "classic/p_map.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/p_sight.h"
#include "classic/p_specials.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/tables.h"

namespace {

// Sound numbers of the effect table this code names.
enum {
	snd_pistol = 1,
	snd_shotgn = 2,
	snd_slop = 31,
	snd_telept = 35,
	snd_posit1 = 36,
	snd_posit2 = 37,
	snd_posit3 = 38,
	snd_bgsit1 = 39,
	snd_bgsit2 = 40,
	snd_skepch = 53,
	snd_vilatk = 54,
	snd_claw = 55,
	snd_skeswg = 56,
	snd_pldeth = 57,
	snd_pdiehi = 58,
	snd_podth1 = 59,
	snd_podth2 = 60,
	snd_podth3 = 61,
	snd_bgdth1 = 62,
	snd_bgdth2 = 63,
	snd_bspwlk = 79,
	snd_barexp = 82,
	snd_hoof = 84,
	snd_metal = 85,
	snd_flame = 91,
	snd_flamst = 92,
	snd_bospit = 94,
	snd_boscub = 95,
	snd_bossit = 96,
	snd_bospn = 97,
	snd_bosdth = 98,
	snd_manatk = 99,
};

// Indexed by moveDir, starting at east and turning by 45 degrees. 47000 is about 0.72 of FRACUNIT,
// so a diagonal step is about as long as a straight one.
const fixed16_t xspeed[8] = {FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000, 0, 47000};
const fixed16_t yspeed[8] = {0, 47000, FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000};
// The ninth entry maps DI_NODIR to itself, so a monster standing still has no way back to avoid.
const int opposite[9] = {DI_WEST,      DI_SOUTHWEST, DI_SOUTH,     DI_SOUTHEAST, DI_EAST,
                         DI_NORTHEAST, DI_NORTH,     DI_NORTHWEST, DI_NODIR};
// Indexed by 2 for a target to the south plus 1 for one to the east, as P_NewChaseDir computes it.
const int diags[4] = {DI_NORTHWEST, DI_NORTHEAST, DI_SOUTHWEST, DI_SOUTHEAST};

const fixed16_t FLOATSPEED = 4 * FRACUNIT;
const fixed16_t SKULLSPEED = 20 * FRACUNIT;
// 11.25 degrees, the unit of the bloater's fan of shots.
const angle32_t FATSPREAD = ANG90 / 8;
// Blockmap cells are 128 units; the search reaches one largest radius (32 units) twice over.
const int MAPBLOCKSHIFT = FRACBITS + 7;
const fixed16_t MAXRADIUS = 32 * FRACUNIT;
// Flying skulls a spawner orb leaves in the level before it stops making more.
const int MAX_SKULLS = 20;

mobj_t* Mobj(void* object) {
	return static_cast<mobj_t*>(object);
}

// Draws two numbers: the first is added, the second subtracted.
int RandomDifference() {
	// Two statements fix the order of the draws; within a single expression C++ would leave it
	// open which call is made first.
	const int first = P_Random();
	const int second = P_Random();
	return first - second;
}

// The thinker ring holds movers such as doors as well, so this test must come before a thinker is
// cast to mobj_t.
bool IsMobj(const thinker_s* th) {
	return th->function == P_MobjThinker;
}

// Another living object of the same kind as mo is in the level.
bool OtherOfKindAlive(const mobj_t* mo) {
	// The ring closes on thinkerCap, which is its head and not an object, so arriving there again
	// ends the walk.
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (!IsMobj(th)) {
			continue;
		}
		const mobj_t* other = reinterpret_cast<const mobj_t*>(th);
		if (other != mo && other->type == mo->type && other->health > 0) {
			return true;
		}
	}
	return false;
}

// Here info->speed is a fixed-point value, as missiles have it, whereas P_Move treats it as whole
// units. Call this after changing an angle, since momentum does not follow by itself.
void SetMomentumFromAngle(mobj_t* mo) {
	const int an = mo->angle >> ANGLETOFINESHIFT;
	mo->momX = FixedMul(mo->info->speed, finecosine[an]);
	mo->momY = FixedMul(mo->info->speed, finesine[an]);
}

// A monster's hitscan shot along angle with the aimed slope: spread first, then damage.
void MonsterShot(mobj_t* actor, angle32_t angle, fixed16_t slope) {
	// Each step of 1 << 20 is about 0.09 degrees, so a difference of up to 255 either way spreads
	// the shot by at most some 22 degrees.
	const angle32_t an = angle + (angle32_t)(RandomDifference() * (1 << 20));
	// Gives 3, 6, 9, 12 or 15.
	const int damage = ((P_Random() % 5) + 1) * 3;
	P_LineAttack(actor, an, MISSILERANGE, slope, damage);
}

// Starts a sound from the object, or everywhere for the two bosses whose calls fill the level.
void BossWideSound(mobj_t* actor, int sound) {
	if (actor->type == MT_SPIDERBOSS || actor->type == MT_COLOSSUS) {
		S_StartSound(nullptr, sound);
	} else {
		S_StartSound(actor, sound);
	}
}

// A sound of a set of three (from three on) or two (from two on) stands for one of its set, picked at random.
int RandomOfSet(int sound, int three, int two) {
	if (sound >= three && sound < three + 3) {
		return three + P_Random() % 3;
	}
	if (sound >= two && sound < two + 2) {
		return two + P_Random() % 2;
	}
	return sound;
}

// The tag-only line the boss specials hand to the movers.
line_s TaggedLine(int tag) {
	line_s line{};
	line.tag = (int16_t)tag;
	return line;
}

// A rocket of the brain's death, at the spot, in its explosion frames.
void BrainRocket(fixed16_t x, fixed16_t y) {
	const fixed16_t z = 128 + P_Random() * 2 * FRACUNIT;
	mobj_t* th = P_SpawnMobj(x, y, z, MT_ROCKET);
	// Less than two units a tick at most, since 255 * 512 is just under 2 * FRACUNIT.
	th->momZ = P_Random() * 512;
	P_SetMobjState(th, S_BRAINEXPLODE1);
	// Shortens the first frame by 0 to 7 ticks so the explosions do not run in step; the lower
	// bound keeps the count positive.
	th->tics -= P_Random() & 7;
	if (th->tics < 1) {
		th->tics = 1;
	}
}

}  // namespace

// --- noise

void P_RecursiveSound(sector_t* sector, int soundBlocks) {
	if (sector->validCount == g->visitCount && sector->soundTraversed <= soundBlocks + 1) {
		return;
	}
	sector->validCount = g->visitCount;
	sector->soundTraversed = soundBlocks + 1;
	sector->soundTarget = g->soundTarget;
	for (int i = 0; i < sector->lineCount; i++) {
		line_s* check = sector->lines[i];
		if (!(check->flags & ML_TWOSIDED)) {
			continue;
		}
		// Fills g->openRange for this line; a closed door leaves no opening and so stops the
		// noise.
		P_LineOpening(check);
		if (g->openRange <= 0 || !check->frontSector || !check->backSector) {
			continue;
		}
		sector_t* other = check->frontSector == sector ? check->backSector : check->frontSector;
		if (check->flags & ML_SOUNDBLOCK) {
			// One blocking line lets the noise through muffled, the second one stops it.
			if (!soundBlocks) {
				P_RecursiveSound(other, 1);
			}
		} else {
			P_RecursiveSound(other, soundBlocks);
		}
	}
}

void P_NoiseAlert(mobj_t* target, mobj_t* emitter) {
	g->soundTarget = target;
	// A new count makes the marks of earlier alerts stale without clearing any sector. It has to
	// change before the flood starts.
	g->visitCount++;
	P_RecursiveSound(emitter->subsector->sector, 0);
}

// --- decisions

int P_CheckMeleeRange(mobj_t* actor) {
	mobj_t* pl = actor->target;
	if (!pl) {
		return 0;
	}
	const fixed16_t dist = P_AproxDistance(pl->x - actor->x, pl->y - actor->y);
	if (dist >= MELEERANGE - 20 * FRACUNIT + pl->info->radius) {
		return 0;
	}
	return P_CheckSight(actor, pl) ? 1 : 0;
}

// Decides by chance whether to shoot, less often the further away the target is. P_Random gives 0
// to 255 and must reach the adjusted distance. At 264 units a monster with a melee attack compares
// against 200 and shoots 56 times in 256; one without compares against 72 and shoots 184 times.
int P_CheckMissileRange(mobj_t* actor) {
	if (!actor->target || !P_CheckSight(actor, actor->target)) {
		return 0;
	}
	if (actor->flags & MOF_HITBACK) {
		// The flag is good for one answer: a monster just hit shoots back at once, whatever its
		// reaction time or distance.
		actor->flags &= ~MOF_HITBACK;
		return 1;
	}
	if (actor->reactionTime) {
		return 0;
	}
	fixed16_t dist = P_AproxDistance(actor->x - actor->target->x, actor->y - actor->target->y) - 64 * FRACUNIT;
	if (!actor->info->meleeState) {
		dist -= 128 * FRACUNIT;
	}
	dist >>= FRACBITS;
	// Beyond 896 units, after the reductions above, the raiser does not attack from range.
	if (actor->type == MT_RAISER && dist > 14 * 64) {
		return 0;
	}
	if (actor->type == MT_BONEWALKER) {
		// Too near for its missile, so it keeps walking in for the fist instead.
		if (dist < 196) {
			return 0;
		}
		dist >>= 1;
	}
	if (actor->type == MT_SKULL || actor->type == MT_SPIDERBOSS || actor->type == MT_COLOSSUS) {
		dist >>= 1;
	}
	// The cap keeps at least 56 chances in 256 at any distance the checks above let through; the
	// colossus, capped at 160, keeps 96.
	if (dist > 200) {
		dist = 200;
	}
	if (actor->type == MT_COLOSSUS && dist > 160) {
		dist = 160;
	}
	return P_Random() >= dist ? 1 : 0;
}

// --- walking

int P_Move(mobj_t* actor) {
	if (actor->moveDir == DI_NODIR) {
		return 0;
	}
	if ((unsigned)actor->moveDir > DI_NODIR) {
		I_Error("Weird actor->movedir!");
	}
	// Speed counts whole units here and the table gives the fraction: speed 8 on a diagonal is 8 *
	// 47000, about 5.7 units.
	const fixed16_t tryX = actor->x + actor->info->speed * xspeed[actor->moveDir];
	const fixed16_t tryY = actor->y + actor->info->speed * yspeed[actor->moveDir];
	if (P_TryMove(actor, tryX, tryY)) {
		actor->flags &= ~MOF_FLOATMOVE;
		if (!(actor->flags & MOF_FLOAT)) {
			actor->z = actor->floorZ;
		}
		return 1;
	}
	// g->floatOk tells that only the height stood in the way, so the flyer changes z this time and
	// tries the step again later.
	if ((actor->flags & MOF_FLOAT) && g->floatOk) {
		// it will pass once it has risen or sunk to the opening
		actor->z += actor->z < g->moveFloorZ ? FLOATSPEED : -FLOATSPEED;
		actor->flags |= MOF_FLOATMOVE;
		return 1;
	}
	if (g->crossedSpecialCount <= 0) {
		return 0;
	}
	// a door opened may re-check positions and refill the list, so work from a copy
	line_s* touched[8];
	int count = g->crossedSpecialCount;
	if (count > 8) {
		count = 8;
	}
	for (int i = 0; i < count; i++) {
		touched[i] = g->crossedSpecials[i];
	}
	// Emptied before any line is used, so entries added during those calls are not mixed with the
	// copied ones.
	g->crossedSpecialCount = 0;
	// If a line responds, A_Chase leaves the direction alone this time; on its next call the
	// missing direction makes P_Move fail and a new one is chosen.
	actor->moveDir = DI_NODIR;
	int good = 0;
	for (int i = count - 1; i >= 0; i--) {
		if (P_UseSpecialLine(actor, touched[i], 0)) {
			good = 1;
		}
	}
	return good;
}

int P_TryWalk(mobj_t* actor) {
	if (!P_Move(actor)) {
		return 0;
	}
	// The monster holds this direction for up to 15 more steps before A_Chase picks again.
	actor->moveCount = P_Random() & 15;
	return 1;
}

// Tries directions from best to worst and stops at the first that can be walked: the diagonal to
// the target, its two straight parts, the old direction, then all others in turn. Turning straight
// back is left for last, which keeps a blocked monster from pacing to and fro. Each try through
// P_TryWalk really moves the actor.
void P_NewChaseDir(mobj_t* actor) {
	if (!actor->target) {
		I_Error("P_NewChaseDir: called with no target");
	}
	const int oldDir = actor->moveDir;
	const int turnaround = opposite[(unsigned)oldDir <= DI_NODIR ? oldDir : DI_NODIR];
	// Widened to 64 bits, since two far-apart fixed-point coordinates can differ by more than 32
	// bits hold.
	const int64_t deltaX = (int64_t)actor->target->x - actor->x;
	const int64_t deltaY = (int64_t)actor->target->y - actor->y;
	int d[3];
	// Within 10 units on an axis the target counts as level with the actor, so no direction is
	// taken from that axis.
	d[1] = deltaX > 10 * FRACUNIT ? DI_EAST : deltaX < -10 * FRACUNIT ? DI_WEST : DI_NODIR;
	d[2] = deltaY < -10 * FRACUNIT ? DI_SOUTH : deltaY > 10 * FRACUNIT ? DI_NORTH : DI_NODIR;
	if (d[1] != DI_NODIR && d[2] != DI_NODIR) {
		// For a target to the south-east the index is 2 + 1 = 3, DI_SOUTHEAST.
		actor->moveDir = diags[((deltaY < 0) << 1) + (deltaX > 0)];
		if (actor->moveDir != turnaround && P_TryWalk(actor)) {
			return;
		}
	}
	// d[1] is tried first, so the axis with the larger gap leads; about one time in five the order
	// swaps anyway and varies the path.
	if (P_Random() > 200 || std::llabs(deltaY) > std::llabs(deltaX)) {
		const int t = d[1];
		d[1] = d[2];
		d[2] = t;
	}
	if (d[1] == turnaround) {
		d[1] = DI_NODIR;
	}
	if (d[2] == turnaround) {
		d[2] = DI_NODIR;
	}
	for (int i = 1; i <= 2; i++) {
		if (d[i] != DI_NODIR) {
			actor->moveDir = d[i];
			if (P_TryWalk(actor)) {
				return;
			}
		}
	}
	if (oldDir != DI_NODIR) {
		actor->moveDir = oldDir;
		if (P_TryWalk(actor)) {
			return;
		}
	}
	// A random bit picks which way round the compass is searched, so blocked monsters do not all
	// turn the same way.
	if (P_Random() & 1) {
		for (int dir = DI_EAST; dir <= DI_SOUTHEAST; dir++) {
			if (dir != turnaround) {
				actor->moveDir = dir;
				if (P_TryWalk(actor)) {
					return;
				}
			}
		}
	} else {
		for (int dir = DI_SOUTHEAST; dir >= DI_EAST; dir--) {
			if (dir != turnaround) {
				actor->moveDir = dir;
				if (P_TryWalk(actor)) {
					return;
				}
			}
		}
	}
	if (turnaround != DI_NODIR) {
		actor->moveDir = turnaround;
		if (P_TryWalk(actor)) {
			return;
		}
	}
	// Nothing can be walked: the actor stands still, and P_Move fails on the next call, which
	// brings it back here.
	actor->moveDir = DI_NODIR;
}

// Looks for a living, visible player and makes it the target. lookStart stays in the actor between
// calls, so successive looks go on round the four slots instead of favouring the first.
int P_LookForPlayers(mobj_t* actor, int allAround) {
	// with nobody in the game the walk below would never meet its stop
	bool anyone = false;
	for (int i = 0; i < MAXPLAYERS; i++) {
		anyone = anyone || g->playerInGame[i];
	}
	if (!anyone) {
		return 0;
	}
	actor->lookStart &= 3;
	const int stop = (actor->lookStart - 1) & 3;
	int examined = 0;
	for (;; actor->lookStart = (actor->lookStart + 1) & 3) {
		if (!g->playerInGame[actor->lookStart]) {
			continue;
		}
		// At most two players are examined per call. The stop slot ends the walk only if somebody
		// plays in it; a lone player in slot 0 is therefore tested twice before the limit returns
		// 0.
		if (examined++ == 2 || actor->lookStart == stop) {
			return 0;
		}
		player_s* player = &g->players[actor->lookStart];
		if (player->health <= 0 || !player->mo) {
			continue;
		}
		if (!P_CheckSight(actor, player->mo)) {
			continue;
		}
		if (!allAround) {
			const angle32_t an = R_PointToAngle2(actor->x, actor->y, player->mo->x, player->mo->y) - actor->angle;
			// The unsigned difference lies between 90 and 270 degrees for a player behind the
			// actor, who goes unnoticed unless within MELEERANGE.
			if (an > ANG90 && an < ANG270) {
				const fixed16_t dist = P_AproxDistance(player->mo->x - actor->x, player->mo->y - actor->y);
				if (dist > MELEERANGE) {
					continue;
				}
			}
		}
		actor->target = player->mo;
		return 1;
	}
}

// --- waiting, chasing, facing

void A_Look(void* object, void*) {
	mobj_t* actor = Mobj(object);
	actor->targetLock = 0;
	// Left on the sector by P_RecursiveSound, so a monster hears by where it stands.
	mobj_t* heard = actor->subsector->sector->soundTarget;
	bool found = false;
	if (heard && (heard->flags & MOF_SHOOTABLE)) {
		actor->target = heard;
		// A monster flagged MOF_SIGHTONLY must also see what it heard; failing that, it still
		// looks for players below.
		found = !(actor->flags & MOF_SIGHTONLY) || P_CheckSight(actor, actor->target);
	}
	if (!found && !P_LookForPlayers(actor, 0)) {
		return;
	}
	if (actor->info->seeSound) {
		BossWideSound(actor, RandomOfSet(actor->info->seeSound, snd_posit1, snd_bgsit1));
	}
	P_SetMobjState(actor, actor->info->seeState);
}

// One step of the hunt. Checks run in a fixed order and most of them end the call: lost target,
// the step owed after a shot, melee, missile, a better target in a net game, and only then
// walking.
void A_Chase(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (actor->reactionTime) {
		actor->reactionTime--;
	}
	if (actor->targetLock) {
		if (!actor->target || actor->target->health <= 0) {
			actor->targetLock = 0;
		} else {
			actor->targetLock--;
		}
	}
	if (actor->moveDir < DI_NODIR) {
		// Keeps the top three bits, which snaps the angle to a multiple of 45 degrees. The body
		// then turns one such step per call towards moveDir, and the signed difference picks the
		// shorter way round.
		actor->angle &= 7u << 29;
		const int delta = (int)(actor->angle - ((angle32_t)actor->moveDir << 29));
		if (delta > 0) {
			actor->angle -= ANG45;
		} else if (delta < 0) {
			actor->angle += ANG45;
		}
	}
	// Without a target that can be hurt, it either takes a new player or goes back to waiting in
	// its spawn state.
	if (!actor->target || !(actor->target->flags & MOF_SHOOTABLE)) {
		if (!P_LookForPlayers(actor, 1)) {
			P_SetMobjState(actor, actor->info->spawnState);
		}
		return;
	}
	// Set after each missile attack, so the call after a shot does not attack again. At skill 4 or
	// with fast monsters it also leaves the direction as it is.
	if (actor->flags & MOF_STEPFIRST) {
		actor->flags &= ~MOF_STEPFIRST;
		if (g->gameSkill != 4 && !g->fastParm) {
			P_NewChaseDir(actor);
		}
		return;
	}
	if (actor->info->meleeState && P_CheckMeleeRange(actor)) {
		if (actor->info->attackSound) {
			S_StartSound(actor, actor->info->attackSound);
		}
		P_SetMobjState(actor, actor->info->meleeState);
		return;
	}
	// Normally a shot waits until moveCount has run down to zero; skill 4 and fast monsters skip
	// that wait.
	if (actor->info->missileState && (g->gameSkill == 4 || g->fastParm || !actor->moveCount) &&
	    P_CheckMissileRange(actor)) {
		P_SetMobjState(actor, actor->info->missileState);
		actor->flags |= MOF_STEPFIRST;
		return;
	}
	// Only in a net game does a monster give up a hidden target for a visible player, and not
	// while targetLock is still counting.
	if (g->netGame && !actor->targetLock && !P_CheckSight(actor, actor->target) && P_LookForPlayers(actor, 1)) {
		return;
	}
	// A new direction is chosen when the count runs out or the step is blocked.
	if (--actor->moveCount < 0 || !P_Move(actor)) {
		P_NewChaseDir(actor);
	}
	if (actor->info->activeSound && P_Random() < 3) {
		S_StartSound(actor, actor->info->activeSound);
	}
}

void A_FaceTarget(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (!actor->target) {
		return;
	}
	// Once it has faced a target, the monster no longer needs sight to react to noise in A_Look.
	actor->flags &= ~MOF_SIGHTONLY;
	actor->angle = R_PointToAngle2(actor->x, actor->y, actor->target->x, actor->target->y);
	if (actor->target->flags & MOF_SHADOW) {
		// Against a shadowed target the aim is off by up to about 45 degrees, twice the spread of
		// a monster's shot.
		actor->angle += (angle32_t)(RandomDifference() * (1 << 21));
	}
}

namespace {

// The attacker turned to its target, or null when it has none and the attack is called off.
mobj_t* FacingAttacker(void* object) {
	mobj_t* actor = Mobj(object);
	if (!actor->target) {
		return nullptr;
	}
	A_FaceTarget(actor, nullptr);
	return actor;
}

}  // namespace

// --- hitscan attacks

void A_PosAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	const angle32_t angle = actor->angle;
	// Slope is found along the exact facing; the spread is added later in MonsterShot, so it moves
	// the shot sideways only.
	const fixed16_t slope = P_AimLineAttack(actor, angle, MISSILERANGE);
	S_StartSound(actor, snd_pistol);
	MonsterShot(actor, angle, slope);
}

void A_SPosAttack(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (!actor->target) {
		return;
	}
	S_StartSound(actor, snd_shotgn);
	A_FaceTarget(actor, nullptr);
	const angle32_t angle = actor->angle;
	const fixed16_t slope = P_AimLineAttack(actor, angle, MISSILERANGE);
	// The three pellets share one aim, while each draws its own spread and damage.
	for (int i = 0; i < 3; i++) {
		MonsterShot(actor, angle, slope);
	}
}

void A_CPosAttack(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (!actor->target) {
		return;
	}
	S_StartSound(actor, snd_shotgn);
	A_FaceTarget(actor, nullptr);
	const angle32_t angle = actor->angle;
	const fixed16_t slope = P_AimLineAttack(actor, angle, MISSILERANGE);
	MonsterShot(actor, angle, slope);
}

namespace {

// Keeps firing by chance (below keepOn of 256), else stops when the target is gone or hidden.
void Refire(mobj_t* actor, int keepOn) {
	A_FaceTarget(actor, nullptr);
	if (P_Random() < keepOn) {
		return;
	}
	if (!actor->target || actor->target->health <= 0 || !P_CheckSight(actor, actor->target)) {
		P_SetMobjState(actor, actor->info->seeState);
	}
}

// In melee reach: the target takes the damage and true comes back.
bool Melee(mobj_t* actor, int sound, int (*damage)()) {
	if (!P_CheckMeleeRange(actor)) {
		return false;
	}
	if (sound) {
		S_StartSound(actor, sound);
	}
	P_DamageMobj(actor->target, actor, actor, damage());
	return true;
}

}  // namespace

void A_CPosRefire(void* object, void*) {
	Refire(Mobj(object), 40);
}

void A_SpidRefire(void* object, void*) {
	Refire(Mobj(object), 10);
}

// --- melee and missile attacks

void A_BspiAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	P_SpawnMissile(actor, actor->target, MT_ARACHNIDPLASMA);
}

void A_TroopAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	// A claw does 3 to 24 damage; only when the target is out of reach is the missile thrown.
	if (Melee(actor, snd_claw, [] { return ((P_Random() % 8) + 1) * 3; })) {
		return;
	}
	P_SpawnMissile(actor, actor->target, MT_IMPBALL);
}

void A_SargAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	// A bite does 4 to 40. There is no missile to fall back on, so the result is ignored.
	Melee(actor, 0, [] { return ((P_Random() % 10) + 1) * 4; });
}

void A_HeadAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	if (Melee(actor, 0, [] { return ((P_Random() % 6) + 1) * 10; })) {
		return;
	}
	P_SpawnMissile(actor, actor->target, MT_FLOATERBALL);
}

void A_CyberAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	P_SpawnMissile(actor, actor->target, MT_ROCKET);
}

void A_BruisAttack(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (!actor->target) {
		return;
	}
	// Does 10 to 80. This attack checks for a target itself and does not turn the actor first.
	if (Melee(actor, snd_claw, [] { return ((P_Random() % 8) + 1) * 10; })) {
		return;
	}
	P_SpawnMissile(actor, actor->target, MT_BARONMISSILE);
}

void A_SkelMissile(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	// The actor is lifted while the missile spawns, so the missile starts 16 units higher, and is
	// put back straight after.
	actor->z += 16 * FRACUNIT;
	mobj_t* mo = P_SpawnMissile(actor, actor->target, MT_BONEMISSILE);
	actor->z -= 16 * FRACUNIT;
	// Moves the missile one step ahead along its course.
	mo->x += mo->momX;
	mo->y += mo->momY;
	// A_Tracer steers by this field.
	mo->seekTarget = actor->target;
}

void A_SkelWhoosh(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	S_StartSound(actor, snd_skeswg);
}

void A_SkelFist(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	if (P_CheckMeleeRange(actor)) {
		const int damage = ((P_Random() % 10) + 1) * 6;
		S_StartSound(actor, snd_skepch);
		P_DamageMobj(actor->target, actor, actor, damage);
	}
}

void A_FatRaise(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	S_StartSound(actor, snd_manatk);
}

// The bloater's three volleys aim at the target; without one there is nothing to aim at.
void A_FatAttack1(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	actor->angle += FATSPREAD;
	P_SpawnMissile(actor, actor->target, MT_BLOATERSHOT);
	mobj_t* mo = P_SpawnMissile(actor, actor->target, MT_BLOATERSHOT);
	// The second shot leaves 11.25 degrees to one side of the first. Its momentum was set at
	// spawning, so it must be recomputed for the new angle or the shot would keep its old course.
	mo->angle += FATSPREAD;
	SetMomentumFromAngle(mo);
}

void A_FatAttack2(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	actor->angle -= FATSPREAD;
	P_SpawnMissile(actor, actor->target, MT_BLOATERSHOT);
	mobj_t* mo = P_SpawnMissile(actor, actor->target, MT_BLOATERSHOT);
	// The mirror volley, but its second shot is turned twice as far, 22.5 degrees.
	mo->angle -= FATSPREAD * 2;
	SetMomentumFromAngle(mo);
}

void A_FatAttack3(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	mobj_t* mo = P_SpawnMissile(actor, actor->target, MT_BLOATERSHOT);
	// The last volley has no straight shot; the pair leaves about 5.6 degrees to either side.
	mo->angle -= FATSPREAD / 2;
	SetMomentumFromAngle(mo);
	mo = P_SpawnMissile(actor, actor->target, MT_BLOATERSHOT);
	mo->angle += FATSPREAD / 2;
	SetMomentumFromAngle(mo);
}

// --- flying skulls and the spawner orb

void A_SkullAttack(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (!actor->target) {
		return;
	}
	mobj_t* dest = actor->target;
	actor->flags |= MOF_CHARGING;
	if (actor->info->attackSound) {
		S_StartSound(actor, actor->info->attackSound);
	}
	A_FaceTarget(actor, nullptr);
	const int an = actor->angle >> ANGLETOFINESHIFT;
	actor->momX = FixedMul(SKULLSPEED, finecosine[an]);
	actor->momY = FixedMul(SKULLSPEED, finesine[an]);
	// Dividing fixed by fixed gives plain ticks of flight: 400 units at 20 a tick is 20. The lower
	// bound of 1 prevents a division by zero below.
	int dist = P_AproxDistance(dest->x - actor->x, dest->y - actor->y) / SKULLSPEED;
	if (dist < 1) {
		dist = 1;
	}
	// Spreads the height difference over the flight, so the skull arrives at the target's middle.
	actor->momZ = (dest->z + (dest->height >> 1) - actor->z) / dist;
}

void A_PainShootSkull(mobj_t* actor, angle32_t angle) {
	int count = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		// Counts skull objects whatever their health. With exactly 20 present one more is still
		// made.
		if (IsMobj(th) && reinterpret_cast<mobj_t*>(th)->type == MT_SKULL) {
			count++;
		}
	}
	if (count > MAX_SKULLS) {
		return;
	}
	const int an = angle >> ANGLETOFINESHIFT;
	// Starts the skull clear of its parent: a radius of 31 gives 4 + 1.5 * 47 = 74.5 units.
	const fixed16_t prestep = 4 * FRACUNIT + 3 * (actor->info->radius + 16 * FRACUNIT) / 2;
	const fixed16_t x = actor->x + FixedMul(prestep, finecosine[an]);
	const fixed16_t y = actor->y + FixedMul(prestep, finesine[an]);
	const fixed16_t z = actor->z + 8 * FRACUNIT;
	mobj_t* skull = P_SpawnMobj(x, y, z, MT_SKULL);
	if (!P_TryMove(skull, skull->x, skull->y)) {
		// born inside a wall
		P_DamageMobj(skull, actor, actor, 10000);
		return;
	}
	skull->target = actor->target;
	A_SkullAttack(skull, nullptr);
}

void A_PainAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	A_PainShootSkull(actor, actor->angle);
}

void A_PainDie(void* object, void*) {
	mobj_t* actor = Mobj(object);
	// The dying body stops being solid before the skulls appear at its left, back and right.
	A_Fall(actor, nullptr);
	A_PainShootSkull(actor, actor->angle + ANG90);
	A_PainShootSkull(actor, actor->angle + ANG180);
	A_PainShootSkull(actor, actor->angle + ANG270);
}

// --- the raiser and its fire

int PIT_VileCheck(mobj_t* thing) {
	if (!(thing->flags & MOF_CORPSE) || thing->tics != -1 || !thing->info->raiseState) {
		return 1;
	}
	const fixed16_t maxDist = thing->info->radius + 20 * FRACUNIT;
	if (std::llabs((int64_t)thing->x - g->vileTryX) > maxDist ||
	    std::llabs((int64_t)thing->y - g->vileTryY) > maxDist) {
		return 1;
	}
	thing->momX = thing->momY = 0;
	// it must fit standing, which is four times its lying height
	thing->height <<= 2;
	const int fits = P_CheckPosition(thing, thing->x, thing->y);
	thing->height >>= 2;
	if (!fits) {
		return 1;
	}
	g->corpseHit = thing;
	return 0;
}

// Searches for a corpse around the place the next step would lead to, and raises the first one
// that qualifies. With none found, or no direction set, it behaves as A_Chase.
void A_VileChase(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (actor->moveDir != DI_NODIR && (unsigned)actor->moveDir < DI_NODIR) {
		g->vileTryX = actor->x + actor->info->speed * xspeed[actor->moveDir];
		g->vileTryY = actor->y + actor->info->speed * yspeed[actor->moveDir];
		const int xl = (g->vileTryX - g->blockmapOriginX - MAXRADIUS * 2) >> MAPBLOCKSHIFT;
		const int xh = (g->vileTryX - g->blockmapOriginX + MAXRADIUS * 2) >> MAPBLOCKSHIFT;
		const int yl = (g->vileTryY - g->blockmapOriginY - MAXRADIUS * 2) >> MAPBLOCKSHIFT;
		const int yh = (g->vileTryY - g->blockmapOriginY + MAXRADIUS * 2) >> MAPBLOCKSHIFT;
		for (int bx = xl; bx <= xh; bx++) {
			for (int by = yl; by <= yh; by++) {
				if (P_BlockThingsIterator(bx, by, PIT_VileCheck)) {
					continue;
				}
				mobj_t* corpse = g->corpseHit;
				mobj_t* kept = actor->target;
				// The corpse is the target just long enough for A_FaceTarget to turn to it; the
				// old target is put back, so the hunt resumes afterwards.
				actor->target = corpse;
				A_FaceTarget(actor, nullptr);
				actor->target = kept;
				P_SetMobjState(actor, S_VILE_HEAL1);
				S_StartSound(corpse, snd_slop);
				const mobjkind_t* info = corpse->info;
				P_SetMobjState(corpse, info->raiseState);
				// Undoes the lowered height of a corpse, the same factor of four PIT_VileCheck
				// tested with. Fresh flags and health from its kind make it a living monster, and
				// it has to find a target anew.
				corpse->height <<= 2;
				corpse->flags = info->flags;
				corpse->health = info->spawnHealth;
				corpse->target = nullptr;
				return;
			}
		}
	}
	A_Chase(actor, nullptr);
}

void A_VileStart(void* object, void*) {
	S_StartSound(Mobj(object), snd_vilatk);
}

void A_StartFire(void* object, void*) {
	S_StartSound(Mobj(object), snd_flamst);
	A_Fire(object, nullptr);
}

void A_FireCrackle(void* object, void*) {
	S_StartSound(Mobj(object), snd_flame);
	A_Fire(object, nullptr);
}

// Keeps the fire 24 units in front of its victim. For a fire, target is the raiser and seekTarget
// the victim; when the raiser loses sight, the fire stays where it is.
void A_Fire(void* object, void*) {
	mobj_t* actor = Mobj(object);
	mobj_t* dest = actor->seekTarget;
	if (!dest || !actor->target || !P_CheckSight(actor->target, dest)) {
		return;
	}
	const int an = dest->angle >> ANGLETOFINESHIFT;
	// The object must leave the position lists before its coordinates change and rejoin them
	// after, or it would remain listed at its old place.
	P_UnsetThingPosition(actor);
	actor->x = dest->x + FixedMul(24 * FRACUNIT, finecosine[an]);
	actor->y = dest->y + FixedMul(24 * FRACUNIT, finesine[an]);
	actor->z = dest->z;
	P_SetThingPosition(actor);
}

void A_VileTarget(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	mobj_t* fog = P_SpawnMobj(actor->target->x, actor->target->y, actor->target->z, MT_RAISERFIRE);
	// Raiser and fire point at each other: A_VileAttack finds the fire through seekTarget, and
	// A_Fire finds the raiser through target.
	actor->seekTarget = fog;
	fog->target = actor;
	fog->seekTarget = actor->target;
	A_Fire(fog, nullptr);
}

void A_VileAttack(void* object, void*) {
	mobj_t* actor = FacingAttacker(object);
	if (!actor) {
		return;
	}
	mobj_t* target = actor->target;
	// Breaking the line of sight before this moment escapes the whole attack.
	if (!P_CheckSight(actor, target)) {
		return;
	}
	S_StartSound(actor, snd_barexp);
	P_DamageMobj(target, actor, actor, 20);
	// Throws the target up, lighter ones faster: a mass of 100 gives 10 units a tick.
	target->momZ = 1000 * FRACUNIT / target->info->mass;
	mobj_t* fire = actor->seekTarget;
	if (!fire) {
		return;
	}
	const int an = actor->angle >> ANGLETOFINESHIFT;
	// Puts the fire 24 units from the target on the raiser's side, so the blast goes off there; it
	// is credited to the raiser.
	fire->x = target->x - FixedMul(24 * FRACUNIT, finecosine[an]);
	fire->y = target->y - FixedMul(24 * FRACUNIT, finesine[an]);
	P_RadiusAttack(fire, actor, 70);
}

// --- the homing missile

void A_Tracer(void* object, void*) {
	mobj_t* actor = Mobj(object);
	// Steers on one tick in four; in between, the missile flies straight.
	if (g->levelTime & 3) {
		return;
	}
	P_SpawnPuff(actor->x, actor->y, actor->z);
	mobj_t* smoke = P_SpawnMobj(actor->x - actor->momX, actor->y - actor->momY, actor->z, MT_BONESMOKE);
	smoke->momZ = FRACUNIT;
	smoke->tics -= P_Random() & 3;
	if (smoke->tics < 1) {
		smoke->tics = 1;
	}
	mobj_t* dest = actor->seekTarget;
	if (!dest || dest->health <= 0) {
		return;
	}
	const angle32_t exact = R_PointToAngle2(actor->x, actor->y, dest->x, dest->y);
	if (exact != actor->angle) {
		// Unsigned differences wrap, so more than 180 degrees means the shorter turn is the other
		// way. If a turn passes the exact angle the difference changes halves, and the angle is
		// set to exact instead of swinging about it.
		if (exact - actor->angle > ANG180) {
			actor->angle -= g->tracerTurn;
			if (exact - actor->angle < ANG180) {
				actor->angle = exact;
			}
		} else {
			actor->angle += g->tracerTurn;
			if (exact - actor->angle > ANG180) {
				actor->angle = exact;
			}
		}
	}
	SetMomentumFromAngle(actor);
	const int speed = actor->info->speed;
	// Ticks left until arrival, with 1 standing in for a speed of zero and as the lower bound,
	// since the next step divides by it.
	int dist = speed ? P_AproxDistance(dest->x - actor->x, dest->y - actor->y) / speed : 1;
	if (dist < 1) {
		dist = 1;
	}
	// The climb needed to reach a point 40 units above the target's base. momZ only moves towards
	// it by an eighth of a unit per call, so height is corrected gradually.
	const fixed16_t slope = (dest->z + 40 * FRACUNIT - actor->z) / dist;
	if (slope < actor->momZ) {
		actor->momZ -= FRACUNIT / 8;
	} else {
		actor->momZ += FRACUNIT / 8;
	}
}

// --- sounds and falling

void A_Scream(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (actor->info->deathSound == 0) {
		return;
	}
	BossWideSound(actor, RandomOfSet(actor->info->deathSound, snd_podth1, snd_bgdth1));
}

void A_XScream(void* object, void*) {
	S_StartSound(Mobj(object), snd_slop);
}

void A_Pain(void* object, void*) {
	mobj_t* actor = Mobj(object);
	if (actor->info->painSound) {
		S_StartSound(actor, actor->info->painSound);
	}
}

void A_Fall(void* object, void*) {
	// Others can walk through the body from here on.
	Mobj(object)->flags &= ~MOF_SOLID;
}

void A_Explode(void* object, void*) {
	mobj_t* thing = Mobj(object);
	P_RadiusAttack(thing, thing->target, 128);
}

void A_Hoof(void* object, void*) {
	S_StartSound(Mobj(object), snd_hoof);
	A_Chase(object, nullptr);
}

void A_Metal(void* object, void*) {
	S_StartSound(Mobj(object), snd_metal);
	A_Chase(object, nullptr);
}

void A_BabyMetal(void* object, void*) {
	S_StartSound(Mobj(object), snd_bspwlk);
	A_Chase(object, nullptr);
}

void A_PlayerScream(void* object, void*) {
	mobj_t* mo = Mobj(object);
	const int sound = g->gameMode == GM_COMMERCIAL && mo->health < -50 ? snd_pdiehi : snd_pldeth;
	// In a demo or a network game each player's death is heard; otherwise only that of the player
	// at this console.
	if (g->demoPlayback || globalNetworking || mo == g->players[g->consolePlayer & (MAXPLAYERS - 1)].mo) {
		S_StartSound(mo, sound);
	}
}

// --- boss deaths

void A_BossDeath(void* object, void*) {
	mobj_t* mo = Mobj(object);
	if (g->gameMode == GM_COMMERCIAL) {
		if (g->gameMap != 7 || (mo->type != MT_BLOATER && mo->type != MT_ARACHNID)) {
			return;
		}
	} else {
		switch (g->gameEpisode) {
			case 1:
				if (g->gameMap != 8 || mo->type != MT_BARON) {
					return;
				}
				break;
			case 2:
				if (g->gameMap != 8 || mo->type != MT_COLOSSUS) {
					return;
				}
				break;
			case 3:
				if (g->gameMap != 8 || mo->type != MT_SPIDERBOSS) {
					return;
				}
				break;
			case 4:
				if (!(g->gameMap == 6 && mo->type == MT_COLOSSUS) && !(g->gameMap == 8 && mo->type == MT_SPIDERBOSS)) {
					return;
				}
				break;
			default:
				// In other episodes the death of any kind that runs this function counts on map 8.
				if (g->gameMap != 8) {
					return;
				}
				break;
		}
	}
	bool someoneAlive = false;
	for (int i = 0; i < MAXPLAYERS; i++) {
		someoneAlive = someoneAlive || (g->playerInGame[i] && g->players[i].health > 0);
	}
	if (!someoneAlive || OtherOfKindAlive(mo)) {
		return;
	}
	if (g->gameMode == GM_COMMERCIAL) {
		// On this map the two kinds act separately: the last bloater lowers the floors tagged 666,
		// the last arachnid raises those tagged 667.
		if (mo->type == MT_BLOATER) {
			line_s line = TaggedLine(666);
			EV_DoFloor(&line, floorLowerToLowest);
			return;
		}
		line_s line = TaggedLine(667);
		EV_DoFloor(&line, floorRaiseByTexture);
		return;
	}
	if (g->gameEpisode == 1 || (g->gameEpisode == 4 && g->gameMap == 8)) {
		line_s line = TaggedLine(666);
		EV_DoFloor(&line, floorLowerToLowest);
		return;
	}
	if (g->gameEpisode == 4 && g->gameMap == 6) {
		line_s line = TaggedLine(666);
		EV_DoDoor(&line, doorBlazeOpen);
		return;
	}
	// Reached in the non-commercial modes for episodes 2, 3 and those beyond 4.
	G_ExitLevel();
}

void A_KoblDie(void* object, void*) {
	mobj_t* mo = Mobj(object);
	A_Fall(mo, nullptr);
	// Only the last one of its kind to die opens the doors tagged 666.
	if (OtherOfKindAlive(mo)) {
		return;
	}
	line_s line = TaggedLine(666);
	EV_DoDoor(&line, doorOpen);
}

// --- the boss brain

void A_BrainAwake(void*, void*) {
	// The list is rebuilt from nothing on each call, in the order of the thinker ring; A_BrainSpit
	// depends on it.
	g->brainTargetCount = 0;
	g->brainTargetNext = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (!IsMobj(th)) {
			continue;
		}
		mobj_t* mo = reinterpret_cast<mobj_t*>(th);
		// the list has room for so many; spots beyond it are never spat at
		if (mo->type == MT_BRAINSPOT && g->brainTargetCount < MAX_BRAIN_TARGETS) {
			g->brainTargets[g->brainTargetCount++] = mo;
		}
	}
	S_StartSound(nullptr, snd_bossit);
}

void A_BrainPain(void*, void*) {
	S_StartSound(nullptr, snd_bospn);
}

void A_BrainScream(void* object, void*) {
	mobj_t* mo = Mobj(object);
	// From 196 units left to 320 right in steps of 8 makes a row of 65 rockets.
	for (fixed16_t x = mo->x - 196 * FRACUNIT; x < mo->x + 320 * FRACUNIT; x += 8 * FRACUNIT) {
		BrainRocket(x, mo->y - 320 * FRACUNIT);
	}
	S_StartSound(nullptr, snd_bosdth);
}

void A_BrainExplode(void* object, void*) {
	mobj_t* mo = Mobj(object);
	// A unit of the difference is 1/32 of a map unit, so the spot varies by almost 8 units either
	// way.
	const fixed16_t x = mo->x + RandomDifference() * 2048;
	BrainRocket(x, mo->y);
}

void A_BrainDie(void*, void*) {
	G_ExitLevel();
}

void A_BrainSpit(void* object, void*) {
	mobj_t* mo = Mobj(object);
	g->brainSkipToggle ^= 1;
	// On the two lowest skills each second call is skipped, which halves the number of cubes.
	if (g->gameSkill <= 1 && !g->brainSkipToggle) {
		return;
	}
	int corpses = 0;
	int monsters = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (!IsMobj(th)) {
			continue;
		}
		const mobj_t* other = reinterpret_cast<const mobj_t*>(th);
		if (other->flags & MOF_CORPSE) {
			corpses++;
		} else if (other->type >= MT_ZOMBIEMAN && other->type <= MT_SOLDIER) {
			monsters++;
		}
	}
	if (corpses > 48) {
		// players' bodies stay: their players and the body queue still hold them
		for (int removed = 0; removed < 12; removed++) {
			// The search starts from the head after each removal, so it does not step on from an
			// object just removed.
			thinker_s* th = g->thinkerCap.next;
			for (; th != &g->thinkerCap; th = th->next) {
				const mobj_t* other = reinterpret_cast<const mobj_t*>(th);
				if (IsMobj(th) && (other->flags & MOF_CORPSE) && other->type != MT_PLAYER && !other->player) {
					break;
				}
			}
			if (th == &g->thinkerCap) {
				break;
			}
			P_RemoveMobj(reinterpret_cast<mobj_t*>(th));
		}
	}
	// a brain without spots has nowhere to send cubes
	if (monsters > 32 || g->brainTargetCount <= 0) {
		return;
	}
	if (g->brainTargetNext < 0 || g->brainTargetNext >= g->brainTargetCount) {
		g->brainTargetNext = 0;
	}
	mobj_t* targ = g->brainTargets[g->brainTargetNext];
	// Spots are used in turn, wrapping from the last to the first.
	g->brainTargetNext = (g->brainTargetNext + 1) % g->brainTargetCount;
	mobj_t* cube = P_SpawnMissile(mo, targ, MT_SPAWNCUBE);
	// Replaces the cube's target with the spot, which A_SpawnFly reads as the place to put the
	// monster.
	cube->target = targ;
	// frames until arrival; a cube that would never count down to zero (level with the spitter, or already
	// there) arrives on its next frame
	const int tics = cube->state->tics > 0 ? cube->state->tics : 1;
	// Flight time comes from the y axis alone: 640 units at 10 a tick is 64 ticks, and with frames
	// of 3 ticks that makes 21 frames.
	int frames = cube->momY ? ((targ->y - mo->y) / cube->momY) / tics : 1;
	if (frames < 1) {
		frames = 1;
	}
	// Serves as the countdown that A_SpawnFly lowers by one per call.
	cube->reactionTime = frames;
	S_StartSound(nullptr, snd_bospit);
}

void A_SpawnSound(void* object, void*) {
	S_StartSound(Mobj(object), snd_boscub);
	A_SpawnFly(object, nullptr);
}

void A_SpawnFly(void* object, void*) {
	mobj_t* mo = Mobj(object);
	// Still on its way; the call that brings the count to zero makes the monster. A_SpawnSound
	// also passes through here and uses up one count.
	if (--mo->reactionTime) {
		return;
	}
	mobj_t* targ = mo->target;
	if (!targ) {
		return;
	}
	mobj_t* fog = P_SpawnMobj(targ->x, targ->y, targ->z, MT_SPAWNFIRE);
	S_StartSound(fog, snd_telept);
	const int r = P_Random();
	mobjtype_t type;
	// The limits are cumulative, so each kind's chance is the gap to the one before: the imp has
	// 50 in 256, the raiser 2, the baron the last 10.
	if (r < 50) {
		type = MT_IMP;
	} else if (r < 90) {
		type = MT_DEMON;
	} else if (r < 120) {
		type = MT_SPECTRE;
	} else if (r < 130) {
		type = MT_SPAWNERORB;
	} else if (r < 160) {
		type = MT_FLOATER;
	} else if (r < 162) {
		type = MT_RAISER;
	} else if (r < 172) {
		type = MT_BONEWALKER;
	} else if (r < 192) {
		type = MT_ARACHNID;
	} else if (r < 222) {
		type = MT_BLOATER;
	} else if (r < 246) {
		type = MT_KNIGHT;
	} else {
		type = MT_BARON;
	}
	mobj_t* spawned = P_SpawnMobj(targ->x, targ->y, targ->z, type);
	// Looks all round, so a monster that sees a player starts hunting at once instead of standing
	// in its spawn state.
	if (P_LookForPlayers(spawned, 1)) {
		P_SetMobjState(spawned, spawned->info->seeState);
	}
	P_TeleportMove(spawned, spawned->x, spawned->y);
	// The cube goes last; mo must not be used after this.
	P_RemoveMobj(mo);
}
