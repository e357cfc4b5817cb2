// Statistics of the collision models: one model's figures, their sums over
// the loaded models, and the list of models with their memory.

#include <cstdint>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"

// Prints counts and memory to the console for one model, for the sum of the loaded ones, or as a
// list. ModelInfo chooses the source: handle -1 has AccumulateModelInfo fill a temporary model,
// while another accepted handle goes straight to PrintModelInfo. Nodes, edges, vertices and
// references are costed as count times a fixed record size; polygons and brushes vary in length,
// so their byte totals are kept in the model.
void kuCollisionModelManagerLocal::PrintModelInfo(const cm_model_s* model) {
	common->Printf("%6i vertices (%i KB)\n", model->numVertices, (model->numVertices * CM_VERTEX_BYTES) >> 10);
	common->Printf("%6i edges (%i KB)\n", model->numEdges, (model->numEdges * CM_EDGE_BYTES) >> 10);
	common->Printf("%6i polygons (%i KB)\n", model->numPolygons, model->polygonMemory >> 10);
	common->Printf("%6i brushes (%i KB)\n", model->numBrushes, model->brushMemory >> 10);
	common->Printf("%6i nodes (%i KB)\n", model->numNodes, (model->numNodes * CM_NODE_BYTES) >> 10);
	common->Printf("%6i polygon refs (%i KB)\n", model->numPolygonRefs, (model->numPolygonRefs * CM_REF_BYTES) >> 10);
	common->Printf("%6i brush refs (%i KB)\n", model->numBrushRefs, (model->numBrushRefs * CM_REF_BYTES) >> 10);
	common->Printf("%6i internal edges\n", model->numInternalEdges);
	common->Printf("%6i sharp edges\n", model->numSharpEdges);
	common->Printf("%6i contained polygons removed\n", model->numRemovedPolygons);
	common->Printf("%6i polygons merged\n", model->numMergedPolygons);
	common->Printf("%6i KB total memory used\n", model->memoryUsed >> 10);
}

// The two lists pair up by index, so a counter added or moved in one must change likewise in the
// other. Sums are capped: two models of 0x50000000 bytes make 0xA0000000, which no int holds, and
// 0x7fffffff is stored.
void kuCollisionModelManagerLocal::AccumulateModelInfo(cm_model_s* model) {
	// summed wide: the counters of models read from caches may be anything
	int64_t sums[14] = {};
	for (int i = 0; i < numModels; i++) {
		const cm_model_s* m = models[i];
		if (m == nullptr) {
			continue;
		}
		const int values[14] = {m->numVertices,       m->numEdges,         m->numPolygons,   m->polygonMemory,
		                        m->numBrushes,        m->brushMemory,      m->numNodes,      m->numBrushRefs,
		                        m->numPolygonRefs,    m->numInternalEdges, m->numSharpEdges, m->numRemovedPolygons,
		                        m->numMergedPolygons, m->memoryUsed};
		for (int k = 0; k < 14; k++) {
			sums[k] += values[k];
		}
	}
	int* fields[14] = {&model->numVertices,       &model->numEdges,      &model->numPolygons,
	                   &model->polygonMemory,     &model->numBrushes,    &model->brushMemory,
	                   &model->numNodes,          &model->numBrushRefs,  &model->numPolygonRefs,
	                   &model->numInternalEdges,  &model->numSharpEdges, &model->numRemovedPolygons,
	                   &model->numMergedPolygons, &model->memoryUsed};
	for (int k = 0; k < 14; k++) {
		*fields[k] = sums[k] < 0x7fffffff ? static_cast<int>(sums[k]) : 0x7fffffff;
	}
}

void kuCollisionModelManagerLocal::ModelInfo(int model) {
	if (model == -1) {
		cm_model_s sum;
		AccumulateModelInfo(&sum);
		PrintModelInfo(&sum);
		return;
	}
	// A handle equal to CM_MAX_MODELS may pass, because the slot array has one entry more than
	// that. With no map loaded maxModels is 0, so handle 0 passes too and is stopped by the null
	// test on models.
	if (model < 0 || model > CM_MAX_MODELS || model > maxModels) {
		common->Printf("kuCollisionModelManagerLocal::ModelInfo: invalid model handle\n");
		return;
	}
	if (models == nullptr || models[model] == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::ModelInfo: invalid model\n");
		return;
	}
	PrintModelInfo(models[model]);
}

void kuCollisionModelManagerLocal::ListModels() {
	int64_t totalMemory = 0;
	for (int i = 0; i < numModels; i++) {
		if (models[i] == nullptr) {
			continue;
		}
		common->Printf("%4d: %5d KB   %s\n", i, models[i]->memoryUsed >> 10, models[i]->name.c_str());
		// Bytes are added before the shift, so the total can exceed the printed rows: two models
		// of 1536 bytes show 1 KB each but 3 KB together.
		totalMemory += models[i]->memoryUsed;
	}
	common->Printf("%4d KB in %d models\n", static_cast<int>(totalMemory >> 10), numModels);
}
