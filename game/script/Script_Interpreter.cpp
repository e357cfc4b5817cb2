/*
 * Runs the compiled statements of one script thread on a byte stack of locals. Execute steps
 * through the program; RunStatement carries out the statements that just read and write operands,
 * and hands calls, returns and pushes back to Execute. Pushes lay arguments on top of the stack,
 * EnterFrame makes them the bottom of the callee's frame, and LeaveCall drops the whole frame.
 * Results travel through the program's two shared return variables, so a caller must use them
 * before the next call. Save and Restore carry this state through a saved game and depend on the
 * same field order.
 */
#include "game/script/Script_Interpreter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"
#include "kulib/Heap.h"
#include "kulib/math/Math.h"

namespace {

// PushSlot also takes this size as the mark of a string push, and member access demands this many
// bytes of the object's block for a string field.
const int STRING_SIZE = 128;  // a string value: at most 127 characters and the terminator

// Operands are untyped bytes on the stack or in object blocks. Copying with memcpy avoids reading
// them through a float pointer, which the aliasing and alignment rules of C++ would not allow in
// general. The other Read and Write helpers do the same.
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

// Copies 12 bytes starting at x, so it relies on x, y and z being three adjacent floats. A pushed
// vector takes 16 bytes; the last four are padding and are not read.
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
	// strnlen stops after 127 characters, so longer text is cut, not refused. Just the text and
	// its terminator are written; bytes further on in the destination keep their old contents.
	size_t len = strnlen(text, STRING_SIZE - 1);
	memcpy(buffer, text, len);
	buffer[len] = '\0';
	memcpy(p, buffer, len + 1);
}

// Builds the result in a local buffer before touching the destination, so the result may share
// storage with either operand. With 100 characters in first and 50 in second, len is 100, more is
// limited to 27, and the result is cut to 127 characters.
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

// A frame's few locals cleared in place, without a call for each frame.
void ClearBytes(unsigned char* p, int n) {
	// Clears eight bytes at a time and then the rest singly: for n = 20, two words and four bytes.
	// Zero or a negative n writes nothing.
	const uint64_t zero = 0;
	for (; n >= 8; n -= 8, p += 8) {
		memcpy(p, &zero, sizeof(zero));
	}
	for (; n > 0; n--) {
		*p++ = 0;
	}
}

// Comparisons and logical operators leave a float, while boolean variables hold an int. That
// difference is why the opcodes come in separate float and boolean forms.
float Truth(bool b) {
	return b ? 1.0f : 0.0f;
}

bool IsZeroVec(const kuVec3& v) {
	return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Scripts hold an entity as its index plus one, so that 0 can mean none. Value 1 is entities[0]
// and MAX_GENTITIES is the last slot. Values out of range and empty slots both give null, which
// callers treat as no entity.
kuEntity* ResolveEntity(int entityValue) {
	if (entityValue < 1 || entityValue > MAX_GENTITIES) {
		return nullptr;
	}
	return gameLocal.entities[entityValue - 1];
}

}  // namespace

namespace {

// The locals stacks of interpreters that went, for the next ones; as many as the threads a busy map
// makes and ends at once.
const int KEPT_STACKS = 256;
const memTag_t TAG_GAME = static_cast<memTag_t>(103);  // the game objects' tag
// A pool shared by all interpreters, used as a stack with numKeptStacks as its top. Nothing here
// locks it, so interpreters must not be created or destroyed on two threads at once.
unsigned char* keptStacks[KEPT_STACKS];
int numKeptStacks = 0;

// Hands out the most recently kept stack, or allocates one when none is kept. A reused stack still
// holds old bytes; PushSlot and EnterFrame clear the parts they bring into use, so code that
// raises localstackUsed in another way must fill those bytes itself.
unsigned char* TakeStack() {
	if (numKeptStacks > 0) {
		return keptStacks[--numKeptStacks];
	}
	unsigned char* stack = static_cast<unsigned char*>(Mem_Alloc16(kuInterpreter::LOCALSTACK_SIZE, TAG_GAME));
	if (stack == nullptr) {
		throw kuAllocError(kuInterpreter::LOCALSTACK_SIZE);
	}
	return stack;
}

void KeepStack(unsigned char* stack) {
	// A full pool frees the stack, so at most KEPT_STACKS unused stacks stay allocated.
	if (numKeptStacks < KEPT_STACKS) {
		keptStacks[numKeptStacks++] = stack;
	} else {
		Mem_Free16(stack);
	}
}

}  // namespace

// A currentStatement of -1 stands for no statement, which makes Warning and Error leave out the
// file and line. There is nothing to run until a function has been entered, since Execute returns
// at once while currentFunction is null.
kuInterpreter::kuInterpreter()
    : localstack(TakeStack()),
      localstackUsed(0),
      localstackBase(0),
      callStackDepth(0),
      maxStackDepth(0),
      maxLocalstackUsed(0),
      currentFunction(nullptr),
      currentStatement(-1),
      popParms(0),
      multiFrameEvent(nullptr),
      eventEntity(nullptr),
      thread(nullptr),
      doneProcessing(true),
      threadDying(false),
      terminateOnExit(true),
      debug(false) {
	memset(callStack, 0, sizeof(callStack));
}

kuInterpreter::~kuInterpreter() {
	// The stack goes back to the pool, so no pointer into it, such as a string argument given to
	// an event, may outlive the interpreter.
	KeepStack(localstack);
}

// Looks the event up by name and sends it with arguments already converted to words, which must
// follow the event's argument format. An unknown event or a null object gives false and nothing is
// sent.
bool kuInterpreter::CallEvent(kuClass* object, const char* eventName, intptr_t words[D_EVENT_MAXARGS]) {
	const kuEventDef* ev = kuEventDef::FindEvent(eventName);
	if (ev == nullptr || object == nullptr) {
		return false;
	}
	return object->ProcessEventArgPtr(ev, words);
}

// Whole numbers print without decimals: 3.0 gives "3", 2.5 gives "2.500000" and 3e9 gives
// "3000000000". The text lives in a static buffer that the next call overwrites, so copy it before
// converting a second number.
const char* kuInterpreter::FloatToString(float value) {
	// room for the widest integral float written out in full
	static char text[48];
	if (value == truncf(value)) {
		// Below 2 to the power 31 the cast to int is in range. Larger whole values and infinity
		// take the other branch, since casting them would be undefined. NaN does not equal its own
		// truncation and goes to the "%f" branch.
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
	// The source position comes from currentStatement, so that must name the statement being run
	// before anything can warn. RunStatement sets it before its switch for this reason.
	if (currentStatement >= 0 && currentStatement < program.NumStatements()) {
		common->Warning("%s(%d): Thread '%s': %s", program.GetFilenameForStatement(currentStatement),
		                program.GetLineNumberForStatement(currentStatement), ThreadName(), text);
	} else {
		common->Warning("Thread '%s' : %s", ThreadName(), text);
	}
}

void kuInterpreter::Error(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	// The trace has to be printed first, because control does not come back from the error below.
	StackTrace();
	const kuProgram& program = gameLocal.program;
	if (currentStatement >= 0 && currentStatement < program.NumStatements()) {
		common->Error("%s(%d): Thread '%s': %s\n", program.GetFilenameForStatement(currentStatement),
		              program.GetLineNumberForStatement(currentStatement), ThreadName(), text);
	} else {
		common->Error("Thread '%s': %s\n", ThreadName(), text);
	}
	abort();  // the engine core does not return from an error
}

void kuInterpreter::StackTrace() const {
	const kuProgram& program = gameLocal.program;
	if (callStackDepth == 0) {
		gameLocal.Printf("<NO STACK>\n");
		return;
	}
	if (currentFunction != nullptr) {
		gameLocal.Printf("%12s : %s\n", program.GetFilename(currentFunction->filenum), currentFunction->Name());
	} else {
		gameLocal.Printf("<NO FUNCTION>\n");
	}
	// Callers are listed from the innermost outwards. An entry pushed while no function was
	// running, such as the first one after Reset, has a null function and prints as having none.
	for (int i = callStackDepth - 1; i >= 0; i--) {
		if (callStack[i].f != nullptr) {
			gameLocal.Printf("%12s : %s\n", program.GetFilename(callStack[i].f->filenum), callStack[i].f->Name());
		} else {
			gameLocal.Printf("<NO FUNCTION>\n");
		}
	}
}

void kuInterpreter::DisplayInfo() const {
	const kuProgram& program = gameLocal.program;
	gameLocal.Printf(" Stack depth: %d bytes, %d max\n", localstackUsed, maxLocalstackUsed);
	gameLocal.Printf("  Call depth: %d, %d max\n", callStackDepth, maxStackDepth);
	gameLocal.Printf("  Call Stack: ");
	if (callStackDepth == 0) {
		gameLocal.Printf("<NO STACK>\n");
		return;
	}
	if (currentFunction != nullptr) {
		gameLocal.Printf("%12s : %s\n", program.GetFilename(currentFunction->filenum), currentFunction->Name());
	} else {
		gameLocal.Printf("<NO FUNCTION>\n");
	}
	for (int i = callStackDepth - 1; i >= 0; i--) {
		if (callStack[i].f != nullptr) {
			gameLocal.Printf("              %12s : %s\n", program.GetFilename(callStack[i].f->filenum),
			                 callStack[i].f->Name());
		} else {
			gameLocal.Printf("<NO FUNCTION>\n");
		}
	}
}

const char* kuInterpreter::ThreadName() const {
	// The name stored in the interpreter itself serves while no thread is attached.
	return (thread != nullptr) ? thread->GetThreadName() : threadName;
}

int kuInterpreter::CurrentLine() const {
	if (currentStatement < 0 || currentStatement >= gameLocal.program.NumStatements()) {
		return 0;
	}
	return gameLocal.program.GetLineNumberForStatement(currentStatement);
}

const char* kuInterpreter::CurrentFile() const {
	if (currentStatement < 0 || currentStatement >= gameLocal.program.NumStatements()) {
		return "";
	}
	return gameLocal.program.GetFilenameForStatement(currentStatement);
}

kuEntity* kuInterpreter::GetEntity(int entityValue) {
	return ResolveEntity(entityValue);
}

// Gives null when the entity is missing or its script object has no data. The result points into
// the entity, so it must not be kept beyond the entity's life.
kuScriptObject* kuInterpreter::GetScriptObject(int entityValue) {
	kuEntity* ent = ResolveEntity(entityValue);
	return (ent != nullptr && ent->scriptObject.data != nullptr) ? &ent->scriptObject : nullptr;
}

// Finds the bytes behind an operand. A stack variable is an offset from the running frame's base,
// so the same definition means different bytes in each call; other definitions carry a fixed
// address. Resolve an operand before localstackBase changes, or it will name another frame's
// bytes.
inline unsigned char* kuInterpreter::Storage(const kuVarDef* def) {
	if (def->initialized == kuVarDef::stackVariable) {
		return &localstack[localstackBase + def->value.stackOffset];
	}
	return def->value.bytePtr;
}

int kuInterpreter::FieldOffset(const kuVarDef* def) {
	// a field the compiler declared in an object carries its offset itself; an operand made for one holds it
	if (def->scope != nullptr && def->scope->Type() == etype_object) {
		return def->value.ptrOffset;
	}
	return ReadInt(Storage(def));
}

// Turns an entity value and a field offset into an address within the entity's object block, or
// null when there is no object or the field would not fit. Callers read null as a zero value or
// skip their write, so a script using a missing entity goes on running.
unsigned char* kuInterpreter::FieldOf(int entityValue, int offset, int size) const {
	const kuEntity* ent = ResolveEntity(entityValue);
	if (ent == nullptr || ent->scriptObject.data == nullptr) {
		return nullptr;
	}
	// an offset from another object type must not reach outside this block
	const int blockSize = ent->scriptObject.GetTypeDef()->Size();
	// With a block of 24 bytes and a vector of 12, offset 12 passes and offset 16 fails, as it
	// exceeds 24 - 12. Comparing by subtraction, after size is known to fit, keeps a huge offset
	// from overflowing a sum.
	if (offset < 0 || size > blockSize || offset > blockSize - size) {
		return nullptr;
	}
	return ent->scriptObject.data + offset;
}

// A script pointer is eight bytes as OP_ADDRESS wrote them: a spawn id, then a field offset. The
// entity is looked up anew at each store, and the offset is checked against the object it has now,
// this time with the full size of the value.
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
	// The store succeeds only for an entity whose script object is of the declared type or derives
	// from it. Otherwise the variable becomes 0, so later member accesses find no object instead
	// of one with another layout.
	const bool fits = ent != nullptr && ent->scriptObject.data != nullptr &&
	                  ent->scriptObject.GetTypeDef()->Inherits(typed->TypeDef());
	WriteInt(dest, fits ? entityValue : 0);
}

// Built into Execute's loop as well, so that a statement costs one dispatch there and no call.
[[gnu::always_inline]] inline bool kuInterpreter::RunStatement(int& instructionPointer) {
	kuProgram& program = gameLocal.program;
	const statement_t& st = program.GetStatement(instructionPointer);
	// Set before the switch so that warnings and errors raised by this statement name its source
	// line.
	currentStatement = instructionPointer;
	// Execution goes on with the following statement unless a jump below replaces this.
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
			// These change the frame, the stack or the running function, which is Execute's work.
			// False leaves instructionPointer where it was, so Execute can dispatch the same
			// statement itself.
			return false;

		// ---- jumps ----
		case OP_GOTO:
			// Offsets count from the jump itself, not from the statement after it: a jump at 40
			// with offset -6 continues at 34.
			next = instructionPointer + st.a->value.jumpOffset;
			break;
		case OP_IF:
			// The condition is tested as raw bits, which serves both kinds of truth value: a
			// boolean's int 1 and the 1.0f from a comparison are both non-zero, and int 0 and 0.0f
			// are both all zero bits.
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
			// Multiplying two vectors gives one float, not a vector, so the result takes four
			// bytes.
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
			// A zero divisor warns and yields 1e30, so the script goes on with a large finite
			// number instead of an infinity or NaN. Negative zero compares equal to 0.0f and is
			// caught too.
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
			// The remainder is taken on integers, so the divisor is tested after its conversion: a
			// small non-zero float that converts to 0 counts as zero as well. The result is then
			// the left operand unchanged.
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
			// Bit operations work on integers and store the result as a float: 5 becomes -6. A
			// float holds each integer exactly only up to 16777216, so high results can lose their
			// low bits.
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
			// Entities and objects compare by their stored values, without looking at the
			// entities. Two zeros are equal, and so are two values for the same slot, whether or
			// not it is still occupied.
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
			// The four forms differ in how each side is read: a float is compared with 0.0f, so
			// negative zero is false, and a boolean is tested as an int. The result is a float in
			// each form.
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
			// A string counts as false when its first byte is the terminator, that is, when it is
			// empty.
			WriteFloat(Storage(st.c), Truth(ReadString(Storage(st.a))[0] == '\0'));
			break;
		case OP_NOT_ENT:
			// Looks the entity up instead of testing for 0, so a value whose slot has since become
			// empty also counts as no entity.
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
			// Here a holds the object's entity value and b the field. If the field cannot be
			// reached, the statement does nothing and gives no warning.
			if (unsigned char* field = FieldOf(ReadInt(Storage(st.a)), FieldOffset(st.b), 4)) {
				WriteFloat(field, ReadFloat(field) + (st.op == OP_UINCP_F ? 1.0f : -1.0f));
			}
			break;

		// ---- member access ----
		case OP_INDIRECT_F:
		case OP_INDIRECT_E:
		case OP_INDIRECT_BOOL:
		case OP_INDIRECT_OBJ: {
			const unsigned char* field = FieldOf(ReadInt(Storage(st.a)), FieldOffset(st.b), 4);
			// The four bytes are moved unconverted, so one case serves floats, entities, booleans
			// and objects. An unreachable field reads as 0.
			WriteInt(Storage(st.c), (field != nullptr) ? ReadInt(field) : 0);
			break;
		}
		case OP_INDIRECT_V: {
			const unsigned char* field = FieldOf(ReadInt(Storage(st.a)), FieldOffset(st.b), 12);
			WriteVec(Storage(st.c), (field != nullptr) ? ReadVec(field) : vec3_origin);
			break;
		}
		case OP_INDIRECT_S: {
			const unsigned char* field = FieldOf(ReadInt(Storage(st.a)), FieldOffset(st.b), STRING_SIZE);
			WriteString(Storage(st.c), (field != nullptr) ? ReadString(field) : "");
			break;
		}
		case OP_ADDRESS: {
			const int entityValue = ReadInt(Storage(st.a));
			const int offset = FieldOffset(st.b);
			unsigned char* pointer = Storage(st.c);
			const kuEntity* ent = ResolveEntity(entityValue);
			// The size of the field is not known here, so only its first byte is checked;
			// PointerTarget checks the full size when a value is stored. An invalid target is
			// written as two zeros, so the temporary does not keep an older pointer.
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
			// Both sides have the same four-byte form, so copying the bits is enough. Stores that
			// change the form have their own cases below.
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
			// The value is converted to exactly 1 or 0, because booleans are read back as ints;
			// 0.25 is stored as 1.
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
			// A null target drops the store silently. The same holds for the other pointer stores
			// below.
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
				// The declared type comes from c, since b is the pointer and does not carry the
				// type of the field it points to.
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
				// Each component gets the same 1e30 that a float division by zero gives.
				WriteVec(Storage(st.b), kuVec3(1e30f, 1e30f, 1e30f));
			} else {
				WriteVec(Storage(st.b), ReadVec(Storage(st.b)) * (1.0f / divisor));
			}
			break;
		}
		case OP_UMOD_F: {
			const int divisor = kuMath::ClampedInt(ReadFloat(Storage(st.a)));
			// The variable keeps its value, which matches OP_MOD_F yielding its left operand.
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
			// The operands are swapped compared with OP_SUB_F: with the variable b at 10 and a at
			// 3, b becomes 7.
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
			// OP_BREAK and OP_CONTINUE have no case and end here if run through ExecuteStatement;
			// Execute stops them before its call.
			Error("Bad opcode %i", st.op);
	}
	// The pointer moves only once the statement has been carried out.
	instructionPointer = next;
	return true;
}

// Runs a single statement outside Execute's loop. It does not test the index first as that loop
// does, so the caller must pass one inside the program. False means that the statement needs
// Execute and nothing was done.
bool kuInterpreter::ExecuteStatement(int& instructionPointer) {
	return RunStatement(instructionPointer);
}

// ---- running ---------------------------------------------------------------------------------

void kuInterpreter::Reset() {
	// Forgets all calls and locals without clearing the stack's bytes. The attached thread,
	// terminateOnExit and debug keep their values.
	currentStatement = -1;
	popParms = 0;
	localstackUsed = 0;
	localstackBase = 0;
	maxLocalstackUsed = 0;
	callStackDepth = 0;
	maxStackDepth = 0;
	currentFunction = nullptr;
	doneProcessing = true;
	threadDying = false;
	multiFrameEvent = nullptr;
	eventEntity = nullptr;
}

// Saves where and in which frame the caller continues. It must run before EnterFrame, which
// overwrites the current function, statement and base.
inline void kuInterpreter::PushCallStack() {
	if (callStackDepth >= MAX_STACK_DEPTH) {
		Error("call stack overflow");
	}
	prstack_t& entry = callStack[callStackDepth];
	// The caller resumes after the calling statement. With no statement running, -1 + 1 stores 0,
	// which is still a valid index for Restore.
	entry.s = currentStatement + 1;
	entry.f = currentFunction;
	entry.stackbase = localstackBase;
	callStackDepth++;
	if (callStackDepth > maxStackDepth) {
		maxStackDepth = callStackDepth;
	}
}

// Makes the arguments already on the stack and the function's own variables into one frame. With
// 100 bytes in use, parmTotal 16 and locals 40, it adds 24 cleared bytes: localstackUsed becomes
// 124 and the base 84, so the arguments lie at 84 to 99.
inline void kuInterpreter::EnterFrame(const function_t* func, bool clearStack) {
	if (func == nullptr) {
		Error("NULL function");
	}
	if (debug) {
		if (currentFunction != nullptr) {
			gameLocal.Printf("%d: call '%s' from '%s'(line %d)%s\n", gameLocal.time, func->Name(),
			                 currentFunction->Name(), CurrentLine(), clearStack ? " clear stack" : "");
		} else {
			gameLocal.Printf("%d: call '%s'%s\n", gameLocal.time, func->Name(), clearStack ? " clear stack" : "");
		}
	}
	currentFunction = func;
	// One before the first statement, because Execute steps forward before it fetches.
	currentStatement = func->firstStatement - 1;
	// In a function, locals counts the parameters too, and those were pushed by the caller, so
	// only the difference is added.
	const int locals = func->locals - func->parmTotal;
	if (locals < 0 || localstackUsed + locals > LOCALSTACK_SIZE) {
		Error("EnterFuncton: locals stack overflow\n");
	}
	ClearBytes(&localstack[localstackUsed], locals);
	localstackUsed += locals;
	localstackBase = localstackUsed - func->locals;
	if (localstackBase < 0) {
		// arguments the caller did not push: the frame would reach below the stack
		Error("locals stack underflow\n");
	}
	if (localstackUsed > maxLocalstackUsed) {
		maxLocalstackUsed = localstackUsed;
	}
}

inline void kuInterpreter::PopParms(int size) {
	if (size < 0 || size > localstackUsed) {
		Error("locals stack underflow\n");
	}
	localstackUsed -= size;
}

void kuInterpreter::EnterFunction(const function_t* func, bool clearStack) {
	EnterCall(func, clearStack);
}

// The shared body of EnterFunction and of Execute's OP_CALL. Arguments the caller pushed must be
// on top of the stack at this point, and clearStack throws away every earlier call and argument.
inline void kuInterpreter::EnterCall(const function_t* func, bool clearStack) {
	if (clearStack) {
		Reset();
	} else if (popParms != 0) {
		// An event handler may enter a function while its own arguments are still on the stack.
		// They go first, so the new frame does not sit on top of them, and zeroing popParms keeps
		// CallEvent from popping them a second time when the handler returns.
		PopParms(popParms);
		popParms = 0;
	}
	PushCallStack();
	EnterFrame(func, clearStack);
}

void kuInterpreter::EnterObjectFunction(kuEntity* self, const function_t* func, bool clearStack) {
	if (clearStack) {
		Reset();
	} else if (popParms != 0) {
		PopParms(popParms);
		popParms = 0;
	}
	// The object is the method's first argument, so it is pushed after old arguments are gone and
	// before the frame is built around it. A null self is passed as 0.
	unsigned char* slot = PushSlot(8);
	const int64_t value = (self != nullptr) ? self->entityNumber + 1 : 0;
	memcpy(slot, &value, sizeof(value));
	PushCallStack();
	EnterFrame(func, clearStack);
}

// Starts this interpreter in func with a copy of the top argSize bytes of the source's stack. With
// 200 bytes in use there and argSize 24, bytes 176 to 199 become 0 to 23 here. The source's stack
// is left alone; the statement that starts a thread pops its arguments itself.
void kuInterpreter::ThreadCall(const kuInterpreter* source, const function_t* func, int argSize) {
	Reset();
	int n = (argSize < 0) ? 0 : argSize;
	if (n > LOCALSTACK_SIZE) {
		n = LOCALSTACK_SIZE;
	}
	if (n > source->localstackUsed) {
		n = source->localstackUsed;
	}
	memcpy(localstack, &source->localstack[source->localstackUsed - n], static_cast<size_t>(n));
	localstackUsed = n;
	localstackBase = 0;
	maxLocalstackUsed = n;
	// After Reset this entry has no function and depth 0, so returning to it ends the thread.
	PushCallStack();
	EnterFrame(func, false);
	if (thread != nullptr && func != nullptr) {
		thread->SetThreadName(func->Name());
	}
}

void kuInterpreter::LeaveFunction(const kuVarDef* returnDef) {
	LeaveCall(returnDef);
}

// Returns from the running function. The order matters: the value is copied out while its frame
// still exists, then the frame is popped, and only then are the caller's function, base and
// statement restored.
inline void kuInterpreter::LeaveCall(const kuVarDef* returnDef) {
	kuProgram& program = gameLocal.program;
	if (callStackDepth < 1) {
		Error("prog stack underflow");
	}
	if (returnDef != nullptr) {
		const unsigned char* value = Storage(returnDef);
		// Strings have a return variable of their own, while the other types share one. The
		// default case copies four bytes unconverted, which serves floats, booleans and entities
		// alike.
		switch (returnDef->Type()) {
			case etype_string:
				WriteString(program.ReturnStringDef()->value.bytePtr, ReadString(value));
				break;
			case etype_vector:
				WriteVec(program.ReturnDef()->value.bytePtr, ReadVec(value));
				break;
			default:
				WriteInt(program.ReturnDef()->value.bytePtr, ReadInt(value));
				break;
		}
	}
	// The count includes the arguments, so the callee removes what the caller pushed and the
	// caller must not pop it again.
	PopParms(currentFunction->locals);
	if (debug) {
		gameLocal.Printf("%d: %s(%d): exit %s", gameLocal.time, CurrentFile(), CurrentLine(), currentFunction->Name());
		if (callStackDepth > 1) {
			const prstack_t& caller = callStack[callStackDepth - 1];
			gameLocal.Printf(" return to %s(line %d)\n", caller.f != nullptr ? caller.f->Name() : "",
			                 (caller.s >= 0 && caller.s < program.NumStatements())
			                     ? program.GetLineNumberForStatement(caller.s)
			                     : 0);
		} else {
			gameLocal.Printf(" done\n");
		}
	}
	callStackDepth--;
	const prstack_t& entry = callStack[callStackDepth];
	currentFunction = entry.f;
	localstackBase = entry.stackbase;
	// One back from the resume index, as Execute steps forward before it fetches.
	currentStatement = entry.s - 1;
	// The outermost call has returned. Setting threadDying ends Execute's loop and makes it return
	// true.
	if (callStackDepth == 0) {
		currentFunction = nullptr;
		doneProcessing = true;
		threadDying = true;
	}
}

// Reserves zeroed bytes on top of the stack and returns their address. Clearing them leaves
// defined padding, such as the last four bytes of a vector's 16.
inline unsigned char* kuInterpreter::PushSlot(int size) {
	if (size == STRING_SIZE) {
		if (localstackUsed > LOCALSTACK_SIZE - STRING_SIZE) {
			Error("PushString: locals stack overflow\n");
		}
	} else if (localstackUsed + size > LOCALSTACK_SIZE) {
		Error("Push: locals stack overflow\n");
	}
	unsigned char* slot = &localstack[localstackUsed];
	memset(slot, 0, static_cast<size_t>(size));
	localstackUsed += size;
	if (localstackUsed > maxLocalstackUsed) {
		maxLocalstackUsed = localstackUsed;
	}
	return slot;
}

inline void kuInterpreter::Push(int op, const kuVarDef* value) {
	const unsigned char* a = Storage(value);
	switch (op) {
		case OP_PUSH_F:
		case OP_PUSH_ENT:
		case OP_PUSH_OBJ:
		case OP_PUSH_OBJENT: {
			// The four bytes are taken as an int whatever their type, so a float keeps its bit
			// pattern. Widening to eight bytes fills the slot.
			const int64_t word = ReadInt(a);
			memcpy(PushSlot(8), &word, sizeof(word));
			break;
		}
		case OP_PUSH_V:
			WriteVec(PushSlot(16), ReadVec(a));
			break;
		case OP_PUSH_S: {
			char text[STRING_SIZE];
			kuStr::Copynz(text, ReadString(a), sizeof(text));
			WriteString(PushSlot(STRING_SIZE), text);
			break;
		}
		case OP_PUSH_FTOS: {
			char text[STRING_SIZE];
			kuStr::Copynz(text, FloatToString(ReadFloat(a)), sizeof(text));
			WriteString(PushSlot(STRING_SIZE), text);
			break;
		}
		case OP_PUSH_VTOS: {
			char text[STRING_SIZE];
			kuStr::Copynz(text, ReadVec(a).ToString(2), sizeof(text));
			WriteString(PushSlot(STRING_SIZE), text);
			break;
		}
		case OP_PUSH_BTOS:
			WriteString(PushSlot(STRING_SIZE), ReadInt(a) != 0 ? "true" : "false");
			break;
		case OP_PUSH_BTOF: {
			// The conversion happens on the value first and the float's bits go into the slot:
			// true is pushed as the bits of 1.0f, not as the integer 1.
			const float f = static_cast<float>(ReadInt(a));
			int32_t bits;
			memcpy(&bits, &f, sizeof(bits));
			const int64_t word = bits;
			memcpy(PushSlot(8), &word, sizeof(word));
			break;
		}
		case OP_PUSH_FTOB: {
			const int64_t word = ReadFloat(a) != 0.0f ? 1 : 0;
			memcpy(PushSlot(8), &word, sizeof(word));
			break;
		}
		default:
			break;
	}
}

// Used when an event could not be delivered, so that the caller reads zero or an empty string and
// not the result of some earlier call.
void kuInterpreter::ClearReturn(char returnType) {
	kuProgram& program = gameLocal.program;
	switch (returnType) {
		case 's':
			WriteString(program.ReturnStringDef()->value.bytePtr, "");
			break;
		case 'v':
			WriteVec(program.ReturnDef()->value.bytePtr, vec3_origin);
			break;
		default:
			WriteInt(program.ReturnDef()->value.bytePtr, 0);
			break;
	}
}

// Turns the pushed arguments from start on into the words an event handler takes, one per letter
// of the event's format. False means that a required entity was missing and the thread is ending;
// the caller still has to pop the arguments.
bool kuInterpreter::MarshalArgs(const function_t* func, int start, intptr_t data[D_EVENT_MAXARGS]) {
	const kuEventDef* ev = func->eventdef;
	const char* format = ev->GetArgFormat();
	int pos = start;
	for (int i = 0; format[i] != '\0' && i < D_EVENT_MAXARGS; i++) {
		if (i >= func->parmSize.Num() || pos < 0 || pos + 4 > localstackUsed) {
			Error("Invalid arg format string for '%s' event.", ev->GetName());
		}
		unsigned char* arg = &localstack[pos];
		switch (format[i]) {
			case D_EVENT_ENTITY: {
				kuEntity* ent = ResolveEntity(ReadInt(arg));
				if (ent == nullptr) {
					Warning("Entity not found for event '%s'. Terminating thread.", ev->GetName());
					// The event is not sent and Execute's loop ends after this statement.
					// D_EVENT_ENTITY_NULL below accepts a missing entity and passes null.
					threadDying = true;
					return false;
				}
				data[i] = reinterpret_cast<intptr_t>(ent);
				break;
			}
			case D_EVENT_ENTITY_NULL:
				data[i] = reinterpret_cast<intptr_t>(ResolveEntity(ReadInt(arg)));
				break;
			case 's':
			case 'v':
				// Strings and vectors are passed as pointers into the locals stack, so the
				// arguments must stay there until the handler has returned.
				data[i] = reinterpret_cast<intptr_t>(arg);
				break;
			case 'd':
				data[i] = IntegerPart(ReadFloat(arg));
				break;
			case 'f':
				// A float travels as its raw bits, widened through an unsigned type so that a
				// negative number does not fill the upper half of the word with ones.
				data[i] = static_cast<intptr_t>(static_cast<uint32_t>(ReadInt(arg)));
				break;
			case 't':
				Error("trace type not supported from script for '%s' event.", ev->GetName());
			default:
				Error("Invalid arg format string for '%s' event.", ev->GetName());
		}
		// The step is the declared size of the parameter, which must match the slot its push
		// reserved, or the arguments that follow are read from the wrong place.
		pos += func->parmSize[i];
	}
	return true;
}

void kuInterpreter::CallEvent(const function_t* func, int argsize) {
	if (func == nullptr) {
		Error("NULL function");
	}
	const kuEventDef* ev = func->eventdef;
	if (ev == nullptr) {
		Error("NULL function");
	}
	// The arguments lie on top of the stack with the entity first, so the event's own parameters
	// begin type_object.Size() bytes further on.
	const int start = localstackUsed - argsize;
	if (argsize < type_object.Size() || start < 0) {
		Error("locals stack underflow\n");
	}
	kuEntity* ent = ResolveEntity(ReadInt(&localstack[start]));
	// Recorded for BeginMultiFrameEvent, which accepts only the entity whose event is being run.
	eventEntity = ent;
	if (ent != nullptr && ent->RespondsTo(*ev)) {
		intptr_t data[D_EVENT_MAXARGS] = {};
		if (!MarshalArgs(func, start + type_object.Size(), data)) {
			PopParms(argsize);
			eventEntity = nullptr;
			return;
		}
		// Announces the arguments still on the stack, so that a function entered by the handler
		// can drop them first.
		popParms = argsize;
		ent->ProcessEventArgPtr(ev, data);
		// The event needs more frames. Its arguments stay on the stack, and the next Execute steps
		// back to run this same statement with them; zeroing popParms keeps a function entered
		// meanwhile from dropping them.
		if (multiFrameEvent != nullptr) {
			doneProcessing = true;
			popParms = 0;
		} else {
			// Pops popParms and not argsize, because it is 0 if the handler entered a function
			// that already removed the arguments.
			PopParms(popParms);
			popParms = 0;
			eventEntity = nullptr;
		}
		return;
	}
	// A missing entity is passed over silently, and an unsupported event is reported only with the
	// developer variable set. Either way the caller gets a zero result.
	if (ent != nullptr && cvarSystem->GetCVarBool("developer")) {
		Warning("Function '%s' not supported on entity '%s'", ev->GetName(), ent->GetName());
	}
	ClearReturn(ev->GetReturnType());
	eventEntity = nullptr;
	PopParms(argsize);
}

// Sends the event to the thread itself. No entity is pushed for it, so the parameters start at the
// bottom of the arguments, unlike in CallEvent.
void kuInterpreter::CallSysEvent(const function_t* func, int argsize) {
	if (func == nullptr || func->eventdef == nullptr) {
		Error("NULL function");
	}
	const int start = localstackUsed - argsize;
	if (argsize < 0 || start < 0) {
		Error("locals stack underflow\n");
	}
	intptr_t data[D_EVENT_MAXARGS] = {};
	if (!MarshalArgs(func, start, data)) {
		PopParms(argsize);
		return;
	}
	popParms = argsize;
	if (thread != nullptr) {
		thread->ProcessEventArgPtr(func->eventdef, data);
	}
	PopParms(popParms);
	popParms = 0;
}

// Returns true the first time a handler asks and false when the event is being run again, so the
// handler can set itself up once. The event stays pending until EndMultiFrameEvent is called with
// the same event.
bool kuInterpreter::BeginMultiFrameEvent(kuEntity* ent, const kuEventDef* event) {
	if (eventEntity != ent) {
		Error("kuInterpreter::BeginMultiFrameEvent called with wrong entity");
	}
	if (multiFrameEvent != nullptr) {
		if (multiFrameEvent != event) {
			Error("kuInterpreter::BeginMultiFrameEvent called with wrong event");
		}
		return false;
	}
	multiFrameEvent = event;
	return true;
}

void kuInterpreter::EndMultiFrameEvent(kuEntity*, const kuEventDef* event) {
	if (multiFrameEvent != event) {
		Error("kuInterpreter::EndMultiFrameEvent called with wrong event");
	}
	// With nothing pending, CallEvent pops the arguments when the handler returns and the script
	// moves on.
	multiFrameEvent = nullptr;
}

// Calls a method chosen at run time: a is the object, b holds the method's index and c the size of
// the arguments. The index is looked up in the object's actual type, so a derived type can supply
// its own version.
void kuInterpreter::ObjectCall(const statement_t& st, bool asThread) {
	kuProgram& program = gameLocal.program;
	const int entityValue = ReadInt(Storage(st.a));
	kuEntity* ent = ResolveEntity(entityValue);
	kuScriptObject* object = GetScriptObject(entityValue);
	const function_t* func = nullptr;
	if (object != nullptr) {
		const int index = st.b->value.virtualFunction;
		const kuTypeDef* type = object->GetTypeDef();
		// an object of another type may have fewer methods than the call's index
		if (index >= 0 && index < type->NumFunctions()) {
			func = type->GetFunction(index);
		}
	}
	const int argsize = st.c->value.argSize;
	if (!asThread) {
		if (func != nullptr) {
			// The arguments are not popped here, since the method's return removes them with its
			// frame.
			EnterFunction(func, false);
			return;
		}
		// No method was found, so both return variables are cleared, whichever of them the script
		// reads next.
		WriteVec(program.ReturnDef()->value.bytePtr, vec3_origin);
		WriteString(program.ReturnStringDef()->value.bytePtr, "");
		PopParms(argsize);
		return;
	}
	// The script receives 0 as the thread number if no thread could be made.
	float number = 0.0f;
	if (func != nullptr) {
		kuThread* newThread = new kuThread(this, ent, func, func->parmTotal);
		number = static_cast<float>(newThread->GetThreadNum());
		newThread->Start();
	}
	// Written after Start, so it replaces anything left in the shared return variable while the
	// thread was being started.
	WriteFloat(program.ReturnDef()->value.bytePtr, number);
	PopParms(argsize);
}

// Runs until the thread pauses or ends. True means that the thread is finished or has nothing to
// run; false means that it should be continued by a later call, which picks up at
// currentStatement.
bool kuInterpreter::Execute() {
	kuProgram& program = gameLocal.program;
	if (threadDying || currentFunction == nullptr) {
		return true;
	}
	if (multiFrameEvent != nullptr) {
		currentStatement--;  // the interrupted event call runs again
	}
	doneProcessing = false;
	// Counted afresh on each call, so a script that waits between its steps may run for any length
	// of time, while a loop that does not pause ends in an error.
	int budget = RUN_BUDGET;
	while (!doneProcessing && !threadDying) {
		// Stepping comes before fetching, so whatever redirects execution must store one less than
		// its target.
		currentStatement++;
		if (--budget <= 0) {
			Error("runaway loop error");
		}
		if (currentStatement < 0 || currentStatement >= program.NumStatements()) {
			// a body whose compile failed ends without its return
			Error("instruction %d outside the program", currentStatement);
		}
		const statement_t& st = program.GetStatement(currentStatement);
		// Depends on the enum's order: opcodes after OP_BITOR, such as OP_BREAK, are refused. A
		// new opcode that is to run must be placed before it.
		if (st.op > OP_BITOR) {
			Error("Bad opcode %i", st.op);
		}
		// everything but calls, returns and pushes
		int next = currentStatement;
		if (RunStatement(next)) {
			// A jump from 40 by -6 gives next = 34; 33 is stored and the loop steps to 34.
			currentStatement = next - 1;
			continue;
		}
		switch (st.op) {
			case OP_RETURN:
				LeaveCall(st.a);
				break;
			case OP_CALL:
				EnterCall(st.a->value.functionPtr, false);
				break;
			case OP_EVENTCALL:
				CallEvent(st.a->value.functionPtr, st.b->value.argSize);
				break;
			case OP_SYSCALL:
				CallSysEvent(st.a->value.functionPtr, st.b->value.argSize);
				break;
			case OP_OBJECTCALL:
				ObjectCall(st, false);
				break;
			case OP_OBJTHREAD:
				ObjectCall(st, true);
				break;
			case OP_THREAD: {
				const int argsize = st.b->value.argSize;
				kuThread* newThread = new kuThread(this, nullptr, st.a->value.functionPtr, argsize);
				newThread->Start();
				WriteFloat(program.ReturnDef()->value.bytePtr, static_cast<float>(newThread->GetThreadNum()));
				// The thread was made from these arguments while they were still on the stack, so
				// they are popped last.
				PopParms(argsize);
				break;
			}
			case OP_PUSH_F:
			case OP_PUSH_ENT:
			case OP_PUSH_OBJ:
			case OP_PUSH_OBJENT: {
				// the commonest push, without Push's own dispatch
				const int64_t word = ReadInt(Storage(st.a));
				memcpy(PushSlot(8), &word, sizeof(word));
				break;
			}
			case OP_PUSH_V:
			case OP_PUSH_S:
			case OP_PUSH_FTOS:
			case OP_PUSH_BTOF:
			case OP_PUSH_FTOB:
			case OP_PUSH_VTOS:
			case OP_PUSH_BTOS:
				Push(st.op, st.a);
				break;
			default:
				break;
		}
	}
	return threadDying;
}

// ---- inspection and saving -------------------------------------------------------------------

bool kuInterpreter::GetRegisterValue(const char* name, kuStr& out, int scopeDepth) const {
	// Finds a variable by name and writes its value as text. The name is tried in the function's
	// scope, then in the object or namespace the function belongs to, then globally, so an inner
	// variable hides an outer one.
	const kuProgram& program = gameLocal.program;
	out.Clear();
	const function_t* func = nullptr;
	// Depth -1 and the current call depth both mean the running function; smaller depths pick a
	// saved caller.
	if (scopeDepth == -1 || scopeDepth == callStackDepth) {
		func = currentFunction;
	} else if (scopeDepth >= 0 && scopeDepth < callStackDepth) {
		func = callStack[scopeDepth].f;
	}
	if (func == nullptr) {
		return false;
	}
	const kuStr fullname = func->Name();
	const kuVarDef* scope = &def_namespace;
	kuStr funcName = fullname;
	const int split = fullname.Find("::");
	if (split >= 0) {
		const kuStr scopeName = fullname.Left(split);
		// For "player::init" the split is at 6 and the length is 12, so the last 12 - 6 - 2 = 4
		// characters give "init", which is looked up within "player".
		funcName = fullname.Right(fullname.Length() - split - 2);
		scope = program.GetDef(nullptr, scopeName.c_str(), &def_namespace);
		if (scope == nullptr) {
			return false;
		}
	}
	const kuVarDef* funcDef = program.GetDef(nullptr, funcName.c_str(), scope);
	if (funcDef == nullptr) {
		return false;
	}
	const kuVarDef* d = program.GetDef(nullptr, name, funcDef);
	if (d == nullptr && scope != &def_namespace) {
		d = program.GetDef(nullptr, name, scope);
	}
	if (d == nullptr) {
		d = program.GetDef(nullptr, name, &def_namespace);
	}
	if (d == nullptr) {
		return false;
	}
	const unsigned char* storage = nullptr;
	if (d->initialized == kuVarDef::stackVariable) {
		const int offset = localstackBase + d->value.stackOffset;
		const int size = d->TypeDef()->Size() < 16 ? d->TypeDef()->Size() : 16;
		if (offset >= 0 && offset + size <= LOCALSTACK_SIZE) {
			storage = &localstack[offset];
		}
	} else {
		storage = d->value.bytePtr;
	}
	switch (d->Type()) {
		case etype_string:
			out = "\"";
			if (storage != nullptr) {
				out += ReadString(storage);
			}
			out += "\"";
			return true;
		case etype_float:
			out = (storage != nullptr) ? va("%g", ReadFloat(storage)) : "0";
			return true;
		case etype_vector: {
			if (storage == nullptr) {
				out = "0,0,0";
				return true;
			}
			const kuVec3 v = ReadVec(storage);
			out = va("%g,%g,%g", v.x, v.y, v.z);
			return true;
		}
		case etype_boolean:
			out = (storage != nullptr) ? va("%d", ReadInt(storage)) : "0";
			return true;
		default:
			// Other types, such as entities and objects, have no text form here; out is left
			// empty.
			return false;
	}
}

void kuInterpreter::Save(kuSaveGame* savefile) const {
	const kuProgram& program = gameLocal.program;
	// The order of these writes is the format that Restore reads, so both must change together.
	savefile->WriteInt(callStackDepth);
	for (int i = 0; i < callStackDepth; i++) {
		savefile->WriteInt(callStack[i].s);
		// Functions are saved as indices, since their addresses would mean nothing in another run;
		// -1 stands for none. The pending event is saved by name for the same reason.
		savefile->WriteInt(callStack[i].f != nullptr ? program.GetFunctionIndex(callStack[i].f) : -1);
		savefile->WriteInt(callStack[i].stackbase);
	}
	savefile->WriteInt(maxStackDepth);
	savefile->WriteInt(localstackUsed);
	// Only the bytes in use are saved, after their count, which Restore needs before it can read
	// them.
	savefile->Write(localstack, localstackUsed);
	savefile->WriteInt(localstackBase);
	savefile->WriteInt(maxLocalstackUsed);
	savefile->WriteInt(currentFunction != nullptr ? program.GetFunctionIndex(currentFunction) : -1);
	savefile->WriteInt(currentStatement);
	savefile->WriteInt(popParms);
	savefile->WriteString(multiFrameEvent != nullptr ? multiFrameEvent->GetName() : "");
	savefile->WriteObject(eventEntity);
	savefile->WriteObject(thread);
	savefile->WriteBool(doneProcessing);
	savefile->WriteBool(threadDying);
	savefile->WriteBool(terminateOnExit);
	savefile->WriteBool(debug);
}

namespace {

// A function index of the record: -1 is none; anything else must name a function of the program.
const function_t* RestoredFunction(kuRestoreGame* savefile, int index) {
	const kuProgram& program = gameLocal.program;
	if (index == -1) {
		return nullptr;
	}
	if (index < 0 || index >= program.NumFunctions()) {
		savefile->Error("kuInterpreter::Restore: function index %d outside the program", index);
	}
	return program.GetFunction(index);
}

}  // namespace

void kuInterpreter::Restore(kuRestoreGame* savefile) {
	const kuProgram& program = gameLocal.program;
	savefile->ReadInt(callStackDepth);
	// The depth is checked before the loop below uses it to index callStack. It is zeroed before
	// the error is raised, so that nothing walks the array by a bad depth.
	if (callStackDepth < 0 || callStackDepth > MAX_STACK_DEPTH) {
		const int depth = callStackDepth;
		callStackDepth = 0;
		savefile->Error("kuInterpreter::Restore: call depth %d outside 0..%d", depth, MAX_STACK_DEPTH);
	}
	for (int i = 0; i < callStackDepth; i++) {
		int index = 0;
		savefile->ReadInt(callStack[i].s);
		savefile->ReadInt(index);
		callStack[i].f = RestoredFunction(savefile, index);
		savefile->ReadInt(callStack[i].stackbase);
	}
	savefile->ReadInt(maxStackDepth);
	int used = 0;
	savefile->ReadInt(used);
	// Checked in a local variable first, because it becomes the number of bytes read into the
	// fixed-size stack.
	if (used < 0 || used > LOCALSTACK_SIZE) {
		savefile->Error("kuInterpreter::Restore: locals size %d outside 0..%d", used, LOCALSTACK_SIZE);
	}
	localstackUsed = used;
	savefile->Read(localstack, localstackUsed);
	savefile->ReadInt(localstackBase);
	if (localstackBase < 0 || localstackBase > localstackUsed) {
		savefile->Error("kuInterpreter::Restore: locals base %d outside 0..%d", localstackBase, localstackUsed);
	}
	savefile->ReadInt(maxLocalstackUsed);
	int index = 0;
	savefile->ReadInt(index);
	currentFunction = RestoredFunction(savefile, index);
	savefile->ReadInt(currentStatement);
	// -1 is accepted as no statement.
	if (currentStatement < -1 || currentStatement >= program.NumStatements()) {
		savefile->Error("kuInterpreter::Restore: instruction index %d outside the program", currentStatement);
	}
	// every caller resumes inside the program, and every frame's variables lie inside the locals in use
	for (int i = 0; i < callStackDepth; i++) {
		const prstack_t& entry = callStack[i];
		// The index may equal NumStatements, as a saved call resumes one past its calling
		// statement, which can be the last one. Execute tests the range again before it fetches.
		if (entry.s < 0 || entry.s > program.NumStatements()) {
			savefile->Error("kuInterpreter::Restore: resume index %d outside the program", entry.s);
		}
		const int locals = (entry.f != nullptr) ? entry.f->locals : 0;
		// The frame's whole extent must fit: with 100 bytes in use and 40 of locals, the highest
		// valid base is 60.
		if (entry.stackbase < 0 || entry.stackbase > localstackUsed - locals) {
			savefile->Error("kuInterpreter::Restore: locals base %d outside the locals", entry.stackbase);
		}
	}
	// a call in progress has its function, and so has every caller but the outermost, which returns to
	// none: the running and the returning frames would read through null
	if (callStackDepth > 0 && currentFunction == nullptr) {
		savefile->Error("kuInterpreter::Restore: a call depth of %d without a function", callStackDepth);
	}
	for (int i = 1; i < callStackDepth; i++) {
		if (callStack[i].f == nullptr) {
			savefile->Error("kuInterpreter::Restore: the caller at depth %d has no function", i);
		}
	}
	if (currentFunction != nullptr && localstackBase + currentFunction->locals > localstackUsed) {
		savefile->Error("kuInterpreter::Restore: the frame of %s reaches past the locals", currentFunction->Name());
	}
	savefile->ReadInt(popParms);
	kuStr eventName;
	savefile->ReadString(eventName);
	multiFrameEvent = (eventName.Length() > 0) ? kuEventDef::FindEvent(eventName.c_str()) : nullptr;
	// references of the wrong class would be called as entities and threads
	kuClass* object = nullptr;
	savefile->ReadObject(object);
	// The type is tested before the cast, because static_cast does not check the object's real
	// class.
	if (object != nullptr && !object->IsType(kuEntity::Type)) {
		savefile->Error("kuInterpreter::Restore: the event entity is a '%s'", object->GetClassname());
	}
	eventEntity = static_cast<kuEntity*>(object);
	savefile->ReadObject(object);
	if (object != nullptr && !object->IsType(kuThread::Type)) {
		savefile->Error("kuInterpreter::Restore: the thread is a '%s'", object->GetClassname());
	}
	thread = static_cast<kuThread*>(object);
	savefile->ReadBool(doneProcessing);
	savefile->ReadBool(threadDying);
	savefile->ReadBool(terminateOnExit);
	savefile->ReadBool(debug);
}
