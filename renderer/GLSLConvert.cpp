// Program sources to GLSL: the dead-code stripper and the token-wise converter.

#include "renderer/GLSLConvert.h"

#include <cstring>

#include "kulib/Lexer.h"
#include "kulib/Parser.h"
#include "kulib/containers/List.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"

kuCVar r_skipStripDeadCode("r_skipStripDeadCode", "0", CVAR_BOOL | CVAR_STATIC, "Skip stripping dead code");

// clang-format off
const attribInfo_t attribsPC[] = {
	{"float4", "position", "POSITION", "in_Position", 0, AT_VS_IN},
	{"float2", "texcoord", "TEXCOORD0", "in_TexCoord", 8, AT_VS_IN},
	{"float4", "normal", "NORMAL", "in_Normal", 2, AT_VS_IN},
	{"float4", "tangent", "TANGENT", "in_Tangent", 9, AT_VS_IN},
	{"float4", "color", "COLOR0", "in_Color", 3, AT_VS_IN},
	{"float4", "color2", "COLOR1", "in_Color2", 4, AT_VS_IN},

	{"float4", "position", "POSITION", "gl_Position", 0, AT_VS_OUT | AT_VS_OUT_RESERVED},
	{"float", "clip0", "CLP0", "gl_ClipDistance[0]", 0, AT_VS_OUT},
	{"float", "clip1", "CLP1", "gl_ClipDistance[1]", 0, AT_VS_OUT},
	{"float", "clip2", "CLP2", "gl_ClipDistance[2]", 0, AT_VS_OUT},
	{"float", "clip3", "CLP3", "gl_ClipDistance[3]", 0, AT_VS_OUT},
	{"float", "clip4", "CLP4", "gl_ClipDistance[4]", 0, AT_VS_OUT},
	{"float", "clip5", "CLP5", "gl_ClipDistance[5]", 0, AT_VS_OUT},

	{"float4", "position", "WPOS", "gl_FragCoord", 0, AT_PS_IN | AT_PS_IN_RESERVED},
	{"half4", "hposition", "WPOS", "gl_FragCoord", 0, AT_PS_IN | AT_PS_IN_RESERVED},
	{"float", "facing", "FACE", "gl_FrontFacing", 0, AT_PS_IN | AT_PS_IN_RESERVED},

	{"float4", "color", "COLOR", "fo_FragColor", 0, AT_PS_OUT},
	{"half4", "hcolor", "COLOR", "fo_FragColor", 0, AT_PS_OUT},
	{"float4", "color0", "COLOR0", "fo_FragColor", 0, AT_PS_OUT},
	{"float4", "color1", "COLOR1", "fo_FragColor", 1, AT_PS_OUT},
	{"float4", "color2", "COLOR2", "fo_FragColor", 2, AT_PS_OUT},
	{"float4", "color3", "COLOR3", "fo_FragColor", 3, AT_PS_OUT},
	{"float", "depth", "DEPTH", "gl_FragDepth", 4, AT_PS_OUT | AT_PS_OUT_RESERVED},

	{"float4", "color", "COLOR", "vofi_Color", 0, AT_VS_OUT},
	{"float4", "color0", "COLOR0", "vofi_Color", 0, AT_VS_OUT},
	{"float4", "color1", "COLOR1", "vofi_SecondaryColor", 0, AT_VS_OUT},

	{"float4", "color", "COLOR", "vofi_Color", 0, AT_PS_IN},
	{"float4", "color0", "COLOR0", "vofi_Color", 0, AT_PS_IN},
	{"float4", "color1", "COLOR1", "vofi_SecondaryColor", 0, AT_PS_IN},

	{"half4", "hcolor", "COLOR", "vofi_Color", 0, AT_PS_IN},
	{"half4", "hcolor0", "COLOR0", "vofi_Color", 0, AT_PS_IN},
	{"half4", "hcolor1", "COLOR1", "vofi_SecondaryColor", 0, AT_PS_IN},

	{"float4", "texcoord0", "TEXCOORD0_centroid", "vofi_TexCoord0", 0, AT_PS_IN},
	{"float4", "texcoord1", "TEXCOORD1_centroid", "vofi_TexCoord1", 0, AT_PS_IN},
	{"float4", "texcoord2", "TEXCOORD2_centroid", "vofi_TexCoord2", 0, AT_PS_IN},
	{"float4", "texcoord3", "TEXCOORD3_centroid", "vofi_TexCoord3", 0, AT_PS_IN},
	{"float4", "texcoord4", "TEXCOORD4_centroid", "vofi_TexCoord4", 0, AT_PS_IN},
	{"float4", "texcoord5", "TEXCOORD5_centroid", "vofi_TexCoord5", 0, AT_PS_IN},
	{"float4", "texcoord6", "TEXCOORD6_centroid", "vofi_TexCoord6", 0, AT_PS_IN},
	{"float4", "texcoord7", "TEXCOORD7_centroid", "vofi_TexCoord7", 0, AT_PS_IN},
	{"float4", "texcoord8", "TEXCOORD8_centroid", "vofi_TexCoord8", 0, AT_PS_IN},
	{"float4", "texcoord9", "TEXCOORD9_centroid", "vofi_TexCoord9", 0, AT_PS_IN},

	{"float4", "texcoord0", "TEXCOORD0", "vofi_TexCoord0", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord1", "TEXCOORD1", "vofi_TexCoord1", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord2", "TEXCOORD2", "vofi_TexCoord2", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord3", "TEXCOORD3", "vofi_TexCoord3", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord4", "TEXCOORD4", "vofi_TexCoord4", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord5", "TEXCOORD5", "vofi_TexCoord5", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord6", "TEXCOORD6", "vofi_TexCoord6", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord7", "TEXCOORD7", "vofi_TexCoord7", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord8", "TEXCOORD8", "vofi_TexCoord8", 0, AT_VS_OUT | AT_PS_IN},
	{"float4", "texcoord9", "TEXCOORD9", "vofi_TexCoord9", 0, AT_VS_OUT | AT_PS_IN},

	{"half4", "htexcoord0", "TEXCOORD0", "vofi_TexCoord0", 0, AT_PS_IN},
	{"half4", "htexcoord1", "TEXCOORD1", "vofi_TexCoord1", 0, AT_PS_IN},
	{"half4", "htexcoord2", "TEXCOORD2", "vofi_TexCoord2", 0, AT_PS_IN},
	{"half4", "htexcoord3", "TEXCOORD3", "vofi_TexCoord3", 0, AT_PS_IN},
	{"half4", "htexcoord4", "TEXCOORD4", "vofi_TexCoord4", 0, AT_PS_IN},
	{"half4", "htexcoord5", "TEXCOORD5", "vofi_TexCoord5", 0, AT_PS_IN},
	{"half4", "htexcoord6", "TEXCOORD6", "vofi_TexCoord6", 0, AT_PS_IN},
	{"half4", "htexcoord7", "TEXCOORD7", "vofi_TexCoord7", 0, AT_PS_IN},
	{"half4", "htexcoord8", "TEXCOORD8", "vofi_TexCoord8", 0, AT_PS_IN},
	{"half4", "htexcoord9", "TEXCOORD9", "vofi_TexCoord9", 0, AT_PS_IN},

	{"float", "fog", "FOG", "gl_FogFragCoord", 0, AT_VS_OUT},
	{"float4", "fog", "FOG", "gl_FogFragCoord", 0, AT_PS_IN},
};
// clang-format on
const int numAttribsPC = sizeof(attribsPC) / sizeof(attribsPC[0]);

namespace {

const char* const prefixes[] = {
    "static",          "const",           "uniform",           "struct",      "sampler",
    "sampler1D",       "sampler2D",       "sampler3D",         "samplerCUBE", "sampler1DShadow",
    "sampler2DShadow", "sampler3DShadow", "samplerCubeShadow", "sampler2DMS"};
const char* const types[] = {"int", "float", "half", "fixed", "bool", "cint", "cfloat", "void"};
const char* const typePosts[] = {"1",   "2",   "3",   "4",   "1x1", "1x2", "1x3", "1x4", "2x1", "2x2",
                                 "2x3", "2x4", "3x1", "3x2", "3x3", "3x4", "4x1", "4x2", "4x3", "4x4"};

struct typeConversion_t {
	const char* typeCG;
	const char* typeGLSL;
};
const typeConversion_t typeConversion[] = {
    {"void", "void"},
    {"fixed", "float"},
    {"float", "float"},
    {"float2", "vec2"},
    {"float3", "vec3"},
    {"float4", "vec4"},
    {"half", "float"},
    {"half2", "vec2"},
    {"half3", "vec3"},
    {"half4", "vec4"},
    {"int", "int"},
    {"int2", "ivec2"},
    {"int3", "ivec3"},
    {"int4", "ivec4"},
    {"bool", "bool"},
    {"bool2", "bvec2"},
    {"bool3", "bvec3"},
    {"bool4", "bvec4"},
    {"float2x2", "mat2x2"},
    {"float2x3", "mat2x3"},
    {"float2x4", "mat2x4"},
    {"float3x2", "mat3x2"},
    {"float3x3", "mat3x3"},
    {"float3x4", "mat3x4"},
    {"float4x2", "mat4x2"},
    {"float4x3", "mat4x3"},
    {"float4x4", "mat4x4"},
    {"sampler1D", "sampler1D"},
    {"sampler2D", "sampler2D"},
    {"sampler3D", "sampler3D"},
    {"samplerCUBE", "samplerCube"},
    {"sampler1DShadow", "sampler1DShadow"},
    {"sampler2DShadow", "sampler2DShadow"},
    {"sampler3DShadow", "sampler3DShadow"},
    {"samplerCubeShadow", "samplerCubeShadow"},
    {"sampler2DMS", "sampler2DMS"},
};

const char* const builtinConversion[][2] = {
    {"frac", "fract"}, {"lerp", "mix"}, {"rsqrt", "inversesqrt"}, {"ddx", "dFdx"}, {"ddy", "dFdy"}};

const char* const vertexInsert_GLSL_ES_1_0 =
    "#version 100\n"
    "#define GLES2\n"
    "#define PC\n"
    "precision mediump float;\n"
    "\n"
    "float saturate( float v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec2 saturate( vec2 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec3 saturate( vec3 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec4 saturate( vec4 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "\n";

const char* const vertexInsert_GLSL_1_50 =
    "#version 150\n"
    "#define PC\n"
    "\n"
    "float saturate( float v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec2 saturate( vec2 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec3 saturate( vec3 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec4 saturate( vec4 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec4 tex2Dlod( sampler2D sampler, vec4 texcoord ) { return textureLod( sampler, texcoord.xy, texcoord.w ); }\n"
    "\n";

const char* const fragmentInsert_GLSL_ES_1_0 =
    "#version 100\n"
    "#define GLES2\n"
    "#define PC\n"
    "precision mediump float;\n"
    "\n"
    "void clip( float v ) { if ( v < 0.0 ) { discard; } }\n"
    "void clip( vec2 v ) { if ( any( lessThan( v, vec2( 0.0 ) ) ) ) { discard; } }\n"
    "void clip( vec3 v ) { if ( any( lessThan( v, vec3( 0.0 ) ) ) ) { discard; } }\n"
    "void clip( vec4 v ) { if ( any( lessThan( v, vec4( 0.0 ) ) ) ) { discard; } }\n"
    "\n"
    "float saturate( float v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec2 saturate( vec2 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec3 saturate( vec3 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec4 saturate( vec4 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "\n"
    "vec4 tex2D( sampler2D sampler, vec2 texcoord ) { return texture2D( sampler, texcoord.xy ); }\n"
    "\n"
    "vec4 texCUBE( samplerCube sampler, vec3 texcoord ) { return textureCube( sampler, texcoord.xyz ); }\n"
    "\n"
    "vec4 tex2Dproj( sampler2D sampler, vec3 texcoord ) { return texture2DProj( sampler, texcoord ); }\n"
    "\n";

const char* const fragmentInsert_GLSL_1_50 =
    "#version 150\n"
    "#define PC\n"
    "\n"
    "void clip( float v ) { if ( v < 0.0 ) { discard; } }\n"
    "void clip( vec2 v ) { if ( any( lessThan( v, vec2( 0.0 ) ) ) ) { discard; } }\n"
    "void clip( vec3 v ) { if ( any( lessThan( v, vec3( 0.0 ) ) ) ) { discard; } }\n"
    "void clip( vec4 v ) { if ( any( lessThan( v, vec4( 0.0 ) ) ) ) { discard; } }\n"
    "\n"
    "float saturate( float v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec2 saturate( vec2 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec3 saturate( vec3 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "vec4 saturate( vec4 v ) { return clamp( v, 0.0, 1.0 ); }\n"
    "\n"
    "vec4 tex2D( sampler2D sampler, vec2 texcoord ) { return texture( sampler, texcoord.xy ); }\n"
    "vec4 tex2D( sampler2DShadow sampler, vec3 texcoord ) { return vec4( texture( sampler, texcoord.xyz ) ); }\n"
    "\n"
    "vec4 tex2D( sampler2D sampler, vec2 texcoord, vec2 dx, vec2 dy ) { return textureGrad( sampler, texcoord.xy, "
    "dx, dy ); }\n"
    "vec4 tex2D( sampler2DShadow sampler, vec3 texcoord, vec2 dx, vec2 dy ) { return vec4( textureGrad( sampler, "
    "texcoord.xyz, dx, dy ) ); }\n"
    "\n"
    "vec4 texCUBE( samplerCube sampler, vec3 texcoord ) { return texture( sampler, texcoord.xyz ); }\n"
    "vec4 texCUBE( samplerCubeShadow sampler, vec4 texcoord ) { return vec4( texture( sampler, texcoord.xyzw ) ); }\n"
    "\n"
    "vec4 tex1Dproj( sampler1D sampler, vec2 texcoord ) { return textureProj( sampler, texcoord ); }\n"
    "vec4 tex2Dproj( sampler2D sampler, vec3 texcoord ) { return textureProj( sampler, texcoord ); }\n"
    "vec4 tex3Dproj( sampler3D sampler, vec4 texcoord ) { return textureProj( sampler, texcoord ); }\n"
    "\n"
    "vec4 tex1Dbias( sampler1D sampler, vec4 texcoord ) { return texture( sampler, texcoord.x, texcoord.w ); }\n"
    "vec4 tex2Dbias( sampler2D sampler, vec4 texcoord ) { return texture( sampler, texcoord.xy, texcoord.w ); }\n"
    "vec4 tex3Dbias( sampler3D sampler, vec4 texcoord ) { return texture( sampler, texcoord.xyz, texcoord.w ); }\n"
    "vec4 texCUBEbias( samplerCube sampler, vec4 texcoord ) { return texture( sampler, texcoord.xyz, texcoord.w ); }\n"
    "\n"
    "vec4 tex1Dlod( sampler1D sampler, vec4 texcoord ) { return textureLod( sampler, texcoord.x, texcoord.w ); }\n"
    "vec4 tex2Dlod( sampler2D sampler, vec4 texcoord ) { return textureLod( sampler, texcoord.xy, texcoord.w ); }\n"
    "vec4 tex3Dlod( sampler3D sampler, vec4 texcoord ) { return textureLod( sampler, texcoord.xyz, texcoord.w ); }\n"
    "vec4 texCUBElod( samplerCube sampler, vec4 texcoord ) { return textureLod( sampler, texcoord.xyz, texcoord.w "
    "); }\n"
    "\n";

bool IsESDialect() {
	return glConfig.driverKind >= 3 && glConfig.driverKind <= 5;
}

template <size_t N>
bool InList(const char* const (&list)[N], const char* word) {
	for (const char* w : list) {
		if (strcmp(w, word) == 0) {
			return true;
		}
	}
	return false;
}

// A base type word directly followed by a vector or matrix suffix (float4, half3x3).
bool IsTypeWithPost(const char* word) {
	for (const char* t : types) {
		const size_t n = strlen(t);
		if (strncmp(word, t, n) == 0 && InList(typePosts, word + n)) {
			return true;
		}
	}
	return false;
}

bool IsWordChar(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool HadWhiteSpace(const kuToken& token) {
	return token.linesCrossed > 0 || (token.whiteSpaceStart != nullptr && token.whiteSpaceEnd != nullptr &&
	                                  token.whiteSpaceEnd > token.whiteSpaceStart);
}

// A token as source text again: strings and literals get their quotes back.
kuStr TokenText(const kuToken& token) {
	if (token.type == TOKEN_STRING) {
		return kuStr("\"") + token + "\"";
	}
	if (token.type == TOKEN_LITERAL) {
		return kuStr("'") + token + "'";
	}
	return token;
}

// Appends with one blank when the source had white space, and also where two words would
// otherwise run together (macro expansions carry no white space of their own).
void AppendSpaced(kuStr& out, const kuToken& token) {
	const kuStr text = TokenText(token);
	const bool glue = out.Length() > 0 && text.Length() > 0 && IsWordChar(out[out.Length() - 1]) && IsWordChar(text[0]);
	if (HadWhiteSpace(token) || glue) {
		out += ' ';
	}
	out += text;
}

struct shaderBlock_t {
	kuStr prefix;
	kuStr name;
	kuStr postfix;
	bool used = false;
};

}  // namespace

kuStr StripDeadCode(const char* in, const char* name) {
	if (r_skipStripDeadCode.GetBool()) {
		return in;
	}

	kuParser src(LEXER_NOFATALERRORS);
	src.LoadMemory(in, (int)strlen(in), name);
	src.AddDefine("PC");
	if (glConfig.driverKind == 3 || glConfig.driverKind == 4) {
		src.AddDefine("GLES2");
	}
	if (glConfig.hasGpuSkinning) {
		src.AddDefine("USE_GPU_SKINNING");
	}

	kuList<shaderBlock_t> blocks;
	blocks.SetGranularity(100);

	kuToken token;
	while (!src.EndOfFile()) {
		shaderBlock_t block;

		// qualifiers and type words
		bool haveToken = false;
		while (src.ReadToken(&token)) {
			if (token.type == TOKEN_NAME &&
			    (InList(prefixes, token.c_str()) || InList(types, token.c_str()) || IsTypeWithPost(token.c_str()))) {
				if (block.prefix.Length() > 0) {
					block.prefix += ' ';  // two words never run together, even out of a macro
				}
				block.prefix += token;
			} else {
				src.UnreadToken(&token);
				haveToken = true;
				break;
			}
		}
		if (!haveToken || !src.ReadToken(&token)) {
			break;  // the unfinished block is dropped
		}
		block.name = TokenText(token);

		if (!src.ReadToken(&token)) {
			break;
		}
		if (token == "=" || token == ":" || token == "[") {
			block.postfix = token;
			while (src.ReadToken(&token)) {
				if (token == ";") {
					block.postfix += ';';
					break;
				}
				AppendSpaced(block.postfix, token);
			}
		} else if (token == "(") {
			src.UnreadToken(&token);
			kuStr parms;
			src.ParseBracedSection(parms, 0, true, '(', ')');
			if (src.CheckTokenString(";")) {
				block.postfix = parms + ";";
			} else {
				kuStr body;
				src.ParseBracedSection(body, 0, true, '{', '}');
				block.postfix = parms + " " + body;
			}
		} else if (token == "{") {
			src.UnreadToken(&token);
			src.ParseBracedSection(block.postfix, 0, true, '{', '}');
			if (src.CheckTokenString(";")) {
				block.postfix += ';';
			}
		} else if (token == ";") {
			block.postfix = token;
		} else {
			src.Warning("Could not strip dead code -- unknown token %s\n", block.name.c_str());
			return in;
		}
		blocks.Append(block);
	}

	// roots: the entry function and uniform blocks
	kuList<int> stack;
	for (int i = 0; i < blocks.Num(); i++) {
		const kuStr& n = blocks[i].name;
		if (n == "main" || (n.Length() >= 4 && strcmp(n.c_str() + n.Length() - 4, "_ubo") == 0)) {
			blocks[i].used = true;
			stack.Append(i);
		} else if (n == "include") {
			blocks[i].name = "";
			blocks[i].used = true;
			stack.Append(i);
		}
	}

	while (stack.Num() > 0) {
		const int index = stack[stack.Num() - 1];
		stack.RemoveIndex(stack.Num() - 1);
		const kuStr postfix = blocks[index].postfix;
		kuLexer lex(LEXER_NOFATALERRORS);
		lex.LoadMemory(postfix.c_str(), postfix.Length(), name, 1);
		while (lex.ReadToken(&token)) {
			for (int i = 0; i < blocks.Num(); i++) {
				if (!blocks[i].used && blocks[i].name == token.c_str()) {
					blocks[i].used = true;
					stack.Append(i);
				}
			}
		}
	}

	kuStr out;
	for (const shaderBlock_t& b : blocks) {
		if (b.used) {
			out += b.prefix;
			out += ' ';
			out += b.name;
			out += ' ';
			out += b.postfix;
			out += '\n';
		}
	}
	return out;
}

namespace {

struct inOutVariable_t {
	kuStr type;
	kuStr nameCg;
	kuStr nameGLSL;
	bool declareInOut = true;
};

const char* ConvertType(const char* type) {
	for (const typeConversion_t& t : typeConversion) {
		if (strcmp(t.typeCG, type) == 0) {
			return t.typeGLSL;
		}
	}
	return nullptr;
}

// One input or output structure body into the list.
void ParseInOutStruct(kuLexer& src, int attribType, int attribIgnoreType, kuList<inOutVariable_t>& inOutVars) {
	if (!src.ExpectTokenString("{")) {
		return;
	}
	kuToken token;
	while (!src.CheckTokenString("}")) {
		inOutVariable_t var;
		if (!src.ReadToken(&token)) {
			return;  // the lexer said what is missing
		}
		var.type = token;
		if (!src.ReadToken(&token)) {
			return;
		}
		var.nameCg = token;
		if (!src.CheckTokenString(":")) {
			src.SkipUntilString(";");
			continue;
		}
		if (!src.ReadToken(&token)) {
			return;
		}
		const kuStr semantic = token;
		src.ExpectTokenString(";");

		if (const char* glslType = ConvertType(var.type.c_str())) {
			var.type = glslType;
		}
		var.nameGLSL = semantic;
		for (int i = 0; i < numAttribsPC; i++) {
			if ((attribsPC[i].flags & attribType) != 0 && semantic == attribsPC[i].semantic) {
				var.nameGLSL = attribsPC[i].glsl;
				break;
			}
		}
		for (const inOutVariable_t& other : inOutVars) {
			if (other.nameGLSL == var.nameGLSL) {
				var.declareInOut = false;
				break;
			}
		}
		for (int i = 0; i < numAttribsPC && var.declareInOut; i++) {
			if ((attribsPC[i].flags & attribIgnoreType) != 0 && var.nameGLSL == attribsPC[i].glsl) {
				var.declareInOut = false;
			}
		}
		// GLSL's own variables are never declared, whatever the driver: a 1.50 compiler refuses
		// a redeclared gl_Position or gl_ClipDistance[0] just as the embedded dialect does.
		if (kuStr::Cmpn(var.nameGLSL.c_str(), "gl_", 3) == 0) {
			var.declareInOut = false;
		}
		inOutVars.Append(var);
	}
	src.ExpectTokenString(";");
}

}  // namespace

kuStr ConvertCG2GLSL(const kuStr& in, const char* name, bool isVertexProgram, kuStr& uniformsOut) {
	const bool es = IsESDialect();
	const bool useArrays = r_useUniformArrays.GetBool();
	const char* uniformArrayName = isVertexProgram ? "_va_" : "_fa_";

	kuLexer src(LEXER_NOFATALERRORS);
	src.LoadMemory(in.c_str(), in.Length(), name, 1);

	kuStr out;
	const char* prelude = isVertexProgram ? (es ? vertexInsert_GLSL_ES_1_0 : vertexInsert_GLSL_1_50)
	                                      : (es ? fragmentInsert_GLSL_ES_1_0 : fragmentInsert_GLSL_1_50);
	out.EnsureAlloced((int)strlen(prelude) + 2 * in.Length() + 1);

	kuStr indent = "\n";
	kuList<kuStr> uniformList;
	kuList<inOutVariable_t> varsIn;
	kuList<inOutVariable_t> varsOut;
	bool mainSeen = false;

	auto separator = [&](const kuToken& t) {
		if (t.linesCrossed > 0) {
			out += indent;
		} else if (HadWhiteSpace(t)) {
			out += ' ';
		}
	};

	kuToken token;
	while (src.ReadToken(&token)) {
		// float4 uniforms are collected and declared together ahead of the body
		bool ended = false;
		while (token == "uniform" && src.PeekTokenString("float4")) {
			src.ReadToken(&token);
			if (!src.ReadToken(&token)) {
				ended = true;
				break;
			}
			uniformList.Append(token);
			if (!src.ReadToken(&token)) {
				ended = true;
				break;
			}
			if (token == ":" && src.PeekTokenString("register")) {
				src.SkipUntilString(";");
				if (!src.ReadToken(&token)) {
					ended = true;
					break;
				}
			}
		}
		if (ended) {
			break;
		}

		if (token == "struct") {
			kuToken structName;
			if (src.ReadToken(&structName)) {
				const struct {
					const char* name;
					int match;
					int ignore;
					const char* before;
					const char* keyword;
					const char* keywordES;
					bool inputs;
				} structs[] = {
				    {"VS_IN", AT_VS_IN, 0, "\n\n", "in ", "attribute ", true},
				    {"VS_OUT", AT_VS_OUT, AT_VS_OUT_RESERVED, "\n", "out ", "varying ", false},
				    {"PS_IN", AT_PS_IN, AT_PS_IN_RESERVED, "\n\n", "in ", "varying ", true},
				    {"PS_OUT", AT_PS_OUT, AT_PS_OUT_RESERVED, "\n", "out ", "out ", false},
				};
				bool handled = false;
				for (const auto& s : structs) {
					if (structName != s.name) {
						continue;
					}
					kuList<inOutVariable_t>& list = s.inputs ? varsIn : varsOut;
					const int first = list.Num();
					ParseInOutStruct(src, s.match, s.ignore, list);
					out += s.before;
					for (int i = first; i < list.Num(); i++) {
						if (list[i].declareInOut) {
							out += es ? s.keywordES : s.keyword;
							out += list[i].type;
							out += ' ';
							out += list[i].nameGLSL;
							out += ";\n";
						}
					}
					if (structName == "PS_IN") {
						inOutVariable_t var;
						var.type = "vec4";
						var.nameCg = "position";
						var.nameGLSL = "gl_FragCoord";
						var.declareInOut = false;
						list.Append(var);
					}
					handled = true;
					break;
				}
				if (handled) {
					continue;
				}
				src.UnreadToken(&structName);
			}
		}

		if (token == "static" || (mainSeen && token == "const")) {
			separator(token);
			src.SkipWhiteSpace(true);
			continue;
		}

		if (token == ":" && src.PeekTokenString("register")) {
			src.SkipUntilString(";");
			out += ';';
			continue;
		}

		if (token == "void" && src.PeekTokenString("main")) {
			src.ReadToken(&token);
			src.ExpectTokenString("(");
			src.SkipUntilString(")");
			out += "\nvoid main()";
			mainSeen = true;
			continue;
		}

		if (token == "{") {
			separator(token);
			out += '{';
			if (indent.Length() < 127) {
				indent += '\t';
			}
			continue;
		}
		if (token == "}") {
			if (indent.Length() > 1) {
				indent = indent.Left(indent.Length() - 1);
			}
			separator(token);
			out += '}';
			continue;
		}

		if (token.type == TOKEN_NAME) {
			if (const char* glslType = ConvertType(token.c_str())) {
				separator(token);
				out += glslType;
				continue;
			}
			if (useArrays) {
				int found = -1;
				for (int i = 0; i < uniformList.Num(); i++) {
					if (uniformList[i] == token) {
						found = i;
						break;
					}
				}
				if (found >= 0) {
					separator(token);
					out += va("%s[%d /* %s */]", uniformArrayName, found, token.c_str());
					continue;
				}
			}
		}

		if (src.CheckTokenString(".")) {
			const bool isIn = token == "vertex" || token == "fragment";
			const bool isOut = token == "result";
			if (isIn || isOut) {
				kuToken member;
				separator(token);
				if (!src.ReadToken(&member)) {
					out += TokenText(token);
					out += '.';
					break;
				}
				const kuList<inOutVariable_t>& list = isIn ? varsIn : varsOut;
				bool found = false;
				for (const inOutVariable_t& v : list) {
					if (v.nameCg == member) {
						out += v.nameGLSL;
						found = true;
						break;
					}
				}
				if (!found) {
					src.Warning(isIn ? "invalid input parameter %s.%s" : "invalid output parameter %s.%s",
					            token.c_str(), member.c_str());
					out += TokenText(token);
					out += '.';
					out += TokenText(member);
				}
				continue;
			}
			separator(token);
			out += TokenText(token);
			out += '.';
			continue;
		}

		separator(token);
		bool converted = false;
		if (token.type == TOKEN_NAME) {
			for (const auto& b : builtinConversion) {
				if (token == b[0]) {
					out += b[1];
					converted = true;
					break;
				}
			}
		}
		if (!converted) {
			out += TokenText(token);
		}
	}

	kuStr result;
	result.EnsureAlloced((int)strlen(prelude) + out.Length() + 64 * uniformList.Num() + 64);
	result += prelude;
	if (uniformList.Num() > 0) {
		if (useArrays) {
			result += va("\nuniform vec4 %s[%d];\n", uniformArrayName, uniformList.Num());
		} else {
			result += '\n';
			for (const kuStr& u : uniformList) {
				result += "uniform vec4 ";
				result += u;
				result += ";\n";
			}
		}
	}
	result += out;

	for (const kuStr& u : uniformList) {
		uniformsOut += u;
		uniformsOut += '\n';
	}
	uniformsOut += '\n';
	return result;
}
