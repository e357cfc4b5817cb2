// Arbitrary bytes as an "lwo" object file of either form. The reader either refuses the file or
// returns an object whose every index names an entry of its list and whose polygons all have a
// surface; envelopes evaluate without hanging, and its conversion indexes only its own vertices.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_lwo.h"
#include "renderer/world/TriSurf.h"

namespace {

void Check(bool condition) {
	if (!condition) {
		abort();
	}
}

void CheckLayer(const st_lwLayer* l) {
	const st_lwPointList& pts = l->points;
	const st_lwPolygonList& pols = l->polygons;
	for (int i = 0; i < pols.numPolygons; i++) {
		const st_lwPolygonEntry& p = pols.polygons[i];
		Check(p.surface != nullptr);
		for (int j = 0; j < p.numCorners; j++) {
			Check(p.corners[j].pointIndex >= 0 && p.corners[j].pointIndex < pts.numPoints);
			for (int k = 0; k < p.corners[j].numVMapRefs; k++) {
				Check(p.corners[j].vmapRefs[k].entry < p.corners[j].vmapRefs[k].vmap->numEntries);
			}
		}
	}
	for (int i = 0; i < pts.numPoints; i++) {
		for (int k = 0; k < pts.points[i].numPolygons; k++) {
			Check(pts.points[i].polygons[k] >= 0 && pts.points[i].polygons[k] < pols.numPolygons);
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	if (fileSystem->WriteFile("models/fuzz.lwo", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	unsigned int id = 0;
	int pos = 0;
	st_lwObject* o = lwGetObject("models/fuzz.lwo", &id, &pos);
	if (o != nullptr) {
		Check(o->numLayers >= 1 && o->layers != nullptr);
		for (const st_lwLayer* l = o->layers; l != nullptr; l = l->next) {
			CheckLayer(l);
		}
		for (st_lwEnvelope* e = o->envelopes; e != nullptr; e = e->next) {
			for (float t : {-7.5f, 0.0f, 0.5f, 3.0f, 1e9f}) {
				evalEnvelope(e, t);
			}
		}
		declManager->Init();
		{
			kuRenderModelStatic model;
			model.InitEmpty("models/fuzz.lwo");
			model.ConvertLWOToModelSurfaces(o);
			for (int i = 0; i < model.NumSurfaces(); i++) {
				const srfTriangles_t* tri = model.Surface(i)->geometry;
				for (int j = 0; tri != nullptr && j < tri->numIndexes; j++) {
					Check(tri->indexes[j] < tri->numVerts);
				}
			}
		}
		declManager->Shutdown();
		lwFreeObject(o);
	}
	return 0;
}
