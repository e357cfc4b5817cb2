#include "game/Event.h"

#include <algorithm>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "kulib/Str.h"
#include "kulib/math/Vector.h"
#include "renderer/materials/Material.h"

// ---- definitions --------------------------------------------------------------

const kuEventDef* kuEventDef::eventDefList[MAX_EVENTS];
int kuEventDef::numEventDefs;

namespace {

// Zero before any constructor runs.
bool eventError;
char eventErrorMsg[128];

void RecordError(const char* fmt, ...) KU_PRINTF(1, 2);

void RecordError(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	kuStr::vsnPrintf(eventErrorMsg, sizeof(eventErrorMsg), fmt, args);
	va_end(args);
	eventError = true;
}

// Layout of a "t" slot: a present flag, the trace record as it lies in memory
// (with its two filler words zero) and the name of the contact's material.
const int TRACE_SLOT_RECORD = 1;
const int TRACE_SLOT_MATERIAL_NAME = 1 + static_cast<int>(sizeof(trace_s));
const int TRACE_SLOT_SIZE = TRACE_SLOT_MATERIAL_NAME + MAX_EVENT_STRING;
static_assert(TRACE_SLOT_SIZE == 249, "trace slot");

}  // namespace

int kuEventDef::ArgSlotSize(char format) {
	switch (format) {
		case D_EVENT_FLOAT:
		case D_EVENT_INTEGER:
		case D_EVENT_ENTITY:
		case D_EVENT_ENTITY_NULL:
			return 8;
		case D_EVENT_VECTOR:
			return 16;
		case D_EVENT_STRING:
			return MAX_EVENT_STRING;
		case D_EVENT_TRACE:
			return TRACE_SLOT_SIZE;
		default:
			return 0;
	}
}

kuEventDef::kuEventDef(const char* command, const char* formatspec, char returnType)
    : name(command),
      argFormat(""),
      dispatchKey(0),
      returnType(returnType),
      numArgs(0),
      argSize(0),
      argOffset{},
      eventNum(0) {
	unsigned int floatMask = 0;
	if (formatspec != nullptr) {
		argFormat = formatspec;
		numArgs = static_cast<int>(strlen(formatspec));
		if (numArgs > D_EVENT_MAXARGS) {
			RecordError("kuEventDef::kuEventDef : Too many args for '%s' event.", name);
			return;
		}
		for (int i = 0; i < numArgs; i++) {
			argOffset[i] = static_cast<int>(argSize);
			const int slot = ArgSlotSize(formatspec[i]);
			if (slot == 0) {
				RecordError("kuEventDef::kuEventDef : Invalid arg format '%s' string for '%s' event.", formatspec,
				            name);
				return;
			}
			if (formatspec[i] == D_EVENT_FLOAT) {
				floatMask |= 1u << i;
			}
			argSize += static_cast<size_t>(slot);
		}
	}

	dispatchKey = floatMask | (1u << (numArgs + 8));
	eventNum = numEventDefs;
	for (int i = 0; i < numEventDefs; i++) {
		const kuEventDef* ev = eventDefList[i];
		if (kuStr::Cmp(command, ev->name) != 0) {
			continue;
		}
		if (kuStr::Cmp(argFormat, ev->argFormat) != 0) {
			RecordError("kuEvent '%s' defined twice with same name but differing format strings ('%s'!='%s').", command,
			            argFormat, ev->argFormat);
			return;
		}
		if (ev->returnType != this->returnType) {
			RecordError("kuEvent '%s' defined twice with same name but differing return types ('%c'!='%c').", command,
			            this->returnType, ev->returnType);
			return;
		}
		// same event under another definition object: share its number
		eventNum = ev->eventNum;
		return;
	}

	if (numEventDefs >= MAX_EVENTS) {
		RecordError("numEventDefs >= MAX_EVENTS");
		return;
	}
	eventDefList[numEventDefs] = this;
	numEventDefs++;
}

const kuEventDef* kuEventDef::FindEvent(const char* name) {
	for (int i = 0; i < numEventDefs; i++) {
		if (kuStr::Cmp(name, eventDefList[i]->name) == 0) {
			return eventDefList[i];
		}
	}
	return nullptr;
}

kuEventArg::kuEventArg(float data) : type(D_EVENT_FLOAT) {
	uint32_t bits;
	memcpy(&bits, &data, sizeof(bits));
	value = bits;
}

// ---- the pool -------------------------------------------------------------------

// Declared before the pool so that they outlive it at exit.
bool kuEvent::initialized = false;
kuDynamicBlockAlloc<unsigned char, 16 * 1024, 256> kuEvent::eventDataAllocator;

namespace {

kuLinkList<kuEvent> FreeEvents;
kuLinkList<kuEvent> EventQueue;
kuLinkList<kuEvent> FastEventQueue;

// The queued events by receiver: a cancel or a look-up walks the events of the objects that share its receiver's
// bucket, where the whole queue grew with the objects of a long game.
const int OBJECT_BUCKETS = 1024;
kuLinkList<kuEvent> ObjectEvents[OBJECT_BUCKETS];

kuLinkList<kuEvent>& BucketOf(const kuClass* obj) {
	uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(obj));
	h *= 0x9E3779B97F4A7C15ull;
	return ObjectEvents[h >> 54];  // the top bits, OBJECT_BUCKETS of them
}

const int MAX_EVENTS_POOL = 4096;
kuEvent EventPool[MAX_EVENTS_POOL];

// The events below this index are those handed out since the list was last cleared: the free list hands out its
// first event and takes freed ones back at its end, and a clear leaves it holding the pool in order, so every event
// from here on still lies free, untouched and in order, at the list's front. All of them before the first clear.
int touchedEvents = MAX_EVENTS_POOL;

// Each queue's events in due order beside its list, so that a post finds its
// place by a binary search instead of a walk; the front is at start.
struct queueOrder_t {
	kuEvent* events[MAX_EVENTS_POOL];
	int start;
	int num;
};
queueOrder_t normalOrder;
queueOrder_t fastOrder;

queueOrder_t& OrderOf(const kuLinkList<kuEvent>* queue) {
	return queue == &FastEventQueue ? fastOrder : normalOrder;
}

// Checks count and tags as the definition wants; raises as caller names itself.
void CheckArgs(const char* caller, const kuEventDef* evdef, int numargs, va_list args,
               const kuEventArg* argList[D_EVENT_MAXARGS]) {
	if (numargs != evdef->GetNumArgs()) {
		gameLocal.Error("%s : Wrong number of args for '%s' event.", caller, evdef->GetName());
	}
	const char* format = evdef->GetArgFormat();
	for (int i = 0; i < numargs; i++) {
		const kuEventArg* arg = va_arg(args, kuEventArg*);
		argList[i] = arg;
		if (format[i] == arg->type) {
			continue;
		}
		// Game code's entity pointers go to either entity letter: that one must exist is the rule of a script's
		// call, which the interpreter checks.
		const bool entity = format[i] == D_EVENT_ENTITY || format[i] == D_EVENT_ENTITY_NULL;
		if (entity && arg->type == D_EVENT_ENTITY_NULL) {
			continue;
		}
		// an integer 0 stands for no entity and no trace
		if ((format[i] == D_EVENT_TRACE || entity) && arg->type == D_EVENT_INTEGER && arg->value == 0) {
			continue;
		}
		gameLocal.Error("%s : Wrong type passed in for arg # %d on '%s' event.", caller, i, evdef->GetName());
	}
}

template <class T>
void PutValue(unsigned char* dest, const T& value) {
	memcpy(dest, &value, sizeof(T));
}

template <class T>
T GetValue(const unsigned char* src) {
	T value;
	memcpy(&value, src, sizeof(T));
	return value;
}

// The trace's fields one by one, so that its filler stays zero.
void PutTrace(unsigned char* slot, const trace_s& trace) {
	unsigned char* rec = slot + TRACE_SLOT_RECORD;
	slot[0] = 1;
	PutValue(rec + offsetof(trace_s, fraction), trace.fraction);
	PutValue(rec + offsetof(trace_s, endPos), trace.endPos);
	PutValue(rec + offsetof(trace_s, endAxis), trace.endAxis);
	unsigned char* contact = rec + offsetof(trace_s, contact);
	const contactInfo_t& c = trace.contact;
	PutValue(contact + offsetof(contactInfo_t, type), c.type);
	PutValue(contact + offsetof(contactInfo_t, point), c.point);
	PutValue(contact + offsetof(contactInfo_t, normal), c.normal);
	PutValue(contact + offsetof(contactInfo_t, dist), c.dist);
	PutValue(contact + offsetof(contactInfo_t, contents), c.contents);
	PutValue(contact + offsetof(contactInfo_t, material), c.material);
	PutValue(contact + offsetof(contactInfo_t, modelFeature), c.modelFeature);
	PutValue(contact + offsetof(contactInfo_t, trmFeature), c.trmFeature);
	PutValue(contact + offsetof(contactInfo_t, entityNum), c.entityNum);
	PutValue(contact + offsetof(contactInfo_t, clipModelId), c.clipModelId);
	if (c.material != nullptr) {
		kuStr::Copynz(reinterpret_cast<char*>(slot + TRACE_SLOT_MATERIAL_NAME), c.material->GetName(),
		              MAX_EVENT_STRING);
	}
}

}  // namespace

kuEvent* kuEvent::TakeFree() {
	kuEvent* ev = FreeEvents.Next();
	ev->eventNode.Remove();
	const int index = static_cast<int>(ev - EventPool);
	touchedEvents = std::max(touchedEvents, index + 1);
	return ev;
}

kuEvent::kuEvent() : eventDef(nullptr), data(nullptr), time(0), object(nullptr), typeInfo(nullptr) {}

kuEvent::~kuEvent() {
	Free();
	eventNode.Remove();
}

void kuEvent::CopyArgs(const kuEventDef* evdef, int numargs, va_list args, intptr_t data[D_EVENT_MAXARGS]) {
	const kuEventArg* argList[D_EVENT_MAXARGS];
	CheckArgs("kuEvent::CopyArgs", evdef, numargs, args, argList);
	for (int i = 0; i < numargs; i++) {
		data[i] = static_cast<intptr_t>(argList[i]->value);
	}
}

kuEvent* kuEvent::Alloc(const kuEventDef* evdef, int numargs, va_list args) {
	if (FreeEvents.IsListEmpty()) {
		gameLocal.Error("kuEvent::Alloc : No more free events");
	}
	// Checked before an event or a block is taken, so that a refused post loses neither.
	const kuEventArg* argList[D_EVENT_MAXARGS];
	CheckArgs("kuEvent::Alloc", evdef, numargs, args, argList);
	const char* format = evdef->GetArgFormat();
	for (int i = 0; i < numargs; i++) {
		if (kuEventDef::ArgSlotSize(format[i]) == 0) {
			gameLocal.Error("kuEvent::Alloc : Invalid arg format '%s' string for '%s' event.", format,
			                evdef->GetName());
		}
	}

	unsigned char* block = nullptr;
	const size_t size = evdef->GetArgSize();
	if (size > 0) {
		block = eventDataAllocator.Alloc(static_cast<int>(size));
		if (block == nullptr) {
			Mem_OutOfMemory("kuEvent::Alloc", size);
		}
		memset(block, 0, size);
	}

	kuEvent* ev = TakeFree();
	ev->eventDef = evdef;
	ev->data = block;

	for (int i = 0; i < numargs; i++) {
		const kuEventArg* arg = argList[i];
		unsigned char* slot = block + evdef->GetArgOffset(i);
		if (arg->type == D_EVENT_INTEGER && format[i] != D_EVENT_INTEGER) {
			continue;  // the accepted integer 0: the slot stays 0
		}
		const void* ptr = reinterpret_cast<const void*>(static_cast<intptr_t>(arg->value));
		switch (format[i]) {
			case D_EVENT_ENTITY:
			case D_EVENT_ENTITY_NULL:
				PutValue(slot, static_cast<int32_t>(gameLocal.GetSpawnId(static_cast<const kuEntity*>(ptr))));
				break;
			case D_EVENT_INTEGER:
			case D_EVENT_FLOAT:
				PutValue(slot, static_cast<uint32_t>(arg->value));
				break;
			case D_EVENT_STRING:
				if (ptr != nullptr) {
					kuStr::Copynz(reinterpret_cast<char*>(slot), static_cast<const char*>(ptr), MAX_EVENT_STRING);
				}
				break;
			case D_EVENT_TRACE:
				if (ptr != nullptr) {
					PutTrace(slot, *static_cast<const trace_s*>(ptr));
				}
				break;
			case D_EVENT_VECTOR:
				if (ptr != nullptr) {
					const kuVec3& v = *static_cast<const kuVec3*>(ptr);
					PutValue(slot, v.x);
					PutValue(slot + 4, v.y);
					PutValue(slot + 8, v.z);
				}
				break;
		}
	}
	return ev;
}

void kuEvent::Free() {
	if (data != nullptr) {
		eventDataAllocator.Free(data);
		data = nullptr;
	}
	eventDef = nullptr;
	time = 0;
	object = nullptr;
	typeInfo = nullptr;
	Unqueue(this);
	eventNode.SetOwner(this);
	eventNode.AddToEnd(FreeEvents);
}

void kuEvent::AddToBucket() {
	objectNode.SetOwner(this);
	objectNode.AddToEnd(BucketOf(object));
}

void kuEvent::Unqueue(kuEvent* event) {
	event->objectNode.Remove();
	const kuLinkList<kuEvent>* head = event->eventNode.ListHead();
	if (head != &EventQueue && head != &FastEventQueue) {
		return;
	}
	queueOrder_t& order = OrderOf(head);
	kuEvent** first = order.events + order.start;
	kuEvent** end = first + order.num;
	if (order.num > 0 && *first == event) {
		order.start++;
		order.num--;
	} else {
		kuEvent** pos =
		    std::lower_bound(first, end, event->time, [](const kuEvent* e, int time) { return e->time < time; });
		while (pos != end && *pos != event) {
			pos++;
		}
		if (pos == end) {
			pos = std::find(first, end, event);
		}
		if (pos != end) {
			memmove(pos, pos + 1, static_cast<size_t>(end - pos - 1) * sizeof(kuEvent*));
			order.num--;
		}
	}
	if (order.num == 0) {
		order.start = 0;
	}
	event->eventNode.Remove();
}

void kuEvent::Schedule(kuClass* obj, const kuTypeInfo* type, int delay) {
	if (!initialized) {
		return;
	}
	Unqueue(this);
	object = obj;
	typeInfo = type;

	kuLinkList<kuEvent>* queue = &EventQueue;
	time = gameLocal.time + delay;
	if (obj->IsType(kuEntity::Type) && static_cast<kuEntity*>(obj)->timeGroup == 1) {
		queue = &FastEventQueue;
	} else {
		time = gameLocal.slowTimeGroup.time + delay;
	}

	// After the events due at the same time: equal times keep posting order.
	queueOrder_t& order = OrderOf(queue);
	if (order.start + order.num == MAX_EVENTS_POOL) {
		memmove(order.events, order.events + order.start, static_cast<size_t>(order.num) * sizeof(kuEvent*));
		order.start = 0;
	}
	kuEvent** first = order.events + order.start;
	kuEvent** end = first + order.num;
	kuEvent** pos = std::upper_bound(first, end, time, [](int t, const kuEvent* e) { return t < e->time; });
	if (pos == end) {
		eventNode.AddToEnd(*queue);
	} else {
		eventNode.InsertBefore((*pos)->eventNode);
	}
	memmove(pos + 1, pos, static_cast<size_t>(end - pos) * sizeof(kuEvent*));
	*pos = this;
	order.num++;
	AddToBucket();
}

namespace {

// Definitions of one name share its number and are one event: a restored event holds the first of them
// (FindEvent), whichever file's definition it was posted with.
bool SameEvent(const kuEventDef* a, const kuEventDef* b) {
	return a == b || a->GetEventNum() == b->GetEventNum();
}

}  // namespace

void kuEvent::CancelEvents(const kuClass* obj, const kuEventDef* evdef) {
	if (!initialized) {
		return;
	}
	// the queues keep their order whatever leaves them
	kuEvent* next;
	for (kuEvent* ev = BucketOf(obj).Next(); ev != nullptr; ev = next) {
		next = ev->objectNode.Next();
		if (ev->object == obj && (evdef == nullptr || SameEvent(ev->eventDef, evdef))) {
			ev->Free();
		}
	}
}

bool kuEvent::IsPosted(const kuClass* obj, const kuEventDef* evdef) {
	if (!initialized) {
		return false;
	}
	for (const kuEvent* ev = BucketOf(obj).Next(); ev != nullptr; ev = ev->objectNode.Next()) {
		if (ev->object == obj && SameEvent(ev->eventDef, evdef)) {
			return true;
		}
	}
	return false;
}

void kuEvent::ClearEventList() {
	EventQueue.Clear();
	FastEventQueue.Clear();
	for (kuLinkList<kuEvent>& bucket : ObjectEvents) {
		bucket.Clear();
	}
	normalOrder.start = normalOrder.num = 0;
	fastOrder.start = fastOrder.num = 0;
	// Only the events handed out since the last clear go back, each before the first untouched one, so that the
	// free list holds the pool in order again: a map's end touches a few of the pool's thousands, where every one
	// was freed and linked again at each.
	if (touchedEvents >= MAX_EVENTS_POOL) {
		FreeEvents.Clear();
		for (kuEvent& ev : EventPool) {
			ev.Free();
		}
	} else {
		kuLinkList<kuEvent>& firstUntouched = EventPool[touchedEvents].eventNode;
		for (int i = 0; i < touchedEvents; i++) {
			EventPool[i].Free();
			EventPool[i].eventNode.InsertBefore(firstUntouched);
		}
	}
	touchedEvents = 0;
}

int kuEvent::NumQueued() {
	return EventQueue.Num();
}

int kuEvent::NumFastQueued() {
	return FastEventQueue.Num();
}

// ---- servicing --------------------------------------------------------------------

namespace {

// Aligned copies of the block's vectors and traces for the handler: the block's
// slots sit at any byte offset.
struct argCopies_t {
	kuVec3 vectors[D_EVENT_MAXARGS];
	trace_s traces[D_EVENT_MAXARGS];
};

}  // namespace

void kuEvent::Service(kuLinkList<kuEvent>& queue, int currentTime, bool fast) {
	const char* service = fast ? "kuEvent::ServiceFastEvents" : "kuEvent::ServiceEvents";
	int num = 0;
	while (!queue.IsListEmpty()) {
		kuEvent* event = queue.Next();
		if (event->time > currentTime) {
			break;
		}
		if (!fast) {
			common->UpdateLevelLoadPacifier();
		}

		const kuEventDef* ev = event->eventDef;
		const char* format = ev->GetArgFormat();
		intptr_t args[D_EVENT_MAXARGS];
		argCopies_t copies;
		for (int i = 0; i < ev->GetNumArgs(); i++) {
			const unsigned char* slot = event->data + ev->GetArgOffset(i);
			switch (format[i]) {
				case D_EVENT_ENTITY:
				case D_EVENT_ENTITY_NULL:
					args[i] = reinterpret_cast<intptr_t>(gameLocal.EntityForSpawnId(GetValue<int32_t>(slot)));
					break;
				case D_EVENT_INTEGER:
				case D_EVENT_FLOAT:
					args[i] = static_cast<intptr_t>(GetValue<int32_t>(slot));
					break;
				case D_EVENT_STRING:
					args[i] = reinterpret_cast<intptr_t>(slot);
					break;
				case D_EVENT_VECTOR:
					copies.vectors[i].Set(GetValue<float>(slot), GetValue<float>(slot + 4), GetValue<float>(slot + 8));
					args[i] = reinterpret_cast<intptr_t>(&copies.vectors[i]);
					break;
				case D_EVENT_TRACE:
					if (slot[0] == 0) {
						args[i] = 0;
						break;
					} else {
						trace_s& trace = copies.traces[i];
						memcpy(&trace, slot + TRACE_SLOT_RECORD, sizeof(trace));
						if (trace.contact.material != nullptr) {
							// the name outlives the pointer: a saved game has only the name
							trace.contact.material = declManager->FindMaterial(
							    reinterpret_cast<const char*>(slot + TRACE_SLOT_MATERIAL_NAME), true);
						}
						args[i] = reinterpret_cast<intptr_t>(&trace);
					}
					break;
				default:
					gameLocal.Error("%s : Invalid arg format '%s' string for '%s' event.", service, format,
					                ev->GetName());
			}
		}

		// Out of the queue before the call, so that a handler that cancels
		// events or deletes the receiver cannot touch it; back to the pool
		// also when the handler raises.
		Unqueue(event);
		try {
			event->object->ProcessEventArgPtr(ev, args);
		} catch (...) {
			event->Free();
			throw;
		}
		event->Free();

		num++;
		if (num > MAX_EVENTSPERFRAME) {
			gameLocal.Error("Event overflow.  Possible infinite loop in script.");
		}
	}
}

void kuEvent::ServiceEvents() {
	Service(EventQueue, gameLocal.time, false);
}

void kuEvent::ServiceFastEvents() {
	Service(FastEventQueue, gameLocal.fastTimeGroup.time, true);
}

// ---- lifecycle --------------------------------------------------------------------

void kuEvent::Init() {
	gameLocal.Printf("Initializing event system\n");
	if (eventError) {
		gameLocal.Error("%s", eventErrorMsg);
	}
	if (initialized) {
		gameLocal.Printf("...already initialized\n");
		ClearEventList();
		return;
	}
	ClearEventList();
	eventDataAllocator.Init();
	gameLocal.Printf("...%i event definitions\n", kuEventDef::NumEventCommands());
	initialized = true;
}

void kuEvent::Shutdown() {
	gameLocal.Printf("Shutdown event system\n");
	if (!initialized) {
		gameLocal.Printf("...not started\n");
		return;
	}
	ClearEventList();
	eventDataAllocator.Shutdown();
	initialized = false;
}

// ---- save games ---------------------------------------------------------------

void kuEvent::SaveTrace(kuSaveGame* savefile, const trace_s& trace) {
	savefile->WriteFloat(trace.fraction);
	savefile->WriteVec3(trace.endPos);
	savefile->WriteMat3(trace.endAxis);
	savefile->WriteInt(static_cast<int>(trace.contact.type));
	savefile->WriteVec3(trace.contact.point);
	savefile->WriteVec3(trace.contact.normal);
	savefile->WriteFloat(trace.contact.dist);
	savefile->WriteInt(trace.contact.contents);
	savefile->WriteInt(trace.contact.material != nullptr ? 1 : 0);
	// the contact's entity, so that it is not entity 0 (the first player) after a load
	savefile->WriteInt(trace.contact.entityNum);
	savefile->WriteInt(trace.contact.modelFeature);
	savefile->WriteInt(trace.contact.trmFeature);
	savefile->WriteInt(trace.contact.clipModelId);
}

void kuEvent::RestoreTrace(kuRestoreGame* savefile, trace_s& trace) {
	int value;
	savefile->ReadFloat(trace.fraction);
	savefile->ReadVec3(trace.endPos);
	savefile->ReadMat3(trace.endAxis);
	savefile->ReadInt(value);
	trace.contact.type = static_cast<contactType_t>(value);
	savefile->ReadVec3(trace.contact.point);
	savefile->ReadVec3(trace.contact.normal);
	savefile->ReadFloat(trace.contact.dist);
	savefile->ReadInt(trace.contact.contents);
	savefile->ReadInt(value);
	// only a marker: the material is found again by the name stored beside the trace
	trace.contact.material = value != 0 ? reinterpret_cast<const kuMaterial*>(uintptr_t{1}) : nullptr;
	savefile->ReadInt(trace.contact.entityNum);
	savefile->ReadInt(trace.contact.modelFeature);
	savefile->ReadInt(trace.contact.trmFeature);
	savefile->ReadInt(trace.contact.clipModelId);
}

namespace {

void SaveEventHeader(kuSaveGame* savefile, const kuEventDef* def, int time, const kuTypeInfo* type,
                     const kuClass* object) {
	savefile->WriteInt(time);
	savefile->WriteString(def->GetName());
	savefile->WriteString(type->classname);
	savefile->WriteObject(object);
	savefile->WriteInt(static_cast<int>(def->GetArgSize()));
}

}  // namespace

void kuEvent::Save(kuSaveGame* savefile) {
	savefile->WriteInt(EventQueue.Num());
	for (kuEvent* event = EventQueue.Next(); event != nullptr; event = event->eventNode.Next()) {
		const kuEventDef* def = event->eventDef;
		SaveEventHeader(savefile, def, event->time, event->typeInfo, event->object);
		const char* format = def->GetArgFormat();
		for (int i = 0; i < def->GetNumArgs(); i++) {
			const unsigned char* slot = event->data + def->GetArgOffset(i);
			switch (format[i]) {
				case D_EVENT_ENTITY:
				case D_EVENT_ENTITY_NULL:
				case D_EVENT_INTEGER:
					savefile->WriteInt(GetValue<int32_t>(slot));
					break;
				case D_EVENT_FLOAT:
					savefile->WriteFloat(GetValue<float>(slot));
					break;
				case D_EVENT_STRING:
					savefile->WriteString(reinterpret_cast<const char*>(slot));
					break;
				case D_EVENT_VECTOR:
					savefile->WriteVec3(
					    kuVec3(GetValue<float>(slot), GetValue<float>(slot + 4), GetValue<float>(slot + 8)));
					break;
				case D_EVENT_TRACE: {
					savefile->WriteBool(slot[0] != 0);
					if (slot[0] != 0) {
						trace_s trace;
						memcpy(&trace, slot + TRACE_SLOT_RECORD, sizeof(trace));
						SaveTrace(savefile, trace);
						if (trace.contact.material != nullptr) {
							savefile->Write(slot + TRACE_SLOT_MATERIAL_NAME, MAX_EVENT_STRING);
						}
					}
					break;
				}
				default:
					break;
			}
		}
	}

	savefile->WriteInt(FastEventQueue.Num());
	for (kuEvent* event = FastEventQueue.Next(); event != nullptr; event = event->eventNode.Next()) {
		const kuEventDef* def = event->eventDef;
		SaveEventHeader(savefile, def, event->time, event->typeInfo, event->object);
		savefile->Write(event->data, static_cast<int>(def->GetArgSize()));
	}
}

void kuEvent::Restore(kuRestoreGame* savefile) {
	kuLinkList<kuEvent>* queues[2] = {&EventQueue, &FastEventQueue};
	kuStr name;
	kuStr classname;
	for (int q = 0; q < 2; q++) {
		const bool fast = q == 1;
		int num;
		savefile->ReadInt(num);
		for (int n = 0; n < num; n++) {
			if (FreeEvents.IsListEmpty()) {
				gameLocal.Error("kuEvent::Restore : No more free events");
			}
			kuEvent* event = TakeFree();
			// Linked only once complete: a failure part-way returns it to the pool.
			try {
				savefile->ReadInt(event->time);
				savefile->ReadString(name);
				event->eventDef = kuEventDef::FindEvent(name.c_str());
				if (event->eventDef == nullptr) {
					savefile->Error("kuEvent::Restore: unknown event '%s'", name.c_str());
				}
				savefile->ReadString(classname);
				event->typeInfo = kuClass::GetClass(classname.c_str());
				if (event->typeInfo == nullptr) {
					savefile->Error("kuEvent::Restore: unknown class '%s' on event '%s'", classname.c_str(),
					                name.c_str());
				}
				savefile->ReadObject(event->object);
				if (event->object == nullptr) {
					savefile->Error("kuEvent::Restore: no receiver for event '%s'", name.c_str());
				}
				int argsize;
				savefile->ReadInt(argsize);
				const kuEventDef* def = event->eventDef;
				if (static_cast<size_t>(argsize) != def->GetArgSize()) {
					if (fast) {
						savefile->Error(
						    "kuEvent::Restore: arg size (%d) doesn't match saved arg size(%d) on event '%s'",
						    static_cast<int>(def->GetArgSize()), argsize, def->GetName());
					}
					savefile->Error("kuEvent::Restore: arg size (%zd) doesn't match saved arg size(%zd) on event '%s'",
					                static_cast<ptrdiff_t>(def->GetArgSize()), static_cast<ptrdiff_t>(argsize),
					                def->GetName());
				}
				event->data = nullptr;
				if (argsize > 0) {
					event->data = eventDataAllocator.Alloc(argsize);
					if (event->data == nullptr) {
						savefile->Error("kuEvent::Restore: out of memory");
					}
					memset(event->data, 0, static_cast<size_t>(argsize));
					RestoreArgs(savefile, event, fast);
				}
			} catch (...) {
				event->Free();
				throw;
			}
			event->eventNode.SetOwner(event);
			event->eventNode.AddToEnd(*queues[q]);
			queueOrder_t& order = OrderOf(queues[q]);
			if (order.start + order.num == MAX_EVENTS_POOL) {
				memmove(order.events, order.events + order.start, static_cast<size_t>(order.num) * sizeof(kuEvent*));
				order.start = 0;
			}
			order.events[order.start + order.num] = event;
			order.num++;
			event->AddToBucket();
		}
	}
}

void kuEvent::RestoreArgs(kuRestoreGame* savefile, kuEvent* event, bool fast) {
	const kuEventDef* def = event->eventDef;
	const char* format = def->GetArgFormat();
	if (fast) {
		savefile->Read(event->data, static_cast<int>(def->GetArgSize()));
	}
	for (int i = 0; i < def->GetNumArgs(); i++) {
		unsigned char* slot = event->data + def->GetArgOffset(i);
		switch (format[i]) {
			case D_EVENT_ENTITY:
			case D_EVENT_ENTITY_NULL:
			case D_EVENT_INTEGER:
				if (!fast) {
					int value;
					savefile->ReadInt(value);
					PutValue(slot, static_cast<int32_t>(value));
				}
				break;
			case D_EVENT_FLOAT:
				if (!fast) {
					float value;
					savefile->ReadFloat(value);
					PutValue(slot, value);
				}
				break;
			case D_EVENT_STRING:
				if (!fast) {
					kuStr text;
					savefile->ReadString(text);
					kuStr::Copynz(reinterpret_cast<char*>(slot), text.c_str(), MAX_EVENT_STRING);
				}
				// a raw block may hold no terminator
				slot[MAX_EVENT_STRING - 1] = 0;
				break;
			case D_EVENT_VECTOR:
				if (!fast) {
					kuVec3 value;
					savefile->ReadVec3(value);
					PutValue(slot, value.x);
					PutValue(slot + 4, value.y);
					PutValue(slot + 8, value.z);
				}
				break;
			case D_EVENT_TRACE:
				if (!fast) {
					bool present;
					savefile->ReadBool(present);
					if (present) {
						trace_s trace;
						memset(&trace, 0, sizeof(trace));
						RestoreTrace(savefile, trace);
						const kuMaterial* marker = trace.contact.material;
						trace.contact.material = nullptr;
						PutTrace(slot, trace);
						if (marker != nullptr) {
							PutValue(slot + TRACE_SLOT_RECORD + offsetof(trace_s, contact) +
							             offsetof(contactInfo_t, material),
							         marker);
							savefile->Read(slot + TRACE_SLOT_MATERIAL_NAME, MAX_EVENT_STRING);
						}
					}
				}
				slot[TRACE_SLOT_SIZE - 1] = 0;
				break;
			default:
				break;
		}
	}
}
