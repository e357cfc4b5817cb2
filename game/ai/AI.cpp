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
const kuEventDef AI_DisableGravity("disableGravity");
const kuEventDef AI_EnableGravity("enableGravity");
const kuEventDef AI_JumpFrame("<jumpframe>");
const kuEventDef AI_EnableClip("enableClip");
const kuEventDef AI_DisableClip("disableClip");

CLASS_DECLARATION(kuActor, kuAI)
END_CLASS

CLASS_DECLARATION(kuEntity, kuCombatNode)
END_CLASS

kuAASFindCover::kuAASFindCover(const kuVec3& hideFromPos) {
	const kuBounds bounds(hideFromPos - kuVec3(16.0f, 16.0f, 0.0f), hideFromPos + kuVec3(16.0f, 16.0f, 64.0f));
	const int numPVSAreas = gameLocal.pvs.GetPVSAreas(bounds, PVSAreas, 4);
	hidePVS = gameLocal.pvs.SetupCurrentPVS(PVSAreas, numPVSAreas, PVS_PORTAL_STATE);
}

kuAASFindCover::~kuAASFindCover() {
	gameLocal.pvs.FreeCurrentPVS(hidePVS);
}

bool kuAASFindCover::TestArea(const kuAAS* aas, int areaNum) {
	const kuVec3 areaCenter = aas->AreaCenter(areaNum) + kuVec3(0.0f, 0.0f, 1.0f);
	int areas[4];
	const int numAreas = gameLocal.pvs.GetPVSAreas(kuBounds(areaCenter).Expand(16.0f), areas, 4);
	return !gameLocal.pvs.InCurrentPVS(hidePVS, areas, numAreas);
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
