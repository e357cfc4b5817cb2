#ifndef GAME_PVS_H
#define GAME_PVS_H

// Potentially visible sets of the render world's areas, for game logic.
// - Init builds, once per map, the table of areas potentially visible from
//   anywhere inside each area, by flooding from portal to portal, narrowed by
//   the planes that bound each passage through an area. The table is
//   conservative: it never hides an area that can be seen.
// - A current set is a bit set over the areas built from source areas (a
//   point, a box, a list), optionally limited to the areas joined to them
//   through portals open now. 64 slots, allocated by Init, hold them; a
//   handle names a slot and its check value. Setting a set up allocates
//   nothing; queries are bit tests.
// - A world without areas keeps no storage: sets are empty and every answer
//   is false.
// Game-thread only; nothing is locked.

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Vector.h"

enum pvsType_t {
	PVS_PORTAL_STATE = 0,         // the sources' rows, limited to areas joined through open portals
	PVS_IGNORE_PORTAL_STATE = 1,  // the sources' rows
	PVS_ALL_CONNECTED = 2         // every area joined through open portals
};

// A current set: its slot 0..63, -1 for none, and a check value.
struct pvsHandle_s {
	int i;
	unsigned int h;
};
typedef pvsHandle_s pvsHandle_t;

struct pvsCurrentSlot_s {
	pvsHandle_t handle;  // slot index -1 while free
	unsigned char* pvs;  // area set
};

struct pvsPortal_s;
struct pvsAreaInfo_s;
struct pvsStack_s;
class kuWinding;

const int MAX_CURRENT_PVS = 64;

class kuPVS {
public:
	kuPVS();
	~kuPVS();
	kuPVS(const kuPVS&) = delete;
	kuPVS& operator=(const kuPVS&) = delete;

	// Builds the table of the game render world's areas and prints the build's figures.
	void Init();
	// Releases the tables and the slot sets; the slot handles stay.
	void Shutdown();
	bool IsInitialized() const { return areaPVS != nullptr; }

	int GetPVSArea(const kuVec3& point) const;
	int GetPVSAreas(const kuBounds& bounds, int* areas, int maxAreas) const;
	// Marks every area reachable from curArea through portals that do not block view.
	void GetConnectedAreas(int curArea, bool* connectedAreas) const;

	// The 65th set at once is a game error.
	pvsHandle_t SetupCurrentPVS(const kuVec3& source, pvsType_t type = PVS_PORTAL_STATE) const;
	pvsHandle_t SetupCurrentPVS(const kuBounds& source, pvsType_t type = PVS_PORTAL_STATE) const;
	pvsHandle_t SetupCurrentPVS(int sourceArea, pvsType_t type = PVS_PORTAL_STATE) const;
	// Area numbers outside the world are skipped.
	pvsHandle_t SetupCurrentPVS(const int* sourceAreas, int numSourceAreas, pvsType_t type = PVS_PORTAL_STATE) const;
	pvsHandle_t MergeCurrentPVS(pvsHandle_t pvs1, pvsHandle_t pvs2) const;
	void FreeCurrentPVS(pvsHandle_t handle) const;
	// An invalid handle warns and answers false.
	bool InCurrentPVS(pvsHandle_t handle, const kuVec3& target) const;
	bool InCurrentPVS(pvsHandle_t handle, const kuBounds& target) const;
	bool InCurrentPVS(pvsHandle_t handle, int targetArea) const;
	bool InCurrentPVS(pvsHandle_t handle, const int* targetAreas, int numTargetAreas) const;
	bool CheckAreasForPortalSky(pvsHandle_t handle, const kuVec3& origin);

	// Outlines the portals of every area of the set through the render world's debug lines: red for the
	// source areas, cyan for the rest, one frame long.
	void DrawPVS(const kuVec3& source, pvsType_t type = PVS_PORTAL_STATE) const;
	void DrawPVS(const kuBounds& source, pvsType_t type = PVS_PORTAL_STATE) const;
	void DrawCurrentPVS(pvsHandle_t handle, const kuVec3& source) const;

	int NumAreas() const { return numAreas; }
	int NumPortals() const { return numPortals; }
	// Row a of the table: the areas potentially visible from area a; null without a table.
	const unsigned char* AreaRow(int area) const;
	// The set a valid handle names; null otherwise.
	const unsigned char* CurrentSet(pvsHandle_t handle) const;
	int AreaVisBytes() const { return areaVisBytes; }

private:
	int numAreas;
	int numPortals;
	bool* connectedAreas;
	int* areaQueue;
	unsigned char* areaPVS;
	mutable pvsCurrentSlot_s currentPVS[MAX_CURRENT_PVS];
	int portalVisBytes;
	int portalVisLongs;
	int areaVisBytes;
	int areaVisLongs;
	pvsPortal_s* pvsPortals;
	pvsAreaInfo_s* pvsAreas;
	pvsPortal_s** areaPortalList;

	int GetPortalCount() const;
	void CreatePVSData();
	void DestroyPVSData();
	void CopyPortalPVSToMightSee() const;
	void FloodFrontPortalPVS_r(pvsPortal_s* portal, int areaNum) const;
	void FrontPortalPVS() const;
	pvsStack_s* FloodPassagePVS_r(pvsPortal_s* source, const pvsPortal_s* portal, pvsStack_s* prevStack) const;
	void PassagePVS() const;
	void AddPassageBoundaries(const kuWinding& source, const kuWinding& pass, bool flipClip, kuPlane* bounds,
	                          int& numBounds, int maxBounds) const;
	void CreatePassages() const;
	void DestroyPassages() const;
	int AreaPVSFromPortalPVS() const;
	pvsHandle_t AllocCurrentPVS(unsigned int h) const;
	bool ValidHandle(pvsHandle_t handle) const;
	int PortalIndex(const pvsPortal_s* portal) const;
	void DrawSet(const unsigned char* set, const int* sources, int numSources) const;
};

#endif
