#ifndef RENDERER_MATERIAL_H
#define RENDERER_MATERIAL_H

// Material declarations (type "material", folder "materials", ".mtr"): how a
// surface, a light or a 2D picture is drawn, and what it is to the collision
// model and the game. Each expression of the text compiles to three-address
// ops over float registers; EvaluateRegisters runs them for one entity and
// view. Parsed on the thread that loads declarations; read anywhere afterwards.

#include <cstdint>

#include "framework/decls/DeclManager.h"
#include "renderer/images/Image.h"       // textureRepeat_t
#include "renderer/world/RenderWorld.h"  // MAX_ENTITY_SHADER_PARMS

class kuCinematic;
class kuImage;
class kuLexer;
class kuToken;
class kuUserInterface;

enum materialSort_t {
	SORT_SUBVIEW = -3,
	SORT_GUI = -2,
	SORT_UNDECIDED = -1,
	SORT_OPAQUE,
	SORT_PORTAL_SKY,
	SORT_DECAL,
	SORT_FAR,
	SORT_MEDIUM,
	SORT_CLOSE,
	SORT_ALMOST_NEAREST,
	SORT_NEAREST,
	SORT_POST_PROCESS = 100
};

enum coverageKind_t { COVERAGE_UNDECIDED, COVERAGE_OPAQUE, COVERAGE_ALPHA_TESTED, COVERAGE_TRANSLUCENT };

// Also the back end's cull modes.
enum cullKind_t { CULL_FRONT_SIDED, CULL_BACK_SIDED, CULL_TWO_SIDED };

enum stageLightingKind_t { LIGHTING_AMBIENT, LIGHTING_BUMP, LIGHTING_DIFFUSE, LIGHTING_SPECULAR, LIGHTING_COVERAGE };

enum stageVertexColor_t { VERTEX_COLOR_IGNORE, VERTEX_COLOR_MODULATE, VERTEX_COLOR_INVERSE_MODULATE };

enum texgenKind_t {
	TG_VERTEX_ST,
	TG_DIFFUSE_CUBE,
	TG_REFLECT_CUBE,
	TG_SKYBOX_CUBE,
	TG_WOBBLESKY_CUBE,
	TG_SCREEN,
	TG_SCREEN2,
	TG_GLASSWARP
};

// Content flags of a surface: what a trace can collide with. Names of the collision files' contents
// table; the last two are only read by the map compiler and the collision build.
enum contentsFlags_t {
	CONTENTS_SOLID = 0x1,
	CONTENTS_OPAQUE = 0x2,
	CONTENTS_WATER = 0x4,
	CONTENTS_PLAYERCLIP = 0x8,
	CONTENTS_MONSTERCLIP = 0x10,
	CONTENTS_MOVEABLECLIP = 0x20,
	CONTENTS_IKCLIP = 0x40,
	CONTENTS_BLOOD = 0x80,
	CONTENTS_BODY = 0x100,
	CONTENTS_CORPSE = 0x400,
	CONTENTS_TRIGGER = 0x1000,
	CONTENTS_AAS_SOLID = 0x2000,
	CONTENTS_AAS_OBSTACLE = 0x4000,
	CONTENTS_FLASHLIGHT_TRIGGER = 0x8000,
	CONTENTS_AREAPORTAL = 0x100000,
	CONTENTS_NOCSG = 0x200000
};

// Surface flags: the surface type in the low 4 bits, then these bits.
const int SURF_TYPE_MASK = 0xF;
const int SURF_NODAMAGE = 0x10;
const int SURF_SLICK = 0x20;
const int SURF_COLLISION = 0x40;
const int SURF_LADDER = 0x80;
const int SURF_NOIMPACT = 0x100;
const int SURF_NOSTEPS = 0x200;
const int SURF_DISCRETE = 0x400;
const int SURF_NOFRAGMENT = 0x800;
const int SURF_NULLNORMAL = 0x1000;

// Material flags.
const int MATFLAG_DEFAULTED = 0x1;
const int MATFLAG_POLYGON_OFFSET = 0x2;
const int MATFLAG_NO_SHADOWS = 0x4;
const int MATFLAG_FORCE_SHADOWS = 0x8;
const int MATFLAG_NO_SELF_SHADOW = 0x10;
const int MATFLAG_NO_PORTAL_FOG = 0x20;

enum deformKind_t {
	DEFORM_NONE,
	DEFORM_SPRITE,
	DEFORM_TUBE,
	DEFORM_FLARE,
	DEFORM_EXPAND,
	DEFORM_MOVE,
	DEFORM_EYEBALL,
	DEFORM_PARTICLE,
	DEFORM_PARTICLE2,
	DEFORM_TURBULENT
};

enum dynamicImageKind_t { DYNAMIC_NONE, DYNAMIC_MIRROR_RENDER = 3, DYNAMIC_XRAY_RENDER = 4, DYNAMIC_REMOTE_RENDER = 5 };

enum expOpType_t {
	OP_TYPE_ADD,
	OP_TYPE_SUBTRACT,
	OP_TYPE_MULTIPLY,
	OP_TYPE_DIVIDE,
	OP_TYPE_MOD,
	OP_TYPE_TABLE,
	OP_TYPE_GT,
	OP_TYPE_GE,
	OP_TYPE_LT,
	OP_TYPE_LE,
	OP_TYPE_EQ,
	OP_TYPE_NE,
	OP_TYPE_AND,
	OP_TYPE_OR,
	OP_TYPE_SOUND
};

// Registers: 0 time, 1..12 the entity's shader parameters, 13..20 the global ones, then constants and
// temporaries.
const int EXP_REG_TIME = 0;
const int EXP_REG_PARM0 = 1;
const int EXP_REG_GLOBAL0 = 13;
const int EXP_REG_NUM_PREDEFINED = 21;
const int MAX_GLOBAL_SHADER_PARMS = 8;
const int MAX_EXPRESSION_REGISTERS = 4096;
const int MAX_EXPRESSION_OPS = 4096;
// Parentheses and table brackets one expression may nest.
const int MAX_EXPRESSION_NESTING = 64;
// Operators of one priority a chain may hold before its end (each one recurses).
const int MAX_EXPRESSION_CHAIN = 1024;

struct expOp_t {
	int opType;
	int a, b, c;
};

struct decalInfo_t {
	int stayTime;  // milliseconds at full strength
	int fadeTime;  // milliseconds of the fade that follows
	float startColor[4];
	float endColor[4];
};

const int MAX_FRAGMENT_IMAGES = 8;
const int MAX_VERTEX_PARMS = 4;

struct newShaderStage_t {
	int vertexProgram;
	int numVertexParms;
	int vertexParms[MAX_VERTEX_PARMS][4];  // registers
	int fragmentProgram;
	int glslProgram;  // -1: none
	int numFragmentMaps;
	kuImage* fragmentMaps[MAX_FRAGMENT_IMAGES];
};

struct textureStage_t {
	kuCinematic* cinematic = nullptr;  // owned by the material
	kuImage* image = nullptr;          // owned by the image manager
	texgenKind_t texgen = TG_VERTEX_ST;
	bool matrixSet = false;
	int matrix[2][3] = {};  // registers: s' = m00 s + m01 t + m02, t' = m10 s + m11 t + m12
	dynamicImageKind_t dynamicImage = DYNAMIC_NONE;
	int width = 0, height = 0;  // of a dynamic render
	int dynamicFrameStamp = 0;
};

struct shaderStage_t {
	int ifRegister = 0;  // the stage is skipped where it is 0
	stageLightingKind_t lighting = LIGHTING_AMBIENT;
	uint64_t stateBits = 0;      // render state word: blend factors in bits 0-5, write masks above
	int colorRegisters[4] = {};  // red, green, blue, alpha
	bool alphaTested = false;
	int alphaTestRegister = 0;
	textureStage_t texture;
	stageVertexColor_t vertexColor = VERTEX_COLOR_IGNORE;
	bool ignoreAlphaTest = false;
	float privatePolygonOffset = 0;
	newShaderStage_t* programStage = nullptr;  // owned by the material
};

const int MAX_SHADER_STAGES = 256;

// Scratch of one parse; lives only inside kuMaterial::Parse.
struct materialParseState_t {
	bool isTemporary[MAX_EXPRESSION_REGISTERS];
	float values[MAX_EXPRESSION_REGISTERS];
	expOp_t ops[MAX_EXPRESSION_OPS];
	shaderStage_t stages[MAX_SHADER_STAGES];
	bool allConstant;
	bool forceOverlays;
	int numOps;
	int numRegisters;
	int nesting;  // open "(" and "[" of the expression being read
	int chain;    // open operators of one chain
};

// One row of the surface-parameter table.
struct infoParm_t {
	const char* name;
	int clearSolid;
	int surfaceFlags;
	int contents;
};
extern const infoParm_t infoParms[];
extern const int numInfoParms;
extern const char* const opNames[];

class kuSoundEmitter;

class kuMaterial : public kuDecl {
public:
	kuMaterial();
	~kuMaterial() override;

	size_t Size() const override { return sizeof(kuMaterial); }
	// An implicit material: one blended, clamped stage showing the image of its own name.
	bool SetDefaultText() override;
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;
	// The registers and ops, for "printMaterial".
	void Print() const override;

	int GetNumStages() const { return numStages; }
	int GetNumAmbientStages() const { return numAmbientStages; }
	const shaderStage_t* GetStage(int index) const;
	const shaderStage_t* GetBumpStage() const;
	// The image of the first stage, or "_scratch" without one.
	const char* ImageName() const;
	kuImage* GetEditorImage() const;
	texgenKind_t Texgen() const;
	// Size of the first stage's image; 0 without one.
	int GetImageWidth() const;
	int GetImageHeight() const;
	void ReloadImages(bool force) const;
	void AddReference();
	int GetRefCount() const { return refCount; }
	// Writes the material's text back over its definition in its source file; the name is not used (the
	// material's own file is written). False, with a warning, when the file cannot take it.
	bool Save(const char* fileName = nullptr);

	// The first stage's video, or the first stage with one.
	int CinematicLength() const;
	void CloseCinematic() const;
	void UpdateCinematic(int) const {}
	// The first stage's video plays.
	bool CinematicIsPlaying() const;
	// Start time of the first stage with a video, -1 without one.
	int GetCinematicStartTime() const;
	// Restarts every stage's video at a time in milliseconds.
	void ResetCinematicTime(int time) const;

	// Screen area the material covered, summed by the front end for reportSurfaceAreas.
	float GetSurfaceArea() const { return surfaceArea; }
	void AddToSurfaceArea(float area) const { surfaceArea += area; }

	float GetSort() const { return sort; }
	// Settable on a shared material: fonts put their sheets into the GUI sort.
	void SetSort(float s) const { sort = s; }
	coverageKind_t GetCoverage() const { return coverage; }
	cullKind_t GetCull() const { return cull; }
	int GetFlags() const { return flags; }
	bool TestFlag(int flag) const { return (flags & flag) != 0; }
	deformKind_t GetDeform() const { return deform; }
	int GetDeformRegister(int index) const { return deformRegisters[index]; }
	const kuDecl* GetDeformDecl() const { return deformDecl; }
	int GetWobbleSkyRegister(int index) const { return wobbleSkyRegisters[index]; }
	// Light materials: the spectrum number lights and surfaces must share, and the falloff image (null: none).
	int GetSpectrum() const { return spectrum; }
	kuImage* GetLightFalloffImage() const { return lightFalloffImage; }
	// Content bits of the text (solid unless a keyword clears it), plus opaque for opaque materials.
	int GetContentFlags() const { return contentFlags; }
	int GetContents() const { return contentFlags; }
	int GetSurfaceFlags() const { return surfaceFlags; }
	int GetSurfaceType() const { return surfaceFlags & SURF_TYPE_MASK; }
	// Two-sided surfaces that light or use a texgen are drawn front-sided with a reversed copy.
	bool ShouldCreateBackSides() const { return createBackSides; }
	bool GetCreateBackSides() const { return createBackSides; }
	float GetPolygonOffset() const { return polygonOffset; }
	const decalInfo_t& GetDecalInfo() const { return decalInfo; }
	int GetStereoEye() const { return stereoEye; }
	float GetEditorAlpha() const { return editorAlpha; }
	const char* GetDescription() const { return description.c_str(); }
	const char* GetRenderBump() const { return renderBump.c_str(); }
	bool GetNoFog() const { return noFog; }
	bool GetSubview() const { return subview; }
	bool GetOverlaysAllowed() const { return overlaysAllowed; }
	bool GetSuppressInSubview() const { return suppressInSubview; }
	bool GetPortalSky() const { return portalSky; }

	// Interaction-only materials drawn with three images and no stage evaluation; null otherwise.
	kuImage* GetFastPathBumpImage() const { return fastPathBumpImage; }
	kuImage* GetFastPathDiffuseImage() const { return fastPathDiffuseImage; }
	kuImage* GetFastPathSpecularImage() const { return fastPathSpecularImage; }

	// Registers: constants in parse order after the predefined ones. All of them evaluated once when
	// nothing depends on time or parameters, else null.
	int GetNumRegisters() const { return numRegisters; }
	int GetNumOps() const { return numOps; }
	const expOp_t* GetOps() const { return ops; }
	const float* GetRegisterValues() const { return registerValues; }
	const float* ConstantRegisters() const { return evaluatedConstants; }
	const float* GetEvaluatedConstants() const { return evaluatedConstants; }
	// registers receives GetNumRegisters() values; time in seconds. The sound emitter may be null.
	// Only reads the material: safe from many threads at once.
	void EvaluateRegisters(float* registers, const float entityParms[MAX_ENTITY_SHADER_PARMS],
	                       const float globalParms[MAX_GLOBAL_SHADER_PARMS], float floatTime,
	                       kuSoundEmitter* soundEmitter) const;

	// Light materials: fog and blend lights are drawn apart from the interactions; an ambient light adds no
	// specular.
	bool IsFogLight() const { return fogLight; }
	bool IsBlendLight() const { return blendLight; }
	bool IsAmbientLight() const { return ambientLight; }
	bool GetFogLight() const { return fogLight; }
	bool GetBlendLight() const { return blendLight; }
	bool GetAmbientLight() const { return ambientLight; }
	// Tangents from each vertex's dominant triangle ("unsmoothedTangents").
	bool UseUnsmoothedTangents() const { return unsmoothedTangents; }
	bool GetUnsmoothedTangents() const { return unsmoothedTangents; }

	// The GUI drawn on the material's surfaces; null for most materials.
	kuUserInterface* GlobalGui() const { return gui; }
	kuUserInterface* GetGui() const { return gui; }
	// Binds a GUI by name (a unique copy); the pointer form is for callers that hold one.
	void SetGui(const kuStr& name) const;
	void SetGui(kuUserInterface* g) const { gui = g; }
	int GetEntityGui() const { return entityGui; }
	int GetEntityGuiIndex() const { return entityGui; }
	bool HasGui() const { return entityGui != 0 || gui != nullptr || hasGui; }
	bool IsDrawn() const { return numStages > 0 || entityGui != 0 || gui != nullptr || hasGui; }

	// Parser helpers.
	bool CheckSurfaceParm(const kuToken& token);
	bool MatchToken(kuLexer& src, const char* match);

private:
	void ResetFields();
	void CommonInit();
	void ParseMaterial(kuLexer& src);
	void ParseSort(kuLexer& src);
	void ParseStereoEye(kuLexer& src);
	void ParseDecalInfo(kuLexer& src);
	void ParseDeform(kuLexer& src);
	void AddImplicitStages(textureRepeat_t defaultRepeat);
	void SortInteractionStages();
	void ParseStageText(const char* name, const char* text, textureRepeat_t defaultRepeat);
	void ParseStage(kuLexer& src, textureRepeat_t defaultRepeat);
	void ParseBlend(kuLexer& src, shaderStage_t* stage);
	uint64_t NameToSrcBlendMode(const kuStr& name);
	uint64_t NameToDstBlendMode(const kuStr& name);
	void ParseVertexParm(kuLexer& src, newShaderStage_t* newStage);
	void ParseVertexParm2(kuLexer& src, newShaderStage_t* newStage);
	void ParseFragmentMap(kuLexer& src, newShaderStage_t* newStage);
	void MultiplyTextureMatrix(textureStage_t* ts, int registers[2][3]);
	void ClearStage(shaderStage_t* ss);
	void SetFastPathImages();
	void CheckForConstantRegisters();

	int ParseExpression(kuLexer& src);
	int ParseExpressionPriority(kuLexer& src, int priority);
	int ParseEmitOp(kuLexer& src, int a, expOpType_t opType, int priority);
	int ParseTerm(kuLexer& src);
	int GetExpressionConstant(float f);
	int GetExpressionTemporary();
	expOp_t* GetExpressionOp();
	int EmitOp(int a, int b, expOpType_t opType);

	kuStr description;
	kuStr renderBump;
	kuStr editorImageName;
	mutable kuImage* editorImage = nullptr;
	kuImage* lightFalloffImage = nullptr;
	kuImage* fastPathBumpImage = nullptr;
	kuImage* fastPathDiffuseImage = nullptr;
	kuImage* fastPathSpecularImage = nullptr;
	int entityGui = 0;
	bool hasGui = false;
	mutable kuUserInterface* gui = nullptr;
	bool noFog = false;
	int spectrum = 0;
	float polygonOffset = 0;
	int contentFlags = CONTENTS_SOLID;
	int surfaceFlags = 0;
	mutable float sort = SORT_UNDECIDED;
	mutable float surfaceArea = 0;
	int stereoEye = 0;
	decalInfo_t decalInfo = {};
	int flags = 0;
	deformKind_t deform = DEFORM_NONE;
	int deformRegisters[4] = {};
	const kuDecl* deformDecl = nullptr;
	int wobbleSkyRegisters[4] = {};
	coverageKind_t coverage = COVERAGE_UNDECIDED;
	cullKind_t cull = CULL_FRONT_SIDED;
	bool createBackSides = false;
	bool fogLight = false;
	bool blendLight = false;
	bool ambientLight = false;
	bool unsmoothedTangents = false;
	bool subview = false;
	bool overlaysAllowed = true;
	int numOps = 0;
	expOp_t* ops = nullptr;
	int numRegisters = 0;
	float* registerValues = nullptr;
	float* evaluatedConstants = nullptr;
	int numStages = 0;
	int numAmbientStages = 0;
	shaderStage_t* stages = nullptr;
	materialParseState_t* parseState = nullptr;
	float editorAlpha = 1;
	bool suppressInSubview = false;
	bool portalSky = false;
	int refCount = 0;
};

#endif
