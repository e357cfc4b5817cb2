#include "game/script/Script_Interpreter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/Common.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Program.h"
#include "kulib/math/Math.h"

namespace {

const int STRING_SIZE = 128;  // a string value: at most 127 characters and the terminator

float ReadFloat(const unsigned char* p) {
	float f;
	memcpy(&f, p, sizeof(f));
	return f;
}

void WriteFloat(unsigned char* p, float f) {
	memcpy(p, &f, sizeof(f));
}

int ReadInt(const unsigned char* p) {
	int i;
	memcpy(&i, p, sizeof(i));
	return i;
}

void WriteInt(unsigned char* p, int i) {
	memcpy(p, &i, sizeof(i));
}

kuVec3 ReadVec(const unsigned char* p) {
	kuVec3 v;
	memcpy(&v.x, p, 12);
	return v;
}

void WriteVec(unsigned char* p, const kuVec3& v) {
	memcpy(p, &v.x, 12);
}

// At most 127 characters and the terminator; the source may overlap the destination.
void WriteString(unsigned char* p, const char* text) {
	char buffer[STRING_SIZE];
	size_t len = strnlen(text, STRING_SIZE - 1);
	memcpy(buffer, text, len);
	buffer[len] = '\0';
	memcpy(p, buffer, len + 1);
}

void WriteConcat(unsigned char* p, const char* first, const char* second) {
	char buffer[STRING_SIZE];
	size_t len = strnlen(first, STRING_SIZE - 1);
	memcpy(buffer, first, len);
	const size_t more = strnlen(second, STRING_SIZE - 1 - len);
	memcpy(buffer + len, second, more);
	buffer[len + more] = '\0';
	memcpy(p, buffer, len + more + 1);
}

const char* ReadString(const unsigned char* p) {
	return reinterpret_cast<const char*>(p);
}

float Truth(bool b) {
	return b ? 1.0f : 0.0f;
}

bool IsZeroVec(const kuVec3& v) {
	return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

kuEntity* ResolveEntity(int entityValue) {
	if (entityValue < 1 || entityValue > MAX_GENTITIES) {
		return nullptr;
	}
	return gameLocal.entities[entityValue - 1];
}

}  // namespace

kuInterpreter::kuInterpreter() : localstackUsed(0), localstackBase(0), currentStatement(-1) {
	memset(localstack, 0, sizeof(localstack));
}

bool kuInterpreter::CallEvent(kuClass* object, const char* eventName, intptr_t words[D_EVENT_MAXARGS]) {
	const kuEventDef* ev = kuEventDef::FindEvent(eventName);
	if (ev == nullptr || object == nullptr) {
		return false;
	}
	return object->ProcessEventArgPtr(ev, words);
}

const char* kuInterpreter::FloatToString(float value) {
	// room for the widest integral float written out in full
	static char text[48];
	if (value == truncf(value)) {
		if (fabsf(value) < 2147483648.0f) {
			snprintf(text, sizeof(text), "%d", static_cast<int>(value));
		} else {
			snprintf(text, sizeof(text), "%.0f", static_cast<double>(value));
		}
	} else {
		snprintf(text, sizeof(text), "%f", static_cast<double>(value));
	}
	return text;
}

void kuInterpreter::Warning(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	const kuProgram& program = gameLocal.program;
	if (currentStatement >= 0 && currentStatement < program.NumStatements()) {
		common->Warning("%s(%d): Thread '%s': %s", program.GetFilenameForStatement(currentStatement),
		                program.GetLineNumberForStatement(currentStatement), threadName, text);
	} else {
		common->Warning("Thread '%s' : %s", threadName, text);
	}
}

void kuInterpreter::Error(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	const kuProgram& program = gameLocal.program;
	if (currentStatement >= 0 && currentStatement < program.NumStatements()) {
		gameLocal.Error("%s(%d): Thread '%s': %s\n", program.GetFilenameForStatement(currentStatement),
		                program.GetLineNumberForStatement(currentStatement), threadName, text);
	}
	gameLocal.Error("Thread '%s' : %s\n", threadName, text);
}

unsigned char* kuInterpreter::Storage(const kuVarDef* def) {
	if (def->initialized == kuVarDef::stackVariable) {
		return &localstack[localstackBase + def->value.stackOffset];
	}
	return def->value.bytePtr;
}

unsigned char* kuInterpreter::FieldOf(int entityValue, int offset, int size) const {
	const kuEntity* ent = ResolveEntity(entityValue);
	if (ent == nullptr || ent->scriptObject.data == nullptr) {
		return nullptr;
	}
	// an offset from another object type must not reach outside this block
	const int blockSize = ent->scriptObject.GetTypeDef()->Size();
	if (offset < 0 || size > blockSize || offset > blockSize - size) {
		return nullptr;
	}
	return ent->scriptObject.data + offset;
}

unsigned char* kuInterpreter::PointerTarget(const kuVarDef* pointer, int size) {
	const unsigned char* p = Storage(pointer);
	const kuEntity* ent = gameLocal.EntityForSpawnId(ReadInt(p));
	if (ent == nullptr) {
		return nullptr;
	}
	return FieldOf(ent->entityNumber + 1, ReadInt(p + 4), size);
}

void kuInterpreter::StoreObjectEntity(unsigned char* dest, int entityValue, const kuVarDef* typed) const {
	const kuEntity* ent = ResolveEntity(entityValue);
	const bool fits = ent != nullptr && ent->scriptObject.data != nullptr &&
	                  ent->scriptObject.GetTypeDef()->Inherits(typed->TypeDef());
	WriteInt(dest, fits ? entityValue : 0);
}

bool kuInterpreter::ExecuteStatement(int& instructionPointer) {
	kuProgram& program = gameLocal.program;
	const statement_t& st = program.GetStatement(instructionPointer);
	currentStatement = instructionPointer;
	int next = instructionPointer + 1;

	switch (st.op) {
		case OP_RETURN:
		case OP_EVENTCALL:
		case OP_OBJECTCALL:
		case OP_SYSCALL:
		case OP_CALL:
		case OP_THREAD:
		case OP_OBJTHREAD:
		case OP_PUSH_F:
		case OP_PUSH_V:
		case OP_PUSH_S:
		case OP_PUSH_ENT:
		case OP_PUSH_OBJ:
		case OP_PUSH_OBJENT:
		case OP_PUSH_FTOS:
		case OP_PUSH_BTOF:
		case OP_PUSH_FTOB:
		case OP_PUSH_VTOS:
		case OP_PUSH_BTOS:
			return false;

		// ---- jumps ----
		case OP_GOTO:
			next = instructionPointer + st.a->value.jumpOffset;
			break;
		case OP_IF:
			if (ReadInt(Storage(st.a)) != 0) {
				next = instructionPointer + st.b->value.jumpOffset;
			}
			break;
		case OP_IFNOT:
			if (ReadInt(Storage(st.a)) == 0) {
				next = instructionPointer + st.b->value.jumpOffset;
			}
			break;

		// ---- arithmetic ----
		case OP_MUL_F:
			WriteFloat(Storage(st.c), ReadFloat(Storage(st.a)) * ReadFloat(Storage(st.b)));
			break;
		case OP_MUL_V:
			WriteFloat(Storage(st.c), ReadVec(Storage(st.a)) * ReadVec(Storage(st.b)));
			break;
		case OP_MUL_FV:
			WriteVec(Storage(st.c), ReadFloat(Storage(st.a)) * ReadVec(Storage(st.b)));
			break;
		case OP_MUL_VF:
			WriteVec(Storage(st.c), ReadVec(Storage(st.a)) * ReadFloat(Storage(st.b)));
			break;
		case OP_DIV: {
			const float divisor = ReadFloat(Storage(st.b));
			if (divisor == 0.0f) {
				Warning("Divide by zero");
				WriteFloat(Storage(st.c), 1e30f);
			} else {
				WriteFloat(Storage(st.c), ReadFloat(Storage(st.a)) / divisor);
			}
			break;
		}
		case OP_MOD_F: {
			const float a = ReadFloat(Storage(st.a));
			const int divisor = kuMath::ClampedInt(ReadFloat(Storage(st.b)));
			if (divisor == 0) {
				Warning("Divide by zero");
				WriteFloat(Storage(st.c), a);
			} else {
				WriteFloat(Storage(st.c), static_cast<float>(Remainder(kuMath::ClampedInt(a), divisor)));
			}
			break;
		}
		case OP_ADD_F:
			WriteFloat(Storage(st.c), ReadFloat(Storage(st.a)) + ReadFloat(Storage(st.b)));
			break;
		case OP_ADD_V:
			WriteVec(Storage(st.c), ReadVec(Storage(st.a)) + ReadVec(Storage(st.b)));
			break;
		case OP_SUB_F:
			WriteFloat(Storage(st.c), ReadFloat(Storage(st.a)) - ReadFloat(Storage(st.b)));
			break;
		case OP_SUB_V:
			WriteVec(Storage(st.c), ReadVec(Storage(st.a)) - ReadVec(Storage(st.b)));
			break;
		case OP_COMP_F:
			WriteFloat(Storage(st.c), static_cast<float>(~kuMath::ClampedInt(ReadFloat(Storage(st.a)))));
			break;
		case OP_BITAND:
			WriteFloat(Storage(st.c), static_cast<float>(kuMath::ClampedInt(ReadFloat(Storage(st.a))) &
			                                             kuMath::ClampedInt(ReadFloat(Storage(st.b)))));
			break;
		case OP_BITOR:
			WriteFloat(Storage(st.c), static_cast<float>(kuMath::ClampedInt(ReadFloat(Storage(st.a))) |
			                                             kuMath::ClampedInt(ReadFloat(Storage(st.b)))));
			break;
		case OP_INT_F:
			WriteFloat(Storage(st.c), static_cast<float>(kuMath::ClampedInt(ReadFloat(Storage(st.a)))));
			break;
		case OP_NEG_F:
			WriteFloat(Storage(st.c), -ReadFloat(Storage(st.a)));
			break;
		case OP_NEG_V:
			WriteVec(Storage(st.c), -ReadVec(Storage(st.a)));
			break;

		// ---- strings ----
		case OP_ADD_S:
			WriteConcat(Storage(st.c), ReadString(Storage(st.a)), ReadString(Storage(st.b)));
			break;
		case OP_ADD_FS: {
			char number[STRING_SIZE];
			kuStr::Copynz(number, FloatToString(ReadFloat(Storage(st.a))), sizeof(number));
			WriteConcat(Storage(st.c), number, ReadString(Storage(st.b)));
			break;
		}
		case OP_ADD_SF:
			WriteConcat(Storage(st.c), ReadString(Storage(st.a)), FloatToString(ReadFloat(Storage(st.b))));
			break;
		case OP_ADD_VS: {
			char vec[STRING_SIZE];
			kuStr::Copynz(vec, ReadVec(Storage(st.a)).ToString(2), sizeof(vec));
			WriteConcat(Storage(st.c), vec, ReadString(Storage(st.b)));
			break;
		}
		case OP_ADD_SV:
			WriteConcat(Storage(st.c), ReadString(Storage(st.a)), ReadVec(Storage(st.b)).ToString(2));
			break;

		// ---- comparisons ----
		case OP_EQ_F:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) == ReadFloat(Storage(st.b))));
			break;
		case OP_EQ_V:
			WriteFloat(Storage(st.c), Truth(ReadVec(Storage(st.a)) == ReadVec(Storage(st.b))));
			break;
		case OP_EQ_S:
			WriteFloat(Storage(st.c), Truth(strcmp(ReadString(Storage(st.a)), ReadString(Storage(st.b))) == 0));
			break;
		case OP_EQ_E:
		case OP_EQ_EO:
		case OP_EQ_OE:
		case OP_EQ_OO:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) == ReadInt(Storage(st.b))));
			break;
		case OP_NE_F:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) != ReadFloat(Storage(st.b))));
			break;
		case OP_NE_V:
			WriteFloat(Storage(st.c), Truth(ReadVec(Storage(st.a)) != ReadVec(Storage(st.b))));
			break;
		case OP_NE_S:
			WriteFloat(Storage(st.c), Truth(strcmp(ReadString(Storage(st.a)), ReadString(Storage(st.b))) != 0));
			break;
		case OP_NE_E:
		case OP_NE_EO:
		case OP_NE_OE:
		case OP_NE_OO:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) != ReadInt(Storage(st.b))));
			break;
		case OP_LE:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) <= ReadFloat(Storage(st.b))));
			break;
		case OP_GE:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) >= ReadFloat(Storage(st.b))));
			break;
		case OP_LT:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) < ReadFloat(Storage(st.b))));
			break;
		case OP_GT:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) > ReadFloat(Storage(st.b))));
			break;

		// ---- logical: both sides were computed already ----
		case OP_AND:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) != 0.0f && ReadFloat(Storage(st.b)) != 0.0f));
			break;
		case OP_AND_BOOLF:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) != 0 && ReadFloat(Storage(st.b)) != 0.0f));
			break;
		case OP_AND_FBOOL:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) != 0.0f && ReadInt(Storage(st.b)) != 0));
			break;
		case OP_AND_BOOLBOOL:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) != 0 && ReadInt(Storage(st.b)) != 0));
			break;
		case OP_OR:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) != 0.0f || ReadFloat(Storage(st.b)) != 0.0f));
			break;
		case OP_OR_BOOLF:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) != 0 || ReadFloat(Storage(st.b)) != 0.0f));
			break;
		case OP_OR_FBOOL:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) != 0.0f || ReadInt(Storage(st.b)) != 0));
			break;
		case OP_OR_BOOLBOOL:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) != 0 || ReadInt(Storage(st.b)) != 0));
			break;
		case OP_NOT_BOOL:
			WriteFloat(Storage(st.c), Truth(ReadInt(Storage(st.a)) == 0));
			break;
		case OP_NOT_F:
			WriteFloat(Storage(st.c), Truth(ReadFloat(Storage(st.a)) == 0.0f));
			break;
		case OP_NOT_V:
			WriteFloat(Storage(st.c), Truth(IsZeroVec(ReadVec(Storage(st.a)))));
			break;
		case OP_NOT_S:
			WriteFloat(Storage(st.c), Truth(ReadString(Storage(st.a))[0] == '\0'));
			break;
		case OP_NOT_ENT:
			WriteFloat(Storage(st.c), Truth(ResolveEntity(ReadInt(Storage(st.a))) == nullptr));
			break;

		// ---- increments ----
		case OP_UINC_F:
			WriteFloat(Storage(st.a), ReadFloat(Storage(st.a)) + 1.0f);
			break;
		case OP_UDEC_F:
			WriteFloat(Storage(st.a), ReadFloat(Storage(st.a)) - 1.0f);
			break;
		case OP_UINCP_F:
		case OP_UDECP_F:
			if (unsigned char* field = FieldOf(ReadInt(Storage(st.a)), ReadInt(Storage(st.b)), 4)) {
				WriteFloat(field, ReadFloat(field) + (st.op == OP_UINCP_F ? 1.0f : -1.0f));
			}
			break;

		// ---- member access ----
		case OP_INDIRECT_F:
		case OP_INDIRECT_E:
		case OP_INDIRECT_BOOL:
		case OP_INDIRECT_OBJ: {
			const unsigned char* field = FieldOf(ReadInt(Storage(st.a)), ReadInt(Storage(st.b)), 4);
			WriteInt(Storage(st.c), (field != nullptr) ? ReadInt(field) : 0);
			break;
		}
		case OP_INDIRECT_V: {
			const unsigned char* field = FieldOf(ReadInt(Storage(st.a)), ReadInt(Storage(st.b)), 12);
			WriteVec(Storage(st.c), (field != nullptr) ? ReadVec(field) : vec3_origin);
			break;
		}
		case OP_INDIRECT_S: {
			const unsigned char* field = FieldOf(ReadInt(Storage(st.a)), ReadInt(Storage(st.b)), STRING_SIZE);
			WriteString(Storage(st.c), (field != nullptr) ? ReadString(field) : "");
			break;
		}
		case OP_ADDRESS: {
			const int entityValue = ReadInt(Storage(st.a));
			const int offset = ReadInt(Storage(st.b));
			unsigned char* pointer = Storage(st.c);
			const kuEntity* ent = ResolveEntity(entityValue);
			const bool valid = FieldOf(entityValue, offset, 1) != nullptr;
			WriteInt(pointer, valid ? gameLocal.GetSpawnId(ent) : 0);
			WriteInt(pointer + 4, valid ? offset : 0);
			break;
		}

		// ---- plain stores: b receives a ----
		case OP_STORE_F:
		case OP_STORE_ENT:
		case OP_STORE_BOOL:
		case OP_STORE_OBJ:
		case OP_STORE_ENTOBJ:
			WriteInt(Storage(st.b), ReadInt(Storage(st.a)));
			break;
		case OP_STORE_V:
			WriteVec(Storage(st.b), ReadVec(Storage(st.a)));
			break;
		case OP_STORE_S:
			WriteString(Storage(st.b), ReadString(Storage(st.a)));
			break;
		case OP_STORE_OBJENT:
			StoreObjectEntity(Storage(st.b), ReadInt(Storage(st.a)), st.b);
			break;
		case OP_STORE_FTOS:
			WriteString(Storage(st.b), FloatToString(ReadFloat(Storage(st.a))));
			break;
		case OP_STORE_BTOS:
			WriteString(Storage(st.b), ReadInt(Storage(st.a)) != 0 ? "true" : "false");
			break;
		case OP_STORE_VTOS:
			WriteString(Storage(st.b), ReadVec(Storage(st.a)).ToString(2));
			break;
		case OP_STORE_FTOBOOL:
			WriteInt(Storage(st.b), ReadFloat(Storage(st.a)) != 0.0f ? 1 : 0);
			break;
		case OP_STORE_BOOLTOF:
			WriteFloat(Storage(st.b), static_cast<float>(ReadInt(Storage(st.a))));
			break;

		// ---- pointer stores: the field b points to receives a, when its entity is still there ----
		case OP_STOREP_F:
		case OP_STOREP_ENT:
		case OP_STOREP_FLD:
		case OP_STOREP_BOOL:
		case OP_STOREP_OBJ:
			if (unsigned char* dest = PointerTarget(st.b, 4)) {
				WriteInt(dest, ReadInt(Storage(st.a)));
			}
			break;
		case OP_STOREP_V:
			if (unsigned char* dest = PointerTarget(st.b, 12)) {
				WriteVec(dest, ReadVec(Storage(st.a)));
			}
			break;
		case OP_STOREP_S:
			if (unsigned char* dest = PointerTarget(st.b, STRING_SIZE)) {
				WriteString(dest, ReadString(Storage(st.a)));
			}
			break;
		case OP_STOREP_OBJENT:
			if (unsigned char* dest = PointerTarget(st.b, 4)) {
				StoreObjectEntity(dest, ReadInt(Storage(st.a)), st.c);
			}
			break;
		case OP_STOREP_FTOS:
			if (unsigned char* dest = PointerTarget(st.b, STRING_SIZE)) {
				WriteString(dest, FloatToString(ReadFloat(Storage(st.a))));
			}
			break;
		case OP_STOREP_BTOS:
			if (unsigned char* dest = PointerTarget(st.b, STRING_SIZE)) {
				WriteString(dest, ReadInt(Storage(st.a)) != 0 ? "true" : "false");
			}
			break;
		case OP_STOREP_VTOS:
			if (unsigned char* dest = PointerTarget(st.b, STRING_SIZE)) {
				WriteString(dest, ReadVec(Storage(st.a)).ToString(2));
			}
			break;
		case OP_STOREP_FTOBOOL:
			if (unsigned char* dest = PointerTarget(st.b, 4)) {
				WriteInt(dest, ReadFloat(Storage(st.a)) != 0.0f ? 1 : 0);
			}
			break;
		case OP_STOREP_BOOLTOF:
			if (unsigned char* dest = PointerTarget(st.b, 4)) {
				WriteFloat(dest, static_cast<float>(ReadInt(Storage(st.a))));
			}
			break;

		// ---- compound assignments: b is the variable, a the right side ----
		case OP_UMUL_F:
			WriteFloat(Storage(st.b), ReadFloat(Storage(st.b)) * ReadFloat(Storage(st.a)));
			break;
		case OP_UMUL_V:
			WriteVec(Storage(st.b), ReadVec(Storage(st.b)) * ReadFloat(Storage(st.a)));
			break;
		case OP_UDIV_F: {
			const float divisor = ReadFloat(Storage(st.a));
			if (divisor == 0.0f) {
				Warning("Divide by zero");
				WriteFloat(Storage(st.b), 1e30f);
			} else {
				WriteFloat(Storage(st.b), ReadFloat(Storage(st.b)) / divisor);
			}
			break;
		}
		case OP_UDIV_V: {
			const float divisor = ReadFloat(Storage(st.a));
			if (divisor == 0.0f) {
				Warning("Divide by zero");
				WriteVec(Storage(st.b), kuVec3(1e30f, 1e30f, 1e30f));
			} else {
				WriteVec(Storage(st.b), ReadVec(Storage(st.b)) * (1.0f / divisor));
			}
			break;
		}
		case OP_UMOD_F: {
			const int divisor = kuMath::ClampedInt(ReadFloat(Storage(st.a)));
			if (divisor == 0) {
				Warning("Divide by zero");
			} else {
				const int value = kuMath::ClampedInt(ReadFloat(Storage(st.b)));
				WriteFloat(Storage(st.b), static_cast<float>(Remainder(value, divisor)));
			}
			break;
		}
		case OP_UADD_F:
			WriteFloat(Storage(st.b), ReadFloat(Storage(st.b)) + ReadFloat(Storage(st.a)));
			break;
		case OP_UADD_V:
			WriteVec(Storage(st.b), ReadVec(Storage(st.b)) + ReadVec(Storage(st.a)));
			break;
		case OP_USUB_F:
			WriteFloat(Storage(st.b), ReadFloat(Storage(st.b)) - ReadFloat(Storage(st.a)));
			break;
		case OP_USUB_V:
			WriteVec(Storage(st.b), ReadVec(Storage(st.b)) - ReadVec(Storage(st.a)));
			break;
		case OP_UAND_F:
			WriteFloat(Storage(st.b), static_cast<float>(kuMath::ClampedInt(ReadFloat(Storage(st.b))) &
			                                             kuMath::ClampedInt(ReadFloat(Storage(st.a)))));
			break;
		case OP_UOR_F:
			WriteFloat(Storage(st.b), static_cast<float>(kuMath::ClampedInt(ReadFloat(Storage(st.b))) |
			                                             kuMath::ClampedInt(ReadFloat(Storage(st.a)))));
			break;

		default:
			Error("Bad opcode %i", st.op);
	}
	instructionPointer = next;
	return true;
}
