/*
 * Rooms and doors are added to plain vectors, and the area and portal queries are answered from
 * them by index. An area number is a room's index, while a portal handle is a door's index plus
 * one, leaving 0 for no portal. Both rooms of a door have to be added before the door, since
 * AddDoor reads their bounds. Blocking bits live in the door, so a change through SetPortalState
 * shows from both rooms.
 */
#ifndef GAME_TESTS_SUPPORT_ROOMWORLD_H
#define GAME_TESTS_SUPPORT_ROOMWORLD_H

// A render world of axis-aligned rooms joined by door rectangles, answering
// the area and portal queries the game's PVS asks, for tests and benchmarks.
// A door's winding faces the room that lists it. Everything else does nothing.

#include <utility>
#include <vector>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/Winding.h"
#include "renderer/world/RenderWorld.h"

class kuRoomWorld : public kuRenderWorld {
public:
	struct door_t {
		int rooms[2];
		int axis;             // the axis the door faces along
		float coord;          // where on that axis
		kuBounds rect;        // its extent (the axis component is coord)
		// The same four corners twice, in opposite order, so that each plane normal points into
		// its room.
		kuWinding facing[2];  // facing rooms[0], rooms[1]
		int blockingBits = 0;
	};
	std::vector<kuBounds> rooms;
	std::vector<door_t> doors;
	std::vector<bool> portalSky;
	std::vector<std::vector<std::pair<int, int>>> areaPortals;  // per room: (door, side), in door order

	// Grows the three per-room vectors together, so one area number is valid in all of them.
	int AddRoom(const kuVec3& mins, const kuVec3& maxs) {
		rooms.push_back(kuBounds(mins, maxs));
		portalSky.push_back(false);
		areaPortals.emplace_back();
		return static_cast<int>(rooms.size()) - 1;
	}
	// A door in the wall at `coord` along `axis` between two rooms, spanning lo..hi on the other axes.
	int AddDoor(int a, int b, int axis, float coord, const kuVec3& lo, const kuVec3& hi) {
		door_t d;
		d.rooms[0] = a;
		d.rooms[1] = b;
		d.axis = axis;
		d.coord = coord;
		kuVec3 mins = lo;
		kuVec3 maxs = hi;
		mins[axis] = coord;
		maxs[axis] = coord;
		d.rect = kuBounds(mins, maxs);
		// The two axes the door spans, taken cyclically: a door on axis 1 has u = 2 and v = 0.
		const int u = (axis + 1) % 3;
		const int v = (axis + 2) % 3;
		kuVec3 corners[4];
		for (int k = 0; k < 4; k++) {
			corners[k][axis] = coord;
		}
		corners[0][u] = mins[u], corners[0][v] = mins[v];
		corners[1][u] = maxs[u], corners[1][v] = mins[v];
		corners[2][u] = maxs[u], corners[2][v] = maxs[v];
		corners[3][u] = mins[u], corners[3][v] = maxs[v];
		for (int side = 0; side < 2; side++) {
			kuWinding& w = d.facing[side];
			for (const kuVec3& c : corners) {
				w.AddPoint(c);
			}
			kuVec3 normal;
			float dist;
			w.GetPlane(normal, dist);
			const kuVec3 center = (rooms[d.rooms[side]][0] + rooms[d.rooms[side]][1]) * 0.5f;
			// Turns the winding when its normal points away from the room's centre. For rooms at x
			// 0 to 100 and 100 to 200 with a door at x = 100 and a normal along +x, the first
			// centre is at -50 from the door, so side 0 is reversed and side 1 is kept.
			if ((center - corners[0]) * normal < 0.0f) {
				w.ReverseSelf();
			}
		}
		doors.push_back(d);
		const int index = static_cast<int>(doors.size()) - 1;
		// The side stored with the door tells GetPortal which winding to use and which room lies
		// beyond.
		areaPortals[a].push_back({index, 0});
		areaPortals[b].push_back({index, 1});
		return index;
	}

	bool InitFromMap(const char*) override { return true; }
	void ResetLocalRenderModels() override {}
	bool CheckAreaForPortalSky(int areaNum) override {
		return areaNum >= 0 && areaNum < static_cast<int>(portalSky.size()) && portalSky[areaNum];
	}
	int AddEntityDef(const renderEntity_s*) override { return 0; }
	void UpdateEntityDef(int, const renderEntity_s*) override {}
	void FreeEntityDef(int) override {}
	const renderEntity_s* GetRenderEntity(int) const override { return nullptr; }
	int AddLightDef(const renderLight_s*) override { return 0; }
	void UpdateLightDef(int, const renderLight_s*) override {}
	void FreeLightDef(int) override {}
	const renderLight_s* GetRenderLight(int) const override { return nullptr; }
	void GenerateAllInteractions() override {}
	int NumPortals() const override { return static_cast<int>(doors.size()); }
	int FindPortal(const kuBounds&) const override { return 0; }
	// Takes the handle from GetPortal, so 1 is doors[0]. The index is not checked: 0 or a handle
	// past the last door reads outside the vector.
	void SetPortalState(int portal, int blockingBits) override { doors[portal - 1].blockingBits = blockingBits; }
	int GetPortalState(int portal) override { return doors[portal - 1].blockingBits; }
	bool AreasAreConnected(int, int, portalConnection_t) override { return false; }
	int NumAreas() const override { return static_cast<int>(rooms.size()); }
	int PointInArea(const kuVec3& point) const override {
		// Where rooms overlap, the one added first wins; a point in no room gives -1.
		for (size_t i = 0; i < rooms.size(); i++) {
			if (rooms[i].ContainsPoint(point)) {
				return static_cast<int>(i);
			}
		}
		return -1;
	}
	int BoundsInAreas(const kuBounds& bounds, int* areas, int maxAreas) const override {
		int n = 0;
		// Stops once maxAreas entries are written, so the array is not overrun and further rooms
		// are left out of the count.
		for (size_t i = 0; i < rooms.size() && n < maxAreas; i++) {
			if (rooms[i].IntersectsBounds(bounds)) {
				areas[n++] = static_cast<int>(i);
			}
		}
		return n;
	}
	int NumPortalsInArea(int areaNum) override {
		return areaNum >= 0 && areaNum < static_cast<int>(areaPortals.size())
		           ? static_cast<int>(areaPortals[areaNum].size())
		           : 0;
	}
	portalExit_t GetPortal(int areaNum, int portalNum) override {
		// Also catches a bad area number, for which NumPortalsInArea returns 0. The answer then
		// has a null winding and handle 0.
		if (portalNum < 0 || portalNum >= NumPortalsInArea(areaNum)) {
			portalExit_t none = {{areaNum, -1}, nullptr, 0, 0};
			return none;
		}
		const auto [index, side] = areaPortals[areaNum][portalNum];
		portalExit_t exit;
		exit.areas[0] = areaNum;
		exit.areas[1] = doors[index].rooms[1 - side];
		// Points into the doors vector, so a later AddDoor may move the storage and leave this
		// pointer dangling.
		exit.winding = &doors[index].facing[side];
		exit.blockingBits = doors[index].blockingBits;
		exit.portalHandle = index + 1;
		return exit;
	}
	void RegenerateWorld() override {}
	void RenderScene(const renderView_s*) override {}
	void SetRenderView(const renderView_s*) override {}

	// Debug drawing is recorded, lines only.
	struct line_t {
		kuVec4 color;
		kuVec3 start;
		kuVec3 end;
		bool depthTest;
	};
	// Keeps growing until the test clears it; the width or time argument is not stored.
	std::vector<line_t> lines;
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int,
	               const bool depthTest) override {
		lines.push_back({color, start, end, depthTest});
	}
	void DebugBounds(const kuVec4&, const kuBounds&, const kuVec3&, const int) override {}
	void DrawTextA(const char*, const kuVec3&, float, const kuVec4&, const kuMat3&, const int, const int,
	               bool) override {}
};

#endif
