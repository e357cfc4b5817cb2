#ifndef KULIB_MAPFILE_H
#define KULIB_MAPFILE_H

// A text map file in memory: entities with key/value pairs and primitives
// (brushes of bounding planes, Bezier patches). The file owns its entities, an
// entity its primitives, a brush its sides; all are allocated with
// Mem_Alloc16 and released with Mem_Delete. Entity 0 is the world entity.
// Reading reports malformed text through the lexer's error ("file %s, line
// %d: ..."), which abandons the read. One thread at a time.

#include <cstdint>

#include "kulib/Dict.h"
#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Surface_Patch.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

class kuFile;
class kuLexer;

static const float OLD_MAP_VERSION = 1.0f;
static const float CURRENT_MAP_VERSION = 2.0f;
// Largest patch control grid side a map may give.
static const int MAX_MAP_PATCH_SIZE = 1024;

enum { PRIMITIVE_BRUSH = 0, PRIMITIVE_PATCH = 1 };

class kuMapPrimitive {
public:
	kuDict epairs;
	int type;  // PRIMITIVE_BRUSH, PRIMITIVE_PATCH; others are skipped by checksums and the writer

	explicit kuMapPrimitive(int primitiveType = -1) : type(primitiveType) {}
	virtual ~kuMapPrimitive() {}
};

class kuMapBrushSide {
public:
	kuStr material;
	kuPlane plane = kuPlane(0.0f, 0.0f, 0.0f, 0.0f);
	kuVec3 textureMatrix[2] = {kuVec3(0.0f, 0.0f, 0.0f), kuVec3(0.0f, 0.0f, 0.0f)};
	kuVec3 origin = kuVec3(0.0f, 0.0f, 0.0f);  // of the entity the side was read in

	// The two texture projection vectors in world space.
	void GetTextureVectors(kuVec4 v[2]) const;
};

class kuMapBrush : public kuMapPrimitive {
public:
	kuList<kuMapBrushSide*, TAG_KULIB_MAPFILE> sides;

	kuMapBrush();
	~kuMapBrush() override;
	kuMapBrush(const kuMapBrush&) = delete;
	kuMapBrush& operator=(const kuMapBrush&) = delete;

	// The lexer stands after the keyword; newFormat reads plane equations, else three points.
	static kuMapBrush* Parse(kuLexer& src, const kuVec3& origin, bool newFormat = true,
	                         float version = CURRENT_MAP_VERSION);
	// The older form without a keyword; the lexer stands at the first side.
	static kuMapBrush* ParseKorm(kuLexer& src, const kuVec3& origin);
	bool Write(kuFile* fp, int primitiveNum, const kuVec3& origin) const;
	unsigned int GetGeometryCRC() const;
};

class kuMapPatch : public kuMapPrimitive, public kuSurface_Patch {
public:
	kuStr material;
	int horizontalSubdivisions = 0;
	int verticalSubdivisions = 0;
	bool explicitSubdivisions = false;

	kuMapPatch(int maxPatchWidth, int maxPatchHeight);
	~kuMapPatch() override {}

	// The lexer stands after the keyword; patchDef3 reads the explicit subdivision counts.
	// A size row below 1, above MAX_MAP_PATCH_SIZE or not a number is an error of the map.
	static kuMapPatch* Parse(kuLexer& src, const kuVec3& origin, bool patchDef3 = true,
	                         float version = CURRENT_MAP_VERSION);
	// Control points are written with origin added back.
	bool Write(kuFile* fp, int primitiveNum, const kuVec3& origin) const;
	unsigned int GetGeometryCRC() const;
};

class kuMapEntity {
public:
	kuDict epairs;
	kuList<kuMapPrimitive*, TAG_KULIB_MAPFILE> primitives;

	kuMapEntity() = default;
	~kuMapEntity() { RemovePrimitiveData(); }
	kuMapEntity(const kuMapEntity&) = delete;
	kuMapEntity& operator=(const kuMapEntity&) = delete;

	// Null at the end of the text (or after an error the lexer was told to let return).
	static kuMapEntity* Parse(kuLexer& src, bool worldSpawn = false, float version = CURRENT_MAP_VERSION);
	bool Write(kuFile* fp, int entityNum) const;
	unsigned int GetGeometryCRC() const;
	void RemovePrimitiveData();
};

class kuMapFile {
public:
	float version = CURRENT_MAP_VERSION;
	int64_t fileTime = 0;
	unsigned int geometryCRC = 0;
	kuList<kuMapEntity*, TAG_KULIB_MAPFILE> entities;
	kuStr name;  // without extension
	bool hasPrimitiveData = false;

	kuMapFile();
	~kuMapFile() { RemoveAllEntities(); }
	kuMapFile(const kuMapFile&) = delete;
	kuMapFile& operator=(const kuMapFile&) = delete;

	// Reads name.reg (unless ignoreRegion) or else name.map; false when neither loads.
	bool Parse(const char* filename, bool ignoreRegion = false, bool osPath = false);
	// Writes fileName with its extension replaced by ext, under fs_basepath or as an
	// operating-system path; false when the file cannot be opened or written.
	bool Write(const char* fileName, const char* ext, bool fromBasePath = true);

	// Takes ownership; returns the index.
	int AddEntity(kuMapEntity* mapEntity);
	kuMapEntity* FindEntity(const char* name) const;
	// Removes and destroys an entity of this map; one that is not in the map is left alone.
	void RemoveEntity(kuMapEntity* mapEntity);
	void RemoveEntities(const char* classname);
	void RemoveAllEntities();
	void RemovePrimitiveData();
	void SetGeometryCRC();
	// Whether the file that was read changed on disk since (true when none was read or it is gone).
	bool NeedsReload();

private:
	kuStr loadedPath;  // full path of the file the last read loaded

	void ApplyWorldOptions();
};

#endif
