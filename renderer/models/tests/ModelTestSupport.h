/*
 * Turns short corner lists into complete triangle surfaces and flattens a finished model into
 * text. Square and Box go through Triangles, which allocates the surface, fills it and computes
 * its bounds; the caller receives it and passes it on to a model. The material text supplies the
 * names those surfaces are added with. Snapshot makes two models comparable as plain strings.
 */
#ifndef RENDERER_MODELS_TESTS_MODELTESTSUPPORT_H
#define RENDERER_MODELS_TESTS_MODELTESTSUPPORT_H

// Models built in code for the model tests: triangles from corner lists, the materials they use, and a
// snapshot of a model two loads can be compared by.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

// Triangles with the given positions and indexes; texture coordinates follow x and y.
inline srfTriangles_t* Triangles(std::initializer_list<kuVec3> positions, std::initializer_list<int> indexes) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, (int)positions.size());
	R_AllocStaticTriSurfIndexes(tri, (int)indexes.size());
	int i = 0;
	for (const kuVec3& p : positions) {
		tri->verts[i].Clear();
		tri->verts[i].xyz = p;
		// Eight units span the texture once, so x = 4 gives 0.5. Corners that differ in z alone
		// get the same coordinates, as on the upright sides of a Box.
		tri->verts[i].SetTexCoord(p.x * 0.125f, p.y * 0.125f);
		i++;
	}
	i = 0;
	for (int index : indexes) {
		// Indexes are stored in 16 bits, so a value outside 0 to 65535 would wrap silently.
		tri->indexes[i++] = (uint16_t)index;
	}
	// The counts must be in place before R_BoundTriSurf, which is given nothing but tri to learn
	// them from.
	tri->numVerts = (int)positions.size();
	tri->numIndexes = (int)indexes.size();
	R_BoundTriSurf(tri);
	return tri;
}

// A unit-sized square in the z = 0 plane from lo to hi, facing +z.
inline srfTriangles_t* Square(float lo, float hi) {
	// Both triangles share the diagonal from corner 0 to corner 2 and run counter-clockwise seen
	// from +z.
	return Triangles({kuVec3(lo, lo, 0), kuVec3(hi, lo, 0), kuVec3(hi, hi, 0), kuVec3(lo, hi, 0)}, {0, 1, 2, 0, 2, 3});
}

// A closed box from lo to hi on every axis.
inline srfTriangles_t* Box(float lo, float hi) {
	// Corners 0 to 3 are the bottom and 4 to 7 the top in the same order. Each edge is used by two
	// triangles in opposite directions, which makes the hull closed; a changed index would open
	// it.
	return Triangles(
	    {kuVec3(lo, lo, lo), kuVec3(hi, lo, lo), kuVec3(hi, hi, lo), kuVec3(lo, hi, lo), kuVec3(lo, lo, hi),
	     kuVec3(hi, lo, hi), kuVec3(hi, hi, hi), kuVec3(lo, hi, hi)},
	    {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7});
}

const char* const MODEL_TEST_MATERIALS =
    "textures/test/lit { diffusemap _white }\n"
    "textures/test/twosided { twoSided diffusemap _white }\n"
    "textures/test/sprite { deform sprite diffusemap _white }\n"
    "textures/test/ambient { { blend add map _white } }\n"
    "textures/test/noshadow { noShadows diffusemap _white }\n"
    "textures/test/forced { noShadows forceShadows diffusemap _white }\n"
    "textures/test/nothing { }\n"
    "textures/test/unsmoothed { unsmoothedTangents diffusemap _white }\n";

// Every field the cache carries, surface by surface, array by array.
inline std::string Snapshot(const kuRenderModelStatic& m) {
	std::string s;
	// A line longer than the buffer is cut off, not overrun, so a difference at the end of a very
	// long name would not show.
	char line[512];
	snprintf(line, sizeof(line), "%s surfaces %d added %d frames %d %d stamp %lld flags %d%d%d%d%d%d%d%d%d\n", m.Name(),
	         m.NumSurfaces(), m.numAddedSurfaces, m.modifiedFrame, m.demoArchivedFrame, (long long)m.timeStamp,
	         m.isStaticWorldModel, m.defaulted, m.purged, m.partialLoad, m.reloadable, m.levelLoadReferenced,
	         m.hasDrawingSurfaces, m.hasInteractingSurfaces, m.hasShadowCastingSurfaces);
	s += line;
	// %g keeps six significant digits, so tiny differences in the model's bounds vanish here; the
	// surface bounds below are compared byte for byte.
	snprintf(line, sizeof(line), "bounds %g %g %g %g %g %g\n", m.bounds[0][0], m.bounds[0][1], m.bounds[0][2],
	         m.bounds[1][0], m.bounds[1][1], m.bounds[1][2]);
	s += line;
	auto bytes = [&s](const char* what, const void* p, size_t n) {
		s += what;
		// Keeps a missing array, " null", apart from one that exists with no elements, which
		// leaves a single space.
		s += p == nullptr ? " null" : " ";
		const uint8_t* b = static_cast<const uint8_t*>(p);
		// The null test comes first because a missing array may be passed with a size above zero.
		for (size_t i = 0; p != nullptr && i < n; i++) {
			char hex[3];
			snprintf(hex, sizeof(hex), "%02x", b[i]);
			s += hex;
		}
		s += "\n";
	};
	for (int i = 0; i < m.NumSurfaces(); i++) {
		const modelSurface_t* surf = m.Surface(i);
		snprintf(line, sizeof(line), "surface %d id %d material %s\n", i, surf->id,
		         surf->shader != nullptr ? surf->shader->GetName() : "<none>");
		s += line;
		const srfTriangles_t* t = surf->geometry;
		// The surface still leaves a line, so models that differ in a missing geometry give
		// different text.
		if (t == nullptr) {
			s += "no geometry\n";
			continue;
		}
		snprintf(line, sizeof(line), "tri %d %d %d %d verts %d indexes %d mirrored %d dup %d edges %d caps %d %d %d\n",
		         t->deriveNormals, t->tangentsDerived, t->closedHull, t->borrowedIndexes, t->numVerts, t->numIndexes,
		         t->numMirroredVerts, t->numDupVerts, t->numSilEdges, t->numIndexesNoFrontCaps, t->numIndexesNoCaps,
		         t->capPlaneBits);
		s += line;
		bytes("bounds", &t->bounds, sizeof(t->bounds));
		bytes("verts", t->verts, t->numVerts * sizeof(kuDrawVert));
		// The shadow array holds two entries for each vertex, hence the doubled count.
		bytes("shadow", t->preLightShadowVerts, t->numVerts * 2 * sizeof(kuShadowVert));
		bytes("indexes", t->indexes, t->numIndexes * 2);
		bytes("sil", t->silIndexes, t->numIndexes * 2);
		bytes("mirrored", t->mirroredVerts, t->numMirroredVerts * 4);
		bytes("dup", t->dupVerts, t->numDupVerts * 8);
		bytes("edges", t->silEdges, t->numSilEdges * sizeof(silEdge_t));
		bytes("dominant", t->dominantTris, t->numVerts * sizeof(dominantTri_t));
	}
	return s;
}

#endif
