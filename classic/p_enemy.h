#ifndef CLASSIC_P_ENEMY_H
#define CLASSIC_P_ENEMY_H

// Monster behaviour: noise spreading through the level, looking for players, choosing and walking a
// direction (using doors on the way), the melee or missile decision, and the action routines the state
// rows name. Every chance decision draws P_Random in a fixed order, so demos replay.

#include "classic/m_fixed.h"

struct mobj_t;
struct sector_t;

// Directions of moveDir: east, then counter-clockwise in 45-degree steps; DI_NODIR stands still.
enum { DI_EAST, DI_NORTHEAST, DI_NORTH, DI_NORTHWEST, DI_WEST, DI_SOUTHWEST, DI_SOUTH, DI_SOUTHEAST, DI_NODIR };

// The noise of a shot by target wakes the monsters that can hear the emitter's sector.
void P_NoiseAlert(mobj_t* target, mobj_t* emitter);
// Marks the sector and spreads on through two-sided open lines; soundBlocks counts the sound-blocking lines
// already crossed (a second one stops the noise).
void P_RecursiveSound(sector_t* sector, int soundBlocks);

// 1 when the actor's target stands within melee reach and in sight.
int P_CheckMeleeRange(mobj_t* actor);
// 1 when the actor decides to fire at its target now.
int P_CheckMissileRange(mobj_t* actor);
// One step along moveDir; 1 when it moved or opened a door. A moveDir above DI_NODIR is a classic error.
int P_Move(mobj_t* actor);
// P_Move that also picks how many steps to keep the direction.
int P_TryWalk(mobj_t* actor);
// A new walking direction toward the target; the actor must have one (else a classic error).
void P_NewChaseDir(mobj_t* actor);
// 1 when a living player in sight became the target; allAround also accepts players behind the actor.
int P_LookForPlayers(mobj_t* actor, int allAround);
// The raiser's cell search: 0 (stop) when the thing is a corpse it can raise, which becomes corpseHit.
int PIT_VileCheck(mobj_t* thing);
// A spawner orb throws a flying skull along the angle, unless too many are about.
void A_PainShootSkull(mobj_t* actor, angle32_t angle);

// Action routines, called from the state rows with the map object and null.
void A_BabyMetal(void* object, void* extra);
void A_BossDeath(void* object, void* extra);
void A_BrainAwake(void* object, void* extra);
void A_BrainDie(void* object, void* extra);
void A_BrainExplode(void* object, void* extra);
void A_BrainPain(void* object, void* extra);
void A_BrainScream(void* object, void* extra);
void A_BrainSpit(void* object, void* extra);
void A_BruisAttack(void* object, void* extra);
void A_BspiAttack(void* object, void* extra);
void A_CPosAttack(void* object, void* extra);
void A_CPosRefire(void* object, void* extra);
void A_Chase(void* object, void* extra);
void A_CyberAttack(void* object, void* extra);
void A_Explode(void* object, void* extra);
void A_FaceTarget(void* object, void* extra);
void A_Fall(void* object, void* extra);
void A_FatAttack1(void* object, void* extra);
void A_FatAttack2(void* object, void* extra);
void A_FatAttack3(void* object, void* extra);
void A_FatRaise(void* object, void* extra);
void A_Fire(void* object, void* extra);
void A_FireCrackle(void* object, void* extra);
void A_HeadAttack(void* object, void* extra);
void A_Hoof(void* object, void* extra);
void A_KoblDie(void* object, void* extra);
void A_Look(void* object, void* extra);
void A_Metal(void* object, void* extra);
void A_Pain(void* object, void* extra);
void A_PainAttack(void* object, void* extra);
void A_PainDie(void* object, void* extra);
void A_PlayerScream(void* object, void* extra);
void A_PosAttack(void* object, void* extra);
void A_SPosAttack(void* object, void* extra);
void A_SargAttack(void* object, void* extra);
void A_Scream(void* object, void* extra);
void A_SkelFist(void* object, void* extra);
void A_SkelMissile(void* object, void* extra);
void A_SkelWhoosh(void* object, void* extra);
void A_SkullAttack(void* object, void* extra);
void A_SpawnFly(void* object, void* extra);
void A_SpawnSound(void* object, void* extra);
void A_SpidRefire(void* object, void* extra);
void A_StartFire(void* object, void* extra);
void A_Tracer(void* object, void* extra);
void A_TroopAttack(void* object, void* extra);
void A_VileAttack(void* object, void* extra);
void A_VileChase(void* object, void* extra);
void A_VileStart(void* object, void* extra);
void A_VileTarget(void* object, void* extra);
void A_XScream(void* object, void* extra);

#endif
