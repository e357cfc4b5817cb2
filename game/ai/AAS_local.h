/*
 * Declares the concrete kuAAS that Alloc hands out, with the cache, flood-node and obstacle
 * records it works on. Init loads a file and sets up routing on it, the queries then read both,
 * and Shutdown lets both go. Route queries are const yet may build caches, so the list of caches
 * by age and its counters are mutable. The debug drawing and path finding helpers are members
 * because they read the same file and call the same queries.
 */
#ifndef GAME_AI_AAS_LOCAL_H
#define GAME_AI_AAS_LOCAL_H

// The navigation object with its routing caches, flood scratch and obstacles.

#include <cstdint>

#include "game/ai/AAS.h"
#include "kulib/containers/List.h"

// The caches store reachabilities as uint8_t, whose values 0 to 255 are just enough to number this
// many; a higher limit would need a wider type there.
constexpr int MAX_REACH_PER_AREA = 256;
constexpr int ROUTING_CACHE_LIMIT = 2 * 1024 * 1024;
// A time of 65400 plus this penalty is 65650, which a uint16_t would wrap to 114 and so make a far
// goal look near; hence the limit below.
constexpr int LEDGE_TRAVEL_PENALTY = 250;
// Travel times are 16 bits and 0 means unreachable: every sum stops here rather than wrapping.
constexpr int MAX_TRAVEL_TIME = 65535;

// The values start at 1, so the type 0 of a fresh kuRoutingCache is neither kind.
enum { ROUTINGCACHE_AREA = 1, ROUTINGCACHE_PORTAL = 2 };

class kuRoutingCache {
public:
	explicit kuRoutingCache(int size);
	~kuRoutingCache();
	// The arrays are held by raw pointer, so a copy would share them with the original.
	kuRoutingCache(const kuRoutingCache&) = delete;
	kuRoutingCache& operator=(const kuRoutingCache&) = delete;

	int Size() const;

	int type = 0;
	int size = 0;
	int cluster = 0;
	int areaNum = 0;
	int travelFlags = 0;
	kuRoutingCache* next = nullptr;
	kuRoutingCache* prev = nullptr;
	// These links order the caches by age between oldestCache and newestCache, apart from the next
	// and prev chain. A cache can sit in both lists, so deleting one has to mend both.
	kuRoutingCache* newer = nullptr;
	kuRoutingCache* older = nullptr;
	uint16_t startTravelTime = 0;
	uint8_t* reachabilities = nullptr;
	uint16_t* travelTimes = nullptr;
};

// A node is linked into a list through its own next and prev, and inList tells whether it is there
// without a walk. The members have no initial values, so nodes must be cleared before inList is
// first read.
struct aasFloodNode_s {
	int cluster;
	int areaNum;
	uint16_t time;
	const uint16_t* crossTimes;
	kuVec3 entry;
	aasFloodNode_s* next;
	aasFloodNode_s* prev;
	bool inList;
};

// The area numbers mean something only for the file they were collected from, so an obstacle must
// not outlive it.
class kuRoutingObstacle {
public:
	kuBounds bounds;
	kuList<int> areas{16};
};

class kuAASLocal : public kuAAS {
public:
	kuAASLocal();
	~kuAASLocal() override;
	// The destructor frees file, so a copied object would free the same file a second time.
	kuAASLocal(const kuAASLocal&) = delete;
	kuAASLocal& operator=(const kuAASLocal&) = delete;

	bool Init(const kuStr& mapName, unsigned int mapFileCRC) override;
	void Shutdown() override;
	void Stats() const override;
	void Test(const kuVec3& origin) override;
	const kuAASSettings* GetSettings() const override;
	int PointAreaNum(const kuVec3& origin) const override;
	int PointReachableAreaNum(const kuVec3& origin, const kuBounds& searchBounds, const int areaFlags) const override;
	int BoundsReachableAreaNum(const kuBounds& bounds, const int areaFlags) const override;
	void PushPointIntoAreaNum(int areaNum, kuVec3& origin) const override;
	kuVec3 AreaCenter(int areaNum) const override;
	int AreaFlags(int areaNum) const override;
	int AreaTravelFlags(int areaNum) const override;
	bool Trace(aasTrace_s& trace, const kuVec3& start, const kuVec3& end) const override;
	const kuPlane& GetPlane(int planeNum) const override;
	int GetWallEdges(int areaNum, const kuBounds& bounds, int travelFlags, int* edges, int maxEdges) const override;
	void SortWallEdges(int* edges, int numEdges) const override;
	void GetEdgeVertexNumbers(int edgeNum, int verts[2]) const override;
	void GetEdge(int edgeNum, kuVec3& start, kuVec3& end) const override;
	bool SetAreaState(const kuBounds& bounds, const int areaContents, bool disabled) override;
	int AddObstacle(const kuBounds& bounds) override;
	void RemoveObstacle(const int handle) override;
	void RemoveAllObstacles() override;
	int TravelTimeToGoalArea(int areaNum, const kuVec3& origin, int goalAreaNum, int travelFlags) const override;
	bool RouteToGoalArea(int areaNum, const kuVec3 origin, int goalAreaNum, int travelFlags, int& travelTime,
	                     const kuReachability** reach) const override;
	bool WalkPathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin,
	                    int travelFlags) const override;
	bool WalkPathValid(int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin, int travelFlags,
	                   kuVec3& endPos, int& endAreaNum) const override;
	bool FlyPathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin,
	                   int travelFlags) const override;
	bool FlyPathValid(int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin, int travelFlags,
	                  kuVec3& endPos, int& endAreaNum) const override;
	void ShowWalkPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin) const override;
	void ShowFlyPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin) const override;
	bool FindNearestGoal(aasGoal_s& goal, int areaNum, const kuVec3 origin, const kuVec3& target, int travelFlags,
	                     aasObstacle_s* obstacles, int numObstacles, kuAASCallback& callback) const override;

	kuBounds DefaultSearchBounds() const;

	// The loaded file, null without one; for tests and the debug drawing.
	const kuAASFile* File() const { return file; }
	// Caches made since the object was created; a test's way to see that a question was answered from them.
	int CachesBuilt() const { return cachesBuilt; }
	int CacheMemory() const { return cacheMemory; }
	void RoutingStats() const;

private:
	// Null until a load succeeds and again after Shutdown. The plain queries test it, while
	// DrawEdge and DrawFace read it unchecked and leave the test to their callers.
	kuAASFile* file = nullptr;

	// routing
	kuRoutingCache*** areaCacheTable = nullptr;
	int areaCacheIndexSize = 0;
	// One level of indirection less than areaCacheTable: a single index picks a chain here, where
	// that table takes two.
	kuRoutingCache** portalCacheTable = nullptr;
	int portalCacheIndexSize = 0;
	aasFloodNode_s* areaFloodNodes = nullptr;
	aasFloodNode_s* portalFloodNodes = nullptr;
	uint16_t* goalSearchTimes = nullptr;
	uint16_t* reachTimeBlock = nullptr;
	int numReachTimes = 0;
	// wall-edge walk scratch, one entry per area, kept here since a file's areas may be too many for the stack
	uint8_t* wallEdgeVisited = nullptr;
	int* wallEdgeQueue = nullptr;
	mutable kuRoutingCache* oldestCache = nullptr;
	mutable kuRoutingCache* newestCache = nullptr;
	mutable int cacheMemory = 0;
	mutable int cachesBuilt = 0;
	// A handle is an index into this list: with obstacles 0, 1 and 2, removing 1 makes the old 2
	// answer to 1.
	kuList<kuRoutingObstacle*> obstacles{16};

	int AreaTravelTime(int areaNum, const kuVec3& start, const kuVec3& end) const;
	int ClusterAreaNum(int clusterNum, int areaNum) const;
	void CalculateAreaTravelTimes();
	void DeleteAreaTravelTimes();
	void SetupRoutingCache();
	void ShutdownRoutingCache();
	bool SetupRouting();
	// Must accept partly built routing, since Init gets here through Shutdown when SetupRouting
	// throws.
	void ShutdownRouting();
	void DeleteClusterCache(int clusterNum);
	void DeletePortalCache();
	void RemoveRoutingCacheUsingArea(int areaNum);
	void LinkCache(kuRoutingCache* cache) const;
	void UnlinkCache(kuRoutingCache* cache) const;
	void DeleteOldestCache() const;
	const kuReachability* GetAreaReachability(int areaNum, int reachNum) const;
	// Shared by the area and portal lookups, which differ in their slot, type, size and fill
	// method. The slot is a reference so that a new cache can become the head of its chain; fill
	// has the signature of the two Update methods below.
	kuRoutingCache* ChainedRoutingCache(kuRoutingCache*& slot, int type, int clusterNum, int areaNum, int travelFlags,
	                                    int size, void (kuAASLocal::*fill)(kuRoutingCache*) const) const;
	kuRoutingCache* GetAreaRoutingCache(int clusterNum, int areaNum, int travelFlags) const;
	kuRoutingCache* GetPortalRoutingCache(int clusterNum, int areaNum, int travelFlags) const;
	void UpdateAreaRoutingCache(kuRoutingCache* cache) const;
	void UpdatePortalRoutingCache(kuRoutingCache* cache) const;
	void DisableArea(int areaNum);
	void EnableArea(int areaNum);
	bool SetAreaState_r(int nodeNum, const kuBounds& bounds, const int areaContents, bool disabled);
	void GetBoundsAreas_r(int nodeNum, const kuBounds& bounds, kuList<int>& areas) const;
	void SetObstacleState(const kuRoutingObstacle* obstacle, bool blocking);
	kuBounds GrowByBox(const kuBounds& bounds) const;

	// debug drawing
	void DrawCone(const kuVec3& origin, const kuVec3& dir, float radius, const kuVec4& color) const;
	void DrawReachability(const kuReachability* reach) const;
	void DrawEdge(int edgeNum, bool arrow) const;
	void DrawFace(int faceNum, bool side) const;
	void DrawArea(int areaNum) const;
	void ShowArea(const kuVec3& origin) const;
	void ShowWallEdges(const kuVec3& origin) const;
	void ShowHideArea(const kuVec3& origin, int targetAreaNum) const;
	bool PullPlayer(const kuVec3& origin, int toAreaNum) const;
	void RandomPullPlayer(const kuVec3& origin) const;
	void ShowPushIntoArea(const kuVec3& origin) const;
	void ShowPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin, bool fly) const;
	int PlayerAreaNum(const kuVec3& origin) const;
	bool AreaInRange(int areaNum) const;

	// path finding
	bool EdgeSplitPoint(kuVec3& split, int edgeNum, const kuPlane& plane) const;
	bool FloorEdgeSplitPoint(kuVec3& split, int areaNum, const kuPlane& pathPlane, const kuPlane& frontPlane,
	                         bool closest) const;
	using PathValidFn = bool (kuAASLocal::*)(int, const kuVec3&, int, const kuVec3&, int, kuVec3&, int&) const;
	// WalkPathValid and FlyPathValid share the signature PathValidFn describes, so either can be
	// passed as valid; a change to their parameters has to be made in all three places.
	kuVec3 SubSamplePath(PathValidFn valid, int areaNum, const kuVec3& origin, const kuVec3& start, const kuVec3& end,
	                     int travelFlags, int& endAreaNum) const;
	kuVec3 SubSampleWalkPath(int areaNum, const kuVec3& origin, const kuVec3& start, const kuVec3& end, int travelFlags,
	                         int& endAreaNum) const;
	kuVec3 SubSampleFlyPath(int areaNum, const kuVec3& origin, const kuVec3& start, const kuVec3& end, int travelFlags,
	                        int& endAreaNum) const;
};

#endif
