#include "game/ai/AI.h"

#include "game/Game_local.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"

const kuEventDef AI_AttackMelee("attackMelee", "s");
const kuEventDef AI_DirectDamage("directDamage", "es");
const kuEventDef AI_BeginAttack("attackBegin", "s");
const kuEventDef AI_EndAttack("attackEnd");
const kuEventDef AI_MuzzleFlash("muzzleFlash", "s");
const kuEventDef AI_CreateMissile("createMissile", "s");
const kuEventDef AI_AttackMissile("attackMissile", "s");
const kuEventDef AI_FireMissileAtTarget("fireMissileAtTarget", "ss");
const kuEventDef AI_LaunchProjectile("launchProjectile", "s");
const kuEventDef AI_TriggerFX("triggerFX", "ss");
const kuEventDef AI_StartEmitter("startEmitter", "sss");
const kuEventDef AI_StopEmitter("stopEmitter", "s");
const kuEventDef AI_TriggerParticles("triggerParticles", "s");
const kuEventDef AI_EnableEyeFocus("enableEyeFocus");
const kuEventDef AI_DisableEyeFocus("disableEyeFocus");
const kuEventDef AI_DisableGravity("disableGravity");
const kuEventDef AI_EnableGravity("enableGravity");
const kuEventDef AI_JumpFrame("<jumpframe>");
const kuEventDef AI_EnableClip("enableClip");
const kuEventDef AI_DisableClip("disableClip");

CLASS_DECLARATION(kuActor, kuAI)
END_CLASS

CLASS_DECLARATION(kuEntity, kuCombatNode)
END_CLASS

bool kuAI::PredictPath(const kuEntity*, const kuAAS*, const kuVec3& start, const kuVec3& velocity, int totalTime, int,
                       int, predictedPath_t& path) {
	path.endPos = start + velocity * (static_cast<float>(totalTime) * 0.001f);
	path.endVelocity = velocity;
	path.endTime = totalTime;
	path.endEvent = 0;
	path.blockingEntity = nullptr;
	return false;
}

bool kuAI::FindPathAroundObstacles(const kuPhysics*, const kuAAS*, const kuEntity*, const kuVec3& startPos,
                                   const kuVec3& seekPos, obstaclePath_t& path) {
	path.seekPos = seekPos;
	path.firstObstacle = nullptr;
	path.startPosOutsideObstacles = startPos;
	path.startPosObstacle = nullptr;
	path.seekPosOutsideObstacles = seekPos;
	path.seekPosObstacle = nullptr;
	return true;
}

void kuCombatNode::DrawDebugInfo() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuBounds box(kuVec3(-16.0f, -16.0f, 0.0f), kuVec3(16.0f, 16.0f, 0.0f));
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuCombatNode::Type)) {
			gameLocal.gameRenderWorld->DebugBounds(colorGreen, box, ent->GetPhysics()->GetOrigin());
		}
	}
}
