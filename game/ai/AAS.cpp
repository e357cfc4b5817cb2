// The navigation object's life and its plain area queries, which forward to the loaded file.

#include "aas/AASFileManager.h"
#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/ai/AAS_local.h"

kuAAS* kuAAS::Alloc() {
	return new kuAASLocal;
}

kuAASLocal::kuAASLocal() {}

// Routing and obstacles refer to areas of the file, so they are taken down while it is still set
// and the file is freed last, in the same order as Shutdown.
kuAASLocal::~kuAASLocal() {
	if (file != nullptr) {
		ShutdownRouting();
		RemoveAllObstacles();
		AASFileManager->FreeAAS(file);
		file = nullptr;
	}
	obstacles.Clear();
}

// A loaded file is kept only if the name matches, ignoring case, and the checksum is equal; the
// same name with another checksum is loaded afresh. On false, file stays null and the queries give
// their fallback answers.
bool kuAASLocal::Init(const kuStr& mapName, unsigned int mapFileCRC) {
	if (file != nullptr) {
		if (mapName.Icmp(file->name.c_str()) == 0 && file->crc == mapFileCRC) {
			common->Printf("Keeping %s\n", file->name.c_str());
			// This path skips SetupRouting, so obstacles of the previous run must be taken out of
			// the kept routing here.
			RemoveAllObstacles();
			return true;
		}
		Shutdown();
	}
	file = AASFileManager->LoadAAS(mapName.c_str(), mapFileCRC);
	if (file == nullptr) {
		common->DWarning("Couldn't load AAS file: '%s'", mapName.c_str());
		return false;
	}
	// a file routing cannot take (an error raised in set-up) is let go, so that the next map load with the
	// same name loads it again instead of keeping half-made routing
	try {
		SetupRouting();
	} catch (...) {
		Shutdown();
		throw;
	}
	return true;
}

void kuAASLocal::Shutdown() {
	if (file == nullptr) {
		return;
	}
	ShutdownRouting();
	RemoveAllObstacles();
	AASFileManager->FreeAAS(file);
	file = nullptr;
}

void kuAASLocal::Stats() const {
	if (file == nullptr) {
		return;
	}
	common->Printf("[%s]\n", file->name.c_str());
	file->PrintInfo();
	RoutingStats();
}

void kuAASLocal::Test(const kuVec3&) {}

void kuAASLocal::ShowWalkPath(const kuVec3&, int, const kuVec3&) const {}

void kuAASLocal::ShowFlyPath(const kuVec3&, int, const kuVec3&) const {}

const kuAASSettings* kuAASLocal::GetSettings() const {
	return file != nullptr ? &file->settings : nullptr;
}

kuBounds kuAASLocal::DefaultSearchBounds() const {
	// Built on the first call and reused; it supplies a search box while no file is loaded.
	static const kuAASSettings defaults;
	return (file != nullptr ? file->settings : defaults).boundingBoxes[0];
}

int kuAASLocal::PointAreaNum(const kuVec3& origin) const {
	return file != nullptr ? file->PointAreaNum(origin) : 0;
}

int kuAASLocal::PointReachableAreaNum(const kuVec3& origin, const kuBounds& searchBounds, const int areaFlags) const {
	return file != nullptr ? file->PointReachableAreaNum(origin, searchBounds, areaFlags, TRAVEL_INVALID) : 0;
}

int kuAASLocal::BoundsReachableAreaNum(const kuBounds& bounds, const int areaFlags) const {
	return file != nullptr ? file->BoundsReachableAreaNum(bounds, areaFlags, TRAVEL_INVALID) : 0;
}

void kuAASLocal::PushPointIntoAreaNum(int areaNum, kuVec3& origin) const {
	if (file != nullptr) {
		file->PushPointIntoAreaNum(areaNum, origin);
	}
}

// The number is not range-checked here or in the two flag getters below: callers must pass an
// index the file has, as Test ensures through AreaInRange.
kuVec3 kuAASLocal::AreaCenter(int areaNum) const {
	return file != nullptr ? file->areas[areaNum].center : vec3_origin;
}

int kuAASLocal::AreaFlags(int areaNum) const {
	return file != nullptr ? file->areas[areaNum].flags : 0;
}

int kuAASLocal::AreaTravelFlags(int areaNum) const {
	return file != nullptr ? file->areas[areaNum].travelFlags : 0;
}

bool kuAASLocal::Trace(aasTrace_s& trace, const kuVec3& start, const kuVec3& end) const {
	if (file == nullptr) {
		// Without a file the trace reports no progress and no areas crossed.
		trace.fraction = 0.0f;
		trace.lastAreaNum = 0;
		trace.numAreas = 0;
		return true;
	}
	return file->Trace(trace, start, end);
}

const kuPlane& kuAASLocal::GetPlane(int planeNum) const {
	// Static because a reference is returned; a local plane would be gone when the caller reads
	// it.
	static const kuPlane dummy(0.0f, 0.0f, 0.0f, 0.0f);
	return file != nullptr ? file->planeList[planeNum] : dummy;
}

void kuAASLocal::GetEdgeVertexNumbers(int edgeNum, int verts[2]) const {
	if (file == nullptr) {
		verts[0] = verts[1] = 0;
		return;
	}
	// The sign of an edge number gives its direction: 7 yields vertexNum[0] then vertexNum[1],
	// while -7 looks up the same edge and yields them swapped, since v is 1 and v ^ 1 is 0.
	const int v = edgeNum < 0 ? 1 : 0;
	const aasEdge_s& edge = file->edges[abs(edgeNum)];
	verts[0] = edge.vertexNum[v];
	verts[1] = edge.vertexNum[v ^ 1];
}

void kuAASLocal::GetEdge(int edgeNum, kuVec3& start, kuVec3& end) const {
	if (file == nullptr) {
		start.Zero();
		end.Zero();
		return;
	}
	const int v = edgeNum < 0 ? 1 : 0;
	const aasEdge_s& edge = file->edges[abs(edgeNum)];
	start = file->vertices[edge.vertexNum[v]];
	end = file->vertices[edge.vertexNum[v ^ 1]];
}
