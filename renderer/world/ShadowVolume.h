#ifndef RENDERER_SHADOWVOLUME_H
#define RENDERER_SHADOWVOLUME_H

// Stencil shadow volumes of one view: the job records the light and model
// passes fill in frame memory, the three jobs that finish them (whether the
// eye may be inside, so depth-fail with caps; how many indexes to draw; the
// depth bounds; for dynamic surfaces the indexes themselves), and the tests
// of the eye against a volume. A job writes only through its own record and
// sets the surface's state to done last; any number run at once.

#include <cstdint>

#include "kulib/ParallelJobList.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/RenderMatrix.h"
#include "kulib/math/Vector.h"

class kuJointMat;
struct silEdge_t;

// A pre-computed shadow model of a light, in world space.
struct preLightShadowVolumeParms_t {
	const kuShadowVert* verts;  // two per vertex
	int numVerts;
	const uint16_t* indexes;  // the finished volume, caps included
	int numIndexes;
	kuBounds triangleBounds;
	kuRenderMatrix triangleMVP;
	kuVec3 localLightOrigin;
	kuVec3 localViewOrigin;
	float zNear;
	float lightZMin;
	float lightZMax;
	bool forceShadowCaps;
	bool useShadowPreciseInsideTest;
	bool useShadowDepthBounds;
	uint8_t* tempCullBits;  // one per shadow vertex; null: the job finds its own
	// results; a null pointer is not written
	int* numShadowIndices;
	int* renderZFail;
	float* shadowZMin;
	float* shadowZMax;
	int* shadowVolumeState;  // written last
	preLightShadowVolumeParms_t* next;
};

// A volume a static interaction made at level load, in model space.
struct staticShadowVolumeParms_t {
	const kuShadowVert* verts;
	int numVerts;
	const uint16_t* indexes;
	int numIndexes;
	int numShadowIndicesWithCaps;
	int numShadowIndicesNoCaps;
	kuBounds triangleBounds;
	kuRenderMatrix triangleMVP;
	kuVec3 localLightOrigin;
	kuVec3 localViewOrigin;
	float zNear;
	float lightZMin;
	float lightZMax;
	bool forceShadowCaps;
	bool useShadowPreciseInsideTest;
	bool useShadowDepthBounds;
	uint8_t* tempCullBits;
	int* numShadowIndices;
	int* renderZFail;
	float* shadowZMin;
	float* shadowZMax;
	int* shadowVolumeState;
	staticShadowVolumeParms_t* next;
};

// A surface whose volume and lit triangles are built every frame, in model space.
struct dynamicShadowVolumeParms_t {
	const kuDrawVert* verts;
	int numVerts;
	const uint16_t* indexes;
	int numIndexes;
	const silEdge_t* silEdges;
	int numSilEdges;
	const kuJointMat* joints;  // skinned on the GPU: the positions are skinned here too
	int numJoints;
	kuBounds triangleBounds;
	kuRenderMatrix triangleMVP;
	kuVec3 localLightOrigin;
	kuVec3 localViewOrigin;
	kuRenderMatrix localLightProject;  // the light volume onto 0 <= x, y, z <= w
	float zNear;
	float lightZMin;
	float lightZMax;
	bool cullShadowTrianglesToLight;
	bool forceShadowCaps;
	bool useShadowPreciseInsideTest;
	bool useShadowDepthBounds;
	// scratch; null: the job finds its own
	uint8_t* tempFacing;      // triangles + 1
	uint8_t* tempCulled;      // triangles
	kuVec4* tempVerts;        // vertices, with joints
	uint16_t* indexRing;      // SHADOW_INDEX_RING entries
	uint16_t* shadowIndices;  // null: no shadow volume
	int maxShadowIndices;
	int* numShadowIndices;
	uint16_t* lightIndices;  // null: no light triangles
	int maxLightIndices;
	int* numLightIndices;
	int* renderZFail;
	float* shadowZMin;
	float* shadowZMax;
	int* shadowVolumeState;
	dynamicShadowVolumeParms_t* next;
};

const int SHADOW_INDEX_RING = 2048;
// Shadow indexes are 16 bits and name vertex pairs: a vertex past this has no shadow vertex they can name, so
// the edges and caps that use it are left out of the volume (its indexes would wrap onto other vertices).
const int MAX_SHADOW_VERTS = 32768;

void StaticShadowVolumeJob(const staticShadowVolumeParms_t* parms);
void PreLightShadowVolumeJob(const preLightShadowVolumeParms_t* parms);
void DynamicShadowVolumeJob(const dynamicShadowVolumeParms_t* parms);
// The same as job-list functions taking their record, registered under the names above.
extern const jobFunction_t staticShadowVolumeJob;
extern const jobFunction_t preLightShadowVolumeJob;
extern const jobFunction_t dynamicShadowVolumeJob;

// Copies the triangles whose cull byte is 0 (bytes are 0 or 255) through the ring into dest; numIndexes of dest.
void R_CreateLightTriangles(uint16_t* dest, uint16_t* indexRing, int& numIndexes, const uint8_t* culled,
                            const uint16_t* indexes, int count);
// All three corners outside (or on) one plane of the matrix's 0..w volume.
bool TriangleCulled_Generic(const kuVec3& v1, const kuVec3& v2, const kuVec3& v3, const kuRenderMatrix& mvp);

// ---- the eye, a sphere of radius, against a volume; positions in one space

// Cheap and conservative: the eye or the light within the grown bounds, or the segment between them crossing them.
bool R_ViewPotentiallyInsideInfiniteShadowVolume(const kuBounds& occluderBounds, const kuVec3& localLight,
                                                 const kuVec3& localView, float radius);
// Precise: the eye-to-light segment, thickened by radius, passes through a near-cap triangle. cullBits is
// scratch of one byte per vertex.
bool R_ViewInsideShadowVolume(uint8_t* cullBits, const kuShadowVert* verts, int numVerts, const uint16_t* indexes,
                              int numIndexes, const kuVec3& localLight, const kuVec3& localView, float radius);
bool R_LineIntersectsTriangleExpandedWithSphere(const kuVec3& lineStart, const kuVec3& lineEnd, const kuVec3& lineDir,
                                                float lineLength, float sphereRadius, const kuVec3& v0,
                                                const kuVec3& v1, const kuVec3& v2);
float R_SegmentToSegmentDistanceSquare(const kuVec3& a0, const kuVec3& a1, const kuVec3& b0, const kuVec3& b1);

#endif
