#ifndef RENDERER_MODEL_MA_H
#define RENDERER_MODEL_MA_H

// Reader of Maya ASCII scenes ("ma"): transforms, meshes, texture files and shading nodes with their
// connections, into mesh objects in the engine's Z-up axes with their transforms applied and the
// materials their shading chains lead to. Malformed input throws kuException inside the parse;
// MA_Load catches it, warns and returns null. One parse at a time (module state).

#include <cstdint>

#include "kulib/containers/HashTable.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

struct maMaterialDef_t {
	char name[128];
	float offsetU, offsetV;
	float tilingU, tilingV;
	float angle;
};

struct maTriFace_t {
	int edgeIndex[3];
	int vertexIndex[3];
	int texCoordIndex[3];
	int colorIndex[3];
	kuVec3 cornerNormals[3];
};

struct maTransformNode_t {
	kuVec3 translation;
	kuVec3 rotation;
	kuVec3 scaling;
	maTransformNode_t* parent;
};

struct maMeshData_t {
	maTransformNode_t* parentTransform;
	int numVertexes;
	kuVec3* positions;
	int numTweaks;
	kuVec4* tweaks;
	int tweaksRead;
	int numTVertexes;
	kuVec2* texCoords;
	int numEdges;
	kuVec3* edges;
	int numColors;
	uint8_t* colors;
	int numFaces;
	maTriFace_t* faces;
	int numNormals;
	kuVec3* normals;
	bool hasNormals;
	int normalsUsed;
};

struct maMeshObject_t {
	char name[128];
	int materialIndex;
	char shadingGroup[128];
	maMeshData_t mesh;
};

struct maTextureNode_t {
	char name[128];
	char path[1024];
};

struct maShadingNode_t {
	char name[128];
	maShadingNode_t* input;
	maTextureNode_t* texture;
};

struct maModel_s {
	int64_t timeStamp;
	kuList<maMaterialDef_t*> materials;
	kuList<maMeshObject_t*> objects;
	kuHashTable<maTransformNode_t*> transformNodes;
	kuHashTable<maTextureNode_t*> textureNodes;
	kuHashTable<maShadingNode_t*> shadingNodes;
	// Every node record made, also those a later node of the same name replaced in a table (other
	// records may still point at them); freed with the model.
	kuList<void*> nodeRecords;
};

// The model of a file, or null when it cannot be read or is malformed (with a warning).
maModel_s* MA_Load(const char* fileName);
// Throws kuException on malformed text; the partly built model is freed first.
maModel_s* MA_Parse(const char* text, const char* fileName, bool verbose);
// Null is ignored.
void MA_Free(maModel_s* model);

#endif
