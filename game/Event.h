#ifndef GAME_EVENT_H
#define GAME_EVENT_H

// Named events of game objects: their definitions, registered by static
// objects before the game starts, and the queue of events posted with a delay.
// - A definition's number indexes every class's event map; definitions of one
//   name share a number, and only the first of them is in the registry.
// - Construction errors are recorded, never printed or thrown (static objects
//   are being built); kuEvent::Init raises the last one as a game error.
// - Queued events come from a fixed pool of 4096 and their argument blocks
//   from a block allocator: posting and servicing allocate nothing per event.
// - Entity arguments wait as spawn identifiers, so an entity removed before
//   its event falls due arrives as null.
// One thread at a time (the game thread in ticks, the main thread between
// them); no locks.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "kulib/containers/DynamicBlockAlloc.h"
#include "kulib/containers/LinkList.h"

class kuClass;
class kuEntity;
class kuRestoreGame;
class kuSaveGame;
class kuTypeInfo;
class kuVec3;
struct trace_s;

#define D_EVENT_MAXARGS 8  // arguments of one event
#define D_EVENT_VOID 0     // no result
#define D_EVENT_INTEGER 'd'
#define D_EVENT_FLOAT 'f'
#define D_EVENT_VECTOR 'v'
#define D_EVENT_STRING 's'
#define D_EVENT_ENTITY 'E'       // an entity
#define D_EVENT_ENTITY_NULL 'e'  // an entity or none
#define D_EVENT_TRACE 't'        // a trace result or none

#define MAX_EVENTS 4096          // definitions with distinct names
#define MAX_EVENTSPERFRAME 4096  // events one service call may run
#define MAX_EVENT_STRING 128     // bytes of a queued string, terminator included

// One argument as game code passes it: a format-character tag and a 64-bit value.
class kuEventArg {
public:
	int type;
	int64_t value;

	kuEventArg() : type(D_EVENT_INTEGER), value(0) {}
	kuEventArg(int data) : type(D_EVENT_INTEGER), value(data) {}
	kuEventArg(float data);
	kuEventArg(const kuVec3& data) : type(D_EVENT_VECTOR), value(reinterpret_cast<intptr_t>(&data)) {}
	kuEventArg(const char* data) : type(D_EVENT_STRING), value(reinterpret_cast<intptr_t>(data)) {}
	kuEventArg(const kuEntity* data) : type(D_EVENT_ENTITY_NULL), value(reinterpret_cast<intptr_t>(data)) {}
	kuEventArg(const trace_s* data) : type(D_EVENT_TRACE), value(reinterpret_cast<intptr_t>(data)) {}
};

class kuEventDef {
public:
	// name and format are not copied; format null means no arguments.
	kuEventDef(const char* command, const char* formatspec = nullptr, char returnType = 0);
	kuEventDef(const kuEventDef&) = delete;
	kuEventDef& operator=(const kuEventDef&) = delete;

	const char* GetName() const { return name; }
	const char* GetArgFormat() const { return argFormat; }
	// (1 << (numArgs + 8)) | bit i set for a float argument i.
	unsigned int GetDispatchKey() const { return dispatchKey; }
	char GetReturnType() const { return static_cast<char>(returnType); }
	int GetEventNum() const { return eventNum; }
	int GetNumArgs() const { return numArgs; }
	size_t GetArgSize() const { return argSize; }
	// Byte offset of argument arg's slot in a queued event's argument block.
	int GetArgOffset(int arg) const { return (arg >= 0 && arg < D_EVENT_MAXARGS) ? argOffset[arg] : 0; }

	static int NumEventCommands() { return numEventDefs; }
	// index below NumEventCommands().
	static const kuEventDef* GetEventCommand(int eventnum) { return eventDefList[eventnum]; }
	// The registered definition of that name (case-sensitive), or null.
	static const kuEventDef* FindEvent(const char* name);

	// Bytes of a format character's slot; 0 for an invalid character.
	static int ArgSlotSize(char format);

private:
	const char* name;
	const char* argFormat;
	unsigned int dispatchKey;
	int returnType;
	int numArgs;
	size_t argSize;
	int argOffset[D_EVENT_MAXARGS];
	int eventNum;

	// Zero before any constructor runs, so definitions register in any order.
	static const kuEventDef* eventDefList[MAX_EVENTS];
	static int numEventDefs;
};

// A queued event. Every event of the pool is in exactly one of the free list,
// the normal queue and the fast queue, except while taken by Alloc and not yet
// scheduled, or while being dispatched. A queued event is also in its receiver's
// bucket, so that cancelling an object's events walks those of its bucket only.
class kuEvent {
public:
	kuEvent();
	~kuEvent();
	kuEvent(const kuEvent&) = delete;
	kuEvent& operator=(const kuEvent&) = delete;

	// Takes a free event and copies the arguments into its block; raises a game
	// error for an exhausted pool and for a count or tag that the definition refuses.
	static kuEvent* Alloc(const kuEventDef* evdef, int numargs, va_list args);
	// The same checks; writes each argument's value as one 64-bit word of data.
	static void CopyArgs(const kuEventDef* evdef, int numargs, va_list args, intptr_t data[D_EVENT_MAXARGS]);

	// Returns this event to the free list.
	void Free();
	// Queues this event for obj, due delay ms from now on the receiver's clock.
	void Schedule(kuClass* obj, const kuTypeInfo* type, int delay);
	unsigned char* GetData() { return data; }

	// Frees every queued event of obj, only those of evdef when given; an event matches every definition of its
	// name (they share its number).
	static void CancelEvents(const kuClass* obj, const kuEventDef* evdef = nullptr);
	// Whether an event of evdef (or of another definition of its name) waits for obj in either queue.
	static bool IsPosted(const kuClass* obj, const kuEventDef* evdef);
	static void ClearEventList();
	// Run the due events of the normal queue (game time) and of the fast queue (time group 1).
	static void ServiceEvents();
	static void ServiceFastEvents();
	static void Init();
	static void Shutdown();

	// Events waiting in the normal and the fast queue.
	static int NumQueued();
	static int NumFastQueued();

	// Both queues into a save game and back; Restore appends to the queues.
	static void Save(kuSaveGame* savefile);
	static void Restore(kuRestoreGame* savefile);
	static void SaveTrace(kuSaveGame* savefile, const trace_s& trace);
	static void RestoreTrace(kuRestoreGame* savefile, trace_s& trace);

	static bool initialized;
	static kuDynamicBlockAlloc<unsigned char, 16 * 1024, 256> eventDataAllocator;

private:
	const kuEventDef* eventDef;
	unsigned char* data;
	int time;
	kuClass* object;
	const kuTypeInfo* typeInfo;
	kuLinkList<kuEvent> eventNode;
	kuLinkList<kuEvent> objectNode;

	static void Service(kuLinkList<kuEvent>& queue, int currentTime, bool fast);
	// The free list's first event, taken for a post or a restore.
	static kuEvent* TakeFree();
	// Takes an event out of the normal or fast queue it is in, and out of its receiver's bucket; nothing for one
	// in neither.
	static void Unqueue(kuEvent* event);
	static void BuildArgWords(kuEvent* event, intptr_t args[D_EVENT_MAXARGS], const char* service);
	static void RestoreArgs(kuRestoreGame* savefile, kuEvent* event, bool fast);
	// Puts a queued event into its receiver's bucket.
	void AddToBucket();
};

#endif
