// The compiler's token reader and declarations: namespaces, objects and their
// fields and member functions, functions with parameters and prototypes,
// variables with constant initial values, and the error texts with their lines.

#include <gtest/gtest.h>

#include <string>

#include "game/script/Script_Compiler.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class ScriptCompilerTest : public GameTest {
protected:
	void SetUp() override {
		try {
			GameTest::SetUp();
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
		gameLocal.MapShutdown();
		gameLocal.program.Restart();
	}
	void TearDown() override {
		gameLocal.program.Restart();
		GameTest::TearDown();
	}
};

// The text a compile of source throws, or "<no error>".
std::string Compile(const char* source, const char* filename = "maps/test.script", bool console = false) {
	return Error([&] {
		kuCompiler compiler;
		compiler.CompileFile(source, filename, console);
	});
}

kuVarDef* Global(const char* name, kuTypeDef* type = nullptr) {
	return gameLocal.program.GetDef(type, name, &def_namespace);
}

TEST_F(ScriptCompilerTest, ErrorsCarryTheirTextAndTheLineOfTheLastTokenRead) {
	struct case_t {
		const char* source;
		int line;
		const char* message;
	};
	const case_t cases[] = {
	    {"float a;\nfloat a;\n", 2, "a redeclared"},
	    {"foo x;", 1, "\"foo\" is not a type"},
	    {"float\n1;", 1, "'1' is not a name"},
	    {"float a\nfloat b;", 1, "expected ';', found 'float'"},
	    {"float a ^ 1;", 1, "Unknown punctuation '^'"},
	    {"void q::f() {}", 1, "Unknown object name 'q'"},
	    {"object a : float {};", 1, "Objects may only inherit from objects."},
	    {"object a {};\nobject a {};", 2, "'a' : redefinition; different basic types"},
	    {"object a {\nnamespace n;\n};", 1, "A namespace may only be defined globally, or within another namespace"},
	    {"void f(float x,\nfloat x) {}", 2, "'x' defined more than once in function parameters"},
	    {"void f() {}\nvoid f() {}", 2, "f redeclared"},
	    {"void f() {\nfloat a;\n", 2, "Unexpected end of file inside function 'f'.  Missing closing braces."},
	    {"string s = -3;", 1, "wrong immediate type for 's'"},
	    {"float s = -\"x\";", 1, "wrong immediate type for '-' on variable 's'"},
	    {"float s = \"x\";", 1, "wrong immediate type for 's'"},
	    {"vector v = '1 2';", 1, "Couldn't read vector. '1 2' is not in the form of 'x y z'"},
	    {"vector v = '1 - x 3';", 1, "expected a number following '-' but found 'x' in vector '1 - x 3'"},
	    {"vector v = '1 y 3';", 1, "vector '1 y 3' is not in the form of 'x y z'.  expected float value, found 'y'"},
	    {"object a {\nfloat x;\n", 2, "expected '}', found ''"},
	};
	for (const case_t& c : cases) {
		gameLocal.program.Restart();
		EXPECT_EQ(Compile(c.source),
		          std::string(va("Error: file %s, line %d: %s\n",
		                         gameLocal.program.GetFilename(gameLocal.program.GetFilenum("maps/test.script")),
		                         c.line, c.message)))
		    << c.source;
		gameLocal.program.Restart();
		EXPECT_EQ(Compile(c.source, "console", true), std::string("Error: ") + c.message + "\n") << c.source;
	}
}

TEST_F(ScriptCompilerTest, NamespacesNestOnlyToTheirLimit) {
	std::string deep;
	for (int i = 0; i <= kuCompiler::MAX_NESTING_DEPTH; i++) {
		deep += "namespace n {\n";
	}
	EXPECT_EQ(Compile(deep.c_str(), "console", true),
	          va("Error: Namespaces nested deeper than %d\n", kuCompiler::MAX_NESTING_DEPTH));
	gameLocal.program.Restart();
	EXPECT_EQ(Compile("namespace outer { namespace inner { float a; } float b; }\nfloat b;"), "<no error>");
	kuVarDef* outer = Global("outer", &type_namespace);
	ASSERT_NE(outer, nullptr);
	kuVarDef* inner = gameLocal.program.GetDef(&type_namespace, "inner", outer);
	ASSERT_NE(inner, nullptr);
	EXPECT_NE(gameLocal.program.GetDef(&type_float, "a", inner), nullptr);
	EXPECT_NE(gameLocal.program.GetDef(&type_float, "b", outer), nullptr);
	EXPECT_NE(Global("b", &type_float), nullptr);
}

TEST_F(ScriptCompilerTest, GlobalsTakeTheirTypesAndConstantInitialValues) {
	ASSERT_EQ(Compile("float a = -3, b;\nstring s = \"text\";\nstring e;\nvector v = '1 -2 3.5';\n"
	                  "entity ent = $door;\nboolean yes;\n"),
	          "<no error>");
	EXPECT_EQ(*Global("a", &type_float)->value.floatPtr, -3.0f);
	EXPECT_EQ(*Global("b", &type_float)->value.floatPtr, 0.0f);
	EXPECT_STREQ(Global("s", &type_string)->value.stringPtr, "text");
	EXPECT_STREQ(Global("e", &type_string)->value.stringPtr, "");
	const kuVec3& v = *Global("v", &type_vector)->value.vectorPtr;
	EXPECT_EQ(v.x, 1.0f);
	EXPECT_EQ(v.y, -2.0f);
	EXPECT_EQ(v.z, 3.5f);
	EXPECT_EQ(*Global("ent", &type_entity)->value.entityNumberPtr, 0);
	EXPECT_NE(Global("yes", &type_boolean), nullptr);
}

TEST_F(ScriptCompilerTest, ObjectsInheritFieldsAndFunctionsAndDefineMembersOutside) {
	ASSERT_EQ(Compile("object a {\n\tfloat x;\n\tvoid init();\n\tfloat get(float scale);\n};\n"
	                  "object b : a {\n\tvector y;\n\tvoid init();\n};\n"
	                  "void a::init() {}\nfloat a::get(float scale) {}\nvoid b::init() { $lamp.on(); }\n"),
	          "<no error>");
	kuTypeDef* a = gameLocal.program.FindType("a");
	kuTypeDef* b = gameLocal.program.FindType("b");
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->SuperClass(), a);
	EXPECT_EQ(a->Size(), type_float.Size());
	EXPECT_EQ(b->Size(), a->Size() + type_vector.Size());
	EXPECT_NE(gameLocal.program.GetDef(nullptr, "x", a->def), nullptr);
	EXPECT_NE(gameLocal.program.GetDef(nullptr, "y", b->def), nullptr);
	// b's init replaces a's in place; get stays inherited at its index
	ASSERT_EQ(b->NumFunctions(), 2);
	EXPECT_EQ(b->GetFunction(0), gameLocal.program.FindFunction("b::init"));
	EXPECT_EQ(b->GetFunction(1), gameLocal.program.FindFunction("a::get"));
	const function_t* get = gameLocal.program.FindFunction("a::get");
	ASSERT_NE(get, nullptr);
	EXPECT_EQ(get->parmTotal, type_object.Size() + type_float.Size());
	EXPECT_NE(get->firstStatement, 0);
	EXPECT_NE(Global("$lamp", &type_entity), nullptr);
}

TEST_F(ScriptCompilerTest, APrototypeTakesItsBodyLaterAndBodiesAreALoneReturn) {
	ASSERT_EQ(Compile("void f(float x, entity e);\n\nvoid f(float x, entity e) {\n\tif (x) { e.hide(); }\n}\n"),
	          "<no error>");
	const function_t* f = gameLocal.program.FindFunction("f");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(f->numStatements, 1);
	const statement_t& ret = gameLocal.program.GetStatement(f->firstStatement);
	EXPECT_EQ(ret.op, OP_RETURN);
	EXPECT_EQ(ret.linenumber, 5);
	EXPECT_EQ(f->parmTotal, type_float.Size() + type_entity.Size());
}

}  // namespace
