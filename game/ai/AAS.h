#ifndef GAME_AI_AAS_H
#define GAME_AI_AAS_H

// The game's navigation interface: one object per navigation size class,
// bound at each map load to that map's navigation file. Monsters ask it for
// areas, routes, walk and fly paths and nearby goals.

#include "aas/AASFile.h"
#include "kulib/Str.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

enum { PATHTYPE_WALK, PATHTYPE_WALKOFFLEDGE, PATHTYPE_BARRIERJUMP, PATHTYPE_JUMP };

struct aasPath_s {
	int type;
	kuVec3 moveGoal;
	int moveAreaNum;
	kuVec3 secondaryGoal;
	const kuReachability* reachability;
};

struct aasGoal_s {
	int areaNum;
	kuVec3 origin;
};

struct aasObstacle_s {
	kuBounds absBounds;
	kuBounds expAbsBounds;
};

class kuAAS;

// A goal test of FindNearestGoal: whether an area is an acceptable goal.
class kuAASCallback {
public:
	virtual ~kuAASCallback() {}
	virtual bool TestArea(const kuAAS* aas, int areaNum) = 0;
};

class kuAAS {
public:
	static kuAAS* Alloc();
	virtual ~kuAAS() {}

	virtual bool Init(const kuStr& mapName, unsigned int mapFileCRC) = 0;
	virtual void Stats() const = 0;
	virtual void Test(const kuVec3& origin) = 0;
	// The loaded file's settings; null without a file.
	virtual const kuAASSettings* GetSettings() const = 0;
	virtual int PointAreaNum(const kuVec3& origin) const = 0;
	virtual int PointReachableAreaNum(const kuVec3& origin, const kuBounds& searchBounds,
	                                  const int areaFlags) const = 0;
	virtual int BoundsReachableAreaNum(const kuBounds& bounds, const int areaFlags) const = 0;
	virtual void PushPointIntoAreaNum(int areaNum, kuVec3& origin) const = 0;
	virtual kuVec3 AreaCenter(int areaNum) const = 0;
	virtual int AreaFlags(int areaNum) const = 0;
	virtual int AreaTravelFlags(int areaNum) const = 0;
	virtual bool Trace(aasTrace_s& trace, const kuVec3& start, const kuVec3& end) const = 0;
	virtual const kuPlane& GetPlane(int planeNum) const = 0;
	virtual int GetWallEdges(int areaNum, const kuBounds& bounds, int travelFlags, int* edges, int maxEdges) const = 0;
	virtual void SortWallEdges(int* edges, int numEdges) const = 0;
	virtual void GetEdgeVertexNumbers(int edgeNum, int verts[2]) const = 0;
	virtual void GetEdge(int edgeNum, kuVec3& start, kuVec3& end) const = 0;
	// Switches the areas with those contents inside the bounds off or on for routing; true when any lay there.
	virtual bool SetAreaState(const kuBounds& bounds, const int areaContents, bool disabled) = 0;
	// The obstacle's index, -1 without a file. Removing one moves the later ones down; an index out of
	// range is ignored.
	virtual int AddObstacle(const kuBounds& bounds) = 0;
	virtual void RemoveObstacle(const int handle) = 0;
	virtual void RemoveAllObstacles() = 0;
	virtual int TravelTimeToGoalArea(int areaNum, const kuVec3& origin, int goalAreaNum, int travelFlags) const = 0;
	virtual bool RouteToGoalArea(int areaNum, const kuVec3 origin, int goalAreaNum, int travelFlags, int& travelTime,
	                             const kuReachability** reach) const = 0;
	virtual bool WalkPathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum,
	                            const kuVec3& goalOrigin, int travelFlags) const = 0;
	virtual bool WalkPathValid(int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin,
	                           int travelFlags, kuVec3& endPos, int& endAreaNum) const = 0;
	virtual bool FlyPathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum,
	                           const kuVec3& goalOrigin, int travelFlags) const = 0;
	virtual bool FlyPathValid(int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin,
	                          int travelFlags, kuVec3& endPos, int& endAreaNum) const = 0;
	virtual void ShowWalkPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin) const = 0;
	virtual void ShowFlyPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin) const = 0;
	virtual bool FindNearestGoal(aasGoal_s& goal, int areaNum, const kuVec3 origin, const kuVec3& target,
	                             int travelFlags, aasObstacle_s* obstacles, int numObstacles,
	                             kuAASCallback& callback) const = 0;
	virtual void Shutdown() = 0;
};

#endif
