#ifndef GAME_SCRIPT_SCRIPT_INTERPRETER_H
#define GAME_SCRIPT_SCRIPT_INTERPRETER_H

// The script interpreter. For now: the call of an event on an object, and one
// statement step over the current frame for every opcode but the call,
// thread, return and push rows, which the interpreter's run loop owns.
//
// A pointer value (the ADDRESS opcode's result, 8 bytes) holds the entity's
// spawn-identifier reference and the field offset, never a raw address: each
// store through it looks the entity up again and does nothing once the entity
// is gone, so a wait or a removal between ADDRESS and STOREP cannot write into
// freed data, and a saved pointer stays meaningful.

#include <cstdint>

#include "game/Event.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"

class kuClass;
class kuEntity;
class kuScriptObject;
class kuVarDef;
struct statement_t;

class kuInterpreter {
public:
	static constexpr int LOCALSTACK_SIZE = 0x3000;

	kuInterpreter();

	// Runs the event named eventName on object with the argument words the
	// interpreter built from the script's values (one per argument: an integer,
	// a float's bits in the low half, or a pointer). False for an unknown event
	// or an object whose class has no handler.
	static bool CallEvent(kuClass* object, const char* eventName, intptr_t words[D_EVENT_MAXARGS]);

	// Runs statement instructionPointer of gameLocal.program over the current frame and sets
	// instructionPointer to the statement that runs next. False, with nothing done, for the call,
	// thread, return and push opcodes; an opcode above BITOR is the error "Bad opcode %i".
	bool ExecuteStatement(int& instructionPointer);

	// The integer part the remainder and bitwise opcodes take (saturating, NaN 0) and their remainder
	// (0 by -1, whose quotient overflows); the divisor is not 0. The compiler folds with these, so
	// folded and run-time values agree.
	static int IntegerPart(float value) { return kuMath::ClampedInt(value); }
	static int Remainder(int dividend, int divisor) { return (divisor == -1) ? 0 : dividend % divisor; }

	// An integral value as an integer ("%d", "%.0f" beyond the int range), others with "%f"; in a static
	// buffer.
	static const char* FloatToString(float value);

	// "%s(%d): Thread '%s': %s" at the statement being run, through the engine's warning.
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);

	// The thread's name in reports; empty outside a thread.
	const char* threadName = "";

	unsigned char localstack[LOCALSTACK_SIZE];
	int localstackUsed;
	int localstackBase;

private:
	int currentStatement;

	unsigned char* Storage(const kuVarDef* def);
	// The script-object data of entity value n with room for size bytes at offset, or null.
	unsigned char* FieldOf(int entityValue, int offset, int size) const;
	unsigned char* PointerTarget(const kuVarDef* pointer, int size);
	void StoreObjectEntity(unsigned char* dest, int entityValue, const kuVarDef* typed) const;
};

#endif
