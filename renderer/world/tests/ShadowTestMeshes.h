#ifndef RENDERER_WORLD_TESTS_SHADOWTESTMESHES_H
#define RENDERER_WORLD_TESTS_SHADOWTESTMESHES_H

// Small meshes with silhouette edges for the interaction and shadow tests, wound as the engine winds front
// faces (clockwise seen from outside), and the records a model pass would give the shadow jobs.

#include <cstring>
#include <vector>

#include "kulib/geometry/RenderMatrix.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/TriSurf.h"

// Positions and triangles; the surface gets its silhouette edges and bounds.
inline srfTriangles_t* TestMesh(const std::vector<kuVec3>& positions, const std::vector<int>& triangles) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, (int)positions.size());
	R_AllocStaticTriSurfIndexes(tri, (int)triangles.size());
	for (size_t i = 0; i < positions.size(); i++) {
		tri->verts[i].Clear();
		tri->verts[i].xyz = positions[i];
	}
	for (size_t i = 0; i < triangles.size(); i++) {
		tri->indexes[i] = (uint16_t)triangles[i];
	}
	tri->numVerts = (int)positions.size();
	tri->numIndexes = (int)triangles.size();
	R_CreateSilIndexes(tri);
	R_IdentifySilEdges(tri, false);
	R_BoundTriSurf(tri);
	return tri;
}

// A wall at x = 0 facing -x, y and z in -20..20, cut into n x n quads.
inline srfTriangles_t* TestWall(int n) {
	const float step = 40.0f / (float)n;
	std::vector<kuVec3> p;
	for (int z = 0; z <= n; z++) {
		for (int y = 0; y <= n; y++) {
			p.push_back(kuVec3(0, -20.0f + step * y, 20.0f - step * z));
		}
	}
	std::vector<int> t;
	for (int z = 0; z < n; z++) {
		for (int y = 0; y < n; y++) {
			const int a = z * (n + 1) + y, b = a + 1, c = a + n + 2, d = a + n + 1;
			for (int k : {a, c, b, a, d, c}) {
				t.push_back(k);
			}
		}
	}
	return TestMesh(p, t);
}

// The cube of half-size h around the origin: 8 corners, 12 triangles, 18 edges, closed.
inline srfTriangles_t* TestBox(float h = 10.0f) {
	std::vector<kuVec3> p;
	for (int i = 0; i < 8; i++) {
		p.push_back(kuVec3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
	}
	// each face as a quad a b c d, counter-clockwise seen from outside; triangles a c b, a d c
	const int faces[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
	std::vector<int> t;
	for (const auto& f : faces) {
		for (int k : {f[0], f[2], f[1], f[0], f[3], f[2]}) {
			t.push_back(k);
		}
	}
	return TestMesh(p, t);
}

// Maps the box of half-size radius around the light onto 0..1 in x, y and z (w 1).
inline kuRenderMatrix TestLightProject(const kuVec3& light, float radius) {
	const float s = 0.5f / radius;
	return kuRenderMatrix(s, 0, 0, 0.5f - light.x * s,  //
	                      0, s, 0, 0.5f - light.y * s,  //
	                      0, 0, s, 0.5f - light.z * s,  //
	                      0, 0, 0, 1);
}

// What one dynamic job writes.
struct dynamicResult_t {
	int shadowCount = -1;
	int lightCount = -1;
	int zFail = -1;
	float zMin = -1, zMax = -1;
	int state = 1;
	std::vector<uint16_t> shadow;
	std::vector<uint16_t> light;
};

// A record of the surface lit from light, seen from view, writing into result.
inline dynamicShadowVolumeParms_t DynamicRecord(const srfTriangles_t* tri, const kuVec3& light, const kuVec3& view,
                                                dynamicResult_t& result, float lightRadius = 1000.0f) {
	dynamicShadowVolumeParms_t p;
	memset(&p, 0, sizeof(p));
	p.verts = tri->verts;
	p.numVerts = tri->numVerts;
	p.indexes = tri->indexes;
	p.numIndexes = tri->numIndexes;
	p.silEdges = tri->silEdges;
	p.numSilEdges = tri->numSilEdges;
	p.triangleBounds = tri->bounds;
	p.localLightOrigin = light;
	p.localViewOrigin = view;
	p.localLightProject = TestLightProject(light, lightRadius);
	p.zNear = 3.0f;
	p.lightZMin = 0.0f;
	p.lightZMax = 1.0f;
	p.useShadowPreciseInsideTest = true;
	result.shadow.assign(tri->numSilEdges * 6 + tri->numIndexes * 2 + 8, 0xffff);
	result.light.assign(tri->numIndexes + 8, 0xffff);
	p.shadowIndices = result.shadow.data();
	p.maxShadowIndices = tri->numSilEdges * 6 + tri->numIndexes * 2;
	p.numShadowIndices = &result.shadowCount;
	p.lightIndices = result.light.data();
	p.maxLightIndices = tri->numIndexes;
	p.numLightIndices = &result.lightCount;
	p.renderZFail = &result.zFail;
	p.shadowZMin = &result.zMin;
	p.shadowZMax = &result.zMax;
	p.shadowVolumeState = &result.state;
	return p;
}

#endif
