#ifndef CLASSIC_P_ENEMY_H
#define CLASSIC_P_ENEMY_H

// Monster behaviour. Least form until it lands: the action routines the state rows name, doing nothing.
// Each is called with the map object and null.

struct mobj_t;
// The noise of a shot wakes the monsters that can hear the target.
void P_NoiseAlert(mobj_t* target, mobj_t* emitter);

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
