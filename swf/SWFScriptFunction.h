#ifndef SWF_SWFSCRIPTFUNCTION_H
#define SWF_SWFSCRIPTFUNCTION_H

// Script functions made of action bytecode and the interpreter that runs
// them. Every block of a movie runs as the body of one of these: each sprite
// instance runs its frame and init actions through its own, re-pointed at
// every block, and DefineFunction makes one per script function. The code
// bytes and parameter names belong to the movie's sprite definitions and are
// never copied. Bytecode comes from files: a missing operand reads as
// undefined, tables are checked, and runs are bounded in length and depth.
// One thread, the one that drives the movies.

#include "kulib/containers/List.h"
#include "swf/SWFBitStream.h"
#include "swf/SWFScriptVar.h"

class kuSWF;

// Action codes of the container's bytecode.
enum swfAction_t : int {
	Action_End = 0x00,
	Action_NextFrame = 0x04,
	Action_PrevFrame = 0x05,
	Action_Play = 0x06,
	Action_Stop = 0x07,
	Action_ToggleQuality = 0x08,
	Action_StopSounds = 0x09,
	Action_Add = 0x0A,
	Action_Subtract = 0x0B,
	Action_Multiply = 0x0C,
	Action_Divide = 0x0D,
	Action_Equals = 0x0E,
	Action_Less = 0x0F,
	Action_And = 0x10,
	Action_Or = 0x11,
	Action_Not = 0x12,
	Action_StringEquals = 0x13,
	Action_StringLength = 0x14,
	Action_StringExtract = 0x15,
	Action_Pop = 0x17,
	Action_ToInteger = 0x18,
	Action_GetVariable = 0x1C,
	Action_SetVariable = 0x1D,
	Action_SetTarget2 = 0x20,
	Action_StringAdd = 0x21,
	Action_GetProperty = 0x22,
	Action_SetProperty = 0x23,
	Action_CloneSprite = 0x24,
	Action_RemoveSprite = 0x25,
	Action_Trace = 0x26,
	Action_StartDrag = 0x27,
	Action_EndDrag = 0x28,
	Action_StringLess = 0x29,
	Action_Throw = 0x2A,
	Action_CastOp = 0x2B,
	Action_ImplementsOp = 0x2C,
	Action_RandomNumber = 0x30,
	Action_MBStringLength = 0x31,
	Action_CharToAscii = 0x32,
	Action_AsciiToChar = 0x33,
	Action_GetTime = 0x34,
	Action_MBStringExtract = 0x35,
	Action_MBCharToAscii = 0x36,
	Action_MBAsciiToChar = 0x37,
	Action_Delete = 0x3A,
	Action_Delete2 = 0x3B,
	Action_DefineLocal = 0x3C,
	Action_CallFunction = 0x3D,
	Action_Return = 0x3E,
	Action_Modulo = 0x3F,
	Action_NewObject = 0x40,
	Action_DefineLocal2 = 0x41,
	Action_InitArray = 0x42,
	Action_InitObject = 0x43,
	Action_TypeOf = 0x44,
	Action_TargetPath = 0x45,
	Action_Enumerate = 0x46,
	Action_Add2 = 0x47,
	Action_Less2 = 0x48,
	Action_Equals2 = 0x49,
	Action_ToNumber = 0x4A,
	Action_ToString = 0x4B,
	Action_PushDuplicate = 0x4C,
	Action_StackSwap = 0x4D,
	Action_GetMember = 0x4E,
	Action_SetMember = 0x4F,
	Action_Increment = 0x50,
	Action_Decrement = 0x51,
	Action_CallMethod = 0x52,
	Action_NewMethod = 0x53,
	Action_InstanceOf = 0x54,
	Action_Enumerate2 = 0x55,
	Action_BitAnd = 0x60,
	Action_BitOr = 0x61,
	Action_BitXor = 0x62,
	Action_BitLShift = 0x63,
	Action_BitRShift = 0x64,
	Action_BitURShift = 0x65,
	Action_StrictEquals = 0x66,
	Action_Greater = 0x67,
	Action_StringGreater = 0x68,
	Action_Extends = 0x69,
	Action_GotoFrame = 0x81,
	Action_GetURL = 0x83,
	Action_StoreRegister = 0x87,
	Action_ConstantPool = 0x88,
	Action_WaitForFrame = 0x8A,
	Action_SetTarget = 0x8B,
	Action_GoToLabel = 0x8C,
	Action_WaitForFrame2 = 0x8D,
	Action_DefineFunction2 = 0x8E,
	Action_Try = 0x8F,
	Action_With = 0x94,
	Action_Push = 0x96,
	Action_Jump = 0x99,
	Action_GetURL2 = 0x9A,
	Action_DefineFunction = 0x9B,
	Action_If = 0x9D,
	Action_Call = 0x9E,
	Action_GotoFrame2 = 0x9F,
};

// The strings of a ConstantPool action, one reference held on each.
class kuSWFConstantPool {
public:
	kuSWFConstantPool() = default;
	~kuSWFConstantPool() { Clear(); }
	kuSWFConstantPool(const kuSWFConstantPool&) = delete;
	kuSWFConstantPool& operator=(const kuSWFConstantPool&) = delete;

	void Clear();
	// The same records as other, each with one more reference.
	void Copy(const kuSWFConstantPool& other);
	// Takes the record's one reference.
	void Append(kuSWFScriptString* s) { pool.Append(s); }
	int Num() const { return pool.Num(); }
	// Null past the end.
	kuSWFScriptString* Get(int index) const { return index >= 0 && index < pool.Num() ? pool[index] : nullptr; }

private:
	kuList<kuSWFScriptString*, TAG_SWF> pool;
};

// The value stack of a run: pushes append, pops lower the count. Operands
// are read by depth from the top; a run makes sure of its operands first
// (Need), so a stack that holds too few reads undefined in their place.
class kuSWFStack {
public:
	kuSWFStack() = default;
	~kuSWFStack() { held -= values.Num(); }
	kuSWFStack(const kuSWFStack&) = delete;
	kuSWFStack& operator=(const kuSWFStack&) = delete;

	int Num() const { return values.Num(); }
	// The values every stack holds, the stacks of the runs nested in one another together.
	static int Held() { return held; }
	// Depth 0 is the top; the stack must hold more than depth values.
	kuSWFScriptVar& At(int depth) { return values[values.Num() - 1 - depth]; }
	kuSWFScriptVar& A() { return At(0); }
	kuSWFScriptVar& B() { return At(1); }
	kuSWFScriptVar& C() { return At(2); }
	kuSWFScriptVar& Alloc() {
		// 16 values at first, then doubling: a block that only pushes must not copy its stack at every step
		if (values.Num() == values.NumAllocated() && values.Num() > values.GetGranularity()) {
			values.SetGranularity(values.Num());
		}
		kuSWFScriptVar& v = values.Alloc();
		held++;
		v.Free();
		return v;
	}
	void Push(const kuSWFScriptVar& v) {
		// a copy first: v may live in this stack's storage, which may move
		const kuSWFScriptVar copy(v);
		Alloc() = copy;
	}
	// Never below 0.
	void Pop(int n) {
		const int left = n < values.Num() ? values.Num() - n : 0;
		held -= values.Num() - left;
		values.SetNum(left);
	}
	// Undefined values slide in below until the stack holds n.
	void Need(int n);
	// For a stack that has no storage yet: takes room's, leaving room empty.
	void TakeRoom(kuList<kuSWFScriptVar, TAG_SWF>& room) {
		if (values.NumAllocated() == 0) {
			values.Swap(room);
		}
	}
	// Lets go of every value, then hands the storage, when it holds at most most values, to an empty room.
	void GiveRoom(kuList<kuSWFScriptVar, TAG_SWF>& room, int most);

private:
	static inline int held = 0;
	kuList<kuSWFScriptVar, TAG_SWF> values;
};

struct swfParameter_t {
	const char* name = "";  // inside the defining block's bytes
	unsigned int sum = 0;   // the name's NameSum, worked out once at the definition
	uint8_t reg = 0;        // 0: none
};

class kuSWFScriptFunction_Script : public kuSWFScriptFunction {
public:
	// Records an outermost run executes at most, its nested runs included, and runs that nest at most.
	static const int MAX_RECORDS = 1000000;
	static const int MAX_NESTED_RUNS = 256;
	// Records a call counts for against that bound.
	static const int CALL_COST = 32;
	// Texts that concatenation makes; a longer one ends the run.
	static const int MAX_TEXT = 1 << 20;
	// Bytes of text an outermost run may make in all: a loop of long concatenations would otherwise copy
	// a megabyte per record, a million times.
	static const int MAX_TEXT_MADE = 64 << 20;
	// Bytes of text every string holds at once: a run that would join texts past it is ended, where a movie
	// that kept what each run made grew without end from run to run.
	static const int MAX_TEXT_HELD = 64 << 20;
	// Values the stacks of a run and the runs nested in it hold at once; past it the run that pushed is ended.
	static const int MAX_STACK_VALUES = 1 << 16;

	// One reference, the creator's; 4 undefined registers.
	kuSWFScriptFunction_Script();
	~kuSWFScriptFunction_Script() override;
	kuSWFScriptFunction_Script(const kuSWFScriptFunction_Script&) = delete;
	kuSWFScriptFunction_Script& operator=(const kuSWFScriptFunction_Script&) = delete;

	// Builds the activation (arguments, locals, preloaded registers) and runs the code.
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override;
	void AddRef() override { refCount++; }
	// The release that takes the count to 0 deletes the function.
	void Release() override;
	kuSWFScriptObject* GetPrototype() override { return prototype; }
	// Takes a reference on the new prototype before it drops the old one.
	void SetPrototype(kuSWFScriptObject* object) override;
	// Releases the current chain, then copies the given one, one reference on each non-null entry.
	void SetScope(const kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& newScope);
	// The same over an array, which reuses the chain's storage.
	void SetScope(kuSWFScriptObject* const* objects, int count);
	int GetRefCount() const { return refCount; }

	// The movie whose bytes the code lies in; its end invalidates the function.
	void BindMovie(kuSWF* owner);
	// Code, scope, pool, registers and prototype let go: calls give undefined from now on.
	void Invalidate();
	bool IsValid() const { return !invalidated; }
	// The movie's list of its functions.
	kuSWFScriptFunction_Script* nextInMovie = nullptr;
	kuSWFScriptFunction_Script* prevInMovie = nullptr;

	// The interpreter: the records from the stream's read position to its end;
	// the value of a Return, else undefined. thisObject must not be null.
	kuSWFScriptVar Run(kuSWFScriptObject* thisObject, kuSWFStack& stack, kuSWFBitStream& bitstream);

	static void* operator new(size_t size);
	static void operator delete(void* p);

	// Tests only: when set, a call hands its block to this instead of running it.
	typedef void (*blockObserver_t)(kuSWFScriptFunction_Script* function, kuSWFScriptObject* thisObject,
	                                const kuSWFParmList& parms, void* context);
	static blockObserver_t blockObserver;
	static void* blockObserverContext;

	uint16_t flags = 0;
	const byte* data = nullptr;
	int length = 0;
	// The this sprite when a call's this object is not a sprite; not counted.
	kuSWFSpriteInstance* defaultSprite = nullptr;
	// Outermost first: the movie's globals, then the instance's object.
	kuList<kuSWFScriptObject*, TAG_KULIB_LIST> scope;
	kuSWFConstantPool constants;
	kuList<kuSWFScriptVar, TAG_SWF> registers;
	kuList<swfParameter_t, TAG_SWF> parameters;

private:
	int refCount = 1;
	kuSWFScriptObject* prototype = nullptr;
	kuSWF* movie = nullptr;
	bool invalidated = false;
	// The activation and the arguments array of a call that nothing held at their end, cleared, for the next
	// call (owned); null while a call runs on them.
	kuSWFScriptObject* spareActivation = nullptr;
	kuSWFScriptObject* spareArguments = nullptr;
	// The storage of such a call's stack, every slot undefined; empty while a call runs on it.
	kuList<kuSWFScriptVar, TAG_SWF> spareStack;
	static const int SPARE_STACK_VALUES = 256;

	// A value holding an array of the arguments at 0, 1, 2 ..., the spare one when there is one; the first
	// array a call makes is kept (one reference) in made, for the call's end to take back.
	kuSWFScriptVar ArgumentArray(const kuSWFParmList& parms, kuSWFScriptObject*& made);
	// At a call's end: the arguments array back to spare when nothing else holds it; the reference goes.
	void KeepArguments(kuSWFScriptObject* made);

	void UnbindMovie();
	// A call of no arguments whose code is nothing but an end, or a stop and an end (nearly every frame action of
	// a timeline), run where the call would run it as the interpreter does, without the call's set-up that no
	// such code can reach; false, having done nothing, for any other code or call.
	bool RunAsStopOrEnd(kuSWFScriptObject* thisObject);

	// The handlers that need more than a line.
	void DefineFunction(kuSWFScriptObject* thisObject, kuSWFStack& stack, kuSWFBitStream& bitstream, bool second);
	void ConstantPool(kuSWFBitStream& bitstream);
	void Push(kuSWFStack& stack, kuSWFBitStream& bitstream, int recordLength);
	// Pops the count and that many arguments (at most the stack's depth; the first 16 kept).
	static void PopArguments(kuSWFStack& stack, kuSWFParmList& parms);
	kuSWFScriptObject* OutermostScope() const { return scope.Num() > 0 ? scope[0] : nullptr; }
	// The prototype of the "Object" function of the outermost scope, or null.
	kuSWFScriptObject* ObjectPrototype() const;
	const char* MovieName() const;
};

// A property name of GetProperty and SetProperty by number; "" for numbers without one.
const char* GetPropertyName(int propertyNumber);

#endif
