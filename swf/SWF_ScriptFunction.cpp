// Script functions and the action interpreter.

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kulib/CVar.h"
#include "kulib/math/Random.h"
#include "swf/SWF.h"
#include "swf/SWFScriptFunction.h"
#include "swf/SWFScriptObject.h"
#include "sys/Sys.h"

// Runs the bytecode of SWF script functions. Call sets up one invocation: it fills a stack,
// registers and an activation object from the arguments and flags, puts the activation innermost
// on the scope chain and hands the bytes to Run. Run decodes one record at a time and works on
// that stack; function definitions, calls and with-blocks lead back to Call or Run. Counters
// shared by the whole tree of nested runs bound records, depth, text and stack values, and the
// outermost run resets them. A function is reference counted and linked into its movie's list, and
// Invalidate cuts it off from the movie's bytes.
kuCVar swf_debug("swf_debug", "0", CVAR_INTEGER | CVAR_ARCHIVE,
                 "debug swf scripts.  1 shows traces/errors.  2 also shows warnings.  3 also shows disassembly.  4 "
                 "shows parameters in the disassembly.");

// Shared by every script function: while it is set, Call hands the call to it and returns
// undefined without running any bytecode.
kuSWFScriptFunction_Script::blockObserver_t kuSWFScriptFunction_Script::blockObserver = nullptr;
void* kuSWFScriptFunction_Script::blockObserverContext = nullptr;

kuSWFScriptFunction_Script::kuSWFScriptFunction_Script() {
	// Functions made by DefineFunction keep these registers 0 to 3; DefineFunction2 replaces the
	// count with its own.
	registers.SetNum(4);
}

kuSWFScriptFunction_Script::~kuSWFScriptFunction_Script() {
	// Leaves the movie's list first, so that the list never points at a function that is being
	// torn down.
	UnbindMovie();
	if (spareActivation != nullptr) {
		spareActivation->Release();
	}
	if (spareArguments != nullptr) {
		spareArguments->Release();
	}
	registers.Clear();
	for (kuSWFScriptObject* object : scope) {
		if (object != nullptr) {
			object->Release();
		}
	}
	if (prototype != nullptr) {
		prototype->Release();
	}
}

void kuSWFScriptFunction_Script::BindMovie(kuSWF* owner) {
	// An invalidated function can't be bound again, so its state stays cleared for good. Binding
	// to the same movie changes nothing and keeps its place in the list.
	if (owner == movie || invalidated) {
		return;
	}
	UnbindMovie();
	movie = owner;
	if (movie != nullptr) {
		// Pushed at the head of the movie's doubly linked list. A null prevInMovie marks the head,
		// and UnbindMovie relies on that to know when to move movie->scriptFunctions.
		nextInMovie = movie->scriptFunctions;
		if (nextInMovie != nullptr) {
			nextInMovie->prevInMovie = this;
		}
		movie->scriptFunctions = this;
	}
}

void kuSWFScriptFunction_Script::UnbindMovie() {
	if (movie == nullptr) {
		return;
	}
	if (prevInMovie != nullptr) {
		prevInMovie->nextInMovie = nextInMovie;
	} else {
		movie->scriptFunctions = nextInMovie;
	}
	if (nextInMovie != nullptr) {
		nextInMovie->prevInMovie = prevInMovie;
	}
	// Both links are cleared because BindMovie sets just nextInMovie; a stale prevInMovie would
	// make a later UnbindMovie write into an unrelated function.
	nextInMovie = prevInMovie = nullptr;
	movie = nullptr;
}

// Cuts the function off from its movie while other holders may still have references to it.
// Afterwards Call returns undefined at once, and the object lives on until its last reference
// goes.
void kuSWFScriptFunction_Script::Invalidate() {
	UnbindMovie();
	// Set before anything is released: the releases below can end up in code that would otherwise
	// store a new spare object or bind the function again.
	invalidated = true;
	data = nullptr;
	length = 0;
	defaultSprite = nullptr;
	parameters.Clear();
	// what these let go of may hold the last references to this function
	AddRef();
	SetScope(nullptr, 0);
	constants.Clear();
	for (kuSWFScriptVar& r : registers) {
		r.Free();
	}
	SetPrototype(nullptr);
	// Each pointer is nulled before its Release, so that code reached from the release finds no
	// spare that is already on its way out.
	for (kuSWFScriptObject** kept : {&spareActivation, &spareArguments}) {
		if (*kept != nullptr) {
			kuSWFScriptObject* spare = *kept;
			*kept = nullptr;
			spare->Release();
		}
	}
	spareStack.Clear();
	Release();
}

void* kuSWFScriptFunction_Script::operator new(size_t size) {
	// Memory comes from the 16-byte aligned allocator, so operator delete has to return it through
	// Mem_Free16 and not through the general heap.
	void* block = Mem_Alloc16(size, TAG_SWF);
	if (block == nullptr) {
		Mem_OutOfMemory("kuSWFScriptFunction_Script", size);
	}
	return block;
}

void kuSWFScriptFunction_Script::operator delete(void* p) {
	Mem_Free16(p);
}

void kuSWFScriptFunction_Script::Release() {
	// The count reaching zero destroys the object, so a method that may drop the last reference to
	// its own function holds one of its own meanwhile, as Call and Invalidate do.
	if (--refCount == 0) {
		delete this;
	}
}

// Takes its own reference to the new prototype before letting go of the old one, so that setting
// the same object again can't destroy it. Null just drops the old prototype.
void kuSWFScriptFunction_Script::SetPrototype(kuSWFScriptObject* object) {
	if (object != nullptr) {
		object->AddRef();
	}
	// stored before the release, whose cascade may reach this function again
	kuSWFScriptObject* old = prototype;
	prototype = object;
	if (old != nullptr) {
		old->Release();
	}
}

void kuSWFScriptFunction_Script::SetScope(const kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& newScope) {
	SetScope(newScope.Ptr(), newScope.Num());
}

void kuSWFScriptFunction_Script::SetScope(kuSWFScriptObject* const* objects, int count) {
	// room first, so that running out of memory takes no reference
	const int room = count > scope.Num() ? count : scope.Num();
	if (scope.NumAllocated() < room) {
		scope.Resize(room);
	}
	// references before releases: the new chain may share entries with the old one
	for (int i = 0; i < count; i++) {
		if (objects[i] != nullptr) {
			objects[i]->AddRef();
		}
	}
	for (kuSWFScriptObject* object : scope) {
		if (object != nullptr) {
			object->Release();
		}
	}
	// the storage stays: instances re-point their function at every reuse
	scope.SetNum(0);
	// The references were taken in the first loop, so the entries are stored here without another
	// AddRef. The room reserved above means that no append has to allocate.
	for (int i = 0; i < count; i++) {
		scope.Append(objects[i]);
	}
}

// ---- constant pool and stack

void kuSWFConstantPool::Clear() {
	for (kuSWFScriptString* s : pool) {
		s->Release();
	}
	pool.Clear();
}

void kuSWFConstantPool::Copy(const kuSWFConstantPool& other) {
	// Copying a pool onto itself would release its strings in Clear before they could be read.
	if (&other == this) {
		return;
	}
	Clear();
	pool.Resize(other.pool.Num());
	for (kuSWFScriptString* s : other.pool) {
		s->AddRef();
		pool.Append(s);
	}
}

// Makes sure that at least n values can be read, so that handlers may use A, B and C on a short
// stack. With the lone value x and Need(2), x moves from index 0 to 1 and stays on top as A, while
// B reads as undefined.
void kuSWFStack::Need(int n) {
	const int missing = n - values.Num();
	if (missing <= 0) {
		return;
	}
	values.SetNum(n);
	held += missing;
	// the old values move up; the freed places at the bottom read as undefined
	for (int i = n - 1; i >= missing; i--) {
		values[i] = values[i - missing];
	}
	for (int i = 0; i < missing; i++) {
		values[i].Free();
	}
}

void kuSWFStack::GiveRoom(kuList<kuSWFScriptVar, TAG_SWF>& room, int most) {
	// Taken off the shared count while Num still tells how many values are live; the next lines
	// change Num just to reach the popped slots.
	held -= values.Num();
	// the slots past the count hold what was popped
	values.SetNum(values.NumAllocated());
	for (kuSWFScriptVar& v : values) {
		// Popped values still hold references. Freeing them here keeps the spare room from
		// prolonging the life of objects and strings after the call.
		v.Free();
	}
	values.SetNum(0);
	// Storage is handed over when the receiver has none and it isn't larger than the given limit,
	// so one deep call doesn't leave a big block with the function.
	if (room.NumAllocated() == 0 && values.NumAllocated() <= most) {
		values.Swap(room);
	}
}

const char* GetPropertyName(int propertyNumber) {
	// The position in the table is the property number in the bytecode, so the order must not
	// change: 0 is "_x", 7 is "_visible" and 21 is "_mousey". Other numbers give an empty name.
	static const char* const names[] = {
	    "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
	    "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
	    "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality",      "_mousex",
	    "_mousey"};
	if (propertyNumber < 0 || propertyNumber >= static_cast<int>(sizeof(names) / sizeof(names[0]))) {
		return "";
	}
	return names[propertyNumber];
}

// ---- calls

namespace {

// Nested runs, for the trace and the depth bound; the outermost run is level 0.
int callstackLevel = -1;
// Records the outermost run and every run nested in it may still execute, and
// whether it said so already: one bound for the whole tree of calls, so that
// calls that multiply at the depth bound end too.
int recordsLeft = 0;
bool warnedRecords = false;
// Bytes of text that the whole tree of runs may still make by joining. The warned flags around it
// let each bound report once per outermost run, however many nested runs hit it.
int64_t textMadeLeft = 0;
bool warnedText = false;
bool warnedDepth = false;
bool warnedStack = false;
bool warnedHeld = false;

// Scope objects a look-up walks for free; each one past these counts as a record against the run's bound.
// A recursive call stacks its activation above its caller's, so that a name of the outer scopes is asked of
// every one of them: a tree of calls at the depth bound spent a hundred times its records' worth in look-ups.
const int FREE_SCOPES = 16;

// The index of the innermost scope object that holds the name: with a value, the first whose value of it is
// not undefined (value gets it); without, the first of which it is a property. -1 when none does.
int FindInScope(const kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& scope, const char* name, kuSWFScriptVar* value) {
	// The name's sum is computed once and passed to each object, rather than being worked out
	// again at every step of the chain.
	const unsigned int sum = kuSWFScriptObject::NameSum(name);
	int walked = 0;
	// The chain is stored outermost first, so the walk goes from the end. Null entries are skipped
	// and not counted. A walk over 20 objects without a hit costs 20 - 16 = 4 records.
	for (int i = scope.Num() - 1; i >= 0; i--) {
		const kuSWFScriptObject* object = scope[i];
		if (object == nullptr) {
			continue;
		}
		if (++walked > FREE_SCOPES) {
			recordsLeft--;
		}
		if (value == nullptr) {
			if (object->HasProperty(name, sum)) {
				// An assignment looks for the name itself, so a property that exists but is
				// undefined is found here, whereas a read passes over it to the outer scopes.
				return i;
			}
		} else if (object->Get(name, sum, *value) && !value->IsUndefined()) {
			return i;
		}
	}
	return -1;
}

}  // namespace

const char* kuSWFScriptFunction_Script::MovieName() const {
	const kuSWF* movie = defaultSprite != nullptr ? defaultSprite->GetMovie() : nullptr;
	return movie != nullptr ? movie->filename.c_str() : "SWF";
}

// Looks up "Object" in the outermost scope and answers with that function's prototype, which is
// what new arrays and lazily made prototypes get as "__proto__". Null when there is no scope or
// "Object" is not a function.
kuSWFScriptObject* kuSWFScriptFunction_Script::ObjectPrototype() const {
	kuSWFScriptObject* outer = OutermostScope();
	if (outer == nullptr) {
		return nullptr;
	}
	const kuSWFScriptVar object = outer->Get("Object");
	return object.IsFunction() ? object.GetFunction()->GetPrototype() : nullptr;
}

namespace {

void SetObjectProperty(kuSWFScriptObject* object, const char* name, kuSWFScriptObject* value) {
	if (value != nullptr) {
		object->Set(name, kuSWFScriptVar(value));
	} else {
		// A missing prototype is written as the script value null, not left undefined, so the
		// property is still set.
		kuSWFScriptVar null;
		null.SetNull();
		object->Set(name, null);
	}
}

// Cuts a scope chain back to its length at construction, releasing what was added.
struct swfScopeGuard_t {
	kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& scope;
	int length;
	// The guard must be made before the scope is extended, because it records the length to go
	// back to. It releases the appended entries, so whoever appends has to add a reference.
	explicit swfScopeGuard_t(kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& s) : scope(s), length(s.Num()) {}
	~swfScopeGuard_t() {
		for (int i = length; i < scope.Num(); i++) {
			if (scope[i] != nullptr) {
				scope[i]->Release();
			}
		}
		scope.SetNum(length);
	}
	swfScopeGuard_t(const swfScopeGuard_t&) = delete;
	swfScopeGuard_t& operator=(const swfScopeGuard_t&) = delete;
};

// An object or function value's reference, held for a scope of code.
struct swfHeldObject_t {
	kuSWFScriptObject* object;
	// Takes over the reference that Alloc gave instead of adding one. What needs the object beyond
	// the block, such as a value on the stack, must hold its own.
	explicit swfHeldObject_t(kuSWFScriptObject* o) : object(o) {}
	~swfHeldObject_t() { object->Release(); }
	swfHeldObject_t(const swfHeldObject_t&) = delete;
	swfHeldObject_t& operator=(const swfHeldObject_t&) = delete;
};

}  // namespace

// Builds the "arguments" array of a call. The first array made in a call is also handed out
// through made with an extra reference, so that KeepArguments can recycle it; a second one, made
// when the flags ask for both a register and a name, is simply released with its last holder.
kuSWFScriptVar kuSWFScriptFunction_Script::ArgumentArray(const kuSWFParmList& parms, kuSWFScriptObject*& made) {
	// a spare array is cleared, without a prototype and an array already: MakeArray leaves it as a new one
	kuSWFScriptObject* array = spareArguments != nullptr ? spareArguments : kuSWFScriptObject::Alloc();
	// Taken out of the spare slot before use, so that a nested call of this function allocates its
	// own array instead of sharing this one.
	spareArguments = nullptr;
	swfHeldObject_t hold(array);
	kuSWFScriptVar value(array);
	// "length" and the arguments, where a first record made room for 16: most calls pass none
	array->ReserveRecords(parms.Num() + 1);
	array->MakeArray();
	for (int i = 0; i < parms.Num(); i++) {
		array->Set(i, parms[i]);
	}
	if (made == nullptr) {
		made = array;
		array->AddRef();
	}
	return value;
}

// Consumes the caller's reference: the array either becomes the spare or is released. An array
// with a prototype, or one that is no longer an array, is not kept, since reuse expects it to look
// newly made.
void kuSWFScriptFunction_Script::KeepArguments(kuSWFScriptObject* made) {
	// held by nothing but this reference: no script can reach it again
	if (made->GetRefCount() == 1 && !invalidated && made->GetPrototype() == nullptr && made->IsArray()) {
		made->ClearKeepStorage();
		// Checked again because clearing releases the elements, and that may run into this
		// function: it may have been invalidated or been given another spare meanwhile.
		if (made->GetRefCount() == 1 && spareArguments == nullptr && !invalidated) {
			spareArguments = made;
			return;
		}
	}
	made->Release();
}

// Shortcut for functions that do nothing or just stop a sprite. True means that the call is
// complete; false sends Call down the full path. It expects the caller to have checked that no
// arguments were passed.
bool kuSWFScriptFunction_Script::RunAsStopOrEnd(kuSWFScriptObject* thisObject) {
	// An outermost run of no arguments into no registers: its activation, arguments and stack go again at its
	// end, and its bounds start afresh with the next run. A nested run spends its call and records against the
	// outer run's bound, and the trace names every record.
	if (callstackLevel >= 0 || flags != 0 || parameters.Num() != 0) {
		return false;
	}
	// Bytes after an Action_End are never reached, so the tests look at the first bytes and do not
	// ask for an exact length.
	const bool end = length >= 1 && data[0] == Action_End;
	const bool stop = length >= 2 && data[0] == Action_Stop && data[1] == Action_End;
	if (length <= 0) {
		return true;
	}
	if ((!end && !stop) || swf_debug.GetInteger() >= 3) {
		return false;
	}
	if (stop) {
		// The same choice of sprite as in Run. Without one the full run is taken, and that reports
		// the missing target.
		kuSWFSpriteInstance* target = thisObject->GetSprite() != nullptr ? thisObject->GetSprite() : defaultSprite;
		if (target == nullptr) {
			return false;
		}
		target->Stop();
	}
	return true;
}

// Sets up and runs one invocation and returns its result, undefined when nothing could run. The
// helper objects below undo the setup in reverse order of their declaration, and that order
// matters: the scope lets go of the activation, then the stack room goes back, then the activation
// and finally the arguments array are recycled, all while release still keeps the function alive.
kuSWFScriptVar kuSWFScriptFunction_Script::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (blockObserver != nullptr) {
		blockObserver(this, thisObject, parms, blockObserverContext);
		return kuSWFScriptVar();
	}
	if (invalidated) {
		// its movie and the bytes it pointed into are gone
		return kuSWFScriptVar();
	}
	if (thisObject == nullptr) {
		// A call without an object runs against the outermost scope object.
		thisObject = OutermostScope();
	}
	if (thisObject == nullptr) {
		// nothing to run against: no sprite and no definition makes such a function
		return kuSWFScriptVar();
	}
	if (parms.Num() == 0 && RunAsStopOrEnd(thisObject)) {
		return kuSWFScriptVar();
	}
	// the function may lose its last other holder while it runs
	AddRef();
	struct release_t {
		kuSWFScriptFunction_Script* f;
		~release_t() { f->Release(); }
	} release{this};
	kuSWFBitStream bitstream;
	bitstream.Load(data, static_cast<uint32_t>(length > 0 ? length : 0), false);

	// the first arguments array of this call, back to spare once the activation let go of it
	struct keepArguments_t {
		kuSWFScriptFunction_Script* f;
		kuSWFScriptObject* made = nullptr;
		~keepArguments_t() {
			if (made != nullptr) {
				f->KeepArguments(made);
			}
		}
	} holdArguments{this};

	// a fresh activation, or the cleared one of a call before whose end nothing held it: the same empty object
	kuSWFScriptObject* activation = spareActivation != nullptr ? spareActivation : kuSWFScriptObject::Alloc();
	// The slot is emptied while the activation is in use, so that a recursive call gets another
	// one.
	spareActivation = nullptr;
	struct keepActivation_t {
		kuSWFScriptFunction_Script* f;
		kuSWFScriptObject* a;
		~keepActivation_t() {
			// A count of 1 means that this holder has the last reference. A function defined
			// during the call copies the scope chain and so holds the activation too; it then
			// stays with that closure and is merely released here.
			if (a->GetRefCount() == 1 && !f->invalidated && a->GetPrototype() == nullptr &&
			    a->GetObjectType() == kuSWFScriptObject::SWF_OBJECT_OBJECT) {
				a->ClearKeepStorage();
				if (a->GetRefCount() == 1 && f->spareActivation == nullptr && !f->invalidated) {
					f->spareActivation = a;
					return;
				}
			}
			a->Release();
		}
	} holdActivation{this, activation};

	kuSWFStack stack;
	// the room of a stack of an earlier call, given back at the end unless a call nested in this one did
	struct keepStack_t {
		kuSWFScriptFunction_Script* f;
		kuSWFStack& s;
		~keepStack_t() {
			if (!f->invalidated) {
				s.GiveRoom(f->spareStack, SPARE_STACK_VALUES);
			}
		}
	} holdStack{this, stack};
	stack.TakeRoom(spareStack);
	// Pushed last to first and then the count, the layout that PopArguments reads. For f(a, b) the
	// stack from the top is 2, a, b.
	for (int i = parms.Num() - 1; i >= 0; i--) {
		stack.Push(parms[i]);
	}
	stack.Push(kuSWFScriptVar(parms.Num()));

	for (int i = 0; i < parms.Num() && i < parameters.Num(); i++) {
		const swfParameter_t& p = parameters[i];
		// Register 0 means that the parameter has no register. In either case the parameter is
		// also set by name on the activation.
		if (p.reg != 0 && p.reg < registers.Num()) {
			registers[p.reg] = parms[i];
		}
		activation->Set(p.name, p.sum, parms[i]);
	}
	// Parameters without an argument are set to undefined. Registers outlive a call, so without
	// the Free a parameter would show the value of the call before.
	for (int i = parms.Num(); i < parameters.Num(); i++) {
		const swfParameter_t& p = parameters[i];
		if (p.reg != 0 && p.reg < registers.Num()) {
			registers[p.reg].Free();
		}
		activation->Set(p.name, p.sum, kuSWFScriptVar());
	}

	// Preloaded values fill registers from 1 upwards in the fixed order of the tests below: this,
	// arguments, super, root, parent, global. With flags 0x05, this goes to register 1 and
	// arguments to 2; with 0x04 alone, arguments goes to 1. Coming after the parameters, a preload
	// wins a register that both name.
	int reg = 1;
	auto preload = [&](const kuSWFScriptVar& value) {
		if (reg < registers.Num()) {
			registers[reg] = value;
		} else {
			kuLib::Warning("%s: a preloaded register %d is past the function's %d registers and is skipped",
			               MovieName(), reg, registers.Num());
		}
		// Advances even when the register was skipped, so that each further value past the end is
		// reported under its own number.
		reg++;
	};
	kuSWFScriptObject* thisPrototype = thisObject->GetPrototype();
	auto nullable = [](kuSWFScriptObject* o) {
		kuSWFScriptVar v;
		if (o != nullptr) {
			v.SetObject(o);
		} else {
			v.SetNull();
		}
		return v;
	};
	// The first six bits work in pairs: one bit loads a register, the next one suppresses the
	// named variable. Flags 0x2A (0x02, 0x08 and 0x20) set none of the three names, while flags 0
	// set all three and load no register.
	if (flags & 0x01) {
		preload(kuSWFScriptVar(thisObject));
	}
	if (!(flags & 0x02)) {
		activation->Set("this", kuSWFScriptObject::SUM_THIS, kuSWFScriptVar(thisObject));
	}
	if (flags & 0x04) {
		preload(ArgumentArray(parms, holdArguments.made));
	}
	if (!(flags & 0x08)) {
		activation->Set("arguments", kuSWFScriptObject::SUM_ARGUMENTS, ArgumentArray(parms, holdArguments.made));
	}
	if (flags & 0x10) {
		preload(nullable(thisPrototype));
	}
	if (!(flags & 0x20)) {
		activation->Set("super", kuSWFScriptObject::SUM_SUPER, nullable(thisPrototype));
	}
	if (flags & 0x40) {
		// Root is read as the "_root" property of the outermost scope object, and undefined is
		// loaded when there is no scope.
		kuSWFScriptObject* outer = OutermostScope();
		preload(outer != nullptr ? outer->Get("_root") : kuSWFScriptVar());
	}
	if (flags & 0x80) {
		const kuSWFSpriteInstance* sprite = thisObject->GetSprite();
		kuSWFScriptObject* parentObject =
		    sprite != nullptr && sprite->parent != nullptr ? sprite->parent->scriptObject : nullptr;
		preload(nullable(parentObject));
	}
	if (flags & 0x100) {
		preload(nullable(OutermostScope()));
	}

	swfScopeGuard_t innermost(scope);
	scope.Append(activation);
	// The scope guard releases this reference at the end; holdActivation has its own, which is why
	// a count of 1 there means that nobody else kept the activation.
	activation->AddRef();
	// An outermost call isn't charged, since Run resets the count for it anyway.
	if (callstackLevel >= 0) {
		// a call costs as much as a few dozen records: calls that multiply end as soon as loops do
		recordsLeft -= CALL_COST;
	}
	return Run(thisObject, stack, bitstream);
}

// ---- definitions

void kuSWFScriptFunction_Script::DefineFunction(kuSWFScriptObject* thisObject, kuSWFStack& stack,
                                                kuSWFBitStream& bitstream, bool second) {
	const char* functionName = bitstream.ReadString();
	kuSWFScriptFunction_Script* f = new kuSWFScriptFunction_Script;
	// the stored or pushed value keeps it; this reference goes at the end
	struct release_t {
		kuSWFScriptFunction_Script* f;
		~release_t() { f->Release(); }
	} release{f};
	// The new function captures the chain as it is now, including the running call's activation,
	// so its code can read the locals of the function that defined it after that call has ended.
	f->SetScope(scope);
	// Shares the strings but has its own list, so a later constant pool record in this function
	// doesn't change what the new one sees.
	f->constants.Copy(constants);
	f->defaultSprite = defaultSprite;
	// Lets the movie find the function and invalidate it, which is needed because its code pointer
	// refers to the stream's bytes and is not a copy.
	f->BindMovie(movie);

	const int numParms = bitstream.ReadU16();
	if (second) {
		const int registerCount = bitstream.ReadU8();
		f->flags = bitstream.ReadU16();
		// Register 0 comes on top of the stated count: a count of 4 gives registers 0 to 4, so a
		// parameter in register 4 is accepted and one in register 5 is reported and kept by name
		// alone.
		f->registers.SetNum(registerCount + 1);
		// The stated number may exceed what the data holds; stopping at the end of the stream
		// keeps a bad number from allocating thousands of empty parameters.
		for (int i = 0; i < numParms && bitstream.Left() > 0; i++) {
			swfParameter_t& p = f->parameters.Alloc();
			p.reg = bitstream.ReadU8();
			p.name = bitstream.ReadString();
			p.sum = kuSWFScriptObject::NameSum(p.name);
			if (p.reg >= registerCount + 1) {
				kuLib::Warning("SWF: Parameter %s in function %s bound to out of range register %d", p.name,
				               functionName, p.reg);
				p.reg = 0;
			}
		}
	} else {
		for (int i = 0; i < numParms && bitstream.Left() > 0; i++) {
			swfParameter_t& p = f->parameters.Alloc();
			p.name = bitstream.ReadString();
			p.sum = kuSWFScriptObject::NameSum(p.name);
			p.reg = 0;
		}
	}
	const int codeSize = bitstream.ReadU16();
	// The body is cut to the bytes that are left, so the function's length never reaches past the
	// stream.
	const int size = codeSize < static_cast<int>(bitstream.Left()) ? codeSize : static_cast<int>(bitstream.Left());
	f->data = bitstream.ReadData(size);
	f->length = size;

	if (functionName[0] != '\0') {
		thisObject->Set(functionName, kuSWFScriptVar(static_cast<kuSWFScriptFunction*>(f)));
	} else {
		stack.Push(kuSWFScriptVar(static_cast<kuSWFScriptFunction*>(f)));
	}
}

void kuSWFScriptFunction_Script::ConstantPool(kuSWFBitStream& bitstream) {
	// A new pool replaces the old one entirely. Functions defined earlier have their own copies
	// and are not affected.
	constants.Clear();
	const int count = bitstream.ReadU16();
	for (int i = 0; i < count && bitstream.Left() > 0; i++) {
		constants.Append(kuSWFScriptString::Alloc(bitstream.ReadString()));
	}
}

// Pushes the values packed into one record. They are read through a stream limited to the record,
// so a broken item can't eat into the next record, and the outer stream has already moved past it.
void kuSWFScriptFunction_Script::Push(kuSWFStack& stack, kuSWFBitStream& bitstream, int recordLength) {
	kuSWFBitStream items;
	const uint32_t n = static_cast<uint32_t>(recordLength) < bitstream.Left() ? recordLength : bitstream.Left();
	const byte* start = bitstream.ReadData(static_cast<int>(n));
	items.Load(start, n, false);
	// past the bound the run ends after this record: one record may hold tens of thousands of values
	while (items.Left() > 0 && kuSWFStack::Held() <= MAX_STACK_VALUES) {
		const uint8_t type = items.ReadU8();
		switch (type) {
			case 0:
				stack.Alloc().SetString(items.ReadString());
				break;
			case 1:
				stack.Alloc().SetFloat(items.ReadFloat());
				break;
			case 2:
				stack.Alloc().SetNull();
				break;
			case 3:
				stack.Alloc();
				break;
			case 4: {
				const int r = items.ReadU8();
				// A register, or below a constant, that does not exist still pushes undefined, so
				// that later records find the stack as deep as they expect.
				if (r < registers.Num()) {
					stack.Push(registers[r]);
				} else {
					stack.Alloc();
				}
				break;
			}
			case 5:
				stack.Alloc().SetBool(items.ReadU8() != 0);
				break;
			case 6:
				// Script numbers are floats, so doubles lose precision here: 16777217 becomes
				// 16777216.
				stack.Alloc().SetFloat(static_cast<float>(items.ReadDouble()));
				break;
			case 7:
				stack.Alloc().SetInteger(items.ReadS32());
				break;
			case 8:
			case 9: {
				// The two types differ just in the width of the index: one byte for type 8, two
				// bytes for type 9.
				const int index = type == 8 ? items.ReadU8() : items.ReadU16();
				kuSWFScriptString* constant = constants.Get(index);
				kuSWFScriptVar& v = stack.Alloc();
				if (constant != nullptr) {
					v.SetString(constant);
				}
				break;
			}
			default:
				// An unknown type pushes nothing and skips no data; reading goes on with the next
				// byte as a type.
				break;
		}
	}
}

// Takes the count from the top and then that many arguments, the first being nearest the top. The
// count is clamped to what the stack holds: with a count of 5 and three values left, three are
// taken.
void kuSWFScriptFunction_Script::PopArguments(kuSWFStack& stack, kuSWFParmList& parms) {
	stack.Need(1);
	int count = stack.A().ToInteger();
	stack.Pop(1);
	if (count < 0) {
		count = 0;
	}
	if (count > stack.Num()) {
		count = stack.Num();
	}
	parms.SetNum(0);
	for (int i = 0; i < count; i++) {
		// Arguments past the limit are dropped but still popped below, so the stack stays balanced
		// for the caller.
		if (i < kuSWFParmList::MAX_PARMS) {
			parms.Append(stack.At(i));
		}
	}
	stack.Pop(count);
}

// ---- the interpreter

namespace {

// A string value's own text, else the value's text made in spare.
const kuStr& TextOf(const kuSWFScriptVar& v, kuStr& spare) {
	if (const kuSWFScriptString* record = v.GetStringRecord()) {
		return *record;
	}
	spare = v.ToString();
	return spare;
}

bool IsText(const kuSWFScriptVar& v) {
	return v.GetType() == kuSWFScriptVar::SWF_VAR_STRINGID || v.GetType() == kuSWFScriptVar::SWF_VAR_STRING;
}

// Members named by a number or a boolean are addressed by integer index; other kinds go by their
// text.
bool IsIndexKind(const kuSWFScriptVar& v) {
	const int t = v.GetType();
	return t == kuSWFScriptVar::SWF_VAR_FLOAT || t == kuSWFScriptVar::SWF_VAR_BOOL ||
	       t == kuSWFScriptVar::SWF_VAR_INTEGER;
}

const char* CodeName(int code) {
	const char* name = kuSWF::GetActionName(static_cast<swfAction_t>(code));
	if (code == Action_End) {
		return "Action_End";
	}
	if (strcmp(name, "???") == 0) {
		return "UNKNOWN CODE";
	}
	return va("Action_%s", name);
}

// The dotted names from the outermost ancestor down.
kuStr TargetPathOf(const kuSWFSpriteInstance* sprite) {
	if (sprite->parent == nullptr) {
		return sprite->name;
	}
	kuStr path = TargetPathOf(sprite->parent);
	path += ".";
	path += sprite->name;
	return path;
}

// A frame control without operands on the current target, reported when there is none.
void OnTarget(kuSWFSpriteInstance* target, void (kuSWFSpriteInstance::*control)(), const char* name, int debug) {
	if (target != nullptr) {
		(target->*control)();
	} else {
		kuLib::PrintfIf(debug > 0, "SWF: no target movie clip for %s\n", name);
	}
}

// Lowers the level when a run ends, however it ends.
struct swfLevel_t {
	swfLevel_t() { callstackLevel++; }
	~swfLevel_t() { callstackLevel--; }
	swfLevel_t(const swfLevel_t&) = delete;
	swfLevel_t& operator=(const swfLevel_t&) = delete;
};

}  // namespace

// Executes records until an Action_End, a return, the end of the data or a bound stops it. Except
// for a return, the result is undefined. It works on the caller's stack, which is how a with-block
// shares values with the code around it.
kuSWFScriptVar kuSWFScriptFunction_Script::Run(kuSWFScriptObject* thisObject, kuSWFStack& stack,
                                               kuSWFBitStream& bitstream) {
	kuSWFSpriteInstance* thisSprite = thisObject->GetSprite();
	if (thisSprite == nullptr) {
		thisSprite = defaultSprite;
	}
	// Frame controls act on currentTarget, which a SetTarget record can change; it is local to
	// this run, so each run starts with its own sprite.
	kuSWFSpriteInstance* currentTarget = thisSprite;
	if (bitstream.Tell() >= bitstream.Length()) {
		return kuSWFScriptVar();
	}
	// Level -1 means that no run is active, so this is the outermost one and it starts the bounds
	// afresh. Nested runs use up what is left of them.
	if (callstackLevel < 0) {
		recordsLeft = MAX_RECORDS;
		warnedRecords = false;
		textMadeLeft = MAX_TEXT_MADE;
		warnedText = false;
		warnedDepth = false;
		warnedStack = false;
		warnedHeld = false;
	}
	if (callstackLevel + 1 >= MAX_NESTED_RUNS) {
		if (!warnedDepth) {
			warnedDepth = true;
			kuLib::Warning("%s: scripts nest deeper than %d runs; the run is ended", MovieName(), MAX_NESTED_RUNS);
		}
		return kuSWFScriptVar();
	}
	// Raised after the early returns above, so they leave the level untouched; from here on the
	// destructor lowers it on every way out.
	swfLevel_t level;
	const int debug = swf_debug.GetInteger();
	// a few records that double a text would otherwise take all memory
	auto TextTooLong = [this](const kuStr& a, const kuStr& b) {
		const int64_t length = static_cast<int64_t>(a.Length()) + b.Length();
		if (length > MAX_TEXT) {
			kuLib::Warning("%s: a script made a text of more than %d bytes; the run is ended", MovieName(), MAX_TEXT);
			return true;
		}
		if (kuSWFScriptString::LiveBytes() + length > MAX_TEXT_HELD) {
			if (!warnedHeld) {
				warnedHeld = true;
				kuLib::Warning("%s: scripts held more than %d bytes of text; the run is ended", MovieName(),
				               MAX_TEXT_HELD);
			}
			return true;
		}
		textMadeLeft -= length;
		if (textMadeLeft < 0) {
			if (!warnedText) {
				warnedText = true;
				kuLib::Warning("%s: a script made more than %d bytes of text; the run is ended", MovieName(),
				               MAX_TEXT_MADE);
			}
			return true;
		}
		return false;
	};
	// B becomes B's text followed by A's, copied once into a new string; false when that ends the run
	auto Join = [&TextTooLong](kuSWFScriptVar& b, const kuSWFScriptVar& a) {
		kuStr spareFirst;
		kuStr spareSecond;
		const kuStr& first = TextOf(b, spareFirst);
		const kuStr& second = TextOf(a, spareSecond);
		if (TextTooLong(first, second)) {
			return false;
		}
		// The new string is complete before b is overwritten, because first may refer to b's own
		// text.
		kuSWFScriptString* joined = kuSWFScriptString::Alloc(first, second);
		// the value's reference keeps it; B's old text, which first may be, goes here
		b.SetString(joined);
		joined->Release();
		return true;
	};

	for (;;) {
		// Once it is spent the count stays negative, so the runs further out end at their next
		// record too instead of going on with the loop that used it up.
		if (--recordsLeft < 0) {
			if (!warnedRecords) {
				warnedRecords = true;
				kuLib::Warning("%s: a script ran %d records without ending; the run is ended", MovieName(),
				               MAX_RECORDS);
			}
			return kuSWFScriptVar();
		}
		// a loop that pushes would otherwise take all memory
		if (kuSWFStack::Held() > MAX_STACK_VALUES) {
			if (!warnedStack) {
				warnedStack = true;
				kuLib::Warning("%s: scripts held more than %d values on their stacks; the run is ended", MovieName(),
				               MAX_STACK_VALUES);
			}
			return kuSWFScriptVar();
		}
		const int code = bitstream.ReadU8();
		int recordLength = 0;
		// Codes from 0x80 up carry a 16-bit length. The loop does not skip to the end of a record
		// by itself: each handler has to read exactly its own operands, or the next byte would be
		// taken for a code.
		if (code >= 0x80) {
			recordLength = bitstream.ReadU16();
		}
		if (debug >= 3) {
			if (debug >= 4) {
				for (int i = 0; i < stack.Num(); i++) {
					const kuSWFScriptVar& v = stack.At(i);
					kuLib::Printf("  %c: %s (%s)\n", 'A' + (i < 25 ? i : 25), v.ToString().c_str(), v.TypeOf());
				}
				for (int i = 0; i < registers.Num(); i++) {
					if (!registers[i].IsUndefined()) {
						kuLib::Printf(" R%d: %s (%s)\n", i, registers[i].ToString().c_str(), registers[i].TypeOf());
					}
				}
			}
			kuLib::Printf("SWF%d: code %s\n", callstackLevel, CodeName(code));
		}

		switch (code) {
			case Action_End:
				return kuSWFScriptVar();
			case Action_NextFrame:
				OnTarget(currentTarget, &kuSWFSpriteInstance::NextFrame, "nextFrame", debug);
				break;
			case Action_PrevFrame:
				OnTarget(currentTarget, &kuSWFSpriteInstance::PrevFrame, "prevFrame", debug);
				break;
			case Action_Play:
				OnTarget(currentTarget, &kuSWFSpriteInstance::Play, "play", debug);
				break;
			case Action_Stop:
				OnTarget(currentTarget, &kuSWFSpriteInstance::Stop, "stop", debug);
				break;
			case Action_ToggleQuality:
			case Action_StopSounds:
				break;
			case Action_Add:
			case Action_Subtract:
			case Action_Multiply:
			case Action_Divide: {
				// Operands were pushed left to right, so B is the left one: pushing 6 and 3 and
				// subtracting gives 3. The result replaces B and popping A leaves it on top, a
				// pattern that most two-operand records follow.
				stack.Need(2);
				const float a = stack.A().ToFloat();
				const float b = stack.B().ToFloat();
				float r = 0.0f;
				switch (code) {
					case Action_Add:
						r = b + a;
						break;
					case Action_Subtract:
						r = b - a;
						break;
					case Action_Multiply:
						r = b * a;
						break;
					default:
						r = b / a;
						break;
				}
				stack.B().SetFloat(r);
				stack.Pop(1);
				break;
			}
			case Action_Equals:
			case Action_Less: {
				stack.Need(2);
				const float a = stack.A().ToFloat();
				const float b = stack.B().ToFloat();
				stack.B().SetBool(code == Action_Equals ? b == a : b < a);
				stack.Pop(1);
				break;
			}
			case Action_And:
			case Action_Or: {
				stack.Need(2);
				const bool b = stack.B().ToBool();
				bool r;
				if (code == Action_And) {
					r = b && stack.A().ToBool();
				} else {
					r = b || stack.A().ToBool();
				}
				stack.B().SetBool(r);
				stack.Pop(1);
				break;
			}
			case Action_Not:
				stack.Need(1);
				stack.A().SetBool(!stack.A().ToBool());
				break;
			case Action_StringEquals:
			case Action_StringLess:
			case Action_StringGreater: {
				stack.Need(2);
				const int cmp = kuStr::Cmp(stack.B().ToString().c_str(), stack.A().ToString().c_str());
				stack.B().SetBool(code == Action_StringEquals ? cmp == 0
				                                              : (code == Action_StringLess ? cmp < 0 : cmp > 0));
				stack.Pop(1);
				break;
			}
			case Action_StringLength:
				stack.Need(1);
				stack.A().SetInteger(stack.A().ToString().Length());
				break;
			case Action_StringExtract: {
				stack.Need(3);
				// From the top: count, start, text. The result replaces the text in C, and the
				// other two are popped.
				const int count = stack.A().ToInteger();
				int start = stack.B().ToInteger();
				// the substring wants a start of 0 or more
				if (start < 0) {
					start = 0;
				}
				const kuStr text = stack.C().ToString();
				stack.C().SetString(text.Mid(start, count));
				stack.Pop(2);
				break;
			}
			case Action_Pop:
				stack.Pop(1);
				break;
			case Action_ToInteger:
				stack.Need(1);
				stack.A().SetInteger(stack.A().ToInteger());
				break;
			case Action_GetVariable: {
				stack.Need(1);
				const kuStr variable = stack.A().ToString();
				kuSWFScriptVar value;
				// The name on the stack is replaced by the value from the innermost scope where it
				// is not undefined.
				if (FindInScope(scope, variable.c_str(), &value) < 0) {
					kuLib::PrintfIf(debug >= 2, "SWF: unknown variable %s\n", variable.c_str());
				}
				stack.A() = value;
				break;
			}
			case Action_SetVariable: {
				stack.Need(2);
				const kuStr variable = stack.B().ToString();
				const kuSWFScriptVar value = stack.A();
				// Assigns where the name already exists, searching from the innermost scope; a
				// name found nowhere becomes a property of thisObject and not a local.
				const int found = FindInScope(scope, variable.c_str(), nullptr);
				kuSWFScriptObject* target = found >= 0 ? scope[found] : thisObject;
				target->Set(variable.c_str(), value);
				stack.Pop(2);
				break;
			}
			case Action_StringAdd: {
				stack.Need(2);
				if (!Join(stack.B(), stack.A())) {
					return kuSWFScriptVar();
				}
				stack.Pop(1);
				break;
			}
			case Action_GetProperty: {
				stack.Need(2);
				if (thisSprite == nullptr) {
					kuLib::PrintfIf(debug > 0, "SWF: no target movie clip for getProperty\n");
					stack.Pop(1);
					break;
				}
				const int property = stack.A().ToInteger();
				kuSWFSpriteInstance* target = thisSprite->ResolveTarget(stack.B().ToString().c_str());
				// Built-in properties are reached by name on the sprite's script object, with
				// GetPropertyName turning the number into that name.
				const kuSWFScriptVar value = target->scriptObject != nullptr
				                                 ? target->scriptObject->Get(GetPropertyName(property))
				                                 : kuSWFScriptVar();
				stack.B() = value;
				stack.Pop(1);
				break;
			}
			case Action_SetProperty: {
				stack.Need(3);
				if (thisSprite == nullptr) {
					kuLib::PrintfIf(debug > 0, "SWF: no target movie clip for setProperty\n");
					stack.Pop(3);
					break;
				}
				const kuSWFScriptVar value = stack.A();
				const int property = stack.B().ToInteger();
				kuSWFSpriteInstance* target = thisSprite->ResolveTarget(stack.C().ToString().c_str());
				if (target->scriptObject != nullptr) {
					target->scriptObject->Set(GetPropertyName(property), value);
				}
				stack.Pop(3);
				break;
			}
			case Action_Trace:
				stack.Need(1);
				kuLib::PrintfIf(debug > 0, "SWF Trace: %s\n", stack.A().ToString().c_str());
				stack.Pop(1);
				break;
			case Action_RandomNumber: {
				stack.Need(1);
				const int max = stack.A().ToInteger();
				kuSWF* movie = thisSprite != nullptr ? thisSprite->GetMovie() : nullptr;
				int result = 0;
				if (max != 0 && movie != nullptr) {
					// The generator is seeded from the movie and its state is written back, so one
					// sequence runs through all random numbers of that movie.
					kuRandom2 generator(movie->random);
					const int r = generator.RandomInt();
					movie->random = generator.GetSeed();
					float f = static_cast<float>(max);
					int32_t bits;
					memcpy(&bits, &f, sizeof(bits));
					// The float's exponent picks the shift, so larger bounds keep more bits. For
					// 10 the exponent field is 130 and the shift 142 - 130 = 12. For -10 the sign
					// bit makes k -126, and 268 & 31 is 12 again, so the sign doesn't change the
					// shift.
					const int k = bits >> 23;
					const int64_t value = static_cast<int64_t>(r >> ((142 - k) & 31));
					// the magnitude: a negative max behaves as its absolute value
					const int64_t bound = max < 0 ? -static_cast<int64_t>(max) : max;
					result = static_cast<int>(value % bound);
				}
				stack.A().SetInteger(result);
				break;
			}
			case Action_CharToAscii: {
				stack.Need(1);
				const kuStr text = stack.A().ToString();
				// The byte is read as signed, so 0xE9 gives -23 and not 233. Empty text gives 0.
				stack.A().SetInteger(text.Length() > 0 ? static_cast<signed char>(text[0]) : 0);
				break;
			}
			case Action_AsciiToChar: {
				stack.Need(1);
				// Just the low byte counts: 321 gives 65, which is "A". A zero byte ends the C
				// string and so gives an empty text.
				const char c[2] = {static_cast<char>(stack.A().ToInteger() & 0xFF), '\0'};
				stack.A().SetString(c);
				break;
			}
			case Action_GetTime:
				stack.Alloc().SetInteger(kuSWF::clock());
				break;
			case Action_Delete:
				kuLib::PrintfIf(debug > 0, "SWF: Delete ignored\n");
				stack.Pop(2);
				break;
			case Action_Delete2:
				kuLib::PrintfIf(debug > 0, "SWF: Delete2 ignored\n");
				stack.Pop(1);
				break;
			case Action_DefineLocal: {
				stack.Need(2);
				// Locals go to the innermost scope object: normally the call's activation, but
				// inside a with-block the object given to it.
				kuSWFScriptObject* local =
				    scope.Num() > 0 && scope[scope.Num() - 1] != nullptr ? scope[scope.Num() - 1] : thisObject;
				local->Set(stack.B().ToString().c_str(), stack.A());
				stack.Pop(2);
				break;
			}
			case Action_DefineLocal2: {
				stack.Need(1);
				kuSWFScriptObject* local =
				    scope.Num() > 0 && scope[scope.Num() - 1] != nullptr ? scope[scope.Num() - 1] : thisObject;
				local->Set(stack.A().ToString().c_str(), kuSWFScriptVar());
				stack.Pop(1);
				break;
			}
			case Action_CallFunction: {
				stack.Need(1);
				const kuStr functionName = stack.A().ToString();
				kuSWFScriptVar function;
				const int found = FindInScope(scope, functionName.c_str(), &function);
				// The scope object in which the function was found becomes its this, so a function
				// found on a sprite's object runs against that sprite.
				kuSWFScriptObject* callThis = found >= 0 ? scope[found] : nullptr;
				// the object stays alive through the call
				kuSWFScriptVar holdThis(callThis);
				// From the top the stack holds the name, the argument count and the arguments, so
				// the name has to go before PopArguments reads the count. Exactly one value comes
				// back, undefined for an unknown function.
				stack.Pop(1);
				kuSWFParmList parms;
				PopArguments(stack, parms);
				if (function.IsFunction()) {
					const kuSWFScriptVar result = function.GetFunction()->Call(callThis, parms);
					stack.Push(result);
				} else {
					kuLib::PrintfIf(debug > 0, "SWF: unknown function %s\n", functionName.c_str());
					stack.Alloc();
				}
				break;
			}
			case Action_CallMethod: {
				stack.Need(2);
				kuStr method = stack.A().ToString();
				if (stack.A().IsNull() || stack.A().IsUndefined() || method.Length() == 0) {
					// A call without a method name is a constructor call. Action_Extends stores
					// the superclass under this name in the subclass's prototype, and Call offers
					// that prototype as "super", so calling super itself finds the superclass.
					method = "__constructor__";
				}
				// Copied from the stack, so the object outlives the pop below and the call.
				const kuSWFScriptVar object = stack.B();
				kuSWFScriptVar function;
				if (object.IsObject()) {
					function = object.GetObject()->Get(method.c_str());
					if (!function.IsFunction() && debug >= 2) {
						kuLib::Printf("SWF: unknown method %s on %s\n", method.c_str(),
						              object.GetObject()->DefaultValue(true).ToString().c_str());
					}
				} else {
					kuLib::PrintfIf(debug >= 2, "SWF: NULL object for method %s\n", method.c_str());
				}
				stack.Pop(2);
				kuSWFParmList parms;
				PopArguments(stack, parms);
				if (function.IsFunction()) {
					const kuSWFScriptVar result = function.GetFunction()->Call(object.GetObject(), parms);
					stack.Push(result);
				} else {
					stack.Alloc();
				}
				break;
			}
			case Action_Return: {
				stack.Need(1);
				return stack.A();
			}
			case Action_Modulo: {
				stack.Need(2);
				const int a = stack.A().ToInteger();
				const int b = stack.B().ToInteger();
				if (a == 0) {
					// Modulo zero yields undefined. Otherwise the sign follows the left operand:
					// -7 modulo 3 is -1.
					stack.B().Free();
				} else if (a == -1) {
					// the smallest int modulo -1 would trap
					stack.B().SetInteger(0);
				} else {
					stack.B().SetInteger(b % a);
				}
				stack.Pop(1);
				break;
			}
			case Action_NewObject: {
				stack.Need(1);
				const kuStr className = stack.A().ToString();
				stack.Pop(1);
				kuSWFScriptObject* object = kuSWFScriptObject::Alloc();
				swfHeldObject_t hold(object);
				// Arrays are built in place and look up no constructor. The arguments become the
				// elements directly, without the limit that PopArguments puts on their number.
				if (className.Cmp("Array") == 0) {
					object->MakeArray();
					stack.Need(1);
					int count = stack.A().ToInteger();
					stack.Pop(1);
					count = count < 0 ? 0 : (count > stack.Num() ? stack.Num() : count);
					for (int i = 0; i < count; i++) {
						object->Set(i, stack.At(i));
					}
					stack.Pop(count);
					SetObjectProperty(object, "__proto__", ObjectPrototype());
				} else {
					kuSWFParmList parms;
					// The arguments are popped before the class is looked up, so the stack is
					// balanced for an unknown class too; the plain new object is pushed in that
					// case.
					PopArguments(stack, parms);
					kuSWFScriptObject* outer = OutermostScope();
					const kuSWFScriptVar constructor =
					    outer != nullptr ? outer->Get(className.c_str()) : kuSWFScriptVar();
					if (constructor.IsFunction()) {
						kuSWFScriptObject* classPrototype = constructor.GetFunction()->GetPrototype();
						SetObjectProperty(object, "__proto__", classPrototype);
						// Sets the prototype link itself when storing "__proto__" has not already
						// done so. This comes before the constructor runs, so that it can already
						// use inherited methods.
						if (classPrototype != nullptr && object->GetPrototype() == nullptr) {
							object->SetPrototype(classPrototype);
						}
						constructor.GetFunction()->Call(object, parms);
					} else {
						kuLib::Warning("SWF: Unknown class definition %s", className.c_str());
					}
				}
				stack.Push(kuSWFScriptVar(object));
				break;
			}
			case Action_InitArray: {
				stack.Need(1);
				int count = stack.A().ToInteger();
				stack.Pop(1);
				// The count is clamped to the values present. Element 0 is the value nearest the
				// top.
				count = count < 0 ? 0 : (count > stack.Num() ? stack.Num() : count);
				kuSWFScriptObject* array = kuSWFScriptObject::Alloc();
				swfHeldObject_t hold(array);
				array->MakeArray();
				for (int i = 0; i < count; i++) {
					array->Set(i, stack.At(i));
				}
				stack.Pop(count);
				stack.Push(kuSWFScriptVar(array));
				break;
			}
			case Action_InitObject: {
				stack.Need(1);
				int count = stack.A().ToInteger();
				stack.Pop(1);
				// Each property takes two values, so half the stack is the limit: with five values
				// left and a count of 10, two pairs are read.
				count = count < 0 ? 0 : (count > stack.Num() / 2 ? stack.Num() / 2 : count);
				kuSWFScriptObject* object = kuSWFScriptObject::Alloc();
				swfHeldObject_t hold(object);
				for (int i = 0; i < count; i++) {
					// Pairs are taken from the top, so when a name occurs twice, the pair that was
					// pushed first is written last and wins.
					object->Set(stack.B().ToString().c_str(), stack.A());
					stack.Pop(2);
				}
				stack.Push(kuSWFScriptVar(object));
				break;
			}
			case Action_TypeOf:
				stack.Need(1);
				stack.A().SetString(stack.A().TypeOf());
				break;
			case Action_TargetPath: {
				stack.Need(1);
				const kuSWFSpriteInstance* sprite = stack.A().ToSprite();
				if (sprite != nullptr) {
					stack.A().SetString(TargetPathOf(sprite));
				} else {
					stack.A().Free();
				}
				break;
			}
			case Action_Enumerate:
			case Action_Enumerate2: {
				stack.Need(1);
				if (code == Action_Enumerate) {
					const kuStr variable = stack.A().ToString();
					kuSWFScriptVar value;
					FindInScope(scope, variable.c_str(), &value);
					stack.A() = value;
				}
				const kuSWFScriptVar value = stack.A();
				// The null goes below the names and marks the end for the loop that pops them. For
				// an object with x and then y, the stack from the top is y, x, null. A value that
				// is no object leaves just the null.
				stack.A().SetNull();
				if (kuSWFScriptObject* object = value.GetObject()) {
					for (int i = 0; i < object->NumVariables(); i++) {
						stack.Alloc().SetString(object->GetVariableAt(i).name);
					}
				}
				break;
			}
			case Action_Add2: {
				stack.Need(2);
				// One text operand is enough to join: "1" and 2 give "12", while 1 and 2 give 3.
				if (IsText(stack.A()) || IsText(stack.B())) {
					if (!Join(stack.B(), stack.A())) {
						return kuSWFScriptVar();
					}
				} else {
					stack.B().SetFloat(stack.B().ToFloat() + stack.A().ToFloat());
				}
				stack.Pop(1);
				break;
			}
			case Action_Less2:
			case Action_Greater: {
				stack.Need(2);
				bool r;
				// Compares as text just when both sides are text: "10" is less than "9", but "10"
				// is not less than the number 9.
				if (IsText(stack.A()) && IsText(stack.B())) {
					const int cmp = kuStr::Cmp(stack.B().ToString().c_str(), stack.A().ToString().c_str());
					r = code == Action_Less2 ? cmp < 0 : cmp > 0;
				} else {
					const float a = stack.A().ToFloat();
					const float b = stack.B().ToFloat();
					r = code == Action_Less2 ? b < a : b > a;
				}
				stack.B().SetBool(r);
				stack.Pop(1);
				break;
			}
			case Action_Equals2:
			case Action_StrictEquals: {
				stack.Need(2);
				const bool r =
				    code == Action_Equals2 ? stack.A().AbstractEquals(stack.B()) : stack.A().StrictEquals(stack.B());
				stack.B().SetBool(r);
				stack.Pop(1);
				break;
			}
			case Action_ToNumber:
				stack.Need(1);
				stack.A().SetFloat(stack.A().ToFloat());
				break;
			case Action_ToString:
				stack.Need(1);
				stack.A().SetString(stack.A().ToString());
				break;
			case Action_PushDuplicate:
				stack.Need(1);
				stack.Push(stack.A());
				break;
			case Action_StackSwap: {
				stack.Need(2);
				const kuSWFScriptVar a = stack.A();
				stack.A() = stack.B();
				stack.B() = a;
				break;
			}
			case Action_GetMember: {
				stack.Need(2);
				// Both are copied, because the result overwrites B, which may hold the last
				// reference to the container.
				const kuSWFScriptVar member = stack.A();
				const kuSWFScriptVar container = stack.B();
				kuSWFScriptVar result;
				if (container.IsNull() || container.IsUndefined()) {
					kuLib::PrintfIf(debug >= 2, "SWF: tried to get member %s on an invalid object in sprite '%s'\n",
					                member.ToString().c_str(), thisSprite != nullptr ? thisSprite->name.c_str() : "");
				} else if (kuSWFScriptObject* object = container.GetObject()) {
					// A number goes through the integer look-up and other names through their
					// text; a member that isn't there stays undefined.
					result =
					    IsIndexKind(member) ? object->Get(member.ToInteger()) : object->Get(member.ToString().c_str());
					if (result.IsUndefined()) {
						kuLib::PrintfIf(debug >= 2, "SWF: unknown member %s\n", member.ToString().c_str());
					}
				} else if (IsText(container)) {
					const kuStr name = member.ToString();
					if (name.Cmp("length") == 0) {
						result.SetInteger(container.ToString().Length());
					} else if (name.Cmp("value") == 0) {
						result = container;
					}
				} else if (kuSWFScriptFunction* function = container.GetFunction()) {
					if (member.ToString().Cmp("prototype") == 0) {
						kuSWFScriptObject* functionPrototype = function->GetPrototype();
						// A function's prototype is made on first request, so a script can add
						// methods to it without creating it first.
						if (functionPrototype == nullptr) {
							kuSWFScriptObject* made = kuSWFScriptObject::Alloc();
							swfHeldObject_t hold(made);
							SetObjectProperty(made, "__proto__", ObjectPrototype());
							// The function takes its own reference where it keeps the prototype;
							// hold then drops the one from Alloc. Reading it back shows whether it
							// was kept.
							function->SetPrototype(made);
							functionPrototype = function->GetPrototype();
							if (functionPrototype == nullptr) {
								// a native that keeps no prototype answers with the new one
								result.SetObject(made);
							}
						}
						if (functionPrototype != nullptr) {
							result.SetObject(functionPrototype);
						}
					}
				}
				stack.B() = result;
				stack.Pop(1);
				break;
			}
			case Action_SetMember: {
				stack.Need(3);
				// Assigning to something that is not an object has no effect, but the three
				// operands are still popped.
				if (kuSWFScriptObject* object = stack.C().GetObject()) {
					const kuSWFScriptVar keep(stack.C());
					if (IsIndexKind(stack.B())) {
						object->Set(stack.B().ToInteger(), stack.A());
					} else {
						object->Set(stack.B().ToString().c_str(), stack.A());
					}
				}
				stack.Pop(3);
				break;
			}
			case Action_Increment:
			case Action_Decrement:
				stack.Need(1);
				stack.A().SetFloat(stack.A().ToFloat() + (code == Action_Increment ? 1.0f : -1.0f));
				break;
			case Action_BitAnd:
			case Action_BitOr:
			case Action_BitXor:
			case Action_BitLShift:
			case Action_BitRShift:
			case Action_BitURShift: {
				stack.Need(2);
				const int a = stack.A().ToInteger();
				const int b = stack.B().ToInteger();
				const uint32_t ub = static_cast<uint32_t>(b);
				int r = 0;
				switch (code) {
					case Action_BitAnd:
						r = b & a;
						break;
					case Action_BitOr:
						r = b | a;
						break;
					case Action_BitXor:
						r = b ^ a;
						break;
					// Shift counts are taken modulo 32 in the three shifts, so 33 shifts by 1; C++
					// leaves larger counts undefined. BitRShift keeps the sign (-8 by 1 is -4),
					// and BitURShift fills with zeros (-8 by 28 is 15).
					case Action_BitLShift:
						// on the unsigned bits: a negative int shifted left is undefined
						r = static_cast<int>(ub << (a & 31));
						break;
					case Action_BitRShift:
						r = b >> (a & 31);
						break;
					default:
						r = static_cast<int>(ub >> (a & 31));
						break;
				}
				stack.B().SetInteger(r);
				stack.Pop(1);
				break;
			}
			case Action_Extends: {
				stack.Need(2);
				const kuSWFScriptVar superclass = stack.A();
				const kuSWFScriptVar subclass = stack.B();
				// Both operands are popped before the check, so a failed extends leaves the stack
				// as a successful one does.
				stack.Pop(2);
				if (!superclass.IsFunction() || !subclass.IsFunction()) {
					kuLib::PrintfIf(debug >= 2, "SWF: extends needs two functions\n");
					break;
				}
				kuSWFScriptObject* inherited = kuSWFScriptObject::Alloc();
				swfHeldObject_t hold(inherited);
				kuSWFScriptObject* superPrototype = superclass.GetFunction()->GetPrototype();
				if (superPrototype != nullptr) {
					inherited->SetPrototype(superPrototype);
				}
				SetObjectProperty(inherited, "__proto__", superPrototype);
				inherited->Set("__constructor__", superclass);
				// Replaces the subclass's prototype with a new object that links to the
				// superclass's. Methods added to the old prototype are no longer reached through
				// the subclass, so they have to be added after this record.
				subclass.GetFunction()->SetPrototype(inherited);
				break;
			}
			case Action_GotoFrame: {
				// The record counts frames from 0, RunTo from 1.
				const int frame = bitstream.ReadU16() + 1;
				if (currentTarget != nullptr) {
					currentTarget->RunTo(frame);
				} else {
					kuLib::PrintfIf(debug > 0, "SWF: no target movie clip for runTo %d\n", frame);
				}
				break;
			}
			case Action_StoreRegister: {
				stack.Need(1);
				const int r = bitstream.ReadU8();
				if (r < registers.Num()) {
					// The value is copied and stays on the stack. A register that the function
					// does not have is ignored.
					registers[r] = stack.A();
				}
				break;
			}
			case Action_ConstantPool:
				ConstantPool(bitstream);
				break;
			case Action_SetTarget: {
				kuSWFBitStream payload;
				const uint32_t n =
				    static_cast<uint32_t>(recordLength) < bitstream.Left() ? recordLength : bitstream.Left();
				// The text is read from a stream of its own, so a missing terminator can't pull in
				// bytes of the next record, and the outer stream moves on by the stated length.
				payload.Load(bitstream.ReadData(static_cast<int>(n)), n, false);
				const char* path = payload.ReadString();
				if (thisSprite != nullptr) {
					// Resolved from the function's own sprite and not from the current target, so
					// successive targets don't build on each other.
					currentTarget = thisSprite->ResolveTarget(path);
				} else {
					kuLib::PrintfIf(debug > 0, "SWF: no target movie clip for setTarget %s\n", path);
				}
				break;
			}
			case Action_GoToLabel: {
				kuSWFBitStream payload;
				const uint32_t n =
				    static_cast<uint32_t>(recordLength) < bitstream.Left() ? recordLength : bitstream.Left();
				payload.Load(bitstream.ReadData(static_cast<int>(n)), n, false);
				const char* label = payload.ReadString();
				if (currentTarget != nullptr) {
					currentTarget->RunTo(currentTarget->FindFrame(label));
				} else {
					kuLib::PrintfIf(debug > 0, "SWF: no target movie clip for runTo %s\n", label);
				}
				break;
			}
			case Action_DefineFunction2:
			case Action_DefineFunction:
				DefineFunction(thisObject, stack, bitstream, code == Action_DefineFunction2);
				break;
			case Action_With: {
				stack.Need(1);
				// The size is that of the with-block's body, which follows the record. It is
				// consumed before the object is checked, so an invalid object skips the whole
				// block.
				const int size = bitstream.ReadU16();
				const uint32_t n = static_cast<uint32_t>(size) < bitstream.Left() ? size : bitstream.Left();
				const byte* body = bitstream.ReadData(static_cast<int>(n));
				kuSWFScriptObject* object = stack.A().GetObject();
				if (object == nullptr) {
					kuLib::PrintfIf(debug > 0, "SWF: with() invalid object specified\n");
					stack.Pop(1);
					break;
				}
				// Made before the append, so that the object leaves the chain however the nested
				// run ends. The chain's reference also keeps the object alive after the pop.
				swfScopeGuard_t inWith(scope);
				scope.Append(object);
				object->AddRef();
				stack.Pop(1);
				kuSWFBitStream bodyStream;
				bodyStream.Load(body, n, false);
				Run(thisObject, stack, bodyStream);
				break;
			}
			case Action_Push:
				Push(stack, bitstream, recordLength);
				break;
			case Action_Jump:
			case Action_If: {
				const int offset = bitstream.ReadS16();
				bool jump = true;
				if (code == Action_If) {
					stack.Need(1);
					jump = stack.A().ToBool();
					stack.Pop(1);
				}
				if (jump) {
					// Counted from the byte after the offset. A jump record at byte 10 has its
					// code, two bytes of length and two of offset, so the position is 15 and an
					// offset of -5 goes back to 10. Such a loop ends when the record count runs
					// out.
					const int64_t target = static_cast<int64_t>(bitstream.Tell()) + offset;
					// A target outside the data ends the run. Within a with-block that is just the
					// block's run, as its stream holds nothing but the body.
					if (target < 0 || target >= static_cast<int64_t>(bitstream.Length())) {
						return kuSWFScriptVar();
					}
					bitstream.Seek(static_cast<uint32_t>(target));
				}
				break;
			}
			case Action_GotoFrame2: {
				stack.Need(1);
				const int gotoFlags = bitstream.ReadU8();
				// Bit 2 says that a frame bias follows. It is read even without a sprite, to keep
				// the stream in step with the records. A frame 5 with a bias of 10 goes to frame
				// 15.
				const int bias = (gotoFlags & 2) != 0 ? bitstream.ReadU16() : 0;
				if (thisSprite != nullptr) {
					const int named =
					    IsText(stack.A()) ? thisSprite->FindFrame(stack.A().ToString().c_str()) : stack.A().ToInteger();
					// a frame number near the int limit plus the bias stays at the limit (past every frame)
					const int64_t biased = static_cast<int64_t>(named) + bias;
					const int frame = biased > INT_MAX ? INT_MAX : static_cast<int>(biased);
					if (gotoFlags & 1) {
						thisSprite->Play();
					} else {
						thisSprite->Stop();
					}
					thisSprite->RunTo(frame);
				} else {
					kuLib::PrintfIf(debug > 0, (gotoFlags & 1) ? "SWF: no target movie clip for gotoAndPlay\n"
					                                           : "SWF: no target movie clip for gotoAndStop\n");
				}
				stack.Pop(1);
				break;
			}
			default:
				kuLib::Warning("SWF: Unhandled Action %s", kuSWF::GetActionName(static_cast<swfAction_t>(code)));
				// The operands of an unknown action can't be interpreted and its effect on the
				// stack isn't known, so the run ends instead of going on with the next record.
				return kuSWFScriptVar();
		}
		// Code may end without an Action_End; running off the end counts as one.
		if (bitstream.Tell() >= bitstream.Length()) {
			return kuSWFScriptVar();
		}
	}
}
