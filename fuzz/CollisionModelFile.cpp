// Arbitrary bytes as a text collision model file. A read either refuses and
// leaves the model slots as they were, or gives models whose every vertex,
// edge and polygon number is in range and whose polygons can be read back
// through the getters; writing what was read and reading that again gives as
// many models with as many polygons.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"

namespace {

void Check(bool condition) {
	if (!condition) {
		abort();
	}
}

kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	const char* materials = "_tracemodel { }\ntextures/a { }\ntextures/clip { playerclip }\n";
	Check(fileSystem->WriteFile("materials/fuzzcm.mtr", materials, (int)strlen(materials), "fs_basepath") > 0);
	globalImages->Init();
	declManager->Init();
	declManager->Init2();
	kuMapFile map;
	map.name = "maps/fuzz_nothing";
	cm.LoadMap(&map);
	atexit([] {
		cm.FreeMap();
		declManager->Shutdown();
		globalImages->Shutdown();
	});
}

void CheckModel(const cm_model_s* m) {
	for (int e = 1; e < m->numEdges; e++) {
		for (int k = 0; k < 2; k++) {
			Check(m->edges[e].vertexNum[k] >= 0 && m->edges[e].vertexNum[k] < m->numVertices);
		}
	}
	kuFixedWinding w;
	int polygons = 0;
	while (cm.PolygonByNumber(m, polygons) != nullptr) {
		const cm_polygon_s* p = cm.PolygonByNumber(m, polygons);
		Check(p->numEdges >= 1 && p->numEdges <= CM_MAX_POLYGON_EDGES);
		for (int i = 0; i < p->numEdges; i++) {
			Check(p->edges[i] != 0 && p->edges[i] > -m->numEdges && p->edges[i] < m->numEdges);
		}
		polygons++;
	}
	Check(polygons == m->numPolygons);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	StartOnce();
	const std::string text((const char*)data, size);
	try {
		if (!cm.ParseCollisionModelText(text.c_str(), (int)text.size(), "fuzz.cm", 0)) {
			Check(cm.numModels == 0);
			return 0;
		}
	} catch (const kuException&) {
		// more models than slots
		cm.FreeModelsFrom(0);
		return 0;
	}
	const int numModels = cm.numModels;
	std::vector<int> polygons;
	for (int i = 0; i < numModels; i++) {
		CheckModel(cm.models[i]);
		int handle = i;
		kuFixedWinding w;
		if (cm.models[i]->numPolygons > 0) {
			Check(cm.GetModelPolygon(handle, 0, w));
		}
		polygons.push_back(cm.models[i]->numPolygons);
	}
	cm.WriteCollisionModelsToFile("fuzzcm/out", 0, numModels, 0);
	cm.FreeModelsFrom(0);
	// the binary cache beside the text is an earlier input's
	fileSystem->RemoveFile("generated/fuzzcm/out.bcm");
	Check(cm.LoadCollisionModelFile("fuzzcm/out", 0));
	Check(cm.numModels == numModels);
	for (int i = 0; i < numModels; i++) {
		Check(cm.models[i]->numPolygons == polygons[i]);
	}
	cm.FreeModelsFrom(0);
	return 0;
}
