#ifndef RENDERER_RENDERWORLD_H
#define RENDERER_RENDERWORLD_H

// A scene the game fills with entities and lights and renders through views.
// Callers describe them in three plain records that the world copies: the
// caller may reuse its record after the call, but the pointers inside it
// (models, materials, skins, emitters, GUIs, joints, callback context) are
// borrowed for as long as the definition uses them. Defs, portal states and
// references change on the game thread between frames; the front end reads
// them without locks.

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

const int MAX_ENTITY_SHADER_PARMS = 12;
const int MAX_RENDERENTITY_GUI = 3;

enum { SHADERPARM_RED, SHADERPARM_GREEN, SHADERPARM_BLUE, SHADERPARM_ALPHA };

class kuBox;
class kuDeclSkin;
class kuDemoFile;
class kuFixedWinding;
class kuPlane;
class kuSphere;
class kuJointMat;
class kuMaterial;
class kuRenderModel;
class kuSoundEmitter;
class kuUserInterface;
class kuWinding;
struct renderView_s;

// Builds the entity on first need in a frame, editing the world's own copy of
// its record; true means it changed, so its dynamic model is rebuilt. The view
// is null when called from an update outside any view.
typedef bool (*entityUpdateCallback_t)(struct renderEntity_s* entity, const renderView_s* view);

// One drawable entity. Field order and widths are fixed: demos and save games write them one by one.
struct renderEntity_s {
	kuRenderModel* hModel;  // null only with an updateCallback, which must then set it
	int entityNumber;
	int bodyNumber;
	kuBounds bounds;  // model space; the reference bounds when updateCallback is set
	entityUpdateCallback_t updateCallback;
	void* callbackContext;  // owned by the world while a demo plays back
	int hideInViewId;       // non-zero: left out of the view with this viewId
	int hideShadowInViewId;
	int hideShadowFromLightNumber;
	int onlyInViewId;  // non-zero: only in the view with this viewId
	kuVec3 origin;
	kuMat3 axis;  // rows: the model's x, y and z axes in the world
	const kuMaterial* customMaterial;
	const kuMaterial* referenceMaterial;
	const kuDeclSkin* customSkin;
	kuSoundEmitter* soundEmitter;
	float materialParms[MAX_ENTITY_SHADER_PARMS];  // 0..2 colour, 3 alpha
	kuUserInterface* guis[MAX_RENDERENTITY_GUI];
	renderView_s* remoteView;
	int jointCount;
	kuJointMat* jointMats;
	float modelDepthScale;
	bool noSelfShadowing;
	bool noShadowCasting;
	bool skipDynamicInteractions;
	bool weaponDepthRange;
	bool noWorldDecals;
	bool noMotionBlur;
	int alwaysUpdate;     // non-zero: every update re-creates the derived data
	int timeGroupNumber;  // which of the view's two times drives the materials
	int xraySkinIndex;    // 0 normal, 1 never in x-ray views, 2 only in them
	// the entity's bind team pushed the local player in its last move
	bool localPlayerMoved;
};
typedef renderEntity_s renderEntity_t;

// One light.
struct renderLight_s {
	kuMat3 axis;
	kuVec3 origin;
	int hideInViewId;
	int onlyInViewId;
	bool forceShadowCasting;  // also never culled by area connection
	bool noShadowCasting;
	bool noSpecularLighting;
	bool isPointLight;
	bool isParallel;     // pointCenter points towards a light at infinity
	kuVec3 pointRadius;  // half-extents along the light's axes
	kuVec3 pointCenter;  // offset of the shading centre from origin
	kuVec3 projTarget;   // projected lights: frustum vectors relative to origin
	kuVec3 projRight;
	kuVec3 projUp;
	kuVec3 projStart;
	kuVec3 projEnd;
	kuRenderModel* prelitShadowModel;  // dropped for good once the light's shape changes
	int lightNumber;
	const kuMaterial* material;  // null: the default point or projected light material
	float materialParms[MAX_ENTITY_SHADER_PARMS];
	kuSoundEmitter* soundEmitter;
};
typedef renderLight_s renderLight_t;

// One camera, as the game and the GUIs describe it.
struct renderView_s {
	int viewId;  // non-zero for player views; subviews use 0
	float fovX;  // degrees, greater than 0
	float fovY;
	kuVec3 viewOrigin;
	kuVec3 secondaryOrigin;
	kuMat3 viewAxis;  // row 0 forward, row 1 left, row 2 up
	bool closeZNear;  // near plane at a quarter of r_znear
	bool flipVertical;
	bool forceRefresh;                   // set on views drawn while a screenshot is taken
	int times[2];                        // milliseconds; an entity's timeGroupNumber picks one
	float globalParms[12];               // the materials' global parameters
	const kuMaterial* overrideMaterial;  // replaces every surface material of the view
	int stereoEye;                       // -1 left eye, 1 right eye, 0 both
	float stereoSeparation;              // horizontal offset of the projection centre
};
typedef renderView_s renderView_t;

// Blocking bits of a portal.
enum portalConnection_t {
	PORTAL_BLOCKS_NONE = 0,
	PORTAL_BLOCKS_VIEW = 1,
	PORTAL_BLOCKS_LOCATION = 2,
	PORTAL_BLOCKS_AIR = 4,
	PORTAL_BLOCKS_ALL = 7
};

// One portal of an area, as GetPortal answers.
struct portalExit_t {
	int areas[2];              // the area asked about, then the one on the other side
	const kuWinding* winding;  // owned by the world
	int blockingBits;
	int portalHandle;  // 1-based, for SetPortalState
};

// The first hit of a trace through render geometry.
struct modelTrace_s {
	float fraction;                // of the way from start to end; 1 when nothing was hit
	kuVec3 point;                  // world space; the end when nothing was hit (FastWorldTrace leaves it zero)
	kuVec3 normal;                 // of the hit triangle's plane, world space
	const kuMaterial* material;    // as drawn: after the entity's skin and custom material
	const renderEntity_s* entity;  // the hit def's record
	int jointNumber;               // the joint nearest the hit triangle; -1 on a static model
};

// Where a trace meets an interactive GUI surface: texture coordinates from the surface's texture origin.
struct guiHitPoint_t {
	float x, y;     // -1, -1 without a hit
	int guiNumber;  // the material's entity GUI number; 0 without a hit
};

class kuRenderModelDecal;
class kuRenderModelOverlay;

// The render world's interface. Handles are small integers, reused once freed. Bad handles on update and
// bad area or portal numbers are recoverable engine errors; bad handles on free and get are printed.
class kuRenderWorld {
public:
	virtual ~kuRenderWorld() {}

	// Loads the map's world (its name with the extension replaced by "proc", or the compiled "bproc" under
	// "generated/"), keeping the loaded one when it is unchanged. A null or empty name makes a world of one
	// area. False when the text file is missing (one area left) or is not a world file (no areas left).
	// A bad file is a recoverable engine error that leaves no world behind.
	virtual bool InitFromMap(const char* mapName) = 0;
	// Forgets the world's models without deleting them (a demo reader took them over).
	virtual void ResetLocalRenderModels() = 0;
	// Whether an entity in the area draws a surface of the portal sky.
	virtual bool CheckAreaForPortalSky(int areaNum) = 0;

	// Copies the record into the lowest free handle and returns it.
	virtual int AddEntityDef(const renderEntity_s* re) = 0;
	virtual void UpdateEntityDef(int handle, const renderEntity_s* re) = 0;
	virtual void FreeEntityDef(int handle) = 0;
	// The world's copy, or null for a bad handle.
	virtual const renderEntity_s* GetRenderEntity(int handle) const = 0;

	virtual int AddLightDef(const renderLight_s* rl) = 0;
	virtual void UpdateLightDef(int handle, const renderLight_s* rl) = 0;
	virtual void FreeLightDef(int handle) = 0;
	virtual const renderLight_s* GetRenderLight(int handle) const = 0;

	// Every light-entity pair that shares an area, with its static surfaces; called once a map's entities spawned.
	virtual void GenerateAllInteractions() = 0;

	virtual int NumPortals() const = 0;
	// The first portal whose box meets the bounds, touching included; 0 when none.
	virtual int FindPortal(const kuBounds& b) const = 0;
	virtual void SetPortalState(int portal, int blockingBits) = 0;
	virtual int GetPortalState(int portal) = 0;
	// connection is exactly one of PORTAL_BLOCKS_VIEW, _LOCATION or _AIR.
	virtual bool AreasAreConnected(int areaNum1, int areaNum2, portalConnection_t connection) = 0;

	virtual int NumAreas() const = 0;
	// -1 outside the world.
	virtual int PointInArea(const kuVec3& point) const = 0;
	// The areas the box touches, in the order found, at most maxAreas.
	virtual int BoundsInAreas(const kuBounds& bounds, int* areas, int maxAreas) const = 0;
	virtual int NumPortalsInArea(int areaNum) = 0;
	virtual portalExit_t GetPortal(int areaNum, int portalNum) = 0;

	// ---- decals and overlays (game thread, between frames); a bad handle is an engine error
	// Projects a decal through the winding onto the static models the projection reaches.
	virtual void ProjectDecalOntoWorld(const kuFixedWinding& winding, const kuVec3& projectionOrigin,
	                                   const bool parallel, const float fadeDepth, const kuMaterial* material,
	                                   const int startTime) {}
	virtual void ProjectDecal(int entityHandle, const kuFixedWinding& winding, const kuVec3& projectionOrigin,
	                          const bool parallel, const float fadeDepth, const kuMaterial* material,
	                          const int startTime) {}
	// Two planes give the texture axes in the entity's space; only models kept until their callback changes.
	virtual void ProjectOverlay(int entityHandle, const kuPlane localTextureAxis[2], const kuMaterial* material,
	                            const int startTime) {}
	// The entity forgets its decals and overlays.
	virtual void RemoveDecals(int entityHandle) {}

	// ---- traces through what is drawn (game thread; never while the world loads or defs change)
	// The first visible triangle of one entity the segment hits; true on a hit.
	virtual bool ModelTrace(modelTrace_s& trace, int entityHandle, const kuVec3& start, const kuVec3& end,
	                        const float radius) const {
		return false;
	}
	// The first triangle of any entity in the areas the segment crosses; true on a hit.
	virtual bool Trace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end, const float radius,
	                   bool skipDynamic = true, bool skipPlayer = false) const {
		return false;
	}
	// Traces the world's area tree alone (no entities); true when something is hit before the end. Least form:
	// an empty result with fraction 1, nothing hit.
	virtual bool FastWorldTrace(modelTrace_s& result, const kuVec3& start, const kuVec3& end) const {
		result = modelTrace_s{};
		result.fraction = 1.0f;
		return false;
	}
	// Where the segment lands on the first GUI surface of the entity it hits (surface order, not nearest).
	virtual guiHitPoint_t GuiTrace(int entityHandle, const kuVec3 start, const kuVec3 end) const {
		return guiHitPoint_t{-1.0f, -1.0f, 0};
	}

	// ---- render demos: only the engine's main world writes records
	virtual void StartWritingDemo(kuDemoFile* demo) {}
	virtual void StopWritingDemo() {}
	// Plays one render-world record (after its tag); true at the end of a frame.
	virtual bool ProcessDemoCommand(kuDemoFile* readDemo, renderView_s* demoRenderView, int* demoTimeOffset) {
		return false;
	}

	// Frees every def's derived data and makes it anew, in every world.
	virtual void RegenerateWorld() = 0;

	// Draws the world from the view's camera into the frame being built: the front end runs at once and the
	// view is queued for the back end. A field of view not above 0 is an engine error.
	virtual void RenderScene(const renderView_s* renderView) = 0;
	// Only records the view as the primary one (console commands, material overrides); nothing is drawn.
	virtual void SetRenderView(const renderView_s* renderView) = 0;

	// Debug drawing, shown for lifetime milliseconds (0: one frame).
	virtual void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime = 0,
	                       const bool depthTest = false) = 0;
	// The 12 edges of the bounds moved by origin; nothing for cleared bounds.
	virtual void DebugBounds(const kuVec4& color, const kuBounds& bounds, const kuVec3& org = kuVec3(0, 0, 0),
	                         const int lifetime = 0) = 0;
	virtual void DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color,
	                       const kuMat3& viewAxis, const int align = 1, const int lifetime = 0,
	                       bool depthTest = false) = 0;
	// A world that draws no shapes ignores them; the render world's own build them from DebugLine.
	virtual void DebugClearLines(int time) {}
	virtual void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
	                        const int lifeTime = 0) {}
	virtual void DebugWinding(const kuVec4& color, const kuWinding& w, const kuVec3& origin, const kuMat3& axis,
	                          const int lifeTime = 0, const bool depthTest = false) {}
	virtual void DebugCircle(const kuVec4& color, const kuVec3& origin, const kuVec3& dir, const float radius,
	                         const int numSteps, const int lifeTime = 0, const bool depthTest = false) {}
	virtual void DebugSphere(const kuVec4& color, const kuSphere& sphere, const int lifeTime = 0,
	                         bool depthTest = false) {}
	virtual void DebugBox(const kuVec4& color, const kuBox& box, const int lifeTime = 0) {}
	virtual void DebugCone(const kuVec4& color, const kuVec3& apex, const kuVec3& dir, float radius1, float radius2,
	                       const int lifeTime = 0) {}
	virtual void DebugAxis(const kuVec3& origin, const kuMat3& axis) {}
	virtual void DebugClearPolygons(int time) {}
	virtual void DebugPolygon(const kuVec4& color, const kuWinding& winding, const int lifeTime = 0,
	                          const bool depthTest = false) {}
};

#endif
