/*
 * Builds collision models by hand so tests can check each stage of the map build alone. A test
 * calls LoadEmptyMap, then Begin for a model whose root is a leaf, adds geometry with Poly, Square
 * or Brush, may run the tree split or Finish, and hands the model over with Register. The models
 * share one global manager with its hashes and check counter, so they are built one after another.
 * Entity and BoxBrush make map file input instead, while Polygons, Brushes, Points and RefCount
 * read results back out of a tree.
 */
#ifndef CM_TESTS_COLLISIONMODELFIXTURE_H
#define CM_TESTS_COLLISIONMODELFIXTURE_H

// A game folder with a few materials, the declaration manager started and an
// empty map loaded, and helpers that build collision models in code as the
// map build would: polygons through the vertex and edge hashes and the tree
// filter, box brushes, and the finishing passes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"

class CollisionModelTest : public DeclTest {
protected:
	// A reference to the global manager, not a copy per test, so state left in it would reach the
	// next test if TearDown did not release it.
	kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
	kuMapFile mapFile;

	void SetUp() override {
		DeclTest::SetUp();
		std::ifstream in("base/materials/engine.mtr", std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		Put("materials/engine.mtr", text.str());
		Put("materials/cm.mtr",
		    "textures/a { }\n"
		    "textures/b { }\n"
		    "textures/clip { nonsolid playerclip }\n"
		    "textures/glass { twoSided }\n"
		    "textures/water { water }\n"
		    "textures/portal { areaportal }\n"
		    "textures/nocarve { qer_nocarve }\n"
		    "textures/coll { collision }\n");
		globalImages->Init();
		Start();
		// Drops what startup has printed, so tests that compare the captured output see only their
		// own messages.
		testCommon.Clear();
	}
	void TearDown() override {
		// Tests that never load a map come through here too.
		cm.FreeMap();
		cm.ShutdownHash();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}

	const kuMaterial* Mat(const char* name) { return declManager->FindMaterial(name, false); }

	// An empty map (no collision file) with the hashes ready for models built in code.
	void LoadEmptyMap(const char* name = "maps/empty") {
		mapFile.name = name;
		cm.LoadMap(&mapFile);
		cm.SetupHash();
	}

	// Clearing the hash forgets the previous model's vertices and edges, whose numbers mean
	// nothing in the new model's arrays. Finish adding geometry to one model before beginning the
	// next.
	cm_model_s* Begin(const char* name,
	                  const kuBounds& hashBounds = kuBounds(kuVec3(-256, -256, -256), kuVec3(256, 256, 256))) {
		cm_model_s* model = cm.AllocModel();
		model->name = name;
		model->node = cm.AllocNode(model, 8);
		model->node->axis = -1;
		cm.ClearHash(hashBounds);
		return model;
	}

	// A polygon through the points in order, counter-clockwise seen from its front.
	cm_polygon_s* Poly(cm_model_s* model, const std::vector<kuVec3>& pts, const char* material = "textures/a") {
		std::vector<int> edges;
		int last = -1;
		for (size_t i = 0; i < pts.size(); i++) {
			int e;
			// The modulo closes the ring from the last point to the first. The edge number is
			// negative when the edge is stored in the opposite direction, and 0 when both points
			// snap to one vertex; such an edge is dropped, so a polygon can have fewer edges than
			// points.
			cm.GetEdge(model, pts[i], pts[(i + 1) % pts.size()], &e, last);
			if (e != 0) {
				edges.push_back(e);
				const cm_edge_s& ed = model->edges[e < 0 ? -e : e];
				// The vertex this edge ends at, which a reversed edge stores first; it is passed
				// on to the next lookup.
				last = ed.vertexNum[e < 0 ? 0 : 1];
			}
		}
		cm_polygon_s* p = cm.AllocPolygon(model, (int)edges.size());
		p->numEdges = (int)edges.size();
		for (size_t i = 0; i < edges.size(); i++) {
			p->edges[i] = edges[i];
		}
		// Only the first three points set the normal, so they must not lie on one line. For
		// (0,0,0), (10,0,0), (10,10,0) the cross product is (0,0,100), which normalizes to
		// straight up.
		kuVec3 n = (pts[1] - pts[0]).Cross(pts[2] - pts[0]);
		n.Normalize();
		p->plane = kuPlane(n, n * pts[0]);
		p->bounds.Clear();
		for (const kuVec3& v : pts) {
			p->bounds.AddPoint(v);
		}
		p->material = Mat(material);
		p->contents = p->material->GetContentFlags();
		cm.R_FilterPolygonIntoTree(model, model->node, nullptr, p);
		return p;
	}

	cm_brush_s* Brush(cm_model_s* model, const kuBounds& b, int contents = CONTENTS_SOLID, bool filter = true) {
		cm_brush_s* brush = cm.AllocBrush(model, 6);
		brush->numPlanes = 6;
		for (int axis = 0; axis < 3; axis++) {
			kuVec3 n(0, 0, 0);
			n[axis] = 1;
			brush->planes[axis * 2] = kuPlane(n, b[1][axis]);
			// The distance is measured along the outward normal, hence the negation: a box
			// starting at x = -10 gets normal -x and distance 10.
			brush->planes[axis * 2 + 1] = kuPlane(-n, -b[0][axis]);
		}
		brush->bounds = b;
		brush->contents = contents;
		if (filter) {
			cm.R_FilterBrushIntoTree(model, model->node, nullptr, brush);
		} else {
			cm.AddBrushToNode(model, model->node, brush);
		}
		return brush;
	}

	// Axis-aligned square of side s in the plane z = h, facing up.
	cm_polygon_s* Square(cm_model_s* model, float x, float y, float s, float h = 0, const char* mat = "textures/a") {
		// The corner order also fixes the edge order: edge 0 lies at the low y and edge 1 at x +
		// s, which tests use to pick out a shared edge.
		return Poly(model, {kuVec3(x, y, h), kuVec3(x + s, y, h), kuVec3(x + s, y + s, h), kuVec3(x, y + s, h)}, mat);
	}

	// Each pass gets a new check count, so marks from the pass before do not count as visits.
	// Merging goes first because it changes which edges are still in use; bounds and contents are
	// gathered from the finished tree.
	void Finish(cm_model_s* model) {
		cm.checkCount++;
		cm.MergeTreePolygons(model, model->node);
		cm.checkCount++;
		cm.FindInternalEdges(model, model->node);
		cm.checkCount++;
		cm.CalculateEdgeNormals(model, model->node);
		CM_GetNodeBounds(&model->bounds, model->node);
		model->contents = CM_GetNodeContents(model->node);
	}

	// The handle is the slot index, taken before the count goes up. Once in the table, the model
	// is released by FreeMap.
	int Register(cm_model_s* model) {
		cm.models[cm.numModels] = model;
		return cm.numModels++;
	}

	// A map of one entity with the brushes given by their bounds and side materials.
	kuMapEntity* Entity(const std::vector<std::pair<kuBounds, std::vector<std::string>>>& brushes,
	                    const char* name = nullptr, const char* model = nullptr) {
		kuMapEntity* ent = Mem_New<kuMapEntity, TAG_KULIB_MAPFILE>();
		if (name != nullptr) {
			ent->epairs.Set("name", name);
		}
		if (model != nullptr) {
			ent->epairs.Set("model", model);
		}
		for (const auto& [b, materials] : brushes) {
			kuMapBrush* brush = Mem_New<kuMapBrush, TAG_KULIB_MAPFILE>();
			for (int axis = 0; axis < 3; axis++) {
				for (int sign = 1; sign >= -1; sign -= 2) {
					kuMapBrushSide* side = Mem_New<kuMapBrushSide, TAG_KULIB_MAPFILE>();
					kuVec3 n(0, 0, 0);
					n[axis] = (float)sign;
					side->plane = kuPlane(n, sign > 0 ? b[1][axis] : -b[0][axis]);
					// The side count before the append runs from 0 to 5, in the order +x, -x, +y,
					// -y, +z, -z, and the names repeat over it. One name covers all sides; two
					// alternate between the upper and lower faces. The list must not be empty.
					side->material = materials[brush->sides.Num() % materials.size()].c_str();
					brush->sides.Append(side);
				}
			}
			ent->primitives.Append(brush);
		}
		return ent;
	}
	static std::pair<kuBounds, std::vector<std::string>> BoxBrush(const kuVec3& lo, const kuVec3& hi,
	                                                              const char* material = "textures/a") {
		return {kuBounds(lo, hi), {material}};
	}
	// Distinct live polygons of the tree in pre-order of first reference.
	std::vector<cm_polygon_s*> Polygons(cm_model_s* model) {
		std::vector<cm_polygon_s*> out;
		Walk(model->node, [&](cm_node_s* n) {
			for (cm_polygonRef_s* r = n->polygons; r; r = r->next) {
				// A polygon straddling a split is referenced from several nodes, so later
				// references to it are skipped, as are references without a polygon.
				if (r->polygon && std::find(out.begin(), out.end(), r->polygon) == out.end()) {
					out.push_back(r->polygon);
				}
			}
		});
		return out;
	}
	std::vector<cm_brush_s*> Brushes(cm_model_s* model) {
		std::vector<cm_brush_s*> out;
		Walk(model->node, [&](cm_node_s* n) {
			for (cm_brushRef_s* r = n->brushes; r; r = r->next) {
				if (r->brush && std::find(out.begin(), out.end(), r->brush) == out.end()) {
					out.push_back(r->brush);
				}
			}
		});
		return out;
	}
	// Visits a node before its children and reads no children of a leaf, marked by axis -1. The
	// callback is copied at each level, so it must keep its results by reference, as the
	// collecting lambdas do.
	template <class F>
	static void Walk(cm_node_s* node, F f) {
		f(node);
		if (node->axis != -1) {
			Walk(node->children[0], f);
			Walk(node->children[1], f);
		}
	}
	// Points of a polygon in order.
	std::vector<kuVec3> Points(cm_model_s* model, const cm_polygon_s* p) {
		std::vector<kuVec3> out;
		for (int i = 0; i < p->numEdges; i++) {
			const int e = p->edges[i];
			// Takes the start of each edge, which for a reversed edge is its second vertex. The
			// positions are the stored ones, after snapping.
			out.push_back(model->vertices[model->edges[e < 0 ? -e : e].vertexNum[e < 0 ? 1 : 0]].pos);
		}
		return out;
	}
	// Counts in this one node only, not below it, so tests can tell exactly where the filter put a
	// reference.
	static int RefCount(cm_node_s* node, const cm_polygon_s* p) {
		int n = 0;
		for (cm_polygonRef_s* r = node->polygons; r; r = r->next) {
			n += r->polygon == p;
		}
		return n;
	}
};

#endif
