// World queries and game services: entities by trace, key, class and radius,
// the monsters' alert, requirements, locations per area, portals and the
// portal sky, the navigation sets and their obstacles, the field of view, the
// map file for editing, the global material and frame commands.

#include <cmath>
#include <cstring>

#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/AAS.h"
#include "game/ai/Actor.h"
#include "game/anim/Anim_Testmodel.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/world/Misc.h"
#include "kulib/MapFile.h"
#include "kulib/math/Math.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"

// ---- entity look-ups ------------------------------------------------------------------

kuEntity* kuGameLocal::GetTraceEntity(const trace_s& trace) const {
	// The entity number must be in range and its slot filled; anything else counts as no entity.
	const int num = trace.contact.entityNum;
	if (num < 0 || num >= MAX_GENTITIES || entities[num] == nullptr) {
		return nullptr;
	}
	// A bound part answers with its master, so a hit on something attached to a mover reports the
	// mover.
	kuEntity* master = entities[num]->GetBindMaster();
	return master != nullptr ? master : entities[num];
}

// Collects the entities named by the values of keys that begin with ref, ignoring case: ref
// "target" takes "target", "target0" and "Target_b" alike. The list is emptied first, names that
// FindEntity does not resolve are left out, and two keys naming one entity add it twice.
int kuGameLocal::GetTargets(const kuDict& args, kuList<kuEntityPtr<kuEntity>>& list, const char* ref) const {
	list.Clear();
	const int refLength = static_cast<int>(strlen(ref));
	for (int i = 0; i < args.GetNumKeyVals(); i++) {
		const kuKeyValue* arg = args.GetKeyVal(i);
		if (kuStr::Icmpn(arg->GetKey().c_str(), ref, refLength) != 0) {
			continue;
		}
		if (kuEntity* ent = FindEntity(arg->GetValue().c_str())) {
			list.Append(kuEntityPtr<kuEntity>(ent));
		}
	}
	return list.Num();
}

// The search begins after from, so passing the last result back steps through the matches one by
// one; null starts at the head. The entity passed must still be linked in spawnedEntities for the
// walk to go on.
kuEntity* kuGameLocal::FindEntityUsingDef(kuEntity* from, const char* match) const {
	kuEntity* ent = from == nullptr ? spawnedEntities.Next() : from->spawnNode.Next();
	for (; ent != nullptr; ent = ent->spawnNode.Next()) {
		if (kuStr::Icmp(ent->GetEntityDefName(), match) == 0) {
			return ent;
		}
	}
	return nullptr;
}

kuEntity* kuGameLocal::FindTraceEntity(const kuVec3& start, const kuVec3& end, const kuTypeInfo& c,
                                       const kuEntity* skip) const {
	// Scales are fractions of the way from start to end, so beginning at 1 drops hits at or beyond
	// end. With boxes hit at 0.6 and then 0.3, the second replaces the first; of two equal hits
	// the earlier in the list stays.
	float bestScale = 1.0f;
	kuEntity* bestEnt = nullptr;
	const kuVec3 dir = end - start;
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(c) || ent == skip) {
			continue;
		}
		const kuBounds b = ent->GetPhysics()->GetAbsBounds().Expand(16.0f);
		float scale;
		if (b.RayIntersection(start, dir, scale) && scale >= 0.0f && scale < bestScale) {
			bestEnt = ent;
			bestScale = scale;
		}
	}
	return bestEnt;
}

int kuGameLocal::EntitiesWithinRadius(const kuVec3& org, float radius, kuEntity** entityList, int maxCount) const {
	// The test is box against box, not true distance: with radius 100, a small entity offset by 90
	// on each axis lies about 156 units off and is still listed.
	const kuBounds bo(org - kuVec3(radius, radius, radius), org + kuVec3(radius, radius, radius));
	int count = 0;
	// the caller's capacity ends the walk: nothing is written past its array
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr && count < maxCount; ent = ent->spawnNode.Next()) {
		if (ent->GetPhysics()->GetAbsBounds().IntersectsBounds(bo)) {
			entityList[count++] = ent;
		}
	}
	return count;
}

// ---- alerts and requirements ----------------------------------------------------------

void kuGameLocal::AlertAI(kuEntity* ent) {
	if (ent != nullptr && ent->IsType(kuActor::Type)) {
		// The alert lasts for this frame and the next: raised in frame 10 it stores 11, so
		// GetAlertEntity answers in 10 and 11 and gives null from 12 on.
		lastAIAlertTime = frameNumber + 1;
		lastAIAlertEnt.SetEntity(ent);
	}
}

kuActor* kuGameLocal::GetAlertEntity() const {
	if (lastAIAlertTime >= frameNumber) {
		// AlertAI stores nothing but actors, which makes this downcast valid.
		return static_cast<kuActor*>(lastAIAlertEnt.GetEntity());
	}
	return nullptr;
}

bool kuGameLocal::RequirementMet(kuEntity* activator, const kuStr& requiredItem, int removeItem) {
	// Only players can be asked for an item, so a monster activating the same thing passes, as
	// does anyone when no item is named.
	if (requiredItem.Length() == 0 || activator == nullptr || !activator->IsType(kuPlayer::Type)) {
		return true;
	}
	kuPlayer* player = static_cast<kuPlayer*>(activator);
	kuDict* item = player->FindInventoryItem(requiredItem.c_str());
	if (item == nullptr) {
		return false;
	}
	if (removeItem != 0) {
		player->RemoveInventoryItem(item);
	}
	return true;
}

// ---- locations, portals and the portal sky --------------------------------------------

void kuGameLocal::SpreadLocations() {
	if (gameRenderWorld == nullptr) {
		return;
	}
	const int numAreas = gameRenderWorld->NumAreas();
	delete[] locationEntities;
	// The parentheses null every entry, and LocationForPoint returns that null for areas no
	// location reaches. At least one entry is allocated even for a world without areas.
	locationEntities = new kuLocationEntity*[numAreas > 0 ? numAreas : 1]();
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(kuLocationEntity::Type)) {
			continue;
		}
		const kuVec3 point = ent->spawnArgs.GetVector("origin", "0 0 0");
		const int areaNum = gameRenderWorld->PointInArea(point);
		if (areaNum < 0) {
			Printf("SpreadLocations: location '%s' is not in a valid area\n", ent->spawnArgs.GetString("name"));
			continue;
		}
		if (areaNum >= numAreas) {
			Error("kuGameLocal::SpreadLocations: areaNum >= gameRenderWorld->NumAreas()");
		}
		// The area may be taken by a location standing in it or by one that spread here from a
		// connected area. The later entity then neither claims the area nor spreads.
		if (locationEntities[areaNum] != nullptr) {
			Warning("location entity '%s' overlaps '%s'", ent->spawnArgs.GetString("name"),
			        locationEntities[areaNum]->spawnArgs.GetString("name"));
			continue;
		}
		kuLocationEntity* location = static_cast<kuLocationEntity*>(ent);
		locationEntities[areaNum] = location;
		for (int i = 0; i < numAreas; i++) {
			// Spreads to areas connected without a portal that blocks locations, so one entity can
			// name a whole group of rooms.
			if (i != areaNum && gameRenderWorld->AreasAreConnected(areaNum, i, PORTAL_BLOCKS_LOCATION)) {
				locationEntities[i] = location;
			}
		}
	}
}

kuLocationEntity* kuGameLocal::LocationForPoint(const kuVec3& point) {
	if (locationEntities == nullptr || gameRenderWorld == nullptr) {
		return nullptr;
	}
	const int areaNum = gameRenderWorld->PointInArea(point);
	if (areaNum < 0) {
		return nullptr;
	}
	if (areaNum >= gameRenderWorld->NumAreas()) {
		Error("kuGameLocal::LocationForPoint: areaNum >= gameRenderWorld->NumAreas()");
	}
	return locationEntities[areaNum];
}

void kuGameLocal::SetPortalState(int portal, int blockingBits) {
	if (gameRenderWorld != nullptr) {
		gameRenderWorld->SetPortalState(portal, blockingBits);
	}
}

void kuGameLocal::SetPortalSkyEnt(kuEntity* ent) {
	portalSkyEnt = ent;
}

// ---- navigation sets ------------------------------------------------------------------

kuAAS* kuGameLocal::GetAAS(int num) const {
	// A set without settings is treated like a missing one, so callers need just a null check.
	if (num < 0 || num >= aasList.Num() || aasList[num] == nullptr || aasList[num]->GetSettings() == nullptr) {
		return nullptr;
	}
	return aasList[num];
}

kuAAS* kuGameLocal::GetAAS(const char* name) const {
	// The names and the sets run in parallel: a name's index picks its set. The comparison is
	// case-sensitive.
	for (int i = 0; i < aasNames.Num() && i < aasList.Num(); i++) {
		if (kuStr::Cmp(aasNames[i].c_str(), name) == 0) {
			return aasList[i] != nullptr && aasList[i]->GetSettings() != nullptr ? aasList[i] : nullptr;
		}
	}
	return nullptr;
}

void kuGameLocal::SetAASAreaState(const kuBounds& bounds, const int areaContents, bool closed) {
	for (kuAAS* aas : aasList) {
		if (aas != nullptr) {
			aas->SetAreaState(bounds, areaContents, closed);
		}
	}
}

int kuGameLocal::AddAASObstacle(const kuBounds& bounds) {
	// Without a first set nothing is added anywhere, since the handle returned comes from that
	// set.
	if (aasList.Num() == 0 || aasList[0] == nullptr) {
		return -1;
	}
	const int obstacle = aasList[0]->AddObstacle(bounds);
	for (int i = 1; i < aasList.Num(); i++) {
		if (aasList[i] != nullptr) {
			aasList[i]->AddObstacle(bounds);
		}
	}
	return obstacle;
}

void kuGameLocal::RemoveAASObstacle(const int handle) {
	for (kuAAS* aas : aasList) {
		if (aas != nullptr) {
			aas->RemoveObstacle(handle);
		}
	}
}

void kuGameLocal::RemoveAllAASObstacles() {
	for (kuAAS* aas : aasList) {
		if (aas != nullptr) {
			aas->RemoveAllObstacles();
		}
	}
}

// ---- view, map and script -------------------------------------------------------------

void kuGameLocal::CalcFov(float base_fov, float& fov_x, float& fov_y) const {
	const int width = renderSystem != nullptr ? renderSystem->GetWidth() : 0;
	const int height = renderSystem != nullptr ? renderSystem->GetHeight() : 0;
	if (width == height || height <= 0) {
		// a square screen, or none to measure
		fov_x = base_fov;
		fov_y = base_fov;
		return;
	}
	const float pixelAspect = renderSystem->GetPixelAspect();
	// base_fov is the horizontal angle on a 16:9 screen. The vertical angle is derived from it and
	// kept, then the horizontal one is fitted to the real screen: 90 gives 58.7 vertical, which
	// with square pixels becomes 73.7 horizontal at 1024 by 768 and 90 again at 1920 by 1080.
	const float y = 2.0f * atan2f(9.0f * tanf((base_fov * kuMath::M_DEG2RAD) * 0.5f), 16.0f);
	const float x = 2.0f * atan2f(static_cast<float>(width) * pixelAspect * tanf(y * 0.5f), static_cast<float>(height));
	fov_x = x * kuMath::M_RAD2DEG;
	fov_y = y * kuMath::M_RAD2DEG;
}

kuMapFile* kuGameLocal::GetLevelMap() {
	// A parsed map is reused only while it holds primitive data; otherwise a fresh parse replaces
	// it, which invalidates pointers handed out earlier. The game keeps ownership.
	if (mapFile != nullptr && mapFile->hasPrimitiveData) {
		return mapFile;
	}
	if (mapFileName.Length() == 0) {
		return nullptr;
	}
	delete mapFile;
	mapFile = new kuMapFile;
	if (!mapFile->Parse(mapFileName.c_str(), false, false)) {
		// A failed parse leaves null behind, so no half-read map is handed out and the next call
		// tries again.
		delete mapFile;
		mapFile = nullptr;
	}
	return mapFile;
}

void kuGameLocal::CallFrameCommand(kuEntity* ent, const function_t* frameCommand) {
	if (frameCommandThread == nullptr) {
		return;
	}
	frameCommandThread->CallFunction(ent, frameCommand, true);
	frameCommandThread->Execute();
}

void kuGameLocal::CallObjectFrameCommand(kuEntity* ent, const char* frameCommand) {
	// The function is looked up by name on the entity's own script object, so ent must not be
	// null. A test model lacking it is passed over in silence; for other entities it is an error.
	const function_t* func = ent->scriptObject.GetFunction(frameCommand);
	if (func != nullptr) {
		CallFrameCommand(ent, func);
	} else if (!ent->IsType(kuTestModel::Type)) {
		Error("Unknown function '%s' called for frame command on entity '%s'", frameCommand, ent->GetName());
	}
}
