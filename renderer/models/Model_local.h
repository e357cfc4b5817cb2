#ifndef RENDERER_MODEL_LOCAL_H
#define RENDERER_MODEL_LOCAL_H

// The static model: surfaces drawn as they are. File models, the maps' area and shadow models, the
// default cube and every instance a dynamic model hands the front end are static models, and every
// other model class derives from it. Its compiled cache ("BRMl") keeps everything FinishSurfaces
// derived, so a load from it derives nothing.

#include "kulib/CVar.h"
#include "kulib/Str.h"
#include "kulib/Thread.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Random.h"
#include "renderer/models/Model.h"

class kuJointMat;
struct aseModel_s;
struct st_lwObject;
struct maModel_s;

class kuRenderModelStatic : public kuRenderModel {
public:
	kuRenderModelStatic();
	~kuRenderModelStatic() override;
	kuRenderModelStatic(const kuRenderModelStatic&) = delete;
	kuRenderModelStatic& operator=(const kuRenderModelStatic&) = delete;

	void InitFromFile(const char* fileName) override;
	bool LoadBinaryModel(kuFile* file, const int64_t sourceTimeStamp) override;
	void WriteBinaryModel(kuFile* file, int64_t* sourceTimeStamp = nullptr) const override;
	bool SupportsBinaryModel() override { return true; }
	void PartialInitFromFile(const char* fileName) override;
	void InitEmpty(const char* name) override;
	void AddSurface(modelSurface_t surface) override;
	void FinishSurfaces() override;
	void PurgeModel() override;
	void Reset() override {}
	void LoadModel() override;
	bool IsLoaded() override { return !purged; }
	void SetLevelLoadReferenced(bool referenced) override { levelLoadReferenced = referenced; }
	bool IsLevelLoadReferenced() override { return levelLoadReferenced; }
	void TouchData() override;
	void FreeVertexCache() override;
	const char* Name() const override { return name.c_str(); }
	void Print() const override;
	void List() const override;
	int Memory() const override;
	int64_t Timestamp() const override { return timeStamp; }
	int NumSurfaces() const override { return surfaces.Num(); }
	int NumBaseSurfaces() const override { return surfaces.Num() - numAddedSurfaces; }
	const modelSurface_t* Surface(int surfaceNum) const override { return &surfaces[surfaceNum]; }
	srfTriangles_t* AllocSurfaceTriangles(int numVerts, int numIndexes) const override;
	void FreeSurfaceTriangles(srfTriangles_t* tris) const override;
	bool IsStaticWorldModel() const override { return isStaticWorldModel; }
	bool IsReloadable() const override { return reloadable; }
	dynamicModel_t IsDynamicModel() const override { return DM_STATIC; }
	bool IsDefaultModel() const override { return defaulted; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override { return bounds; }
	float DepthHack() const override { return 0.0f; }
	// A static model has no instances: warns and answers null (the previous instance is destroyed).
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;
	int NumJoints() const override { return 0; }
	const kuMD5Joint* GetJoints() const override { return nullptr; }
	jointHandle_t GetJointHandle(const char* name) const override { return -1; }
	const char* GetJointName(jointHandle_t handle) const override { return ""; }
	const kuJointQuat* GetDefaultPose() const override { return nullptr; }
	int NearestJoint(int surfaceNum, int a, int b, int c) const override { return -1; }
	// A damaged record raises the engine's error and leaves the model empty.
	void ReadFromDemoFile(kuDemoFile* f) override;
	void WriteToDemoFile(kuDemoFile* f) override;
	bool ModelHasDrawingSurfaces() const override { return hasDrawingSurfaces; }
	bool ModelHasInteractingSurfaces() const override { return hasInteractingSurfaces; }
	bool ModelHasShadowCastingSurfaces() const override { return hasShadowCastingSurfaces; }

	// The default cube: 16 units, the default material.
	void MakeDefaultModel();
	bool DeleteSurfaceWithId(int id);
	void DeleteSurfacesWithNegativeId();
	bool FindSurfaceWithId(int id, int& surfaceNum) const;
	// Each reads its file with the format's reader and converts it into surfaces, freeing the reader's
	// data; false when the file cannot be read. The surfaces are left unfinished.
	bool LoadASE(const char* fileName);
	bool LoadLWO(const char* fileName);
	bool LoadMA(const char* fileName);

	// Imported records into surfaces by material, welded and with shared corners; false when there
	// is nothing to convert. Errors in the records go through Error.
	bool ConvertASEToModelSurfaces(const aseModel_s* ase);
	bool ConvertLWOToModelSurfaces(const st_lwObject* lwo);
	bool ConvertMAToModelSurfaces(const maModel_s* ma);
	// The object as "ase" records, one material and object per surface (no caller); the caller frees
	// it with ASE_Free. Null for a null object.
	aseModel_s* ConvertLWOToASE(const st_lwObject* obj, const char* fileName);

	static kuCVar r_mergeModelSurfaces;
	static kuCVar r_slopVertex;
	static kuCVar r_slopTexCoord;
	static kuCVar r_slopNormal;

	kuList<modelSurface_t> surfaces;
	kuBounds bounds;
	int numAddedSurfaces;
	int numSkinningJoints;
	kuJointMat* skinningJoints;
	uint64_t skinningJointsBuffer;
	int modifiedFrame;
	int demoArchivedFrame;
	kuStr name;
	bool isStaticWorldModel;
	bool defaulted;
	bool purged;
	bool partialLoad;
	bool reloadable;
	bool levelLoadReferenced;
	bool hasDrawingSurfaces;
	bool hasInteractingSurfaces;
	bool hasShadowCastingSurfaces;
	int64_t timeStamp;

private:
	// Reads the cache after its magic and stamp; false, with the model left empty, on damaged data.
	bool ReadBinaryBody(kuFile* file);
	void ReadDemoRecord(kuDemoFile* f);
	// The loaders' work: false when the file cannot be read, with the reader's or converter's reason
	// in `reason` when it gave one.
	bool LoadSource(const kuStr& extension, const char* fileName, kuStr& reason);
};

// A new static model of the name with one surface of the default material and room for a quad
// (four vertices, six indexes) in `tri`; the model is freed again when that throws.
kuRenderModelStatic* R_NewQuadModel(const char* name, srfTriangles_t*& tri);

// A quad of the entity's size and colour facing along its first axis; built-in "_SPRITE".
class kuRenderModelSprite : public kuRenderModelStatic {
public:
	bool SupportsBinaryModel() override { return false; }
	dynamicModel_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override;
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;
	bool ModelHasDrawingSurfaces() const override { return true; }
	bool ModelHasInteractingSurfaces() const override { return false; }
	bool ModelHasShadowCastingSurfaces() const override { return false; }
};

// A quad from the entity's origin to a target point, turned to face the viewer; built-in "_BEAM".
class kuRenderModelBeam : public kuRenderModelStatic {
public:
	bool SupportsBinaryModel() override { return false; }
	dynamicModel_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override;
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;
	bool ModelHasDrawingSurfaces() const override { return true; }
	bool ModelHasInteractingSurfaces() const override { return false; }
	bool ModelHasShadowCastingSurfaces() const override { return false; }
};

// A frame-animated mesh of an md3 file. The model itself has no surfaces: each instance interpolates
// between the two frames that shader parameters 8 and 9 name, by parameter 10. A file that is missing,
// of another version or damaged leaves the default cube, which instances then copy.
class kuRenderModelMD3 : public kuRenderModelStatic {
public:
	kuRenderModelMD3();
	~kuRenderModelMD3() override;

	void InitFromFile(const char* fileName) override;
	bool SupportsBinaryModel() override { return false; }
	dynamicModel_t IsDynamicModel() const override { return DM_CACHED; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override;
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;

	// One surface as checked at load: where its parts lie in the image.
	struct md3SurfaceInfo_t {
		int offset;  // of the surface header in the image
		int numFrames;
		int numVerts;
		int numTriangles;
		int ofsTriangles;
		int ofsSt;
		int ofsXyzNormals;
		const kuMaterial* material;  // of its first shader record; the default material without one
		kuStr name;
	};

	// Appends the surface's positions between frame (1 - backLerp) and oldFrame (backLerp).
	void LerpMeshVertexes(srfTriangles_t* tri, const md3SurfaceInfo_t& surf, float backLerp, int frame,
	                      int oldFrame) const;

	uint8_t* image;  // the file up to its end offset; null until a file of the right version was read
	int numFrames;
	kuBounds frame0Bounds;
	kuList<md3SurfaceInfo_t> md3Surfaces;
	kuList<const kuMaterial*> shaderMaterials;  // one per shader record of every surface

private:
	void FreeImage();
	// False, with the reason, for a file whose counts or offsets do not fit in it.
	bool ParseImage(int length, const char*& problem);
};

class kuDeclParticle;

// The model of a particle declaration ("<name>.prt"): every instance evaluates the particles of each stage
// afresh from the view's clock, the entity's parameters and a seed fixed per cycle.
class kuRenderModelPrt : public kuRenderModelStatic {
public:
	kuRenderModelPrt() : particleSystem(nullptr) {}

	void InitFromFile(const char* fileName) override;
	bool SupportsBinaryModel() override { return false; }
	void TouchData() override;
	int Memory() const override;
	dynamicModel_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override;
	float DepthHack() const override;
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;
	bool ModelHasDrawingSurfaces() const override { return true; }
	bool ModelHasInteractingSurfaces() const override { return false; }
	bool ModelHasShadowCastingSurfaces() const override { return false; }

	const kuDeclParticle* particleSystem;
};

struct deformInfo_t;

// A rippling liquid ("<name>.liquid"): a grid in the xy plane whose heights follow a two-page height field
// disturbed by random drops. Instances advance the shared simulation to the view's clock, under the model's
// lock, since entities sharing the model are instantiated at once.
class kuRenderModelLiquid : public kuRenderModelStatic {
public:
	kuRenderModelLiquid();
	~kuRenderModelLiquid() override;

	void InitFromFile(const char* fileName) override;
	bool SupportsBinaryModel() override { return false; }
	void Reset() override;
	dynamicModel_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override { return bounds; }
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;

	// One simulation step.
	void Update();
	// A negative x or y is chosen by the drop generator.
	void WaterDrop(int x, int y, float* page);
	void IntersectBounds(const kuBounds& bounds, float displacement);

	int verts_x;
	int verts_y;
	float scale_x;
	float scale_y;
	int time;
	int liquid_type;
	int update_tics;
	int seed;
	kuRandom random;
	const kuMaterial* shader;
	deformInfo_t* deformInfo;
	float density;
	float drop_height;
	int drop_radius;
	float drop_delay;
	kuList<float> pages;
	float* page1;  // the newest heights
	float* page2;  // the heights of the step before
	kuList<kuDrawVert> verts;
	int nextDropTime;

private:
	srfTriangles_t* GenerateSurface(float lerp);
	kuSysMutex simulationLock;
};

class kuLexer;
class kuJointQuat;

// One mesh of a skinned model. Its vertices carry their four joints and weights in the colour words, so
// the same deform info serves skinning on the GPU and on the CPU. Plain record: the model frees it with
// Free, since lists copy their elements.
class kuMD5Mesh {
public:
	// Reads one "mesh" block; every count and index is checked, a bad one raises the lexer's error.
	void ParseMesh(kuLexer& parser, int numJoints, const kuJointMat* joints);
	// Fills one instance surface skinned by the skinning matrices (GPU or CPU path).
	void UpdateSurface(const renderEntity_s* ent, const kuJointMat* entJoints, const kuJointMat* skinning,
	                   modelSurface_t* surf) const;
	// One point per used joint, widened by the largest vertex-to-joint distance.
	void CalculateBounds(const kuJointMat* joints, kuBounds& out) const;
	int NearestJoint(int a, int b, int c) const;
	void Free();
	// Written by the front end's parallel jobs: atomic, the last build wins.
	int SurfaceNum() const;
	void SetSurfaceNum(int n);

	const kuMaterial* material = nullptr;
	int numVerts = 0;
	int numTris = 0;
	uint8_t* usedJoints = nullptr;
	int numUsedJoints = 0;
	float maxJointDistance = 0.0f;
	deformInfo_t* deformInfo = nullptr;
	int surfaceNum = 0;
};

// A skinned model of an md5mesh file: a skeleton and meshes bound to up to four joints a vertex. It
// draws nothing itself; every entity gets an instance posed by its joint matrices.
class kuRenderModelMD5 : public kuRenderModelStatic {
public:
	kuRenderModelMD5() = default;
	~kuRenderModelMD5() override;

	void InitFromFile(const char* fileName) override;
	bool LoadBinaryModel(kuFile* file, const int64_t sourceTimeStamp) override;
	void WriteBinaryModel(kuFile* file, int64_t* sourceTimeStamp = nullptr) const override;
	bool SupportsBinaryModel() override { return true; }
	void PurgeModel() override;
	void LoadModel() override;
	void TouchData() override;
	void Print() const override;
	void List() const override;
	int Memory() const override;
	dynamicModel_t IsDynamicModel() const override { return DM_CACHED; }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override;
	// Never loads: a purged model warns and answers null, since this runs inside the front end's jobs.
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                       kuRenderModel* cachedModel) override;
	int NumJoints() const override { return joints.Num(); }
	const kuMD5Joint* GetJoints() const override { return joints.Ptr(); }
	jointHandle_t GetJointHandle(const char* name) const override;
	const char* GetJointName(jointHandle_t handle) const override;
	const kuJointQuat* GetDefaultPose() const override { return defaultPose.Ptr(); }
	int NearestJoint(int surfaceNum, int a, int b, int c) const override;

	void DrawJoints(const renderEntity_s* ent, const viewDef_t* view) const;
	static void ParseJoint(kuLexer& parser, int index, kuMD5Joint* joint, kuJointQuat* defaultPose,
	                       kuMD5Joint* jointList);

	static kuCVar r_useGPUSkinning;

	kuList<kuMD5Joint> joints;
	kuList<kuJointQuat> defaultPose;
	kuList<kuJointMat> inverseDefaultPose;
	kuList<kuMD5Mesh> meshes;

private:
	void FreeMeshes();
	bool ReadMD5Section(kuFile* file);
};

// CPU skinning of numVerts vertices: positions, normals and tangents by each vertex's four weighted joints.
void TransformVertsAndTangents(kuDrawVert* target, int numVerts, const kuDrawVert* base, const kuJointMat* joints);

// A shader parameter as a colour byte, clamped to 0..255 (NaN gives 0).
uint8_t R_ShaderParmToColorByte(float parm);

// A name the cache path may be built from: no "..", no leading '/' or '\', no ':'.
bool R_SafeModelCacheName(const char* name);

#endif
