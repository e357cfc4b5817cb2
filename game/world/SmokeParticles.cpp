/*
 * Emits, ages and draws smoke particles from one fixed pool. Init chains the records into a free
 * list and registers one render entity; EmitSmoke then moves records from the free list to the
 * list of their stage. ModelCallback leads to UpdateRenderEntity, which turns the live records
 * into quads in two shared arrays that the model's surfaces point into. Both it and FreeSmokes
 * hand spent records back, so the two must not run at the same time. Shutdown drops the entity and
 * the model but keeps the arrays.
 */
#include "game/world/SmokeParticles.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

namespace {

const char* const SNAPSHOT_MODEL_NAME = "_SmokeParticle_Snapshot_";

// The particle's share of its life at time; wide, since a restored start may lie anywhere.
float LifeFraction(int time, int startTime, float life) {
	// Life is in seconds and the times are in milliseconds: a life of 2, a start at 1000 and a
	// time of 1500 give 0.25. The result is negative before the start and at least 1 once the
	// particle is spent.
	return static_cast<float>((static_cast<double>(time) - startTime) / (static_cast<double>(life) * 1000.0));
}

// floor((t - start) / final * total), held to what the callers compare against.
double EmittedBy(int t, int start, int final, int total) {
	// floor and not a plain cast: a time just before the start must give -1, because EmitSmoke
	// tests for a negative count and a cast would round it to 0.
	return std::floor((static_cast<double>(t) - start) / final * total);
}

}  // namespace

kuSmokeParticles::kuSmokeParticles()
    : ready(false),
      poolEntityHandle(-1),
      liveStages(16),
      freeList(nullptr),
      liveCount(0),
      lastViewTime(-1),
      verts(nullptr),
      vertRoom(0),
      indexes(nullptr),
      indexRoom(0),
      rebuilds(0) {
	// A null hModel and a handle of -1 leave FreeRenderEntity nothing to do, so a pool that never
	// saw Init can be destroyed.
	memset(static_cast<void*>(&poolEntity), 0, sizeof(poolEntity));
	memset(static_cast<void*>(pool), 0, sizeof(pool));
}

kuSmokeParticles::~kuSmokeParticles() {
	Shutdown();
	FreeBuffers();
}

// The entity goes before the model it refers to. Handle and pointer are reset in either case, so a
// second call does nothing.
void kuSmokeParticles::FreeRenderEntity() {
	if (poolEntityHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(poolEntityHandle);
		}
		poolEntityHandle = -1;
	}
	if (poolEntity.hModel != nullptr) {
		if (renderModelManager != nullptr) {
			renderModelManager->FreeModel(poolEntity.hModel);
		}
		poolEntity.hModel = nullptr;
	}
}

void kuSmokeParticles::FreeBuffers() {
	// after the model, whose surfaces only borrowed them
	Mem_Free16(verts);
	Mem_Free16(indexes);
	verts = nullptr;
	indexes = nullptr;
	vertRoom = 0;
	indexRoom = 0;
}

// Each new array is allocated before the old one is freed, so a failure leaves array and room in
// step. Contents are not copied, and surfaces still point at the freed array until they are filled
// again or emptied; a rebuild does one or the other for every slot.
bool kuSmokeParticles::GrowBuffers(int numVerts, int numIndexes) {
	if (numVerts > vertRoom) {
		kuDrawVert* v =
		    static_cast<kuDrawVert*>(Mem_Alloc16(sizeof(kuDrawVert) * static_cast<uint64_t>(numVerts), TAG_SMOKE));
		if (v == nullptr) {
			return false;
		}
		Mem_Free16(verts);
		verts = v;
		vertRoom = numVerts;
	}
	if (numIndexes > indexRoom) {
		uint16_t* i =
		    static_cast<uint16_t*>(Mem_Alloc16(sizeof(uint16_t) * static_cast<uint64_t>(numIndexes), TAG_SMOKE));
		if (i == nullptr) {
			return false;
		}
		Mem_Free16(indexes);
		indexes = i;
		indexRoom = numIndexes;
	}
	return true;
}

bool kuSmokeParticles::AddSlot(kuRenderModelStatic* model, const kuMaterial* material) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	if (tri == nullptr) {
		return false;
	}
	// the arrays are the pool's
	tri->borrowedVerts = true;
	tri->borrowedIndexes = true;
	try {
		model->AddSurface(modelSurface_t{0, material, tri});
	} catch (...) {
		R_FreeStaticTriSurf(tri);
		throw;
	}
	return true;
}

// Null both when there is no model and when it is of another class, so callers test the result.
kuRenderModelStatic* kuSmokeParticles::SlotModel() const {
	return dynamic_cast<kuRenderModelStatic*>(poolEntity.hModel);
}

// Slots are kept for reuse, not removed. Zero counts keep their old pointers into the arrays from
// being read.
void kuSmokeParticles::EmptySlots(int from) {
	kuRenderModelStatic* model = SlotModel();
	if (model == nullptr) {
		return;
	}
	for (int i = from; i < model->surfaces.Num(); i++) {
		srfTriangles_t* tri = model->surfaces[i].geometry;
		tri->numVerts = 0;
		tri->numIndexes = 0;
		R_FreeStaticTriSurfVertexCaches(tri);
	}
}

void kuSmokeParticles::Init() {
	if (ready) {
		// Must come before the memset below, which would wipe the only pointer to the old model.
		FreeRenderEntity();
		ready = false;
	}

	for (int i = 0; i < MAX_SMOKES - 1; i++) {
		pool[i].next = &pool[i + 1];
	}
	pool[MAX_SMOKES - 1].next = nullptr;
	freeList = &pool[0];
	liveCount = 0;
	liveStages.Clear();
	// room for the first stages now, so that emitting allocates nothing until more than these are live
	liveStages.Resize(16);

	memset(static_cast<void*>(&poolEntity), 0, sizeof(poolEntity));
	poolEntity.bounds.Clear();
	poolEntity.axis = mat3_identity;
	for (int i = 0; i < 4; i++) {
		poolEntity.materialParms[i] = 1.0f;
	}
	poolEntity.hModel = renderModelManager != nullptr ? renderModelManager->AllocModel() : nullptr;
	if (poolEntity.hModel != nullptr) {
		poolEntity.hModel->InitEmpty(SNAPSHOT_MODEL_NAME);
	}
	poolEntity.noShadowCasting = true;
	// The particles may be anywhere in the map, so the entity gets bounds that do not depend on
	// them.
	poolEntity.bounds.AddPoint(kuVec3(-100000.0f, -100000.0f, -100000.0f));
	poolEntity.bounds.AddPoint(kuVec3(100000.0f, 100000.0f, 100000.0f));
	poolEntity.updateCallback = ModelCallback;

	// one quad a particle for a full pool (an earlier map's arrays are) and a surface for each of the first
	// stages: the common case rebuilds into these
	GrowBuffers(4 * MAX_SMOKES, 6 * MAX_SMOKES);
	kuRenderModelStatic* model = SlotModel();
	for (int i = 0; model != nullptr && i < INITIAL_SLOTS; i++) {
		if (!AddSlot(model, nullptr)) {
			break;
		}
	}

	// without a model the front end would have nothing to draw the entity with
	if (gameLocal.gameRenderWorld != nullptr && poolEntity.hModel != nullptr) {
		poolEntityHandle = gameLocal.gameRenderWorld->AddEntityDef(&poolEntity);
	}
	ready = true;
	lastViewTime = -1;
	rebuilds = 0;
}

void kuSmokeParticles::Shutdown() {
	FreeRenderEntity();
	// the vertex and index arrays stay for the next map, which needs the same room for a full pool (the pool's end
	// frees them); the next map's start makes its own room for stages
	liveStages.Clear();
	ready = false;
}

void kuSmokeParticles::FreeRecord(smokeRecord_t* rec) {
	// The caller must have unlinked the record already, since this overwrites its next pointer.
	rec->next = freeList;
	freeList = rec;
	liveCount--;
}

bool kuSmokeParticles::EmitSmoke(const kuDeclParticle* smoke, int systemStartTime, float diversity,
                                 const kuVec3& origin, const kuMat3& axis, int timeGroup) {
	SetTimeState ts(timeGroup);
	if (smoke == nullptr || !gameLocal.newFrame || systemStartTime > gameLocal.time) {
		return false;
	}
	kuRandom steppingRandom(ParticleTruncate(diversity * 65535.0f));

	bool continues = false;
	for (int s = 0; s < smoke->stages.Num(); s++) {
		const kuParticleStage* stage = smoke->stages[s];
		// The negated test also turns away a NaN time. LifeFraction divides by this value.
		if (stage->cycleMs == 0 || stage->material == nullptr || !(stage->time > 0.0f)) {
			continue;
		}
		const int final = ParticleTruncate(static_cast<float>(stage->cycleMs) * stage->bunching);
		const int total = stage->count;
		int first = 0;
		int last = -1;
		if (final == 0) {
			// all at once, in the frame of the start only
			if (gameLocal.time != systemStartTime || total < 0) {
				continue;
			}
			first = 0;
			last = total - 1;
		} else {
			// The particles due are those between the counts at the last frame and at this one.
			// With final 1000 and total 10, frames at 190 and 210 ms after the start count 1 and
			// 2, so only particle 2 is emitted, with a start at 200 ms.
			double now = EmittedBy(gameLocal.time, systemStartTime, final, total);
			double prev = EmittedBy(gameLocal.previousTime, systemStartTime, final, total);
			if (prev < 0.0) {
				// Before the start nothing has been emitted, so first becomes 0.
				prev = -1.0;
			}
			if (prev >= total) {
				continue;
			}
			if (now >= total) {
				now = total - 1;
			} else if (now < total - 1) {
				// Particle total - 1 is the last of the cycle; once now reaches it, this stage has
				// no more to emit.
				continues = true;
			}
			first = static_cast<int>(prev) + 1;
			last = static_cast<int>(now);
		}

		int live = 0;
		while (live < liveStages.Num() && liveStages[live].stage != stage) {
			live++;
		}
		if (live == liveStages.Num()) {
			liveStage_t added = {stage, nullptr};
			liveStages.Append(added);
		}
		// Taken only after the Append, which may move the list's storage.
		liveStage_t& ls = liveStages[live];

		for (int k = first; k <= last; k++) {
			// The rest of this frame's particles are dropped, not put off: the next call counts
			// from this frame's time.
			if (freeList == nullptr) {
				gameLocal.Printf("kuSmokeParticles::EmitSmoke: no free smokes with %d active stages\n",
				                 liveStages.Num());
				return true;
			}
			smokeRecord_t* rec = freeList;
			freeList = rec->next;
			liveCount++;
			rec->number = k;
			rec->group = timeGroup;
			rec->axis = axis;
			rec->origin = origin;
			rec->seed = steppingRandom.GetSeed();
			// Spreads the starts evenly over final, whatever the frame rate. The product is 64
			// bits wide because k * final can pass an int.
			rec->startTime = systemStartTime + static_cast<int>(static_cast<int64_t>(k) * final / total);
			rec->next = ls.records;
			ls.records = rec;
			steppingRandom.RandomInt();
		}
	}
	return continues;
}

void kuSmokeParticles::FreeSmokes() {
	const int fastTime = gameLocal.fastTimeGroup.time;
	const int slowTime = gameLocal.slowTimeGroup.time;
	for (int i = 0; i < liveStages.Num();) {
		liveStage_t& ls = liveStages[i];
		const float life = ls.stage->time;
		// link points at whichever pointer leads to the current record, so the head and the middle
		// of the list are unlinked in the same way.
		smokeRecord_t** link = &ls.records;
		while (*link != nullptr) {
			smokeRecord_t* rec = *link;
			if (LifeFraction(RecordTime(rec, fastTime, slowTime), rec->startTime, life) >= 1.0f) {
				*link = rec->next;
				FreeRecord(rec);
			} else {
				link = &rec->next;
			}
		}
		if (ls.records == nullptr) {
			// i stays put, as the next stage now has this index.
			liveStages.RemoveIndex(i);
		} else {
			i++;
		}
	}
}

bool kuSmokeParticles::ModelCallback(renderEntity_s* renderEntity, const renderView_s* renderView) {
	if (gameLocal.smokeParticles == nullptr) {
		return true;
	}
	// The entity holds a bare function pointer, so the pool is found through gameLocal.
	return gameLocal.smokeParticles->UpdateRenderEntity(renderEntity, renderView);
}

bool kuSmokeParticles::UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s* renderView) {
	if (renderView == nullptr) {
		EmptySlots(0);
		return false;
	}
	const int viewTime = renderView->times[renderEntity->timeGroupNumber != 0 ? 1 : 0];
	// Several views at one time share a single rebuild unless one forces a refresh.
	if (viewTime == lastViewTime && !renderView->forceRefresh) {
		return false;
	}
	lastViewTime = viewTime;
	rebuilds++;

	// Called from the front end's jobs: the view's clocks, never the game's selected one.
	const int fastTime = renderView->times[1];
	const int slowTime = renderView->times[0];

	kuRenderModelStatic* model = SlotModel();
	if (model == nullptr) {
		return true;
	}
	// room for every live particle before any is written
	int64_t needVerts = 0;
	int64_t needIndexes = 0;
	for (int i = 0; i < liveStages.Num(); i++) {
		const kuParticleStage* stage = liveStages[i].stage;
		if (stage->material == nullptr) {
			continue;
		}
		int n = 0;
		// Spent records are counted too, so the result is an upper limit on what gets written
		// below.
		for (const smokeRecord_t* rec = liveStages[i].records; rec != nullptr; rec = rec->next) {
			n++;
		}
		needVerts += 4LL * stage->NumQuadsPerParticle() * n;
		needIndexes += 6LL * stage->NumQuadsPerParticle() * n;
	}
	// Indexes number one and a half times the vertices, so holding vertices to half the int range
	// lets both counts fit the casts.
	if (needVerts > INT32_MAX / 2 || !GrowBuffers(static_cast<int>(needVerts), static_cast<int>(needIndexes))) {
		common->Warning("kuSmokeParticles::UpdateRenderEntity: no room for %lld smoke vertices",
		                static_cast<long long>(needVerts));
		EmptySlots(0);
		return true;
	}

	int slot = 0;
	int vertBase = 0;
	int indexBase = 0;
	// Closes the surface of verts [vertBase, vertBase + numVerts) of the material into the next slot.
	auto closeSurface = [&](const kuMaterial* material, int numVerts) -> bool {
		if (numVerts == 0) {
			return true;
		}
		// Slots are filled in order, so a slot may get another material at each rebuild.
		if (slot == model->surfaces.Num() && !AddSlot(model, material)) {
			return false;
		}
		modelSurface_t& surf = model->surfaces[slot++];
		surf.shader = material;
		srfTriangles_t* tri = surf.geometry;
		tri->verts = verts + vertBase;
		tri->indexes = indexes + indexBase;
		int numIndexes = 0;
		for (int v = 0; v + 3 < numVerts; v += 4) {
			// Two triangles a quad, numbered from the surface's own first vertex: the second quad
			// gives 4, 6, 7 and 4, 7, 5.
			const int quad[6] = {v, v + 2, v + 3, v, v + 3, v + 1};
			for (int k : quad) {
				tri->indexes[numIndexes++] = static_cast<uint16_t>(k);
			}
		}
		tri->numVerts = numVerts;
		tri->numIndexes = numIndexes;
		tri->tangentsDerived = false;
		tri->bounds[0].Set(-99999.0f, -99999.0f, -99999.0f);
		tri->bounds[1].Set(99999.0f, 99999.0f, 99999.0f);
		R_FreeStaticTriSurfVertexCaches(tri);
		vertBase += numVerts;
		indexBase += numIndexes;
		return true;
	};

	particleGen_t g;
	memset(static_cast<void*>(&g), 0, sizeof(g));
	g.renderEntity = renderEntity;
	g.renderView = renderView;
	for (int i = 0; i < liveStages.Num();) {
		liveStage_t& ls = liveStages[i];
		const kuParticleStage* stage = ls.stage;
		if (stage->material == nullptr) {
			i++;
			continue;
		}
		const int quadVerts = 4 * stage->NumQuadsPerParticle();
		if (quadVerts > MAX_SURFACE_VERTS) {
			common->Warning("kuSmokeParticles::UpdateRenderEntity: a particle of %d vertices passes a surface",
			                quadVerts);
			i++;
			continue;
		}
		int stageVerts = 0;
		int surfaceVerts = 0;
		bool miscounted = false;
		smokeRecord_t** link = &ls.records;
		while (*link != nullptr) {
			smokeRecord_t* rec = *link;
			const float frac = LifeFraction(RecordTime(rec, fastTime, slowTime), rec->startTime, stage->time);
			// Tested against the view's clock, so a record may be returned here before FreeSmokes
			// gets to it.
			if (frac >= 1.0f) {
				*link = rec->next;
				FreeRecord(rec);
				continue;
			}
			link = &rec->next;
			// After a fault the loop goes on only to return spent records.
			if (miscounted) {
				continue;
			}
			// At 8 vertices a particle, 8192 particles fill a surface exactly, with 65535 as the
			// highest index. A full pool of 10000 would leave 14464 vertices for a second one.
			if (surfaceVerts + quadVerts > MAX_SURFACE_VERTS) {
				// a surface's indexes are 16 bits: the rest of the stage goes on in a surface of its own
				if (!closeSurface(stage->material, surfaceVerts)) {
					miscounted = true;
					continue;
				}
				surfaceVerts = 0;
			}
			g.index = rec->number;
			g.frac = frac;
			// Both generators restart from the stored seed, so a particle keeps its random
			// parameters from one rebuild to the next.
			g.random.SetSeed(rec->seed);
			g.startRandom.SetSeed(rec->seed);
			g.origin = rec->origin;
			g.axis = rec->axis;
			g.age = frac * stage->time;
			// A particle may write fewer than quadVerts; the next one follows directly after what
			// was written.
			const int written = stage->CreateParticle(&g, verts + vertBase + surfaceVerts);
			if (written < 0 || written > quadVerts) {
				// a game error here would end the program from a job
				common->Warning("kuSmokeParticles::UpdateRenderEntity: miscounted verts");
				miscounted = true;
				continue;
			}
			surfaceVerts += written;
			stageVerts += written;
		}
		if (!closeSurface(stage->material, surfaceVerts)) {
			common->Warning("kuSmokeParticles::UpdateRenderEntity: no room for a smoke surface");
		}
		if (stageVerts == 0 && ls.records == nullptr) {
			liveStages.RemoveIndex(i);
		} else {
			i++;
		}
	}
	// The slots past the last one used still hold an earlier view's particles.
	EmptySlots(slot);
	return true;
}
