#ifndef RENDERER_MATERIAL_H
#define RENDERER_MATERIAL_H

// Material declarations (type "material", folder "materials", ".mtr"): how a
// surface or a 2D picture is drawn. This form knows what 2D drawing and the
// declarations of other types ask of a material: its stages (an image, a
// blend, vertex colour, clamping), sort, coverage and culling, and whether it
// is drawn at all (a stage, an entity GUI or a GUI). A material that no file
// defines is made implicitly from the image of the same name. Parsed on the
// thread that loads declarations; read anywhere afterwards.

#include <cstdint>

#include "framework/decls/DeclManager.h"
#include "renderer/world/RenderWorld.h"  // MAX_ENTITY_SHADER_PARMS

class kuImage;
class kuLexer;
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

// Registers: 0 time, 1..12 the entity's shader parameters, 13..20 the global ones, then constants.
const int EXP_REG_TIME = 0;
const int EXP_REG_PARM0 = 1;
const int EXP_REG_GLOBAL0 = 13;
const int EXP_REG_NUM_PREDEFINED = 21;
const int MAX_GLOBAL_SHADER_PARMS = 8;

struct textureStage_t {
	kuImage* image = nullptr;  // owned by the image manager
	texgenKind_t texgen = TG_VERTEX_ST;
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
};

const int MAX_SHADER_STAGES = 256;

class kuSoundEmitter;

class kuMaterial : public kuDecl {
public:
	kuMaterial() = default;
	~kuMaterial() override;

	size_t Size() const override { return sizeof(kuMaterial); }
	// An implicit material: one blended, clamped stage showing the image of its own name.
	bool SetDefaultText() override;
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;

	int GetNumStages() const { return numStages; }
	const shaderStage_t* GetStage(int index) const;
	// The image of the first stage, or "_scratch" without one.
	const char* ImageName() const;
	// Size of the first stage's image; 0 without one.
	int GetImageWidth() const;
	int GetImageHeight() const;
	void ReloadImages(bool force) const;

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
	// Light materials: the spectrum number lights and surfaces must share, and the falloff image (null: none).
	int GetSpectrum() const { return spectrum; }
	kuImage* GetLightFalloffImage() const { return lightFalloffImage; }
	float GetPolygonOffset() const { return polygonOffset; }

	// Registers: constants in parse order after the predefined ones. All of them evaluated once when
	// nothing depends on time or parameters, else null.
	int GetNumRegisters() const { return numRegisters; }
	const float* ConstantRegisters() const { return constantRegisters; }
	// registers receives GetNumRegisters() values; time in seconds. The sound emitter may be null.
	void EvaluateRegisters(float* registers, const float entityParms[MAX_ENTITY_SHADER_PARMS],
	                       const float globalParms[MAX_GLOBAL_SHADER_PARMS], float floatTime,
	                       kuSoundEmitter* soundEmitter) const;

	// Light materials: fog and blend lights are drawn apart from the interactions; an ambient light adds no
	// specular.
	bool IsFogLight() const { return fogLight; }
	bool IsBlendLight() const { return blendLight; }
	bool IsAmbientLight() const { return ambientLight; }
	// Tangents from each vertex's dominant triangle ("unsmoothedTangents").
	bool UseUnsmoothedTangents() const { return unsmoothedTangents; }

	// The GUI drawn on the material's surfaces; null for most materials.
	kuUserInterface* GlobalGui() const { return gui; }
	void SetGui(kuUserInterface* g) const { gui = g; }
	int GetEntityGui() const { return entityGui; }
	bool HasGui() const { return entityGui != 0 || hasGui; }
	bool IsDrawn() const { return numStages > 0 || entityGui != 0 || hasGui; }

private:
	void ParseStage(kuLexer& src, shaderStage_t& stage);
	int ParseTerm(kuLexer& src);
	int ConstantRegister(float value);

	int numStages = 0;
	shaderStage_t* stages = nullptr;
	int numRegisters = 0;
	float* registerValues = nullptr;     // constants' values, 0 for the predefined registers
	float* constantRegisters = nullptr;  // see ConstantRegisters
	bool allConstant = true;
	mutable float sort = SORT_UNDECIDED;
	mutable float surfaceArea = 0;
	coverageKind_t coverage = COVERAGE_UNDECIDED;
	cullKind_t cull = CULL_FRONT_SIDED;
	int flags = 0;
	deformKind_t deform = DEFORM_NONE;
	int spectrum = 0;
	kuImage* lightFalloffImage = nullptr;
	float polygonOffset = 0;
	int entityGui = 0;
	bool hasGui = false;
	mutable kuUserInterface* gui = nullptr;
	bool fogLight = false;
	bool blendLight = false;
	bool ambientLight = false;
	bool unsmoothedTangents = false;
};

#endif
