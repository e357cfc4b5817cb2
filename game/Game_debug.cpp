// The debug overlays drawn into the game render world every tick, each under
// its console variable, for this frame only (lifetime 0).

#include <cmath>

#include "cm/CollisionModel.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AAS.h"
#include "game/ai/AI.h"
#include "game/movers/Trigger.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

// The distances below, the PVS and the navigation tests are all measured from the local player's
// origin or eye, so without that player nothing is drawn. RunFrame calls this at its end, also
// while g_stopTime holds the clocks, so the overlays stay visible in a stopped game.
void kuGameLocal::RunDebugInfo() {
	kuPlayer* player = GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	const kuVec3 origin = player->GetPhysics()->GetOrigin();
	kuRenderWorld* rw = gameRenderWorld;

	if (g_showEntityInfo.GetBool() && rw != nullptr) {
		const kuMat3 axis = player->viewAngles.ToMat3();
		const kuVec3 up = axis[2] * 5.0f;
		// Two ranges around the player: boxes are drawn up to 512 units away along each axis, name
		// and number up to 128. An entity whose box begins 300 units off gets a box without text.
		const kuBounds viewTextBounds = kuBounds(origin).Expand(128.0f);
		const kuBounds viewBounds = kuBounds(origin).Expand(512.0f);
		for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (ent == world) {
				continue;
			}
			kuBounds entBounds = ent->GetPhysics()->GetAbsBounds();
			if (!entBounds.IntersectsBounds(viewBounds)) {
				continue;
			}
			const int contents = ent->GetPhysics()->GetContents();
			// The first match decides the colour, so an entity that is both body and solid shows
			// cyan, not green.
			if ((contents & CONTENTS_BODY) != 0) {
				rw->DebugBounds(colorCyan, entBounds);
			} else if ((contents & CONTENTS_TRIGGER) != 0) {
				rw->DebugBounds(colorOrange, entBounds);
			} else if ((contents & CONTENTS_SOLID) != 0) {
				rw->DebugBounds(colorGreen, entBounds);
			} else {
				// a point or a flat box still shows as a box
				if (entBounds.GetVolume() <= 0.0f) {
					// entBounds is a local copy: growing it leaves the physics alone, and the
					// label test below uses the grown box.
					entBounds.ExpandSelf(8.0f);
				}
				rw->DebugBounds(colorMdGrey, entBounds);
			}
			if (entBounds.IntersectsBounds(viewTextBounds)) {
				rw->DrawTextA(ent->GetName(), entBounds.GetCenter(), 0.1f, colorWhite, axis, 1);
				rw->DrawTextA(va("#%d", ent->entityNumber), entBounds.GetCenter() + up, 0.1f, colorWhite, axis, 1);
			}
		}
	}

	if (g_showActiveEntities.GetBool() && rw != nullptr) {
		for (kuEntity* ent = activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
			// These bounds are relative to the entity, unlike the absolute ones above, which is
			// why the origin is passed when drawing. Bounds without volume become a 16 unit cube
			// around it.
			kuBounds b = ent->GetPhysics()->GetBounds();
			if (b.GetVolume() <= 0.0f) {
				b = kuBounds(kuVec3(-8.0f, -8.0f, -8.0f), kuVec3(8.0f, 8.0f, 8.0f));
			}
			rw->DebugBounds(ent->flags.dormant ? colorYellow : colorGreen, b, ent->GetPhysics()->GetOrigin());
		}
	}

	if (g_showTargets.GetBool()) {
		ShowTargets();
	}
	if (g_showTriggers.GetBool()) {
		kuTrigger::DrawDebugInfo();
	}
	if (ai_showCombatNodes.GetBool()) {
		kuCombatNode::DrawDebugInfo();
	}
	if (ai_showPaths.GetBool()) {
		kuPathCorner::DrawDebugInfo();
	}
	if (g_editEntityMode.GetBool() && editEntities != nullptr) {
		editEntities->DisplayEntities();
	}
	if (g_showCollisionWorld.GetBool()) {
		collisionModelManager->DrawModel(0, vec3_origin, mat3_identity, origin, 128.0f);
	}
	if (g_showCollisionModels.GetBool()) {
		clip.DrawClipModels(player->GetEyePosition(), g_maxShowDistance.GetFloat(),
		                    pm_thirdPerson.GetBool() ? nullptr : player);
	}
	if (g_showCollisionTraces.GetBool()) {
		clip.PrintStatistics();
	}
	if (g_showPVS.GetInteger() != 0) {
		pvs.DrawPVS(origin, g_showPVS.GetInteger() == 2 ? PVS_IGNORE_PORTAL_STATE : PVS_PORTAL_STATE);
	}
	// The value is a navigation type's index, so 0 is a valid choice and a negative value turns
	// the test off.
	if (aas_test.GetInteger() >= 0) {
		kuAAS* aas = GetAAS(aas_test.GetInteger());
		if (aas != nullptr) {
			aas->Test(origin);
			if (ai_testPredictPath.GetBool()) {
				// The trial velocity follows the yaw alone at 100 units a second, so looking up or
				// down does not change it: yaw 90 gives about (0, 100, 0).
				const float yaw = player->viewAngles.yaw * kuMath::M_DEG2RAD;
				const kuVec3 velocity(cosf(yaw) * 100.0f, sinf(yaw) * 100.0f, 0.0f);
				predictedPath_s path;
				kuAI::PredictPath(player, aas, origin, velocity, 1000, 100, 7, path);
			}
		}
	}
	if (ai_showObstacleAvoidance.GetInteger() == 2) {
		kuAAS* aas = GetAAS(0);
		if (aas != nullptr) {
			const kuVec3 seekPos = origin + player->viewAngles.ToForward() * 200.0f;
			obstaclePath_s path;
			kuAI::FindPathAroundObstacles(player->GetPhysics(), aas, nullptr, origin, seekPos, path);
		}
	}
	collisionModelManager->DebugOutput(player->GetEyePosition());
}

void kuGameLocal::ShowTargets() {
	const kuPlayer* player = GetLocalPlayer();
	if (player == nullptr || gameRenderWorld == nullptr) {
		return;
	}
	kuRenderWorld* rw = gameRenderWorld;
	const kuMat3 axis = player->viewAngles.ToMat3();
	const kuVec3 up = axis[2] * 5.0f;
	const kuVec3 viewPos = player->GetPhysics()->GetOrigin();
	const kuBounds viewTextBounds = kuBounds(viewPos).Expand(128.0f);
	const kuBounds viewBounds = kuBounds(viewPos).Expand(512.0f);
	const kuBounds box(kuVec3(-4.0f, -4.0f, -4.0f), kuVec3(4.0f, 4.0f, 4.0f));

	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		const kuBounds& entBounds = ent->GetPhysics()->GetAbsBounds();
		// A copy that takes in the targets' boxes, so an entity out of range is still drawn when
		// the span between it and a target comes near the player.
		kuBounds totalBounds = entBounds;
		for (int i = 0; i < ent->targets.Num(); i++) {
			if (const kuEntity* target = ent->targets[i].GetEntity()) {
				totalBounds.AddBounds(target->GetPhysics()->GetAbsBounds());
			}
		}
		if (!viewBounds.IntersectsBounds(totalBounds)) {
			continue;
		}
		kuVec3 dir = totalBounds.GetCenter() - viewPos;
		const float sqrLength = dir.LengthSqr();
		// Normalised by hand: at the box's very centre the length is near zero, and the fixed
		// factor avoids dividing by it.
		dir *= sqrLength > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(sqrLength) : 1e30f;
		float dist = 0.0f;
		totalBounds.RayIntersection(viewPos, dir, dist);
		// One fade for all that belongs to this entity: 1 at the player, 0.75 with the box 128
		// units away, 0 at 512. A corner of viewBounds lies farther off than 512, so the value can
		// turn negative, and such an entity is skipped.
		const float frac = (512.0f - dist) / 512.0f;
		if (frac < 0.0f) {
			continue;
		}
		rw->DebugBounds((ent->IsHidden() ? colorLtGrey : colorOrange) * frac, entBounds);
		const kuVec3 center = entBounds.GetCenter();
		if (entBounds.IntersectsBounds(viewTextBounds)) {
			rw->DrawTextA(ent->GetName(), center - up, 0.1f, colorWhite * frac, axis, 1);
			rw->DrawTextA(ent->GetEntityDefName(), center, 0.1f, colorWhite * frac, axis, 1);
			rw->DrawTextA(va("#%d", ent->entityNumber), center + up, 0.1f, colorWhite * frac, axis, 1);
		}
		for (int i = 0; i < ent->targets.Num(); i++) {
			const kuEntity* target = ent->targets[i].GetEntity();
			// A target whose entity is gone resolves to null; it was left out of totalBounds in
			// the same way.
			if (target == nullptr) {
				continue;
			}
			rw->DebugArrow(colorYellow * frac, center, target->GetPhysics()->GetOrigin(), 10);
			rw->DebugBounds(colorGreen * frac, box, target->GetPhysics()->GetOrigin());
		}
	}
}
