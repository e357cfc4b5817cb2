// The monster that picks loose objects around it and hurls them at its enemy; its script decides when.

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/script/Script_Thread.h"

namespace {

// Sizes a pointer array on the stack in ChooseObjectToThrow and is also the cap passed to the
// bounds query, so both uses must keep the same value.
const int MAX_THROW_CANDIDATES = 4096;
const float THROW_MAX_HEIGHT = 262144.0f;
const int THROW_DEBUG_TIME = 4000;

}  // namespace

// The format letters have to agree with the handler's parameters in order: two vectors and three
// floats in, an entity back.
const kuEventDef AI_Vessra_ChooseObjectToThrow("vessra_ChooseObjectToThrow", "vvfff", 'e');
const kuEventDef AI_Vessra_ThrowObjectAtEnemy("vessra_ThrowObjectAtEnemy", "Ef");

CLASS_DECLARATION(kuAI, kuAI_Vessra)
EVENT(AI_Vessra_ChooseObjectToThrow, kuAI_Vessra::Event_ChooseObjectToThrow)
EVENT(AI_Vessra_ThrowObjectAtEnemy, kuAI_Vessra::Event_ThrowObjectAtEnemy)
END_CLASS

kuEntity* kuAI_Vessra::ChooseObjectToThrow(const kuVec3& mins, const kuVec3& maxs, float speed, float minDist,
                                           float offset) {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		return nullptr;
	}
	// Aims at where the enemy's eyes were last seen, so an enemy that has since moved out of sight
	// is judged by its old place.
	const kuVec3 enemyEyePos = lastVisibleEnemyPos + lastVisibleEnemyEyeOffset;
	const kuBounds& myBounds = physicsObj.GetAbsBounds();
	// The script's mins and maxs are offsets from the monster's origin along the world axes; they
	// do not turn with its facing.
	const kuBounds box(mins + physicsObj.GetOrigin(), maxs + physicsObj.GetOrigin());

	kuEntity* list[MAX_THROW_CANDIDATES];
	const int num = gameLocal.clip.EntitiesTouchingBounds(box, -1, list, MAX_THROW_CANDIDATES);
	if (num == 0) {
		return nullptr;
	}
	// A random start with wrap-around varies the pick while testing each entry at most once: with
	// 5 entries and start 3 the order is 3, 4, 0, 1, 2. The empty list has already returned, so
	// the modulo has a nonzero divisor.
	const int start = gameLocal.random.RandomInt(num);
	for (int n = 0; n < num; n++) {
		kuEntity* ent = list[(start + n) % num];
		if (!ent->IsType(kuMoveable::Type) || ent->IsHidden()) {
			continue;
		}
		kuPhysics* entPhys = ent->GetPhysics();
		const kuVec3& entOrg = entPhys->GetOrigin();
		// The minimum distance is measured from the enemy's eyes, not from the monster.
		if ((entOrg - enemyEyePos).Length() < minDist) {
			continue;
		}
		// an object on the far side of the monster, seen from the enemy, would be thrown through it
		kuBounds expanded = myBounds;
		// Growing the box by the object's radius lets a thin line stand in for the whole object's
		// width.
		expanded.ExpandSelf(entPhys->GetBounds().GetRadius());
		if (expanded.LineIntersection(entOrg, enemyEyePos)) {
			continue;
		}
		// the object's own clip model sits where the throw starts: the trace passes it over
		kuVec3 dir;
		// The first object with a clear arc wins; the rest are not compared. The offset raises the
		// start of the tested arc above the object's origin.
		if (PredictTrajectory(entOrg + kuVec3(0.0f, 0.0f, offset), enemyEyePos, speed, entPhys->GetGravity(),
		                      entPhys->GetClipModel(), entPhys->GetClipMask(), THROW_MAX_HEIGHT, ent, enemyEnt,
		                      ai_debugTrajectory.GetBool() ? THROW_DEBUG_TIME : 0, dir)) {
			return ent;
		}
	}
	return nullptr;
}

void kuAI_Vessra::ThrowObjectAtEnemy(kuEntity* ent, float speed) {
	if (ent == nullptr) {
		return;
	}
	kuPhysics* entPhys = ent->GetPhysics();
	kuActor* enemyEnt = enemy.GetEntity();
	kuVec3 vel;
	if (enemyEnt == nullptr) {
		// With no enemy the object flies straight along the monster's facing, turned into world
		// space by the gravity axis.
		vel = (viewAxis[0] * physicsObj.GetGravityAxis()) * speed;
	} else {
		kuVec3 dir;
		// The direction is worked out anew from where the object and the last seen enemy position
		// are now, since both may have changed after the choice.
		PredictTrajectory(entPhys->GetOrigin(), lastVisibleEnemyPos + lastVisibleEnemyEyeOffset, speed,
		                  entPhys->GetGravity(), entPhys->GetClipModel(), entPhys->GetClipMask(), THROW_MAX_HEIGHT, ent,
		                  enemyEnt, ai_debugTrajectory.GetBool() ? THROW_DEBUG_TIME : 0, dir);
		vel = dir * speed;
	}
	entPhys->SetLinearVelocity(vel);
	// The script can pass in an entity of another type, so the cast needs this test; such an
	// entity still gets the velocity.
	if (ent->IsType(kuMoveable::Type)) {
		static_cast<kuMoveable*>(ent)->EnableDamage(true, 2.5f);
	}
}

void kuAI_Vessra::Event_ChooseObjectToThrow(const kuVec3& mins, const kuVec3& maxs, float speed, float minDist,
                                            float offset) {
	kuThread::ReturnEntity(ChooseObjectToThrow(mins, maxs, speed, minDist, offset));
}

void kuAI_Vessra::Event_ThrowObjectAtEnemy(kuEntity* ent, float speed) {
	ThrowObjectAtEnemy(ent, speed);
}
