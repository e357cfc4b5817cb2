#ifndef RENDERER_RENDERWORLDLOCAL_H
#define RENDERER_RENDERWORLDLOCAL_H

// The scene database of one map: areas and the portals between them, the
// area tree, the entity and light defs with their area references, and the
// light-entity interaction table. Changed on the game thread between frames;
// read by the front end and its jobs without locks. Its debug calls hand the
// game's debug geometry to the back end's lists (RenderTools.h).

#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/RenderMatrix.h"
#include "kulib/math/Plane.h"
#include "renderer/ScreenRect.h"
#include "renderer/world/RenderWorld.h"

class kuDemoFile;
class kuFile;
class kuImage;
class kuInteraction;
class kuLexer;
class kuRenderModelDecal;
class kuRenderModelOverlay;
class kuRenderWorldLocal;
class kuWinding;
struct srfTriangles_t;
struct viewDef_t;
struct viewEntity_t;
struct viewLight_t;
struct interAreaPortal_t;
class kuRenderEntityLocal;
class kuRenderLightLocal;

// Handles above this are refused: demos create defs by handle, and a bad one must not allocate gigabytes.
const int MAX_DEF_HANDLE = 10000;

// One node of the area tree. A child above 0 is a node, 0 solid space, a negative n the leaf of area -1 - n.
struct areaNode_t {
	kuPlane plane;  // front side: distance > 0
	int children[2];
	int commonChildrenArea;  // the only area below, or AREANODE_SOLID / AREANODE_MULTIPLE
};
const int AREANODE_SOLID = -1;
const int AREANODE_MULTIPLE = -2;

// One side of a portal, lying in its area; its plane faces into that area.
struct portal_s {
	int intoArea;
	kuWinding* winding;  // owned
	kuPlane plane;
	portal_s* next;  // of the same area
	interAreaPortal_t* interAreaPortal;
};
typedef portal_s portal_t;

struct interAreaPortal_t {
	portal_s* portals[2];          // the side in the first area, the side in the second
	int blockingBits;              // portalConnection_t
	kuRenderLightLocal* fogLight;  // the fog light that holds the whole portal
	interAreaPortal_t* nextFoggedPortal;
};

// One relation between a def and an area: in the area's ring and in the def's list.
struct areaLink_t {
	areaLink_t* areaNext;
	areaLink_t* areaPrev;
	areaLink_t* ownerNext;
	kuRenderEntityLocal* entityDef;
	kuRenderLightLocal* lightDef;
	struct portalArea_s* area;
};

struct portalArea_s {
	int areaNumber;
	int connectedAreaNumbers[3];  // per blocking bit 1, 2, 4: equal numbers are connected
	int viewCount;                // the last view or push that reached the area
	portal_s* portals;
	areaLink_t entityRefs;  // ring heads: an empty ring points at itself
	areaLink_t lightRefs;
};
typedef portalArea_s portalArea_t;

// One level of a flood through portals.
const int MAX_PORTAL_PLANES = 20;
struct portalStack_t {
	const portal_s* portal;         // the portal passed to reach this level; null at the bottom
	const portalStack_t* previous;  // the level below
	int planeCount;
	kuPlane clipPlanes[MAX_PORTAL_PLANES + 1];  // positive side outside the visible volume
	kuScreenRect rect;
};

// Records handed out from blocks of blockSize that stay until the pool is freed. No constructors run.
template <class T, int blockSize>
class kuRenderWorldPool {
public:
	~kuRenderWorldPool() { Shutdown(); }
	T* Alloc() {
		if (free == nullptr) {
			block_t* block = static_cast<block_t*>(Mem_Alloc16(sizeof(block_t), TAG_RENDER_STATIC));
			if (block == nullptr) {
				Mem_OutOfMemory("kuRenderWorldPool", sizeof(block_t));
			}
			block->next = blocks;
			blocks = block;
			for (int i = blockSize - 1; i >= 0; i--) {
				block->elements[i].next = free;
				free = &block->elements[i];
			}
			total += blockSize;
		}
		element_t* e = free;
		free = e->next;
		active++;
		return reinterpret_cast<T*>(e->data);
	}
	void Free(T* t) {
		element_t* e = reinterpret_cast<element_t*>(t);
		e->next = free;
		free = e;
		active--;
	}
	void Shutdown() {
		while (blocks != nullptr) {
			block_t* next = blocks->next;
			Mem_Free16(blocks);
			blocks = next;
		}
		free = nullptr;
		total = active = 0;
	}
	int GetAllocCount() const { return active; }
	int GetTotalCount() const { return total; }

private:
	union element_t {
		alignas(16) unsigned char data[sizeof(T)];
		element_t* next;
	};
	struct block_t {
		element_t elements[blockSize];
		block_t* next;
	};
	element_t* free = nullptr;
	block_t* blocks = nullptr;
	int total = 0;
	int active = 0;
};

class kuRenderEntity {
public:
	virtual ~kuRenderEntity() {}
	virtual void FreeRenderEntity() = 0;
	virtual void UpdateRenderEntity(const renderEntity_s* re, bool forceUpdate = false) = 0;
	virtual void GetRenderEntity(renderEntity_s* re) = 0;
	virtual void ForceUpdate() = 0;
	virtual int GetIndex() = 0;
	virtual void ProjectOverlay(const kuPlane localTextureAxis[2], const kuMaterial* material) = 0;
	virtual void RemoveDecals() = 0;
};

class kuRenderEntityLocal : public kuRenderEntity {
public:
	kuRenderEntityLocal();

	void FreeRenderEntity() override {}
	void UpdateRenderEntity(const renderEntity_s*, bool) override {}
	void GetRenderEntity(renderEntity_s*) override {}
	void ForceUpdate() override {}
	int GetIndex() override { return index; }
	void ProjectOverlay(const kuPlane[2], const kuMaterial*) override {}
	void RemoveDecals() override {}

	// Seen in the current view through a portal, not only as a shadow caster.
	bool IsDirectlyVisible() const;

	renderEntity_s parms;
	float modelMatrix[16];  // model to world
	kuRenderMatrix modelRenderMatrix;
	kuRenderMatrix inverseBaseModelProject;  // the -1..1 cube onto the reference bounds in the world
	kuRenderWorldLocal* world;
	int index;
	int lastModifiedFrame;
	bool archived;  // written to the demo being recorded since the last change
	kuRenderModel* dynamicModel;
	int dynamicModelFrame;
	kuRenderModel* cachedDynamicModel;
	kuBounds localReferenceBounds;
	kuBounds globalReferenceBounds;
	int viewCount;  // viewEntity is valid when this equals tr.viewCount
	viewEntity_t* viewEntity;
	kuRenderModelDecal* decals;
	kuRenderModelOverlay* overlays;
	areaLink_t* entityRefs;
	kuInteraction* firstInteraction;
	kuInteraction* lastInteraction;
	bool needsPortalSky;
};

class kuRenderLight {
public:
	virtual ~kuRenderLight() {}
	virtual void FreeRenderLight() = 0;
	virtual void UpdateRenderLight(const renderLight_s* re, bool forceUpdate = false) = 0;
	virtual void GetRenderLight(renderLight_s* re) = 0;
	virtual void ForceUpdate() = 0;
	virtual int GetIndex() = 0;
};

class kuRenderLightLocal : public kuRenderLight {
public:
	kuRenderLightLocal();

	void FreeRenderLight() override {}
	void UpdateRenderLight(const renderLight_s*, bool) override {}
	void GetRenderLight(renderLight_s*) override {}
	void ForceUpdate() override {}
	int GetIndex() override { return index; }

	renderLight_s parms;
	bool lightHasMoved;
	kuRenderWorldLocal* world;
	int index;
	int areaNum;  // of the shading centre; -1 outside
	int lastModifiedFrame;
	bool archived;
	kuPlane lightProject[4];                 // S, T, Q, falloff; world space
	kuRenderMatrix baseLightProject;         // world to the light's 0..1 texture cube
	kuRenderMatrix inverseBaseLightProject;  // the 0..1 cube onto the light volume
	const kuMaterial* lightShader;
	kuImage* falloffImage;
	kuVec3 globalLightOrigin;
	kuBounds globalLightBounds;
	int viewCount;
	viewLight_t* viewLight;
	areaLink_t* lightRefs;
	kuInteraction* firstInteraction;
	kuInteraction* lastInteraction;
	interAreaPortal_t* foggedPortals;
};

// Runs the def's update callback with the view being rendered; true when the callback reports a change.
bool R_IssueEntityDefCallback(kuRenderEntityLocal* def);
// The model to draw for the entity this frame (its own, or a dynamic instance kept for the frame), or null.
kuRenderModel* R_EntityDefDynamicModel(kuRenderEntityLocal* def);
// Drops the frame's instance and the interaction surfaces built on it; the cached instance stays.
void R_ClearEntityDefDynamicModel(kuRenderEntityLocal* def);

// The first crossing of a segment with triangle geometry, in the geometry's own space.
struct localTraceHit_t {
	float fraction;  // of the way from start to end; 1 when nothing is met
	kuVec3 point;    // the rest only when fraction is below 1
	kuVec3 normal;   // unit normal of the hit triangle's plane
	int triangleVerts[3];
};

// The nearest front-facing triangle (start in front of its plane) the segment crosses inside its edges,
// or within radius of an edge or corner. Positions of a GPU-skinned surface are skinned first. Triangles
// naming vertices the surface lacks are skipped. State on the caller's stack: any thread.
localTraceHit_t R_LocalTrace(const kuVec3& start, const kuVec3& end, const float radius, const srfTriangles_t* tri);

// Render demo commands, after the render world's tag 1. 13 is no command.
enum demoCommand_t {
	DC_BAD,
	DC_RENDERVIEW,
	DC_UPDATE_ENTITYDEF,
	DC_DELETE_ENTITYDEF,
	DC_UPDATE_LIGHTDEF,
	DC_DELETE_LIGHTDEF,
	DC_LOADMAP,
	DC_CROP_RENDER,
	DC_UNCROP,
	DC_CAPTURE_RENDER,
	DC_END_OF_FRAME,
	DC_DEFINE_MODEL,
	DC_SET_PORTAL_STATE,
	DC_GUI_MODEL = 14
};

// The world's lent decal and overlay objects.
const int MAX_DECAL_SLOTS = 16;
struct decalSlot_t {
	int entityHandle;  // -1 unassigned
	int lastStartTime;
	kuRenderModelDecal* decals;
};
struct overlaySlot_t {
	int entityHandle;
	int lastStartTime;
	kuRenderModelOverlay* overlays;
};

// An interaction table entry for a pair examined with nothing to light or shadow.
#define EMPTY_INTERACTION ((kuInteraction*)1)

class kuRenderWorldLocal : public kuRenderWorld {
public:
	kuRenderWorldLocal();
	~kuRenderWorldLocal() override;

	int AddEntityDef(const renderEntity_s* re) override;
	void UpdateEntityDef(int entityHandle, const renderEntity_s* re) override;
	void FreeEntityDef(int entityHandle) override;
	const renderEntity_s* GetRenderEntity(int entityHandle) const override;

	int AddLightDef(const renderLight_s* rlight) override;
	void UpdateLightDef(int lightHandle, const renderLight_s* rlight) override;
	void FreeLightDef(int lightHandle) override;
	const renderLight_s* GetRenderLight(int lightHandle) const override;

	void GenerateAllInteractions() override;

	int NumPortals() const override { return numInterAreaPortals; }
	int FindPortal(const kuBounds& b) const override;
	void SetPortalState(int portal, int blockingBits) override;
	int GetPortalState(int portal) override;
	bool AreasAreConnected(int areaNum1, int areaNum2, portalConnection_t connection) override;

	int NumAreas() const override { return numPortalAreas; }
	int PointInArea(const kuVec3& point) const override;
	int BoundsInAreas(const kuBounds& bounds, int* areas, int maxAreas) const override;
	int NumPortalsInArea(int areaNum) override;
	portalExit_t GetPortal(int areaNum, int portalNum) override;

	void RegenerateWorld() override;

	void RenderScene(const renderView_s* renderView) override;
	void SetRenderView(const renderView_s* renderView) override;

	bool InitFromMap(const char* mapName) override;
	void ResetLocalRenderModels() override;
	bool CheckAreaForPortalSky(int areaNum) override;

	// ---- decals and overlays
	void ProjectDecalOntoWorld(const kuFixedWinding& winding, const kuVec3& projectionOrigin, const bool parallel,
	                           const float fadeDepth, const kuMaterial* material, const int startTime) override;
	void ProjectDecal(int entityHandle, const kuFixedWinding& winding, const kuVec3& projectionOrigin,
	                  const bool parallel, const float fadeDepth, const kuMaterial* material,
	                  const int startTime) override;
	void ProjectOverlay(int entityHandle, const kuPlane localTextureAxis[2], const kuMaterial* material,
	                    const int startTime) override;
	void RemoveDecals(int entityHandle) override;
	// The slot lent longest ago (lowest index on equal times), taken back from its entity and emptied.
	kuRenderModelDecal* AllocDecal(int entityHandle, int startTime);
	kuRenderModelOverlay* AllocOverlay(int entityHandle, int startTime);
	// Every slot unassigned (the objects kept); when the defs are freed.
	void ResetDecalSlots();

	// ---- render demos: the writers write only from the engine's main world while a demo is recorded
	void StartWritingDemo(kuDemoFile* demo) override;
	void StopWritingDemo() override;
	// A bad record is the engine's recoverable error; the end of the stream gives false.
	bool ProcessDemoCommand(kuDemoFile* readDemo, renderView_s* renderView, int* demoTimeOffset) override;
	void WriteLoadMap();
	// The view's entity and light defs not written since they last changed.
	void WriteVisibleDefs(const viewDef_t* viewDef);
	void WriteRenderView(const renderView_s* renderView);
	void WriteRenderEntity(int handle, const renderEntity_s* ent);
	void WriteRenderLight(int handle, const renderLight_s* light);
	void WriteFreeEntity(int handle);
	void WriteFreeLight(int handle);
	void WritePortalState(int portal, int blockingBits);
	// From the demo being played (kuCommon::ReadDemo).
	void ReadRenderEntity();
	void ReadRenderLight();

	// ---- traces
	bool ModelTrace(modelTrace_s& trace, int entityHandle, const kuVec3& start, const kuVec3& end,
	                const float radius) const override;
	bool Trace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end, const float radius, bool skipDynamic = true,
	           bool skipPlayer = false) const override;
	bool FastWorldTrace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end) const override;
	void RecurseProcBSP_r(modelTrace_s* results, int parentNodeNum, int nodeNum, float p1f, float p2f, const kuVec3& p1,
	                      const kuVec3& p2) const;
	guiHitPoint_t GuiTrace(int entityHandle, const kuVec3 start, const kuVec3 end) const override;

	// ---- debug drawing: every shape draws through DebugLine
	void DebugClearLines(int time) override;
	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
	                const int lifeTime = 0) override;
	void DebugWinding(const kuVec4& color, const kuWinding& w, const kuVec3& origin, const kuMat3& axis,
	                  const int lifeTime = 0, const bool depthTest = false) override;
	void DebugCircle(const kuVec4& color, const kuVec3& origin, const kuVec3& dir, const float radius,
	                 const int numSteps, const int lifeTime = 0, const bool depthTest = false) override;
	void DebugSphere(const kuVec4& color, const kuSphere& sphere, const int lifeTime = 0,
	                 bool depthTest = false) override;
	void DebugBox(const kuVec4& color, const kuBox& box, const int lifeTime = 0) override;
	void DebugCone(const kuVec4& color, const kuVec3& apex, const kuVec3& dir, float radius1, float radius2,
	               const int lifeTime = 0) override;
	void DebugAxis(const kuVec3& origin, const kuMat3& axis) override;
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime = 0,
	               const bool depthTest = false) override;
	void DebugBounds(const kuVec4& color, const kuBounds& bounds, const kuVec3& org = kuVec3(0, 0, 0),
	                 const int lifetime = 0) override;
	void DebugClearPolygons(int time) override;
	void DebugPolygon(const kuVec4& color, const kuWinding& winding, const int lifeTime = 0,
	                  const bool depthTest = false) override;
	void DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
	               const int align = 1, const int lifetime = 0, bool depthTest = false) override;
	float DrawTextLength(const char* text, float scale, int len = 0);
	// The rectangle of the view's screen outlined just in front of its near plane.
	void DebugScreenRect(const kuVec4& color, const kuScreenRect& rect, const viewDef_t* viewDef,
	                     const int lifetime = 0);

	// ---- world loading
	// Frees every def, portal, area, tree node and owned model, the interaction table and the pools, then
	// reports a reference left in an area ring: an empty world named "<FREED>".
	void FreeWorld();
	// One area, one node whose both sides lead to it.
	void ClearWorld();
	// Frees the defs of this world and the interaction table.
	void FreeDefs();
	// Fills commonChildrenArea below the node and returns the node's value.
	int CommonChildrenArea_r(int nodeNum);
	void AddWorldModelEntities();
	// Opens every portal and floods the connected areas.
	void ClearPortalStates();
	void TouchWorldModels();
	// Text sections, each after its keyword; a compiled file to append to, or null.
	kuRenderModel* ParseModel(kuLexer* src, const char* mapName, int64_t timeStamp, kuFile* fileOut);
	kuRenderModel* ParseShadowModel(kuLexer* src, kuFile* fileOut);
	void ParseInterAreaPortals(kuLexer* src, kuFile* fileOut);
	void ParseNodes(kuLexer* src, kuFile* fileOut);
	// Compiled sections, after their type strings; false for data that cannot be used.
	kuRenderModel* ReadBinaryModel(kuFile* fileIn);
	kuRenderModel* ReadBinaryShadowModel(kuFile* fileIn);
	bool ReadBinaryAreaPortals(kuFile* fileIn);
	bool ReadBinaryNodes(kuFile* fileIn);

	// ---- the scene database
	// Areas, portals and tree made by a loader (or a test) belong to the world from then on; called after
	// they are in place, it resets every area's rings and floods the connected areas.
	void SetupAreaRefs();
	areaLink_t* AddEntityRefToArea(kuRenderEntityLocal* def, portalArea_t* area);
	areaLink_t* AddLightRefToArea(kuRenderLightLocal* light, portalArea_t* area);
	// References the areas the volume (matrix applied to bounds) reaches; the caller advanced tr.viewCount.
	void PushFrustumIntoTree(kuRenderEntityLocal* def, kuRenderLightLocal* light,
	                         const kuRenderMatrix& frustumTransform, const kuBounds& frustumBounds);
	void ResizeInteractionTable();
	void FreeInteractions();

	// ---- portal visibility (works on tr.viewDef)
	void FindViewLightsAndEntities();
	void FlowViewThroughPortals(const kuVec3& origin, int numPlanes, const kuPlane* planes);
	void FloodViewThroughArea_r(const kuVec3& origin, int areaNum, const portalStack_t* ps);
	void AddAreaToView(int areaNum, const portalStack_t* ps);
	void AddAreaViewEntities(int areaNum, const portalStack_t* ps);
	void AddAreaViewLights(int areaNum, const portalStack_t* ps);
	bool CullEntityByPortals(const kuRenderEntityLocal* entity, const portalStack_t* ps);
	bool CullLightByPortals(const kuRenderLightLocal* light, const portalStack_t* ps);
	kuScreenRect ScreenRectFromWinding(const kuWinding* w, const viewEntity_t* space);
	bool PortalIsFoggedOut(const portal_s* p);
	void BuildConnectedAreas();
	void BuildConnectedAreas_r(int areaNum);
	void FlowLightThroughPortals(kuRenderLightLocal* light);
	void FloodLightThroughArea_r(kuRenderLightLocal* light, int areaNum, const portalStack_t* ps);
	void FloodConnectedAreas(portalArea_s* area, int portalAttributeIndex);
	// Outlines of the portals of the areas the view reached: green into a reached area, red otherwise.
	void ShowPortals();

	kuStr mapName;
	int64_t mapTimeStamp;
	areaNode_t* areaNodes;
	int numAreaNodes;
	portalArea_t* portalAreas;
	int numPortalAreas;
	kuScreenRect* areaViewRects;  // per area: the union of the rectangles the view reached it through
	interAreaPortal_t* interAreaPortals;
	int numInterAreaPortals;
	kuList<kuRenderModel*> ownedModels;
	kuList<kuRenderEntityLocal*> entityDefList;
	kuList<kuRenderLightLocal*> lightDefList;
	kuRenderWorldPool<areaLink_t, 1024> areaLinkPool;
	kuRenderWorldPool<kuInteraction, 256> interactionPool;
	kuInteraction** interactionTable;  // row per light, column per entity; null until generated
	int interactionTableWidth;
	int interactionTableHeight;
	bool interactionsGenerated;
	int connectedAreaCounter;  // counter of the connected-area floods
	decalSlot_t decalSlots[MAX_DECAL_SLOTS];
	overlaySlot_t overlaySlots[MAX_DECAL_SLOTS];

private:
	// World loading helpers (RenderWorld_load.cpp).
	kuRenderModel* NewOwnedModel(const char* name);
	bool LoadCompiledWorld(const char* name, const char* binaryName, int64_t textTimeStamp);
	bool ParseTextWorld(const char* name, const char* filename, const char* binaryName, int64_t timeStamp);
	void AllocAreas(int count);
	void AllocInterAreaPortals(int count);
	void AddInterAreaPortal(int index, int area1, int area2, kuWinding* w);
	void AllocNodes(int count);
	const char* LoadedWorldProblem() const;
	void CheckLoadedWorld(kuLexer* src);
	void FreeAreasAndPortals();
	int64_t binaryTimeStamp = -1;  // of the compiled file being read
	int worldFileLength = 0;       // of the file being read, the bound of every count in it

	// The floods keep their levels here rather than on the thread's stack: a long chain of areas is as deep as it
	// is long. Levels never move once made, so a level may point at the one below it.
	portalStack_t* FloodLevel(int depth);
	int PortalChainSlot(const portal_s* p) const;
	void BeginPortalChain();
	kuList<portalStack_t*> floodLevels;  // blocks of FLOOD_LEVEL_BLOCK
	kuList<uint8_t> portalChainMarks;    // per one-sided portal: on the chain being flooded
	kuList<int> floodAreas;              // scratch stack of the connected-area floods
};

// Re-centres the texture coordinates of each island of triangles sharing vertex numbers, so that they keep
// the most precision as half floats; verts holds 8 floats per vertex (s and t at 3 and 4). Linear time.
void R_RecentreTextureIslands(float* verts, int numVerts, const uint16_t* indexes, int numIndexes);

// ---- derived data of defs (the game thread, or a model reload)
void R_DeriveEntityData(kuRenderEntityLocal* def);
void R_CreateEntityRefs(kuRenderEntityLocal* def);
void R_FreeEntityDefDerivedData(kuRenderEntityLocal* def, bool keepDecals, bool keepCachedDynamicModel);
void R_FreeEntityDefDecals(kuRenderEntityLocal* def);
void R_FreeEntityDefOverlay(kuRenderEntityLocal* def);
void R_FreeEntityDefFadedDecals(kuRenderEntityLocal* def, int time);
void R_DeriveLightData(kuRenderLightLocal* light);
void R_CreateLightRefs(kuRenderLightLocal* light);
void R_FreeLightDefDerivedData(kuRenderLightLocal* light);
void R_FreeDerivedData();
void R_ReCreateWorldReferences();
void R_CheckForEntityDefsUsingModel(kuRenderModel* model);
// Whether a light with this material casts shadows, ignoring the light's own record.
bool R_MaterialCastsShadows(const kuMaterial* material);

// The def's view entity or view light in the current view, made zeroed in frame memory on first use.
viewEntity_t* R_SetEntityDefViewEntity(kuRenderEntityLocal* def);
viewLight_t* R_SetLightDefViewLight(kuRenderLightLocal* light);

// The primary view's override material or r_materialOverride in place of a drawn material; true when replaced.
bool R_GlobalShaderOverride(const kuMaterial** shader);
const kuMaterial* R_RemapShaderBySkin(const kuMaterial* shader, const kuDeclSkin* skin, const kuMaterial* customShader);

// ---- the world's console commands
void R_ListRenderEntityDefs_f(const class kuCmdArgs& args);
void R_ListRenderLightDefs_f(const kuCmdArgs& args);
void R_ModulateLights_f(const kuCmdArgs& args);

#endif
