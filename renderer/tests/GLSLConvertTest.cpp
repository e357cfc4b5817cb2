// Program sources to GLSL without a GL context: dead-code stripping and the
// token-wise conversion, by cases.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/GLSLConvert.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"
#include "tests/support/TestCommon.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

// Driver kind, skinning and the two switches, put back after each case.
class GLSLConvertTest : public ::testing::Test {
protected:
	// glConfig is global and outlives a case, so its two fields are saved here and restored in
	// TearDown. The two switches are not saved but forced to fixed values on both sides. A case
	// can therefore change any of the four and leave early without upsetting the next one.
	void SetUp() override {
		savedKind = glConfig.driverKind;
		savedSkinning = glConfig.hasGpuSkinning;
		glConfig.driverKind = 0;
		glConfig.hasGpuSkinning = true;
		r_useUniformArrays.SetBool(true);
		r_skipStripDeadCode.SetBool(false);
		testCommon.Clear();
	}
	void TearDown() override {
		glConfig.driverKind = savedKind;
		glConfig.hasGpuSkinning = savedSkinning;
		r_useUniformArrays.SetBool(true);
		r_skipStripDeadCode.SetBool(false);
	}

	// Runs the two stages in the order the conversion needs: the text StripDeadCode returns is
	// what ConvertCG2GLSL reads. The flag chooses the stage, not the file name, which is
	// "test.vertex" for fragment sources too. With stripping on, the spacing of the result is the
	// stripper's, which is why expected texts have blanks such as "rpColor ;". The uniform list is
	// handed out only when asked for.
	std::string Convert(const char* source, bool vertex, std::string* uniforms = nullptr) {
		const kuStr stripped = StripDeadCode(source, "test.vertex");
		kuStr u;
		const kuStr glsl = ConvertCG2GLSL(stripped, "test.vertex", vertex, u);
		if (uniforms != nullptr) {
			*uniforms = u.c_str();
		}
		return glsl.c_str();
	}

	int savedKind = 0;
	bool savedSkinning = false;
};

// The read of rpColor in main matters: a uniform that main does not reach would be stripped before
// the conversion sees it.
const char* const colorVertex =
    "uniform float4 rpColor : register( c18 );\n"
    "struct VS_IN { float4 position : POSITION; float4 color : COLOR0; };\n"
    "struct VS_OUT { float4 position : POSITION; float4 color : COLOR0; };\n"
    "void main( VS_IN vertex, out VS_OUT result ) {\n"
    "\tresult.position = vertex.position;\n"
    "\tresult.color = vertex.color * rpColor;\n"
    "}\n";

TEST_F(GLSLConvertTest, StripperKeepsOnlyWhatMainReaches) {
	// The names cover the ways of being reached. rpColor is read only through helper, so reaching
	// must follow calls. Only the float4 helper fits the call, yet both overloads stay, as
	// functions are matched by name. The matrices_ubo block stays although nothing in main reads
	// it, while the plain uniform rpUnused goes.
	const char* source =
	    "uniform float4 rpUnused : register( c1 );\n"
	    "uniform float4 rpColor : register( c18 );\n"
	    "uniform matrices_ubo { float4 matrices[3]; };\n"
	    "float4 helper( float4 v ) { return v * rpColor; }\n"
	    "float4 helper( float3 v ) { return float4( v, 1.0 ); }\n"
	    "float4 neverCalled( float4 v ) { return v; }\n"
	    "float4 prototype( float4 v );\n"
	    "static const float4 scale = float4( 2.0, 2.0, 2.0, 2.0 );\n"
	    "struct VS_IN { float4 position : POSITION; };\n"
	    "struct VS_OUT { float4 position : POSITION; };\n"
	    "void main( VS_IN vertex, out VS_OUT result ) {\n"
	    "\tresult.position = helper( vertex.position ) * scale;\n"
	    "}\n";
	const std::string out = StripDeadCode(source, "test.vertex").c_str();
	// Kept declarations are looked up in the stripper's own spacing: "helper( float4 v )" in the
	// source comes out as "helper (float4 v )". Dropped ones are looked up by bare name, so that
	// no spacing can hide a leftover.
	const struct {
		const char* text;
		bool kept;
	} cases[] = {
	    {"rpUnused", false},
	    {"neverCalled", false},
	    {"prototype", false},
	    {"rpColor", true},
	    {"matrices_ubo", true},
	    {"float4 helper (float4 v )", true},
	    {"float4 helper (float3 v )", true},
	    {"static const float4 scale =", true},
	    {"struct VS_IN {", true},
	    {"struct VS_OUT {", true},
	    {"void main (VS_IN vertex", true},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Has(out, c.text), c.kept) << c.text << "\n" << out;
	}
	// Source order is kept: the uniform comes before the function that reads it.
	EXPECT_LT(out.find("rpColor"), out.find("helper"));
}

TEST_F(GLSLConvertTest, PreprocessingFollowsTheDriver) {
	// Each branch writes a different colour, so the number in the output tells which one the
	// preprocessor took: 1.0 for GLES2, 0.5 for skinning together with PC, 0.0 for the rest. GLES2
	// is tested first and so wins over the skinning branch.
	const char* source =
	    "struct PS_OUT { float4 color : COLOR; };\n"
	    "void main( out PS_OUT result ) {\n"
	    "#if defined( GLES2 )\n"
	    "\tresult.color = float4( 1.0, 1.0, 1.0, 1.0 );\n"
	    "#elif defined( USE_GPU_SKINNING ) && defined( PC )\n"
	    "\tresult.color = float4( 0.5, 0.5, 0.5, 0.5 );\n"
	    "#else\n"
	    "\tresult.color = float4( 0.0, 0.0, 0.0, 0.0 );\n"
	    "#endif\n"
	    "}\n";
	// Kind 0 with skinning has no GLES2 but both names of the second branch, giving 0.5; without
	// skinning it falls to 0.0. Kind 5 shows that the version line and the GLES2 define are
	// separate choices: it gets "#version 100" and still ends in the last branch.
	const struct {
		int kind;
		bool skinning;
		const char* value;
		const char* version;
	} cases[] = {
	    {0, true, "0.5", "#version 150\n"},
	    {0, false, "0.0", "#version 150\n"},
	    {3, false, "1.0", "#version 100\n#define GLES2\n#define PC\nprecision mediump float;\n"},
	    {4, false, "1.0", "#version 100\n"},
	    // the embedded dialect, but preprocessed without GLES2
	    {5, false, "0.0", "#version 100\n"},
	};
	for (const auto& c : cases) {
		glConfig.driverKind = c.kind;
		glConfig.hasGpuSkinning = c.skinning;
		const std::string out = Convert(source, false);
		SCOPED_TRACE(c.kind);
		// rfind from position 0 can only match at the very start, so this asks that the output
		// begin with the version text, not merely contain it.
		EXPECT_EQ(out.rfind(c.version, 0), 0u) << out;
		EXPECT_TRUE(Has(out, std::string("fo_FragColor = vec4 ( ") + c.value)) << out;
	}
}

TEST_F(GLSLConvertTest, UniformsBecomeOneArrayOrSeparateUniforms) {
	std::string uniforms;
	std::string out = Convert(colorVertex, true, &uniforms);
	// The array has one element although rpColor sits at register c18: elements are numbered by
	// their place among the uniforms of this program, not by register.
	EXPECT_TRUE(Has(out, "\nuniform vec4 _va_[1];\n")) << out;
	EXPECT_TRUE(Has(out, "vofi_Color = in_Color * _va_[0 /* rpColor */] ;")) << out;
	EXPECT_FALSE(Has(out, "register")) << out;
	// The list has one name per line and an empty line at the end. Its order is that of the array
	// elements, so the n-th name belongs to element n.
	EXPECT_EQ(uniforms, "rpColor\n\n");

	// With the switch off each uniform keeps its own name in the GLSL, but the list of names comes
	// out the same.
	r_useUniformArrays.SetBool(false);
	out = Convert(colorVertex, true, &uniforms);
	EXPECT_TRUE(Has(out, "\nuniform vec4 rpColor;\n")) << out;
	EXPECT_TRUE(Has(out, "vofi_Color = in_Color * rpColor ;")) << out;
	EXPECT_FALSE(Has(out, "_va_")) << out;
	EXPECT_EQ(uniforms, "rpColor\n\n");

	// The fragment stage has its own array; a stage without uniforms declares none.
	r_useUniformArrays.SetBool(true);
	// The higher register is declared first on purpose. rpUser1 (c129) becomes element 0 and
	// rpColor (c18) element 1, so the numbering follows the declarations and is not sorted by
	// register.
	out = Convert(
	    "uniform float4 rpUser1 : register( c129 );\nuniform float4 rpColor : register( c18 );\n"
	    "struct PS_OUT { float4 color : COLOR; };\n"
	    "void main( out PS_OUT result ) { result.color = rpColor + rpUser1; }\n",
	    false, &uniforms);
	EXPECT_TRUE(Has(out, "uniform vec4 _fa_[2];")) << out;
	EXPECT_TRUE(Has(out, "_fa_[1 /* rpColor */] + _fa_[0 /* rpUser1 */]")) << out;
	EXPECT_EQ(uniforms, "rpUser1\nrpColor\n\n");
	out = Convert(
	    "struct PS_OUT { float4 color : COLOR; };\nvoid main( out PS_OUT result ) { result.color = "
	    "float4( 0.0, 0.0, 0.0, 1.0 ); }\n",
	    false, &uniforms);
	EXPECT_FALSE(Has(out, "uniform vec4")) << out;
	// Without uniforms only the closing empty line of the list remains.
	EXPECT_EQ(uniforms, "\n");
}

TEST_F(GLSLConvertTest, StructuresBecomeInputsAndOutputs) {
	// Two members test the edges of the semantic lookup. NOSEMANTIC is not a known semantic, so
	// the word itself becomes the name of the input. The member noSemantic has no semantic at all
	// and leaves no trace in the output.
	const char* vertex =
	    "struct VS_IN { float4 position : POSITION; float2 texcoord : TEXCOORD0; float4 normal : NORMAL;\n"
	    "  float4 tangent : TANGENT; float4 color : COLOR0; float4 color2 : COLOR1; float4 odd : NOSEMANTIC; };\n"
	    "struct VS_OUT { float4 position : POSITION; float4 texcoord0 : TEXCOORD0; float4 texcoord9 : TEXCOORD9;\n"
	    "  float4 color : COLOR0; float4 color1 : COLOR1; float clip0 : CLP0; float4 noSemantic; };\n"
	    "void main( VS_IN vertex, out VS_OUT result ) {\n"
	    "\tresult.position = vertex.position + vertex.normal + vertex.tangent + vertex.odd;\n"
	    "\tresult.texcoord0 = float4( vertex.texcoord, 0.0, 1.0 );\n"
	    "\tresult.texcoord9 = vertex.color2;\n"
	    "\tresult.color = vertex.color;\n"
	    "\tresult.color1 = vertex.color;\n"
	    "\tresult.clip0 = 1.0;\n"
	    "}\n";
	// TEXCOORD0_centroid must come out as vofi_TexCoord0, the name the vertex stage writes for
	// TEXCOORD0, because in GLSL the two stages are joined by equal names.
	const char* fragment =
	    "struct PS_IN { float4 position : WPOS; float facing : FACE; float4 texcoord0 : TEXCOORD0_centroid;\n"
	    "  half4 color : COLOR0; };\n"
	    "struct PS_OUT { float4 color0 : COLOR0; float4 color1 : COLOR1; float depth : DEPTH; };\n"
	    "void main( PS_IN fragment, out PS_OUT result ) {\n"
	    "\tresult.color0 = fragment.texcoord0 * fragment.color * fragment.position;\n"
	    "\tresult.depth = fragment.facing;\n"
	    "}\n";
	// A name followed directly by a semicolon, as in "gl_Position;", can only come from a
	// declaration here, since an assignment has " = " after it and a read at the end of a
	// statement has a blank before the semicolon. That lets the table refuse a declaration and
	// still demand the use.
	const struct {
		bool vertex;
		int kind;
		const char* text;
		bool present;
	} cases[] = {
	    {true, 0,
	     "\n\nin vec4 in_Position;\nin vec2 in_TexCoord;\nin vec4 in_Normal;\nin vec4 in_Tangent;\n"
	     "in vec4 in_Color;\nin vec4 in_Color2;\nin vec4 NOSEMANTIC;\n",
	     true},
	    {true, 0,
	     "out vec4 vofi_TexCoord0;\nout vec4 vofi_TexCoord9;\nout vec4 vofi_Color;\n"
	     "out vec4 vofi_SecondaryColor;\n\n",
	     true},
	    {true, 0, "gl_ClipDistance[0];", false},
	    {true, 0, "gl_ClipDistance[0] = 1.0 ;", true},
	    // GLSL's own variables are never declared, in either dialect
	    {true, 0, "gl_Position;", false},
	    {true, 5, "gl_Position;", false},
	    {true, 0, "gl_Position = in_Position + in_Normal + in_Tangent + NOSEMANTIC ;", true},
	    {true, 0, "vofi_TexCoord0 = vec4 ( in_TexCoord , 0.0 , 1.0 ) ;", true},
	    {true, 0, "noSemantic", false},
	    {true, 5, "attribute vec4 in_Position;", true},
	    {true, 5, "varying vec4 vofi_Color;", true},
	    {false, 0, "\n\nin vec4 vofi_TexCoord0;\nin vec4 vofi_Color;\n\nout vec4 fo_FragColor;\n", true},
	    {false, 0, "gl_FragCoord;", false},
	    {false, 0, "gl_FrontFacing;", false},
	    {false, 0, "gl_FragDepth;", false},
	    {false, 0, "fo_FragColor = vofi_TexCoord0 * vofi_Color * gl_FragCoord ;", true},
	    {false, 0, "gl_FragDepth = gl_FrontFacing ;", true},
	    {false, 5, "varying vec4 vofi_TexCoord0;", true},
	    {false, 5, "out vec4 fo_FragColor;", true},
	};
	// driverKind is set anew for each row and stays at the last row's 5, so the conversion after
	// the loop runs with kind 5 as well.
	for (const auto& c : cases) {
		glConfig.driverKind = c.kind;
		const std::string out = Convert(c.vertex ? vertex : fragment, c.vertex);
		EXPECT_EQ(Has(out, c.text), c.present) << c.text << "\n" << out;
	}
	// both colour outputs map to one variable, declared once
	const std::string out = Convert(fragment, false);
	// Equal first and last positions mean a single occurrence. That the text is there at all was
	// shown by the last row of the table, with the same source and kind.
	EXPECT_EQ(out.find("out vec4 fo_FragColor;"), out.rfind("out vec4 fo_FragColor;"));
}

TEST_F(GLSLConvertTest, TokensAreTranslatedInsideTheirSpacing) {
	// The bodies use names that are declared nowhere, such as b, x and w. That is enough, because
	// the conversion replaces word by word and does not resolve names. The last row guards the
	// other side: a swizzle has to pass unchanged.
	const struct {
		const char* body;      // inside main of a fragment program
		const char* expected;  // in the GLSL
	} cases[] = {
	    {"float4 a = frac( b );", "vec4 a = fract( b );"},
	    {"half3 c = lerp( x, y, 0.5 );", "vec3 c = mix( x, y, 0.5 );"},
	    {"float d = rsqrt( e ) + ddx( f ) + ddy( g );", "float d = inversesqrt( e ) + dFdx( f ) + dFdy( g );"},
	    {"float3x3 m; int2 i; bool4 b; fixed f;", "mat3x3 m; ivec2 i; bvec4 b; float f;"},
	    {"const float4 k = float4( 1.0 );", "vec4 k = vec4( 1.0 );"},
	    {"float4 v = w.xyzw;", "vec4 v = w.xyzw;"},
	};
	for (const auto& c : cases) {
		const std::string source = std::string("struct PS_OUT { float4 color : COLOR; };\n") +
		                           "void main( out PS_OUT result ) {\n\t" + c.body + "\n}\n";
		r_skipStripDeadCode.SetBool(true);  // keep the spacing of the source
		const std::string out = Convert(source.c_str(), false);
		// The line break and tab before the text and the line break after it pin the whole line,
		// so one blank too many or too few fails the case.
		EXPECT_TRUE(Has(out, std::string("\n\t") + c.expected + "\n")) << c.expected << "\n" << out;
	}
}

TEST_F(GLSLConvertTest, FileScopeQualifiersAndBindingsAreDropped) {
	r_skipStripDeadCode.SetBool(true);
	// Each declaration carries something the output must lose: the register bindings, the word
	// static (its const stays) and the parameters of main, whose structures turn into variables at
	// file scope and leave "main()" empty.
	const std::string out = Convert(
	    "uniform sampler2D samp0 : register( s0 );\n"
	    "uniform samplerCUBE samp1 : register( s1 );\n"
	    "static const float3 k = float3( 1.0, 2.0, 3.0 );\n"
	    "uniform matrices_ubo { float4 matrices[3]; };\n"
	    "struct PS_OUT { float4 color : COLOR; };\n"
	    "void main( out PS_OUT result ) { result.color = tex2D( samp0, k.xy ) + texCUBE( samp1, k ) + matrices[0]; }\n",
	    false);
	const char* expected[] = {"\nuniform sampler2D samp0;\n", "\nuniform samplerCube samp1;\n",
	                          "\nconst vec3 k = vec3( 1.0, 2.0, 3.0 );\n",
	                          "\nuniform matrices_ubo { vec4 matrices[3]; };\n", "\nvoid main() {"};
	for (const char* e : expected) {
		EXPECT_TRUE(Has(out, e)) << e << "\n" << out;
	}
	EXPECT_FALSE(Has(out, "static")) << out;
}

// Bad input: warnings and the best text that can be made, never a crash.
TEST_F(GLSLConvertTest, BadSourcesAreReportedAndKeptAsTheyAre) {
	// A type and a name followed by "+" is neither a variable nor a function. The stripper then
	// gives up on the whole text: it returns the source byte for byte, with its spacing, and warns
	// once with the token and the file name.
	const char* unknown = "float4 x + 1;\nvoid main() {}\n";
	EXPECT_STREQ(StripDeadCode(unknown, "bad.vertex").c_str(), unknown);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_TRUE(Has(testCommon.warnings[0], "Could not strip dead code -- unknown token x")) << testCommon.warnings[0];
	EXPECT_TRUE(Has(testCommon.warnings[0], "bad.vertex")) << testCommon.warnings[0];

	// Drops the warning of the first half, so that the count of two below belongs to this
	// conversion alone.
	testCommon.Clear();
	// Both members are absent from their structures. The words stay in the GLSL as written, with
	// one warning each, in reading order: the output on the left of the assignment comes first.
	const std::string out = Convert(
	    "struct VS_IN { float4 position : POSITION; };\nstruct VS_OUT { float4 position : POSITION; };\n"
	    "void main( VS_IN vertex, out VS_OUT result ) { result.nothing = vertex.missing; }\n",
	    true);
	EXPECT_TRUE(Has(out, "result.nothing = vertex.missing ;")) << out;
	ASSERT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_TRUE(Has(testCommon.warnings[0], "invalid output parameter result.nothing"));
	EXPECT_TRUE(Has(testCommon.warnings[1], "invalid input parameter vertex.missing"));

	// Truncated and unbalanced texts end the reading with warnings only.
	const char* broken[] = {
	    "",
	    "uniform",
	    "uniform float4",
	    "uniform float4 rpColor : register(",
	    "void main( VS_IN vertex",
	    "void main( ) {",
	    "struct VS_IN {",
	    "struct VS_IN { float4 position",
	    "struct VS_IN { float4 position : POSITION; float4",
	    "}}}} void main() { } {{{{",
	    "#if 1\nvoid main() {}\n",
	    "#define X(a) X(a)\nvoid main() { X(1); }\n",
	    "void main() { result. }",
	    "float4 a = \"string\"; void main() { a; }",
	};
	// Each text is read twice: stripped and as a vertex program, then raw and as a fragment
	// program. The raw pass matters because the stripper could already have removed the broken
	// part. Warnings are allowed, errors are not, and the self-naming macro must come to an end.
	for (const char* b : broken) {
		testCommon.Clear();
		kuStr u;
		const kuStr stripped = StripDeadCode(b, "broken");
		ConvertCG2GLSL(stripped, "broken", true, u);
		r_skipStripDeadCode.SetBool(true);
		ConvertCG2GLSL(kuStr(b), "broken", false, u);
		r_skipStripDeadCode.SetBool(false);
		EXPECT_TRUE(testCommon.errors.empty()) << b;
	}
}

TEST_F(GLSLConvertTest, ParameterNamesAndValues) {
	// The user parameters start at 128, so 130 gives rpUser2 (130 - 128 = 2) and 135 the last one
	// tested, rpUser7.
	const struct {
		int parm;
		const char* name;
	} cases[] = {{0, "rpScreenCorrectionFactor"},
	             {18, "rpColor"},
	             {21, "rpMVPmatrixX"},
	             {51, "rpEnableSkinning"},
	             {52, "rpAlphaTest"},
	             {128, "rpUser0"},
	             {130, "rpUser2"},
	             {135, "rpUser7"}};
	for (const auto& c : cases) {
		EXPECT_STREQ(kuRenderProgManager::GetGLSLParmName(c.parm), c.name) << c.parm;
	}

	// A matrix is four parameters in a row, one row each.
	kuRenderProgManager manager;
	const float rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	// The count is in parameters of four floats, so 4 reads all 16 values: X receives 1 to 4 and W
	// receives 13 to 16. The first and last component are enough to show that both ends landed in
	// place.
	manager.SetRenderParms(RENDERPARM_MODELMATRIX_X, rows, 4);
	EXPECT_EQ(manager.GetRenderParm(RENDERPARM_MODELMATRIX_X).x, 1.0f);
	EXPECT_EQ(manager.GetRenderParm(RENDERPARM_MODELMATRIX_W).w, 16.0f);
	EXPECT_EQ(manager.GetRenderParm(RENDERPARM_PROJMATRIX_X).x, 0.0f) << "the next parameter is left alone";
	const float user[4] = {7, 7, 7, 7};
	// Written as RENDERPARM_USER + 7 and read back as 135, which ties the enum to the number 128
	// used by the names above.
	manager.SetRenderParm(static_cast<renderParm_t>(RENDERPARM_USER + 7), user);
	EXPECT_EQ(manager.GetRenderParm(static_cast<renderParm_t>(135)).y, 7.0f);
	// The reset must reach the user parameters as well as the matrices, so one value from each
	// group is read again.
	manager.ZeroUniforms();
	EXPECT_EQ(manager.GetRenderParm(RENDERPARM_MODELMATRIX_W).w, 0.0f);
	EXPECT_EQ(manager.GetRenderParm(static_cast<renderParm_t>(135)).y, 0.0f);
}

// Every allocation of a real conversion may fail; each failure ends in the engine's out-of-memory
// path, and with none failing the result is whole.
TEST_F(GLSLConvertTest, OutOfMemoryAnywhereInAConversion) {
	// The path is relative, so the test has to run from the folder that holds base. If the file is
	// not found the text is empty and the assertion stops the test before the sweep.
	std::ifstream f("base/renderprogs/interaction_skinned.vertex");
	std::stringstream text;
	text << f.rdbuf();
	const std::string source = text.str();
	ASSERT_FALSE(source.empty());
	kuStr expectedUniforms;
	// Made before the sweep starts, while no allocation is being failed, so that it can serve as
	// the measure for the runs below.
	const kuStr expected = ConvertCG2GLSL(StripDeadCode(source.c_str(), "sweep"), "sweep", true, expectedUniforms);
	// The body must be repeatable: it builds its strings anew each time and changes nothing
	// outside. The two comparisons are reached only when the conversion returned, so they check
	// that a run which got through is complete.
	const int runs = kuTestSweepAllocationFailures([&] {
		kuStr uniforms;
		const kuStr glsl = ConvertCG2GLSL(StripDeadCode(source.c_str(), "sweep"), "sweep", true, uniforms);
		EXPECT_STREQ(glsl.c_str(), expected.c_str());
		EXPECT_STREQ(uniforms.c_str(), expectedUniforms.c_str());
		return true;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
