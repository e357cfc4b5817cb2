#ifndef GAME_CLASS_H
#define GAME_CLASS_H

// The root of every game class and its run-time type records.
// - Each class has one static kuTypeInfo, built during static initialisation
//   in any order; kuClass::Init links the records into one class tree, numbers
//   them in pre-order and gives each an event map (one handler per event
//   number; a class without rows of its own shares its superclass's map).
// - "Is a" is two integer comparisons; lookup by name is a binary search and
//   by type number an index, once kuClass::Init has run.
// - Events run at once through the receiver class's map (one index and one
//   call, nothing allocated) or are posted to the queue (game/Event.h).
// - Game objects are allocated through kuClass::operator new, which counts
//   them; the block keeps its size in a 16-byte header so that objects keep
//   the heap's 16-byte alignment.
// One thread at a time; no locks.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/Event.h"
#include "kulib/CmdArgs.h"
#include "kulib/containers/Hierarchy.h"
#include "kulib/containers/List.h"

class kuClass;
class kuTypeInfo;
class kuSaveGame;
class kuRestoreGame;

// Raised by kuClass::operator new when the heap is exhausted; the factories
// turn it into a null result.
class kuAllocError {
public:
	explicit kuAllocError(size_t size) : size(size) {}
	size_t size;
};

typedef void (kuClass::*eventCallback_t)();

// One row of a class's event table; a table ends with a row whose event is null.
template <class Type>
struct kuEventFunc {
	const kuEventDef* event;
	eventCallback_t function;
};

// A handler of any shape in the form an event table stores; the dispatcher
// calls it back with the shape the definition's format gives.
// (Copied, not cast: the representation is the same for every shape.)
template <class T, class R, class... A>
eventCallback_t kuEventCallback(R (T::*function)(A...)) {
	R (kuClass::*base)(A...) = static_cast<R (kuClass::*)(A...)>(function);
	eventCallback_t callback;
	static_assert(sizeof(base) == sizeof(callback), "member function pointers of one size");
	memcpy(&callback, &base, sizeof(callback));
	return callback;
}
template <class T, class R, class... A>
eventCallback_t kuEventCallback(R (T::*function)(A...) const) {
	R (kuClass::*base)(A...) const = static_cast<R (kuClass::*)(A...) const>(function);
	eventCallback_t callback;
	static_assert(sizeof(base) == sizeof(callback), "member function pointers of one size");
	memcpy(&callback, &base, sizeof(callback));
	return callback;
}

#define EVENT(event, function) {&(event), kuEventCallback(&function)},
#define END_CLASS        \
	{ nullptr, nullptr } \
	}                    \
	;

// In the class body of every concrete game class.
#define CLASS_PROTOTYPE(nameofclass)      \
public:                                   \
	static kuTypeInfo Type;               \
	static kuClass* CreateInstance();     \
	kuTypeInfo* GetType() const override; \
	static kuEventFunc<kuClass> eventCallbacks[]

// In its source file, followed by its EVENT rows and END_CLASS.
#define CLASS_DECLARATION(nameofsuperclass, nameofclass)                                                             \
	kuTypeInfo nameofclass::Type(#nameofclass, #nameofsuperclass, nameofclass::eventCallbacks,                       \
	                             nameofclass::CreateInstance, static_cast<void (kuClass::*)()>(&nameofclass::Spawn), \
	                             static_cast<void (kuClass::*)(kuSaveGame*) const>(&nameofclass::Save),              \
	                             static_cast<void (kuClass::*)(kuRestoreGame*)>(&nameofclass::Restore));             \
	kuClass* nameofclass::CreateInstance() {                                                                         \
		try {                                                                                                        \
			nameofclass* ptr = new nameofclass;                                                                      \
			ptr->FindUninitializedMemory();                                                                          \
			return ptr;                                                                                              \
		} catch (kuAllocError&) {                                                                                    \
			return nullptr;                                                                                          \
		}                                                                                                            \
	}                                                                                                                \
	kuTypeInfo* nameofclass::GetType() const {                                                                       \
		return &(nameofclass::Type);                                                                                 \
	}                                                                                                                \
	kuEventFunc<kuClass> nameofclass::eventCallbacks[] = {
// The same for a class that cannot be created by name.
#define ABSTRACT_PROTOTYPE(nameofclass) CLASS_PROTOTYPE(nameofclass)

#define ABSTRACT_DECLARATION(nameofsuperclass, nameofclass)                                                          \
	kuTypeInfo nameofclass::Type(#nameofclass, #nameofsuperclass, nameofclass::eventCallbacks,                       \
	                             nameofclass::CreateInstance, static_cast<void (kuClass::*)()>(&nameofclass::Spawn), \
	                             static_cast<void (kuClass::*)(kuSaveGame*) const>(&nameofclass::Save),              \
	                             static_cast<void (kuClass::*)(kuRestoreGame*)>(&nameofclass::Restore));             \
	kuClass* nameofclass::CreateInstance() {                                                                         \
		kuAbstractClassError(#nameofclass);                                                                          \
	}                                                                                                                \
	kuTypeInfo* nameofclass::GetType() const {                                                                       \
		return &(nameofclass::Type);                                                                                 \
	}                                                                                                                \
	kuEventFunc<kuClass> nameofclass::eventCallbacks[] = {
// Raises the game error of an abstract class's factory.
[[noreturn]] void kuAbstractClassError(const char* classname);

extern const kuEventDef EV_Remove;      // "<immediateremove>": deletes the receiver
extern const kuEventDef EV_SafeRemove;  // "remove": deletes it from the event service

class kuClass {
public:
	static kuTypeInfo Type;
	static kuClass* CreateInstance();
	virtual kuTypeInfo* GetType() const;
	static kuEventFunc<kuClass> eventCallbacks[];

	// Counted game-object memory (tag 103).
	void* operator new(size_t size);
	void operator delete(void* ptr);

	virtual ~kuClass();

	void Spawn() {}
	void CallSpawn();
	bool IsType(const kuTypeInfo& c) const;
	const char* GetClassname() const;
	const char* GetSuperclass() const;
	void FindUninitializedMemory() {}

	void Save(kuSaveGame* savefile) const {}
	void Restore(kuRestoreGame* savefile) {}

	bool RespondsTo(const kuEventDef& ev) const;

	// Posting: false when the event system is not started or the class has no
	// handler; true when queued or dropped on a network client.
	bool PostEventArgs(const kuEventDef* ev, int time, int numargs, ...);
	bool PostEventMS(const kuEventDef* ev, int time) { return PostEventArgs(ev, time, 0); }
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1) { return PostEventArgs(ev, time, 1, &arg1); }
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2) {
		return PostEventArgs(ev, time, 2, &arg1, &arg2);
	}
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3) {
		return PostEventArgs(ev, time, 3, &arg1, &arg2, &arg3);
	}
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3,
	                 kuEventArg arg4) {
		return PostEventArgs(ev, time, 4, &arg1, &arg2, &arg3, &arg4);
	}
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                 kuEventArg arg5) {
		return PostEventArgs(ev, time, 5, &arg1, &arg2, &arg3, &arg4, &arg5);
	}
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                 kuEventArg arg5, kuEventArg arg6) {
		return PostEventArgs(ev, time, 6, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6);
	}
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                 kuEventArg arg5, kuEventArg arg6, kuEventArg arg7) {
		return PostEventArgs(ev, time, 7, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7);
	}
	bool PostEventMS(const kuEventDef* ev, int time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                 kuEventArg arg5, kuEventArg arg6, kuEventArg arg7, kuEventArg arg8) {
		return PostEventArgs(ev, time, 8, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8);
	}
	bool PostEventSec(const kuEventDef* ev, float time) { return PostEventArgs(ev, SecToMs(time), 0); }
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1) {
		return PostEventArgs(ev, SecToMs(time), 1, &arg1);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2) {
		return PostEventArgs(ev, SecToMs(time), 2, &arg1, &arg2);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3) {
		return PostEventArgs(ev, SecToMs(time), 3, &arg1, &arg2, &arg3);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3,
	                  kuEventArg arg4) {
		return PostEventArgs(ev, SecToMs(time), 4, &arg1, &arg2, &arg3, &arg4);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3,
	                  kuEventArg arg4, kuEventArg arg5) {
		return PostEventArgs(ev, SecToMs(time), 5, &arg1, &arg2, &arg3, &arg4, &arg5);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3,
	                  kuEventArg arg4, kuEventArg arg5, kuEventArg arg6) {
		return PostEventArgs(ev, SecToMs(time), 6, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3,
	                  kuEventArg arg4, kuEventArg arg5, kuEventArg arg6, kuEventArg arg7) {
		return PostEventArgs(ev, SecToMs(time), 7, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7);
	}
	bool PostEventSec(const kuEventDef* ev, float time, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3,
	                  kuEventArg arg4, kuEventArg arg5, kuEventArg arg6, kuEventArg arg7, kuEventArg arg8) {
		return PostEventArgs(ev, SecToMs(time), 8, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8);
	}

	// Running at once: false when the class has no handler.
	bool ProcessEventArgs(const kuEventDef* ev, int numargs, ...);
	bool ProcessEvent(const kuEventDef* ev) { return ProcessEventArgs(ev, 0); }
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1) { return ProcessEventArgs(ev, 1, &arg1); }
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2) {
		return ProcessEventArgs(ev, 2, &arg1, &arg2);
	}
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3) {
		return ProcessEventArgs(ev, 3, &arg1, &arg2, &arg3);
	}
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4) {
		return ProcessEventArgs(ev, 4, &arg1, &arg2, &arg3, &arg4);
	}
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                  kuEventArg arg5) {
		return ProcessEventArgs(ev, 5, &arg1, &arg2, &arg3, &arg4, &arg5);
	}
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                  kuEventArg arg5, kuEventArg arg6) {
		return ProcessEventArgs(ev, 6, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6);
	}
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                  kuEventArg arg5, kuEventArg arg6, kuEventArg arg7) {
		return ProcessEventArgs(ev, 7, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7);
	}
	bool ProcessEvent(const kuEventDef* ev, kuEventArg arg1, kuEventArg arg2, kuEventArg arg3, kuEventArg arg4,
	                  kuEventArg arg5, kuEventArg arg6, kuEventArg arg7, kuEventArg arg8) {
		return ProcessEventArgs(ev, 8, &arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8);
	}
	// The dispatcher: data holds one 64-bit word per argument (an integer, a
	// float's bits in the low half, or a pointer).
	bool ProcessEventArgPtr(const kuEventDef* ev, intptr_t* data);

	void CancelEvents(const kuEventDef* ev);

	void Event_Remove();
	void Event_SafeRemove();

	// The registry.
	static void Init();
	static void Shutdown();
	static kuTypeInfo* GetClass(const char* name);
	static void DisplayInfo_f(const kuCmdArgs& args);
	static void ListClasses_f(const kuCmdArgs& args);
	static kuClass* CreateInstance(const char* name);
	static int GetNumTypes() { return types.Num(); }
	static int GetTypeNumBits() { return typeNumBits; }
	static kuTypeInfo* GetType(int num);

	static bool IsInitialized() { return initialized; }
	static int MemUsed() { return memused; }
	static int NumObjects() { return numobjects; }

private:
	eventCallback_t CallSpawnFunc(kuTypeInfo* cls);

	static int SecToMs(float seconds);

	static bool initialized;
	static kuList<kuTypeInfo*, static_cast<memTag_t>(103)> types;
	static kuList<kuTypeInfo*, static_cast<memTag_t>(103)> typenums;
	static int typeNumBits;
	static int memused;
	static int numobjects;
};

class kuTypeInfo {
public:
	const char* classname;
	const char* superclass;
	kuClass* (*CreateInstance)();
	void (kuClass::*Spawn)();
	void (kuClass::*Save)(kuSaveGame* savefile) const;
	void (kuClass::*Restore)(kuRestoreGame* savefile);

	kuEventFunc<kuClass>* eventCallbacks;
	eventCallback_t* eventMap;
	kuTypeInfo* superType;
	kuTypeInfo* next;
	bool ownsEventMap;
	int typeNum;
	int lastDescendant;

	kuHierarchy<kuTypeInfo> hierarchyNode;

	kuTypeInfo(const char* classname, const char* superclass, kuEventFunc<kuClass>* eventCallbacks,
	           kuClass* (*CreateInstance)(), void (kuClass::*Spawn)(),
	           void (kuClass::*Save)(kuSaveGame* savefile) const, void (kuClass::*Restore)(kuRestoreGame* savefile));
	~kuTypeInfo();
	kuTypeInfo(const kuTypeInfo&) = delete;
	kuTypeInfo& operator=(const kuTypeInfo&) = delete;

	void Init();
	void Shutdown();

	bool IsType(const kuTypeInfo& superclass) const {
		return typeNum >= superclass.typeNum && typeNum <= superclass.lastDescendant;
	}
	bool RespondsTo(const kuEventDef& ev) const { return eventMap != nullptr && eventMap[ev.GetEventNum()] != nullptr; }
};

inline bool kuClass::IsType(const kuTypeInfo& superclass) const {
	return GetType()->IsType(superclass);
}

inline bool kuClass::RespondsTo(const kuEventDef& ev) const {
	return GetType()->RespondsTo(ev);
}

#endif
