#ifndef GAME_WORLD_SMOKEPARTICLES_H
#define GAME_WORLD_SMOKEPARTICLES_H

// The game's one pool of smoke particles: entities emit the particles of a
// particle declaration at a point without an entity per effect. Every live
// particle is a record from a fixed array of MAX_SMOKES, kept on the list of
// its stage; one render entity draws them all through a model that its render
// callback rebuilds once per view time. The callback runs inside the front
// end's model jobs while the game thread waits for them, so it reads the
// view's clocks and never the game's, and reports faults as warnings.

#include "kulib/Heap.h"
#include "kulib/containers/List.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"
#include "renderer/world/RenderWorld.h"

class kuDeclParticle;
class kuMaterial;
class kuParticleStage;
class kuRenderModel;
class kuRenderModelStatic;
class kuDrawVert;

class kuSmokeParticles {
public:
	static constexpr int MAX_SMOKES = 10000;
	// A surface's 16-bit indexes reach this many vertices.
	static constexpr int MAX_SURFACE_VERTS = 65536;
	static constexpr memTag_t TAG_SMOKE = static_cast<memTag_t>(98);
	static constexpr int INITIAL_SLOTS = 16;

	struct smokeRecord_t {
		smokeRecord_t* next;
		int startTime;  // game ms at which this particle starts
		int number;     // within its stage's cycle
		int seed;       // of the generator of its random parameters
		kuVec3 origin;
		kuMat3 axis;
		int group;  // the emitter's time group
	};
	struct liveStage_t {
		const kuParticleStage* stage;
		smokeRecord_t* records;  // newest first
	};

	kuSmokeParticles();
	~kuSmokeParticles();
	kuSmokeParticles(const kuSmokeParticles&) = delete;
	kuSmokeParticles& operator=(const kuSmokeParticles&) = delete;

	// Every record free, a new render entity and model in the game's render world.
	void Init();
	void Shutdown();
	bool IsInitialized() const { return ready; }
	// One frame of the effect started at systemStartTime (game ms of timeGroup); true while it will emit more
	// after this frame, and when the pool is full.
	bool EmitSmoke(const kuDeclParticle* smoke, int systemStartTime, float diversity, const kuVec3& origin,
	               const kuMat3& axis, int timeGroup);
	// Returns the particles whose life ran out to the pool; once per game frame.
	void FreeSmokes();
	// The render callback's work: true when the model was rebuilt for this view.
	bool UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s* renderView);
	static bool ModelCallback(renderEntity_s* renderEntity, const renderView_s* renderView);

	int NumLive() const { return liveCount; }
	int NumLiveStages() const { return liveStages.Num(); }
	const liveStage_t& LiveStage(int i) const { return liveStages[i]; }
	int EntityHandle() const { return poolEntityHandle; }
	const renderEntity_s& RenderEntity() const { return poolEntity; }
	kuRenderModel* Model() const { return poolEntity.hModel; }
	// Model rebuilds since Init.
	int Rebuilds() const { return rebuilds; }

private:
	bool ready;
	renderEntity_s poolEntity;
	int poolEntityHandle;
	smokeRecord_t pool[MAX_SMOKES];
	kuList<liveStage_t, TAG_SMOKE> liveStages;
	smokeRecord_t* freeList;
	int liveCount;
	int lastViewTime;

	// The model's surfaces are slots that rebuilds fill again; every slot borrows its vertices and indexes from
	// these two arrays, so a rebuild allocates only when a view needs more room than any before.
	kuDrawVert* verts;
	int vertRoom;
	uint16_t* indexes;
	int indexRoom;
	int rebuilds;

	void FreeRenderEntity();
	void FreeBuffers();
	bool GrowBuffers(int numVerts, int numIndexes);
	kuRenderModelStatic* SlotModel() const;
	static bool AddSlot(kuRenderModelStatic* model, const kuMaterial* material);
	void EmptySlots(int from);
	void FreeRecord(smokeRecord_t* rec);
	static int RecordTime(const smokeRecord_t* rec, int fastTime, int slowTime) {
		return rec->group != 0 ? fastTime : slowTime;
	}
};

#endif
