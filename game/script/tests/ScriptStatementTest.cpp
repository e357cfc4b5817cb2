// One statement step over every executable opcode that needs no entity,
// checked line by line against the float32 model in tools/ (which holds the
// case table: -0.0, NaN, 127-character cuts, values beyond the int range and
// the remainder by -1); the member opcodes over entities with and without
// script objects; a store through an address taken before its entity went;
// the opcodes the step leaves to the run loop; FloatToString.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/movers/Target.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// Built during static initialisation, so it is registered before the test run starts. GoogleTest
// owns the object from then on, so nothing here may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Linear search of the opcode table. The index of the first match is returned, and callers use it
// as the opcode itself. An unknown name gives -1, which must be checked before it indexes the
// table.
int OpcodeNamed(const std::string& name) {
	for (int i = 0; i < kuCompiler::NUM_OPCODES; i++) {
		if (name == kuCompiler::opcodes[i].opname) {
			return i;
		}
	}
	// Records a failure without stopping the caller, so the -1 below still has to be handled
	// there.
	ADD_FAILURE() << "no opcode " << name;
	return -1;
}

// Text that does not start with a hex number gives 0 rather than an error.
uint32_t Hex(const std::string& text) {
	return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 16));
}

// Each statement under test is appended to the loaded program and run by a direct call to the
// interpreter's single step, so no script source has to be compiled for it.
class ScriptStatementTest : public GameTest {
protected:
	kuInterpreter interpreter;

	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
	}

	// A global of the type holding the encoded value ("F:bits", "V:x,y,z", "S:hex", "I:n"); a jump offset
	// constant for "J:n"; null for "-".
	kuVarDef* Operand(kuTypeDef* type, const std::string& value) {
		if (value == "-") {
			return nullptr;
		}
		kuProgram& program = gameLocal.program;
		// Handled before the general path because the offset is set as a constant through
		// SetValue, not written into a variable's storage. "J:-3" skips two characters and gives
		// -3.
		if (value[0] == 'J') {
			kuVarDef* def = program.AllocDef(&type_jumpoffset, "<jump>", &def_namespace, true);
			eval_s immediate;
			immediate._int = atoi(value.c_str() + 2);
			def->SetValue(immediate, true);
			return def;
		}
		kuVarDef* def = program.AllocDef(type, "<operand>", &def_namespace, false);
		// The letter in the value, not the type of the def, decides what is written: 4 bytes for F
		// and I, 12 for V, the text plus its terminator for S.
		Put(def->value.bytePtr, value);
		return def;
	}

	static void Put(unsigned char* p, const std::string& value) {
		const std::string body = value.substr(2);
		switch (value[0]) {
			case 'F': {
				// The bits are copied, not converted through a decimal number, so the sign of -0.0
				// (80000000) and the exact bits of a NaN reach the operand unchanged.
				const uint32_t b = Hex(body);
				memcpy(p, &b, 4);
				break;
			}
			case 'V':
				for (int i = 0; i < 3; i++) {
					// Each component takes eight hex digits and a comma, hence the stride of 9: y
					// starts at character 9 and z at 18.
					const uint32_t b = Hex(body.substr(static_cast<size_t>(i) * 9, 8));
					memcpy(p + i * 4, &b, 4);
				}
				break;
			case 'S':
				// Two hex digits make one byte, so "S:6869" writes 'h', 'i' and then the zero at
				// index 2. An empty body writes the terminator alone.
				for (size_t i = 0; i < body.size() / 2; i++) {
					p[i] = static_cast<unsigned char>(Hex(body.substr(i * 2, 2)));
				}
				p[body.size() / 2] = 0;
				break;
			case 'I': {
				const int v = atoi(body.c_str());
				memcpy(p, &v, 4);
				break;
			}
			default:
				ADD_FAILURE() << "bad value " << value;
		}
	}

	// The operand's value in the encoding of the kind letter.
	static std::string Get(const unsigned char* p, char kind) {
		char text[512];
		switch (kind) {
			case 'F': {
				uint32_t b;
				memcpy(&b, p, 4);
				snprintf(text, sizeof(text), "F:%08x", b);
				return text;
			}
			case 'V': {
				uint32_t b[3];
				memcpy(b, p, 12);
				snprintf(text, sizeof(text), "V:%08x,%08x,%08x", b[0], b[1], b[2]);
				return text;
			}
			case 'S': {
				std::string out = "S:";
				for (const unsigned char* c = p; *c != 0; c++) {
					// The bytes are unsigned, so a character above 7f still prints as two digits
					// and is not sign-extended.
					snprintf(text, sizeof(text), "%02x", *c);
					out += text;
				}
				return out;
			}
			case 'I': {
				int v;
				memcpy(&v, p, 4);
				return "I:" + std::to_string(v);
			}
		}
		return "-";
	}

	// Runs one statement of op over a, b and c; the index that runs next, relative to it.
	int Step(int op, kuVarDef* a, kuVarDef* b, kuVarDef* c) {
		statement_t* st = gameLocal.program.AllocStatement();
		st->op = static_cast<unsigned short>(op);
		st->a = a;
		st->b = b;
		st->c = c;
		const int index = gameLocal.program.NumStatements() - 1;
		int ip = index;
		// True means the step carried out the opcode itself; opcodes that belong to the run loop
		// return false and so cannot be driven through here.
		EXPECT_TRUE(interpreter.ExecuteStatement(ip)) << kuCompiler::opcodes[op].opname;
		return ip - index;
	}
};

TEST_F(ScriptStatementTest, EveryEntityFreeOpcodeMatchesTheFloat32Model) {
	// The path is relative, so the test has to run from the directory that holds tools/.
	const std::string model = RunCommand("/usr/bin/python3 tools/script_step_model.py");
	std::istringstream lines(model);
	int cases = 0;
	for (std::string line; std::getline(lines, line);) {
		std::istringstream fields(line);
		std::string name, a, b, arrow, result, next, warn;
		// Fields are split at white space, which works because strings travel as hex. A line for
		// an addition would read: name F:3f800000 F:40000000 -> F:40400000 1 0, that is 1.0 + 2.0
		// = 3.0, next statement, no warning.
		fields >> name >> a >> b >> arrow >> result >> next >> warn;
		const int op = OpcodeNamed(name);
		// A fatal check, since op indexes the opcode table on the next line.
		ASSERT_GE(op, 0);
		const opcode_s& code = kuCompiler::opcodes[op];
		// a right-associative statement has the source in a and the destination in b
		kuTypeDef* typeA = (code.rightAssociative ? code.type_b : code.type_a)->TypeDef();
		kuTypeDef* typeB = (code.rightAssociative ? code.type_a : code.type_b)->TypeDef();
		// These two change their operand in place, so a is made a plain float whatever type the
		// table names for it.
		if (op == OP_UINC_F || op == OP_UDEC_F) {
			typeA = &type_float;
		}
		kuVarDef* defA = Operand(typeA, a);
		kuVarDef* defB = Operand(typeB, b);
		kuVarDef* defC = nullptr;
		// Stores write into b and opcodes with a void third type produce no value, so neither gets
		// a result def.
		if (!code.rightAssociative && code.type_c != &def_void) {
			defC = gameLocal.program.AllocDef(code.type_c->TypeDef(), "<RESULT>c", &def_namespace, false);
		}
		// Warnings pile up across the cases, so only growth during this step counts.
		const size_t warningsBefore = roles.warnings.size();
		const int delta = Step(op, defA, defB, defC);
		// The result lands in a for the in-place increments, in b for stores and in c otherwise.
		// Where that def is null, as for a jump, the text compared is "-".
		kuVarDef* written = (op == OP_UINC_F || op == OP_UDEC_F) ? defA : (code.rightAssociative ? defB : defC);
		// The kind letter comes from the model's result, so the bytes are read in the encoding the
		// model chose.
		const std::string got = (written != nullptr) ? Get(written->value.bytePtr, result[0]) : "-";
		const std::string warned = (roles.warnings.size() > warningsBefore) ? "1" : "0";
		// The whole line is rebuilt and compared, so a failure shows the operands, result, step
		// and warning flag side by side with the model's.
		EXPECT_EQ(name + " " + a + " " + b + " -> " + got + " " + std::to_string(delta) + " " + warned, line);
		cases++;
	}
	// If the command printed nothing, the loop would not run and the test would pass without
	// checking anything. The output is attached to the failure.
	EXPECT_GT(cases, 0) << model;
}

TEST_F(ScriptStatementTest, DivisionByZeroWarnsAtTheStatementAndGoesOn) {
	kuVarDef* a = Operand(&type_float, "F:3f800000");
	kuVarDef* b = Operand(&type_float, "F:00000000");
	// Starts at 0 so that the 1e30 expected below can only come from the step.
	kuVarDef* c = Operand(&type_float, "F:00000000");
	interpreter.threadName = "probe";
	// Drops whatever was logged while the map loaded, so the count of one below belongs to the
	// division.
	roles.warnings.clear();
	EXPECT_EQ(Step(OP_DIV, a, b, c), 1);
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_EQ(roles.warnings[0], "script/vork_main.script(0): Thread 'probe': Divide by zero");
	EXPECT_EQ(*c->value.floatPtr, 1e30f);
}

// ---- member opcodes over entities ---------------------------------------------------------

class ScriptMemberTest : public ScriptStatementTest {
protected:
	kuTypeDef* base = nullptr;
	kuTypeDef* derived = nullptr;
	kuTypeDef* unrelated = nullptr;
	kuVarDef* fieldF = nullptr;
	kuVarDef* fieldV = nullptr;
	kuVarDef* fieldS = nullptr;
	kuVarDef* fieldObj = nullptr;
	kuVarDef* fieldLate = nullptr;  // a field of the derived type only
	kuEntity* scripted = nullptr;   // with a derived object
	kuEntity* plain = nullptr;      // without a script object

	void SetUp() override {
		ScriptStatementTest::SetUp();
		base = ObjectType("base_obj");
		fieldF = Field(base, &type_float, "f");
		fieldV = Field(base, &type_vector, "v");
		fieldS = Field(base, &type_string, "s");
		fieldObj = Field(base, base, "other");
		derived = ObjectType("derived_obj", base);
		fieldLate = Field(derived, &type_float, "late");
		unrelated = ObjectType("unrelated_obj");
		Field(unrelated, &type_float, "g");
		scripted = gameLocal.FindEntity("t1");
		plain = gameLocal.FindEntity("t2");
		ASSERT_NE(scripted, nullptr);
		ASSERT_NE(plain, nullptr);
		// SetType finds the type by name, so the types above must exist first. The other entity is
		// left bare; tests that need a mismatched object give it one themselves.
		ASSERT_TRUE(scripted->scriptObject.SetType("derived_obj"));
	}

	// The entity value constant of ent (0 for none).
	kuVarDef* EntityValue(const kuEntity* ent, kuTypeDef* type = &type_entity) {
		return Operand(type, "I:" + std::to_string(ent != nullptr ? ent->entityNumber + 1 : 0));
	}
	// Member opcodes take the field as a byte offset into the object's data, passed as an operand
	// of its own.
	kuVarDef* Offset(const kuVarDef* field) {
		return Operand(&type_field, "I:" + std::to_string(field->value.ptrOffset));
	}
	// Reads the data block without a check, so the entity must have a script object whose type
	// contains f. It returns a reference, so tests use it both to set and to read the field.
	float& FieldF(kuEntity* ent) { return *reinterpret_cast<float*>(ent->scriptObject.data + fieldF->value.ptrOffset); }
};

TEST_F(ScriptMemberTest, FieldReadsGiveZeroValuesWithoutAnEntityOrItsData) {
	FieldF(scripted) = 2.5f;
	unsigned char* v = scripted->scriptObject.data + fieldV->value.ptrOffset;
	const float vec[3] = {1.0f, 2.0f, 3.0f};
	memcpy(v, vec, 12);
	strcpy(reinterpret_cast<char*>(scripted->scriptObject.data + fieldS->value.ptrOffset), "name");
	struct case_t {
		const char* what;
		int op;
		kuVarDef* field;
		kuTypeDef* type;
		bool live;
		const char* expectLive;
	};
	const case_t cases[] = {
	    {"float", OP_INDIRECT_F, fieldF, &type_float, true, "F:40200000"},
	    {"vector", OP_INDIRECT_V, fieldV, &type_vector, true, "V:3f800000,40000000,40400000"},
	    {"string", OP_INDIRECT_S, fieldS, &type_string, true, "S:6e616d65"},
	};
	struct holder_t {
		const char* what;
		kuVarDef* entity;
	};
	// With the offset of 1 removed, 5000 means slot 4999 and 3000 means slot 2999. Those two cover
	// the bounds check and the empty slot separately from the plain 0.
	const holder_t holders[] = {
	    {"scripted", EntityValue(scripted, &type_object)},  {"no script object", EntityValue(plain, &type_object)},
	    {"no entity", Operand(&type_object, "I:0")},        {"past the table", Operand(&type_object, "I:5000")},
	    {"an empty slot", Operand(&type_object, "I:3000")},
	};
	for (const case_t& c : cases) {
		for (const holder_t& h : holders) {
			// The result is filled with "xx" or huge floats first, so an opcode that skips the
			// write instead of storing zero fails too.
			kuVarDef* result = Operand(c.type, c.type == &type_string ? "S:7878" : "V:7f7fffff,7f7fffff,7f7fffff");
			Step(c.op, h.entity, Offset(c.field), result);
			// The one holder expected to yield data is picked by its label, so renaming it in the
			// table means changing this comparison as well.
			const bool live = std::string(h.what) == "scripted";
			const char* zero = c.type == &type_float    ? "F:00000000"
			                   : c.type == &type_vector ? "V:00000000,00000000,00000000"
			                                            : "S:";
			EXPECT_EQ(Get(result->value.bytePtr, c.expectLive[0]), live ? c.expectLive : zero)
			    << c.what << " through " << h.what;
		}
	}
}

TEST_F(ScriptMemberTest, IncrementsOfAFieldTouchOnlyALiveObject) {
	FieldF(scripted) = 1.0f;
	Step(OP_UINCP_F, EntityValue(scripted, &type_object), Offset(fieldF), nullptr);
	Step(OP_UINCP_F, EntityValue(scripted, &type_object), Offset(fieldF), nullptr);
	Step(OP_UDECP_F, EntityValue(scripted, &type_object), Offset(fieldF), nullptr);
	// 1 + 1 + 1 - 1 = 2. The steps after this use an entity without an object and no entity at
	// all, and must leave the 2 alone.
	EXPECT_EQ(FieldF(scripted), 2.0f);
	Step(OP_UINCP_F, EntityValue(plain, &type_object), Offset(fieldF), nullptr);
	Step(OP_UINCP_F, Operand(&type_object, "I:0"), Offset(fieldF), nullptr);
	EXPECT_EQ(FieldF(scripted), 2.0f);
}

TEST_F(ScriptMemberTest, AnOffsetBeyondTheObjectsBlockReadsAndWritesNothing) {
	ASSERT_TRUE(plain->scriptObject.SetType("unrelated_obj"));  // 8 bytes: "late" lies past it
	// Starts at 1.0, so the 0 checked below has to be written by the read itself.
	kuVarDef* result = Operand(&type_float, "F:3f800000");
	Step(OP_INDIRECT_F, EntityValue(plain, &type_object), Offset(fieldS), result);
	EXPECT_EQ(*result->value.floatPtr, 0.0f);
	Step(OP_UINCP_F, EntityValue(plain, &type_object), Offset(fieldLate), nullptr);
	kuVarDef* pointer = Operand(&type_pointer, "I:0");
	Step(OP_ADDRESS, EntityValue(plain), Offset(fieldLate), pointer);
	EXPECT_EQ(Get(pointer->value.bytePtr, 'I'), "I:0");  // no address of a field that is not there
}

TEST_F(ScriptMemberTest, AStoreThroughAnAddressOfARemovedEntityWritesNothing) {
	// a member assignment takes the address first, then the right side runs (it may wait or remove the
	// entity), then the store: the pointer holds the entity and the offset, looked up at the store
	kuVarDef* pointer = Operand(&type_pointer, "I:0");
	Step(OP_ADDRESS, EntityValue(scripted), Offset(fieldF), pointer);
	int saved[2];
	memcpy(saved, pointer->value.bytePtr, 8);
	// The address names the entity by spawn id, not by slot number, which is what lets the later
	// store tell a new entity in the same slot from the old one.
	EXPECT_EQ(saved[0], gameLocal.GetSpawnId(scripted));
	EXPECT_EQ(saved[1], fieldF->value.ptrOffset);

	Step(OP_STOREP_F, Operand(&type_float, "F:40a00000"), pointer, nullptr);
	EXPECT_EQ(FieldF(scripted), 5.0f);

	// Kept before the delete, because the entity can no longer be asked for it afterwards.
	const int slot = scripted->entityNumber;
	delete scripted;
	scripted = nullptr;
	Step(OP_STOREP_F, Operand(&type_float, "F:40c00000"), pointer, nullptr);  // gone: nothing, no crash

	// another entity in the same slot, of the same type, is not the one the address named
	kuDict args;
	// Asks for the freed slot. The check of the entity number after the spawn is fatal, because in
	// another slot the newcomer would prove nothing about reuse.
	args.SetInt("spawn_entnum", slot);
	args.Set("name", "newcomer");
	kuEntity* newcomer = gameLocal.SpawnEntityType(kuTarget::Type, &args, false, true);
	ASSERT_NE(newcomer, nullptr);
	ASSERT_EQ(newcomer->entityNumber, slot);
	// With the same type the saved offset is valid for the newcomer too, so the spawn id alone can
	// stop the 7.0 from being written.
	ASSERT_TRUE(newcomer->scriptObject.SetType("derived_obj"));
	Step(OP_STOREP_F, Operand(&type_float, "F:40e00000"), pointer, nullptr);
	EXPECT_EQ(FieldF(newcomer), 0.0f);
}

TEST_F(ScriptMemberTest, PointerStoresOfEveryKindReachTheField) {
	struct case_t {
		int op;
		kuVarDef* field;
		kuTypeDef* sourceType;
		const char* source;
		char kind;
		const char* expected;
	};
	// The string cases show two formats: 3.0 is stored as "3", and the vector as "1 0.5 0" without
	// trailing zeros. For the bool case, -0.0 has its sign bit set yet must count as false. The
	// entity case has to stay last among those that write f, because the null pointer check after
	// the loop expects its 77 still there.
	const case_t cases[] = {
	    {OP_STOREP_F, fieldF, &type_float, "F:3fc00000", 'F', "F:3fc00000"},
	    {OP_STOREP_V, fieldV, &type_vector, "V:3f800000,bf800000,00000000", 'V', "V:3f800000,bf800000,00000000"},
	    {OP_STOREP_S, fieldS, &type_string, "S:6869", 'S', "S:6869"},
	    {OP_STOREP_FTOS, fieldS, &type_float, "F:40400000", 'S', "S:33"},
	    {OP_STOREP_BTOS, fieldS, &type_boolean, "I:1", 'S', "S:74727565"},
	    {OP_STOREP_VTOS, fieldS, &type_vector, "V:3f800000,3f000000,00000000", 'S', "S:3120302e352030"},
	    {OP_STOREP_FTOBOOL, fieldF, &type_float, "F:80000000", 'I', "I:0"},
	    {OP_STOREP_BOOLTOF, fieldF, &type_boolean, "I:1", 'F', "F:3f800000"},
	    {OP_STOREP_ENT, fieldF, &type_entity, "I:77", 'I', "I:77"},
	};
	for (const case_t& c : cases) {
		kuVarDef* pointer = Operand(&type_pointer, "I:0");
		// The address is taken anew for each case, since the field changes from row to row.
		Step(OP_ADDRESS, EntityValue(scripted), Offset(c.field), pointer);
		Step(c.op, Operand(c.sourceType, c.source), pointer, nullptr);
		EXPECT_EQ(Get(scripted->scriptObject.data + c.field->value.ptrOffset, c.kind), c.expected)
		    << kuCompiler::opcodes[c.op].opname;
	}
	// a null pointer stores nothing
	kuVarDef* null = Operand(&type_pointer, "I:0");
	Step(OP_STOREP_F, Operand(&type_float, "F:3f800000"), null, nullptr);
	EXPECT_EQ(Get(scripted->scriptObject.data + fieldF->value.ptrOffset, 'I'), "I:77");
}

TEST_F(ScriptMemberTest, ObjectStoresKeepOnlyEntitiesOfAnInheritingType) {
	ASSERT_TRUE(plain->scriptObject.SetType("unrelated_obj"));
	kuEntity* bare = gameLocal.entities[ENTITYNUM_WORLD];  // no script object
	kuVarDef* baseVar = gameLocal.program.AllocDef(base, "holder", &def_namespace, false);
	struct case_t {
		const char* what;
		kuEntity* ent;
		bool kept;
	};
	// The derived case comes first so that the member holds a non-zero number when the unrelated
	// case has to replace it with 0.
	const case_t cases[] = {{"derived", scripted, true}, {"unrelated", plain, false}, {"no object", bare, false}};
	for (const case_t& c : cases) {
		// A value that no outcome expects, so both a kept entity and a rejected one show that the
		// store wrote something.
		Put(baseVar->value.bytePtr, "I:99");
		Step(OP_STORE_OBJENT, EntityValue(c.ent), baseVar, nullptr);
		EXPECT_EQ(Get(baseVar->value.bytePtr, 'I'), c.kept ? "I:" + std::to_string(c.ent->entityNumber + 1) : "I:0")
		    << c.what;

		kuVarDef* pointer = Operand(&type_pointer, "I:0");
		Step(OP_ADDRESS, EntityValue(scripted), Offset(fieldObj), pointer);
		// The pointer carries only a spawn id and an offset, so the type to check against is
		// passed as the third operand. The direct store above needs none, as its destination is a
		// variable of that type.
		Step(OP_STOREP_OBJENT, EntityValue(c.ent), pointer, base->def);
		EXPECT_EQ(Get(scripted->scriptObject.data + fieldObj->value.ptrOffset, 'I'),
		          c.kept ? "I:" + std::to_string(c.ent->entityNumber + 1) : "I:0")
		    << c.what;
	}
	// equality compares the numbers only
	kuVarDef* result = Operand(&type_float, "F:00000000");
	Step(OP_EQ_EO, EntityValue(scripted), EntityValue(scripted, &type_object), result);
	EXPECT_EQ(*result->value.floatPtr, 1.0f);
	// The result still holds 1.0 from the comparison, so the 0.0 below must come from this step.
	Step(OP_NOT_ENT, EntityValue(scripted), nullptr, result);
	EXPECT_EQ(*result->value.floatPtr, 0.0f);
}

TEST_F(ScriptStatementTest, CallsPushesAndReturnsAreLeftToTheRunLoopAndBadOpcodesAreErrors) {
	const int runLoop[] = {OP_RETURN,      OP_EVENTCALL, OP_OBJECTCALL, OP_SYSCALL,   OP_CALL,      OP_THREAD,
	                       OP_OBJTHREAD,   OP_PUSH_F,    OP_PUSH_V,     OP_PUSH_S,    OP_PUSH_ENT,  OP_PUSH_OBJ,
	                       OP_PUSH_OBJENT, OP_PUSH_FTOS, OP_PUSH_BTOF,  OP_PUSH_FTOB, OP_PUSH_VTOS, OP_PUSH_BTOS};
	// Operands are left unset here: these opcodes are expected to be handed back on the opcode
	// alone.
	for (int op : runLoop) {
		statement_t* st = gameLocal.program.AllocStatement();
		st->op = static_cast<unsigned short>(op);
		int ip = gameLocal.program.NumStatements() - 1;
		const int before = ip;
		EXPECT_FALSE(interpreter.ExecuteStatement(ip)) << kuCompiler::opcodes[op].opname;
		// The index must not move, because the run loop still has to execute this same statement.
		EXPECT_EQ(ip, before);
	}
	for (int op : {OP_BREAK, OP_CONTINUE}) {
		statement_t* st = gameLocal.program.AllocStatement();
		st->op = static_cast<unsigned short>(op);
		int ip = gameLocal.program.NumStatements() - 1;
		// These raise an error instead of returning false, and the message has to carry the opcode
		// number.
		EXPECT_NE(Error([&] { interpreter.ExecuteStatement(ip); }).find(va("Bad opcode %d", op)), std::string::npos);
	}
}

// Needs no fixture, as the conversion is a static function called without a loaded game.
TEST(ScriptFloatToString, IntegralValuesPrintAsIntegersAtAnySize) {
	struct case_t {
		float value;
		const char* text;
	};
	// Whole numbers print without decimals and others with six. Negative zero loses its sign.
	// 2147483648 is one above the largest 32-bit int, so a conversion through int would not give
	// this text, and the two huge values print the exact digits of the nearest float.
	const case_t cases[] = {
	    {3.0f, "3"},
	    {3.5f, "3.500000"},
	    {-0.0f, "0"},
	    {-2147483648.0f, "-2147483648"},
	    {2147483648.0f, "2147483648"},
	    {1e30f, "1000000015047466219876688855040"},
	    {-3.4028235e38f, "-340282346638528859811704183484516925440"},
	};
	for (const case_t& c : cases) {
		EXPECT_STREQ(kuInterpreter::FloatToString(c.value), c.text) << c.value;
	}
}

}  // namespace
