#ifndef RENDERER_MODEL_ASE_H
#define RENDERER_MODEL_ASE_H

// Reader of "ase" scene exports into a record tree of materials and geometry objects, which the
// imported-mesh conversion turns into surfaces. Malformed input goes through the engine core's
// Error (which throws); the partly read model is freed first. One parse at a time (module state).

#include <cstdint>

#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

struct aseMaterialDef_t {
	char name[128];
	float offsetU, offsetV;
	float tilingU, tilingV;
	float angle;
};

struct aseTriFace_t {
	int vertexIndex[3];
	int texCoordIndex[3];
	kuVec3 planeNormal;
	kuVec3 cornerNormals[3];
	uint8_t cornerColors[3][4];
};

struct aseMeshData_t {
	int frameTime;
	int numVertexes;
	int numTVertexes;
	int numCVertexes;
	int numFaces;
	int numTexFaces;
	int numColorFaces;
	kuVec3 nodeMatrix[4];
	bool hasColors;
	bool hasNormals;
	kuVec3* positions;
	kuVec2* texCoords;
	kuVec3* colorVerts;
	aseTriFace_t* faces;
};

struct aseGeomObject_t {
	char name[128];
	int materialIndex;
	aseMeshData_t mesh;
	kuList<aseMeshData_t*> animFrames;
};

struct aseModel_s {
	int64_t timeStamp;
	kuList<aseMaterialDef_t*> materials;
	kuList<aseGeomObject_t*> objects;
};

// The model of a file, or null when it cannot be read; the caller frees it with ASE_Free.
aseModel_s* ASE_Load(const char* fileName);
// Never null; throws through Error on malformed text.
aseModel_s* ASE_Parse(const char* text, bool verbose);
// Null is ignored.
void ASE_Free(aseModel_s* model);

#endif
