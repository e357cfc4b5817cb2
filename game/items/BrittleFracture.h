#ifndef GAME_ITEMS_BRITTLEFRACTURE_H
#define GAME_ITEMS_BRITTLEFRACTURE_H

// The fracture of a breakable glass pane: the pane's triangles are merged back
// into planar polygons, every polygon is split at random into convex shards no
// larger than an area, each shard becomes one part of a multi-part static
// physics object, and shards sharing an edge are linked as neighbours.
//
// kuGlassFracture holds the shard list and works without a running game: it is
// given the pane as plain vertices and indexes, and the physics object whose
// parts take the shards' clip models. The split directions come from a
// generator seeded with the entity number alone, so the same pane and number
// give the same shards in the same order on server, clients and restore.
//
// A pane holds at most MAX_SHARDS shards: past that its pieces are kept as they
// are (warned once per pane), so the rebuilt model's 16-bit indexes can draw it
// and the neighbour search, which grows with the square of the count, stays
// bounded. Pieces waiting on the split stack are bounded likewise (MAX_SPLIT_DEPTH), so that no pane model
// can exhaust the stack. Only the game thread uses it.

#include <memory>

#include "game/Entity.h"
#include "game/physics/Physics.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/physics/Physics_StaticMulti.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/BlockAlloc.h"
#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Random.h"
#include "kulib/math/Vector.h"

class kuClipModel;
class kuPhysics_StaticMulti;
class kuRenderModel;
class kuMaterial;
class kuEntity;

// One shard of a pane, owned by its kuGlassFracture, which hands shards out of blocks of its own.
struct shard_s {
	// Polygon trace model shrunk by 0.25; its identifier is the shard's index. Owned by physics part index
	// while attached, by the shard's rigid body once dropped.
	kuClipModel* clipModel;
	// Points relative to the clip model's origin and axis, with texture coordinates.
	kuFixedWinding winding;
	kuList<kuFixedWinding*> decals;  // owned
	// edge i runs from point i to point i+1, wrapping; held in the shard, as a shard has at most a winding's points
	kuStaticList<bool, MAX_POINTS_ON_WINDING> edgeShared;
	kuList<shard_s*> neighbours;  // symmetric
	// Made when the shard drops: a pane's thousands of attached shards each held an idle body, a third of a cut's
	// memory.
	std::unique_ptr<kuPhysics_RigidBody> physicsObj;
	int dropTime;   // -1 while attached
	bool onBorder;  // some edge has no neighbour
	int islandId;   // scratch of the floating-island search; 0 not yet visited
};

// What a glass entity reads from its spawn keys, defaults and clamps applied (the decal material by name; the
// entity looks it up).
struct glassSpawn_s {
	kuStr decalMaterial;  // "mtr_decal"
	float decalSize;
	float maxShardArea;  // twice the key, within [100, 10000]
	float maxShatterRadius;
	float minShatterRadius;
	float linearVelocityScale;
	float angularVelocityScale;
	kuStr shatterFx;   // "fx"
	float shardMass;   // within [0.001, 1000]
	float density;     // within [0.001, 1000]
	float friction;    // within [0, 1]
	float bouncyness;  // within [0, 1]
	bool disableFracture;
	int health;

	// Reads the keys in the entity's order; a minimum radius above the maximum is warned about and kept.
	void Read(const kuDict& args);
};

// The pane to cut, as one render surface gives it: positions with texture coordinates, and the triangle list.
struct glassPane_s {
	const kuVec5* verts;
	int numVerts;
	const int* indexes;
	int numIndexes;
};

class kuGlassFracture {
public:
	static constexpr int MAX_SHARDS = 4096;
	static constexpr int MAX_SPLIT_DEPTH = 256;   // real panes stay far below it
	static constexpr int MAX_MERGED_POINTS = 63;  // a merged polygon stays below the fixed winding's 64

	// physics takes the shards' clip models as its parts; it must outlive this object.
	explicit kuGlassFracture(kuPhysics_StaticMulti& physics);
	// Deletes every shard with what it owns; the clip models of attached shards stay with the physics parts.
	~kuGlassFracture();
	kuGlassFracture(const kuGlassFracture&) = delete;
	kuGlassFracture& operator=(const kuGlassFracture&) = delete;

	// A polygon smaller than this is not split further.
	void SetMaxShardArea(float area) { maxShardArea = area; }
	float GetMaxShardArea() const { return maxShardArea; }
	// The pane is cut as the quad of its first four vertices, split at a fixed angle.
	void SetScratchSurface(bool scratch) { scratchSurface = scratch; }

	// Cuts the pane into shards placed at origin and axis (the entity's physics). Bad panes (indexes out of
	// range, positions that are no finite number, too few vertices) are refused with a warning and make no
	// shards. Returns the number of shards made.
	int CreateFractures(const glassPane_s& pane, int entityNum, const kuVec3& origin, const kuMat3& axis);
	// Splits w until its pieces are below the area limit; every final piece becomes a shard.
	void Fracture_r(kuFixedWinding& w, kuRandom2& random);
	// Appends a shard holding this clip model and a copy of the winding; nothing shared, no neighbours.
	shard_s* AddShard(kuClipModel* clipModel, const kuFixedWinding& w);
	// Links shards that share an edge and sets their onBorder flags.
	void FindNeighbours();
	// Destroys shard index and removes its physics part; later shards and parts move down one place.
	void RemoveShard(int index);

	int NumShards() const { return shards.Num(); }
	// Null out of range.
	shard_s* GetShard(int index) const { return index >= 0 && index < shards.Num() ? shards[index] : nullptr; }
	// The world position of point i of a shard.
	static kuVec3 WorldPoint(const shard_s& shard, int i);

	// True when the two points are identical in all five components.
	static bool CompareVec5(const kuVec5& v1, const kuVec5& v2);
	// The order in which the scratched pane's first four vertices go round its outline.
	static void ScratchOutline(const glassPane_s& pane, int order[4]);

	// A pane keeps at most this many decals: later hits are neither stored, sent nor drawn, the same on
	// server, clients and restore, so memory, saves and late-join replay stay bounded.
	static constexpr int MAX_DECALS = 256;
	// The rebuilt surfaces draw with 16-bit indexes.
	static constexpr int MAX_SURFACE_VERTS = 65535;
	static constexpr const char* SNAPSHOT_MODEL_NAME = "_BrittleFracture_Snapshot_";

	bool CanTakeDecal() const { return numDecals < MAX_DECALS; }
	int NumDecals() const { return numDecals; }
	// Lays a square decalSize wide, centred on point and turned by randomFloat (in [0, 1)) of a full turn,
	// seen along dir, on every shard it does not wholly miss. False, and nothing laid, once the pane holds
	// MAX_DECALS.
	bool ProjectDecal(const kuVec3& point, const kuVec3& dir, float decalSize, float randomFloat);

	// What a shatter needs of the entity: its spawn keys, the owner of the falling shards and the gravity.
	struct shatterParms_s {
		float maxShatterRadius;
		float minShatterRadius;
		float linearVelocityScale;
		float angularVelocityScale;
		float shardMass;
		float density;
		float friction;
		float bouncyness;
		kuVec3 gravity;
		kuEntity* owner;
	};
	// Fallen shards are removed once more than this has passed since their drop.
	static constexpr int SHARD_LIFETIME = 5000;
	static constexpr int FALLING_CONTENTS = 0x800;  // the render-model contents bit
	static constexpr int FALLING_CLIPMASK = 0x21;   // solid and moveableclip

	// Spin scale of a shard dist away from the impact: 0 at the minimum radius, 1 at and beyond the
	// maximum. Equal radii, which leave no range to scale over, give 1.
	static float SpinFactor(float dist, float maxRadius, float minRadius);
	// Drops every attached shard within the maximum radius of point, then every group of attached shards
	// that no longer reaches the pane's outline. Returns the number of shards dropped.
	int Shatter(const kuVec3& point, const kuVec3& impulse, int time, const shatterParms_s& parms);
	// Lets the shard fall as a rigid body pushed along dir and spun about dir x (shard - point).
	void DropShard(shard_s* shard, const kuVec3& point, const kuVec3& dir, float impulse, int time,
	               const shatterParms_s& parms);
	// Drops, without linear impulse, every group of attached shards none of which lies on the outline.
	int DropFloatingIslands(const kuVec3& point, const kuVec3& impulse, int time, const shatterParms_s& parms);
	// Removes the shards that fell more than SHARD_LIFETIME ago; true while some dropped shard remains.
	bool RemoveFallenShards(int time);
	// Runs the falling shards' rigid bodies for one step; true when all are at rest.
	bool EvaluateFalling(int timeStep, int endTime);
	// The absolute bounds of every shard's clip model, attached and falling.
	kuBounds ShardBounds() const;

	// Vertex colour scale of a shard at the game time: full for 2 s after its drop, then fading to 0 at 5 s.
	static float ShardFade(const shard_s& shard, int time);

	struct modelParms_s {
		const kuMaterial* material;
		bool backSides;  // of material
		const kuMaterial* decalMaterial;
		bool decalBackSides;
		float shaderParms[3];  // colour of the render entity
		int time;
	};
	// Empties model and fills it with surface 0 (shard fans) and surface 1 (decal fans), both always added.
	// A surface stops before MAX_SURFACE_VERTS vertices; what is left out is warned about once per pane.
	void BuildModel(kuRenderModel& model, const modelParms_s& parms) const;

private:
	// A pane's cut makes hundreds to thousands of shards of 1.5 KB at once: blocks of them, where each was a heap
	// block of its own (and its edge flags another), took a fifth of the cut under the fuzz build.
	static constexpr int SHARD_BLOCK = 32;

	kuPhysics_StaticMulti& physicsObj;
	kuBlockAlloc<shard_s, SHARD_BLOCK> shardBlocks;
	kuList<shard_s*> shards;
	float maxShardArea;
	bool scratchSurface;
	kuVec3 placeOrigin;
	kuMat3 placeAxis;
	bool placeTurned;   // placeAxis is not the identity, tested once a pane rather than once a shard
	int pendingPieces;  // pieces on the split stack, each to become at least one shard
	bool capWarned;
	bool depthWarned;
	int numDecals;
	mutable bool vertsWarned;

	void MakeShard(kuFixedWinding& w);
	// Frees what the shard owns (decals, rigid body) and hands its slot back.
	void DeleteShard(shard_s* shard);
};

// One applied decal or shatter, kept for saves and for clients that join later.
struct glassEvent_s {
	int eventType;
	kuVec3 point;
	kuVec3 vector;
};

// A breakable glass pane of a map: it draws itself from its shards, takes decals, breaks when its health runs
// out and shatters under impulses and touches. Clients and loaded saves replay the same events onto shards
// rebuilt from the same model and entity number.
class kuBrittleFracture : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBrittleFracture);

	static constexpr int EVENT_PROJECT_DECAL = 2;
	static constexpr int EVENT_SHATTER = 3;
	static constexpr int EVENT_PAYLOAD_BITS = 6 * 32;
	static constexpr const char* SCRATCH_MATERIAL = "textures/smf/window_scratch";

	kuBrittleFracture();
	~kuBrittleFracture() override;

	// The payload of both events: the float bits of point, then of vector.
	static void WriteEventPayload(kuBitMsg& msg, const kuVec3& point, const kuVec3& vector);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Present() override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override;
	void AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) override;
	void AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void ClientPredictionThink() override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;

	void ProjectDecal(const kuVec3& point, const kuVec3& dir, int time, const char* damageDefName);
	void Shatter(const kuVec3& point, const kuVec3& impulse, int time);
	void Break();
	bool IsBroken() const { return !flags.takeDamage; }

	static bool ModelCallback(renderEntity_s* renderEntity, const renderView_s* view);
	bool UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s* view) const;

	const kuGlassFracture& Fracture() const { return fracture; }
	const kuList<glassEvent_s>& StoredEvents() const { return storedEvents; }
	const kuBounds& GetShardBounds() const { return bounds; }
	bool IsFractureDisabled() const { return disableFracture; }

private:
	const kuMaterial* material;
	const kuMaterial* decalMaterial;
	glassSpawn_s keys;
	kuList<glassEvent_s> storedEvents;
	kuRenderModel* sourceModel;
	bool scratchSurface;
	kuPhysics_StaticMulti physicsObj;
	kuGlassFracture fracture;
	kuBounds bounds;
	bool disableFracture;
	mutable int lastModelUpdateTime;
	mutable bool modelChanged;

	void Event_Activate(kuEntity* activator);
	void Event_Touch(kuEntity* other, trace_s* trace);

	// Cuts sourceModel into shards placed by the entity's current physics, and links them.
	void FractureSourceModel();
	void SetupRenderEntity();
	kuGlassFracture::shatterParms_s ShatterParms();
	void SendEvent(int eventType, const kuVec3& point, const kuVec3& vector) const;
	// What a loaded save replays: the same change without sound, effect or network event.
	void ReplayDecal(const kuVec3& point, const kuVec3& dir);
	void ReplayShatter(const kuVec3& point, const kuVec3& impulse, int time);
};

#endif
