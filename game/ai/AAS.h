#ifndef GAME_AI_AAS_H
#define GAME_AI_AAS_H

// One navigation set of a map (one per navigation type). For now it knows
// which file it stands for and keeps the obstacles the game adds; the area
// queries come with the navigation layer.

#include "kulib/Str.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Vector.h"

// The settings of a loaded navigation file; they come with the navigation layer.
class kuAASSettings {};

class kuAAS {
public:
	static kuAAS* Alloc();
	virtual ~kuAAS() {}

	// The map's navigation file of this type; false when there is none.
	virtual bool Init(const kuStr& mapName, unsigned int mapFileCRC) = 0;
	virtual void Shutdown() = 0;
	// The name of the file it was last given; empty before Init.
	virtual const char* GetName() const = 0;
	virtual unsigned int GetCRC() const = 0;
	// Whether a file of that name was found.
	virtual bool IsLoaded() const = 0;
	virtual void Stats() const = 0;

	// The file's settings, null when no file is loaded.
	virtual const kuAASSettings* GetSettings() const { return nullptr; }
	// Debug drawing of the area queries at a point.
	virtual void Test(const kuVec3& origin) {}
	// Enables or disables for routing the areas with those contents inside the box.
	virtual void SetAreaState(const kuBounds& bounds, const int areaContents, bool disabled) {}
	// The obstacle's index in the set's list, -1 without a file. Removing one moves the later ones down;
	// an index out of range is ignored.
	virtual int AddObstacle(const kuBounds& bounds) { return -1; }
	virtual void RemoveObstacle(const int handle) {}
	virtual void RemoveAllObstacles() {}
};

#endif
