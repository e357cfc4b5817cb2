#ifndef RENDERER_DEFORM_H
#define RENDERER_DEFORM_H

// What the deforms of a view share: geometry built in frame memory and uploaded to the frame's
// vertex cache, positions as the viewer sees them (skinned when the GPU skins), and the geometry
// helpers the subviews and GUI surfaces use too. Any thread of the front end.

#include <cstdint>

#include "kulib/geometry/DrawVert.h"
#include "kulib/math/Vector.h"

class kuJointMat;
struct drawSurf_t;
struct srfTriangles_t;

// The engine's normalisation: a vector too short to normalise is scaled by 1e30 (a zero one stays zero).
kuVec3 R_DeformNormalize(const kuVec3& v);
// Two components exactly 0: the third becomes exactly +-1; one component exactly +-1: the others 0.
kuVec3 R_SnapNormal(const kuVec3& n);
// The snapped unit normal of (a - b) x (c - b); the distance term -(normal . b) is written only when the
// cross product is not zero.
kuVec3 R_PlaneNormalThrough(const kuVec3& a, const kuVec3& b, const kuVec3& c, float* distance);
// The skinning joints the surface is seen through when the GPU skins it; null otherwise.
const kuJointMat* R_SurfaceSkinningJoints(const srfTriangles_t* tri);
// The material's evaluated deform register k of the surface.
float R_DeformRegister(const drawSurf_t* surf, int k);
// A zeroed frame triangle surface with zeroed vertex and (when asked) index arrays of its own; null when
// frame memory ran out on a job thread.
srfTriangles_t* R_DeformFrameSurface(int numVerts, int numIndexes, kuDrawVert** verts, uint16_t** indexes);
// Uploads the surface to the frame's vertex cache and makes it the draw surface's geometry; null when the
// cache is full.
drawSurf_t* R_FinishDeformSurface(drawSurf_t* surf, srfTriangles_t* tri);

// The outline of a surface as vertex numbers; points holds tri->numVerts entries. Returns the count.
int R_WindingFromTriangles(const srfTriangles_t* tri, uint16_t* points);

drawSurf_t* R_EyeballDeform(drawSurf_t* surf);
// A chain through lightChainNext of one surface per emitting stage, the last stage first; null for none.
drawSurf_t* R_ParticleDeform(drawSurf_t* surf, bool useArea);

#endif
