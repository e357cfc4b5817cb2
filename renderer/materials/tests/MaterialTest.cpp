// Materials: the renderer's built-in materials from the game folder, implicit
// materials made from an image of the same name, and what stages, blends,
// colours and the finished coverage and sort come to.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/images/Image.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"

namespace {

// A path that cannot be opened gives an empty string and no error here, so a run from the wrong
// working directory shows up later, as materials that are not found. The path is taken relative to
// that directory, and binary mode keeps the file's line endings as they are.
std::string ReadSource(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Fixture for parsing one material at a time from text. SetUp only prepares files and images; a
// test writes what else it needs with Put and then calls Start or Parse, because the declarations
// are read at that point.
class MaterialTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The engine's own material file goes in before the start, so that "_default" and "_white"
		// resolve in the tests as they do in the game folder.
		Put("materials/engine.mtr", ReadSource("base/materials/engine.mtr"));
		// 4 x 2 needs 8 texels. The two sides differ so that a swapped width and height would show
		// in the image size checks.
		const bytes_t red = MakeTGA(4, 2, Fill(8, {255, 0, 0, 255}));
		Put("textures/red.tga", std::string(red.begin(), red.end()));
		globalImages->Init();
	}
	// The declarations go down first and the images after them, the reverse of SetUp, because
	// material stages hold pointers to images.
	void TearDown() override {
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// Evaluates with parm0 at 1 and the other parameters, the globals and the time at 0, without
	// an emitter. The output needs room for GetNumRegisters values, since results are looked up by
	// register index.
	static std::vector<float> Evaluate0(const kuMaterial* m) {
		std::vector<float> regs(m->GetNumRegisters());
		const float parms[12] = {1};
		const float globals[8] = {};
		m->EvaluateRegisters(regs.data(), parms, globals, 0, nullptr);
		return regs;
	}
	// Each call starts the declarations afresh: materials of an earlier call are gone.
	const kuMaterial* Parse(const std::string& body) {
		// The running declarations are shut down before the file is rewritten, so the Start below
		// reads the new text under the same name "test/m". Pointers from an earlier Parse are dead
		// from here on.
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		Put("materials/test.mtr", "test/m " + body + "\n");
		Start();
		// Cleared between the start and the lookup: the text is parsed on lookup, so what
		// testCommon holds afterwards comes from this material and not from loading.
		testCommon.Clear();
		return declManager->FindMaterial("test/m", false);
	}
};

TEST_F(MaterialTest, BuiltInMaterialsAreDefinedInTheGameFolder) {
	Start();
	// "_white" in a stage is the white picture file of the game folder
	struct builtIn_t {
		const char* name;
		// The name of the image that the material ends up with, which can differ from the name
		// written in its text.
		const char* image;
	} cases[] = {
	    {"_default", "_default"},
	    {"_white", "guis/assets/white"},
	    {"lights/defaultPointLight", "guis/assets/white"},
	    {"lights/defaultProjectedLight", "guis/assets/white"},
	    {"textures/bigchars", "textures/bigchars"},
	};
	for (const builtIn_t& c : cases) {
		SCOPED_TRACE(c.name);
		const kuMaterial* m = declManager->FindMaterial(c.name, false);
		ASSERT_NE(m, nullptr);
		EXPECT_FALSE(m->IsImplicit());
		ASSERT_EQ(m->GetNumStages(), 1);
		EXPECT_STREQ(m->ImageName(), c.image);
	}
	// Compares the pointers: the stage must use the image manager's own default image, not a
	// second image of the same name.
	EXPECT_EQ(declManager->FindMaterial("_default", false)->GetStage(0)->texture.image, globalImages->defaultImage);
	// Neither a declaration nor an image has this name, and with false no material is made up for
	// it.
	EXPECT_EQ(declManager->FindMaterial("textures/none", false), nullptr);
}

TEST_F(MaterialTest, AnImageMakesAnImplicitMaterial) {
	Start();
	const kuMaterial* m = declManager->FindMaterial("textures/red", true);
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->IsImplicit());
	ASSERT_EQ(m->GetNumStages(), 1);
	const shaderStage_t* stage = m->GetStage(0);
	// The low six bits hold the two blend factors, the source in bits 0 to 2 and the destination
	// in bits 3 to 5: 44 is 4 | (5 << 3), the same value that "blend blend" gives in the stage
	// table below.
	EXPECT_EQ(stage->stateBits & 0x3F, 44u) << "alpha blended";
	EXPECT_EQ(stage->texture.image->GetRepeat(), TR_CLAMP);
	EXPECT_STREQ(m->ImageName(), "textures/red");
	EXPECT_EQ(m->GetImageWidth(), 4);
	EXPECT_EQ(m->GetImageHeight(), 2);
	EXPECT_EQ(m->GetCoverage(), COVERAGE_TRANSLUCENT);
	EXPECT_EQ(m->GetSort(), SORT_MEDIUM);
	// coloured by the first four shader parameters
	ASSERT_EQ(m->ConstantRegisters(), nullptr);
	// The colour comes from the caller's parameters, so there is no constant copy to read and the
	// registers have to be evaluated first.
	std::vector<float> regs(m->GetNumRegisters());
	const float parms[12] = {0.25f, 0.5f, 0.75f, 1.0f};
	const float globals[8] = {};
	m->EvaluateRegisters(regs.data(), parms, globals, 3.0f, nullptr);
	// colorRegisters holds indices into the evaluated registers, not colours. Four different
	// values show that red, green, blue and alpha each read their own parameter.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(regs[stage->colorRegisters[i]], parms[i]);
	}
	// The time is copied unchanged into its predefined register, even though this material has no
	// use for it.
	EXPECT_EQ(regs[EXP_REG_TIME], 3.0f);
}

// Each row is a one-stage material, and the expected values follow from its blend, its alpha test
// and its sort. Order inside a stage counts: maskRed before "blend add" leaves no trace, while
// maskRed after it adds 0x80, so a blend keyword replaces the bits set before it.
TEST_F(MaterialTest, StagesBlendsAndTheFinishedMaterial) {
	struct stageCase_t {
		const char* body;
		// Blend factors plus further bits. "GL_DST_ALPHA, GL_ONE_MINUS_SRC_COLOR" is 6 | (3 << 3)
		// = 30, then 0x40. The opaque rows carry 0x6040; ignoreAlphaTest or a translucent coverage
		// drops the 0x6000, and the rows that sort as post process lose the 0x40 too.
		uint64_t stateBits;  // of the first stage
		// A blend does not by itself make a material translucent: with GL_ZERO as destination,
		// GL_SRC_ALPHA_SATURATE stays opaque, while GL_DST_COLOR, which reads what is already
		// drawn, is translucent.
		coverageKind_t coverage;
		// A sort in the text wins, even over _currentRender, as the portalSky row shows. Without
		// one, translucent comes to medium, polygonOffset moves that to decal, and _currentRender
		// moves it to post process.
		float sort;
	} cases[] = {
	    {"{ { map textures/red } }", 0x6040, COVERAGE_OPAQUE, SORT_OPAQUE},
	    {"{ { blend blend map textures/red } }", 44 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend add map textures/red } }", 8 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend filter map textures/red } }", 2 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend none map textures/red } }", 9 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend GL_DST_ALPHA, GL_ONE_MINUS_SRC_COLOR map textures/red } }", 6 | (3 << 3) | 0x40,
	     COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { map textures/red alphaTest 0.5 } }", 0x6040, COVERAGE_ALPHA_TESTED, SORT_OPAQUE},
	    {"{ { map textures/red alphaTest 0.5 ignoreAlphaTest } }", 0x40, COVERAGE_ALPHA_TESTED, SORT_OPAQUE},
	    {"{ sort decal { map textures/red maskColor } }", 0x380 | 0x6040, COVERAGE_OPAQUE, SORT_DECAL},
	    {"{ { blend GL_SRC_ALPHA_SATURATE, GL_ZERO map textures/red } }", 4 | 0x6040, COVERAGE_OPAQUE, SORT_OPAQUE},
	    {"{ { blend GL_DST_COLOR, GL_ZERO map textures/red } }", 2 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ polygonOffset\n { blend add map textures/red } }", 8 | 0x40, COVERAGE_TRANSLUCENT, SORT_DECAL},
	    {"{ sort postProcess { blend add map textures/red } }", 8, COVERAGE_TRANSLUCENT, SORT_POST_PROCESS},
	    {"{ { blend add map _currentRender } }", 8, COVERAGE_TRANSLUCENT, SORT_POST_PROCESS},
	    {"{ sort portalSky { map _currentRender } }", 0x6040, COVERAGE_OPAQUE, SORT_PORTAL_SKY},
	    {"{ { maskRed blend add map textures/red } }", 8 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend add maskRed maskDepth map textures/red } }", 8 | 0x80 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ sort 7.5 translucent { map textures/red } }", 0x40, COVERAGE_TRANSLUCENT, 7.5f},
	};
	for (const stageCase_t& c : cases) {
		SCOPED_TRACE(c.body);
		const kuMaterial* m = Parse(c.body);
		ASSERT_NE(m, nullptr);
		ASSERT_EQ(m->GetNumStages(), 1);
		EXPECT_EQ(m->GetStage(0)->stateBits, c.stateBits);
		EXPECT_EQ(m->GetCoverage(), c.coverage);
		EXPECT_EQ(m->GetSort(), c.sort);
		EXPECT_EQ(m->GetFlags() & MATFLAG_DEFAULTED, 0);
		// The material belongs to the declarations, so m must not be read after this shutdown.
		declManager->Shutdown();
		started = false;
	}
}

TEST_F(MaterialTest, ColoursAndGlobalKeywords) {
	const kuMaterial* m = Parse(
	    "{ twoSided polygonOffset 2 { map textures/red color 0.5, 0.25, 1, 0.5 vertexColor nearest } "
	    "{ blend add map _white rgb parm4 } guisurf entity2 }");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->GetNumStages(), 2);
	EXPECT_EQ(m->GetCull(), CULL_TWO_SIDED);
	EXPECT_NE(m->GetFlags() & MATFLAG_POLYGON_OFFSET, 0);
	EXPECT_EQ(m->GetPolygonOffset(), 2);
	EXPECT_EQ(m->GetEntityGui(), 2);
	EXPECT_TRUE(m->IsDrawn());
	const shaderStage_t* first = m->GetStage(0);
	EXPECT_EQ(first->vertexColor, VERTEX_COLOR_MODULATE);
	EXPECT_EQ(first->texture.image->GetFilter(), TF_NEAREST);
	std::vector<float> regs(m->GetNumRegisters());
	float parms[12] = {};
	// The second stage's "rgb parm4" reads this value. Eighths and quarters are exact in a float,
	// so the checks below can use plain equality.
	parms[4] = 0.125f;
	const float globals[8] = {};
	m->EvaluateRegisters(regs.data(), parms, globals, 0, nullptr);
	const float expected[4] = {0.5f, 0.25f, 1, 0.5f};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(regs[first->colorRegisters[i]], expected[i]);
	}
	const shaderStage_t* second = m->GetStage(1);
	// "_white" is a material of the game folder, and a stage that maps it gets that material's
	// picture.
	EXPECT_STREQ(second->texture.image->GetName(), "guis/assets/white");
	EXPECT_EQ(regs[second->colorRegisters[0]], 0.125f);
	// "rgb" sets the first three registers and leaves alpha at its default of 1.
	EXPECT_EQ(regs[second->colorRegisters[3]], 1.0f);
}

TEST_F(MaterialTest, AMaterialThatCannotBeParsedIsDefaulted) {
	// The two blend factors need a comma between them. Without it the parse fails and the whole
	// material falls back to the default definition, so the map given after the blend is lost as
	// well.
	const kuMaterial* m = Parse("{ { blend GL_ONE GL_ONE map textures/red } }");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->GetNumStages(), 1);
	EXPECT_EQ(m->GetStage(0)->texture.image, globalImages->defaultImage) << "the default definition";
	EXPECT_NE(m->GetFlags() & MATFLAG_DEFAULTED, 0);
}

TEST_F(MaterialTest, SaveWritesTheTextBackOverItsDefinition) {
	Put("materials/saved.mtr", "saved/one { { map textures/red } }\nsaved/two { }\n// after\n", 1000000);
	Start();
	// Lookups return const materials, while SetText and Save change them, hence the cast.
	kuMaterial* one = const_cast<kuMaterial*>(declManager->FindMaterial("saved/one", false));
	ASSERT_NE(one, nullptr);
	// Changes the text held by the material; the file follows only when Save is called.
	one->SetText("saved/one { translucent { map textures/red } }");
	EXPECT_TRUE(one->Save("somewhere/else.mtr")) << "the material's own file, whatever name is given";
	// The new text replaces just the span of its own definition. The neighbour "saved/two" and the
	// trailing comment have to come back byte for byte.
	EXPECT_EQ(Contents("materials/saved.mtr"),
	          "saved/one { translucent { map textures/red } }\nsaved/two { }\n// after\n");
	EXPECT_EQ(Contents("somewhere/else.mtr"), "<missing>");
	// the file the engine reads (the copy the save wrote under the save path) changed behind the material's back:
	// refused, and the file stays as it is
	PutWritten("materials/saved.mtr", "saved/one { }\n", 3000000);
	EXPECT_FALSE(one->Save());
	EXPECT_EQ(Contents("materials/saved.mtr"), "saved/one { }\n");
	// "textures/red" exists here only as an image, so this lookup makes an implicit material.
	kuMaterial* implicit = const_cast<kuMaterial*>(declManager->FindMaterial("textures/red"));
	EXPECT_FALSE(implicit->Save()) << "an implicit material has no file to go into";
}

// Contents start as solid and the keywords act in text order. "water" takes the solid bit away and
// a later "solid" puts it back, so "water solid" has both bits while "solid water" keeps water
// alone. playerclip and monsterclip add to solid, and nonsolid and areaportal remove it.
TEST_F(MaterialTest, SurfaceParametersSetContentsAndSurfaceFlags) {
	struct case_t {
		const char* body;
		int contents;
		// The surface type sits in the low bits beside the flags: "metal slick" is 0x21, type 1
		// with the slick bit 0x20. The long row adds up six flag keywords and then surftype15,
		// which gives 15.
		int surface;
	} cases[] = {
	    {"{ }", CONTENTS_SOLID, 0},
	    {"{ nonsolid }", 0, 0},
	    {"{ playerclip monsterclip }", CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_MONSTERCLIP, 0},
	    {"{ water collision }", CONTENTS_WATER, SURF_COLLISION},
	    {"{ water solid }", CONTENTS_WATER | CONTENTS_SOLID, 0},
	    {"{ solid water }", CONTENTS_WATER, 0},
	    {"{ areaportal }", CONTENTS_AREAPORTAL, 0},
	    {"{ metal glass }", CONTENTS_SOLID, 7},
	    {"{ metal slick }", CONTENTS_SOLID, 0x21},
	    {"{ nonsolid noimpact ladder nosteps nodamage nullNormal noFragment surftype15 }", 0,
	     0x100 | 0x80 | 0x200 | 0x10 | 0x1000 | 0x800 | 15},
	    {"{ DECAL_MACRO }", 0, SURF_DISCRETE},
	    // the finished opaque material adds the opaque bit
	    {"{ solid qer_nocarve { map textures/red } }", CONTENTS_OPAQUE | CONTENTS_NOCSG, 0},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.body);
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		const kuMaterial* m = Parse(c.body);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->GetContentFlags(), c.contents);
		EXPECT_EQ(m->GetSurfaceFlags(), c.surface);
	}
}

// Tables for the expressions below: lookups of four entries, snapped and not.
const char* const tables =
    "table sinTable { snap { 0, 1, 0, -1 } }\n"
    "table cosTable { snap { 1, 0, -1, 0 } }\n"
    "table ramp { { 0, 10 } }\n";

// Fixture for single expressions. The expression is made the argument of "deform expand" in a
// material without stages, so the op count belongs to the expression alone and the result is found
// through deform register 0.
class MaterialExpressionTest : public MaterialTest {
protected:
	// Registers evaluated with parmN = N + 1, globalN = 10 (N + 1), time 1.5.
	std::vector<float> Evaluate(const kuMaterial* m, float time = 1.5f, kuSoundEmitter* emitter = nullptr) {
		std::vector<float> regs(m->GetNumRegisters());
		float parms[12], globals[8];
		// The values all differ from zero and from one another, so a read of the wrong register
		// shows: parm11 is 12, and global7 below is 80.
		for (int i = 0; i < 12; i++) {
			parms[i] = float(i + 1);
		}
		for (int i = 0; i < 8; i++) {
			globals[i] = float(10 * (i + 1));
		}
		m->EvaluateRegisters(regs.data(), parms, globals, time, emitter);
		return regs;
	}
	const kuMaterial* ParseExpression(const std::string& expression) {
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		// Tables are declarations too, so their file has to be written before Parse starts the
		// manager. The shutdown above comes first for the same reason.
		Put("materials/tables.mtr", tables);
		return Parse("{ deform expand " + expression + "\n}");
	}
};

// Operators of equal priority group to the right: "10 - 4 - 3" is 10 - (4 - 3) = 9, and "2 - 1 +
// 1" is 2 - (1 + 1) = 0. The latter costs one op, because the constant sum folds while a
// subtraction of constants is emitted.
TEST_F(MaterialExpressionTest, ExpressionsCompileToFoldedOpsAndEvaluate) {
	struct case_t {
		const char* expression;
		// A table index of 1 spans the whole table. "ramp[parm0 / 8]" looks up 0.125 of two
		// entries, position 0.25 between 0 and 10, which is 2.5. "time % 0" is 1 % 1 = 0, with the
		// time truncated and the zero divisor taken as 1.
		float value;
		int ops;        // -1: not checked
		// Folding with a neutral constant hands back the operand's own register, so "parm0 * 1"
		// ends at parm0 itself and not at a copy.
		int reg;        // -1: not checked
		// Naming a varying term is enough to lose the constant copy: "0 * time" folds to 0 with no
		// ops and is still not constant.
		bool constant;  // evaluated once at load
	} cases[] = {
	    // one priority groups to the right
	    {"10 - 4 - 3", 9, 2, -1, true},
	    {"8 / 4 / 2", 4, 2, -1, true},
	    {"2 - 1 + 1", 0, 1, -1, true},
	    {"1 + 2 * 3", 7, 0, -1, true},
	    {"(1 + 2) * 3", 9, 0, -1, true},
	    // folding emits nothing
	    {"parm0 * 1", 1, 0, EXP_REG_PARM0, false},
	    {"1 * parm0", 1, 0, EXP_REG_PARM0, false},
	    {"parm0 + 0", 1, 0, EXP_REG_PARM0, false},
	    {"2 * 3", 6, 0, -1, true},
	    {"2 + 3", 5, 0, -1, true},
	    {"0 * time", 0, 0, -1, false},
	    {"time * 0", 0, 0, -1, false},
	    {"time", 1.5f, 0, EXP_REG_TIME, false},
	    {"parm11", 12, 0, EXP_REG_PARM0 + 11, false},
	    {"global7", 80, 0, EXP_REG_GLOBAL0 + 7, false},
	    {"global0 + parm1 * time", 10 + 2 * 1.5f, 2, -1, false},
	    {"-2.5", -2.5f, 0, -1, true},
	    {"- .", 0, 0, -1, true},
	    {".", 0, 0, -1, true},
	    // modulo truncates both sides toward zero; a zero divisor counts as 1
	    {"time % 0", 0, 1, -1, false},
	    {"7.9 % 3", 1, 1, -1, true},
	    {"(0 - 7) % 3", -1, 2, -1, true},
	    {"7 % (0 - 3)", 1, 2, -1, true},
	    {"parm5 % 0.5", 0, 1, -1, false},
	    // comparisons and logic give 0 or 1
	    {"parm0 > 1", 0, 1, -1, false},
	    {"parm0 >= 1", 1, 1, -1, false},
	    {"parm0 < 2", 1, 1, -1, false},
	    {"parm0 <= 0", 0, 1, -1, false},
	    {"parm1 == 2", 1, 1, -1, false},
	    {"parm1 != 2", 0, 1, -1, false},
	    {"parm0 == 1 && parm1 == 2", 1, 3, -1, false},
	    {"parm0 == 0 || parm1 == 0", 0, 3, -1, false},
	    {"parm0 && 0", 0, 1, -1, false},
	    // tables: snapped and interpolated, over constants and over parameters
	    {"sinTable[0.25]", 1, 1, -1, true},
	    {"cosTable[ 0.5 ]", -1, 1, -1, true},
	    {"ramp[0.25]", 5, 1, -1, true},
	    {"ramp[parm0 / 8]", 2.5f, 2, -1, false},
	    {"fragmentPrograms", 1, 0, EXP_REG_PARM0, true},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.expression);
		const kuMaterial* m = ParseExpression(c.expression);
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
		EXPECT_EQ(m->GetDeform(), DEFORM_EXPAND);
		// The deform stores a register index; the value has to be read from an evaluated set.
		const int reg = m->GetDeformRegister(0);
		EXPECT_EQ(Evaluate(m)[reg], c.value);
		if (c.ops >= 0) {
			EXPECT_EQ(m->GetNumOps(), c.ops);
		}
		if (c.reg >= 0) {
			EXPECT_EQ(reg, c.reg);
		}
		EXPECT_EQ(m->GetEvaluatedConstants() != nullptr, c.constant);
		// "fragmentPrograms" counts as constant but resolves to parm0's register. Its 1 comes from
		// the caller's parameters, so the copy made at load is left out of the comparison.
		if (c.constant && reg != EXP_REG_PARM0) {
			EXPECT_EQ(m->GetEvaluatedConstants()[reg], c.value);
		}
	}
}

// A constant gets its register by value, once for the whole material. "1 + 0" folds to 1 and so
// shares the first stage's alpha, but its operand 0 still takes a register, which is why four are
// expected.
TEST_F(MaterialExpressionTest, EqualConstantsShareOneRegisterAcrossStages) {
	Put("materials/tables.mtr", tables);
	const kuMaterial* m =
	    Parse("{ { map _white color 0.5, 0.25, 0.5, 1 } { blend add map _white rgb 0.25 alpha 1 + 0 } }");
	ASSERT_EQ(m->GetNumStages(), 2);
	const shaderStage_t* a = m->GetStage(0);
	const shaderStage_t* b = m->GetStage(1);
	EXPECT_EQ(a->colorRegisters[0], a->colorRegisters[2]);
	EXPECT_EQ(a->colorRegisters[1], b->colorRegisters[0]);
	EXPECT_EQ(a->colorRegisters[3], b->colorRegisters[3]);
	// A stage without "if" has a condition as well, the constant 1, and it uses the same shared
	// register.
	EXPECT_EQ(a->ifRegister, a->colorRegisters[3]) << "the constant 1";
	// 1, 0.5, 0.25, 0 and nothing else
	EXPECT_EQ(m->GetNumRegisters(), EXP_REG_NUM_PREDEFINED + 4);
	EXPECT_EQ(m->GetNumOps(), 0);
	ASSERT_NE(m->GetEvaluatedConstants(), nullptr);
	EXPECT_EQ(m->GetEvaluatedConstants()[a->colorRegisters[1]], 0.25f);
}

// In integer arithmetic the lowest int modulo -1 overflows and can stop the program, and so can a
// zero divisor. Here both give 0. Operands past the int range follow fmod instead, as the 1e20 row
// shows, and -7.5 % 2 is -7 % 2 = -1.
TEST_F(MaterialExpressionTest, ModuloOutsideTheIntRangeDoesNotTrap) {
	// Parameters keep the operation from being settled at load, so one compiled op can be run with
	// every pair of operands.
	const kuMaterial* m = ParseExpression("parm0 % parm1");
	ASSERT_EQ(m->GetNumOps(), 1);
	const int reg = m->GetDeformRegister(0);
	struct case_t {
		float a, b, value;
	} cases[] = {
	    {-2147483648.0f, -1, 0}, {1e20f, 3, float(std::fmod(double(1e20f), 3.0))}, {5, 1e30f, 5}, {-5, 0, 0},
	    {-7.5f, 2, -1},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.a);
		std::vector<float> regs(m->GetNumRegisters());
		float parms[12] = {c.a, c.b};
		const float globals[8] = {};
		m->EvaluateRegisters(regs.data(), parms, globals, 0, nullptr);
		EXPECT_EQ(regs[reg], c.value);
	}
	// not a number and infinity give a number, not a trap
	std::vector<float> regs(m->GetNumRegisters());
	float parms[12] = {std::nanf(""), 3};
	const float globals[8] = {};
	// The run with NaN has to return without stopping the program. Its result is overwritten by
	// the next run, and the comparison below is for infinity.
	m->EvaluateRegisters(regs.data(), parms, globals, 0, nullptr);
	parms[0] = std::numeric_limits<float>::infinity();
	m->EvaluateRegisters(regs.data(), parms, globals, 0, nullptr);
	EXPECT_EQ(regs[reg], 0);
}

// An emitter whose loudness is fixed; it plays nothing.
class FixedEmitter : public kuSoundEmitter {
public:
	void Free(bool) override {}
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader*, const int, float, int, bool) override { return 0; }
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int) override {}
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int) const override { return false; }
	int Index() const override { return 1; }
	// Doubled by the expression under test this is 1.5, apart from both the silent result 0 and
	// the forced result 1.
	float CurrentAmplitude() override { return 0.75f; }
	void Reset() override {}
};

// Three sources for the term, with "sound * 2" as the probe: no emitter gives 0, the emitter gives
// 0.75 * 2 = 1.5, and a forced amplitude of 0.5 gives 1.0 whether or not there is an emitter.
TEST_F(MaterialExpressionTest, SoundTermsReadTheEmitterOrTheForcedAmplitude) {
	const kuMaterial* m = ParseExpression("sound * 2");
	// A sound term varies from call to call, so the material must have no constant copy.
	EXPECT_EQ(m->GetEvaluatedConstants(), nullptr);
	const int reg = m->GetDeformRegister(0);
	FixedEmitter emitter;
	EXPECT_EQ(Evaluate(m, 0, nullptr)[reg], 0);
	EXPECT_EQ(Evaluate(m, 0, &emitter)[reg], 1.5f);
	cvarSystem->SetCVarFloat("r_forceSoundOpAmplitude", 0.5f);
	EXPECT_EQ(Evaluate(m, 0, &emitter)[reg], 1.0f);
	EXPECT_EQ(Evaluate(m, 0, nullptr)[reg], 1.0f);
	// Zero switches the forcing off. The variable outlives this test, so it has to be put back or
	// later sound terms would read 0.5.
	cvarSystem->SetCVarFloat("r_forceSoundOpAmplitude", 0);
}

// The switch takes effect when a material is parsed, so it is set before each Parse. It is left on
// at the end because other tests expect constant copies.
TEST_F(MaterialExpressionTest, ConstantRegistersFollowTheSwitch) {
	cvarSystem->SetCVarBool("r_useConstantMaterials", false);
	EXPECT_EQ(ParseExpression("2")->GetEvaluatedConstants(), nullptr);
	cvarSystem->SetCVarBool("r_useConstantMaterials", true);
	EXPECT_NE(ParseExpression("2")->GetEvaluatedConstants(), nullptr);
	Put("materials/tables.mtr", tables);
	// Even with the switch on, a colored stage leaves the material without a constant copy.
	EXPECT_EQ(Parse("{ { map _white colored } }")->GetEvaluatedConstants(), nullptr);
}

// EvaluateRegisters may run on one shared material from several threads, as long as each caller
// has its own output. The material mixes a table, a modulo, a comparison, a sound term and a
// scroll, so hidden shared scratch space in those paths could show up as a difference.
TEST_F(MaterialExpressionTest, EightThreadsGetTheSerialResults) {
	Put("materials/tables.mtr", tables);
	const kuMaterial* m =
	    Parse("{ { map _white rgb ramp[time * 0.1 % 1] * parm0 alpha (global1 > 5) + sound scroll time, parm2 / 3 } }");
	ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED));
	// global1 is 20, so "global1 > 5" is 1; without an emitter the sound adds 0 and alpha stays 1.
	const float globals[8] = {0, 20};
	auto run = [&](int seed, std::vector<float>& out) {
		float parms[12] = {float(seed), 1, float(seed) * 0.5f};
		for (int i = 0; i < 200; i++) {
			// The 200 results lie one after another: step i starts at i times the register count.
			// Seed and step both move the time, so threads evaluate different inputs at the same
			// moment.
			m->EvaluateRegisters(out.data() + i * m->GetNumRegisters(), parms, globals, float(seed + i) * 0.25f,
			                     nullptr);
		}
	};
	std::vector<std::vector<float>> serial(8), parallel(8);
	for (int t = 0; t < 8; t++) {
		// Every buffer gets its full size before the first thread starts, so no thread allocates
		// or moves a vector that it writes into.
		serial[t].resize(200 * m->GetNumRegisters());
		parallel[t].resize(serial[t].size());
		run(t, serial[t]);
	}
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		// std::thread copies its arguments, so the output goes in through std::ref. The lambda
		// refers to locals of this test, which stay alive because the threads are joined below.
		threads.emplace_back(run, t, std::ref(parallel[t]));
	}
	for (std::thread& t : threads) {
		t.join();
	}
	for (int t = 0; t < 8; t++) {
		// Exact equality of floats is meant: the same inputs have to give the same results, not
		// merely close ones.
		EXPECT_EQ(serial[t], parallel[t]) << "thread " << t;
	}
}

TEST_F(MaterialExpressionTest, PrintShowsRegistersAndOps) {
	const kuMaterial* m = ParseExpression("ramp[parm0] + 0.5");
	// Drops what parsing printed, so the comparison sees the output of Print alone.
	testCommon.prints.clear();
	m->Print();
	const int c = m->GetDeformRegister(0);
	// Numbers are given out in parse order after the predefined registers: 21 for the table
	// lookup, 22 for the constant 0.5 and 23 for the sum. Another predefined register would shift
	// all three and the text below. The index 1 inside ramp is parm0's register.
	EXPECT_EQ(c, 23);
	const std::string expected =
	    "register 21: 0.000000\nregister 22: 0.500000\nregister 23: 0.000000\n\n"
	    "21 = ramp[ 1 ]\n23 = 21 OP_TYPE_ADD 22\n";
	EXPECT_EQ(testCommon.prints, expected);
	// the console's "printMaterial" shows the same after the text
	const std::string printed = Run("printMaterial test/m");
	EXPECT_NE(printed.find("Parsed.\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find(expected), std::string::npos) << printed;
}

// Each failure row: its warning, and whether the material ends defaulted.
TEST_F(MaterialTest, BadTextWarnsAndDefaults) {
	// Brackets this deep must be refused at the limit of 64; a parser that recursed once per
	// bracket could run out of stack before it saw the end of the text.
	std::string deep = "{ deform expand ";
	for (int i = 0; i < 5000; i++) {
		deep += "(";
	}
	// A long row without brackets needs a limit of its own, because it adds no bracket depth.
	std::string chain = "{ deform expand 1";
	for (int i = 0; i < 5000; i++) {
		chain += " + parm0";
	}
	// four chains of 1023 products need more temporaries than there are registers
	std::string registers = "{ { map _white color ";
	for (int e = 0; e < 4; e++) {
		// One parm0 and 1023 products make 1024 terms, just within the chain limit, so the
		// register limit is the one that is hit.
		registers += e > 0 ? ", parm0" : "parm0";
		for (int i = 0; i < 1023; i++) {
			registers += " * parm1";
		}
	}
	registers += " } }";
	std::string manyStages = "{";
	// One stage more than the 256 allowed.
	for (int i = 0; i < 257; i++) {
		manyStages += " { map _white }";
	}
	manyStages += " }";
	struct case_t {
		std::string body;
		// A part of the expected warning is enough. An empty string means that the wording is not
		// checked for this row, just the outcome.
		const char* warning;
		bool defaulted;
	} cases[] = {
	    {"{ deform expand - parm0 }", "Bad negative number 'parm0'", true},
	    {"{ deform expand wobble }", "Bad term 'wobble'", true},
	    {"{ deform expand ( 1 + 2 }", "", true},
	    {"{ deform expand ramp 0.5 }", "", true},
	    {"{ bogus }", "unknown general material parameter 'bogus' in 'test/m'", true},
	    {"{ sort\n }", "missing sort parameter", true},
	    {"{ stereoeye\n }", "missing eye parameter", true},
	    {"{ deform particle\n", "deform particle missing particle name", true},
	    {"{ deform wobble }", "Bad deform type 'wobble'", true},
	    {"{ polygonOffset }", "", true},
	    {"{ { map _white", "", true},
	    {"{ { map _white bogus } }", "unknown token 'bogus' in material 'test/m'", true},
	    {"{ { blend GL_FOO, GL_ONE map _white } }", "unknown blend mode 'GL_FOO' in material 'test/m'", true},
	    {"{ { blend GL_ONE, GL_DST_COLOR map _white } }", "unknown blend mode 'GL_DST_COLOR'", true},
	    {"{ { blend GL_ONE GL_ONE map _white } }", "", true},
	    {"{ { texGen spin map _white } }", "bad texGen 'spin' in material test/m", true},
	    {"{ { rotate 1 map _white } }", "no sinTable for rotate defined", true},
	    {"{ { vertexParm 4 1 } }", "bad vertexParm number", true},
	    {"{ { vertexParm2 - 1, 2, 3 } }", "", true},
	    {"{ { fragmentMap 8 _white } }", "bad fragmentMap number", true},
	    {"{ { scroll 1 2 map _white } }", "", true},
	    {manyStages, "exceeded 256 stages", true},
	    {deep, "nested deeper than 64", true},
	    {chain, "chain longer than 1024", true},
	    {registers, "GetExpressionTemporary: material 'test/m' hit MAX_EXPRESSION_REGISTERS", true},
	    // warnings that keep the material
	    {"{ { } }", "material 'test/m' had stage with no image", false},
	    {"{ { map _white texGen normal } { map _white screen } }", "has multiple stages with a texgen", false},
	    {"{ { soundmap", "missing parameter for 'soundmap' keyword", true},
	};
	for (const case_t& c : cases) {
		// Shortened, since some of these texts run to thousands of characters.
		SCOPED_TRACE(c.body.substr(0, 80));
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		// This test writes no tables file, which is why the rotate row finds no sinTable.
		const kuMaterial* m = Parse(c.body);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->TestFlag(MATFLAG_DEFAULTED), c.defaulted);
		if (c.warning[0] != '\0') {
			EXPECT_TRUE(Warned(c.warning)) << testCommon.prints;
		}
		// Nothing of the half-read text may survive: after 256 good stages, too, the material ends
		// with the single default stage.
		if (c.defaulted) {
			// the default definition: one blended stage of the default image
			ASSERT_EQ(m->GetNumStages(), 1);
			EXPECT_EQ(m->GetStage(0)->texture.image, globalImages->defaultImage);
		}
	}
}

// The line breaks in this text matter. qer_editorimage skips the rest of its line, or "extra"
// would be an unknown parameter and default the material, and renderbump keeps the rest of its
// line as its value.
TEST_F(MaterialTest, GlobalKeywordsFillTheModel) {
	const kuMaterial* m = Parse(
	    "{\n qer_editorimage textures/red extra words\n description \"a wall\"\n noShadows suppressInSubview "
	    "portalSky noSelfShadow noPortalFog forceShadows noFog unsmoothedTangents fogLight blendLight ambientLight\n"
	    " spectrum 7\n stereoeye left\n decalInfo 0.25 1.5 ( 1 0.5 0.25 1 ) ( 0.1 0.2 0.3 0.4 )\n"
	    " renderbump size 256 256 models/x.lwo\n lightFalloffImage _noFalloff\n backSided\n"
	    " { map textures/red }\n}");
	ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	EXPECT_STREQ(m->GetDescription(), "a wall");
	EXPECT_EQ(m->GetEditorImage()->GetName(), std::string("textures/red"));
	EXPECT_TRUE(m->TestFlag(MATFLAG_NO_SHADOWS | MATFLAG_NO_SELF_SHADOW));
	// Compares the whole flag word: noFog, portalSky and the light keywords are kept outside it
	// and must not leave bits there. noShadows and forceShadows can both be set.
	EXPECT_EQ(m->GetFlags(),
	          MATFLAG_NO_SHADOWS | MATFLAG_NO_SELF_SHADOW | MATFLAG_NO_PORTAL_FOG | MATFLAG_FORCE_SHADOWS);
	EXPECT_TRUE(m->GetSuppressInSubview() && m->GetPortalSky() && m->GetNoFog() && m->GetUnsmoothedTangents());
	EXPECT_TRUE(m->GetFogLight() && m->GetBlendLight() && m->GetAmbientLight());
	EXPECT_EQ(m->GetSort(), SORT_OPAQUE) << "portalSky keeps the sort";
	EXPECT_EQ(m->GetSpectrum(), 7);
	EXPECT_EQ(m->GetStereoEye(), -1);
	const decalInfo_t& d = m->GetDecalInfo();
	// 0.25 seconds in the text become 250 milliseconds.
	EXPECT_EQ(d.stayTime, 250);
	EXPECT_EQ(d.fadeTime, 1500);
	EXPECT_EQ(d.startColor[1], 0.5f);
	EXPECT_EQ(d.endColor[3], 0.4f);
	EXPECT_STREQ(m->GetRenderBump(), "size 256 256 models/x.lwo");
	ASSERT_NE(m->GetLightFalloffImage(), nullptr);
	EXPECT_EQ(m->GetLightFalloffImage()->GetName(), std::string("_noFalloff"));
	EXPECT_EQ(m->GetCull(), CULL_BACK_SIDED);
	EXPECT_EQ(m->GetEditorAlpha(), 1);
	EXPECT_TRUE(m->GetOverlaysAllowed());
	// Solid is the starting value, and the opaque bit was added when the material was finished
	// with an opaque stage.
	EXPECT_EQ(m->GetContents(), CONTENTS_SOLID | CONTENTS_OPAQUE);
}

// Decal times are seconds in the text and milliseconds in the material; a time
// past the int range of milliseconds holds at its end instead of overflowing.
TEST_F(MaterialTest, DecalTimesHoldAtTheIntRange) {
	struct row_t {
		const char* stay;
		const char* fade;
		// 3e9 seconds would be 3e12 milliseconds, far above the largest int of 2147483647, so the
		// value stops there, and negative times stop at the smallest int. 1e6 seconds are 1e9
		// milliseconds, which still fits and must come through unchanged.
		int wantStay, wantFade;
	} rows[] = {
	    {"2", "0.5", 2000, 500},
	    {"3e9", "-3e9", std::numeric_limits<int>::max(), std::numeric_limits<int>::min()},
	    {"1e6", "-1e30", 1000000000, std::numeric_limits<int>::min()},
	};
	for (const row_t& r : rows) {
		const kuMaterial* m = Parse(std::string("{\n decalInfo ") + r.stay + " " + r.fade +
		                            " ( 1 1 1 1 ) ( 0 0 0 0 )\n { map textures/red }\n}");
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->GetDecalInfo().stayTime, r.wantStay) << r.stay;
		EXPECT_EQ(m->GetDecalInfo().fadeTime, r.wantFade) << r.fade;
	}
}

// Built directly, without text or a running declaration manager, so these are the constructor's
// values. The sort is still undecided, as finishing has not run, and the stage queries have to
// answer although there is no stage.
TEST_F(MaterialTest, AFreshMaterialHasItsDefaults) {
	kuMaterial m;
	EXPECT_STREQ(m.GetDescription(), "<none>");
	EXPECT_EQ(m.GetContents(), CONTENTS_SOLID);
	EXPECT_EQ(m.GetSort(), SORT_UNDECIDED);
	EXPECT_EQ(m.GetDecalInfo().stayTime, 10000);
	EXPECT_EQ(m.GetDecalInfo().fadeTime, 4000);
	EXPECT_EQ(m.GetDecalInfo().startColor[2], 1);
	EXPECT_EQ(m.GetDecalInfo().endColor[0], 0);
	EXPECT_TRUE(m.GetOverlaysAllowed());
	EXPECT_EQ(m.GetEditorAlpha(), 1);
	EXPECT_STREQ(m.ImageName(), "_scratch");
	EXPECT_EQ(m.Texgen(), TG_VERTEX_ST);
}

// Finishing reorders stages and adds missing ones. Ambient stages move to the front, a lone
// diffuse or specular stage gets a bump stage before it, and a lone bump stage gets a diffuse
// stage after it. The "0123" row starts from the order ambient, diffuse, specular, bump.
TEST_F(MaterialTest, FinishingDerivesWhatTheTextLeftOut) {
	struct case_t {
		const char* body;
		// One digit per stage, taken from its lighting value: 0 ambient, 1 bump, 2 diffuse, 3
		// specular, 4 coverage. "124" is an alpha tested diffuse stage with its added bump stage
		// and its coverage copy.
		const char* lightings;  // lighting kind of each stage, in order
		coverageKind_t coverage;
		float sort;
		cullKind_t cull;
		// Two-sided materials that light or that generate normals for a texgen become front sided
		// and get real back faces instead. A plain two-sided stage keeps its cull and needs none.
		bool backSides;
		// In these rows opaque materials allow overlays, unless noimpact or noOverlays forbids it;
		// translucent and alpha tested ones do not, unless forceOverlays asks for them.
		bool overlays;
	} cases[] = {
	    {"{ }", "", COVERAGE_TRANSLUCENT, SORT_MEDIUM, CULL_FRONT_SIDED, false, false},
	    {"{ guisurf entity }", "", COVERAGE_TRANSLUCENT, SORT_MEDIUM, CULL_FRONT_SIDED, false, false},
	    {"{ forceOverlays }", "", COVERAGE_TRANSLUCENT, SORT_MEDIUM, CULL_FRONT_SIDED, false, true},
	    {"{ { blend diffusemap map _white } }", "12", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, false, true},
	    {"{ bumpmap _white }", "12", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, false, true},
	    {"{ bumpmap _white { texGen reflect map _white } }", "01", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED,
	     false, true},
	    {"{ specularmap _white }", "13", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, false, true},
	    {"{ { blend add map _white } diffusemap _white specularmap _white bumpmap _flat }", "0123", COVERAGE_OPAQUE,
	     SORT_OPAQUE, CULL_FRONT_SIDED, false, true},
	    // a leading bump stage heads each group up to the next bump stage
	    {"{ bumpmap _flat specularmap _white diffusemap _white bumpmap _flat diffusemap _white }", "12312",
	     COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, false, true},
	    {"{ { blend diffusemap map _white alphaTest 0.5 } }", "124", COVERAGE_ALPHA_TESTED, SORT_OPAQUE,
	     CULL_FRONT_SIDED, false, false},
	    {"{ twoSided diffusemap _white }", "12", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, true, true},
	    {"{ twoSided { map _white } }", "0", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_TWO_SIDED, false, true},
	    {"{ twoSided { map _white texGen normal } }", "0", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, true, true},
	    {"{ mirror { map _white } }", "0", COVERAGE_OPAQUE, SORT_SUBVIEW, CULL_FRONT_SIDED, false, true},
	    {"{ sort 12.5 translucent { map _white } }", "0", COVERAGE_TRANSLUCENT, 12.5f, CULL_FRONT_SIDED, false, false},
	    {"{ noimpact { map _white } }", "0", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, false, false},
	    {"{ noOverlays { map _white } }", "0", COVERAGE_OPAQUE, SORT_OPAQUE, CULL_FRONT_SIDED, false, false},
	    {"{ deform sprite { blend add map _white } }", "0", COVERAGE_TRANSLUCENT, SORT_MEDIUM, CULL_TWO_SIDED, false,
	     false},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.body);
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		const kuMaterial* m = Parse(c.body);
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
		std::string lightings;
		for (int i = 0; i < m->GetNumStages(); i++) {
			lightings += char('0' + m->GetStage(i)->lighting);
		}
		EXPECT_EQ(lightings, c.lightings);
		EXPECT_EQ(m->GetCoverage(), c.coverage);
		EXPECT_EQ(m->GetSort(), c.sort);
		EXPECT_EQ(m->GetCull(), c.cull);
		EXPECT_EQ(m->GetCreateBackSides(), c.backSides);
		EXPECT_EQ(m->GetOverlaysAllowed(), c.overlays);
		// The editor's alpha follows the coverage: half for translucent materials, full for opaque
		// and alpha tested ones.
		EXPECT_EQ(m->GetEditorAlpha(), c.coverage == COVERAGE_TRANSLUCENT ? 0.5f : 1.0f);
		if (c.coverage == COVERAGE_TRANSLUCENT) {
			EXPECT_TRUE(m->TestFlag(MATFLAG_NO_SHADOWS));
		}
	}
}

// Six stages in the text become eight: five ambient ones in text order, then an added bump stage,
// the diffuse stage that was written first, and its coverage copy. Indices below refer to this
// finished order.
TEST_F(MaterialTest, StageKeywordsFillTheStage) {
	Put("materials/tables.mtr", tables);
	const kuMaterial* m = Parse(
	    "{ alphazeroclamp\n"
	    " { blend diffusemap map textures/red alphaTest 0.5 vertexColor }\n"
	    " { blend add map _white nearest inverseVertexColor privatePolygonOffset\n if parm0 > 0 }\n"
	    " { blend add cubeMap env/sky linear clamp screen2 privatePolygonOffset 3 }\n"
	    " { blend add mirrorRenderMap 64 32 }\n"
	    " { blend add remoteRenderMap 16 8 map _white }\n"
	    " { blend add videomap loop video/intro.roq glassWarp }\n"
	    " deform flare 4\n"
	    "}");
	ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	EXPECT_EQ(m->GetDeform(), DEFORM_FLARE);
	EXPECT_EQ(m->GetCull(), CULL_FRONT_SIDED) << "two-sided, but it lights";
	EXPECT_TRUE(m->GetCreateBackSides());
	EXPECT_TRUE(m->TestFlag(MATFLAG_NO_SHADOWS));
	EXPECT_TRUE(m->GetSubview());
	EXPECT_EQ(m->GetRegisterValues()[m->GetDeformRegister(0)], 4);
	// ambient stages first, then the added bump, the diffuse stage and its coverage copy
	ASSERT_EQ(m->GetNumStages(), 8);
	EXPECT_EQ(m->GetNumAmbientStages(), 5);
	const shaderStage_t* add = m->GetStage(0);
	EXPECT_EQ(add->vertexColor, VERTEX_COLOR_INVERSE_MODULATE);
	EXPECT_EQ(add->texture.image->GetFilter(), TF_NEAREST);
	EXPECT_EQ(add->texture.image->GetRepeat(), TR_CLAMP_TO_ZERO) << "alphazeroclamp is zeroclamp";
	// Without a number the offset is 1; the next stage gives 3. The line break after the keyword
	// keeps the parser from taking "if" for its value.
	EXPECT_EQ(add->privatePolygonOffset, 1);
	EXPECT_EQ(Evaluate0(m)[add->ifRegister], 1);
	const shaderStage_t* cube = m->GetStage(1);
	EXPECT_EQ(cube->texture.texgen, TG_SCREEN2);
	// The stage's own clamp overrides the material's alphazeroclamp, which applies to the stage
	// before it.
	EXPECT_EQ(cube->texture.image->GetRepeat(), TR_CLAMP);
	EXPECT_EQ(cube->texture.image->GetFilter(), TF_LINEAR);
	EXPECT_EQ(cube->privatePolygonOffset, 3);
	const shaderStage_t* mirror = m->GetStage(2);
	EXPECT_EQ(mirror->texture.dynamicImage, DYNAMIC_MIRROR_RENDER);
	// mirrorRenderMap brings the screen texgen with it, while remoteRenderMap below stays on the
	// vertex coordinates.
	EXPECT_EQ(mirror->texture.texgen, TG_SCREEN);
	EXPECT_EQ(mirror->texture.width, 64);
	EXPECT_EQ(mirror->texture.height, 32);
	EXPECT_EQ(mirror->texture.image, nullptr) << "a dynamic image needs no picture";
	EXPECT_EQ(m->GetStage(3)->texture.dynamicImage, DYNAMIC_REMOTE_RENDER);
	EXPECT_EQ(m->GetStage(3)->texture.texgen, TG_VERTEX_ST);
	EXPECT_NE(m->GetStage(4)->texture.cinematic, nullptr);
	EXPECT_EQ(m->GetStage(5)->lighting, LIGHTING_BUMP);
	const shaderStage_t* diffuse = m->GetStage(6);
	const shaderStage_t* coverage = m->GetStage(7);
	EXPECT_EQ(diffuse->lighting, LIGHTING_DIFFUSE);
	// The alpha test moves from the diffuse stage to the copy, so the coverage stage does the
	// testing.
	EXPECT_FALSE(diffuse->alphaTested);
	EXPECT_EQ(diffuse->texture.image->GetUsage(), TD_DIFFUSE);
	EXPECT_EQ(coverage->lighting, LIGHTING_COVERAGE);
	EXPECT_TRUE(coverage->alphaTested);
	// The copy names the same picture but asks for it with another usage, so it is not the diffuse
	// stage's image object.
	EXPECT_EQ(coverage->texture.image->GetUsage(), TD_COVERAGE);
	EXPECT_STREQ(coverage->texture.image->GetName(), "textures/red");
	EXPECT_EQ(m->GetCoverage(), COVERAGE_ALPHA_TESTED);
	EXPECT_TRUE(Warned("multiple stages with a texgen"));
}

// Rows are s' and t', columns the factors of s and t and the offset. The keyword written last acts
// on the coordinates first: translate then scale gives 2s + 0.25, scale then translate gives 2(s +
// 0.25) = 2s + 0.5. centerScale keeps 0.5 in place: 0.5 - 2 * 0.5 = -0.5.
TEST_F(MaterialTest, TextureMatricesCombineInTextOrder) {
	Put("materials/tables.mtr", tables);
	struct case_t {
		const char* stage;
		float m[2][3];
	} cases[] = {
	    {"translate 0.25, 0.5 scale 2, 4", {{2, 0, 0.25f}, {0, 4, 0.5f}}},
	    {"scale 2, 4 translate 0.25, 0.5", {{2, 0, 0.5f}, {0, 4, 2}}},
	    {"scroll time, parm0", {{1, 0, 1.5f}, {0, 1, 1}}},
	    {"centerScale 2, 4", {{2, 0, -0.5f}, {0, 4, -1.5f}}},
	    {"shear 1, 2", {{1, 1, -0.5f}, {2, 1, -1}}},
	    {"rotate 0.25", {{0, -1, 1}, {1, 0, 0}}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.stage);
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		const kuMaterial* m = Parse(std::string("{ { map _white ") + c.stage + " } }");
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
		const textureStage_t& ts = m->GetStage(0)->texture;
		EXPECT_TRUE(ts.matrixSet);
		std::vector<float> regs(m->GetNumRegisters());
		const float parms[12] = {1};
		const float globals[8] = {};
		m->EvaluateRegisters(regs.data(), parms, globals, 1.5f, nullptr);
		for (int r = 0; r < 2; r++) {
			for (int k = 0; k < 3; k++) {
				// The matrix holds register indices, so its values are read through the evaluated
				// registers. The rotate row has 1 and 0 from the tables, which makes it s' = 1 - t
				// and t' = s.
				EXPECT_FLOAT_EQ(regs[ts.matrix[r][k]], c.m[r][k]) << r << "," << k;
			}
		}
	}
	// products of constants fold; what reads the two lookups stays
	EXPECT_EQ(Parse("{ { map _white rotate 0.25 } }")->GetNumOps(), 9);
	// Scale and translation are constants here, so their products are worked out while parsing and
	// leave no op behind.
	EXPECT_EQ(Parse("{ { map _white scale 2, 4 translate 0.25, 0.5 } }")->GetNumOps(), 0);
}

// 255 video stages and this one fill all 256 slots. With no slot for the coverage copy, the test
// must stay on the diffuse stage; otherwise the material would silently lose its alpha test.
TEST_F(MaterialTest, TheLastStageKeepsItsAlphaTestWhenNoSlotIsLeftForItsCopy) {
	std::string body = "{";
	for (int i = 0; i < 255; i++) {
		body += " { videomap v.roq }";
	}
	body += " { blend diffusemap map _white alphaTest 0.5 videomap v.roq } }";
	const kuMaterial* m = Parse(body);
	ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	ASSERT_EQ(m->GetNumStages(), MAX_SHADER_STAGES);
	const shaderStage_t* last = m->GetStage(MAX_SHADER_STAGES - 1);
	EXPECT_EQ(last->lighting, LIGHTING_DIFFUSE);
	EXPECT_TRUE(last->alphaTested);
	EXPECT_TRUE(Warned("no room for the coverage copy"));
	// a diffuse stage and its copy share one video, released once (the sanitizer build checks)
	declManager->Shutdown();
	started = false;
	const kuMaterial* shared = Parse("{ { blend diffusemap alphaTest 0.5 videomap v.roq } }");
	// Bump, diffuse and coverage. The last two are the pair that shares a video.
	ASSERT_EQ(shared->GetNumStages(), 3);
	EXPECT_EQ(shared->GetStage(1)->texture.cinematic, shared->GetStage(2)->texture.cinematic);
	// A video counts as the stage's picture, so the missing image warning must not come up.
	EXPECT_FALSE(Warned("had stage with no image"));
	// Closing has to clear both stages' pointers, since a pointer left in the copy would refer to
	// a released video.
	shared->CloseCinematic();
	EXPECT_EQ(shared->GetStage(2)->texture.cinematic, nullptr);
}

// The fast path takes one diffuse stage whose colour is constant and near white, 0.95 passing and
// 0.8 not, without a texture matrix or vertex colour. The bump image may be the one that finishing
// adds, and a missing specular image is replaced by black.
TEST_F(MaterialTest, FastPathImagesNeedConstantBumpAndDiffuse) {
	struct case_t {
		const char* body;
		bool fast;
		bool black;  // the specular image stands in
	} cases[] = {
	    {"{ bumpmap _flat diffusemap textures/red specularmap _white }", true, false},
	    {"{ diffusemap textures/red }", true, true},
	    {"{ { blend diffusemap map textures/red rgb 0.95 } }", true, true},
	    {"{ { blend diffusemap map textures/red rgb 0.8 } }", false, false},
	    {"{ { blend diffusemap map textures/red scale 2, 2 } }", false, false},
	    {"{ { blend diffusemap map textures/red vertexColor } }", false, false},
	    {"{ { blend diffusemap map textures/red rgb parm0 } }", false, false},
	    {"{ diffusemap textures/red diffusemap _white }", false, false},
	    {"{ { map _white } }", false, false},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.body);
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		const kuMaterial* m = Parse(c.body);
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
		// The images come together or not at all, so a caller can test one of them.
		EXPECT_EQ(m->GetFastPathDiffuseImage() != nullptr, c.fast);
		EXPECT_EQ(m->GetFastPathBumpImage() != nullptr, c.fast);
		if (c.fast) {
			EXPECT_STREQ(m->GetFastPathDiffuseImage()->GetName(), "textures/red");
			EXPECT_EQ(m->GetFastPathSpecularImage() == globalImages->blackImage, c.black);
		}
	}
}

TEST_F(MaterialTest, ParsingSurvivesFailingAllocations) {
	Put("materials/tables.mtr", tables);
	Put("materials/test.mtr",
	    "test/m { twoSided { blend diffusemap map textures/red alphaTest 0.5 videomap v.roq }\n"
	    "{ blend add map _white rgb sinTable[time] * parm0 scroll time, 0.5 } bumpmap _flat }\n");
	Start();
	// The callback parses the material again on each run and reports whether it came out whole. A
	// run that failed half way must leave the manager able to reload.
	const int runs = SweepImageAllocationFailures([&] {
		declManager->Reload(true);
		const kuMaterial* m = declManager->FindMaterial("test/m", false);
		// Four stages: the added one, bump, diffuse and its coverage copy. Two ops: the sinTable
		// lookup and its product with parm0; the scroll needs none.
		return m != nullptr && !m->TestFlag(MATFLAG_DEFAULTED) && m->GetNumStages() == 4 && m->GetNumOps() == 2;
	});
	EXPECT_GT(runs, 3);
}

TEST_F(MaterialTest, TheGameTablesTurnStagesAroundTheirCentre) {
	// The game's own tables replace the four-entry ones of the other tests, so eighth turns have
	// values to look up.
	Put("materials/tables.mtr", ReadSource("base/materials/tables.mtr"));
	// a quarter turn: s' = 1 - t, t' = s
	const kuMaterial* m = Parse("{ { map _white rotate 0.25 } { map _white rotate parm0 * 0.125 } }");
	ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	const std::vector<float> regs = Evaluate0(m);
	const float quarter[2][3] = {{0, -1, 1}, {1, 0, 0}};
	// Evaluate0 sets parm0 to 1, so the second stage turns by 0.125, where sine and cosine are
	// both about 0.7071. Turning around 0.5 leaves offsets of 0.5 for s and 0.5 - 0.7071 = -0.2071
	// for t.
	const float eighth = std::sqrt(0.5f);
	const float turned[2][3] = {{eighth, -eighth, 0.5f}, {eighth, eighth, 0.5f - eighth}};
	for (int r = 0; r < 2; r++) {
		for (int k = 0; k < 3; k++) {
			// A tolerance is needed because these values come out of a table and not from sin and
			// cos themselves.
			EXPECT_NEAR(regs[m->GetStage(0)->texture.matrix[r][k]], quarter[r][k], 1e-5f) << r << k;
			EXPECT_NEAR(regs[m->GetStage(1)->texture.matrix[r][k]], turned[r][k], 1e-5f) << r << k;
		}
	}
}

}  // namespace
