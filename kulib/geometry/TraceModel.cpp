/*
 * Builds solids and flat polygons in fixed arrays of vertices, edges and faces, and answers area,
 * silhouette and mass queries on them. The fixed shapes come in two stages: an Init method loads
 * the topology and a Setup method places the vertices, planes and bounds; cylinders, cones and
 * polygons do both at once. Faces name their edges by signed number, so one edge serves both faces
 * that meet at it. Edge normals are derived data, made after the planes they combine. Mass
 * properties are reduced in steps from the volume to its faces, and from the faces to their edges.
 */
#include "kulib/geometry/TraceModel.h"

#include <cmath>
#include <cstring>

#include "kulib/Lib.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"

namespace {

kuVec3 Normalized(kuVec3 v) {
	v.Normalize();
	return v;
}

// Edge pairs and polygon loops of the fixed topologies.
const int boxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Entries are edge numbers counted from 1, negative when the loop runs the edge from v[1] to v[0].
// Loops go counterclockwise seen from outside: -4, -3, -2, -1 visits vertices 0, 3, 2, 1 and faces
// down. Each edge occurs twice with opposite signs; edge normals and silhouettes rely on both
// uses.
const int boxPolys[6][4] = {{-4, -3, -2, -1}, {5, 6, 7, 8},     {1, 10, -5, -9},
                            {2, 11, -6, -10}, {3, 12, -7, -11}, {4, 9, -8, -12}};
const kuVec3 boxNormals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};

const int octEdges[12][2] = {{4, 0}, {0, 2}, {2, 4}, {2, 1}, {1, 4}, {1, 3},
                             {3, 4}, {3, 0}, {5, 2}, {0, 5}, {5, 1}, {5, 3}};
const int octPolys[8][3] = {{1, 2, 3},   {-3, 4, 5},   {-5, 6, 7},    {-7, 8, -1},
                            {9, -2, 10}, {11, -4, -9}, {12, -6, -11}, {-10, -8, -12}};

const int dodEdges[30][2] = {{0, 8},  {8, 9},  {9, 4},   {4, 16}, {16, 0},  {16, 17}, {17, 2}, {2, 12},
                             {12, 0}, {2, 10}, {10, 3},  {3, 13}, {13, 12}, {9, 5},   {5, 15}, {15, 14},
                             {14, 4}, {3, 19}, {19, 18}, {18, 1}, {1, 13},  {7, 11},  {11, 6}, {6, 14},
                             {15, 7}, {1, 8},  {18, 5},  {6, 17}, {11, 10}, {19, 7}};
const int dodPolys[12][5] = {{1, 2, 3, 4, 5},         {-5, 6, 7, 8, 9},         {-8, 10, 11, 12, 13},
                             {14, 15, 16, 17, -3},    {18, 19, 20, 21, -12},    {22, 23, 24, -16, 25},
                             {-9, -13, -21, 26, -1},  {-26, -20, 27, -14, -2},  {-4, -17, -24, 28, -6},
                             {-23, 29, -10, -7, -28}, {-25, -15, -27, -19, 30}, {-30, -18, -11, -29, -22}};

const int boneEdges[9][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
// Vertices 0 and 4 are the tips and 1 to 3 the ring between them; faces 0 to 2 meet at tip 0,
// faces 3 to 5 at tip 4.
const int bonePolys[6][3] = {{2, -4, -1}, {3, -5, -2}, {1, -6, -3}, {4, 8, -7}, {5, 9, -8}, {6, 7, -9}};

// The bounds with one axis collapsed onto its minimum (toMax false) or maximum.
kuBounds Collapsed(const kuBounds& b, int axis, bool toMax) {
	kuBounds out = b;
	if (toMax) {
		out[0][axis] = b[1][axis];
	} else {
		out[1][axis] = b[0][axis];
	}
	return out;
}

}  // namespace

kuTraceModel::kuTraceModel() {
	memset(static_cast<void*>(this), 0, sizeof(*this));
	type = TRMSHAPE_INVALID;
	bounds.Zero();
}

kuTraceModel::kuTraceModel(const kuBounds& boxBounds) : kuTraceModel() {
	InitBox();
	SetupBox(boxBounds);
}

kuTraceModel::kuTraceModel(float length, float width) : kuTraceModel() {
	InitBone();
	SetupBone(length, width);
}

/*
===============================================================================
    Fixed topologies
===============================================================================
*/

void kuTraceModel::InitBox() {
	type = TRMSHAPE_BOX;
	numVerts = 8;
	numEdges = 12;
	numPolys = 6;
	for (int i = 0; i < 12; i++) {
		edges[i + 1].v[0] = boxEdges[i][0];
		edges[i + 1].v[1] = boxEdges[i][1];
	}
	for (int i = 0; i < 6; i++) {
		polys[i].numEdges = 4;
		for (int j = 0; j < 4; j++) {
			polys[i].edges[j] = boxPolys[i][j];
		}
		polys[i].normal = boxNormals[i];
	}
	isConvex = true;
	// The box normals are constants and its faces meet at right angles, a case that reads no
	// vertices, so edge normals can be made before any corner is placed. SetupBox does not make
	// them again.
	GenerateEdgeNormals();
}

void kuTraceModel::InitOctahedron() {
	type = TRMSHAPE_OCTAHEDRON;
	numVerts = 6;
	numEdges = 12;
	numPolys = 8;
	for (int i = 0; i < 12; i++) {
		edges[i + 1].v[0] = octEdges[i][0];
		edges[i + 1].v[1] = octEdges[i][1];
	}
	for (int i = 0; i < 8; i++) {
		polys[i].numEdges = 3;
		for (int j = 0; j < 3; j++) {
			polys[i].edges[j] = octPolys[i][j];
		}
	}
	isConvex = true;
}

void kuTraceModel::InitDodecahedron() {
	type = TRMSHAPE_DODECAHEDRON;
	numVerts = 20;
	numEdges = 30;
	numPolys = 12;
	for (int i = 0; i < 30; i++) {
		edges[i + 1].v[0] = dodEdges[i][0];
		edges[i + 1].v[1] = dodEdges[i][1];
	}
	for (int i = 0; i < 12; i++) {
		polys[i].numEdges = 5;
		for (int j = 0; j < 5; j++) {
			polys[i].edges[j] = dodPolys[i][j];
		}
	}
	isConvex = true;
}

void kuTraceModel::InitBone() {
	type = TRMSHAPE_BONE;
	numVerts = 5;
	numEdges = 9;
	numPolys = 6;
	for (int i = 0; i < 9; i++) {
		edges[i + 1].v[0] = boneEdges[i][0];
		edges[i + 1].v[1] = boneEdges[i][1];
	}
	for (int i = 0; i < 6; i++) {
		polys[i].numEdges = 3;
		for (int j = 0; j < 3; j++) {
			polys[i].edges[j] = bonePolys[i][j];
		}
	}
	isConvex = true;
}

/*
===============================================================================
    Shapes
===============================================================================
*/

void kuTraceModel::SetupBox(const kuBounds& boxBounds) {
	if (type != TRMSHAPE_BOX) {
		InitBox();
	}
	for (int i = 0; i < 8; i++) {
		// Bit 0 xor bit 1 of i selects x, bit 1 selects y and bit 2 selects z, so corners 0 to 3
		// go round the bottom and 4 to 7 round the top. i = 2 takes (max, max, min), i = 3 takes
		// (min, max, min).
		verts[i].Set(boxBounds[(i ^ (i >> 1)) & 1].x, boxBounds[(i >> 1) & 1].y, boxBounds[(i >> 2) & 1].z);
	}
	polys[0].dist = -boxBounds[0].z;
	polys[0].bounds = Collapsed(boxBounds, 2, false);
	polys[1].dist = boxBounds[1].z;
	polys[1].bounds = Collapsed(boxBounds, 2, true);
	polys[2].dist = -boxBounds[0].y;
	polys[2].bounds = Collapsed(boxBounds, 1, false);
	polys[3].dist = boxBounds[1].x;
	polys[3].bounds = Collapsed(boxBounds, 0, true);
	polys[4].dist = boxBounds[1].y;
	polys[4].bounds = Collapsed(boxBounds, 1, true);
	polys[5].dist = -boxBounds[0].x;
	polys[5].bounds = Collapsed(boxBounds, 0, false);
	offset = boxBounds.GetCenter();
	bounds = boxBounds;
}

void kuTraceModel::SetupBox(float size) {
	const float half = size * 0.5f;
	SetupBox(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
}

// Plane of each polygon from its first two edges, bounds from its loop.
void kuTraceModel::SetupFaces() {
	// With loops counterclockwise from outside, (p1 - p0) x (p2 - p0) points outwards. Three
	// points fix the plane, so the rest of the loop must lie in it; stretching the shape per axis,
	// as the callers do, preserves that. Vertices have to be placed first.
	for (int i = 0; i < numPolys; i++) {
		trmPolygon_t& poly = polys[i];
		const kuVec3& p0 = verts[EdgeStart(poly.edges[0])];
		const kuVec3& p1 = verts[EdgeEnd(poly.edges[0])];
		const kuVec3& p2 = verts[EdgeEnd(poly.edges[1])];
		poly.normal = Normalized((p1 - p0).Cross(p2 - p0));
		poly.dist = poly.normal * p0;
		poly.bounds[0] = poly.bounds[1] = p0;
		for (int j = 1; j < poly.numEdges; j++) {
			poly.bounds.AddPoint(verts[EdgeStart(poly.edges[j])]);
		}
	}
}

void kuTraceModel::SetupOctahedron(const kuBounds& octBounds) {
	if (type != TRMSHAPE_OCTAHEDRON) {
		InitOctahedron();
	}
	offset = octBounds.GetCenter();
	const kuVec3 h = octBounds[1] - offset;
	verts[0] = offset + kuVec3(h.x, 0, 0);
	verts[1] = offset - kuVec3(h.x, 0, 0);
	verts[2] = offset + kuVec3(0, h.y, 0);
	verts[3] = offset - kuVec3(0, h.y, 0);
	verts[4] = offset + kuVec3(0, 0, h.z);
	verts[5] = offset - kuVec3(0, 0, h.z);
	SetupFaces();
	bounds = octBounds;
	GenerateEdgeNormals();
}

void kuTraceModel::SetupOctahedron(float size) {
	const float half = size * 0.5f;
	SetupOctahedron(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
}

void kuTraceModel::SetupDodecahedron(const kuBounds& dodBounds) {
	if (type != TRMSHAPE_DODECAHEDRON) {
		InitDodecahedron();
	}
	const float s = 0.57735026f;  // 1 / sqrt(3)
	const float p = 0.3568221f;   // 1 / (phi sqrt(3))
	const float q = 0.93417233f;  // phi / sqrt(3)
	const float unit[20][3] = {{s, s, s},   {s, s, -s},  {s, -s, s},   {s, -s, -s}, {-s, s, s},
	                           {-s, s, -s}, {-s, -s, s}, {-s, -s, -s}, {p, q, 0},   {-p, q, 0},
	                           {p, -q, 0},  {-p, -q, 0}, {q, 0, p},    {q, 0, -p},  {-q, 0, p},
	                           {-q, 0, -p}, {0, p, q},   {0, -p, q},   {0, p, -q},  {0, -p, -q}};
	offset = dodBounds.GetCenter();
	// 0.5 / q, so that the shape touches the bounds
	const kuVec3 h = (dodBounds[1] - dodBounds[0]) * 0.53523314f;
	// The largest unit coordinate is q, and the factor turns it into half the box side: a side of
	// 2 gives h = 1.0705, and 0.9342 * 1.0705 = 1.
	for (int k = 0; k < 20; k++) {
		verts[k] = offset + kuVec3(unit[k][0] * h.x, unit[k][1] * h.y, unit[k][2] * h.z);
	}
	SetupFaces();
	bounds = dodBounds;
	GenerateEdgeNormals();
}

void kuTraceModel::SetupDodecahedron(float size) {
	const float half = size * 0.5f;
	SetupDodecahedron(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
}

void kuTraceModel::SetupCylinder(const kuBounds& cylBounds, int numSides) {
	int n = numSides < 3 ? 3 : numSides;
	if (n * 2 > MAX_TRM_VERTICES) {
		kuLib::Printf("WARNING: kuTraceModel::SetupCylinder: too many vertices\n");
		n = MAX_TRM_VERTICES / 2;
	}
	if (n * 3 > MAX_TRM_EDGES) {
		kuLib::Printf("WARNING: kuTraceModel::SetupCylinder: too many sides\n");
		n = MAX_TRM_EDGES / 3;
	}
	type = TRMSHAPE_CYLINDER;
	numVerts = n * 2;
	numEdges = n * 3;
	numPolys = n + 2;
	offset = cylBounds.GetCenter();
	const kuVec3 h = cylBounds[1] - offset;
	// With n = 4, vertices 0 to 3 are the bottom ring and 4 to 7 the top; edges 1 to 4 are the
	// bottom ring, 5 to 8 the top ring and 9 to 12 the uprights. Side 0 is then 1, 10, -5, -9,
	// visiting vertices 0, 1, 5, 4.
	for (int i = 0; i < n; i++) {
		const float angle = static_cast<float>(i) * kuMath::TWO_PI / static_cast<float>(n);
		verts[i].Set(offset.x + cosf(angle) * h.x, offset.y + sinf(angle) * h.y, offset.z - h.z);
		verts[n + i].Set(verts[i].x, verts[i].y, offset.z + h.z);
		const int next = (i + 1) % n;
		edges[i + 1].v[0] = i;
		edges[i + 1].v[1] = next;
		edges[n + i + 1].v[0] = n + i;
		edges[n + i + 1].v[1] = n + next;
		edges[2 * n + i + 1].v[0] = i;
		edges[2 * n + i + 1].v[1] = n + i;
		trmPolygon_t& side = polys[i];
		side.numEdges = 4;
		side.edges[0] = i + 1;
		side.edges[1] = 2 * n + next + 1;
		side.edges[2] = -(n + i + 1);
		side.edges[3] = -(2 * n + i + 1);
	}
	polys[n].numEdges = n;
	polys[n + 1].numEdges = n;
	for (int i = 0; i < n; i++) {
		// i - n runs from -n to -1, the bottom ring backwards, so this cap faces down; the top cap
		// runs its ring forwards and faces up.
		polys[n].edges[i] = i - n;
		polys[n + 1].edges[i] = n + i + 1;
	}
	for (int i = 0; i < n; i++) {
		const int j = (i + 1) % n;
		trmPolygon_t& side = polys[i];
		side.normal = Normalized((verts[j] - verts[i]).Cross(verts[n + i] - verts[i]));
		side.dist = side.normal * verts[i];
		side.bounds.Clear();
		side.bounds.AddPoint(verts[i]);
		side.bounds.AddPoint(verts[j]);
		// The two bottom points settle x and y, which the top points share, so only the height has
		// to be stretched from base to top.
		side.bounds[0].z = offset.z - h.z;
		side.bounds[1].z = offset.z + h.z;
	}
	polys[n].normal.Set(0, 0, -1);
	polys[n].dist = -cylBounds[0].z;
	polys[n + 1].normal.Set(0, 0, 1);
	polys[n + 1].dist = cylBounds[1].z;
	bounds = cylBounds;
	polys[n].bounds = Collapsed(cylBounds, 2, false);
	polys[n + 1].bounds = Collapsed(cylBounds, 2, true);
	isConvex = true;
	GenerateEdgeNormals();
}

void kuTraceModel::SetupCylinder(float height, float width, int numSides) {
	const float w = width * 0.5f;
	const float hh = height * 0.5f;
	SetupCylinder(kuBounds(kuVec3(-w, -w, -hh), kuVec3(w, w, hh)), numSides);
}

void kuTraceModel::SetupCone(const kuBounds& coneBounds, int numSides) {
	int n = numSides < 3 ? 3 : numSides;
	if (n + 1 > MAX_TRM_VERTICES) {
		kuLib::Printf("WARNING: kuTraceModel::SetupCone: too many vertices\n");
		n = MAX_TRM_VERTICES - 1;
	}
	if (n * 2 > MAX_TRM_EDGES) {
		kuLib::Printf("WARNING: kuTraceModel::SetupCone: too many edges\n");
		n = MAX_TRM_EDGES / 2;
	}
	if (n + 1 > MAX_TRM_POLYGONS) {
		kuLib::Printf("WARNING: kuTraceModel::SetupCone: too many polygons\n");
		n = MAX_TRM_POLYGONS - 1;
	}
	type = TRMSHAPE_CONE;
	numVerts = n + 1;
	numEdges = n * 2;
	numPolys = n + 1;
	offset = coneBounds.GetCenter();
	const kuVec3 h = coneBounds[1] - offset;
	// Over the centre of the base, so that bounds off the z axis give the same cone, moved.
	verts[n].Set(offset.x, offset.y, offset.z + h.z);
	for (int i = 0; i < n; i++) {
		const float angle = static_cast<float>(i) * kuMath::TWO_PI / static_cast<float>(n);
		verts[i].Set(offset.x + cosf(angle) * h.x, offset.y + sinf(angle) * h.y, offset.z - h.z);
	}
	// Base vertices are 0 to n - 1 and the apex is n. Edges 1 to n form the base, and edge n + i +
	// 1 climbs from vertex i. Side i visits i, j, apex, counterclockwise from outside.
	for (int i = 0; i < n; i++) {
		const int j = (i + 1) % n;
		edges[i + 1].v[0] = i;
		edges[i + 1].v[1] = j;
		edges[n + i + 1].v[0] = i;
		edges[n + i + 1].v[1] = n;
		trmPolygon_t& side = polys[i];
		side.numEdges = 3;
		side.edges[0] = i + 1;
		side.edges[1] = n + j + 1;
		side.edges[2] = -(n + i + 1);
		side.normal = Normalized((verts[j] - verts[i]).Cross(verts[n] - verts[i]));
		side.dist = side.normal * verts[i];
		side.bounds.Clear();
		side.bounds.AddPoint(verts[i]);
		side.bounds.AddPoint(verts[j]);
		side.bounds.AddPoint(verts[n]);
	}
	polys[n].numEdges = n;
	for (int i = 0; i < n; i++) {
		polys[n].edges[i] = i - n;
	}
	polys[n].normal.Set(0, 0, -1);
	polys[n].dist = -coneBounds[0].z;
	polys[n].bounds = Collapsed(coneBounds, 2, false);
	bounds = coneBounds;
	isConvex = true;
	GenerateEdgeNormals();
}

void kuTraceModel::SetupCone(float height, float width, int numSides) {
	const float w = width * 0.5f;
	// The apex ends up at the origin and the base at z = -height, whereas the cylinder overload
	// centres its shape on the origin.
	SetupCone(kuBounds(kuVec3(-w, -w, -height), kuVec3(w, w, 0)), numSides);
}

void kuTraceModel::SetupBone(float length, float width) {
	if (type != TRMSHAPE_BONE) {
		InitBone();
	}
	const float halfLength = length * 0.5f;
	verts[0].Set(0, 0, -halfLength);
	verts[1].Set(0, width * -0.5f, 0);
	verts[2].Set(width * 0.5f, width * 0.25f, 0);
	verts[3].Set(width * -0.5f, width * 0.25f, 0);
	verts[4].Set(0, 0, halfLength);
	offset.Zero();
	bounds[0].Set(width * -0.5f, width * -0.5f, -halfLength);
	bounds[1].Set(width * 0.5f, width * 0.25f, halfLength);
	const float wl = width * halfLength;
	const float ww = width * width * 0.25f;
	// This and the next line are (p1 - p0) x (p2 - p0) multiplied out for faces 0 and 1; the
	// others mirror them in x, in z or in both. Length 4 and width 2 give wl = 4 and ww = 1, so
	// face 0 is (3, -2, -1) before normalising. A change to the vertices above must be carried
	// into these formulas.
	polys[0].normal = Normalized(kuVec3(0.75f * wl, -0.5f * wl, -ww));
	polys[1].normal = Normalized(kuVec3(0, wl, -ww));
	polys[2].normal.Set(-polys[0].normal.x, polys[0].normal.y, polys[0].normal.z);
	polys[3].normal.Set(polys[0].normal.x, polys[0].normal.y, -polys[0].normal.z);
	polys[4].normal.Set(0, polys[1].normal.y, -polys[1].normal.z);
	polys[5].normal.Set(-polys[0].normal.x, polys[0].normal.y, -polys[0].normal.z);
	for (int i = 0; i < 6; i++) {
		trmPolygon_t& poly = polys[i];
		poly.dist = poly.normal * verts[EdgeStart(poly.edges[0])];
		poly.bounds.Clear();
		for (int j = 0; j < poly.numEdges; j++) {
			poly.bounds.AddPoint(verts[EdgeStart(poly.edges[j])]);
		}
	}
	GenerateEdgeNormals();
}

void kuTraceModel::SetupPolygon(const kuVec3* v, int count) {
	if (count < 3) {
		// No plane without three points.
		kuLib::Printf("WARNING: kuTraceModel::SetupPolygon: too few vertices\n");
		type = TRMSHAPE_INVALID;
		numVerts = numEdges = numPolys = 0;
		return;
	}
	type = TRMSHAPE_POLYGON;
	numVerts = count;
	// the volume built from it triples the edges
	if (numVerts * 3 > MAX_TRM_EDGES) {
		kuLib::Printf("WARNING: kuTraceModel::SetupPolygon: too many vertices\n");
		numVerts = MAX_TRM_EDGES / 3;
	}
	const int n = numVerts;
	numEdges = n;
	numPolys = 2;
	polys[0].numEdges = n;
	polys[1].numEdges = n;
	// The first three points decide the plane: they must not be collinear, and the others are
	// taken to lie in it. Points that run counterclockwise for a viewer give a normal towards that
	// viewer.
	polys[0].normal = Normalized((v[1] - v[0]).Cross(v[2] - v[0]));
	polys[0].dist = polys[0].normal * v[0];
	polys[1].normal = -polys[0].normal;
	polys[1].dist = -polys[0].dist;
	for (int i = 0; i < n; i++) {
		const int next = (i + 1) % n;
		verts[i] = v[i];
		edges[i + 1].v[0] = i;
		edges[i + 1].v[1] = next;
		// Lies in the plane and points away from the polygon: edge (0,0) to (1,0) with face normal
		// +z gives (0,-1,0). GenerateEdgeNormals would treat the two opposite faces as a sharp
		// edge and give length 1 / 0.3 instead of 1.
		edges[i + 1].normal = Normalized(polys[0].normal.Cross(v[i] - v[next]));
		polys[0].edges[i] = i + 1;
		polys[1].edges[i] = i - n;
	}
	polys[0].bounds.FromPoints(verts, n);
	polys[1].bounds = polys[0].bounds;
	bounds = polys[0].bounds;
	offset.Zero();
	for (int i = 0; i < n; i++) {
		offset += verts[i];
	}
	offset /= static_cast<float>(n);
	isConvex = false;
}

void kuTraceModel::SetupPolygon(const kuWinding& w) {
	kuVec3 points[MAX_POINTS_ON_WINDING];
	const int count = w.GetNumPoints() < MAX_POINTS_ON_WINDING ? w.GetNumPoints() : MAX_POINTS_ON_WINDING;
	for (int i = 0; i < count; i++) {
		points[i] = w[i].ToVec3();
	}
	SetupPolygon(points, count);
}

void kuTraceModel::VolumeFromPolygon(kuTraceModel& trm, float thickness) const {
	// Only a polygon of at most 10 points fits its volume into the fixed arrays.
	const bool fits = type == TRMSHAPE_POLYGON && numVerts == numEdges && numPolys == 2 &&
	                  numVerts * 2 <= MAX_TRM_VERTICES && numEdges * 3 <= MAX_TRM_EDGES &&
	                  numEdges + 2 <= MAX_TRM_POLYGONS;
	if (kuNever(!fits)) {
		trm = kuTraceModel();
		return;
	}
	trm = *this;
	trm.type = TRMSHAPE_POLYGON_VOLUME;
	const int nv = numVerts;
	const int ne = numEdges;
	trm.numVerts = nv * 2;
	trm.numEdges = ne * 3;
	trm.numPolys = ne + 2;
	const kuVec3 front = polys[0].normal;
	for (int i = 0; i < ne; i++) {
		trm.verts[nv + i] = trm.verts[i] - front * thickness;
	}
	for (int i = 0; i < ne; i++) {
		const int next = (i + 1) % nv;
		trm.edges[ne + i + 1].v[0] = nv + i;
		trm.edges[ne + i + 1].v[1] = nv + next;
		trm.edges[2 * ne + i + 1].v[0] = i;
		trm.edges[2 * ne + i + 1].v[1] = nv + i;
		// The back face runs the extruded ring backwards, so its loop closes.
		trm.polys[1].edges[i] = -(2 * ne - i);
		// For a triangle, side 0 is -1, 7, 4, -8 and visits vertices 1, 0, 3, 4. It runs the front
		// edge backwards because polygon 0 already runs it forwards.
		trmPolygon_t& side = trm.polys[2 + i];
		side.numEdges = 4;
		side.edges[0] = -(i + 1);
		side.edges[1] = 2 * ne + i + 1;
		side.edges[2] = ne + i + 1;
		side.edges[3] = -(2 * ne + (i + 1) % ne + 1);
		side.normal = Normalized((trm.verts[next] - trm.verts[i]).Cross(front));
		side.dist = side.normal * trm.verts[i];
		side.bounds.Clear();
		side.bounds.AddPoint(trm.verts[i]);
		side.bounds.AddPoint(trm.verts[next]);
		side.bounds.AddPoint(trm.verts[nv + i]);
		side.bounds.AddPoint(trm.verts[nv + next]);
	}
	trm.polys[1].dist = trm.polys[1].normal * trm.verts[ne];
	// The extruded half belongs to the bounds too.
	trm.polys[1].bounds.FromPoints(trm.verts + nv, nv);
	trm.bounds.AddBounds(trm.polys[1].bounds);
	trm.GenerateEdgeNormals();
}

int kuTraceModel::GenerateEdgeNormals() {
	// Edge numbers start at 1, hence the inclusive bound. The clearing is needed because a zero
	// normal marks an edge that no face has reached yet: the first face stores its own normal and
	// the second combines with it. Face normals and vertices must be current.
	for (int i = 0; i <= numEdges; i++) {
		edges[i].normal.Zero();
	}
	int numSharpEdges = 0;
	for (int i = 0; i < numPolys; i++) {
		const trmPolygon_t& poly = polys[i];
		for (int j = 0; j < poly.numEdges; j++) {
			const int edgeNum = poly.edges[j];
			trmEdge_t& edge = edges[edgeNum < 0 ? -edgeNum : edgeNum];
			if (edge.normal.x == 0.0f && edge.normal.y == 0.0f && edge.normal.z == 0.0f) {
				edge.normal = poly.normal;
				continue;
			}
			const float dot = edge.normal * poly.normal;
			// The factor below equals 1 / (1 + dot): normals (1,0,0) and (0,1,0) have dot 0 and
			// give (1,1,0). It grows without bound as dot nears -1, so past -0.7, where it is 1 /
			// 0.3, the other branch fixes the length.
			if (dot >= -0.7f) {
				// e * n becomes 1 for both faces
				edge.normal = (edge.normal + poly.normal) * (0.5f / (0.5f * dot + 0.5f));
			} else {
				// a sharp edge: across it, with length 1 / 0.3
				const kuVec3 dir = verts[EdgeEnd(edgeNum)] - verts[EdgeStart(edgeNum)];
				// edge.normal still holds the first face's normal here. The difference crossed
				// with the edge, taken in the direction in which the second face runs it, points
				// out of the body; swapping the normals or using the unsigned edge direction could
				// turn it inwards.
				const kuVec3 r = (edge.normal - poly.normal).Cross(dir);
				edge.normal = r * (3.3333333f / kuMath::Sqrt(r * r));
				numSharpEdges++;
			}
		}
	}
	return numSharpEdges;
}

/*
===============================================================================
    Transforms
===============================================================================
*/

void kuTraceModel::Translate(const kuVec3& translation) {
	for (int i = 0; i < numVerts; i++) {
		verts[i] += translation;
	}
	for (int i = 0; i < numPolys; i++) {
		// A plane moves by the part of the translation along its normal: normal (0,0,1) and dist 5
		// moved by (1,2,3) give 8. Face and edge normals are directions and stay as they are.
		polys[i].dist += polys[i].normal * translation;
		polys[i].bounds[0] += translation;
		polys[i].bounds[1] += translation;
	}
	offset += translation;
	bounds[0] += translation;
	bounds[1] += translation;
}

void kuTraceModel::Rotate(const kuMat3& rotation) {
	for (int i = 0; i < numVerts; i++) {
		verts[i] = verts[i] * rotation;
	}
	// Bounds are gathered anew from the turned vertices, which keeps them tight; a box around the
	// turned old box would be larger for most angles.
	bounds.Clear();
	for (int i = 0; i < numPolys; i++) {
		trmPolygon_t& poly = polys[i];
		poly.normal = poly.normal * rotation;
		poly.bounds.Clear();
		int start = 0;
		for (int j = 0; j < poly.numEdges; j++) {
			start = EdgeStart(poly.edges[j]);
			poly.bounds.AddPoint(verts[start]);
		}
		poly.dist = poly.normal * verts[start];
		bounds.AddBounds(poly.bounds);
	}
	GenerateEdgeNormals();
}

void kuTraceModel::Shrink(float m) {
	if (type == TRMSHAPE_POLYGON) {
		// Both ends of an edge move m towards each other, and an edge shorter than 2m is skipped
		// because its ends would pass. Later edges work with vertices that earlier ones have
		// already moved.
		for (int j = 0; j < polys[0].numEdges; j++) {
			const int edgeNum = polys[0].edges[j];
			const int v1 = EdgeStart(edgeNum);
			const int v2 = EdgeEnd(edgeNum);
			kuVec3 dir = verts[v2] - verts[v1];
			if (dir.Normalize() < 2.0f * m) {
				continue;
			}
			dir *= m;
			verts[v1] += dir;
			verts[v2] -= dir;
		}
		return;
	}
	for (int i = 0; i < numPolys; i++) {
		// A vertex starts one edge in each loop it belongs to, so it moves once for each face
		// around it. A box corner (8,8,8) with m = 1 becomes (7,7,7), which lies on all three
		// moved planes.
		polys[i].dist -= m;
		for (int j = 0; j < polys[i].numEdges; j++) {
			verts[EdgeStart(polys[i].edges[j])] -= polys[i].normal * m;
		}
	}
}

bool kuTraceModel::Compare(const kuTraceModel& trm) const {
	if (type != trm.type || numVerts != trm.numVerts || numEdges != trm.numEdges || numPolys != trm.numPolys) {
		return false;
	}
	if (bounds != trm.bounds || offset != trm.offset) {
		return false;
	}
	// Shrinking or rotating keeps the counts and may keep the bounds; only the vertices tell.
	for (int i = 0; i < numVerts; i++) {
		if (verts[i] != trm.verts[i]) {
			return false;
		}
	}
	return true;
}

/*
===============================================================================
    Areas and silhouettes
===============================================================================
*/

float kuTraceModel::GetPolygonArea(int polyNum) const {
	if (polyNum < 0 || polyNum >= numPolys) {
		return 0.0f;
	}
	const trmPolygon_t& poly = polys[polyNum];
	if (poly.numEdges <= 0) {
		return 0.0f;
	}
	const kuVec3& base = verts[EdgeStart(poly.edges[0])];
	float total = 0.0f;
	// Fans triangles out from the first vertex; the first and last edges touch it and add 0.
	// Lengths carry no sign, so the sum holds for convex polygons. A 2 x 3 rectangle adds 6 + 6,
	// halved to 6.
	for (int i = 0; i < poly.numEdges; i++) {
		const kuVec3 v1 = verts[EdgeStart(poly.edges[i])] - base;
		const kuVec3 v2 = verts[EdgeEnd(poly.edges[i])] - base;
		total += v1.Cross(v2).Length();
	}
	return total * 0.5f;
}

int kuTraceModel::GetOrderedSilhouetteEdges(const int edgeIsSilEdge[MAX_TRM_EDGES + 1],
                                            int silEdges[MAX_TRM_EDGES]) const {
	int unsortedEdges[MAX_TRM_EDGES];
	int numSilEdges = 0;
	for (int i = 1; i <= numEdges && i <= MAX_TRM_EDGES; i++) {
		if (edgeIsSilEdge[i]) {
			unsortedEdges[numSilEdges++] = i;
		}
	}
	if (numSilEdges == 0) {
		return 0;
	}
	// Chains the marked edges by shared vertices, leaving from v[0] of the lowest one and setting
	// used entries to -1. Box edges 5, 6, 7, 8 come out as 5, -8, -7, -6, where the sign of each
	// later edge tells which way the walk ran it.
	silEdges[0] = unsortedEdges[0];
	unsortedEdges[0] = -1;
	int vertex = edges[silEdges[0]].v[0];
	for (int i = 1; i < numSilEdges; i++) {
		// Stands when no unused edge meets the vertex, so the entry still holds an existing edge
		// number instead of leftover memory.
		silEdges[i] = 1;
		for (int j = 1; j < numSilEdges; j++) {
			const int edgeNum = unsortedEdges[j];
			if (edgeNum < 0) {
				continue;
			}
			if (edges[edgeNum].v[0] == vertex) {
				silEdges[i] = edgeNum;
				vertex = edges[edgeNum].v[1];
			} else if (edges[edgeNum].v[1] == vertex) {
				silEdges[i] = -edgeNum;
				vertex = edges[edgeNum].v[0];
			} else {
				continue;
			}
			unsortedEdges[j] = -1;
			break;
		}
	}
	return numSilEdges;
}

int kuTraceModel::GetProjectionSilhouetteEdges(const kuVec3& projectionOrigin, int silEdges[MAX_TRM_EDGES]) const {
	int edgeIsSilEdge[MAX_TRM_EDGES + 1] = {};
	for (int i = 0; i < numPolys; i++) {
		const trmPolygon_t& poly = polys[i];
		// A negative value means the origin lies in front of this face. Toggling cancels an edge
		// shared by two such faces and leaves 1 where one of the two faces away. From inside a
		// convex body no face qualifies, and the result is 0 edges.
		if ((verts[EdgeStart(poly.edges[0])] - projectionOrigin) * poly.normal < 0.0f) {
			for (int j = 0; j < poly.numEdges; j++) {
				const int edgeNum = poly.edges[j];
				edgeIsSilEdge[edgeNum < 0 ? -edgeNum : edgeNum] ^= 1;
			}
		}
	}
	return GetOrderedSilhouetteEdges(edgeIsSilEdge, silEdges);
}

int kuTraceModel::GetParallelProjectionSilhouetteEdges(const kuVec3& projectionDir, int silEdges[MAX_TRM_EDGES]) const {
	int edgeIsSilEdge[MAX_TRM_EDGES + 1] = {};
	for (int i = 0; i < numPolys; i++) {
		const trmPolygon_t& poly = polys[i];
		// The rays are parallel, so no vertex is needed. With direction (0,0,-1) on an upright box
		// only the top face passes, as the sides give 0, and its four edges remain.
		if (projectionDir * poly.normal < 0.0f) {
			for (int j = 0; j < poly.numEdges; j++) {
				const int edgeNum = poly.edges[j];
				edgeIsSilEdge[edgeNum < 0 ? -edgeNum : edgeNum] ^= 1;
			}
		}
	}
	return GetOrderedSilhouetteEdges(edgeIsSilEdge, silEdges);
}

/*
===============================================================================
    Mass properties: projection, face and volume integrals over the polygons
===============================================================================
*/

void kuTraceModel::ProjectionIntegrals(int polyNum, int a, int b, projectionIntegrals_s& integrals) const {
	// Green's theorem turns integrals over the polygon, projected onto axes a and b, into sums
	// over its edges. In the counterclockwise unit square only the edge (1,0) to (1,1) has a
	// nonzero db * C1, so P1 = 1 * 2 * 0.5 = 1, the area. A clockwise loop gives the negative.
	memset(&integrals, 0, sizeof(integrals));
	const trmPolygon_t& poly = polys[polyNum];
	for (int i = 0; i < poly.numEdges; i++) {
		const kuVec3& v1 = verts[EdgeStart(poly.edges[i])];
		const kuVec3& v2 = verts[EdgeEnd(poly.edges[i])];
		const float a0 = v1[a];
		const float b0 = v1[b];
		const float a1 = v2[a];
		const float b1 = v2[b];
		const float da = a1 - a0;
		const float db = b1 - b0;
		const float a0_2 = a0 * a0;
		const float a0_3 = a0_2 * a0;
		const float a0_4 = a0_3 * a0;
		const float b0_2 = b0 * b0;
		const float b0_3 = b0_2 * b0;
		const float b0_4 = b0_3 * b0;
		const float a1_2 = a1 * a1;
		const float a1_3 = a1_2 * a1;
		const float b1_2 = b1 * b1;
		const float b1_3 = b1_2 * b1;

		const float C1 = a1 + a0;
		const float Ca = a1 * C1 + a0_2;
		const float Caa = a1 * Ca + a0_3;
		const float Caaa = a1 * Caa + a0_4;
		const float Cb = b1 * (b1 + b0) + b0_2;
		const float Cbb = b1 * Cb + b0_3;
		const float Cbbb = b1 * Cbb + b0_4;
		const float Cab = 3.0f * a1_2 + 2.0f * a1 * a0 + a0_2;
		const float Kab = a1_2 + 2.0f * a1 * a0 + 3.0f * a0_2;
		const float Caab = a0 * Cab + 4.0f * a1_3;
		const float Kaab = a1 * Kab + 4.0f * a0_3;
		const float Cabb = 4.0f * b1_3 + 3.0f * b1_2 * b0 + 2.0f * b1 * b0_2 + b0_3;
		const float Kabb = b1_3 + 2.0f * b1_2 * b0 + 3.0f * b1 * b0_2 + 4.0f * b0_3;

		integrals.P1 += db * C1;
		integrals.Pa += db * Ca;
		integrals.Paa += db * Caa;
		integrals.Paaa += db * Caaa;
		integrals.Pb += da * Cb;
		integrals.Pbb += da * Cbb;
		integrals.Pbbb += da * Cbbb;
		integrals.Pab += db * (b1 * Cab + b0 * Kab);
		integrals.Paab += db * (b1 * Caab + b0 * Kaab);
		integrals.Pabb += da * (a1 * Cabb + a0 * Kabb);
	}
	integrals.P1 *= (1.0f / 2.0f);
	integrals.Pa *= (1.0f / 6.0f);
	integrals.Pb *= (-1.0f / 6.0f);
	integrals.Paa *= (1.0f / 12.0f);
	integrals.Pab *= (1.0f / 24.0f);
	integrals.Pbb *= (-1.0f / 12.0f);
	integrals.Paaa *= (1.0f / 20.0f);
	integrals.Paab *= (1.0f / 60.0f);
	integrals.Pabb *= (-1.0f / 60.0f);
	integrals.Pbbb *= (-1.0f / 20.0f);
}

void kuTraceModel::PolygonIntegrals(int polyNum, int a, int b, int c, polygonIntegrals_s& integrals) const {
	// Lifts the projected integrals onto the face by putting c = -(na * a + nb * b + w) / n[c].
	// n[c] must not be 0, which the caller's choice of axis provides for. A face with negative
	// n[c] projects to a clockwise loop, and the sign of k1 cancels the sign this gives the
	// integrals.
	projectionIntegrals_s pi;
	ProjectionIntegrals(polyNum, a, b, pi);
	const kuVec3& n = polys[polyNum].normal;
	const float w = -polys[polyNum].dist;
	const float k1 = 1.0f / n[c];
	const float k2 = k1 * k1;
	const float k3 = k2 * k1;
	const float k4 = k3 * k1;
	const float na = n[a];
	const float nb = n[b];

	integrals.Fa = k1 * pi.Pa;
	integrals.Fb = k1 * pi.Pb;
	integrals.Fc = -k2 * (na * pi.Pa + nb * pi.Pb + w * pi.P1);

	integrals.Faa = k1 * pi.Paa;
	integrals.Fbb = k1 * pi.Pbb;
	integrals.Fcc = k3 * (na * na * pi.Paa + 2.0f * na * nb * pi.Pab + nb * nb * pi.Pbb +
	                      w * (2.0f * (na * pi.Pa + nb * pi.Pb) + w * pi.P1));

	integrals.Faaa = k1 * pi.Paaa;
	integrals.Fbbb = k1 * pi.Pbbb;
	integrals.Fccc =
	    -k4 * (na * na * na * pi.Paaa + 3.0f * na * na * nb * pi.Paab + 3.0f * na * nb * nb * pi.Pabb +
	           nb * nb * nb * pi.Pbbb + 3.0f * w * (na * na * pi.Paa + 2.0f * na * nb * pi.Pab + nb * nb * pi.Pbb) +
	           w * w * (3.0f * (na * pi.Pa + nb * pi.Pb) + w * pi.P1));

	integrals.Faab = k1 * pi.Paab;
	integrals.Fbbc = -k2 * (na * pi.Pabb + nb * pi.Pbbb + w * pi.Pbb);
	integrals.Fcca = k3 * (na * na * pi.Paaa + 2.0f * na * nb * pi.Paab + nb * nb * pi.Pabb +
	                       w * (2.0f * (na * pi.Paa + nb * pi.Pab) + w * pi.Pa));
}

void kuTraceModel::VolumeIntegrals(volumeIntegrals_s& integrals) const {
	memset(&integrals, 0, sizeof(integrals));
	for (int i = 0; i < numPolys; i++) {
		const kuVec3& n = polys[i].normal;
		const float nx = kuMath::Fabs(n.x);
		const float ny = kuMath::Fabs(n.y);
		const float nz = kuMath::Fabs(n.z);
		int c;
		// Projecting along the largest normal component keeps the division by n[c] mild: in a unit
		// normal it is at least 0.577. Ties go to the later axis, so three equal components give c
		// = 2.
		if (nx > ny && nx > nz) {
			c = 0;
		} else {
			c = ny > nz ? 1 : 2;
		}
		// Cyclic order keeps a, b, c right-handed, on which the signs in PolygonIntegrals depend:
		// c = 0 gives 1 and 2, c = 1 gives 2 and 0.
		const int a = (c + 1) % 3;
		const int b = (a + 1) % 3;

		polygonIntegrals_s pi;
		PolygonIntegrals(i, a, b, c, pi);

		// The divergence theorem gives the volume as the integral of n.x * x over the faces. A
		// cube from 0 to 1 gets 1 from its face at x = 1 and 0 from the rest. The conditional
		// picks whichever of Fa, Fb, Fc belongs to x.
		integrals.T0 += n.x * (a == 0 ? pi.Fa : (b == 0 ? pi.Fb : pi.Fc));

		integrals.T1[a] += n[a] * pi.Faa;
		integrals.T1[b] += n[b] * pi.Fbb;
		integrals.T1[c] += n[c] * pi.Fcc;
		integrals.T2[a] += n[a] * pi.Faaa;
		integrals.T2[b] += n[b] * pi.Fbbb;
		integrals.T2[c] += n[c] * pi.Fccc;
		integrals.TP[a] += n[a] * pi.Faab;
		integrals.TP[b] += n[b] * pi.Fbbc;
		integrals.TP[c] += n[c] * pi.Fcca;
	}
	// After scaling, T1 holds the integrals of x, y, z, T2 those of their squares and TP those of
	// xy, yz, zx. The factors come from integrating x to x^2 / 2 and x^2 to x^3 / 3.
	integrals.T1 *= 0.5f;
	integrals.T2 *= 0.33333334f;
	integrals.TP *= 0.5f;
}

bool kuTraceModel::GetMassProperties(float density, float& mass, kuVec3& centerOfMass, kuMat3& inertiaTensor) const {
	if (type == TRMSHAPE_POLYGON) {
		kuTraceModel trm;
		// A flat polygon encloses no volume, so a slab one unit thick is measured instead. With
		// too many points for a slab, trm comes back empty and the nested call returns false.
		VolumeFromPolygon(trm, 1.0f);
		return trm.GetMassProperties(density, mass, centerOfMass, inertiaTensor);
	}

	volumeIntegrals_s integrals;
	VolumeIntegrals(integrals);

	// A flat, inside-out or broken body has no mass to speak of; the caller is told so.
	if (!(integrals.T0 > 0.0f) || !std::isfinite(integrals.T0)) {
		mass = 1.0f;
		centerOfMass.Zero();
		inertiaTensor.Identity();
		return false;
	}

	mass = density * integrals.T0;
	centerOfMass = integrals.T1 / integrals.T0;
	const kuVec3& T2 = integrals.T2;
	const kuVec3& TP = integrals.TP;
	inertiaTensor[0][0] = density * (T2.y + T2.z);
	inertiaTensor[1][1] = density * (T2.z + T2.x);
	inertiaTensor[2][2] = density * (T2.x + T2.y);
	inertiaTensor[0][1] = inertiaTensor[1][0] = -density * TP.x;
	inertiaTensor[1][2] = inertiaTensor[2][1] = -density * TP.y;
	inertiaTensor[2][0] = inertiaTensor[0][2] = -density * TP.z;

	// to the centre of mass
	const kuVec3& c = centerOfMass;
	// The parallel axis theorem moves the moments from the origin to the centre of mass. A cube
	// from 0 to 1 with density 1 has 2/3 about the origin and 2/3 - (0.25 + 0.25) = 1/6 here; its
	// off-diagonal terms become 0.25 - 0.25 = 0.
	inertiaTensor[0][0] -= mass * (c.y * c.y + c.z * c.z);
	inertiaTensor[1][1] -= mass * (c.z * c.z + c.x * c.x);
	inertiaTensor[2][2] -= mass * (c.x * c.x + c.y * c.y);
	inertiaTensor[0][1] = inertiaTensor[1][0] = mass * c.x * c.y - density * TP.x;
	inertiaTensor[1][2] = inertiaTensor[2][1] = mass * c.y * c.z - density * TP.y;
	inertiaTensor[2][0] = inertiaTensor[0][2] = mass * c.z * c.x - density * TP.z;
	return true;
}
