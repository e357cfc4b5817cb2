#ifndef KULIB_GEOMETRY_SURFACE_PATCH_H
#define KULIB_GEOMETRY_SURFACE_PATCH_H

// A grid of quadratic Bezier control points kept in the surface's vertex list,
// subdivided in place into a triangulated vertex grid. Width and height are odd;
// each 3 x 3 block starting at an even column and row is one Bezier patch.
// Point (i, j) is vertex j * stride + i, the stride being width when collapsed
// (the layout callers fill and read) and maxWidth when expanded (the working
// layout that leaves room for inserted columns and rows). Both subdivisions
// start and end collapsed and leave indexes and edges current. Misuse of the
// layout or size ends the program through the engine's fatal error.

#include "kulib/geometry/Surface.h"

class kuSurface_Patch : public kuSurface {
public:
	int width = 0;
	int height = 0;
	int maxWidth = 0;
	int maxHeight = 0;
	bool expanded = false;

	// Subdivision never makes rows or columns longer than this many points.
	static constexpr int MAX_SUBDIVIDED_SIZE = 257;
	// Error tolerances at or below 0 become this.
	static constexpr float MIN_SUBDIVIDE_ERROR = 0.1f;

	// Storage for maxPatchWidth x maxPatchHeight points, size 0 x 0 until SetSize.
	kuSurface_Patch(int maxPatchWidth, int maxPatchHeight);
	kuSurface_Patch(const kuSurface_Patch& other) = default;
	kuSurface_Patch& operator=(const kuSurface_Patch& other) = default;

	// 1 .. maxWidth by 1 .. maxHeight; the vertex count becomes width * height.
	void SetSize(int patchWidth, int patchHeight);

	void Expand();
	void Collapse();
	// Grows the expanded storage; the height comes first.
	void ResizeExpanded(int newHeight, int newWidth);
	// Moves the odd (steering) points onto the curve so they interpolate.
	void PutOnCurve();
	// Drops inner columns and rows that lie within 0.2 of the line through their neighbours.
	void RemoveLinearColumnsRows();

	static void ProjectPointOntoVector(const kuVec3& point, const kuVec3& vStart, const kuVec3& vEnd, kuVec3& vProj);
	// Writes only position, normal bytes 0-2 and texture coordinates of out.
	static void LerpVert(const kuDrawVert& a, const kuDrawVert& b, kuDrawVert& out);

	void GenerateNormals();
	void GenerateIndexes();

	// ctrl[column][row]; writes position, normal bytes 0-2 and texture coordinates of out.
	static void SampleSinglePatchPoint(const kuDrawVert ctrl[3][3], float u, float v, kuDrawVert* out);
	static void SampleSinglePatch(const kuDrawVert ctrl[3][3], int baseCol, int baseRow, int width, int horzSub,
	                              int vertSub, kuDrawVert* outVerts);

	// Fixed steps per span. Step counts below 1 count as 1 and the output grid is
	// capped in size; a grid narrower or lower than 3 is triangulated as it stands.
	void SubdivideExplicit(int horzSubdivisions, int vertSubdivisions, bool genNormals, bool removeLinear = false);
	// Splits spans until they meet the tolerances (maxLength <= 0: no length limit).
	// Tolerances at or below 0 are raised to a small minimum and the grid is capped in size.
	void Subdivide(float maxHorizontalError, float maxVerticalError, float maxLength, bool genNormals = false);
};

#endif
