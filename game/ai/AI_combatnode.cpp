// Where a monster may stand to fight: combat nodes placed in the map, and the area tests
// of the navigation's nearest-goal search (cover, out of range, attack position).

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/player/Player.h"
#include "renderer/materials/Material.h"

// ---- combat nodes

const kuEventDef EV_CombatNode_MarkUsed("markUsed");

// Nodes hold no list of their users: other code asks EntityInView whether a spot lies in the zone,
// and the two events below only change the disabled flag.
CLASS_DECLARATION(kuEntity, kuCombatNode)
EVENT(EV_CombatNode_MarkUsed, kuCombatNode::Event_MarkUsed)
EVENT(EV_Activate, kuCombatNode::Event_Activate)
END_CLASS

kuCombatNode::kuCombatNode()
    : minDist(0.0f),
      maxDist(0.0f),
      coneDist(0.0f),
      minHeight(0.0f),
      maxHeight(0.0f),
      coneLeft(vec3_origin),
      coneRight(vec3_origin),
      offset(vec3_origin),
      disabled(false) {}

// Works the spawn keys out once into world values, so EntityInView needs no trigonometry. The keys
// are distances along the node's facing, a height band and an opening angle in degrees.
void kuCombatNode::Spawn() {
	minDist = spawnArgs.GetFloat("min");
	maxDist = spawnArgs.GetFloat("max");
	const float height = spawnArgs.GetFloat("height");
	const float fov = spawnArgs.GetFloat("fov", "60");
	offset = spawnArgs.GetVector("offset");

	const kuVec3& org = GetPhysics()->GetOrigin() + offset;
	// The offset point is the middle of the height band: with org.z 100 and height 80 it runs from
	// 60 to 140.
	minHeight = org.z - height * 0.5f;
	maxHeight = minHeight + height;

	const kuMat3& axis = GetPhysics()->GetAxis();
	const float yaw = axis[0].ToYaw();
	// These are not the edges of the cone but flat normals pointing into it, so a point is inside
	// when its dot product with both is not negative. With yaw 0 and fov 60, coneLeft points to
	// -60 degrees, square to the left edge at +30, and coneRight points to +60.
	coneLeft = kuAngles(0.0f, yaw + fov * 0.5f - 90.0f, 0.0f).ToForward();
	coneRight = kuAngles(0.0f, yaw - fov * 0.5f + 90.0f, 0.0f).ToForward();
	disabled = spawnArgs.GetBool("start_off");
}

// Restore reads the fields back in exactly this order, so a new field must be added at the same
// place in both.
void kuCombatNode::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(minDist);
	savefile->WriteFloat(maxDist);
	savefile->WriteFloat(coneDist);
	savefile->WriteFloat(minHeight);
	savefile->WriteFloat(maxHeight);
	savefile->WriteVec3(coneLeft);
	savefile->WriteVec3(coneRight);
	savefile->WriteVec3(offset);
	savefile->WriteBool(disabled);
}

void kuCombatNode::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(minDist);
	savefile->ReadFloat(maxDist);
	savefile->ReadFloat(coneDist);
	savefile->ReadFloat(minHeight);
	savefile->ReadFloat(maxHeight);
	savefile->ReadVec3(coneLeft);
	savefile->ReadVec3(coneRight);
	savefile->ReadVec3(offset);
	savefile->ReadBool(disabled);
}

// Tests the actor's bounds as if it stood at pos, which need not be where it is now. The disabled
// flag is not looked at here; a caller that cares must check it.
bool kuCombatNode::EntityInView(kuActor* actor, const kuVec3& pos) {
	if (actor == nullptr || actor->health <= 0) {
		return false;
	}
	const kuBounds& bounds = actor->GetPhysics()->GetBounds();
	// Overlap with the band is enough. For a band of 60 to 140 and bounds from 0 to 74, a body at
	// z -10 passes with its top at 64, while one at z 140 fails.
	if (pos.z + bounds[1].z < minHeight || pos.z + bounds[0].z >= maxHeight) {
		return false;
	}
	const kuVec3& org = GetPhysics()->GetOrigin() + offset;
	const kuMat3& axis = GetPhysics()->GetAxis();
	const kuVec3 dir = pos - org;
	// Distance is measured along the facing, so min and max are flat planes, not circles: a point
	// 100 ahead and 50 to the side has dist 100.
	const float dist = dir * axis[0];
	if (dist < minDist || dist > maxDist) {
		return false;
	}
	// A point on an edge counts as inside. With fov 60, a point 100 ahead passes at 50 to the side
	// (50 - 43.3 is positive) and fails at 60 (50 - 52 is negative).
	return !(dir * coneLeft < 0.0f || dir * coneRight < 0.0f);
}

// A toggle, not a switch-on: it enables a node spawned with start_off, disables an enabled one,
// and also brings back a node that Event_MarkUsed turned off.
void kuCombatNode::Event_Activate(kuEntity*) {
	disabled = !disabled;
}

void kuCombatNode::Event_MarkUsed() {
	// a node used once is not offered again
	if (spawnArgs.GetBool("use_once")) {
		disabled = true;
	}
}

// Goes through all spawned entities and draws the zone of each combat node: grey when disabled,
// yellow when the local player stands in it, red otherwise.
void kuCombatNode::DrawDebugInfo() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(kuCombatNode::Type)) {
			continue;
		}
		kuCombatNode* node = static_cast<kuCombatNode*>(ent);
		kuVec4 color;
		if (node->disabled) {
			color = colorMdGrey;
		} else if (player != nullptr && node->EntityInView(player, player->GetPhysics()->GetOrigin())) {
			color = colorYellow;
		} else {
			color = colorRed;
		}

		const kuVec3& nodeOrg = node->GetPhysics()->GetOrigin();
		const kuVec3 org = nodeOrg + node->offset;
		// Turning a normal by 90 degrees gives back the direction of its edge: (0.5, -0.866)
		// becomes (0.866, 0.5), which is 30 degrees to the left.
		kuVec3 leftDir(-node->coneLeft.y, node->coneLeft.x, 0.0f);
		leftDir.Normalize();
		kuVec3 rightDir(node->coneRight.y, -node->coneRight.x, 0.0f);
		rightDir.Normalize();
		const kuMat3& axis = node->GetPhysics()->GetAxis();
		// This is the cosine of half the opening angle. Near 180 degrees it approaches zero and
		// the division below would blow up, so such nodes are not drawn.
		const float cone = node->coneRight * axis[1];
		if (fabsf(cone) <= 0.1f) {
			continue;
		}
		// Lengthens the edge so that it ends on the flat far plane: with fov 60 and maxDist 866,
		// the edge is 1000 long.
		const float farDist = node->maxDist / cone;
		const kuVec3 leftNear = org + leftDir * node->minDist;
		const kuVec3 leftFar = org + leftDir * farDist;
		const kuVec3 rightNear = org + rightDir * node->minDist;
		const kuVec3 rightFar = org + rightDir * farDist;

		kuRenderWorld* rw = gameLocal.gameRenderWorld;
		rw->DebugLine(color, nodeOrg, (leftNear + rightNear) * 0.5f, 1, false);
		rw->DebugLine(color, leftNear, leftFar, 1, false);
		rw->DebugLine(color, leftNear, rightNear, 1, false);
		rw->DebugLine(color, rightNear, rightFar, 1, false);
		rw->DebugLine(color, leftFar, rightFar, 1, false);
		rw->DebugBounds(color, kuBounds(kuVec3(-16.0f, -16.0f, 0.0f), kuVec3(16.0f, 16.0f, node->maxHeight)), org, 1);
	}
}

// ---- area searches

namespace {

// The PVS areas, at most four, of the cube of half-size 16 around a point.
int AreasAround(const kuVec3& point, int areas[4]) {
	return gameLocal.pvs.GetPVSAreas(kuBounds(point).Expand(16.0f), areas, 4);
}

// The current PVS of the areas of a body standing at pos.
pvsHandle_t StandingPVS(const kuVec3& pos, int areas[4]) {
	const kuBounds bounds(pos - kuVec3(16.0f, 16.0f, 0.0f), pos + kuVec3(16.0f, 16.0f, 64.0f));
	const int numAreas = gameLocal.pvs.GetPVSAreas(bounds, areas, 4);
	// The handle belongs to the caller, who must give it back with FreeCurrentPVS; the search
	// classes below do so in their destructors.
	return gameLocal.pvs.SetupCurrentPVS(areas, numAreas, PVS_PORTAL_STATE);
}

}  // namespace

kuAASFindCover::kuAASFindCover(const kuVec3& hideFromPos) {
	hidePVS = StandingPVS(hideFromPos, PVSAreas);
}

kuAASFindCover::~kuAASFindCover() {
	gameLocal.pvs.FreeCurrentPVS(hidePVS);
}

// Cover here means that none of the areas around the centre is in the hidden-from PVS. No line of
// sight is traced, so a spot behind a crate in the same room does not count.
bool kuAASFindCover::TestArea(const kuAAS* aas, int areaNum) {
	const kuVec3 areaCenter = aas->AreaCenter(areaNum) + kuVec3(0.0f, 0.0f, 1.0f);
	int areas[4];
	const int numAreas = AreasAround(areaCenter, areas);
	return !gameLocal.pvs.InCurrentPVS(hidePVS, areas, numAreas);
}

kuAASFindAreaOutOfRange::kuAASFindAreaOutOfRange(const kuVec3& targetPos, float maxDist)
    : targetPos(targetPos), maxDistSqr(maxDist * maxDist) {}

bool kuAASFindAreaOutOfRange::TestArea(const kuAAS* aas, int areaNum) {
	const kuVec3 areaCenter = aas->AreaCenter(areaNum);
	// A maxDist of 0 turns the distance test off. It ignores height, and the limit itself passes:
	// with maxDist 200, offsets of 120 and 160 give exactly 40000 and are accepted.
	if (maxDistSqr > 0.0f) {
		const float dx = targetPos.x - areaCenter.x;
		const float dy = targetPos.y - areaCenter.y;
		if (dx * dx + dy * dy < maxDistSqr) {
			return false;
		}
	}
	// Being far enough is not sufficient: the area must also have an open line to the target,
	// stopped by opaque contents alone.
	trace_s trace;
	gameLocal.clip.Translation(trace, targetPos, areaCenter + kuVec3(0.0f, 0.0f, 1.0f), nullptr, mat3_identity,
	                           CONTENTS_OPAQUE, nullptr);
	return trace.fraction >= 1.0f;
}

kuAASFindAttackPosition::kuAASFindAttackPosition(const kuAI* self, const kuMat3& gravityAxis, kuEntity* target,
                                                 const kuVec3& targetPos, const kuVec3& fireOffset)
    : self(self), target(target), targetPos(targetPos), fireOffset(fireOffset), gravityAxis(gravityAxis) {
	// A box around the monster's present origin, 128 units wide and from 8 below to 64 above it.
	// TestArea refuses centres inside it, so that the search yields a real change of place.
	excludeBounds = kuBounds(kuVec3(-64.0f, -64.0f, -8.0f), kuVec3(64.0f, 64.0f, 64.0f));
	excludeBounds.TranslateSelf(self->GetPhysics()->GetOrigin());
	targetPVS = StandingPVS(targetPos, PVSAreas);
}

kuAASFindAttackPosition::~kuAASFindAttackPosition() {
	gameLocal.pvs.FreeCurrentPVS(targetPVS);
}

// The box and PVS tests come first and spare most of the work of GetAimDir for areas that cannot
// qualify.
bool kuAASFindAttackPosition::TestArea(const kuAAS* aas, int areaNum) {
	const kuVec3 areaCenter = aas->AreaCenter(areaNum) + kuVec3(0.0f, 0.0f, 1.0f);
	// too close to where the monster already stands
	if (excludeBounds.ContainsPoint(areaCenter)) {
		return false;
	}
	int areas[4];
	const int numAreas = AreasAround(areaCenter, areas);
	if (!gameLocal.pvs.InCurrentPVS(targetPVS, areas, numAreas)) {
		return false;
	}
	// the fire offset turned to face the target in the monster's gravity frame
	const kuVec3 dir = targetPos - areaCenter;
	// Dropping the third component leaves a pure turn without pitch. With an identity gravity axis
	// and the target along +y, a fire offset of (10, 0, 40) becomes (0, 10, 40).
	kuVec3 local(dir * gravityAxis[0], dir * gravityAxis[1], 0.0f);
	local.Normalize();
	const kuMat3 axis = local.ToMat3();
	const kuVec3 fromPos = areaCenter + kuRowTimes(fireOffset, axis);
	kuVec3 aimDir;
	// The direction found is thrown away; what counts is whether a shot from there can be aimed at
	// all.
	return self->GetAimDir(fromPos, target, self, aimDir);
}
