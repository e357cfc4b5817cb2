#ifndef GAME_AI_AAS_H
#define GAME_AI_AAS_H

// One navigation set of a map (one per navigation type). For now it knows
// only which file it stands for; the area queries come with the navigation
// layer.

#include "kulib/Str.h"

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
};

#endif
