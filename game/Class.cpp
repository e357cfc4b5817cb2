/*
 * Keeps the registry of game classes, counts the memory of their objects and brings events to
 * their handlers. Type records link themselves into a name-sorted list as they are constructed;
 * kuClass::Init then turns that list into the class tree, the event maps and the type numbers, and
 * dispatch finds no handlers until it has run. An event is either run at once through
 * ProcessEventArgs or handed to kuEvent by PostEventArgs. ProcessEventArgPtr takes the handler
 * from the receiver's map and calls it through a function chosen by the event's dispatch key.
 */
#include "game/Class.h"

#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/script/Script_Thread.h"
#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"

namespace {

const memTag_t TAG_GAME = static_cast<memTag_t>(103);
const memTag_t TAG_EVENT_CALLBACKS = static_cast<memTag_t>(92);

// Game objects keep their block's size in front of them; 16 bytes keep the
// object on the heap's 16-byte boundary.
const size_t OBJECT_HEADER_SIZE = 16;

// Set by constant initialisation, so it is already null when the first record's constructor runs,
// whatever the order of the source files.
kuTypeInfo* typelist = nullptr;
// Stands above the classes without a superType. It has no owner record itself, so the numbering
// starts at its successor.
kuHierarchy<kuTypeInfo> classHierarchy;
int eventCallbackMemory = 0;

}  // namespace

// Both are built here, "<immediateremove>" first.
const kuEventDef EV_Remove("<immediateremove>", nullptr);
const kuEventDef EV_SafeRemove("remove", nullptr);

// The superclass is kept as the text "NULL", because # does not expand its argument. GetClass
// finds no such class, which leaves superType null and makes this record the root.
ABSTRACT_DECLARATION(NULL, kuClass)
EVENT(EV_Remove, kuClass::Event_Remove)
EVENT(EV_SafeRemove, kuClass::Event_SafeRemove)
END_CLASS

bool kuClass::initialized = false;
// In name order, for the binary search in GetClass.
kuList<kuTypeInfo*, static_cast<memTag_t>(103)> kuClass::types;
// The same records, indexed by typeNum.
kuList<kuTypeInfo*, static_cast<memTag_t>(103)> kuClass::typenums;
int kuClass::typeNumBits = 0;
// Includes the headers: an object of 40 bytes adds 56.
int kuClass::memused = 0;
int kuClass::numobjects = 0;

// Declared noreturn, so the abstract factories have no return statement; this relies on Error not
// coming back.
void kuAbstractClassError(const char* classname) {
	gameLocal.Error("Cannot instanciate abstract class %s.", classname);
}

// ---- type records -----------------------------------------------------------

kuTypeInfo::kuTypeInfo(const char* classname, const char* superclass, kuEventFunc<kuClass>* eventCallbacks,
                       kuClass* (*CreateInstance)(), void (kuClass::*Spawn)(),
                       void (kuClass::*Save)(kuSaveGame* savefile) const,
                       void (kuClass::*Restore)(kuRestoreGame* savefile))
    : classname(classname),
      superclass(superclass),
      CreateInstance(CreateInstance),
      Spawn(Spawn),
      Save(Save),
      Restore(Restore),
      eventCallbacks(eventCallbacks),
      eventMap(nullptr),
      superType(kuClass::GetClass(superclass)),
      next(nullptr),
      ownsEventMap(false),
      typeNum(0),
      lastDescendant(0) {
	// Subclasses constructed before this record find their superclass now.
	for (kuTypeInfo* type = typelist; type != nullptr; type = type->next) {
		// Covers a subclass whose own lookup in its constructor came too early and found nothing.
		// kuClass is passed over so that the root never gets a parent.
		if (type->superType == nullptr && kuStr::Cmp(type->superclass, classname) == 0 &&
		    kuStr::Cmp(type->classname, "kuClass") != 0) {
			type->superType = this;
		}
	}

	// Name order; an equal name goes after the records already there.
	kuTypeInfo** insert = &typelist;
	// insert is the address of the link to rewrite, so an empty list and a place before the head
	// need no special case. The order must come from the same comparison that GetClass searches
	// with.
	while (*insert != nullptr && kuStr::Cmp((*insert)->classname, classname) <= 0) {
		insert = &(*insert)->next;
	}
	next = *insert;
	*insert = this;
}

kuTypeInfo::~kuTypeInfo() {
	Shutdown();
	hierarchyNode.RemoveFromHierarchy();
	// Out of the registration list too, so that no walk meets a destroyed
	// record; its subclasses lose their link to it.
	for (kuTypeInfo** link = &typelist; *link != nullptr; link = &(*link)->next) {
		if (*link == this) {
			*link = next;
			break;
		}
	}
	for (kuTypeInfo* type = typelist; type != nullptr; type = type->next) {
		if (type->superType == this) {
			type->superType = nullptr;
		}
	}
}

// Links the record into the tree and gives it an event map. The superclass goes first, by
// recursion, because its node and its map are both needed here; a map that is already set marks
// the record as done.
void kuTypeInfo::Init() {
	if (eventMap != nullptr) {
		return;
	}
	if (superType != nullptr && superType->eventMap == nullptr) {
		superType->Init();
	}

	hierarchyNode.ParentTo(superType != nullptr ? superType->hierarchyNode : classHierarchy);
	hierarchyNode.SetOwner(this);
	// For now lastDescendant is only a count of the classes below; kuClass::Init turns it into a
	// type number.
	for (kuTypeInfo* c = superType; c != nullptr; c = c->superType) {
		c->lastDescendant++;
	}

	// A table that holds just its end row adds nothing, so the map is shared. ownsEventMap stays
	// false here, which keeps Shutdown from freeing one map twice.
	if (superType != nullptr && (eventCallbacks == nullptr || eventCallbacks[0].event == nullptr)) {
		eventMap = superType->eventMap;
		return;
	}

	ownsEventMap = true;
	// The map is sized by the events known at this moment, so event definitions have to be in
	// place before Init.
	const int num = kuEventDef::NumEventCommands();
	// A map for no event numbers still marks the record as initialised.
	const size_t mapBytes = sizeof(eventCallback_t) * static_cast<size_t>(num > 0 ? num : 1);
	eventMap = static_cast<eventCallback_t*>(Mem_Alloc16(mapBytes, TAG_EVENT_CALLBACKS));
	// Marks the events already claimed. A null in the map cannot serve for that: a subclass row
	// with a null function must still hide the superclass's handler.
	bool* set = static_cast<bool*>(Mem_Alloc16(static_cast<size_t>(num > 0 ? num : 1), TAG_EVENT_CALLBACKS));
	if (eventMap == nullptr || set == nullptr) {
		Mem_Free16(eventMap);
		Mem_Free16(set);
		// Cleared before the failure is reported, so the record reads as not initialised instead
		// of pointing at a freed block.
		eventMap = nullptr;
		ownsEventMap = false;
		Mem_OutOfMemory("kuTypeInfo::Init", mapBytes);
	}
	for (int i = 0; i < num; i++) {
		eventMap[i] = nullptr;
		set[i] = false;
	}
	eventCallbackMemory += num * static_cast<int>(sizeof(eventCallback_t));

	// The first row met wins: the most derived class's, and within a table the earlier one.
	for (kuTypeInfo* c = this; c != nullptr; c = c->superType) {
		if (c->eventCallbacks == nullptr) {
			continue;
		}
		for (const kuEventFunc<kuClass>* row = c->eventCallbacks; row->event != nullptr; row++) {
			const int ev = row->event->GetEventNum();
			if (ev >= 0 && ev < num && !set[ev]) {
				set[ev] = true;
				eventMap[ev] = row->function;
			}
		}
	}
	Mem_Free16(set);
}

// The map pointer is cleared in sharing records too, since the owner's block goes away.
// lastDescendant must return to zero because Init only ever increments it.
void kuTypeInfo::Shutdown() {
	if (ownsEventMap) {
		Mem_Free16(eventMap);
	}
	eventMap = nullptr;
	typeNum = 0;
	lastDescendant = 0;
}

// ---- the registry -------------------------------------------------------------

void kuClass::Init() {
	gameLocal.Printf("Initializing class hierarchy\n");
	if (initialized) {
		gameLocal.Printf("...already initialized\n");
		return;
	}

	int num = 0;
	for (kuTypeInfo* c = typelist; c != nullptr; c = c->next) {
		if (c->eventMap == nullptr) {
			c->Init();
		}
		// Counted outside the test, since a superclass may have been initialised earlier through
		// one of its subclasses.
		num++;
	}

	// Pre-order numbers: a class's descendants follow it.
	int k = 0;
	for (kuTypeInfo* c = classHierarchy.GetNext(); c != nullptr; c = c->hierarchyNode.GetNext()) {
		c->typeNum = k;
		// Turns the count into the last number of the subtree. A class numbered 5 with three
		// descendants goes from 3 to 8, and IsType then accepts the numbers 5 to 8.
		c->lastDescendant += k;
		k++;
	}

	// The bit length of the class count, not of the highest number: 8 classes give 4.
	typeNumBits = 0;
	for (int n = num; n > 0; n >>= 1) {
		typeNumBits++;
	}

	types.SetGranularity(1);
	types.SetNum(num);
	typenums.SetGranularity(1);
	typenums.SetNum(num);
	int i = 0;
	for (kuTypeInfo* c = typelist; c != nullptr; c = c->next, i++) {
		types[i] = c;
		typenums[c->typeNum] = c;
	}

	// Set last, because the lookups turn from the list to the arrays as soon as it is true.
	initialized = true;
	gameLocal.Printf("...%i classes, %i bytes for event callbacks\n", types.Num(), eventCallbackMemory);
}

// The records stay in the list, so lookups by name still work afterwards by walking it, and Init
// can run again.
void kuClass::Shutdown() {
	for (kuTypeInfo* c = typelist; c != nullptr; c = c->next) {
		c->Shutdown();
	}
	types.Clear();
	typenums.Clear();
	initialized = false;
}

// The walk serves the type record constructors, which look up their superclass before Init has
// built the sorted array. An unknown name gives null either way.
kuTypeInfo* kuClass::GetClass(const char* name) {
	if (!initialized) {
		for (kuTypeInfo* c = typelist; c != nullptr; c = c->next) {
			if (kuStr::Cmp(c->classname, name) == 0) {
				return c;
			}
		}
		return nullptr;
	}
	int min = 0;
	int max = types.Num() - 1;
	while (min <= max) {
		const int mid = (min + max) / 2;
		kuTypeInfo* c = types[mid];
		const int order = kuStr::Cmp(c->classname, name);
		if (order == 0) {
			return c;
		}
		if (order > 0) {
			max = mid - 1;
		} else {
			min = mid + 1;
		}
	}
	return nullptr;
}

kuTypeInfo* kuClass::GetType(int typeNum) {
	if (!initialized) {
		for (kuTypeInfo* c = typelist; c != nullptr; c = c->next) {
			if (c->typeNum == typeNum) {
				return c;
			}
		}
		return nullptr;
	}
	// Both arrays have the same length, so the count of types bounds typenums as well.
	if (typeNum >= 0 && typeNum < types.Num()) {
		return typenums[typeNum];
	}
	return nullptr;
}

// Gives null for an unknown name or when the class's factory runs out of memory; an abstract class
// raises a game error instead. The object is not spawned yet: that is left to CallSpawn.
kuClass* kuClass::CreateInstance(const char* name) {
	const kuTypeInfo* type = GetClass(name);
	if (type == nullptr) {
		return nullptr;
	}
	return type->CreateInstance();
}

void kuClass::DisplayInfo_f(const kuCmdArgs& args) {
	gameLocal.Printf("Class memory status: %i bytes allocated in %i objects\n", memused, numobjects);
}

void kuClass::ListClasses_f(const kuCmdArgs& args) {
	gameLocal.Printf("%-24s %-24s %-6s %-6s\n", "Classname", "Superclass", "Type", "Subclasses");
	gameLocal.Printf("----------------------------------------------------------------------\n");
	for (int i = 0; i < types.Num(); i++) {
		const kuTypeInfo* type = types[i];
		// The last column counts descendants at every depth, not just the direct subclasses.
		gameLocal.Printf("%-24s %-24s %6d %6d\n", type->classname, type->superclass, type->typeNum,
		                 type->lastDescendant - type->typeNum);
	}
	gameLocal.Printf("...%d classes", types.Num());
}

// ---- objects ------------------------------------------------------------------

void* kuClass::operator new(size_t s) {
	// Keeps the total within the 32-bit size stored in the header, and keeps the addition below
	// from wrapping.
	if (s > static_cast<size_t>(INT32_MAX) - OBJECT_HEADER_SIZE) {
		throw kuAllocError(s);
	}
	const size_t total = s + OBJECT_HEADER_SIZE;
	unsigned char* block = static_cast<unsigned char*>(Mem_Alloc16(total, TAG_GAME));
	if (block == nullptr) {
		throw kuAllocError(s);
	}
	const int32_t size = static_cast<int32_t>(total);
	memcpy(block, &size, sizeof(size));
	memused += size;
	numobjects++;
	return block + OBJECT_HEADER_SIZE;
}

// Takes back exactly what operator new counted, by reading the size in front of the object. The
// virtual destructor ensures that deleting through a base pointer passes the address of the whole
// object.
void kuClass::operator delete(void* ptr) {
	if (ptr == nullptr) {
		return;
	}
	unsigned char* block = static_cast<unsigned char*>(ptr) - OBJECT_HEADER_SIZE;
	int32_t size;
	memcpy(&size, block, sizeof(size));
	memused -= size;
	numobjects--;
	Mem_Free16(block);
}

kuClass::~kuClass() {
	// Without this, the queue could later deliver an event to a destroyed object.
	kuEvent::CancelEvents(this);
}

const char* kuClass::GetClassname() const {
	return GetType()->classname;
}

const char* kuClass::GetSuperclass() const {
	return GetType()->superclass;
}

// Runs the Spawn functions from the root down, each once. A class that declares no Spawn has its
// superclass's function in its record, so comparing with the function returned from one level up
// shows that there is nothing new to call.
eventCallback_t kuClass::CallSpawnFunc(kuTypeInfo* cls) {
	if (cls->superType != nullptr) {
		const eventCallback_t func = CallSpawnFunc(cls->superType);
		if (func == cls->Spawn) {
			// inherited unchanged: it has run already
			return func;
		}
	}
	(this->*cls->Spawn)();
	return cls->Spawn;
}

void kuClass::CallSpawn() {
	CallSpawnFunc(GetType());
}

void kuClass::CancelEvents(const kuEventDef* ev) {
	kuEvent::CancelEvents(this, ev);
}

void kuClass::Event_Remove() {
	delete this;
}

// Puts the deletion off through the queue, so the object outlives the handler or caller that asked
// for its removal.
void kuClass::Event_SafeRemove() {
	PostEventMS(&EV_Remove, 0);
}

// ---- posting ------------------------------------------------------------------

int kuClass::SecToMs(float seconds) {
	// delays come from maps and scripts: what a millisecond count cannot hold is clamped, not undefined
	const double ms = static_cast<double>(seconds * kuMath::M_SEC2MS);
	// Only a NaN differs from itself; it becomes no delay.
	if (!(ms == ms)) {
		return 0;
	}
	// A product of 3e9, for example, becomes 2147483647; converting it directly to int would be
	// undefined.
	if (ms >= 2147483647.0) {
		return 2147483647;
	}
	if (ms <= -2147483648.0) {
		// Written as a difference because 2147483648 does not fit an int literal.
		return -2147483647 - 1;
	}
	return static_cast<int>(ms);
}

bool kuClass::PostEventArgs(const kuEventDef* ev, int time, int numargs, ...) {
	if (!kuEvent::initialized) {
		return false;
	}
	const kuTypeInfo* c = GetType();
	if (!c->RespondsTo(*ev)) {
		// never queue what the class cannot handle
		return false;
	}

	bool replicated = true;
	// The type test must come first: the cast to kuEntity is valid only for entities.
	if (c->IsType(kuEntity::Type) && static_cast<kuEntity*>(this)->flags.skipReplication) {
		replicated = false;
	}
	// On a client, events are still queued locally during startup, for script threads and for
	// entities that skip replication.
	if (common->IsClient() && replicated && gameLocal.GameState() != GAMESTATE_STARTUP && !c->IsType(kuThread::Type)) {
		// the host's copy of the object gets the event; the client drops it
		return true;
	}

	va_list args;
	va_start(args, numargs);
	kuEvent* event;
	// va_end has to run on the failing path too, before the exception goes on to the caller.
	try {
		event = kuEvent::Alloc(ev, numargs, args);
	} catch (...) {
		va_end(args);
		throw;
	}
	va_end(args);
	event->Schedule(this, c, time);
	return true;
}

bool kuClass::ProcessEventArgs(const kuEventDef* ev, int numargs, ...) {
	if (!RespondsTo(*ev)) {
		return false;
	}
	// Lives on this call's stack, so a handler that processes further events does not disturb
	// these arguments.
	intptr_t data[D_EVENT_MAXARGS];
	va_list args;
	va_start(args, numargs);
	try {
		kuEvent::CopyArgs(ev, numargs, args, data);
	} catch (...) {
		va_end(args);
		throw;
	}
	va_end(args);
	ProcessEventArgPtr(ev, data);
	return true;
}

// ---- dispatch -----------------------------------------------------------------

namespace {

// Parameter i of a call shape with float mask M.
template <unsigned M, size_t I>
using argWord_t = std::conditional_t<((M >> I) & 1) != 0, float, intptr_t>;

// The mask decides at compile time how a word is read. A float is rebuilt from the low 32 bits
// without conversion: the word 0x3F800000 gives 1.0.
template <unsigned M, size_t I>
argWord_t<M, I> ArgWord(const intptr_t* data) {
	if constexpr (((M >> I) & 1) != 0) {
		const uint32_t bits = static_cast<uint32_t>(data[I]);
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	} else {
		return data[I];
	}
}

// Calls a handler stored in the table's form with its real shape: N words,
// floats where M has a bit. Integer parameters take the low half of a word.
template <unsigned M, size_t... I>
void CallShape(kuClass* object, eventCallback_t callback, [[maybe_unused]] const intptr_t* data,
               std::index_sequence<I...>) {
	typedef void (kuClass::*shape_t)(argWord_t<M, I>...);
	shape_t handler;
	static_assert(sizeof(handler) == sizeof(callback), "member function pointers of one size");
	memcpy(&handler, &callback, sizeof(handler));
	(object->*handler)(ArgWord<M, I>(data)...);
}

typedef void (*callShape_t)(kuClass* object, eventCallback_t callback, const intptr_t* data);

// Fixes count and mask, so that each shape has one plain function whose address can stand in a
// table.
template <size_t N, unsigned M>
void CallShapeN(kuClass* object, eventCallback_t callback, const intptr_t* data) {
	CallShape<M>(object, callback, data, std::make_index_sequence<N>());
}

// The position in the array is the float mask itself, so choosing a shape needs no search.
template <size_t N, size_t... M>
constexpr std::array<callShape_t, sizeof...(M)> ShapesOf(std::index_sequence<M...>) {
	return {{&CallShapeN<N, static_cast<unsigned>(M)>...}};
}

// Every float mask of every argument count: 1 + 2 + ... + 256 = 511 shapes.
constexpr auto shapes0 = ShapesOf<0>(std::make_index_sequence<1>());
constexpr auto shapes1 = ShapesOf<1>(std::make_index_sequence<2>());
// Bit 0 belongs to the first argument: entry 2, binary 10, passes an integer word and then a
// float.
constexpr auto shapes2 = ShapesOf<2>(std::make_index_sequence<4>());
constexpr auto shapes3 = ShapesOf<3>(std::make_index_sequence<8>());
constexpr auto shapes4 = ShapesOf<4>(std::make_index_sequence<16>());
constexpr auto shapes5 = ShapesOf<5>(std::make_index_sequence<32>());
constexpr auto shapes6 = ShapesOf<6>(std::make_index_sequence<64>());
constexpr auto shapes7 = ShapesOf<7>(std::make_index_sequence<128>());
constexpr auto shapes8 = ShapesOf<8>(std::make_index_sequence<256>());
constexpr const callShape_t* shapesByCount[D_EVENT_MAXARGS + 1] = {shapes0.data(), shapes1.data(), shapes2.data(),
                                                                   shapes3.data(), shapes4.data(), shapes5.data(),
                                                                   shapes6.data(), shapes7.data(), shapes8.data()};

// The shape of a dispatch key, or null for a key that is none of the 511.
callShape_t ShapeForKey(unsigned int key) {
	// A key has a marker bit at position 8 plus the argument count, with the float mask below it.
	// The bounds keep the count between 0 and D_EVENT_MAXARGS and never pass zero to
	// __builtin_clz. Key 0x402 has its top bit at 10, so it means two arguments with mask 2.
	if (key < 0x100 || key >= (1u << (D_EVENT_MAXARGS + 9))) {
		return nullptr;
	}
	const int numArgs = 31 - __builtin_clz(key) - 8;
	const unsigned int mask = key & 0xffu;
	// Refuses stray bits between mask and marker, as in 0x500, and mask bits for arguments that do
	// not exist, as in 0x104, which has none. The table index below relies on both tests.
	if ((key & ~(1u << (numArgs + 8))) != mask || mask >= (1u << numArgs)) {
		return nullptr;
	}
	return shapesByCount[numArgs][mask];
}

}  // namespace

bool kuClass::ProcessEventArgPtr(const kuEventDef* ev, intptr_t* data) {
	const kuTypeInfo* c = GetType();
	if (c->eventMap == nullptr) {
		// the registry is not started: no handlers, and no type numbers to tell entities by
		return false;
	}
	const bool isEntity = c->IsType(kuEntity::Type);

	// The entity's clock for the handler; the one before is back afterwards, also when the handler raises.
	std::optional<SetTimeState> timeState;
	// Only entities have a time group; for other receivers the clock is left as it is.
	if (isEntity) {
		timeState.emplace(static_cast<kuEntity*>(this)->timeGroup);
	}

	if (g_debugTriggers.GetBool() && ev->GetEventNum() == EV_Activate.GetEventNum() && isEntity) {
		const kuEntity* activator = reinterpret_cast<const kuEntity*>(data[0]);
		gameLocal.Printf("%d: '%s' activated by '%s'\n", gameLocal.frameNumber, static_cast<kuEntity*>(this)->GetName(),
		                 activator != nullptr ? activator->GetName() : "NULL");
	}

	const eventCallback_t callback = c->eventMap[ev->GetEventNum()];
	if (callback == nullptr) {
		return false;
	}
	const callShape_t shape = ShapeForKey(ev->GetDispatchKey());
	if (shape == nullptr) {
		// Still returns true: the class does have a handler, but the event's key gives no way to
		// call it.
		gameLocal.Warning("Invalid formatspec on event '%s'", ev->GetName());
		return true;
	}
	// The receiver may be gone after this call: nothing touches it afterwards.
	shape(this, callback, data);
	return true;
}
