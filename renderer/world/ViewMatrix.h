#ifndef RENDERER_VIEWMATRIX_H
#define RENDERER_VIEWMATRIX_H

// The front end's matrices: 16 floats in OpenGL's column order (element
// c * 4 + r is row r of column c), planes (a, b, c, d) with the front side
// where a x + b y + c z + d > 0. Model matrices from an axis and an origin
// take the axes as orthonormal. Any thread, on the caller's data, except
// where the current view is read.

#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"
#include "renderer/world/ViewRecords.h"

// Columns 0..2 the axis rows, column 3 the origin.
void R_AxisToModelMatrix(const kuMat3& axis, const kuVec3& origin, float modelMatrix[16]);
// The eye-space point (four components) and its clip-space form.
void R_TransformModelToClip(const kuVec3& src, const float* modelMatrix, const float* projectionMatrix, kuPlane& eye,
                            kuPlane& dst);
void R_TransformClipToDevice(const kuPlane& clip, kuVec3& ndc);
// Through the current view, or the primary view outside one.
void R_GlobalToNormalizedDeviceCoordinates(const kuVec3& global, kuVec3& ndc);
void R_LocalPointToGlobal(const float modelMatrix[16], const kuVec3& in, kuVec3& out);
void R_GlobalPointToLocal(const float modelMatrix[16], const kuVec3& in, kuVec3& out);
void R_LocalVectorToGlobal(const float modelMatrix[16], const kuVec3& in, kuVec3& out);
void R_GlobalVectorToLocal(const float modelMatrix[16], const kuVec3& in, kuVec3& out);
void R_LocalPlaneToGlobal(const float modelMatrix[16], const kuPlane& in, kuPlane& out);
void R_GlobalPlaneToLocal(const float modelMatrix[16], const kuPlane& in, kuPlane& out);

// The world-space entity of the view: identity model matrix, modelToEyeMatrix the view matrix.
void R_SetupViewMatrix(viewDef_t* viewDef);
// projMatrix with the far plane at infinity, from the fields of view, r_znear and the viewport.
void R_SetupProjectionMatrix(viewDef_t* viewDef);

// The rectangle outlined in the current view by its world, in the colour index mod 8 of red, green, blue,
// yellow, magenta, cyan, white and purple; nothing for an empty one.
void R_ShowColoredScreenRect(const kuScreenRect& rect, int colorIndex);

#endif
