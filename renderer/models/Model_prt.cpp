/*
 * Turns a particle declaration into drawable geometry for one entity at one moment. Nothing is
 * simulated from frame to frame: each particle's age, cycle and random seed are worked out again
 * from the view's clock, the entity's materialParms and the stage settings. Each drawn stage owns
 * one surface, found by its stage index, and a cached snapshot is refilled in place so its arrays
 * can be reused.
 */
#include <cmath>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "renderer/RenderLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// An instance: the static model plus the room each stage's arrays have, so that a declaration reloaded
// with more particles grows them before they are written.
class kuPrtSnapshot : public kuRenderModelStatic {
public:
	kuList<int> quadRoom;  // by stage index: quads the surface's arrays hold
};

// A whole number of milliseconds from a sum that may be huge or not a number.
int ClampedMs(double v) {
	// The tests are negated so that NaN, which fails every comparison, enters this branch and
	// comes out as 0 instead of reaching an undefined cast.
	if (!(v > -1e9) || !(v < 1e9)) {
		return v > 0 ? 1000000000 : (v < 0 ? -1000000000 : 0);
	}
	return (int)v;
}

}  // namespace

void kuRenderModelPrt::InitFromFile(const char* fileName) {
	name = fileName;
	purged = false;  // loaded: the declaration is all there is
	particleSystem = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, fileName, true));
}

void kuRenderModelPrt::TouchData() {
	particleSystem = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name.c_str(), true));
}

int kuRenderModelPrt::Memory() const {
	int total = kuRenderModelStatic::Memory();
	if (particleSystem != nullptr) {
		// Counts the declaration and its array of stage pointers, not the stages themselves.
		total += (int)sizeof(*particleSystem);
		if (particleSystem->stages.Num() > 0) {
			total += particleSystem->stages.Num() * (int)sizeof(kuParticleStage*);
		}
	}
	return total;
}

kuBounds kuRenderModelPrt::Bounds(const renderEntity_s*) const {
	return particleSystem != nullptr ? particleSystem->bounds : kuBounds(kuVec3(0, 0, 0), kuVec3(0, 0, 0));
}

float kuRenderModelPrt::DepthHack() const {
	return particleSystem != nullptr ? particleSystem->depthHack : 0.0f;
}

kuRenderModel* kuRenderModelPrt::InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
                                                         kuRenderModel* cachedModel) {
	kuPrtSnapshot* model = nullptr;
	if (cachedModel != nullptr && r_useCachedDynamicModels.GetBool()) {
		model = dynamic_cast<kuPrtSnapshot*>(cachedModel);
		// cachedModel is consumed by this call: it is either refilled and returned or deleted, so
		// the caller must keep only the returned pointer.
		if (ent == nullptr || view == nullptr || r_skipParticles.GetInteger() != 0 || model == nullptr) {
			delete cachedModel;
			return nullptr;
		}
	} else {
		delete cachedModel;
		if (ent == nullptr || view == nullptr || r_skipParticles.GetInteger() != 0) {
			return nullptr;
		}
		model = new kuPrtSnapshot;
		model->InitEmpty("_ParametricParticle_Snapshot_");
	}
	if (particleSystem == nullptr) {
		return model;
	}
	try {
		particleGen_t g;
		memset(static_cast<void*>(&g), 0, sizeof(g));
		g.renderEntity = ent;
		g.renderView = &view->viewParms;
		g.origin.Zero();
		g.axis = mat3_identity;
		const int group = ent->timeGroupNumber == 1 ? 1 : 0;
		const int clock = view->viewParms.times[group];
		for (int stageNum = 0; stageNum < particleSystem->stages.Num(); stageNum++) {
			const kuParticleStage* stage = particleSystem->stages[stageNum];
			// cycleMs is a divisor below, so it must be positive.
			if (stage->material == nullptr || stage->cycleMs <= 0) {
				continue;
			}
			if (stage->hidden) {
				// A reused snapshot may still hold the surface from when the stage was visible.
				model->DeleteSurfaceWithId(stageNum);
				continue;
			}
			// whole milliseconds: a float clock loses them after about 4.7 hours
			const int stageAge = ClampedMs((double)clock + (double)(ent->materialParms[4] * 1000.0f) -
			                               (double)(stage->timeOffset * 1000.0f));
			// With clock 10000, materialParms[4] at -8 and timeOffset 0.5, stageAge is 1500; a
			// cycleMs of 1000 then gives cycle 1.
			const int stageCycle = stageAge / stage->cycleMs;
			const int diversity = ClampedMs((double)(ent->materialParms[5] * 32767.0f));
			kuRandom steppingRandom((int)((((uint32_t)stageCycle << 10) & kuRandom::MAX_RAND) ^ (uint32_t)diversity));
			// Seeded as the previous cycle's generator was, so particles born in that cycle keep
			// their look after the stage moves on.
			kuRandom steppingRandom2(
			    (int)((((uint32_t)(stageCycle - 1) << 10) & kuRandom::MAX_RAND) ^ (uint32_t)diversity));
			const int particleCount = stage->count > 0 ? stage->count : 0;
			const int quads = particleCount * stage->NumQuadsPerParticle();

			int surfaceNum = -1;
			srfTriangles_t* tri = nullptr;
			if (model->FindSurfaceWithId(stageNum, surfaceNum)) {
				tri = model->surfaces[surfaceNum].geometry;
				// The vertices are rewritten below, so caches built from the old ones must go.
				R_FreeStaticTriSurfVertexCaches(tri);
			} else {
				modelSurface_t surf = {stageNum, stage->material, nullptr};
				model->AddSurface(surf);
				tri = model->surfaces[model->NumSurfaces() - 1].geometry = R_AllocStaticTriSurf();
				tri->numVerts = tri->numIndexes = 0;
			}
			if (model->quadRoom.Num() <= stageNum) {
				const int old = model->quadRoom.Num();
				model->quadRoom.SetNum(stageNum + 1);
				for (int k = old; k <= stageNum; k++) {
					model->quadRoom[k] = 0;
				}
			}
			// quadRoom outlives a deleted surface, so the null test is needed for one made anew
			// under the same index.
			if (model->quadRoom[stageNum] < quads || tri->verts == nullptr) {
				// a reloaded declaration may ask for more than the surface was made with
				tri->numVerts = tri->numIndexes = 0;
				R_ResizeStaticTriSurfVerts(tri, quads * 4);
				R_ResizeStaticTriSurfIndexes(tri, quads * 6);
				model->quadRoom[stageNum] = quads;
			}
			const double lifeMs = (double)stage->time * 1000.0;
			int numVerts = 0;
			for (int j = 0; j < particleCount; j++) {
				// Both generators step before any skip, so a particle's random state depends on
				// its index and cycle, not on which others are drawn.
				steppingRandom.RandomInt();
				steppingRandom2.RandomInt();
				const int bunchOffset =
				    ClampedMs((double)(stage->time * 1000.0f * stage->bunching * (float)j / (float)particleCount));
				// With cycleMs 2000, stageAge 4500 and bunchOffset 700, the age is 3800: cycle 1
				// while the stage is in cycle 2, so steppingRandom2 is used and the age within the
				// cycle becomes 1800.
				int particleAge = stageAge - bunchOffset;
				const int particleCycle = particleAge / stage->cycleMs;
				if (particleCycle < 0) {
					continue;
				}
				// Zero cycles means no limit.
				if (stage->cycles != 0.0f && particleCycle >= stage->cycles) {
					continue;
				}
				g.random = particleCycle == stageCycle ? steppingRandom : steppingRandom2;
				particleAge -= particleCycle * stage->cycleMs;
				// The clock minus the age is the birth time. Particles born at or after the stop
				// time are dropped, while earlier ones live out their span.
				if (ent->materialParms[8] != 0.0f &&
				    (double)clock - (double)particleAge >= (double)(ent->materialParms[8] * 1000.0f)) {
					continue;
				}
				const float frac = (float)((double)particleAge / lifeMs);
				// Division truncates toward zero, so an age of -500 passes as cycle 0 and is
				// rejected here. This also drops particles past their life but still within the
				// cycle, and the NaN or infinity from a zero lifetime.
				if (!(frac >= 0.0f) || frac > 1.0f) {
					continue;
				}
				g.index = j;
				g.frac = frac;
				g.startRandom = g.random;
				g.age = frac * stage->time;
				numVerts += stage->CreateParticle(&g, tri->verts + numVerts);
			}
			int numIndexes = 0;
			for (int v = 0; v < numVerts; v += 4) {
				// Two triangles share the edge from v to v + 3; for v = 4 they are 4, 6, 7 and 4,
				// 7, 5.
				const int quad[6] = {v, v + 2, v + 3, v, v + 3, v + 1};
				for (int k : quad) {
					tri->indexes[numIndexes++] = (uint16_t)k;
				}
			}
			tri->tangentsDerived = false;
			tri->numVerts = numVerts;
			tri->numIndexes = numIndexes;
			tri->bounds = stage->bounds;
		}
	} catch (...) {
		delete model;
		throw;
	}
	return model;
}
