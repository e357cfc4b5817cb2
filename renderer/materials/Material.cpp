#include "renderer/materials/Material.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/Common.h"
#include "kulib/Lexer.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageProgram.h"

static kuDeclTypeLink materialType("material", DECL_MATERIAL, kuDeclAllocator<kuMaterial>);

namespace {

// Render state words of the blend factors: source in bits 0-2, destination in bits 3-5.
struct blendName_t {
	const char* name;
	uint64_t bits;
};
const blendName_t srcBlends[] = {
    {"GL_ONE", 0},
    {"GL_ZERO", 1},
    {"GL_DST_COLOR", 2},
    {"GL_ONE_MINUS_DST_COLOR", 3},
    {"GL_SRC_ALPHA", 4},
    {"GL_ONE_MINUS_SRC_ALPHA", 5},
    {"GL_DST_ALPHA", 6},
    {"GL_ONE_MINUS_DST_ALPHA", 7},
    {"GL_SRC_ALPHA_SATURATE", 0},
};
const blendName_t dstBlends[] = {
    {"GL_ZERO", 0 << 3},      {"GL_ONE", 1 << 3},
    {"GL_SRC_COLOR", 2 << 3}, {"GL_ONE_MINUS_SRC_COLOR", 3 << 3},
    {"GL_SRC_ALPHA", 4 << 3}, {"GL_ONE_MINUS_SRC_ALPHA", 5 << 3},
    {"GL_DST_ALPHA", 6 << 3}, {"GL_ONE_MINUS_DST_ALPHA", 7 << 3},
};
const uint64_t STATE_BLEND_MASK = 0x3F;
const uint64_t STATE_BLEND_OPAQUE = 0;  // source ONE, destination ZERO
const uint64_t STATE_DEPTHMASK = 0x40;
const uint64_t STATE_COLORMASK = 0x380;
const uint64_t STATE_ALPHAMASK = 0x400;

uint64_t BlendBits(const blendName_t* table, size_t count, const kuToken& name, uint64_t fallback) {
	for (size_t i = 0; i < count; i++) {
		if (name.Icmp(table[i].name) == 0) {
			return table[i].bits;
		}
	}
	return fallback;
}

// What a stage's image is asked with, known only at the stage's end.
struct stageImage_t {
	kuStr name;
	textureFilter_t filter = TF_DEFAULT;
	textureRepeat_t repeat = TR_REPEAT;
};

}  // namespace

kuMaterial::~kuMaterial() {
	FreeData();
}

bool kuMaterial::SetDefaultText() {
	char text[2048];
	snprintf(text, sizeof(text),
	         "material %s // IMPLICITLY GENERATED\n{\n{\nblend blend\ncolored\nmap \"%s\"\nclamp\n}\n}\n", GetName(),
	         GetName());
	SetText(text);
	return true;
}

const char* kuMaterial::DefaultDefinition() const {
	return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_default\n\t}\n}";
}

void kuMaterial::FreeData() {
	delete[] stages;
	stages = nullptr;
	delete[] registerValues;
	registerValues = nullptr;
	delete[] constantRegisters;
	constantRegisters = nullptr;
	numStages = 0;
	numRegisters = 0;
	allConstant = true;
	sort = SORT_UNDECIDED;
	coverage = COVERAGE_UNDECIDED;
	cull = CULL_FRONT_SIDED;
	flags = 0;
	contentFlags = CONTENTS_SOLID;
	surfaceFlags = 0;
	createBackSides = false;
	polygonOffset = 0;
	entityGui = 0;
	hasGui = false;
	fogLight = blendLight = ambientLight = unsmoothedTangents = false;
}

const shaderStage_t* kuMaterial::GetStage(int index) const {
	if (kuNever(index < 0 || index >= numStages)) {
		return nullptr;
	}
	return &stages[index];
}

const char* kuMaterial::ImageName() const {
	if (numStages == 0 || stages[0].texture.image == nullptr) {
		return "_scratch";
	}
	return stages[0].texture.image->GetName();
}

int kuMaterial::GetImageWidth() const {
	return numStages > 0 && stages[0].texture.image != nullptr ? stages[0].texture.image->GetUploadWidth() : 0;
}

int kuMaterial::GetImageHeight() const {
	return numStages > 0 && stages[0].texture.image != nullptr ? stages[0].texture.image->GetUploadHeight() : 0;
}

void kuMaterial::ReloadImages(bool force) const {
	for (int i = 0; i < numStages; i++) {
		if (stages[i].texture.image != nullptr) {
			stages[i].texture.image->Reload(force);
		}
	}
}

void kuMaterial::EvaluateRegisters(float* registers, const float entityParms[MAX_ENTITY_SHADER_PARMS],
                                   const float globalParms[MAX_GLOBAL_SHADER_PARMS], float floatTime,
                                   kuSoundEmitter* soundEmitter) const {
	for (int i = 0; i < numRegisters; i++) {
		registers[i] = registerValues[i];
	}
	if (numRegisters < EXP_REG_NUM_PREDEFINED) {
		return;
	}
	registers[EXP_REG_TIME] = floatTime;
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		registers[EXP_REG_PARM0 + i] = entityParms[i];
	}
	for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) {
		registers[EXP_REG_GLOBAL0 + i] = globalParms[i];
	}
}

// Registers of the text being parsed; only used inside Parse.
static std::vector<float>* parseRegisters = nullptr;

int kuMaterial::ConstantRegister(float value) {
	std::vector<float>& regs = *parseRegisters;
	for (size_t i = EXP_REG_NUM_PREDEFINED; i < regs.size(); i++) {
		if (regs[i] == value) {
			return static_cast<int>(i);
		}
	}
	regs.push_back(value);
	return static_cast<int>(regs.size()) - 1;
}

// One term of an expression: a number, time, parmN or globalN, optionally in parentheses. Longer
// expressions are not understood yet: they count as 1, so the stage still draws.
int kuMaterial::ParseTerm(kuLexer& src) {
	kuToken token;
	if (!src.ReadTokenOnLine(&token)) {
		src.Warning("missing expression in material '%s'", GetName());
		return ConstantRegister(1);
	}
	if (token == "(") {
		const int reg = ParseTerm(src);
		if (!src.CheckTokenString(")")) {
			src.SkipRestOfLine();
			return ConstantRegister(1);
		}
		return reg;
	}
	if (token == "-") {
		if (src.ReadTokenOnLine(&token) && token.type == TOKEN_NUMBER) {
			return ConstantRegister(-token.FloatValue());
		}
		return ConstantRegister(1);
	}
	if (token.type == TOKEN_NUMBER) {
		return ConstantRegister(token.FloatValue());
	}
	if (token.Icmp("time") == 0) {
		allConstant = false;
		return EXP_REG_TIME;
	}
	char term[16];
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		snprintf(term, sizeof(term), "parm%d", i);
		if (token.Icmp(term) == 0) {
			allConstant = false;
			return EXP_REG_PARM0 + i;
		}
	}
	for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) {
		snprintf(term, sizeof(term), "global%d", i);
		if (token.Icmp(term) == 0) {
			allConstant = false;
			return EXP_REG_GLOBAL0 + i;
		}
	}
	src.SkipRestOfLine();
	return ConstantRegister(1);
}

void kuMaterial::ParseStage(kuLexer& src, shaderStage_t& stage) {
	const int one = ConstantRegister(1);
	stage.ifRegister = one;
	for (int& reg : stage.colorRegisters) {
		reg = one;
	}
	stageImage_t image;
	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("blend") == 0) {
			if (!src.ReadToken(&token)) {
				break;
			}
			if (token.Icmp("blend") == 0) {
				stage.stateBits = 4 | (5 << 3);
			} else if (token.Icmp("add") == 0) {
				stage.stateBits = 0 | (1 << 3);
			} else if (token.Icmp("filter") == 0 || token.Icmp("modulate") == 0) {
				stage.stateBits = 2 | (0 << 3);
			} else if (token.Icmp("none") == 0) {
				stage.stateBits = 1 | (1 << 3);
			} else if (token.Icmp("bumpmap") == 0) {
				stage.lighting = LIGHTING_BUMP;
			} else if (token.Icmp("diffusemap") == 0) {
				stage.lighting = LIGHTING_DIFFUSE;
			} else if (token.Icmp("specularmap") == 0) {
				stage.lighting = LIGHTING_SPECULAR;
			} else {
				const uint64_t src_ = BlendBits(srcBlends, std::size(srcBlends), token, 0);
				if (!src.ExpectTokenString(",")) {
					flags |= MATFLAG_DEFAULTED;
					continue;
				}
				if (src.ReadToken(&token)) {
					stage.stateBits = src_ | BlendBits(dstBlends, std::size(dstBlends), token, 0);
				}
			}
		} else if (token.Icmp("map") == 0) {
			image.name = R_ParsePastImageProgram(src);
		} else if (token.Icmp("clamp") == 0) {
			image.repeat = TR_CLAMP;
		} else if (token.Icmp("zeroclamp") == 0) {
			image.repeat = TR_CLAMP_TO_ZERO;
		} else if (token.Icmp("alphazeroclamp") == 0) {
			image.repeat = TR_CLAMP_TO_ZERO_ALPHA;
		} else if (token.Icmp("nearest") == 0) {
			image.filter = TF_NEAREST;
		} else if (token.Icmp("linear") == 0) {
			image.filter = TF_LINEAR;
		} else if (token.Icmp("colored") == 0) {
			for (int i = 0; i < 4; i++) {
				stage.colorRegisters[i] = EXP_REG_PARM0 + i;
			}
			allConstant = false;
		} else if (token.Icmp("color") == 0) {
			for (int i = 0; i < 4; i++) {
				if (i > 0 && !src.ExpectTokenString(",")) {
					flags |= MATFLAG_DEFAULTED;
					break;
				}
				stage.colorRegisters[i] = ParseTerm(src);
			}
		} else if (token.Icmp("rgb") == 0 || token.Icmp("rgba") == 0) {
			const int reg = ParseTerm(src);
			for (int i = 0; i < (token.Icmp("rgb") == 0 ? 3 : 4); i++) {
				stage.colorRegisters[i] = reg;
			}
		} else if (token.Icmp("red") == 0 || token.Icmp("green") == 0 || token.Icmp("blue") == 0 ||
		           token.Icmp("alpha") == 0) {
			const int channel = token.Icmp("red") == 0     ? 0
			                    : token.Icmp("green") == 0 ? 1
			                    : token.Icmp("blue") == 0  ? 2
			                                               : 3;
			stage.colorRegisters[channel] = ParseTerm(src);
		} else if (token.Icmp("vertexColor") == 0) {
			stage.vertexColor = VERTEX_COLOR_MODULATE;
		} else if (token.Icmp("inverseVertexColor") == 0) {
			stage.vertexColor = VERTEX_COLOR_INVERSE_MODULATE;
		} else if (token.Icmp("alphaTest") == 0) {
			stage.alphaTested = true;
			stage.alphaTestRegister = ParseTerm(src);
		} else if (token.Icmp("if") == 0) {
			stage.ifRegister = ParseTerm(src);
		} else if (token.Icmp("maskColor") == 0) {
			stage.stateBits |= STATE_COLORMASK;
		} else if (token.Icmp("maskAlpha") == 0) {
			stage.stateBits |= STATE_ALPHAMASK;
		} else if (token.Icmp("maskDepth") == 0) {
			stage.stateBits |= STATE_DEPTHMASK;
		} else if (token.Icmp("privatePolygonOffset") == 0) {
			kuToken value;
			stage.privatePolygonOffset = src.ReadTokenOnLine(&value) ? value.FloatValue() : 1;
		} else if (token == "{") {
			src.SkipBracedSection(false);
		}
		// other stage keywords belong to the full material system and are passed over
	}
	const textureUsage_t usage = stage.lighting == LIGHTING_BUMP       ? TD_BUMP
	                             : stage.lighting == LIGHTING_DIFFUSE  ? TD_DIFFUSE
	                             : stage.lighting == LIGHTING_SPECULAR ? TD_SPECULAR
	                                                                   : TD_DEFAULT;
	if (image.name.Length() > 0) {
		stage.texture.image = globalImages->ImageFromFile(image.name.c_str(), image.filter, image.repeat, usage);
	}
}

bool kuMaterial::Parse(const char* text, const int textLength, bool allowBinary) {
	FreeData();
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	std::vector<float> regs(EXP_REG_NUM_PREDEFINED, 0.0f);
	std::vector<shaderStage_t> parsed;
	parseRegisters = &regs;
	struct restore_t {
		~restore_t() { parseRegisters = nullptr; }
	} restore;

	// content keywords replace the default solid; "nonsolid" alone leaves nothing
	static const struct {
		const char* name;
		int flag;
	} contentNames[] = {{"solid", CONTENTS_SOLID},
	                    {"water", CONTENTS_WATER},
	                    {"playerclip", CONTENTS_PLAYERCLIP},
	                    {"monsterclip", CONTENTS_MONSTERCLIP},
	                    {"moveableclip", CONTENTS_MOVEABLECLIP},
	                    {"ikclip", CONTENTS_IKCLIP},
	                    {"blood", CONTENTS_BLOOD},
	                    {"trigger", CONTENTS_TRIGGER},
	                    {"aassolid", CONTENTS_AAS_SOLID},
	                    {"aasobstacle", CONTENTS_AAS_OBSTACLE},
	                    {"flashlight_trigger", CONTENTS_FLASHLIGHT_TRIGGER},
	                    {"areaportal", CONTENTS_AREAPORTAL},
	                    {"qer_nocarve", CONTENTS_NOCSG},
	                    {"nonsolid", 0}};
	bool namedContents = false;

	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		bool isContent = false;
		for (const auto& c : contentNames) {
			if (token.Icmp(c.name) == 0) {
				contentFlags = (namedContents ? contentFlags : 0) | c.flag;
				namedContents = isContent = true;
			}
		}
		if (isContent) {
			continue;
		}
		if (token.Icmp("collision") == 0) {
			surfaceFlags |= SURF_COLLISION;
		} else if (token == "{") {
			if (parsed.size() >= MAX_SHADER_STAGES) {
				src.Warning("material '%s' exceeded %i stages", GetName(), MAX_SHADER_STAGES);
				flags |= MATFLAG_DEFAULTED;
				break;
			}
			parsed.emplace_back();
			ParseStage(src, parsed.back());
		} else if (token.Icmp("guisurf") == 0) {
			if (src.ReadToken(&token)) {
				if (token.Icmp("entity") == 0 || token.Icmp("entity2") == 0 || token.Icmp("entity3") == 0) {
					entityGui = token.Length() == 6 ? 1 : token[6] - '0';
				} else {
					hasGui = true;
				}
			}
		} else if (token.Icmp("sort") == 0) {
			static const struct {
				const char* name;
				float sort;
			} sorts[] = {{"subview", SORT_SUBVIEW},
			             {"opaque", SORT_OPAQUE},
			             {"portalSky", SORT_PORTAL_SKY},
			             {"decal", SORT_DECAL},
			             {"far", SORT_FAR},
			             {"medium", SORT_MEDIUM},
			             {"close", SORT_CLOSE},
			             {"almostNearest", SORT_ALMOST_NEAREST},
			             {"nearest", SORT_NEAREST},
			             {"postProcess", SORT_POST_PROCESS}};
			if (src.ReadTokenOnLine(&token)) {
				sort = token.FloatValue();
				for (const auto& s : sorts) {
					if (token.Icmp(s.name) == 0) {
						sort = s.sort;
					}
				}
			}
		} else if (token.Icmp("translucent") == 0) {
			coverage = COVERAGE_TRANSLUCENT;
		} else if (token.Icmp("forceOpaque") == 0) {
			coverage = COVERAGE_OPAQUE;
		} else if (token.Icmp("fogLight") == 0) {
			fogLight = true;
		} else if (token.Icmp("blendLight") == 0) {
			blendLight = true;
		} else if (token.Icmp("ambientLight") == 0) {
			ambientLight = true;
		} else if (token.Icmp("unsmoothedTangents") == 0) {
			unsmoothedTangents = true;
		} else if (token.Icmp("twoSided") == 0) {
			cull = CULL_TWO_SIDED;
		} else if (token.Icmp("backSided") == 0) {
			cull = CULL_BACK_SIDED;
		} else if (token.Icmp("polygonOffset") == 0) {
			flags |= MATFLAG_POLYGON_OFFSET;
			polygonOffset = src.ReadTokenOnLine(&token) ? token.FloatValue() : 1;
		} else if (token.Icmp("description") == 0 || token.Icmp("qer_editorimage") == 0) {
			src.ReadTokenOnLine(&token);
		}
	}

	// coverage and sort from the stages when the text did not say
	if (coverage == COVERAGE_UNDECIDED) {
		coverage = COVERAGE_OPAQUE;
		for (const shaderStage_t& stage : parsed) {
			if (stage.alphaTested) {
				coverage = COVERAGE_ALPHA_TESTED;
			}
		}
		if (!parsed.empty() && (parsed[0].stateBits & STATE_BLEND_MASK) != STATE_BLEND_OPAQUE) {
			coverage = COVERAGE_TRANSLUCENT;
		}
	}
	if (sort == static_cast<float>(SORT_UNDECIDED)) {
		sort = coverage == COVERAGE_TRANSLUCENT ? SORT_MEDIUM : SORT_OPAQUE;
	}
	if (coverage == COVERAGE_TRANSLUCENT) {
		for (shaderStage_t& stage : parsed) {
			stage.stateBits |= STATE_DEPTHMASK;
		}
	}

	numStages = static_cast<int>(parsed.size());
	if (numStages > 0) {
		stages = new shaderStage_t[numStages];
		std::copy(parsed.begin(), parsed.end(), stages);
	}
	numRegisters = static_cast<int>(regs.size());
	registerValues = new float[numRegisters];
	std::copy(regs.begin(), regs.end(), registerValues);
	if (allConstant) {
		constantRegisters = new float[numRegisters];
		std::copy(regs.begin(), regs.end(), constantRegisters);
	}
	if (src.HadError()) {
		flags |= MATFLAG_DEFAULTED;
	}
	if (flags & MATFLAG_DEFAULTED) {
		// the default definition replaces what could not be read
		MakeDefault();
		flags |= MATFLAG_DEFAULTED;
		return false;
	}
	return true;
}
