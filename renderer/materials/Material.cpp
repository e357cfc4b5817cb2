/*
 * Turns the text of a material declaration into stages, an expression program and the sort,
 * coverage and content settings, and evaluates that program for given inputs. Parse works in a
 * zeroed scratch state reached through parseState: ParseMaterial and ParseStage read the words,
 * the expression methods append registers and ops, and the results are then copied into exactly
 * sized arrays that the material owns. A colour, matrix entry or condition is kept as a register
 * number, whose value comes from EvaluateRegisters. Errors that cannot be passed over set
 * MATFLAG_DEFAULTED, which stops the parse loops and makes Parse fall back to the default
 * definition.
 */
#include "renderer/materials/Material.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclTable.h"
#include "kulib/Lexer.h"
#include "kulib/math/Math.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageProgram.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

static kuDeclTypeLink materialType("material", DECL_MATERIAL, kuDeclAllocator<kuMaterial>);

// A value above 0 stands in for the emitter's amplitude in every sound op; see OP_TYPE_SOUND in
// EvaluateRegisters.
kuCVar r_forceSoundOpAmplitude("r_forceSoundOpAmplitude", "0", CVAR_FLOAT | CVAR_STATIC,
                               "Don't call into the sound system for amplitudes");

// The columns are the name, clearSolid, surface flags and contents. Names with clearSolid 1 take
// away the CONTENTS_SOLID that CommonInit gives every material, so "water" ends as water alone
// while "playerclip" stays solid too. The plain numbers from "metal" on are surface types, one
// value under SURF_TYPE_MASK and not separate bits.
const infoParm_t infoParms[] = {
    {"solid", 0, 0, CONTENTS_SOLID},
    {"water", 1, 0, CONTENTS_WATER},
    {"playerclip", 0, 0, CONTENTS_PLAYERCLIP},
    {"monsterclip", 0, 0, CONTENTS_MONSTERCLIP},
    {"moveableclip", 0, 0, CONTENTS_MOVEABLECLIP},
    {"ikclip", 0, 0, CONTENTS_IKCLIP},
    {"blood", 0, 0, CONTENTS_BLOOD},
    {"trigger", 0, 0, CONTENTS_TRIGGER},
    {"aassolid", 0, 0, CONTENTS_AAS_SOLID},
    {"aasobstacle", 0, 0, CONTENTS_AAS_OBSTACLE},
    {"flashlight_trigger", 0, 0, CONTENTS_FLASHLIGHT_TRIGGER},
    {"nonsolid", 1, 0, 0},
    {"nullNormal", 0, SURF_NULLNORMAL, 0},
    {"areaportal", 1, 0, CONTENTS_AREAPORTAL},
    {"qer_nocarve", 1, 0, CONTENTS_NOCSG},
    {"discrete", 1, SURF_DISCRETE, 0},
    {"noFragment", 0, SURF_NOFRAGMENT, 0},
    {"slick", 0, SURF_SLICK, 0},
    {"collision", 0, SURF_COLLISION, 0},
    {"noimpact", 0, SURF_NOIMPACT, 0},
    {"nodamage", 0, SURF_NODAMAGE, 0},
    {"ladder", 0, SURF_LADDER, 0},
    {"nosteps", 0, SURF_NOSTEPS, 0},
    {"metal", 0, 1, 0},
    {"stone", 0, 2, 0},
    {"flesh", 0, 3, 0},
    {"wood", 0, 4, 0},
    {"cardboard", 0, 5, 0},
    {"liquid", 0, 6, 0},
    {"glass", 0, 7, 0},
    {"plastic", 0, 8, 0},
    {"ricochet", 0, 9, 0},
    {"surftype10", 0, 10, 0},
    {"surftype11", 0, 11, 0},
    {"surftype12", 0, 12, 0},
    {"surftype13", 0, 13, 0},
    {"surftype14", 0, 14, 0},
    {"surftype15", 0, 15, 0},
};
const int numInfoParms = static_cast<int>(sizeof(infoParms) / sizeof(infoParms[0]));

// Print indexes this by opType, so the order must follow the enum, and OP_TYPE_SOUND must come
// directly after the last name here.
const char* const opNames[] = {
    "OP_TYPE_ADD",   "OP_TYPE_SUBTRACT", "OP_TYPE_MULTIPLY", "OP_TYPE_DIVIDE", "OP_TYPE_MOD",
    "OP_TYPE_TABLE", "OP_TYPE_GT",       "OP_TYPE_GE",       "OP_TYPE_LT",     "OP_TYPE_LE",
    "OP_TYPE_EQ",    "OP_TYPE_NE",       "OP_TYPE_AND",      "OP_TYPE_OR",
};

namespace {

// Lexer flags of generated stage texts: errors as warnings, no string concatenation, no escapes, paths.
const int GENERATED_LEXER_FLAGS = 156;

// Bits of a stage's stateBits. The two blend masks match the tables below: source modes run from 0
// to 7, destination modes from 8 to 56 in steps of 8, with 0 for GL_ZERO.
const uint64_t STATE_DEPTHMASK = 0x40;
const uint64_t STATE_DEPTHFUNC_EQUAL = 0x6000;
const uint64_t STATE_SRCBLEND_BITS = 0x7;
const uint64_t STATE_DSTBLEND_BITS = 0x38;

// Source modes that read what is already drawn. A first stage with one of them is translucent even
// when its destination mode is GL_ZERO, as with "blend filter", which is 2 | 0.
const uint64_t SRC_DST_COLOR = 2, SRC_ONE_MINUS_DST_COLOR = 3, SRC_DST_ALPHA = 6, SRC_ONE_MINUS_DST_ALPHA = 7;

struct blendName_t {
	const char* name;
	uint64_t bits;
};
// GL_SRC_ALPHA_SATURATE shares the bits of GL_SRC_ALPHA. GL_ONE is 0 here but 8 in the destination
// table, so the two tables cannot stand in for each other.
const blendName_t srcBlends[] = {
    {"GL_ONE", 0},
    {"GL_ZERO", 1},
    {"GL_DST_COLOR", 2},
    {"GL_ONE_MINUS_DST_COLOR", 3},
    {"GL_SRC_ALPHA", 4},
    {"GL_ONE_MINUS_SRC_ALPHA", 5},
    {"GL_DST_ALPHA", 6},
    {"GL_ONE_MINUS_DST_ALPHA", 7},
    {"GL_SRC_ALPHA_SATURATE", 4},
};
// GL_ZERO is 0, so "GL_ONE, GL_ZERO" gives 0 in all, the same state as a stage without a blend
// line.
const blendName_t dstBlends[] = {
    {"GL_ONE", 8},        {"GL_ZERO", 0},
    {"GL_SRC_ALPHA", 32}, {"GL_ONE_MINUS_SRC_ALPHA", 40},
    {"GL_DST_ALPHA", 48}, {"GL_ONE_MINUS_DST_ALPHA", 56},
    {"GL_SRC_COLOR", 16}, {"GL_ONE_MINUS_SRC_COLOR", 24},
};

// Ambient and coverage stages get TD_DEFAULT here; ParseStage asks for TD_COVERAGE itself when it
// makes a coverage copy.
textureUsage_t UsageForLighting(stageLightingKind_t lighting) {
	switch (lighting) {
		case LIGHTING_SPECULAR:
			return TD_SPECULAR;
		case LIGHTING_BUMP:
			return TD_BUMP;
		case LIGHTING_DIFFUSE:
			return TD_DIFFUSE;
		default:
			return TD_DEFAULT;
	}
}

// The remainder of the truncated operands, sign of the dividend. Doubles hold every int exactly, so
// fmod gives what int % gives in range and cannot trap outside it (the smallest int by -1, NaN, huge).
float SafeMod(float a, float b) {
	const double A = std::trunc(static_cast<double>(a));
	double B = std::trunc(static_cast<double>(b));
	// A divisor between -1 and 1 truncates to 0 and is taken as 1, so 5 % 0.5 gives 0. In the
	// ordinary case 7.9 % 3.2 is 7 % 3 = 1.
	if (B == 0 || std::isnan(B)) {
		B = 1;
	}
	if (std::isnan(A) || std::isinf(A)) {
		return 0;
	}
	return static_cast<float>(std::fmod(A, B));
}

// The material's arrays; out of memory ends the engine as every container's does.
void* MaterialAlloc(size_t bytes, bool cleared) {
	void* block = Mem_Alloc16(bytes, TAG_RENDER_STATIC);
	if (block == nullptr) {
		Mem_OutOfMemory("kuMaterial", bytes);
	}
	// The scratch state and the evaluated constants ask for zeroes; the other callers overwrite
	// the whole block at once.
	if (cleared) {
		memset(block, 0, bytes);
	}
	return block;
}

}  // namespace

kuMaterial::kuMaterial() {
	CommonInit();
}

kuMaterial::~kuMaterial() {
	FreeData();
}

// Sets defaults but frees nothing, so FreeData must come first on a material that owns data. With
// numStages already 0, FreeData would give back the stage array without the cinematics and program
// records it points to.
void kuMaterial::CommonInit() {
	description = "<none>";
	renderBump = "";
	lightFalloffImage = nullptr;
	fastPathBumpImage = fastPathDiffuseImage = fastPathSpecularImage = nullptr;
	entityGui = 0;
	hasGui = false;
	gui = nullptr;
	noFog = false;
	spectrum = 0;
	polygonOffset = 0;
	// Solid unless the text says otherwise; CheckSurfaceParm removes the bit for names with
	// clearSolid.
	contentFlags = CONTENTS_SOLID;
	surfaceFlags = 0;
	// Undecided sort and coverage tell Parse to work them out from the stages; a word in the text
	// that sets them wins over that.
	sort = SORT_UNDECIDED;
	stereoEye = 0;
	// Milliseconds: a decal stays for 10 seconds and then fades for 4 unless decalInfo gives other
	// times.
	decalInfo.stayTime = 10000;
	decalInfo.fadeTime = 4000;
	for (int i = 0; i < 4; i++) {
		decalInfo.startColor[i] = 1;
		decalInfo.endColor[i] = 0;
	}
	flags = 0;
	deform = DEFORM_NONE;
	for (int& r : deformRegisters) {
		r = 0;
	}
	deformDecl = nullptr;
	coverage = COVERAGE_UNDECIDED;
	cull = CULL_FRONT_SIDED;
	createBackSides = false;
	fogLight = blendLight = ambientLight = unsmoothedTangents = false;
	subview = false;
	overlaysAllowed = true;
	numOps = 0;
	numRegisters = 0;
	numStages = 0;
	numAmbientStages = 0;
	editorImage = nullptr;
	editorAlpha = 1;
	suppressInSubview = false;
	portalSky = false;
	refCount = 0;
}

// Writes a one-stage blended material whose image has the material's own name, for a name that has
// no text of its own. The name goes in twice, and a text longer than the buffer is cut off by
// snprintf.
bool kuMaterial::SetDefaultText() {
	char text[2048];
	snprintf(text, sizeof(text),
	         "material %s // IMPLICITLY GENERATED\n{\n{\nblend blend\ncolored\nmap \"%s\"\nclamp\n}\n}\n", GetName(),
	         GetName());
	SetText(text);
	return true;
}

// Begins at the brace without a name, which suits Parse because it skips ahead to the first "{"
// anyway.
const char* kuMaterial::DefaultDefinition() const {
	return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_default\n\t}\n}";
}

// The cinematics and program records of stages; a diffuse stage and its coverage copy share them.
static void FreeStageResources(shaderStage_t* stages, int count) {
	for (int i = 0; i < count; i++) {
		// A pointer is released only at the first stage that holds it. Null pointers also count as
		// shared after their first appearance, which does no harm.
		bool sharedCinematic = false, sharedProgram = false;
		for (int j = 0; j < i; j++) {
			sharedCinematic |= stages[j].texture.cinematic == stages[i].texture.cinematic;
			sharedProgram |= stages[j].programStage == stages[i].programStage;
		}
		if (!sharedCinematic) {
			delete stages[i].texture.cinematic;
		}
		if (!sharedProgram) {
			Mem_Free16(stages[i].programStage);
		}
	}
	// Cleared in a second pass because the loop above compares with the pointers of earlier
	// stages. Clearing each one as it is freed would hide the sharing, and the coverage copy would
	// free the same cinematic and program again.
	for (int i = 0; i < count; i++) {
		stages[i].texture.cinematic = nullptr;
		stages[i].programStage = nullptr;
	}
}

// The stages' resources go before the array that points to them, while numStages still tells how
// many there are. Pointers and counts are reset so that a later call, from Parse or the
// destructor, finds nothing left to free.
void kuMaterial::FreeData() {
	if (stages != nullptr) {
		FreeStageResources(stages, numStages);
	}
	Mem_Free16(stages);
	stages = nullptr;
	Mem_Free16(registerValues);
	registerValues = nullptr;
	Mem_Free16(evaluatedConstants);
	evaluatedConstants = nullptr;
	Mem_Free16(ops);
	ops = nullptr;
	numStages = 0;
	numOps = 0;
	numRegisters = 0;
}

// Lists the stored registers after the predefined ones, whose values are supplied at evaluation,
// and then the ops in the order they run.
void kuMaterial::Print() const {
	for (int i = EXP_REG_NUM_PREDEFINED; i < numRegisters; i++) {
		common->Printf("register %i: %f\n", i, registerValues[i]);
	}
	common->Printf("\n");
	for (int i = 0; i < numOps; i++) {
		const expOp_t& op = ops[i];
		if (op.opType == OP_TYPE_TABLE) {
			// For a table op, a is the index of the table declaration and b the register that
			// holds the lookup position.
			const kuDecl* table = declManager->DeclByIndex(DECL_TABLE, op.a, false);
			common->Printf("%i = %s[ %i ]\n", op.c, table != nullptr ? table->GetName() : "?", op.b);
		} else {
			const char* name = op.opType >= 0 && op.opType < OP_TYPE_SOUND ? opNames[op.opType] : "OP_TYPE_SOUND";
			common->Printf("%i = %i %s %i\n", op.c, op.a, name, op.b);
		}
	}
}

// Returns null for an index outside the stages, so callers must check the result when the index
// may be out of range.
const shaderStage_t* kuMaterial::GetStage(int index) const {
	if (kuNever(index < 0 || index >= numStages)) {
		return nullptr;
	}
	return &stages[index];
}

const shaderStage_t* kuMaterial::GetBumpStage() const {
	for (int i = 0; i < numStages; i++) {
		if (stages[i].lighting == LIGHTING_BUMP) {
			return &stages[i];
		}
	}
	return nullptr;
}

const char* kuMaterial::ImageName() const {
	if (numStages == 0 || stages[0].texture.image == nullptr) {
		return "_scratch";
	}
	return stages[0].texture.image->GetName();
}

// Found once and then kept in editorImage. The order of choice is the image named by
// qer_editorimage, the first diffuse stage that has an image, the first stage's image and last the
// default image.
kuImage* kuMaterial::GetEditorImage() const {
	if (editorImage != nullptr) {
		return editorImage;
	}
	if (editorImageName.Length() > 0) {
		editorImage = globalImages->ImageFromFile(editorImageName.c_str(), TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_2D);
	} else if (numStages > 0) {
		for (int i = 0; i < numStages && editorImage == nullptr; i++) {
			if (stages[i].lighting == LIGHTING_DIFFUSE) {
				editorImage = stages[i].texture.image;
			}
		}
		if (editorImage == nullptr) {
			editorImage = stages[0].texture.image;
		}
	}
	if (editorImage == nullptr) {
		editorImage = globalImages->defaultImage;
	}
	return editorImage;
}

// Gives the first texgen that is not plain vertex coordinates. ParseMaterial warns when stages
// disagree, but the first one still counts.
texgenKind_t kuMaterial::Texgen() const {
	for (int i = 0; i < numStages; i++) {
		if (stages[i].texture.texgen != TG_VERTEX_ST) {
			return stages[i].texture.texgen;
		}
	}
	return TG_VERTEX_ST;
}

int kuMaterial::GetImageWidth() const {
	return numStages > 0 && stages[0].texture.image != nullptr ? stages[0].texture.image->GetUploadWidth() : 0;
}

int kuMaterial::GetImageHeight() const {
	return numStages > 0 && stages[0].texture.image != nullptr ? stages[0].texture.image->GetUploadHeight() : 0;
}

void kuMaterial::ReloadImages(bool force) const {
	for (int i = 0; i < numStages; i++) {
		const newShaderStage_t* program = stages[i].programStage;
		if (program != nullptr) {
			for (int j = 0; j < program->numFragmentMaps; j++) {
				// numFragmentMaps is the highest unit used plus one, so skipped units below it are
				// null. A stage with only "fragmentMap 2" has a count of 3 and empty units 0 and
				// 1.
				if (program->fragmentMaps[j] != nullptr) {
					program->fragmentMaps[j]->Reload(force);
				}
			}
		} else if (stages[i].texture.image != nullptr) {
			stages[i].texture.image->Reload(force);
		}
	}
}

void kuMaterial::AddReference() {
	refCount++;
	for (int i = 0; i < numStages; i++) {
		if (stages[i].texture.image != nullptr) {
			stages[i].texture.image->referenceCount++;
		}
	}
}

bool kuMaterial::Save(const char* fileName) {
	(void)fileName;
	return ReplaceSourceFileText();
}

int kuMaterial::CinematicLength() const {
	if (numStages == 0 || stages[0].texture.cinematic == nullptr) {
		return 0;
	}
	return stages[0].texture.cinematic->AnimationLength();
}

bool kuMaterial::CinematicIsPlaying() const {
	return numStages > 0 && stages[0].texture.cinematic != nullptr && stages[0].texture.cinematic->IsPlaying();
}

// Takes the first stage with a cinematic, which need not be stage 0 as in CinematicLength; -1
// means that no stage has one.
int kuMaterial::GetCinematicStartTime() const {
	for (int i = 0; i < numStages; i++) {
		if (stages[i].texture.cinematic != nullptr) {
			return stages[i].texture.cinematic->GetStartTime();
		}
	}
	return -1;
}

void kuMaterial::ResetCinematicTime(int time) const {
	for (int i = 0; i < numStages; i++) {
		if (stages[i].texture.cinematic != nullptr) {
			stages[i].texture.cinematic->ResetTime(time);
		}
	}
}

void kuMaterial::CloseCinematic() const {
	for (int i = 0; i < numStages; i++) {
		// Once the inner loop has cleared the sharers, later turns of the outer loop see null
		// there, so each cinematic is deleted once.
		kuCinematic* cinematic = stages[i].texture.cinematic;
		if (cinematic == nullptr) {
			continue;
		}
		// the coverage copy holds the same video: clear every stage that shares it
		for (int j = i; j < numStages; j++) {
			if (stages[j].texture.cinematic == cinematic) {
				stages[j].texture.cinematic = nullptr;
			}
		}
		delete cinematic;
	}
}

void kuMaterial::SetGui(const kuStr& name) const {
	gui = uiManager->FindGui(name.c_str(), true, false, true);
}

bool kuMaterial::CheckSurfaceParm(const kuToken& token) {
	for (int i = 0; i < numInfoParms; i++) {
		if (token.Icmp(infoParms[i].name) != 0) {
			continue;
		}
		// A surface type is a number, so the old one must go before the new one is merged in.
		// Otherwise "metal" (1) followed by "wood" (4) would give 5, which is "cardboard".
		if ((infoParms[i].surfaceFlags & SURF_TYPE_MASK) != 0) {
			surfaceFlags &= ~SURF_TYPE_MASK;
		}
		surfaceFlags |= infoParms[i].surfaceFlags;
		contentFlags |= infoParms[i].contents;
		// Runs after the contents are added and touches only the solid bit. A later "solid" in the
		// text sets it again.
		if (infoParms[i].clearSolid) {
			contentFlags &= ~CONTENTS_SOLID;
		}
		return true;
	}
	return false;
}

// A missing token marks the material as defaulted, which is what ends the parse loops. Callers may
// therefore go on to their return without handling the failure themselves.
bool kuMaterial::MatchToken(kuLexer& src, const char* match) {
	if (!src.ExpectTokenString(match)) {
		flags |= MATFLAG_DEFAULTED;
		return false;
	}
	return true;
}

// ---- expressions ----

int kuMaterial::GetExpressionConstant(float f) {
	// Constants are shared by value: "color 1, 1, 0.5, 1" needs only two registers, one for 1 and
	// one for 0.5. Temporaries are left out of the search because their stored 0 is only a start
	// value that an op will overwrite.
	materialParseState_t& ps = *parseState;
	for (int i = EXP_REG_NUM_PREDEFINED; i < ps.numRegisters; i++) {
		if (!ps.isTemporary[i] && ps.values[i] == f) {
			return i;
		}
	}
	// The 0 returned here is a valid register number but not a real result; the flag makes Parse
	// drop everything built from it.
	if (ps.numRegisters == MAX_EXPRESSION_REGISTERS) {
		common->Warning("GetExpressionConstant: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
		flags |= MATFLAG_DEFAULTED;
		return 0;
	}
	ps.values[ps.numRegisters] = f;
	ps.isTemporary[ps.numRegisters] = false;
	return ps.numRegisters++;
}

// Every op result gets a new register, never a shared one. Marking it temporary keeps EmitOp from
// folding its start value as if it were a constant.
int kuMaterial::GetExpressionTemporary() {
	materialParseState_t& ps = *parseState;
	if (ps.numRegisters == MAX_EXPRESSION_REGISTERS) {
		common->Warning("GetExpressionTemporary: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
		flags |= MATFLAG_DEFAULTED;
		return 0;
	}
	ps.isTemporary[ps.numRegisters] = true;
	ps.values[ps.numRegisters] = 0;
	return ps.numRegisters++;
}

// Hands out the next slot of the fixed op list. The list is filled in evaluation order, so an op
// must be requested only after the ops that compute its operands.
expOp_t* kuMaterial::GetExpressionOp() {
	materialParseState_t& ps = *parseState;
	if (ps.numOps == MAX_EXPRESSION_OPS) {
		common->Warning("GetExpressionOp: material '%s' hit MAX_EXPRESSION_OPS", GetName());
		flags |= MATFLAG_DEFAULTED;
		return nullptr;
	}
	return &ps.ops[ps.numOps++];
}

// Takes operand registers and returns the register that holds the result, adding an op only when
// the result cannot be had at once. For a table op, a is the table's declaration index instead of
// a register.
int kuMaterial::EmitOp(int a, int b, expOpType_t opType) {
	const materialParseState_t& ps = *parseState;
	const bool aConst = !ps.isTemporary[a], bConst = !ps.isTemporary[b];
	// Additions fold: "2 + 3" becomes the constant 5, and "time + 0" is simply the register of
	// time. This keeps texture matrices, which are full of zeroes and ones, from filling the op
	// list.
	if (opType == OP_TYPE_ADD) {
		if (aConst && ps.values[a] == 0) {
			return b;
		}
		if (bConst && ps.values[b] == 0) {
			return a;
		}
		if (aConst && bConst) {
			return GetExpressionConstant(ps.values[a] + ps.values[b]);
		}
	}
	// A constant factor of 1 returns the other operand, and a constant 0 returns the zero register
	// even if the other operand varies. Only add and multiply are folded; "1 - 0.5" remains an op.
	if (opType == OP_TYPE_MULTIPLY) {
		if (aConst && ps.values[a] == 1) {
			return b;
		}
		if (aConst && ps.values[a] == 0) {
			return a;
		}
		if (bConst && ps.values[b] == 1) {
			return a;
		}
		if (bConst && ps.values[b] == 0) {
			return b;
		}
		if (aConst && bConst) {
			return GetExpressionConstant(ps.values[a] * ps.values[b]);
		}
	}
	expOp_t* op = GetExpressionOp();
	if (op == nullptr) {
		return 0;  // the list is full: nothing is added
	}
	op->opType = opType;
	op->a = a;
	op->b = b;
	op->c = GetExpressionTemporary();
	return op->c;
}

int kuMaterial::ParseEmitOp(kuLexer& src, int a, expOpType_t opType, int priority) {
	// a chain of one priority recurses once per operator
	if (parseState->chain >= MAX_EXPRESSION_CHAIN) {
		src.Warning("expression chain longer than %i in material '%s'", MAX_EXPRESSION_CHAIN, GetName());
		flags |= MATFLAG_DEFAULTED;
		return 0;
	}
	// Reading the right side at the same priority makes operators of one level group from the
	// right: "10 - 4 - 3" is 10 - (4 - 3) = 9, and "8 / 4 / 2" is 8 / (4 / 2) = 4. The counter
	// goes up for each operator waiting for its right side and back down afterwards.
	parseState->chain++;
	const int b = ParseExpressionPriority(src, priority);
	parseState->chain--;
	return EmitOp(a, b, opType);
}

// Reads one operand: a bracketed expression, a named input, a number or a table lookup such as
// "name[ expression ]". Names of inputs are tested before tables, so a table called "time" could
// not be reached.
int kuMaterial::ParseTerm(kuLexer& src) {
	kuToken token;
	src.ReadToken(&token);
	if (token == "(") {
		// Brackets and table indices share this counter, which bounds the recursion however the
		// two are mixed.
		if (parseState->nesting >= MAX_EXPRESSION_NESTING) {
			src.Warning("expression nested deeper than %i in material '%s'", MAX_EXPRESSION_NESTING, GetName());
			flags |= MATFLAG_DEFAULTED;
			return 0;
		}
		parseState->nesting++;
		const int a = ParseExpression(src);
		parseState->nesting--;
		MatchToken(src, ")");
		return a;
	}
	if (token.Icmp("time") == 0) {
		// The value changes from one evaluation to the next, so the material must not be given
		// precomputed registers; parms, globals and sound do the same below.
		parseState->allConstant = false;
		return EXP_REG_TIME;
	}
	static const char* const parmNames[MAX_ENTITY_SHADER_PARMS] = {
	    "parm0", "parm1", "parm2", "parm3", "parm4", "parm5", "parm6", "parm7", "parm8", "parm9", "parm10", "parm11"};
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		if (token.Icmp(parmNames[i]) == 0) {
			parseState->allConstant = false;
			return EXP_REG_PARM0 + i;
		}
	}
	static const char* const globalNames[MAX_GLOBAL_SHADER_PARMS] = {"global0", "global1", "global2", "global3",
	                                                                 "global4", "global5", "global6", "global7"};
	for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) {
		if (token.Icmp(globalNames[i]) == 0) {
			parseState->allConstant = false;
			return EXP_REG_GLOBAL0 + i;
		}
	}
	if (token.Icmp("fragmentPrograms") == 0) {
		// accepted for old texts; stands for parm0
		return EXP_REG_PARM0;
	}
	if (token.Icmp("sound") == 0) {
		parseState->allConstant = false;
		// A sound op uses neither operand, so both are given as 0; the evaluator takes the value
		// from the cvar or the emitter.
		return EmitOp(0, 0, OP_TYPE_SOUND);
	}
	// Minus as a sign is accepted only before a number. "-time" is refused, while "0 - time" works
	// because there the minus is an operator.
	if (token == "-") {
		src.ReadToken(&token);
		if (token.type == TOKEN_NUMBER || token == ".") {
			return GetExpressionConstant(-token.FloatValue());
		}
		src.Warning("Bad negative number '%s'", token.c_str());
		flags |= MATFLAG_DEFAULTED;
		return 0;
	}
	if (token.type == TOKEN_NUMBER || token == ".") {
		return GetExpressionConstant(token.FloatValue());
	}
	// Any other word has to name a declared table. The lookup itself does not clear allConstant,
	// so a table with a constant index can still be evaluated once in advance.
	const kuDecl* table = token.Length() > 0 ? declManager->FindType(DECL_TABLE, token.c_str(), false) : nullptr;
	if (table == nullptr) {
		src.Warning("Bad term '%s'", token.c_str());
		flags |= MATFLAG_DEFAULTED;
		return 0;
	}
	if (parseState->nesting >= MAX_EXPRESSION_NESTING) {
		src.Warning("expression nested deeper than %i in material '%s'", MAX_EXPRESSION_NESTING, GetName());
		flags |= MATFLAG_DEFAULTED;
		return 0;
	}
	MatchToken(src, "[");
	parseState->nesting++;
	const int b = ParseExpression(src);
	parseState->nesting--;
	MatchToken(src, "]");
	return EmitOp(table->Index(), b, OP_TYPE_TABLE);
}

// Each level first reads an operand from the tighter level below, then looks for one of its own
// operators. In "2 * 3 + 4", level 1 makes 6 and puts "+" back, and level 2 picks it up to make
// 10.
int kuMaterial::ParseExpressionPriority(kuLexer& src, int priority) {
	if (priority == 0) {
		return ParseTerm(src);
	}
	const int a = ParseExpressionPriority(src, priority - 1);
	// After a failure the remaining text is not looked at; each level returns at once, so no
	// further tokens are taken for operators.
	if (TestFlag(MATFLAG_DEFAULTED)) {
		return 0;
	}
	kuToken token;
	if (!src.ReadToken(&token)) {
		return a;
	}
	// A lower priority number binds tighter. "&&" and "||" share level 4, so neither goes before
	// the other.
	static const struct {
		int priority;
		const char* text;
		expOpType_t op;
	} operators[] = {
	    {1, "*", OP_TYPE_MULTIPLY}, {1, "/", OP_TYPE_DIVIDE}, {1, "%", OP_TYPE_MOD}, {2, "+", OP_TYPE_ADD},
	    {2, "-", OP_TYPE_SUBTRACT}, {3, ">", OP_TYPE_GT},     {3, ">=", OP_TYPE_GE}, {3, "<", OP_TYPE_LT},
	    {3, "<=", OP_TYPE_LE},      {3, "==", OP_TYPE_EQ},    {3, "!=", OP_TYPE_NE}, {4, "&&", OP_TYPE_AND},
	    {4, "||", OP_TYPE_OR},
	};
	for (const auto& o : operators) {
		if (o.priority == priority && token == o.text) {
			return ParseEmitOp(src, a, o.op, priority);
		}
	}
	// The token belongs to a looser level or to the caller, for example the "," between two
	// colours or the closing bracket, so it must be put back.
	src.UnreadToken(&token);
	return a;
}

int kuMaterial::ParseExpression(kuLexer& src) {
	// Level 4 is the loosest, so starting there covers every operator.
	return ParseExpressionPriority(src, 4);
}

void kuMaterial::EvaluateRegisters(float* registers, const float entityParms[MAX_ENTITY_SHADER_PARMS],
                                   const float globalParms[MAX_GLOBAL_SHADER_PARMS], float floatTime,
                                   kuSoundEmitter* soundEmitter) const {
	// A material that was not parsed has no registers, and the caller's array is left untouched.
	// Otherwise the array must hold numRegisters floats.
	if (numRegisters < EXP_REG_NUM_PREDEFINED) {
		return;
	}
	// Stored constants go in first, then the inputs fill the predefined registers. Temporaries
	// receive their stored 0 and are overwritten by their ops.
	for (int i = EXP_REG_NUM_PREDEFINED; i < numRegisters; i++) {
		registers[i] = registerValues[i];
	}
	registers[EXP_REG_TIME] = floatTime;
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		registers[EXP_REG_PARM0 + i] = entityParms[i];
	}
	for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) {
		registers[EXP_REG_GLOBAL0 + i] = globalParms[i];
	}
	// One pass in list order is enough, since each op was added after the ops that produce its
	// operands.
	for (int i = 0; i < numOps; i++) {
		const expOp_t& op = ops[i];
		const float a = registers[op.a], b = registers[op.b];
		float& c = registers[op.c];
		switch (op.opType) {
			case OP_TYPE_ADD:
				c = a + b;
				break;
			case OP_TYPE_SUBTRACT:
				c = a - b;
				break;
			case OP_TYPE_MULTIPLY:
				c = a * b;
				break;
			case OP_TYPE_DIVIDE:
				c = a / b;
				break;
			case OP_TYPE_MOD:
				c = SafeMod(a, b);
				break;
			case OP_TYPE_TABLE: {
				const kuDeclTable* table =
				    static_cast<const kuDeclTable*>(declManager->DeclByIndex(DECL_TABLE, op.a, true));
				c = table != nullptr ? table->TableLookup(b) : 0;
				break;
			}
			case OP_TYPE_GT:
				// Comparisons and logic write 1 or 0, so they can be used as factors: "(time > 2)
				// * 0.5" is 0 up to two seconds and 0.5 afterwards.
				c = a > b;
				break;
			case OP_TYPE_GE:
				c = a >= b;
				break;
			case OP_TYPE_LT:
				c = a < b;
				break;
			case OP_TYPE_LE:
				c = a <= b;
				break;
			case OP_TYPE_EQ:
				c = a == b;
				break;
			case OP_TYPE_NE:
				c = a != b;
				break;
			case OP_TYPE_AND:
				// Any value other than 0 counts as true here, negative ones included.
				c = a != 0 && b != 0;
				break;
			case OP_TYPE_OR:
				c = a != 0 || b != 0;
				break;
			case OP_TYPE_SOUND:
				if (r_forceSoundOpAmplitude.GetFloat() > 0) {
					c = r_forceSoundOpAmplitude.GetFloat();
				} else {
					// Without an emitter the amplitude is 0, as if it were silent.
					c = soundEmitter != nullptr ? soundEmitter->CurrentAmplitude() : 0;
				}
				break;
			default:
				common->FatalError("R_EvaluateExpression: bad opcode");
		}
	}
}

// Evaluates the program once with time 0 and all parms 0 and keeps the result. It relies on
// numRegisters, ops and registerValues being in place already, since EvaluateRegisters reads them.
// If evaluatedConstants stays null, the registers have to be evaluated at run time.
void kuMaterial::CheckForConstantRegisters() {
	if (!parseState->allConstant || !r_useConstantMaterials.GetBool() || numRegisters == 0) {
		return;
	}
	evaluatedConstants = static_cast<float*>(MaterialAlloc(numRegisters * sizeof(float), true));
	const float shaderParms[MAX_ENTITY_SHADER_PARMS] = {};
	const float globalParms[MAX_GLOBAL_SHADER_PARMS] = {};
	EvaluateRegisters(evaluatedConstants, shaderParms, globalParms, 0, nullptr);
}

// ---- stages ----

void kuMaterial::ClearStage(shaderStage_t* ss) {
	ss->stateBits = 0;
	// The condition and all colour components default to the constant 1, so an untouched stage is
	// drawn in full white. They all share one register, because equal constants are found again.
	ss->ifRegister = GetExpressionConstant(1);
	for (int& reg : ss->colorRegisters) {
		reg = GetExpressionConstant(1);
	}
}

// An unknown name marks the material as defaulted; the returned 0 equals GL_ONE in the source
// table.
uint64_t kuMaterial::NameToSrcBlendMode(const kuStr& name) {
	for (const blendName_t& b : srcBlends) {
		if (name.Icmp(b.name) == 0) {
			return b.bits;
		}
	}
	common->Warning("unknown blend mode '%s' in material '%s'", name.c_str(), GetName());
	flags |= MATFLAG_DEFAULTED;
	return 0;
}

// The fallback 8 is GL_ONE in the destination table, where 0 would mean GL_ZERO.
uint64_t kuMaterial::NameToDstBlendMode(const kuStr& name) {
	for (const blendName_t& b : dstBlends) {
		if (name.Icmp(b.name) == 0) {
			return b.bits;
		}
	}
	common->Warning("unknown blend mode '%s' in material '%s'", name.c_str(), GetName());
	flags |= MATFLAG_DEFAULTED;
	return 8;
}

// Accepts a short name, a lighting kind or a pair of GL names with a comma. The short names are
// pairs from the tables: "blend" is GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA, "add" is GL_ONE with
// GL_ONE, "filter" is GL_DST_COLOR with GL_ZERO. State bits are assigned, not merged, so mask
// words belong after the blend line.
void kuMaterial::ParseBlend(kuLexer& src, shaderStage_t* stage) {
	kuToken token;
	if (!src.ReadToken(&token)) {
		return;
	}
	if (token.Icmp("blend") == 0) {
		stage->stateBits = 4 | 40;
	} else if (token.Icmp("add") == 0) {
		stage->stateBits = 0 | 8;
	} else if (token.Icmp("filter") == 0 || token.Icmp("modulate") == 0) {
		stage->stateBits = 2 | 0;
	} else if (token.Icmp("none") == 0) {
		stage->stateBits = 1 | 8;
	} else if (token.Icmp("bumpmap") == 0) {
		// The three lighting kinds leave the state bits alone and only tell which part of the
		// lighting the stage supplies.
		stage->lighting = LIGHTING_BUMP;
	} else if (token.Icmp("diffusemap") == 0) {
		stage->lighting = LIGHTING_DIFFUSE;
	} else if (token.Icmp("specularmap") == 0) {
		stage->lighting = LIGHTING_SPECULAR;
	} else {
		const uint64_t srcBits = NameToSrcBlendMode(token);
		MatchToken(src, ",");
		if (!src.ReadToken(&token)) {
			return;
		}
		stage->stateBits = srcBits | NameToDstBlendMode(token);
	}
}

// The parameter index of vertexParm, vertexParm2 and fragmentMap; -1 when bad.
static int ParseParmIndex(kuLexer& src, int limit) {
	kuToken token;
	src.ReadTokenOnLine(&token);
	const int index = token.type == TOKEN_NUMBER ? token.IntValue() : 0;
	if (!kuStr::IsNumeric(token.c_str()) || index < 0 || index >= limit) {
		return -1;
	}
	return index;
}

// Components left out are filled in by how many were given: "vertexParm 0 time" puts time in all
// four, "vertexParm 0 time, 2" gives (time, 2, 0, 1), and three values get 1 as the fourth.
void kuMaterial::ParseVertexParm(kuLexer& src, newShaderStage_t* newStage) {
	const int parm = ParseParmIndex(src, MAX_VERTEX_PARMS);
	if (parm < 0) {
		common->Warning("bad vertexParm number\n");
		flags |= MATFLAG_DEFAULTED;
		return;
	}
	if (parm >= newStage->numVertexParms) {
		newStage->numVertexParms = parm + 1;
	}
	int* v = newStage->vertexParms[parm];
	v[0] = ParseExpression(src);
	kuToken token;
	src.ReadTokenOnLine(&token);
	if (token != ",") {
		v[1] = v[2] = v[3] = v[0];
		return;
	}
	v[1] = ParseExpression(src);
	src.ReadTokenOnLine(&token);
	if (token != ",") {
		v[2] = GetExpressionConstant(0);
		v[3] = GetExpressionConstant(1);
		return;
	}
	v[2] = ParseExpression(src);
	src.ReadTokenOnLine(&token);
	if (token != ",") {
		v[3] = GetExpressionConstant(1);
		return;
	}
	v[3] = ParseExpression(src);
}

// Unlike vertexParm, this form has no defaults: all four components are required, and a missing
// comma marks the material as defaulted.
void kuMaterial::ParseVertexParm2(kuLexer& src, newShaderStage_t* newStage) {
	const int parm = ParseParmIndex(src, MAX_VERTEX_PARMS);
	if (parm < 0) {
		common->Warning("bad vertexParm number\n");
		flags |= MATFLAG_DEFAULTED;
		return;
	}
	if (parm >= newStage->numVertexParms) {
		newStage->numVertexParms = parm + 1;
	}
	int* v = newStage->vertexParms[parm];
	v[0] = ParseExpression(src);
	for (int i = 1; i < 4 && MatchToken(src, ","); i++) {
		v[i] = ParseExpression(src);
	}
}

// Reads a unit number, option words and then an image program. The options must come first,
// because the first word that is not an option is taken as the start of the program.
void kuMaterial::ParseFragmentMap(kuLexer& src, newShaderStage_t* newStage) {
	const int unit = ParseParmIndex(src, MAX_FRAGMENT_IMAGES);
	if (unit < 0) {
		common->Warning("bad fragmentMap number\n");
		flags |= MATFLAG_DEFAULTED;
		return;
	}
	// Unit 1 is loaded as a normal map whatever shader the stage uses; the other units get the
	// default usage.
	const textureUsage_t usage = unit == 1 ? TD_BUMP : TD_DEFAULT;
	cubeFiles_t cubeMap = CF_2D;
	textureFilter_t filter = TF_DEFAULT;
	textureRepeat_t repeat = TR_REPEAT;
	kuToken token;
	while (src.ReadTokenOnLine(&token)) {
		if (token.Icmp("cubeMap") == 0) {
			cubeMap = CF_NATIVE;
		} else if (token.Icmp("cameraCubeMap") == 0) {
			cubeMap = CF_CAMERA;
		} else if (token.Icmp("nearest") == 0) {
			filter = TF_NEAREST;
		} else if (token.Icmp("linear") == 0) {
			filter = TF_LINEAR;
		} else if (token.Icmp("clamp") == 0) {
			repeat = TR_CLAMP;
		} else if (token.Icmp("noclamp") == 0) {
			repeat = TR_REPEAT;
		} else if (token.Icmp("zeroclamp") == 0) {
			repeat = TR_CLAMP_TO_ZERO;
		} else if (token.Icmp("alphazeroclamp") == 0) {
			repeat = TR_CLAMP_TO_ZERO_ALPHA;
		} else if (token.Icmp("forceHighQuality") == 0 || token.Icmp("highquality") == 0 ||
		           token.Icmp("uncompressed") == 0 || token.Icmp("nopicmip") == 0) {
		} else {
			// Put back so that R_ParsePastImageProgram sees the whole program, including its first
			// word.
			src.UnreadToken(&token);
			break;
		}
	}
	const kuStr program = R_ParsePastImageProgram(src);
	kuImage* image = globalImages->ImageFromFile(program.c_str(), filter, repeat, usage, cubeMap);
	newStage->fragmentMaps[unit] = image != nullptr ? image : globalImages->defaultImage;
	if (unit >= newStage->numFragmentMaps) {
		newStage->numFragmentMaps = unit + 1;
	}
}

// Combines a new 2 x 3 transform with the stage's current one as old times new, with an implied
// third row of 0 0 1. The new one therefore acts on the coordinates first: "scale 2, 2" and then
// "scroll 0.25, 0" gives 2s + 0.5, while the other order gives 2s + 0.25. The entries are register
// numbers, so the products are emitted as ops or folded.
void kuMaterial::MultiplyTextureMatrix(textureStage_t* ts, int registers[2][3]) {
	if (!ts->matrixSet) {
		memcpy(ts->matrix, registers, sizeof(ts->matrix));
		ts->matrixSet = true;
		return;
	}
	int(&m)[2][3] = ts->matrix;
	// Built in a separate array because each row needs the old entries of m until all three of its
	// columns are done.
	int n[2][3];
	for (int row = 0; row < 2; row++) {
		n[row][0] = EmitOp(EmitOp(m[row][0], registers[0][0], OP_TYPE_MULTIPLY),
		                   EmitOp(m[row][1], registers[1][0], OP_TYPE_MULTIPLY), OP_TYPE_ADD);
		n[row][1] = EmitOp(EmitOp(m[row][0], registers[0][1], OP_TYPE_MULTIPLY),
		                   EmitOp(m[row][1], registers[1][1], OP_TYPE_MULTIPLY), OP_TYPE_ADD);
		n[row][2] = EmitOp(EmitOp(EmitOp(m[row][0], registers[0][2], OP_TYPE_MULTIPLY),
		                          EmitOp(m[row][1], registers[1][2], OP_TYPE_MULTIPLY), OP_TYPE_ADD),
		                   m[row][2], OP_TYPE_ADD);
	}
	memcpy(ts->matrix, n, sizeof(n));
}

// Reads one stage up to its closing brace; the opening brace was consumed by the caller or is
// absent in generated text. The stage is built in the scratch slot at numStages and counted only
// when finished, so a stage that fails is never seen by later steps.
void kuMaterial::ParseStage(kuLexer& src, textureRepeat_t defaultRepeat) {
	materialParseState_t& ps = *parseState;
	if (numStages >= MAX_SHADER_STAGES) {
		common->Warning("material '%s' exceeded %i stages", GetName(), MAX_SHADER_STAGES);
		flags |= MATFLAG_DEFAULTED;
		return;
	}
	shaderStage_t* ss = &ps.stages[numStages];
	textureStage_t* ts = &ss->texture;
	ClearStage(ss);
	if (TestFlag(MATFLAG_DEFAULTED)) {
		return;
	}
	// The image is only named during the loop and requested after it, because filter, clamp and
	// blend words that affect the request may follow the map line.
	char imageName[256] = "";
	cubeFiles_t cubeMap = CF_2D;
	textureFilter_t filter = TF_DEFAULT;
	textureRepeat_t repeat = defaultRepeat;
	newShaderStage_t newStage = {};
	newStage.glslProgram = -1;
	// an owned video stays owned if the stage is cut short
	std::unique_ptr<kuCinematic> cinematic;
	kuToken token;

	while (!TestFlag(MATFLAG_DEFAULTED)) {
		if (!src.ExpectAnyToken(&token)) {
			flags |= MATFLAG_DEFAULTED;
			return;
		}
		if (token == "}") {
			break;
		}
		if (token.Icmp("name") == 0) {
			src.SkipRestOfLine();
		} else if (token.Icmp("blend") == 0) {
			ParseBlend(src, ss);
		} else if (token.Icmp("map") == 0) {
			snprintf(imageName, sizeof(imageName), "%s", R_ParsePastImageProgram(src));
		} else if (token.Icmp("remoteRenderMap") == 0 || token.Icmp("mirrorRenderMap") == 0 ||
		           token.Icmp("xrayRenderMap") == 0) {
			ts->dynamicImage = token.Icmp("remoteRenderMap") == 0   ? DYNAMIC_REMOTE_RENDER
			                   : token.Icmp("mirrorRenderMap") == 0 ? DYNAMIC_MIRROR_RENDER
			                                                        : DYNAMIC_XRAY_RENDER;
			// Mirror and x-ray views are mapped by screen position; a remote view keeps the texgen
			// the stage has.
			if (ts->dynamicImage != DYNAMIC_REMOTE_RENDER) {
				ts->texgen = TG_SCREEN;
			}
			ts->width = src.ParseInt();
			ts->height = src.ParseInt();
		} else if (token.Icmp("screen") == 0) {
			ts->texgen = TG_SCREEN;
		} else if (token.Icmp("screen2") == 0) {
			ts->texgen = TG_SCREEN2;
		} else if (token.Icmp("glassWarp") == 0) {
			ts->texgen = TG_GLASSWARP;
		} else if (token.Icmp("videomap") == 0) {
			bool loop = false;
			if (!src.ReadToken(&token)) {
				common->Warning("missing parameter for 'videoMap' keyword in material '%s'", GetName());
				continue;
			}
			if (token.Icmp("loop") == 0) {
				loop = true;
				if (!src.ReadToken(&token)) {
					common->Warning("missing parameter for 'videoMap' keyword in material '%s'", GetName());
					continue;
				}
			}
			// A second video or sound map in the same stage replaces the first, which the smart
			// pointer then deletes.
			cinematic.reset(kuCinematic::Alloc());
			cinematic->InitFromFile(token.c_str(), loop);
		} else if (token.Icmp("soundmap") == 0) {
			if (!src.ReadToken(&token)) {
				common->Warning("missing parameter for 'soundmap' keyword in material '%s'", GetName());
				continue;
			}
			cinematic.reset(new kuSndWindow);
			cinematic->InitFromFile(token.c_str(), false);
		} else if (token.Icmp("cubeMap") == 0 || token.Icmp("cameraCubeMap") == 0) {
			cubeMap = token.Icmp("cubeMap") == 0 ? CF_NATIVE : CF_CAMERA;
			snprintf(imageName, sizeof(imageName), "%s", R_ParsePastImageProgram(src));
		} else if (token.Icmp("ignoreAlphaTest") == 0) {
			ss->ignoreAlphaTest = true;
		} else if (token.Icmp("nearest") == 0) {
			filter = TF_NEAREST;
		} else if (token.Icmp("linear") == 0) {
			filter = TF_LINEAR;
		} else if (token.Icmp("clamp") == 0) {
			repeat = TR_CLAMP;
		} else if (token.Icmp("noclamp") == 0) {
			repeat = TR_REPEAT;
		} else if (token.Icmp("zeroclamp") == 0) {
			repeat = TR_CLAMP_TO_ZERO;
		} else if (token.Icmp("alphazeroclamp") == 0) {
			repeat = TR_CLAMP_TO_ZERO_ALPHA;
		} else if (token.Icmp("forceHighQuality") == 0 || token.Icmp("highquality") == 0 ||
		           token.Icmp("uncompressed") == 0 || token.Icmp("nopicmip") == 0) {
		} else if (token.Icmp("vertexColor") == 0) {
			ss->vertexColor = VERTEX_COLOR_MODULATE;
		} else if (token.Icmp("inverseVertexColor") == 0) {
			ss->vertexColor = VERTEX_COLOR_INVERSE_MODULATE;
		} else if (token.Icmp("privatePolygonOffset") == 0) {
			// Without a number on the line the offset is 1.
			ss->privatePolygonOffset = src.ReadTokenOnLine(&token) ? token.FloatValue() : 1;
		} else if (token.Icmp("texGen") == 0) {
			src.ExpectAnyToken(&token);
			if (token.Icmp("normal") == 0) {
				ts->texgen = TG_DIFFUSE_CUBE;
			} else if (token.Icmp("reflect") == 0) {
				ts->texgen = TG_REFLECT_CUBE;
			} else if (token.Icmp("skybox") == 0) {
				ts->texgen = TG_SKYBOX_CUBE;
			} else if (token.Icmp("wobbleSky") == 0) {
				ts->texgen = TG_WOBBLESKY_CUBE;
				// These registers sit in the material and not in the stage, so one set serves all
				// its stages.
				for (int i = 0; i < 3; i++) {
					wobbleSkyRegisters[i] = ParseExpression(src);
				}
			} else {
				common->Warning("bad texGen '%s' in material %s", token.c_str(), GetName());
				flags |= MATFLAG_DEFAULTED;
			}
		} else if (token.Icmp("scroll") == 0 || token.Icmp("translate") == 0 || token.Icmp("scale") == 0 ||
		           token.Icmp("centerScale") == 0 || token.Icmp("shear") == 0) {
			// Each word fills a 2 x 3 matrix of registers, which is then combined with the stage's
			// earlier transforms.
			const bool scroll = token.Icmp("scroll") == 0 || token.Icmp("translate") == 0;
			const bool scale = token.Icmp("scale") == 0, center = token.Icmp("centerScale") == 0;
			const int a = ParseExpression(src);
			MatchToken(src, ",");
			const int b = ParseExpression(src);
			const int zero = GetExpressionConstant(0), one = GetExpressionConstant(1);
			int m[2][3];
			if (scroll) {
				m[0][0] = one, m[0][1] = zero, m[0][2] = a;
				m[1][0] = zero, m[1][1] = one, m[1][2] = b;
			} else if (scale) {
				m[0][0] = a, m[0][1] = zero, m[0][2] = zero;
				m[1][0] = zero, m[1][1] = b, m[1][2] = zero;
			} else if (center) {
				// Scales about the middle of the texture with the offset 0.5 - 0.5a. With a = 2
				// the offset is -0.5, and the coordinate 0.5 maps to 2 * 0.5 - 0.5 = 0.5.
				const int half = GetExpressionConstant(0.5f);
				m[0][0] = a, m[0][1] = zero;
				m[0][2] = EmitOp(half, EmitOp(half, a, OP_TYPE_MULTIPLY), OP_TYPE_SUBTRACT);
				m[1][0] = zero, m[1][1] = b;
				m[1][2] = EmitOp(half, EmitOp(half, b, OP_TYPE_MULTIPLY), OP_TYPE_SUBTRACT);
			} else {
				// The offset -0.5a keeps the middle line in place: with a = 0.2, s moves by 0 at t
				// = 0.5 and by 0.1 at t = 1.
				const int minusHalf = GetExpressionConstant(-0.5f);
				m[0][0] = one, m[0][1] = a, m[0][2] = EmitOp(minusHalf, a, OP_TYPE_MULTIPLY);
				m[1][0] = b, m[1][1] = one, m[1][2] = EmitOp(minusHalf, b, OP_TYPE_MULTIPLY);
			}
			MultiplyTextureMatrix(ts, m);
		} else if (token.Icmp("rotate") == 0) {
			const int a = ParseExpression(src);
			// Rotation is computed by lookups in two declared tables, so a material that rotates
			// cannot be parsed unless both are defined.
			const kuDecl* sinTable = declManager->FindType(DECL_TABLE, "sinTable", false);
			if (sinTable == nullptr) {
				common->Warning("no sinTable for rotate defined");
				flags |= MATFLAG_DEFAULTED;
				return;
			}
			const kuDecl* cosTable = declManager->FindType(DECL_TABLE, "cosTable", false);
			if (cosTable == nullptr) {
				common->Warning("no cosTable for rotate defined");
				flags |= MATFLAG_DEFAULTED;
				return;
			}
			const int s = EmitOp(sinTable->Index(), a, OP_TYPE_TABLE);
			const int c = EmitOp(cosTable->Index(), a, OP_TYPE_TABLE);
			const int half = GetExpressionConstant(0.5f), zero = GetExpressionConstant(0);
			const int halfC = EmitOp(half, c, OP_TYPE_MULTIPLY), halfS = EmitOp(half, s, OP_TYPE_MULTIPLY);
			int m[2][3];
			m[0][0] = c;
			// There is no negate op, so -s is emitted as 0 - s.
			m[0][1] = EmitOp(zero, s, OP_TYPE_SUBTRACT);
			// The two offsets turn the texture about its middle. With c = 0 and s = 1 they are 0.5
			// - 0 + 0.5 = 1 and 0.5 - (0.5 + 0) = 0, so (0.5, 0.5) maps to (1 - 0.5, 0.5), which
			// is itself.
			m[0][2] = EmitOp(EmitOp(half, halfC, OP_TYPE_SUBTRACT), halfS, OP_TYPE_ADD);
			m[1][0] = s;
			m[1][1] = c;
			m[1][2] = EmitOp(half, EmitOp(halfS, halfC, OP_TYPE_ADD), OP_TYPE_SUBTRACT);
			MultiplyTextureMatrix(ts, m);
		} else if (token.Icmp("maskRed") == 0) {
			ss->stateBits |= 0x80;
		} else if (token.Icmp("maskGreen") == 0) {
			ss->stateBits |= 0x100;
		} else if (token.Icmp("maskBlue") == 0) {
			ss->stateBits |= 0x200;
		} else if (token.Icmp("maskAlpha") == 0) {
			ss->stateBits |= 0x400;
		} else if (token.Icmp("maskColor") == 0) {
			// The red, green and blue masks together: 0x80 | 0x100 | 0x200.
			ss->stateBits |= 0x380;
		} else if (token.Icmp("maskDepth") == 0) {
			ss->stateBits |= STATE_DEPTHMASK;
		} else if (token.Icmp("alphaTest") == 0) {
			ss->alphaTested = true;
			ss->alphaTestRegister = ParseExpression(src);
			// Decides the coverage of the whole material, not just this stage, and replaces what
			// an earlier word chose.
			coverage = COVERAGE_ALPHA_TESTED;
		} else if (token.Icmp("colored") == 0) {
			for (int i = 0; i < 4; i++) {
				ss->colorRegisters[i] = EXP_REG_PARM0 + i;
			}
			// The registers are set directly without ParseTerm, which would otherwise have cleared
			// this. Without it the entity's colour would be frozen at the values of the
			// precomputed registers.
			ps.allConstant = false;
		} else if (token.Icmp("color") == 0) {
			ss->colorRegisters[0] = ParseExpression(src);
			// All four components are required: a missing comma marks the material as defaulted.
			for (int i = 1; i < 4 && MatchToken(src, ","); i++) {
				ss->colorRegisters[i] = ParseExpression(src);
			}
		} else if (token.Icmp("red") == 0) {
			ss->colorRegisters[0] = ParseExpression(src);
		} else if (token.Icmp("green") == 0) {
			ss->colorRegisters[1] = ParseExpression(src);
		} else if (token.Icmp("blue") == 0) {
			ss->colorRegisters[2] = ParseExpression(src);
		} else if (token.Icmp("alpha") == 0) {
			ss->colorRegisters[3] = ParseExpression(src);
		} else if (token.Icmp("rgb") == 0) {
			ss->colorRegisters[0] = ss->colorRegisters[1] = ss->colorRegisters[2] = ParseExpression(src);
		} else if (token.Icmp("rgba") == 0) {
			ss->colorRegisters[0] = ss->colorRegisters[1] = ss->colorRegisters[2] = ss->colorRegisters[3] =
			    ParseExpression(src);
		} else if (token.Icmp("if") == 0) {
			ss->ifRegister = ParseExpression(src);
		} else if (token.Icmp("program") == 0) {
			if (src.ReadTokenOnLine(&token)) {
				newStage.vertexProgram = renderProgManager.FindVertexShader(token.c_str());
				newStage.fragmentProgram = renderProgManager.FindFragmentShader(token.c_str());
			}
		} else if (token.Icmp("fragmentProgram") == 0) {
			if (src.ReadTokenOnLine(&token)) {
				newStage.fragmentProgram = renderProgManager.FindFragmentShader(token.c_str());
			}
		} else if (token.Icmp("vertexProgram") == 0) {
			if (src.ReadTokenOnLine(&token)) {
				newStage.vertexProgram = renderProgManager.FindVertexShader(token.c_str());
			}
		} else if (token.Icmp("vertexParm2") == 0) {
			ParseVertexParm2(src, &newStage);
		} else if (token.Icmp("vertexParm") == 0) {
			ParseVertexParm(src, &newStage);
		} else if (token.Icmp("fragmentMap") == 0) {
			ParseFragmentMap(src, &newStage);
		} else {
			common->Warning("unknown token '%s' in material '%s'", token.c_str(), GetName());
			flags |= MATFLAG_DEFAULTED;
			return;
		}
	}
	// The stage is not counted, and the video, if there is one, is deleted by its smart pointer.
	if (TestFlag(MATFLAG_DEFAULTED)) {
		return;
	}

	// the stage is finished: the material owns what it holds from here on
	if (newStage.vertexProgram != 0 || newStage.fragmentProgram != 0) {
		newStage.glslProgram =
		    renderProgManager.FindGLSLProgram(GetName(), newStage.vertexProgram, newStage.fragmentProgram);
		ss->programStage = static_cast<newShaderStage_t*>(MaterialAlloc(sizeof(newShaderStage_t), false));
		*ss->programStage = newStage;
	}
	// From here the stage is found by count: the holder in Parse frees the resources of the first
	// numStages scratch stages, so the pointer is handed over just before the count goes up.
	ts->cinematic = cinematic.release();
	numStages++;

	const textureUsage_t usage = UsageForLighting(ss->lighting);
	// An alpha-tested diffuse stage becomes two: the diffuse stage without the test, and a
	// coverage stage with the test and the same colour and matrix registers. The copy is made
	// before the test is switched off, and both point to the same cinematic and program record.
	if (ss->lighting == LIGHTING_DIFFUSE && ss->alphaTested) {
		if (numStages >= MAX_SHADER_STAGES) {
			// no slot is left for the coverage copy: the stage keeps its own test
			common->Warning("material '%s' has no room for the coverage copy of its last stage", GetName());
		} else {
			shaderStage_t* copy = &ps.stages[numStages++];
			*copy = *ss;
			ss->alphaTested = false;
			copy->lighting = LIGHTING_COVERAGE;
			if (imageName[0] != '\0') {
				// The same image is requested again with coverage usage, while the diffuse stage
				// requests it with its own usage below.
				copy->texture.image = globalImages->ImageFromFile(imageName, filter, repeat, TD_COVERAGE, cubeMap);
			} else if (copy->texture.cinematic == nullptr && copy->texture.dynamicImage == DYNAMIC_NONE &&
			           ss->programStage == nullptr) {
				common->Warning("material '%s' had stage with no image", GetName());
			}
			if (copy->texture.image == nullptr) {
				copy->texture.image = globalImages->defaultImage;
			}
		}
	}
	// A stage without a map line is complete only if it has a video, a dynamic image or a program;
	// otherwise it gets the default image and a warning, but the material remains valid.
	if (imageName[0] != '\0') {
		ts->image = globalImages->ImageFromFile(imageName, filter, repeat, usage, cubeMap);
		if (ts->image == nullptr) {
			ts->image = globalImages->defaultImage;
		}
	} else if (ts->cinematic == nullptr && ts->dynamicImage == DYNAMIC_NONE && ss->programStage == nullptr) {
		common->Warning("material '%s' had stage with no image", GetName());
		ts->image = globalImages->defaultImage;
	}
}

// ---- the material text ----

void kuMaterial::ParseStageText(const char* name, const char* text, textureRepeat_t defaultRepeat) {
	// The text must start after the opening brace and end with the closing one, because ParseStage
	// expects to be inside the stage already.
	kuLexer newSrc;
	newSrc.LoadMemory(text, static_cast<int>(strlen(text)), name, 1);
	newSrc.SetFlags(GENERATED_LEXER_FLAGS);
	ParseStage(newSrc, defaultRepeat);
}

// Takes a name from the table or a number. A word that is neither becomes 0 through atof, without
// a warning.
void kuMaterial::ParseSort(kuLexer& src) {
	kuToken token;
	if (!src.ReadTokenOnLine(&token)) {
		src.Warning("missing sort parameter");
		flags |= MATFLAG_DEFAULTED;
		return;
	}
	static const struct {
		const char* name;
		float sort;
	} sorts[] = {{"subview", SORT_SUBVIEW},
	             {"opaque", SORT_OPAQUE},
	             {"decal", SORT_DECAL},
	             {"far", SORT_FAR},
	             {"medium", SORT_MEDIUM},
	             {"close", SORT_CLOSE},
	             {"almostNearest", SORT_ALMOST_NEAREST},
	             {"nearest", SORT_NEAREST},
	             {"postProcess", SORT_POST_PROCESS},
	             {"portalSky", SORT_PORTAL_SKY}};
	for (const auto& s : sorts) {
		if (token.Icmp(s.name) == 0) {
			sort = s.sort;
			return;
		}
	}
	sort = static_cast<float>(atof(token.c_str()));
}

void kuMaterial::ParseStereoEye(kuLexer& src) {
	kuToken token;
	if (!src.ReadTokenOnLine(&token)) {
		src.Warning("missing eye parameter");
		flags |= MATFLAG_DEFAULTED;
		return;
	}
	// -1 is the left eye and 1 the right; any other word gives 0, the default.
	stereoEye = token.Icmp("left") == 0 ? -1 : token.Icmp("right") == 0 ? 1 : 0;
}

// The text gives two times and then two groups of four numbers, the start and end colours.
// "decalInfo 20 5" stores 20000 and 5000 milliseconds.
void kuMaterial::ParseDecalInfo(kuLexer& src) {
	// seconds from the text: times past the int range of milliseconds hold at its ends
	decalInfo.stayTime = kuMath::ClampedInt(src.ParseFloat() * 1000);
	decalInfo.fadeTime = kuMath::ClampedInt(src.ParseFloat() * 1000);
	float start[4] = {}, end[4] = {};
	src.Parse1DMatrix(4, start);
	src.Parse1DMatrix(4, end);
	memcpy(decalInfo.startColor, start, sizeof(start));
	memcpy(decalInfo.endColor, end, sizeof(end));
}

// Sets the deform kind and the registers it uses. Sprites, tubes and flares also become two-sided
// and cast no shadows; the other kinds leave both settings as they are.
void kuMaterial::ParseDeform(kuLexer& src) {
	kuToken token;
	if (!src.ExpectAnyToken(&token)) {
		return;
	}
	if (token.Icmp("sprite") == 0 || token.Icmp("tube") == 0) {
		deform = token.Icmp("sprite") == 0 ? DEFORM_SPRITE : DEFORM_TUBE;
		cull = CULL_TWO_SIDED;
		flags |= MATFLAG_NO_SHADOWS;
	} else if (token.Icmp("flare") == 0) {
		deform = DEFORM_FLARE;
		cull = CULL_TWO_SIDED;
		deformRegisters[0] = ParseExpression(src);
		flags |= MATFLAG_NO_SHADOWS;
	} else if (token.Icmp("expand") == 0) {
		deform = DEFORM_EXPAND;
		deformRegisters[0] = ParseExpression(src);
	} else if (token.Icmp("move") == 0) {
		deform = DEFORM_MOVE;
		deformRegisters[0] = ParseExpression(src);
	} else if (token.Icmp("turbulent") == 0) {
		deform = DEFORM_TURBULENT;
		if (!src.ExpectAnyToken(&token)) {
			src.Warning("deform particle missing particle name");
			flags |= MATFLAG_DEFAULTED;
			return;
		}
		// A turbulent deform takes a table and three expressions, while the particle forms take a
		// particle declaration and no registers.
		deformDecl = declManager->FindType(DECL_TABLE, token.c_str(), true);
		for (int i = 0; i < 3; i++) {
			deformRegisters[i] = ParseExpression(src);
		}
	} else if (token.Icmp("eyeBall") == 0) {
		deform = DEFORM_EYEBALL;
	} else if (token.Icmp("particle") == 0 || token.Icmp("particle2") == 0) {
		deform = token.Icmp("particle") == 0 ? DEFORM_PARTICLE : DEFORM_PARTICLE2;
		if (!src.ExpectAnyToken(&token)) {
			src.Warning("deform particle missing particle name");
			flags |= MATFLAG_DEFAULTED;
			return;
		}
		deformDecl = declManager->FindType(DECL_PARTICLE, token.c_str(), true);
	} else {
		src.Warning("Bad deform type '%s'", token.c_str());
		flags |= MATFLAG_DEFAULTED;
	}
}

// Completes a lit material so that it has a bump stage and something to light. A lone diffuse
// stage gets a flat bump map, a lone bump stage gets a white diffuse map, and a material with
// specular but no bump or diffuse gets only the flat bump map. Purely ambient materials are left
// alone.
void kuMaterial::AddImplicitStages(textureRepeat_t defaultRepeat) {
	if (numStages == 0) {
		return;
	}
	const shaderStage_t* ps = parseState->stages;
	bool hasBump = false, hasDiffuse = false, hasSpecular = false, hasReflection = false;
	for (int i = 0; i < numStages; i++) {
		hasBump |= ps[i].lighting == LIGHTING_BUMP;
		hasDiffuse |= ps[i].lighting == LIGHTING_DIFFUSE;
		hasSpecular |= ps[i].lighting == LIGHTING_SPECULAR;
		hasReflection |= ps[i].texture.texgen == TG_REFLECT_CUBE;
	}
	if (hasBump || hasDiffuse) {
		// One free slot is enough, because at most one stage is added: the white diffuse map is
		// needed only when a bump stage exists already.
		if (numStages >= MAX_SHADER_STAGES) {
			return;
		}
		if (!hasBump) {
			ParseStageText("bumpmap", "blend bumpmap\nmap _flat\n}\n", defaultRepeat);
		}
	} else {
		if (!hasSpecular || numStages >= MAX_SHADER_STAGES) {
			return;
		}
		ParseStageText("bumpmap", "blend bumpmap\nmap _flat\n}\n", defaultRepeat);
	}
	// A stage with reflection coordinates also counts as visible content, so a bump map used for
	// reflection gets no white diffuse map.
	if (!hasDiffuse && !hasSpecular && !hasReflection) {
		ParseStageText("diffusemap", "blend diffusemap\nmap _white\n}\n", defaultRepeat);
	}
}

// Orders the stages by lighting kind within each group that a bump stage starts, so layers are not
// mixed: bump, diffuse, specular, bump, diffuse is sorted as the ranges [0, 3) and [3, 5). When
// the stage at the start of a range is not a bump stage, the whole rest is sorted together.
void kuMaterial::SortInteractionStages() {
	shaderStage_t* ps = parseState->stages;
	for (int i = 0; i < numStages;) {
		int j = i + 1;
		if (ps[i].lighting == LIGHTING_BUMP) {
			while (j < numStages && ps[j].lighting != LIGHTING_BUMP) {
				j++;
			}
		} else {
			j = numStages;
		}
		// stable exchange sort of [i, j) by lighting kind
		for (bool swapped = true; swapped;) {
			swapped = false;
			for (int k = i; k + 1 < j; k++) {
				// Strictly greater, so stages of equal kind keep their order from the text; with
				// >= equal neighbours would be swapped forever.
				if (ps[k].lighting > ps[k + 1].lighting) {
					std::swap(ps[k], ps[k + 1]);
					swapped = true;
				}
			}
		}
		i = j;
	}
}

// Reads the words between the material's braces, the first of which Parse has skipped already. It
// fills the scratch state and the material's settings, and returns early with the flag set when
// the text cannot be used.
void kuMaterial::ParseMaterial(kuLexer& src) {
	materialParseState_t& ps = *parseState;
	ps.numOps = 0;
	ps.numRegisters = EXP_REG_NUM_PREDEFINED;
	for (int i = 0; i < EXP_REG_NUM_PREDEFINED; i++) {
		// Predefined registers are marked temporary because their values come from outside, so
		// EmitOp neither folds them nor treats them as constants.
		ps.isTemporary[i] = true;
	}
	numStages = 0;
	ps.allConstant = true;
	// Applies to stages that come after the clamp word in the text; stages already read keep the
	// mode they were given.
	textureRepeat_t defaultRepeat = TR_REPEAT;
	kuToken token;

	while (!TestFlag(MATFLAG_DEFAULTED)) {
		if (!src.ExpectAnyToken(&token)) {
			flags |= MATFLAG_DEFAULTED;
			return;
		}
		if (token == "}") {
			break;
		} else if (token.Icmp("qer_editorimage") == 0) {
			src.ReadTokenOnLine(&token);
			editorImageName = token.c_str();
			src.SkipRestOfLine();
		} else if (token.Icmp("description") == 0) {
			src.ReadTokenOnLine(&token);
			description = token.c_str();
		} else if (CheckSurfaceParm(token)) {
		} else if (token.Icmp("polygonOffset") == 0) {
			flags |= MATFLAG_POLYGON_OFFSET;
			// The word alone means an offset of 1, while something that is not a number gives 0.
			// The flag is set in each case and later affects the default sort.
			if (!src.ReadTokenOnLine(&token)) {
				polygonOffset = 1;
			} else {
				polygonOffset = token.type == TOKEN_NUMBER ? token.FloatValue() : 0;
			}
		} else if (token.Icmp("noShadows") == 0) {
			flags |= MATFLAG_NO_SHADOWS;
		} else if (token.Icmp("suppressInSubview") == 0) {
			suppressInSubview = true;
		} else if (token.Icmp("portalSky") == 0) {
			portalSky = true;
		} else if (token.Icmp("noSelfShadow") == 0) {
			flags |= MATFLAG_NO_SELF_SHADOW;
		} else if (token.Icmp("noPortalFog") == 0) {
			flags |= MATFLAG_NO_PORTAL_FOG;
		} else if (token.Icmp("forceShadows") == 0) {
			flags |= MATFLAG_FORCE_SHADOWS;
		} else if (token.Icmp("noOverlays") == 0) {
			overlaysAllowed = false;
		} else if (token.Icmp("forceOverlays") == 0) {
			// Only noted here, since Parse settles overlays after coverage is known and would
			// overwrite a value set now.
			ps.forceOverlays = true;
		} else if (token.Icmp("translucent") == 0) {
			coverage = COVERAGE_TRANSLUCENT;
		} else if (token.Icmp("zeroclamp") == 0 || token.Icmp("alphazeroclamp") == 0) {
			defaultRepeat = TR_CLAMP_TO_ZERO;
		} else if (token.Icmp("clamp") == 0) {
			defaultRepeat = TR_CLAMP;
		} else if (token.Icmp("forceOpaque") == 0) {
			coverage = COVERAGE_OPAQUE;
		} else if (token.Icmp("twoSided") == 0) {
			cull = CULL_TWO_SIDED;
			flags |= MATFLAG_NO_SHADOWS;
		} else if (token.Icmp("backSided") == 0) {
			cull = CULL_BACK_SIDED;
			flags |= MATFLAG_NO_SHADOWS;
		} else if (token.Icmp("fogLight") == 0) {
			fogLight = true;
		} else if (token.Icmp("blendLight") == 0) {
			blendLight = true;
		} else if (token.Icmp("ambientLight") == 0) {
			ambientLight = true;
		} else if (token.Icmp("mirror") == 0) {
			// Parse turns this sort value into the subview setting.
			sort = SORT_SUBVIEW;
			coverage = COVERAGE_OPAQUE;
		} else if (token.Icmp("noFog") == 0) {
			noFog = true;
		} else if (token.Icmp("unsmoothedTangents") == 0) {
			unsmoothedTangents = true;
		} else if (token.Icmp("lightFalloffImage") == 0) {
			const kuStr program = R_ParsePastImageProgram(src);
			lightFalloffImage = globalImages->ImageFromFile(program.c_str(), TF_DEFAULT, TR_CLAMP, TD_DEFAULT, CF_2D);
		} else if (token.Icmp("guisurf") == 0) {
			// The entity words pick one of three gui slots by number, and any other word is the
			// name of a gui to load.
			src.ReadTokenOnLine(&token);
			if (token.Icmp("entity") == 0) {
				entityGui = 1;
			} else if (token.Icmp("entity2") == 0) {
				entityGui = 2;
			} else if (token.Icmp("entity3") == 0) {
				entityGui = 3;
			} else {
				hasGui = true;
				gui = uiManager != nullptr ? uiManager->FindGui(token.c_str(), true, false, false) : nullptr;
			}
		} else if (token.Icmp("sort") == 0) {
			ParseSort(src);
		} else if (token.Icmp("stereoeye") == 0) {
			ParseStereoEye(src);
		} else if (token.Icmp("spectrum") == 0) {
			src.ReadTokenOnLine(&token);
			spectrum = atoi(token.c_str());
		} else if (token.Icmp("deform") == 0) {
			ParseDeform(src);
		} else if (token.Icmp("decalInfo") == 0) {
			ParseDecalInfo(src);
		} else if (token.Icmp("renderbump") == 0) {
			renderBump = "";
			kuToken word;
			// The rest of the line is joined with single spaces, whatever spacing the text had.
			while (src.ReadTokenOnLine(&word)) {
				if (renderBump.Length() > 0) {
					renderBump += " ";
				}
				renderBump += word.c_str();
			}
		} else if (token.Icmp("diffusemap") == 0 || token.Icmp("specularmap") == 0 || token.Icmp("bumpmap") == 0) {
			const char* kind = token.Icmp("diffusemap") == 0    ? "diffusemap"
			                   : token.Icmp("specularmap") == 0 ? "specularmap"
			                                                    : "bumpmap";
			const char* program = R_ParsePastImageProgram(src);
			char text[1024];
			// A short line is rewritten as a stage and parsed like any other: "bumpmap x" becomes
			// a stage with "blend bumpmap" and "map x". It therefore follows the same rules,
			// including the clamp mode set so far.
			snprintf(text, sizeof(text), "blend %s\nmap %s\n}\n", kind, program);
			ParseStageText(kind, text, defaultRepeat);
		} else if (token.Icmp("DECAL_MACRO") == 0) {
			surfaceFlags |= SURF_DISCRETE;
			contentFlags &= ~CONTENTS_SOLID;
			polygonOffset = 1;
			flags |= MATFLAG_POLYGON_OFFSET | MATFLAG_NO_SHADOWS;
			sort = SORT_DECAL;
		} else if (token == "{") {
			ParseStage(src, defaultRepeat);
		} else {
			common->Warning("unknown general material parameter '%s' in '%s'", token.c_str(), GetName());
			flags |= MATFLAG_DEFAULTED;
			return;
		}
	}
	if (TestFlag(MATFLAG_DEFAULTED)) {
		return;
	}

	// Implicit stages are appended at the end, so they must be added before the sort puts them in
	// their group.
	AddImplicitStages(TR_REPEAT);
	SortInteractionStages();
	const shaderStage_t* stage = ps.stages;
	// Only a material of ambient stages with plain vertex coordinates stays two-sided. With any
	// other stage it becomes front-sided and asks for separate back sides instead.
	if (cull == CULL_TWO_SIDED) {
		for (int i = 0; i < numStages; i++) {
			if (stage[i].lighting != LIGHTING_AMBIENT || stage[i].texture.texgen != TG_VERTEX_ST) {
				cull = CULL_FRONT_SIDED;
				createBackSides = true;
				break;
			}
		}
	}
	// Stages may share one texgen; a second, different one gives a warning, and the material is
	// still used.
	texgenKind_t firstTexgen = TG_VERTEX_ST;
	for (int i = 0; i < numStages; i++) {
		const texgenKind_t tg = stage[i].texture.texgen;
		if (tg == TG_VERTEX_ST) {
			continue;
		}
		if (firstTexgen == TG_VERTEX_ST) {
			firstTexgen = tg;
		} else if (tg != firstTexgen) {
			common->Warning("material '%s' has multiple stages with a texgen", GetName());
			break;
		}
	}
}

// Finds the one bump, one diffuse and optional specular image of a material simple enough to be
// drawn with them alone. The members are cleared first, so every early return leaves the fast path
// off.
void kuMaterial::SetFastPathImages() {
	fastPathBumpImage = fastPathDiffuseImage = fastPathSpecularImage = nullptr;
	if (evaluatedConstants == nullptr) {
		return;
	}
	kuImage* bump = nullptr;
	kuImage* diffuse = nullptr;
	kuImage* specular = nullptr;
	for (int i = 0; i < numStages; i++) {
		const shaderStage_t& s = stages[i];
		// A texture transform or vertex colours on any stage, ambient ones included, rule the fast
		// path out, since three images alone cannot express them.
		if (s.texture.matrixSet || s.vertexColor != VERTEX_COLOR_IGNORE) {
			return;
		}
		for (int reg : s.colorRegisters) {
			// Each colour component must be within 0.1 of white: 0.95 passes, 0.8 does not.
			if (std::fabs(evaluatedConstants[reg] - 1.0f) > 0.1f) {
				return;
			}
		}
		kuImage** slot = s.lighting == LIGHTING_BUMP       ? &bump
		                 : s.lighting == LIGHTING_DIFFUSE  ? &diffuse
		                 : s.lighting == LIGHTING_SPECULAR ? &specular
		                                                   : nullptr;
		if (slot == nullptr) {
			continue;
		}
		// A second stage of the same kind means more than one layer, which three images cannot
		// hold.
		if (*slot != nullptr) {
			return;
		}
		*slot = s.texture.image;
	}
	if (bump == nullptr || diffuse == nullptr) {
		return;
	}
	fastPathBumpImage = bump;
	fastPathDiffuseImage = diffuse;
	// A missing specular map becomes black, so a set bump image always comes with the two others.
	fastPathSpecularImage = specular != nullptr ? specular : globalImages->blackImage;
}

// Replaces the material with what the text describes and returns false if the default had to be
// used. The order matters: old data is freed, defaults are set, the text is read into scratch,
// settings are derived, and only then are the arrays copied.
bool kuMaterial::Parse(const char* text, const int textLength, bool) {
	FreeData();
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	// Skips the type and name in front of the body, so ParseMaterial starts inside the braces.
	src.SkipUntilString("{");

	const kuStr keptEditorImage = editorImageName;
	CommonInit();
	editorImageName = keptEditorImage;
	// zero-filled scratch, given back however the parse ends
	struct stateHolder_t {
		materialParseState_t* state;
		const int* parsedStages;  // null once the stages were handed to the material
		~stateHolder_t() {
			// Until the hand-over, cinematics and programs are reachable only through the scratch
			// stages. The count is read through a pointer, so stages added after the holder was
			// made are included.
			if (parsedStages != nullptr) {
				FreeStageResources(state->stages, *parsedStages);
			}
			Mem_Free16(state);
		}
	} holder = {static_cast<materialParseState_t*>(MaterialAlloc(sizeof(materialParseState_t), true)), &numStages};
	parseState = holder.state;
	materialParseState_t& ps = *parseState;

	ParseMaterial(src);

	if (editorImage == nullptr && cvarSystem->GetCVarInteger("fs_copyFiles") != 0) {
		GetEditorImage();
	}
	numAmbientStages = 0;
	for (int i = 0; i < numStages; i++) {
		numAmbientStages += ps.stages[i].lighting == LIGHTING_AMBIENT;
	}
	// A mirror or an explicit sort of "subview" makes a subview, and so does a stage that shows a
	// remote, mirror or x-ray view.
	subview = sort == float(SORT_SUBVIEW);
	for (int i = 0; i < numStages; i++) {
		subview |= ps.stages[i].texture.dynamicImage != DYNAMIC_NONE;
	}
	// Without a word in the text, no stages means translucent and any lighting stage means opaque.
	// A purely ambient material goes by its first stage: no blend or "GL_ONE, GL_ZERO" is opaque,
	// "add" and "filter" are translucent.
	if (coverage == COVERAGE_UNDECIDED) {
		if (numStages == 0) {
			coverage = COVERAGE_TRANSLUCENT;
		} else if (numAmbientStages < numStages) {
			coverage = COVERAGE_OPAQUE;
		} else {
			const uint64_t bits = ps.stages[0].stateBits;
			const uint64_t srcBits = bits & STATE_SRCBLEND_BITS;
			if ((bits & STATE_DSTBLEND_BITS) != 0 || srcBits == SRC_DST_COLOR || srcBits == SRC_ONE_MINUS_DST_COLOR ||
			    srcBits == SRC_DST_ALPHA || srcBits == SRC_ONE_MINUS_DST_ALPHA) {
				coverage = COVERAGE_TRANSLUCENT;
			} else {
				coverage = COVERAGE_OPAQUE;
			}
		}
	}
	const float undecided = SORT_UNDECIDED;
	if (coverage == COVERAGE_TRANSLUCENT) {
		editorAlpha = 0.5f;
		flags |= MATFLAG_NO_SHADOWS;
		// Only an undecided sort is filled in. A polygon offset places the material with the
		// decals, whether it is opaque or translucent.
		if (sort == undecided) {
			sort = TestFlag(MATFLAG_POLYGON_OFFSET) ? SORT_DECAL : SORT_MEDIUM;
		}
	} else {
		contentFlags |= CONTENTS_OPAQUE;
		editorAlpha = 1;
		if (sort == undecided) {
			sort = TestFlag(MATFLAG_POLYGON_OFFSET) ? SORT_DECAL : SORT_OPAQUE;
		}
	}
	// A stage that samples the current view needs the scene drawn first, so the material is moved
	// to post-process and made translucent, overriding the sort in the text. Only a portal sky
	// keeps its place.
	for (int i = 0; i < numStages; i++) {
		const shaderStage_t& s = ps.stages[i];
		const kuImage* current = globalImages->currentRenderImage;
		bool samplesView = current != nullptr && s.texture.image == current;
		if (s.programStage != nullptr) {
			for (int j = 0; j < s.programStage->numFragmentMaps; j++) {
				samplesView |= current != nullptr && s.programStage->fragmentMaps[j] == current;
			}
		}
		if (samplesView) {
			if (sort != float(SORT_PORTAL_SKY)) {
				sort = SORT_POST_PROCESS;
				coverage = COVERAGE_TRANSLUCENT;
			}
			break;
		}
	}
	// Needs the final sort and coverage, so it follows the step above. Every stage gets the depth
	// mask bit, and the depth-equal bits are added unless the material is translucent or the stage
	// ignores the alpha test. Post-process stages keep the bits their text gave them.
	if (sort != float(SORT_POST_PROCESS)) {
		for (int i = 0; i < numStages; i++) {
			shaderStage_t& s = ps.stages[i];
			s.stateBits |= coverage == COVERAGE_TRANSLUCENT || s.ignoreAlphaTest
			                   ? STATE_DEPTHMASK
			                   : STATE_DEPTHMASK | STATE_DEPTHFUNC_EQUAL;
		}
	}
	// forceOverlays wins over every rule below, and over noOverlays too. Otherwise overlays need
	// an opaque material that takes impacts and has a stage or a gui to show.
	if (ps.forceOverlays) {
		overlaysAllowed = true;
	} else if (coverage != COVERAGE_OPAQUE || (surfaceFlags & SURF_NOIMPACT) != 0 ||
	           (numStages == 0 && entityGui == 0 && !hasGui)) {
		overlaysAllowed = false;
	}

	if (numStages > 0) {
		stages = static_cast<shaderStage_t*>(MaterialAlloc(numStages * sizeof(shaderStage_t), false));
		// A plain copy moves the cinematic and program pointers along with the stages, so for a
		// moment scratch and material both hold them; clearing parsedStages below settles who
		// frees them.
		memcpy(static_cast<void*>(stages), ps.stages, numStages * sizeof(shaderStage_t));
	}
	// the material's stages own the cinematics and programs from here on
	holder.parsedStages = nullptr;
	numOps = ps.numOps;
	if (numOps > 0) {
		ops = static_cast<expOp_t*>(MaterialAlloc(numOps * sizeof(expOp_t), false));
		memcpy(ops, ps.ops, numOps * sizeof(expOp_t));
	}
	// Even a material without expressions has its predefined registers, so this array is never
	// empty after a parse.
	registerValues = static_cast<float*>(MaterialAlloc(ps.numRegisters * sizeof(float), false));
	memcpy(registerValues, ps.values, ps.numRegisters * sizeof(float));
	numRegisters = ps.numRegisters;
	// The constants come first because the fast path is chosen only from precomputed colours.
	CheckForConstantRegisters();
	SetFastPathImages();
	// The expression methods work through this pointer and are valid only during a parse; the
	// holder still has its own pointer to free the scratch block.
	parseState = nullptr;

	// Lexer errors that no parse method reported also make the material fall back to the default.
	if (src.HadError()) {
		flags |= MATFLAG_DEFAULTED;
	}
	if (TestFlag(MATFLAG_DEFAULTED)) {
		// the default definition replaces what could not be read
		MakeDefault();
		// Each parse starts with CommonInit, which zeroes the flags, so the mark is set again
		// after the default is in place and still tells that the text was not usable.
		flags |= MATFLAG_DEFAULTED;
		return false;
	}
	return true;
}
