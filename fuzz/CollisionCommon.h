#ifndef FUZZ_COLLISIONCOMMON_H
#define FUZZ_COLLISIONCOMMON_H

// Start-up and model checks shared by the collision-model fuzz targets: a few
// materials, an empty map loaded, and the invariants every model handed out
// must keep (vertex, edge and polygon numbers in range, every polygon found
// in its tree).

#include <cstdlib>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"

inline void KuCmCheck(bool condition) {
	if (!condition) {
		abort();
	}
}

inline void KuCmStartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	const char* materials =
	    "_tracemodel { }\ntextures/a { }\ntextures/b { }\ntextures/clip { nonsolid playerclip }\n"
	    "textures/water { water }\ntextures/glass { twoSided }\n";
	KuCmCheck(fileSystem->WriteFile("materials/fuzzcm.mtr", materials, (int)strlen(materials), "fs_basepath") > 0);
	globalImages->Init();
	declManager->Init();
	declManager->Init2();
	static kuMapFile map;
	map.name = "maps/fuzz_nothing";
	collisionModelManagerLocal.LoadMap(&map);
	atexit([] {
		collisionModelManagerLocal.FreeMap();
		declManager->Shutdown();
		globalImages->Shutdown();
	});
}

inline void KuCmCheckModel(const cm_model_s* m) {
	kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
	KuCmCheck(m->node != nullptr);
	for (int e = 1; e < m->numEdges; e++) {
		for (int k = 0; k < 2; k++) {
			KuCmCheck(m->edges[e].vertexNum[k] >= 0 && m->edges[e].vertexNum[k] < m->numVertices);
		}
	}
	int polygons = 0;
	for (const cm_polygon_s* p; (p = cm.PolygonByNumber(m, polygons)) != nullptr; polygons++) {
		KuCmCheck(p->numEdges >= 1 && p->numEdges <= CM_MAX_POLYGON_EDGES);
		for (int i = 0; i < p->numEdges; i++) {
			KuCmCheck(p->edges[i] != 0 && p->edges[i] > -m->numEdges && p->edges[i] < m->numEdges);
		}
	}
	KuCmCheck(polygons == m->numPolygons);
}

#endif
