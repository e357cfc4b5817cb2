/*
 * Declares the records of the navigation data and the abstract interface that answers point,
 * bounds and trace queries over them. The records refer to each other by list index: an area
 * covers a run of faceIndex, which leads to faces, then through edgeIndex to edges and on to
 * vertices. Reachabilities are the exception, being heap objects chained from their areas. The
 * lists are public and shared by the loader, the writer and the queries, so a change to one list
 * must keep the indices in the others valid.
 */
#ifndef AAS_AASFILE_H
#define AAS_AASFILE_H

// One navigation file: the areas a monster of one size can occupy, the plane
// tree that places a point in an area, the reachabilities between areas and
// the clusters routing uses. Created and freed by the navigation file manager.

#include <cstdint>

#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

class kuLexer;
class kuFile;

#define AAS_FILEID "GorvAAS"
// Compared with the file's version token as exact text, so changing it makes Load refuse all files
// written before.
#define AAS_FILEVERSION "1.07"

// area flags
constexpr int AREA_LEDGE = 0x4;
// Area flags and contents are stored in uint16_t fields and range-checked on loading, so a new bit
// must not lie above 0x8000.
constexpr int AREA_GOAL_AT_CENTER = 0x10;
constexpr int AREA_REACHABLE_WALK = 0x40;
constexpr int AREA_REACHABLE_FLY = 0x80;

// area contents
constexpr int AREACONTENTS_WATER = 0x2;
constexpr int AREACONTENTS_CLUSTERPORTAL = 0x4;
constexpr int AREACONTENTS_OBSTACLE = 0x8;

// face flags
constexpr int FACE_FLOOR = 0x4;

// travel bits
constexpr int TRAVEL_INVALID = 0x1;
// Travel bits go past 16 bits, as TRAVEL_WATER does, which is why travelType and travelFlags are
// ints.
constexpr int TRAVEL_WALK = 0x2;
constexpr int TRAVEL_WALKOFFLEDGE = 0x8;
constexpr int TRAVEL_BARRIERJUMP = 0x10;
constexpr int TRAVEL_JUMP = 0x20;
constexpr int TRAVEL_FLY = 0x800;
constexpr int TRAVEL_SPECIAL = 0x1000;
constexpr int TRAVEL_WATER = 0x200000;
constexpr int TRAVEL_AIR = 0x400000;

constexpr int MAX_AAS_BOUNDING_BOXES = 4;
constexpr int MAX_AAS_TREE_DEPTH = 128;

class kuAASSettings {
public:
	int numBoundingBoxes;
	kuBounds boundingBoxes[MAX_AAS_BOUNDING_BOXES];
	bool usePatches;
	bool writeBrushMap;
	bool playerFlood;
	bool allowSwimReachabilities;
	bool allowFlyReachabilities;
	kuStr fileExtension;
	kuVec3 gravity;
	kuVec3 gravityDir;
	kuVec3 invGravityDir;
	float gravityValue;
	float maxStepHeight;
	float maxBarrierHeight;
	float maxWaterJumpHeight;
	float maxFallHeight;
	float minFloorCos;
	int tt_barrierJump;
	int tt_startCrouching;
	int tt_waterJump;
	int tt_startWalkOffLedge;

	kuAASSettings();

	bool FromParser(kuLexer& src);
	bool FromFile(const kuStr& fileName);
	bool FromDict(const char* name, const kuDict* dict);
	bool WriteToFile(kuFile* fp) const;
	bool ValidForBounds(const kuBounds& bounds) const;
	bool ValidEntity(const char* classname) const;

private:
	bool ParseBool(kuLexer& src, bool& b);
	bool ParseInt(kuLexer& src, int& i);
	bool ParseFloat(kuLexer& src, float& f);
	bool ParseVector(kuLexer& src, kuVec3& vec);
	bool ParseBBoxes(kuLexer& src);
	void DeriveGravity();
};

struct aasEdge_s {
	int vertexNum[2];
};

// Its edges are the numEdges entries of edgeIndex from firstEdge on. Those entries are signed, and
// their magnitude is the edge number.
struct aasFace_s {
	uint16_t planeNum;
	uint16_t flags;
	int numEdges;
	int firstEdge;
	int16_t areas[2];
};

class kuReachability;

struct aasArea_s {
	int numFaces;
	int firstFace;
	// The bounds, center and travelFlags are computed while loading and are not in the file.
	kuBounds bounds;
	kuVec3 center;
	uint16_t flags;
	uint16_t contents;
	// Positive for a cluster, negative for a portal, 0 for neither.
	int16_t cluster;
	int16_t clusterAreaNum;
	int travelFlags;
	// Head of the chain that owns the reachabilities leaving this area; revReach chains those
	// arriving, which other areas may own.
	kuReachability* reach;
	kuReachability* revReach;
};

struct aasNode_s {
	uint16_t planeNum;
	// Positive for another node, negative for an area, 0 for neither. The tree starts at node 1.
	int children[2];
};

struct aasPortal_s {
	int16_t areaNum;
	int16_t clusters[2];
	int16_t clusterAreaNum[2];
	uint16_t maxAreaTravelTime;
};

struct aasCluster_s {
	int numAreas;
	int numReachableAreas;
	int numPortals;
	// An index into portalIndex, whose entries are the portal numbers.
	int firstPortal;
};

// Has no virtual destructor, so code that deletes one must first look at travelType and cast a
// special one to its own class.
class kuReachability {
public:
	int travelType = 0;
	int16_t toAreaNum = 0;
	int16_t fromAreaNum = 0;
	kuVec3 start = vec3_origin;
	kuVec3 end = vec3_origin;
	int edgeNum = 0;
	uint16_t travelTime = 0;
	uint8_t number = 0;
	uint8_t disableCount = 0;
	kuReachability* next = nullptr;
	kuReachability* revNext = nullptr;
	uint16_t* areaTravelTimes = nullptr;

	void CopyBase(const kuReachability& other);
};

class kuReachability_Special : public kuReachability {
public:
	kuDict dict;
};

struct aasTrace_s {
	int flags = 0;
	int travelFlags = 0;
	int maxAreas = 0;
	int traceOutOfSolid = 0;
	float fraction = 0.0f;
	kuVec3 endPos = vec3_origin;
	int planeNum = 0;
	int lastAreaNum = 0;
	int blockingAreaNum = 0;
	int numAreas = 0;
	int* areas = nullptr;
	kuVec3* points = nullptr;
};

class kuAASFile {
public:
	// Virtual because the file manager deletes files through a pointer to this base.
	virtual ~kuAASFile() {}

	virtual kuVec3 EdgeCenter(int edgeNum) const = 0;
	virtual kuVec3 FaceCenter(int faceNum) const = 0;
	virtual kuVec3 AreaCenter(int areaNum) const = 0;
	virtual kuBounds EdgeBounds(int edgeNum) const = 0;
	virtual kuBounds FaceBounds(int faceNum) const = 0;
	virtual kuBounds AreaBounds(int areaNum) const = 0;
	virtual int PointAreaNum(const kuVec3& origin) const = 0;
	virtual int PointReachableAreaNum(const kuVec3& origin, const kuBounds& searchBounds, int areaFlags,
	                                  int excludeTravelFlags) const = 0;
	virtual int BoundsReachableAreaNum(const kuBounds& bounds, int areaFlags, int excludeTravelFlags) const = 0;
	virtual void PushPointIntoAreaNum(int areaNum, kuVec3& point) const = 0;
	virtual bool Trace(aasTrace_s& trace, const kuVec3& start, const kuVec3& end) const = 0;
	virtual void PrintInfo() const = 0;

	kuStr name;
	unsigned int crc = 0;
	// Planes are kept in opposite pairs, 0 with 1, 2 with 3; loading refuses a list that breaks
	// this.
	kuList<kuPlane> planeList{4096};
	kuHashIndex planeHash{1024, 1024};
	kuList<kuVec3> vertices{4096};
	kuList<aasEdge_s> edges{4096};
	kuList<int> edgeIndex{4096};
	kuList<aasFace_s> faces{1024};
	kuList<int> faceIndex{4096};
	kuList<aasArea_s> areas{1024};
	kuList<aasNode_s> nodes{1024};
	kuList<aasPortal_s> portals{1024};
	kuList<int> portalIndex{4096};
	kuList<aasCluster_s> clusters{1024};
	kuAASSettings settings;
};

#endif
