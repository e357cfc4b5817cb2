// The compiled program: the built-in types, sizes and layouts of globals,
// fields and objects, methods and their overrides, script objects and their
// save records, scopes and look-ups; the three capacity limits; start-up, map
// compiles and restarts; the file-name cache; the opcode table against its
// transcription; listings and the compile statistics; and the save record,
// walked by the independent reader in tools/, its checksum, its damaged
// forms and an out-of-memory sweep over its restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/Heap.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// The pointer is not read again; initialising it registers the environment before main starts, and
// googletest sets it up ahead of the first test and deletes it at the end.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

kuProgram& Program() {
	return gameLocal.program;
}

// Back to the start-up program, as a map's end does (its threads go with it).
void Restart() {
	gameLocal.MapShutdown();  // nothing without a map
	// Comes after the map's shutdown, because the map's threads run functions and statements that
	// this call throws away.
	gameLocal.program.Restart();
}

typedef std::vector<unsigned char> bytes_t;

// Copies the contents, so the result stays valid after the memory file is gone.
bytes_t Bytes(const kuFile_Memory& f) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(f.GetDataPtr());
	return bytes_t(p, p + f.Length());
}

// A save is written to two streams: state holds the numbers, and for a string its offset into
// strings, where the text is. They belong together and are restored as a pair.
struct record_t {
	bytes_t state;
	bytes_t strings;
};

// The program's save record alone.
record_t SaveRecord() {
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		// No object list is written in front, so the program's record starts at byte 0 of state.
		// RestoreRecord matches this by not calling CreateObjects.
		kuSaveGame savegame(&state, &strings, SAVEGAME_VERSION);
		Program().Save(&savegame);
		// Close adds to the files, so it has to come before their bytes are copied.
		savegame.Close();
	}
	return {Bytes(state), Bytes(strings)};
}

// Restore of a record; a damaged one raises the reader's error.
bool RestoreRecord(const record_t& record) {
	kuFile_Memory state("state", reinterpret_cast<const char*>(record.state.data()),
	                    static_cast<int>(record.state.size()));
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(record.strings.data()),
	                      static_cast<int>(record.strings.size()));
	kuRestoreGame savegame(&state, &strings, SAVEGAME_VERSION);
	// There are two ways to fail: damaged data raises an error, while a record that was saved from
	// a different compiled program gives false.
	return Program().Restore(&savegame);
}

class ScriptProgramTest : public GameTest {};

// ---- types, definitions and objects ---------------------------------------------------------

TEST_F(ScriptProgramTest, TheBuiltInTypesHaveTheirNamesSizesAndDefinitions) {
	struct case_t {
		kuTypeDef* type;
		kuVarDef* def;
		etype_t etype;
		const char* name;
		int size;
	};
	// Memory goes in steps of eight bytes: a float's 4 take up 8 and a vector's 12 take up 16. A
	// string is held in place with its full 128, and void takes nothing.
	const case_t cases[] = {
	    {&type_void, &def_void, etype_void, "void", 0},
	    {&type_scriptevent, &def_scriptevent, etype_scriptevent, "scriptevent", 8},
	    {&type_namespace, &def_namespace, etype_namespace, "namespace", 8},
	    {&type_string, &def_string, etype_string, "string", 128},
	    {&type_float, &def_float, etype_float, "float", 8},
	    {&type_vector, &def_vector, etype_vector, "vector", 16},
	    {&type_entity, &def_entity, etype_entity, "entity", 8},
	    {&type_field, &def_field, etype_field, "field", 8},
	    {&type_function, &def_function, etype_function, "function", 8},
	    {&type_virtualfunction, &def_virtualfunction, etype_virtualfunction, "virtual function", 8},
	    {&type_pointer, &def_pointer, etype_pointer, "pointer", 8},
	    {&type_object, &def_object, etype_object, "object", 8},
	    {&type_jumpoffset, &def_jumpoffset, etype_jumpoffset, "<jump>", 8},
	    {&type_argsize, &def_argsize, etype_argsize, "<argsize>", 8},
	    {&type_boolean, &def_boolean, etype_boolean, "boolean", 8},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(c.type->Type(), c.etype) << c.name;
		EXPECT_STREQ(c.type->Name(), c.name);
		EXPECT_EQ(c.type->Size(), c.size) << c.name;
		EXPECT_EQ(c.type->def, c.def) << c.name;
		EXPECT_EQ(c.def->TypeDef(), c.type) << c.name;
		EXPECT_EQ(c.def->num, 0);
		// Built-in definitions stand outside the scopes, so a look-up by name does not come upon
		// them; ChainGetDef below skips a null scope for this reason.
		EXPECT_EQ(c.def->scope, nullptr);
		EXPECT_EQ(c.def->initialized, kuVarDef::uninitialized);
		EXPECT_EQ(c.type->NumParameters(), 0);
	}
	EXPECT_EQ(type_function.ReturnType(), &type_void);
}

TEST_F(ScriptProgramTest, GlobalsTakeTheirTypesSizesAndVectorsGetComponents) {
	kuProgram& program = Program();
	struct case_t {
		kuTypeDef* type;
		int size;
	};
	const case_t cases[] = {{&type_string, 128}, {&type_vector, 16}, {&type_float, 8}, {&type_entity, 8}};
	for (const case_t& c : cases) {
		const int before = program.GlobalsUsed();
		kuVarDef* def = program.AllocDef(c.type, va("g_%s", c.type->Name()), &def_namespace, false);
		EXPECT_EQ(program.GlobalsUsed() - before, c.size) << c.type->Name();
		// Globals are handed out end to end: a new one begins where the used memory ended before
		// it.
		EXPECT_EQ(def->value.bytePtr, program.GlobalMemory() + before);
	}
	kuVarDef* vec = program.GetDef(&type_vector, "g_vector", &def_namespace);
	ASSERT_NE(vec, nullptr);
	const char* const components[] = {"g_vector_x", "g_vector_y", "g_vector_z"};
	// The components are views of the vector's own floats at bytes 0, 4 and 8. They cost no
	// memory, which is why the vector counted as 16 above.
	for (int i = 0; i < 3; i++) {
		const kuVarDef* component = program.GetDef(nullptr, components[i], &def_namespace);
		ASSERT_NE(component, nullptr) << components[i];
		EXPECT_EQ(component->value.bytePtr, vec->value.bytePtr + 4 * i);
		EXPECT_STREQ(component->TypeDef()->Name(), "vector float");
	}

	// in a function, on the stack: the frame grows by the size, objects by a reference
	kuVarDef* fdef = program.AllocDef(&type_function, "frame_probe", &def_namespace, true);
	// Must come before the locals are defined, since their definitions take offsets in this
	// function's frame and enlarge it.
	function_t& func = program.AllocFunction(fdef);
	kuTypeDef* object = ObjectType("frame_obj");
	Field(object, &type_string, "name");
	kuVarDef* s = program.AllocDef(&type_string, "s", fdef, false);
	kuVarDef* o = program.AllocDef(object, "o", fdef, false);
	kuVarDef* v = program.AllocDef(&type_vector, "v", fdef, false);
	EXPECT_EQ(s->initialized, kuVarDef::stackVariable);
	EXPECT_EQ(s->value.stackOffset, 0);
	EXPECT_EQ(o->value.stackOffset, 128);
	EXPECT_EQ(v->value.stackOffset, 136);
	EXPECT_EQ(program.GetDef(nullptr, "v_z", fdef)->value.stackOffset, 144);
	// The string takes 0 to 127, the object reference 128 to 135 and the vector 136 to 151, so the
	// frame ends at 152. v_z is the vector's third float, at 136 + 8 = 144.
	EXPECT_EQ(func.locals, 152);
	// a global of an object type reserves the object's own size
	const int before = program.GlobalsUsed();
	// The type has one string field, so the global takes 128 bytes, where the same type on the
	// stack took 8 for a reference.
	program.AllocDef(object, "global_obj", &def_namespace, false);
	EXPECT_EQ(program.GlobalsUsed() - before, 128);
}

TEST_F(ScriptProgramTest, ObjectFieldsLayOutAfterTheirBaseAndGetVariableFindsThem) {
	kuTypeDef* base = ObjectType("layout_base");
	kuVarDef* health = Field(base, &type_float, "health");
	kuVarDef* origin = Field(base, &type_vector, "origin");
	// A field of an object type is a reference of 8 bytes, so a type can have a field of its own
	// type.
	kuVarDef* friendObj = Field(base, base, "friend");
	kuVarDef* who = Field(base, &type_entity, "who");
	kuVarDef* label = Field(base, &type_string, "label");
	EXPECT_EQ(base->Size(), 8 + 16 + 8 + 8 + 128);
	kuTypeDef* derived = ObjectType("layout_derived", base);
	kuVarDef* extra = Field(derived, &type_float, "extra");
	// Gets a slot of its own behind extra and leaves the base's float at offset 0 untouched; the
	// hiding affects look-ups by name.
	kuVarDef* again = Field(derived, &type_string, "health");  // hides the base's
	EXPECT_EQ(derived->Size(), base->Size() + 8 + 128);

	struct field_t {
		kuVarDef* def;
		int offset;
	};
	// Each offset is the sum of the sizes before it: origin follows 8 bytes of health, friend
	// comes at 8 + 16 = 24, and extra starts at the base's size of 168, with the new health 8
	// bytes later.
	const field_t offsets[] = {{health, 0}, {origin, 8},  {friendObj, 24}, {who, 32},
	                           {label, 40}, {extra, 168}, {again, 176}};
	for (const field_t& f : offsets) {
		EXPECT_EQ(f.def->value.ptrOffset, f.offset) << f.def->Name();
	}
	EXPECT_EQ(Program().GetDef(nullptr, "origin_y", base->def)->value.ptrOffset, 12);

	kuScriptObject object;
	ASSERT_TRUE(object.SetType("layout_derived"));
	struct lookup_t {
		const char* name;
		etype_t etype;
		int offset;  // -1: null
	};
	const lookup_t lookups[] = {
	    {"extra", etype_float, 168},  {"label", etype_string, 40},
	    {"origin", etype_vector, 8},  {"who", etype_entity, 32},
	    {"friend", etype_object, 24}, {"health", etype_string, 176},  // the most derived one
	    {"health", etype_float, -1},  // the derived one is a string: no search further down
	    {"nothing", etype_float, -1},
	};
	for (const lookup_t& l : lookups) {
		// The answer is a pointer into the object's block, so the expected value is the block's
		// start plus the field's offset, or null where the name or the type does not fit.
		const unsigned char* p = object.GetVariable(l.name, l.etype);
		EXPECT_EQ(p, l.offset < 0 ? nullptr : object.data + l.offset) << l.name;
	}
	kuScriptObject none;
	EXPECT_EQ(none.GetVariable("health", etype_float), nullptr);
}

TEST_F(ScriptProgramTest, AnOverrideReplacesItsBaseMethodInPlaceAndOthersAppend) {
	kuTypeDef* base = ObjectType("method_base");
	kuTypeDef* derived = ObjectType("method_derived", base);
	function_t* think = Method(base, "think");
	function_t* idle = Method(base, "idle");
	// the derived type starts with its base's methods, as the compiler copies them
	for (int i = 0; i < base->NumFunctions(); i++) {
		// Without these copies the derived type would have no slot for think, and the override
		// would be appended instead of taking slot 0.
		derived->AddFunction(base->GetFunction(i));
	}
	function_t* override = Method(derived, "think");
	EXPECT_EQ(derived->NumFunctions(), 2);
	EXPECT_EQ(derived->GetFunction(0), override);
	EXPECT_EQ(derived->GetFunctionNumber(override), 0);
	// An overriding method keeps its base's number, so a number found through the base type picks
	// the right method in the derived one.
	EXPECT_EQ(derived->GetFunctionNumber(idle), 1);
	EXPECT_EQ(base->GetFunction(0), think);
	// the same name with another return type is a method of its own
	function_t* other = Method(derived, "idle", &type_float);
	EXPECT_EQ(derived->NumFunctions(), 3);
	EXPECT_EQ(derived->GetFunction(2), other);
	// The base's think was replaced in the derived list, so it has no number there, although the
	// base still lists it.
	EXPECT_EQ(derived->GetFunctionNumber(think), -1);

	kuScriptObject object;
	ASSERT_TRUE(object.SetType("method_derived"));
	EXPECT_EQ(object.GetFunction("think"), override);
	EXPECT_EQ(object.GetConstructor(), nullptr);
	// Added to the base after the object got its type, so GetConstructor has to look it up when
	// asked; the derived type holds no copy.
	function_t* init = Method(base, "init");
	EXPECT_EQ(object.GetConstructor(), init);  // found down the base chain
	EXPECT_EQ(Program().FindFunction("method_derived::think"), override);
	EXPECT_EQ(Program().FindFunction("think", derived), override);
}

TEST_F(ScriptProgramTest, SetTypeTakesOnlyObjectTypesAndClearsTheBlock) {
	kuTypeDef* type = ObjectType("set_obj");
	Field(type, &type_float, "f");
	kuScriptObject object;
	ASSERT_TRUE(object.SetType("set_obj"));
	ASSERT_NE(object.data, nullptr);
	unsigned char* block = object.data;
	// A mark in the block: it has to be 0 again after the second SetType, which keeps the address
	// and so could pass unnoticed otherwise.
	block[0] = 7;
	ASSERT_TRUE(object.SetType("set_obj"));
	EXPECT_EQ(object.data, block);  // the same type keeps its block, zeroed
	EXPECT_EQ(block[0], 0);

	struct case_t {
		const char* name;
		const char* warning;
	};
	// "vector float" is the type of vector components. It is found by name, so it gets past the
	// first refusal and reaches the second.
	const case_t cases[] = {
	    {"no_such_type", "kuScriptObject::SetType: Unknown type 'no_such_type'"},
	    {"vector float",
	     "kuScriptObject::SetType: Can't create object of type 'vector float'.  Must be an object type."},
	};
	for (const case_t& c : cases) {
		// Each case starts with an object in place, so the checks below show that a refused type
		// also drops the one held before.
		ASSERT_TRUE(object.SetType("set_obj"));
		roles.warnings.clear();
		EXPECT_FALSE(object.SetType(c.name));
		EXPECT_FALSE(object.HasObject());
		EXPECT_EQ(object.data, nullptr);
		ASSERT_EQ(roles.warnings.size(), 1u);
		EXPECT_EQ(roles.warnings[0], c.warning);
	}
}

TEST_F(ScriptProgramTest, ScriptObjectsSaveTheirTypeAndBlockAndRefuseAnotherSize) {
	kuTypeDef* type = ObjectType("saved_obj");
	Field(type, &type_float, "f");
	kuScriptObject object;
	ASSERT_TRUE(object.SetType("saved_obj"));
	object.data[3] = 0x42;
	kuScriptObject empty;

	struct case_t {
		const char* what;
		// Writes one record. The hand-made ones consist of a type name and a size, and end there
		// because the restore stops at either.
		std::function<void(kuSaveGame&)> write;
		const char* error;  // null: restores
	};
	const case_t cases[] = {
	    {"the object", [&](kuSaveGame& s) { object.Save(&s); }, nullptr},
	    {"no object", [&](kuSaveGame& s) { empty.Save(&s); }, nullptr},
	    {"an unknown type",
	     [](kuSaveGame& s) {
		     s.WriteString("lost_obj");
		     s.WriteInt(8);
	     },
	     "kuScriptObject::Restore: failed to restore object of type 'lost_obj'."},
	    {"another size",
	     [](kuSaveGame& s) {
		     // saved_obj has one float and so 8 bytes; 16 stands for a save made when the type had
		     // another layout.
		     s.WriteString("saved_obj");
		     s.WriteInt(16);
	     },
	     "kuScriptObject::Restore: size of object 'saved_obj' doesn't match size in save game."},
	};
	for (const case_t& c : cases) {
		kuFile_Memory state("state");
		kuFile_Memory strings("strings");
		{
			kuSaveGame savegame(&state, &strings, SAVEGAME_VERSION);
			c.write(savegame);
			// Reading this number back afterwards shows that Restore took exactly its own bytes,
			// also for an object without a type.
			savegame.WriteInt(12345);  // what follows the record
			savegame.Close();
		}
		const bytes_t s = Bytes(state);
		const bytes_t t = Bytes(strings);
		kuFile_Memory in("in", reinterpret_cast<const char*>(s.data()), static_cast<int>(s.size()));
		kuFile_Memory inStrings("strings", reinterpret_cast<const char*>(t.data()), static_cast<int>(t.size()));
		kuRestoreGame restore(&in, &inStrings, SAVEGAME_VERSION);
		kuScriptObject back;
		const std::string error = Error([&] { back.Restore(&restore); });
		if (c.error == nullptr) {
			EXPECT_EQ(error, "<no error>") << c.what;
			int after = 0;
			restore.ReadInt(after);
			EXPECT_EQ(after, 12345) << c.what;
		} else {
			EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
		}
	}
	// and the block comes back
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		kuSaveGame savegame(&state, &strings, SAVEGAME_VERSION);
		object.Save(&savegame);
		savegame.Close();
	}
	const bytes_t s = Bytes(state);
	const bytes_t t = Bytes(strings);
	kuFile_Memory in("in", reinterpret_cast<const char*>(s.data()), static_cast<int>(s.size()));
	kuFile_Memory inStrings("strings", reinterpret_cast<const char*>(t.data()), static_cast<int>(t.size()));
	kuRestoreGame restore(&in, &inStrings, SAVEGAME_VERSION);
	kuScriptObject back;
	back.Restore(&restore);
	EXPECT_EQ(back.GetTypeDef(), type);
	ASSERT_NE(back.data, nullptr);
	EXPECT_EQ(back.data[3], 0x42);
}

TEST_F(ScriptProgramTest, TypeMisuseRaisesItsCompileError) {
	kuTypeDef* object = ObjectType("misuse_obj");
	struct case_t {
		std::function<void()> call;
		const char* error;
	};
	// Most calls go to type_float, which is no function, object, field or pointer. Adding a float
	// to a real object gets past AddField's own check and fails in FieldType, because a field must
	// come wrapped in a field type.
	const case_t cases[] = {
	    {[] { type_float.AddFunctionParm(&type_float, "x"); },
	     "kuTypeDef::AddFunctionParm : tried to add parameter on non-function type"},
	    {[] { type_float.AddField(&type_field, "x"); }, "kuTypeDef::AddField : tried to add field to non-object type"},
	    {[] { type_float.SuperClass(); }, "kuTypeDef::SuperClass : tried to get superclass of a non-object type"},
	    {[] { type_float.ReturnType(); }, "kuTypeDef::ReturnType: tried to get return type on non-function type"},
	    {[] { type_float.SetReturnType(&type_float); },
	     "kuTypeDef::SetReturnType: tried to set return type on non-function type"},
	    {[] { type_float.FieldType(); }, "kuTypeDef::FieldType: tried to get field type on non-field type"},
	    {[object] { object->AddField(&type_float, "x"); },
	     "kuTypeDef::FieldType: tried to get field type on non-field type"},
	    {[] { type_float.PointerType(); }, "kuTypeDef::PointerType: tried to get pointer type on non-pointer"},
	    {[] { type_float.SetPointerType(&type_float); }, "kuTypeDef::SetPointerType: tried to set type on non-pointer"},
	    {[] {
		     eval_s value = {};
		     Program().SysDef()->SetValue(value, true);
	     },
	     "weird type on 'sys'"},
	};
	for (const case_t& c : cases) {
		bool thrown = false;
		// Catches the compile error alone; an exception of another type leaves the test and is
		// reported by googletest.
		try {
			c.call();
		} catch (const kuCompileError& e) {
			thrown = true;
			EXPECT_STREQ(e.GetError(), c.error);
		}
		EXPECT_TRUE(thrown) << c.error;
	}
	const int size = object->Size();
	EXPECT_THROW(type_float.SetFieldType(&type_float), kuCompileError);
	EXPECT_EQ(object->Size(), size);
}

// ---- scopes ---------------------------------------------------------------------------------

TEST_F(ScriptProgramTest, ScopesFindTheNearestDefinitionAndRedeclarationsMustMatch) {
	kuProgram& program = Program();
	kuTypeDef nsType(type_namespace);
	kuVarDef* outer = program.AllocDef(&type_namespace, "outer", &def_namespace, false);
	kuVarDef* inner = program.AllocDef(&type_namespace, "inner", outer, false);
	kuVarDef* deepest = program.AllocDef(&type_namespace, "deepest", inner, false);
	// There are two floats called value, a global one and one in outer, so the cases below can
	// tell which scope answered.
	kuVarDef* top = program.AllocDef(&type_float, "value", &def_namespace, false);
	kuVarDef* mid = program.AllocDef(&type_float, "value", outer, false);
	kuVarDef* fdef = program.AllocDef(&type_function, "scoped", inner, true);
	program.AllocFunction(fdef);
	kuVarDef* local = program.AllocDef(&type_float, "only_here", fdef, false);

	struct case_t {
		const char* name;
		const kuVarDef* scope;
		const kuVarDef* found;
	};
	// Look-ups go outwards: from deepest, inner and the function, value is the one in outer, the
	// nearest around them. A function's local is seen from that function alone, and without a
	// scope nothing is found.
	const case_t cases[] = {
	    {"value", &def_namespace, top}, {"value", outer, mid},         {"value", inner, mid},
	    {"value", deepest, mid},        {"value", fdef, mid},          {"value", nullptr, nullptr},
	    {"only_here", fdef, local},     {"only_here", inner, nullptr}, {"absent", outer, nullptr},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(program.GetDef(nullptr, c.name, c.scope), c.found)
		    << c.name << " from " << (c.scope != nullptr ? c.scope->Name() : "none");
	}
	// A name that is found with another type is an error and not a null, since the caller asked
	// for it as a string.
	EXPECT_EQ(Error([&] { program.GetDef(&type_string, "value", inner); }), "Type mismatch on redeclaration of value");

	// depth counts up from the definition's own scope
	EXPECT_EQ(local->DepthOfScope(fdef), 1);
	EXPECT_EQ(local->DepthOfScope(inner), 2);
	// Counted outwards: the function is 1, inner 2, outer 3 and the global namespace 4.
	EXPECT_EQ(local->DepthOfScope(&def_namespace), 4);
	// deepest lies beside the function inside inner and not around it. 0 means that the scope does
	// not enclose the definition.
	EXPECT_EQ(local->DepthOfScope(deepest), 0);
	EXPECT_EQ(local->DepthOfScope(nullptr), 0);
	EXPECT_STREQ(deepest->GlobalName(), "outer::inner::deepest");
	EXPECT_STREQ(top->GlobalName(), "value");
	// A function is stored under its full path, taken from the scope in which it was defined.
	EXPECT_STREQ(fdef->value.functionPtr->Name(), "outer::inner::scoped");

	// "::" walks namespaces; an event function is not a script function
	EXPECT_EQ(program.FindFunction("outer::inner::scoped"), fdef->value.functionPtr);
	// The name is looked for in outer and outwards from there; the search does not go down into
	// inner.
	EXPECT_EQ(program.FindFunction("outer::scoped"), nullptr);
	EXPECT_EQ(program.FindFunction("nowhere::scoped"), nullptr);
	EXPECT_EQ(program.FindFunction("outer::value"), nullptr);
	kuVarDef* event = program.AllocDef(&type_function, "anEvent", &def_namespace, true);
	program.AllocFunction(event).eventdef = &EV_Thread_Execute;
	EXPECT_EQ(program.FindFunction("anEvent"), nullptr);
}

// GetDef by the walk of the name's whole chain: the nearest scope wins, the first on the chain among equals.
const kuVarDef* ChainGetDef(const char* name, const kuVarDef* scope) {
	const kuVarDef* best = nullptr;
	int bestDepth = 0;
	for (const kuVarDef* def = Program().GetDefList(name); def != nullptr; def = def->Next()) {
		int depth = 1;
		// Built-in definitions have no scope and are visible from nowhere.
		if (def->scope == nullptr) {
			continue;
		}
		// Names in a namespace are seen from the scopes nested in it, so this walks outwards from
		// the asking scope and counts the steps. Running out of scopes means that the namespace
		// does not enclose the asker.
		if (def->scope->Type() == etype_namespace) {
			const kuVarDef* s = scope;
			for (; s != nullptr && s != def->scope; s = s->scope) {
				depth++;
			}
			if (s == nullptr) {
				continue;
			}
		} else if (def->scope != scope) {
			// Functions and object types do not pass their names on: a definition in one counts
			// only when asked for from that very scope, at depth 1.
			continue;
		}
		// The strict comparison keeps the first of equals on the chain. The checks below depend on
		// that, where a newer definition hides an older one of the same scope.
		if (best == nullptr || depth < bestDepth) {
			best = def;
			bestDepth = depth;
		}
	}
	return best;
}

// FindFunction by those walks, a "::" part at a time.
const function_t* ChainFindFunction(const std::string& name) {
	const kuVarDef* scope = &def_namespace;
	size_t start = 0;
	// For "ns0::sub0::run" this looks up ns0 from the global namespace, then sub0 from ns0, and
	// leaves run for the look-up after the loop.
	for (size_t pos = name.find("::"); pos != std::string::npos; pos = name.find("::", start)) {
		const kuVarDef* def = ChainGetDef(name.substr(start, pos - start).c_str(), scope);
		if (def == nullptr) {
			return nullptr;
		}
		scope = def;
		start = pos + 2;
		// A part that is no namespace, such as an object type, ends the splitting; the rest of the
		// text is then one name in that scope, as run is for "thing::run".
		if (def->Type() != etype_namespace) {
			break;
		}
	}
	const kuVarDef* def = ChainGetDef(name.substr(start).c_str(), scope);
	// A definition of function type counts only once a function has been attached, and not when
	// that function stands for an event.
	if (def != nullptr && def->Type() == etype_function && def->value.functionPtr != nullptr &&
	    def->value.functionPtr->eventdef == nullptr) {
		return def->value.functionPtr;
	}
	return nullptr;
}

TEST_F(ScriptProgramTest, LookUpsAnswerAsTheNameChainsWalkThroughAdditionsFreesAndRestarts) {
	kuProgram& program = Program();
	// The names clash on purpose with the namespaces, the object type, the functions and the
	// compiler's temporaries.
	const char* const names[] = {"a", "value", "run", "ns0", "sub1", "thing", "<RESULT>"};
	std::vector<const kuVarDef*> scopes = {&def_namespace};
	std::vector<kuVarDef*> made;
	uint32_t seed = 12345;
	// A fixed-seed generator, so every run of the test makes the same definitions. The unsigned
	// product wraps by design, and the low eight bits are dropped because in such a sequence they
	// repeat soonest.
	auto next = [&seed](uint32_t n) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % n;
	};
	// namespaces two deep, an object type with a method (scopes that do not pass on their names) and
	// functions, then definitions of a few names anywhere, some freed again, some in use more than once
	auto build = [&]() {
		scopes = {&def_namespace};
		for (int n = 0; n < 3; n++) {
			kuVarDef* ns = program.AllocDef(&type_namespace, va("ns%d", n), &def_namespace, false);
			// n % 2 gives sub0, sub1 and sub0 again, so one name stands under two different
			// parents.
			scopes.push_back(ns);
			scopes.push_back(program.AllocDef(&type_namespace, va("sub%d", n % 2), ns, false));
		}
		kuTypeDef* thing = ObjectType("thing");
		scopes.push_back(thing->def);
		scopes.push_back(Method(thing, "run")->def);
		std::vector<kuVarDef*> functions;
		// Indices 1 to 6 are the namespaces; 0 is the global one, 7 the object type and 8 its
		// method. Each namespace gets a function run, which also becomes a scope.
		for (size_t i = 1; i < 7; i++) {
			kuVarDef* fdef = program.AllocDef(&type_function, "run", scopes[i], true);
			program.AllocFunction(fdef);
			scopes.push_back(fdef);
			functions.push_back(fdef);
		}
		made.clear();
		for (int i = 0; i < 300; i++) {
			const kuVarDef* scope = scopes[next(static_cast<uint32_t>(scopes.size()))];
			if (scope->Type() == etype_object) {
				continue;  // fields come from the object's own declarations
			}
			kuVarDef* def = program.AllocDef(&type_float, names[next(7)], scope, false);
			// From one to three users, so that some of the temporaries count as reusable when
			// FindFreeResultDef is checked.
			def->numUsers = 1 + static_cast<int>(next(3));
			made.push_back(def);
		}
		for (int i = 0; i < 40; i++) {
			const size_t k = next(static_cast<uint32_t>(made.size()));
			if (made[k] != nullptr) {
				program.FreeDef(made[k], made[k]->scope);
				// Marks the entry as freed, since the same index can be drawn again and must not
				// be freed twice.
				made[k] = nullptr;
			}
		}
		// functions newer than the variables, so that some calls find them
		for (size_t i = 0; i < functions.size(); i += 2) {
			// Every second entry is ns0, ns1 and ns2 themselves. Their second run is newer than
			// the floats of that name and comes first on the chain.
			program.AllocFunction(program.AllocDef(&type_function, "run", functions[i]->scope, true));
		}
	};
	// Besides good paths there are names that do not exist, a path through a float, and paths with
	// an empty first or last part; both searches must agree on these too.
	const char* const functions[] = {"run",        "ns0::run",    "ns0::sub0::run", "ns1::sub1::run", "thing::run",
	                                 "ns2::run",   "ns0::a::run", "ns0::value",     "nowhere::run",   "ns0::sub1::x",
	                                 "ns1::run::", "::run",       "sub1::run",      "thing::a"};
	auto check = [&](const char* when) {
		SCOPED_TRACE(when);
		std::vector<const kuVarDef*> all = scopes;
		all.push_back(nullptr);
		for (const kuVarDef* scope : all) {
			for (const char* name : names) {
				// Stops at the first disagreement, as the pairs of scope and name are many and one
				// broken chain would spoil a whole row of them.
				ASSERT_EQ(program.GetDef(nullptr, name, scope), ChainGetDef(name, scope))
				    << name << " from " << (scope != nullptr ? scope->GlobalName() : "none");
			}
		}
		for (const char* f : functions) {
			// twice: once searched, once remembered
			EXPECT_EQ(program.FindFunction(f), ChainFindFunction(f)) << f;
			EXPECT_EQ(program.FindFunction(f), ChainFindFunction(f)) << f;
		}
	};
	check("before");
	build();
	check("built");
	// Makes sure that the comparison is about something: ns1 has a newer run, so this path must
	// lead to a function.
	ASSERT_NE(program.FindFunction("ns1::run"), nullptr);
	// a temporary in use more than once is handed out again, the first on the name's chain
	for (size_t i = 7; i < scopes.size(); i++) {
		kuVarDef* scope = const_cast<kuVarDef*>(scopes[i]);
		const kuVarDef* expected = nullptr;
		// Finds what has to be reused: the first temporary on the chain with the same scope and
		// type and more than one user.
		for (const kuVarDef* d = program.GetDefList("<RESULT>"); d != nullptr && expected == nullptr; d = d->Next()) {
			if (d->scope == scope && d->TypeDef() == &type_float && d->numUsers > 1) {
				expected = d;
			}
		}
		// Skipped if there is none, because FindFreeResultDef would then make a new definition and
		// there would be nothing to compare it with.
		if (expected != nullptr) {
			EXPECT_EQ(program.FindFreeResultDef(&type_float, "<RESULT>", scope, nullptr, nullptr), expected);
		}
	}
	// a newer definition hides a namespace's name: "ns1::..." now starts from a float
	program.AllocDef(&type_float, "ns1", &def_namespace, false);
	check("ns1 hidden");
	EXPECT_EQ(program.FindFunction("ns1::run"), nullptr);
	program.Restart();
	// The old scopes went with the restart, so their pointers are dropped before check can follow
	// them.
	scopes = {&def_namespace};
	check("restarted");
	// The generator carries on from where it was, so this round builds different definitions from
	// the first.
	build();
	check("built again");
}

TEST_F(ScriptProgramTest, FreeDefRenumbersTheLaterDefinitionsAndTakesVectorComponents) {
	kuProgram& program = Program();
	kuVarDef* first = program.AllocDef(&type_float, "first", &def_namespace, false);
	kuVarDef* vec = program.AllocDef(&type_vector, "gone", &def_namespace, false);
	kuVarDef* last = program.AllocDef(&type_float, "last", &def_namespace, false);
	const int count = program.NumDefinitions();
	const int lastNum = last->num;
	program.FreeDef(vec, &def_namespace);
	// A vector counts as four definitions, itself and its three components, and they are freed
	// together.
	EXPECT_EQ(program.NumDefinitions(), count - 4);
	EXPECT_EQ(last->num, lastNum - 4);
	for (int i = 0; i < program.NumDefinitions(); i++) {
		// A definition's number is its index in the table, so freeing one has to move the later
		// numbers down. Save records and listings refer to definitions by this number.
		EXPECT_EQ(program.GetDefinition(i)->num, i);
	}
	EXPECT_EQ(program.GetDef(nullptr, "gone", &def_namespace), nullptr);
	EXPECT_EQ(program.GetDef(nullptr, "gone_y", &def_namespace), nullptr);
	EXPECT_EQ(program.GetDef(nullptr, "first", &def_namespace), first);
	// result temporaries are reused only with more than one user
	kuVarDef* fdef = program.AllocDef(&type_function, "temps", &def_namespace, true);
	program.AllocFunction(fdef);
	kuVarDef* t = program.FindFreeResultDef(&type_float, "<RESULT>", fdef, nullptr, nullptr);
	// The first temporary has no second user yet, so asking again has to make another one instead
	// of sharing it.
	EXPECT_NE(program.FindFreeResultDef(&type_float, "<RESULT>", fdef, nullptr, nullptr), t);
	t->numUsers = 2;
	EXPECT_EQ(program.FindFreeResultDef(&type_float, "<RESULT>", fdef, nullptr, nullptr), t);
	// The last two arguments are definitions that the result must not share, so t is passed over
	// although its user count would allow reuse.
	EXPECT_NE(program.FindFreeResultDef(&type_float, "<RESULT>", fdef, t, nullptr), t);
}

// ---- limits ---------------------------------------------------------------------------------

TEST_F(ScriptProgramTest, TheThreeTablesFillExactlyToTheirLimits) {
	kuProgram& program = Program();
	std::string text;
	// Begins at the functions that start-up already made, so that the text brings the total to the
	// limit exactly.
	for (int i = program.NumFunctions(); i < kuProgram::MAX_FUNCS; i++) {
		text += "void f" + std::to_string(i) + "() {}\n";
	}
	ASSERT_TRUE(program.CompileText("maps/many.script", text.c_str(), true));
	EXPECT_EQ(program.NumFunctions(), kuProgram::MAX_FUNCS);
	roles.Clear();
	// A compile at the limit prints the error and answers false, while the direct calls further
	// down raise theirs.
	EXPECT_FALSE(program.CompileText("maps/more.script", "void oneMore() {}\n", true));
	EXPECT_EQ(roles.prints, "Error: Exceeded maximum allowed number of functions (3584)\n\n");

	Restart();
	while (program.NumStatements() < kuProgram::MAX_STATEMENTS) {
		program.AllocStatement();
	}
	EXPECT_EQ(Error([&] { program.AllocStatement(); }), "Exceeded maximum allowed number of statements (131072)");

	Restart();
	// Fills with strings while 128 bytes still fit. From the 160 bytes of start-up, 2316 strings
	// reach 296608 exactly; the float loop below covers a start-up size that leaves less than a
	// string over.
	while (program.GlobalsUsed() + 128 <= kuProgram::MAX_GLOBALS) {
		program.AllocDef(&type_string, "fill", &def_namespace, false);
	}
	while (program.GlobalsUsed() < kuProgram::MAX_GLOBALS) {
		program.AllocDef(&type_float, "fill", &def_namespace, false);
	}
	EXPECT_EQ(program.GlobalsUsed(), kuProgram::MAX_GLOBALS);
	EXPECT_EQ(Error([&] { program.AllocDef(&type_float, "over", &def_namespace, false); }),
	          "Exceeded global memory size (296608 bytes)");
	EXPECT_EQ(program.GlobalsUsed(), kuProgram::MAX_GLOBALS);  // the failed one took nothing
	// Leaves the small start-up program for the next test instead of a full one.
	Restart();
}

// ---- start-up and restarts ------------------------------------------------------------------

struct state_t {
	int functions, statements, definitions, types, files, globals;
	std::string names;
	bytes_t memory;
	// Compares the members in order: the counts, the definitions' names and the used global memory
	// byte by byte. A test that expects two equal states relies on all of them.
	bool operator==(const state_t&) const = default;
};

state_t State() {
	kuProgram& p = Program();
	state_t s = {p.NumFunctions(),
	             p.NumStatements(),
	             p.NumDefinitions(),
	             p.NumTypes(),
	             p.NumFilenames(),
	             p.GlobalsUsed(),
	             "",
	             {}};
	for (int i = 0; i < p.NumDefinitions(); i++) {
		// The full path is taken in table order, so a definition that moved or changed its scope
		// shows up even when the counts agree.
		s.names += std::string(p.GetDefinition(i)->GlobalName()) + ";";
	}
	s.memory.assign(p.GlobalMemory(), p.GlobalMemory() + p.GlobalsUsed());
	return s;
}

TEST_F(ScriptProgramTest, StartupMapCompilesAndRestartBringTheStartupStateBack) {
	kuProgram& program = Program();
	// start-up: the return registers, "sys", the main script's global and function
	EXPECT_STREQ(program.GetDefinition(0)->Name(), "<RETURN>");
	EXPECT_EQ(program.ReturnDef()->TypeDef(), &type_vector);
	EXPECT_EQ(program.ReturnStringDef()->TypeDef(), &type_string);
	EXPECT_STREQ(program.SysDef()->Name(), "sys");
	EXPECT_EQ(program.NumStatements(), 2);  // the dummy and vork_main's body
	// Statement 0 is the dummy, so the first real function starts at 1.
	EXPECT_EQ(program.GetFunction(0)->firstStatement, 1);
	EXPECT_STREQ(program.GetFilename(0), "script/vork_main.script");
	// The return vector takes 16 bytes and the return string 128, sys takes none, and the main
	// script's float and function take 8 each: 160 in all.
	EXPECT_EQ(program.GlobalsUsed(), 16 + 128 + 0 + 8 + 8);
	const state_t startup = State();

	kuVarDef* fps = program.GetDef(&type_float, "GAME_FPS", &def_namespace);
	ASSERT_NE(fps, nullptr);
	LoadBox(true, "scripted", "float MAP_VALUE = 4;\nstring MAP_NAME = \"box\";\nvoid main() {}\n");
	EXPECT_EQ(program.NumFilenames(), 2);
	EXPECT_STREQ(program.GetFilename(1), "maps/scripted.script");
	EXPECT_NE(program.FindFunction("main"), nullptr);
	EXPECT_EQ(*program.GetDef(&type_float, "MAP_VALUE", &def_namespace)->value.floatPtr, 4.0f);
	EXPECT_STREQ(program.GetDef(&type_string, "MAP_NAME", &def_namespace)->value.stringPtr, "box");
	*fps->value.floatPtr = 17.0f;  // a start-up global the map changed

	Restart();
	// The global memory is part of the state, so GAME_FPS must have gone back from 17 to its
	// start-up value.
	EXPECT_EQ(State(), startup);
	EXPECT_EQ(program.FindFunction("main"), nullptr);
	EXPECT_EQ(program.GetDef(nullptr, "MAP_VALUE", &def_namespace), nullptr);
	// The same pointer as before the map: start-up definitions are kept through a restart and not
	// made again.
	EXPECT_EQ(program.GetDef(&type_float, "GAME_FPS", &def_namespace), fps);
	// compiling the same map again gives the same program
	LoadBox(true, "scripted", "float MAP_VALUE = 4;\nstring MAP_NAME = \"box\";\nvoid main() {}\n");
	const int checksum = program.CalculateChecksum();
	Restart();
	LoadBox(true, "scripted", "float MAP_VALUE = 4;\nstring MAP_NAME = \"box\";\nvoid main() {}\n");
	// The checksum depends on what was compiled and not on when, which is what lets a restore
	// recognise its own program.
	EXPECT_EQ(program.CalculateChecksum(), checksum);

	Restart();
	program.Startup("");
	EXPECT_EQ(program.NumFunctions(), 0);
	EXPECT_EQ(program.NumStatements(), 1);
	// Without a main script six definitions remain: the return vector with its three components,
	// the return string and sys.
	EXPECT_EQ(program.NumDefinitions(), 6);
}

TEST_F(ScriptProgramTest, GetFilenumAnswersTheCurrentFileFromItsCache) {
	kuProgram& program = Program();
	const std::string base = fileSystem->RelativePathToOSPath("maps/cached.script", "fs_basepath").c_str();
	// The counter goes up when GetFilenum has to search its list. The test works with differences,
	// as start-up has already searched.
	const int searches = program.FilenumSearches();
	const int index = program.GetFilenum(base.c_str());
	EXPECT_EQ(program.FilenumSearches(), searches + 1);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(program.GetFilenum(base.c_str()), index);
	}
	EXPECT_EQ(program.FilenumSearches(), searches + 1);  // no search while the file does not change
	EXPECT_STREQ(program.GetFilename(index), "maps/cached.script");
	// another spelling of the same file shares its index
	EXPECT_EQ(program.GetFilenum("maps/cached.script"), index);
	// The cache goes by the spelling last asked for, so the relative path costs one more search
	// although it leads to the same index.
	EXPECT_EQ(program.FilenumSearches(), searches + 2);
	EXPECT_NE(program.GetFilenum("maps/other.script"), index);
}

// ---- opcode table ---------------------------------------------------------------------------

TEST(ScriptOpcodes, TheTableMatchesItsTranscription) {
	// The path is relative, so the test has to run from the root of the source tree.
	std::ifstream in("game/script/tests/data/opcodes.txt");
	ASSERT_TRUE(in.good());
	const std::pair<const char*, const kuVarDef*> types[] = {
	    {"void", &def_void},     {"float", &def_float},     {"vector", &def_vector},         {"string", &def_string},
	    {"entity", &def_entity}, {"field", &def_field},     {"function", &def_function},     {"pointer", &def_pointer},
	    {"object", &def_object}, {"boolean", &def_boolean}, {"jumpoffset", &def_jumpoffset}, {"argsize", &def_argsize},
	};
	// A word outside the list gives null, which is then compared with the table's pointer like the
	// others.
	auto typeNamed = [&types](const std::string& name) -> const kuVarDef* {
		for (const auto& t : types) {
			if (name == t.first) {
				return t.second;
			}
		}
		return nullptr;
	};
	int rows = 0;
	for (std::string line; std::getline(in, line); rows++) {
		std::istringstream f(line);
		int number, priority;
		std::string opname, text, assoc, a, b, c;
		// The columns are separated by white space, so no field of a row can contain a space.
		f >> number >> opname >> text >> priority >> assoc >> a >> b >> c;
		// Rows must be numbered from 0 without a gap. This check and the next stop the test before
		// a wrong number can index the table.
		ASSERT_EQ(number, rows);
		ASSERT_LT(number, kuCompiler::NUM_OPCODES);
		const opcode_s& op = kuCompiler::opcodes[number];
		EXPECT_STREQ(op.opname, opname.c_str()) << number;
		EXPECT_STREQ(op.name, text.c_str()) << number;
		EXPECT_EQ(op.priority, priority) << number;
		EXPECT_EQ(op.rightAssociative, assoc == "yes") << number;
		EXPECT_EQ(op.type_a, typeNamed(a)) << number;
		EXPECT_EQ(op.type_b, typeNamed(b)) << number;
		EXPECT_EQ(op.type_c, typeNamed(c)) << number;
	}
	EXPECT_EQ(rows, 123);
	EXPECT_EQ(kuCompiler::NUM_OPCODES, 123);
	// The entry after the last opcode has a null name, which marks the end of the table.
	EXPECT_EQ(kuCompiler::opcodes[123].name, nullptr);
}

// ---- listings and statistics ----------------------------------------------------------------

// A function built by hand whose statements show every operand form of the listing.
void BuildListingFunction() {
	kuProgram& program = Program();
	program.GetFilenum("maps/listing.script");
	kuVarDef* fdef = program.AllocDef(&type_function, "listing", &def_namespace, true);
	function_t& func = program.AllocFunction(fdef);
	func.parmTotal = 8;
	// Constants share one name and differ in type and value; the last argument marks the
	// definition as a constant, and SetValue or SetString then fills it.
	auto constant = [&](kuTypeDef* type, const char* name) {
		return program.AllocDef(type, name, &def_namespace, true);
	};
	kuVarDef* text = constant(&type_string, "<IMMEDIATE>");
	// A tab, a line break, quotes and a byte outside the printable range, all of which the listing
	// has to show within one line.
	text->SetString("a\tb\n\"c\"\x7f", true);
	kuVarDef* global = program.AllocDef(&type_string, "gs", &def_namespace, false);
	kuVarDef* local = program.AllocDef(&type_float, "local", fdef, false);
	kuVarDef* number = constant(&type_float, "<IMMEDIATE>");
	// One value is used again and again: before each SetValue the member that fits the constant's
	// type is set, and the others do not matter.
	eval_s v = {};
	v._float = 1.5f;
	number->SetValue(v, true);
	kuVarDef* jump = constant(&type_jumpoffset, "<IMMEDIATE>");
	v._int = 2;
	jump->SetValue(v, true);
	kuVarDef* ent = constant(&type_entity, "<IMMEDIATE>");
	v._int = 3;
	ent->SetValue(v, true);
	kuVarDef* vfunc = constant(&type_virtualfunction, "<IMMEDIATE>");
	v._int = 2;
	vfunc->SetValue(v, true);
	kuVarDef* args = constant(&type_argsize, "<IMMEDIATE>");
	v._int = 8;
	args->SetValue(v, true);
	kuVarDef* object = program.AllocDef(&type_object, "holder", &def_namespace, false);
	kuVarDef* field = constant(&type_field, "<IMMEDIATE>");
	v._int = 12;
	field->SetValue(v, true);
	kuVarDef* vec = constant(&type_vector, "<IMMEDIATE>");
	v.vector[0] = 1.0f;
	v.vector[1] = 2.5f;
	v.vector[2] = -3.0f;
	vec->SetValue(v, true);
	kuVarDef* callee = program.GetDef(nullptr, "vork_main", &def_namespace);
	kuVarDef* event = program.AllocDef(&type_function, "anEvent", &def_namespace, true);
	// An event definition instead of a body, which gives OP_EVENTCALL a callee other than the
	// script function used by OP_CALL.
	program.AllocFunction(event).eventdef = &EV_Thread_Execute;

	struct row_t {
		int op;
		kuVarDef *a, *b, *c;
		int line;
	};
	// Each row mixes kinds of operands: constants, a global, a local, a jump, a field offset,
	// functions, and null where the opcode takes fewer operands.
	const row_t rows[] = {
	    {OP_ADD_S, text, global, local, 3},        {OP_IF, number, jump, nullptr, 4},
	    {OP_OBJECTCALL, ent, vfunc, args, 5},      {OP_INDIRECT_F, object, field, vec, 6},
	    {OP_CALL, callee, args, nullptr, 7},       {OP_EVENTCALL, event, args, nullptr, 8},
	    {OP_RETURN, nullptr, nullptr, nullptr, 9},
	};
	// Read before the first statement is made. The seven must follow one another without a gap, as
	// the count below is a plain difference.
	func.firstStatement = program.NumStatements();
	for (const row_t& r : rows) {
		statement_t* st = program.AllocStatement();
		st->op = static_cast<unsigned short>(r.op);
		st->a = r.a;
		st->b = r.b;
		st->c = r.c;
		st->linenumber = static_cast<unsigned short>(r.line);
		st->file = static_cast<unsigned short>(program.GetFilenum("maps/listing.script"));
	}
	func.numStatements = program.NumStatements() - func.firstStatement;
	// Set after the local has been defined, because defining it changes the size of the frame.
	func.locals = 12;
}

TEST_F(ScriptProgramTest, TheListingShowsEveryOperandForm) {
	BuildListingFunction();
	Program().Disassemble();
	void* buffer = nullptr;
	const int length = kuLib::fileSystem->ReadFile("script/disasm.txt", &buffer);
	ASSERT_GT(length, 0);
	// Built with the length, so the copy holds the whole file, and the buffer can then go back to
	// the file system.
	const std::string listing(static_cast<const char*>(buffer), static_cast<size_t>(length));
	kuLib::fileSystem->FreeFile(buffer);
	EXPECT_EQ(listing, kuReadWholeFile("game/script/tests/data/disasm.txt"));
}

TEST_F(ScriptProgramTest, CompileStatsPrintTheirLinesExactly) {
	kuProgram& program = Program();
	roles.Clear();
	// Passes false, unlike the map compiles in this file; the statistics checked below are part of
	// what this call printed.
	program.CompileText("maps/stats.script", "float A;\nvoid f() {}\nvoid g() {}\n", false);
	const std::string& p = roles.prints;
	const size_t start = p.find("---------- Compile stats ----------\n");
	ASSERT_NE(start, std::string::npos) << p;
	std::vector<std::string> lines;
	std::istringstream s(p.substr(start));
	for (std::string line; std::getline(s, line);) {
		lines.push_back(line);
	}
	// A title, a blank line, a heading, eight rows and a closing blank line make twelve.
	ASSERT_EQ(lines.size(), 12u) << p;  // no file lines without developer
	EXPECT_EQ(lines[1], "");
	EXPECT_EQ(lines[2], "Memory usage:");
	EXPECT_EQ(lines[3].rfind("     Strings: 2, ", 0), 0u) << lines[3];
	// Four statements: the dummy, and one for each of the empty functions vork_main, f and g.
	EXPECT_EQ(lines[4], "  Statements: 4, " + std::to_string(4 * sizeof(statement_t)) + " bytes");
	EXPECT_EQ(lines[5].rfind("   Functions: 3, ", 0), 0u) << lines[5];
	EXPECT_EQ(lines[6], "   Variables: " + std::to_string(program.GlobalsUsed()) + " bytes");
	EXPECT_EQ(lines[7].rfind("    Mem used: ", 0), 0u);
	EXPECT_EQ(lines[8], " Static data: " + std::to_string(sizeof(kuProgram)) + " bytes");
	EXPECT_EQ(lines[9].rfind("   Allocated: ", 0), 0u);
	EXPECT_EQ(lines[10], " Thread size: " + std::to_string(sizeof(kuThread)) + " bytes");
	EXPECT_EQ(lines[11], "");
	EXPECT_EQ(p.substr(p.size() - 2), "\n\n");
	// These rows contain sizes that the test does not work out, so only their beginnings and their
	// unit are compared.
	for (int i : {3, 5, 7, 9}) {
		EXPECT_EQ(lines[i].substr(lines[i].size() - 6), " bytes") << lines[i];
	}

	cvarSystem->SetCVarBool("developer", true);
	roles.Clear();
	program.CompileStats();
	EXPECT_NE(roles.prints.find("Files loaded:\n   script/vork_main.script\n   maps/stats.script\n"), std::string::npos)
	    << roles.prints;
	cvarSystem->SetCVarBool("developer", false);
}

// ---- save records ---------------------------------------------------------------------------

void WriteHost(const std::string& path, const bytes_t& bytes) {
	// Writes straight to a path of the host, so that the separate Python process can open the file
	// under the same name.
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
}

// One line per statement: opcode, the numbers of its three operands, line and file. An absent
// operand is written as -1. The independent reader needs this to work out the checksum for itself.
std::string StatementDump() {
	const kuProgram& p = Program();
	std::string out;
	for (int i = 0; i < p.NumStatements(); i++) {
		const statement_t& st = p.GetStatement(i);
		auto num = [](const kuVarDef* d) { return std::to_string(d != nullptr ? d->num : -1); };
		out += std::to_string(st.op) + " " + num(st.a) + " " + num(st.b) + " " + num(st.c) + " " +
		       std::to_string(st.linenumber) + " " + std::to_string(st.file) + "\n";
	}
	return out;
}

class ScriptSaveTest : public ScriptProgramTest {
protected:
	// Adds 32 bytes of globals: 8 for DOORS, 16 for SPOT and 8 for the function opener. The checks
	// on the record's length and contents count on them.
	const char* const mapScript = "float DOORS = 3;\nvector SPOT;\nvoid opener() {}\n";
	void SetUp() override {
		ScriptProgramTest::SetUp();
		LoadBox(true, "scripted", mapScript);
	}
};

TEST_F(ScriptSaveTest, StraightAfterStartupTheRecordHoldsOnlyTheUsedSizeAndChecksum) {
	Restart();
	const record_t record = SaveRecord();
	const int used = Program().GlobalsUsed();
	const int sum = Program().CalculateChecksum();
	// No script files, then -1, which ends the list of changed start-up bytes, then the used size
	// and the checksum. After a restart no byte differs from start-up, so the list is empty.
	const int be[4] = {0, -1, used, sum};
	bytes_t expected;
	for (int v : be) {
		for (int i = 0; i < 4; i++) {
			// The record stores its numbers with the highest byte first, so the shifts run 24, 16,
			// 8, 0. The cast to unsigned turns -1 into four bytes of 0xff.
			expected.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (24 - 8 * i)));
		}
	}
	ASSERT_GE(record.state.size(), expected.size());
	// Compares the first four numbers only, since closing the save adds bytes behind them.
	EXPECT_EQ(bytes_t(record.state.begin(), record.state.begin() + 16), expected);
}

TEST_F(ScriptSaveTest, TheIndependentReaderWalksTheRecordAndAgreesOnTheChecksum) {
	kuProgram& program = Program();
	*program.GetDef(&type_float, "GAME_FPS", &def_namespace)->value.floatPtr = 1.0f;  // bits 3f800000
	*program.GetDef(&type_float, "DOORS", &def_namespace)->value.floatPtr = 7.0f;
	const record_t record = SaveRecord();
	const std::string dir = std::string(cvarSystem->GetCVarString("fs_savepath"));
	WriteHost(dir + "/program.state", record.state);
	WriteHost(dir + "/program.strings", record.strings);
	const std::string dump = StatementDump();
	WriteHost(dir + "/program.statements", bytes_t(dump.begin(), dump.end()));
	// The reader is a separate program that knows the format on its own. It is told where the
	// start-up globals end, since before that point the record holds changes and after it whole
	// bytes.
	const std::string out = RunCommand("/usr/bin/python3 tools/read_script_program.py '" + dir + "/program.state' '" +
	                                   dir + "/program.strings' '" + dir + "/program.statements' --startup-globals " +
	                                   std::to_string(program.StartupGlobalsSize()));
	const kuVarDef* fps = program.GetDef(&type_float, "GAME_FPS", &def_namespace);
	// The record names a changed byte by its distance from the start of global memory.
	const int fpsAt = static_cast<int>(fps->value.bytePtr - program.GlobalMemory());
	char expected[1024];
	// GAME_FPS went from the tick rate (60: 00 00 70 42) to 1.0 (00 00 80 3f): only its two changed bytes
	std::string changed;
	// The float lies in memory lowest byte first, so 60 and 1 have the same first two bytes and
	// differ in bytes 2 and 3.
	for (int i = 0; i < 4; i++) {
		if (i >= 2) {
			changed += "changed: " + std::to_string(fpsAt + i) + " " + std::to_string(fps->value.bytePtr[i]) + "\n";
		}
	}
	snprintf(expected, sizeof(expected), "files: ['maps/scripted.script']\n%sused: %d\n", changed.c_str(),
	         program.GlobalsUsed());
	// Compared as a prefix: the files, the changes and the used size have to come first and in
	// this order.
	EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
	// DOORS, then SPOT's sixteen bytes, then opener's function word
	EXPECT_NE(out.find("globals: 0000e040" + std::string(56, '0') + "\n"), std::string::npos) << out;
	char sum[64];
	snprintf(sum, sizeof(sum), "checksum: %08x matches\n", static_cast<uint32_t>(program.CalculateChecksum()));
	EXPECT_NE(out.find(sum), std::string::npos) << out;
	// One file count, one name offset, five bytes per change (a number and the byte), the end
	// mark, the used size, the map's globals and the checksum. With two changes and 32 bytes of
	// map globals that is 4 + 4 + 10 + 4 + 4 + 32 + 4 = 62.
	const int length = 4 + 4 + 5 * static_cast<int>(std::count(changed.begin(), changed.end(), '\n')) + 4 + 4 +
	                   (program.GlobalsUsed() - program.StartupGlobalsSize()) + 4;
	EXPECT_NE(out.find("end: " + std::to_string(length) + " of "), std::string::npos) << out;
	for (const char* name : {"/program.state", "/program.strings", "/program.statements"}) {
		remove((dir + name).c_str());
	}
}

TEST_F(ScriptSaveTest, RestoreRecompilesTheMapAndGivesTheValuesBack) {
	kuProgram& program = Program();
	*program.GetDef(&type_float, "GAME_FPS", &def_namespace)->value.floatPtr = 33.0f;
	*program.GetDef(&type_float, "DOORS", &def_namespace)->value.floatPtr = 7.0f;
	program.GetDef(&type_vector, "SPOT", &def_namespace)->value.vectorPtr->Set(1, 2, 3);
	const state_t before = State();
	const record_t record = SaveRecord();
	Restart();
	ASSERT_TRUE(RestoreRecord(record));
	// Equal counts and names show that the map's script was compiled again, and equal memory that
	// the saved values were laid over its fresh ones.
	EXPECT_EQ(State(), before);

	struct case_t {
		const char* what;
		// Both directions are tried: the program at restore is longer than the saved one, or
		// shorter.
		int statements;  // added (+1) or taken (-1) before the restore
	};
	const case_t cases[] = {{"one statement more", 1}, {"one statement less", -1}};
	for (const case_t& c : cases) {
		Restart();
		if (c.statements < 0) {
			// the saved program had one more than the one compiled now
			LoadBox(true, "scripted", mapScript);
			program.AllocStatement();
			const record_t longer = SaveRecord();
			Restart();
			// The record itself is in order, so no error is raised; the newly compiled program
			// gives another checksum and the answer is false.
			EXPECT_FALSE(RestoreRecord(longer)) << c.what;
		} else {
			program.AllocStatement();  // the start-up program changed since the save
			EXPECT_FALSE(RestoreRecord(record)) << c.what;
		}
	}
	Restart();
}

// The console's compilations come back from no file: the record lists only the map's script, in the format
// the independent reader knows, under a checksum that leaves the console's statements out, so that the program
// restored without them takes the record (a save made after a console script once never loaded), as it takes a
// record of before that still lists the console's name; a program of files alone sums as it always did.
TEST_F(ScriptSaveTest, ASaveAfterConsoleCompilationsRestoresWithoutThem) {
	kuProgram& program = Program();
	const int filesAlone = program.CalculateChecksum();
	ASSERT_TRUE(program.CompileText(kuProgram::CONSOLE_SOURCE, "void ConsoleFunction_0() {DOORS = 5;}\n", true));
	// The console's source gets index 2, the number that the reader is given below so that it can
	// leave those statements out.
	ASSERT_EQ(program.NumFilenames(), 3);  // the main script, the map's and the console's (2)
	const int sum = program.CalculateChecksum();
	// The console function added statements, yet the sum is the same as before it was compiled.
	EXPECT_EQ(sum, filesAlone);
	const record_t record = SaveRecord();

	const std::string dir = std::string(cvarSystem->GetCVarString("fs_savepath"));
	WriteHost(dir + "/console.state", record.state);
	WriteHost(dir + "/console.strings", record.strings);
	const std::string dump = StatementDump();
	WriteHost(dir + "/console.statements", bytes_t(dump.begin(), dump.end()));
	const std::string out = RunCommand("/usr/bin/python3 tools/read_script_program.py '" + dir + "/console.state' '" +
	                                   dir + "/console.strings' '" + dir + "/console.statements' --startup-globals " +
	                                   std::to_string(program.StartupGlobalsSize()) + " --console-file 2");
	EXPECT_EQ(out.rfind("files: ['maps/scripted.script']\n", 0), 0u) << out;
	char matches[64];
	snprintf(matches, sizeof(matches), "checksum: %08x matches\n", static_cast<uint32_t>(sum));
	EXPECT_NE(out.find(matches), std::string::npos) << out;
	for (const char* name : {"/console.state", "/console.strings", "/console.statements"}) {
		remove((dir + name).c_str());
	}

	// the record as it was written before: the console's name listed after the map's
	const unsigned char listHead[8] = {0, 0, 0, 1, 0, 0, 0, 0};  // one name, at string offset 0
	ASSERT_GE(record.state.size(), sizeof(listHead));
	// The splice below replaces the first eight bytes, so this makes sure that they are the
	// one-name list and nothing else.
	ASSERT_EQ(bytes_t(record.state.begin(), record.state.begin() + 8), bytes_t(listHead, listHead + 8));
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		kuSaveGame savegame(&state, &strings, SAVEGAME_VERSION);
		// A count and two name offsets of 4 bytes each make the 12 bytes that are kept from this
		// record.
		savegame.WriteInt(2);
		savegame.WriteString("maps/scripted.script");
		savegame.WriteString(kuProgram::CONSOLE_SOURCE);
		savegame.Close();
	}
	record_t listed = {Bytes(state), Bytes(strings)};
	listed.state.resize(12);  // the list alone: what the writer's close adds comes with the record's rest
	// Everything after the old list follows unchanged. It holds no string offsets, so the new
	// strings file needs just the two names.
	listed.state.insert(listed.state.end(), record.state.begin() + 8, record.state.end());

	const struct {
		const char* what;
		const record_t& record;
	} cases[] = {{"the record written now", record}, {"a record listing the console", listed}};
	for (const auto& c : cases) {
		Restart();
		// Starts as true, so a restore that raises is reported by the error check and not a second
		// time as a refusal.
		bool restored = true;
		EXPECT_EQ(Error([&] { restored = RestoreRecord(c.record); }), "<no error>") << c.what;
		EXPECT_TRUE(restored) << c.what;
		EXPECT_EQ(program.NumFilenames(), 2) << c.what << ": the map's script compiled, nothing else";
		EXPECT_NE(program.FindFunction("opener"), nullptr) << c.what;
		EXPECT_EQ(program.FindFunction("ConsoleFunction_0"), nullptr) << c.what;
	}
	Restart();
}

TEST_F(ScriptSaveTest, DamagedRecordsFailThroughTheReadersError) {
	kuProgram& program = Program();
	const int startup = program.StartupGlobalsSize();
	struct case_t {
		const char* what;
		std::function<void(kuSaveGame&)> write;
		const char* error;
	};
	// Writes a list of names as the record begins with it; with no names it is just a count of 0,
	// and the reader goes on to the changed bytes.
	auto files = [](kuSaveGame& s, std::initializer_list<const char*> names) {
		s.WriteInt(static_cast<int>(names.size()));
		for (const char* n : names) {
			s.WriteString(n);
		}
	};
	// Everything before the damaged field is valid, so the reader gets as far as that field. The
	// names are refused for leaving maps/, for another extension or for being empty; the absent
	// file has a valid name and fails on loading.
	const case_t cases[] = {
	    {"a parent path", [&](kuSaveGame& s) { files(s, {"maps/../../secret.script"}); }, "bad script file name"},
	    {"an absolute path", [&](kuSaveGame& s) { files(s, {"/maps/x.script"}); }, "bad script file name"},
	    {"another folder", [&](kuSaveGame& s) { files(s, {"config/x.script"}); }, "bad script file name"},
	    {"another extension", [&](kuSaveGame& s) { files(s, {"maps/x.cfg"}); }, "bad script file name"},
	    {"a missing file", [&](kuSaveGame& s) { files(s, {"maps/absent.script"}); },
	     "Couldn't load maps/absent.script"},
	    {"no name", [&](kuSaveGame& s) { files(s, {""}); }, "bad script file name"},
	    {"a negative count", [&](kuSaveGame& s) { s.WriteInt(-2); }, "bad script file count"},
	    {"an offset past memory",
	     [&](kuSaveGame& s) {
		     files(s, {});
		     // The first offset outside, as the last byte of global memory is at MAX_GLOBALS - 1.
		     s.WriteInt(kuProgram::MAX_GLOBALS);
		     s.WriteByte(1);
	     },
	     "outside global memory"},
	    {"a negative offset",
	     [&](kuSaveGame& s) {
		     files(s, {});
		     // -1 is the end mark of the list, so the test needs another negative number.
		     s.WriteInt(-7);
	     },
	     "bad global offset -7"},
	    {"a used size below start-up",
	     [&](kuSaveGame& s) {
		     files(s, {});
		     s.WriteInt(-1);
		     // The start-up globals are there before the map's script, so a program cannot use
		     // less than they take.
		     s.WriteInt(startup - 8);
	     },
	     "used global size"},
	    {"a used size past memory",
	     [&](kuSaveGame& s) {
		     files(s, {});
		     s.WriteInt(-1);
		     s.WriteInt(kuProgram::MAX_GLOBALS + 1);
	     },
	     "used global size"},
	};
	for (const case_t& c : cases) {
		// Starts again from the start-up program, since the file count checked below must be that
		// of the main script alone.
		Restart();
		kuFile_Memory state("state");
		kuFile_Memory strings("strings");
		{
			kuSaveGame savegame(&state, &strings, SAVEGAME_VERSION);
			c.write(savegame);
			savegame.Close();
		}
		const record_t record = {Bytes(state), Bytes(strings)};
		const std::string error = Error([&] { RestoreRecord(record); });
		EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
		EXPECT_EQ(program.NumFilenames(), 1) << c.what;  // nothing was compiled
	}
	Restart();
}

TEST_F(ScriptSaveTest, AnOutOfMemorySweepOverRestoreLeavesNothing) {
	kuProgram& program = Program();
	*program.GetDef(&type_float, "DOORS", &def_namespace)->value.floatPtr = 7.0f;
	const state_t before = State();
	const record_t record = SaveRecord();
	Restart();  // the map's threads go; from here the program alone restarts
	const int runs = kuTestSweepAllocationFailures([&] {
		bool ok = false;
		try {
			ok = RestoreRecord(record);
		} catch (const kuException& e) {
			// The only excuse for an error here is the allocation that the sweep made fail; the
			// record itself is good.
			EXPECT_TRUE(Mem_TestAllocationFailed()) << e.GetError();
			program.Restart();
			// Passed on so that the sweep learns of the failure, after the program has been put
			// back for the next attempt.
			throw;
		} catch (const kuTestFatalError&) {
			// the parser's own allocations end in the fatal out-of-memory error
			program.Restart();
			throw;
		}
		// Taken before the restart below, which would wipe out what is being compared.
		const bool whole = ok && State() == before;

		program.Restart();
		return whole;
	});
	// More than one run means that at least one allocation of the restore was made to fail before
	// the run that succeeded.
	EXPECT_GT(runs, 1);
}

}  // namespace
