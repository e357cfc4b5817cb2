// Entity network events: the pooled queues and their delivery on host and
// client, and the host's saved copies for late joiners.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "kulib/BitMsg.h"
#include "kulib/Heap.h"

// ---- the queue and its pool -------------------------------------------------------

void kuEventQueue::Init() {
	start = nullptr;
	end = nullptr;
}

entityNetEvent_s* kuEventQueue::Alloc() {
	if (freeList == nullptr) {
		block_t* block = static_cast<block_t*>(Mem_Alloc16(sizeof(block_t), TAG_NETWORKING));
		block->next = blocks;
		blocks = block;
		for (int i = BLOCK_EVENTS - 1; i >= 0; i--) {
			block->events[i].nextEvent = freeList;
			freeList = &block->events[i];
		}
		numAllocated += BLOCK_EVENTS;
	}
	entityNetEvent_s* event = freeList;
	freeList = event->nextEvent;
	event->nextEvent = nullptr;
	event->prevEvent = nullptr;
	numInUse++;
	return event;
}

void kuEventQueue::Free(entityNetEvent_s* event) {
	if (event == nullptr) {
		return;
	}
	event->prevEvent = nullptr;
	event->nextEvent = freeList;
	freeList = event;
	numInUse--;
}

void kuEventQueue::Enqueue(entityNetEvent_s* event, outOfOrderBehaviour_t behaviour) {
	if (behaviour == ORDER_DROP_LATER) {
		while (end != nullptr && end->eventTime > event->eventTime) {
			entityNetEvent_s* later = RemoveLast();
			gameLocal.DPrintf(
			    "WARNING: new event with id %d ( time %d ) caused removal of event with id %d ( time %d ), game time = "
			    "%d.\n",
			    event->eventId, event->eventTime, later->eventId, later->eventTime, gameLocal.time);
			Free(later);
		}
	}
	event->nextEvent = nullptr;
	event->prevEvent = end;
	if (end != nullptr) {
		end->nextEvent = event;
	} else {
		start = event;
	}
	end = event;
}

entityNetEvent_s* kuEventQueue::Dequeue() {
	entityNetEvent_s* event = start;
	if (event == nullptr) {
		return nullptr;
	}
	start = event->nextEvent;
	if (start != nullptr) {
		start->prevEvent = nullptr;
	} else {
		end = nullptr;
	}
	event->nextEvent = nullptr;
	event->prevEvent = nullptr;
	return event;
}

entityNetEvent_s* kuEventQueue::RemoveLast() {
	entityNetEvent_s* event = end;
	if (event == nullptr) {
		return nullptr;
	}
	end = event->prevEvent;
	if (end != nullptr) {
		end->nextEvent = nullptr;
	} else {
		start = nullptr;
	}
	event->nextEvent = nullptr;
	event->prevEvent = nullptr;
	return event;
}

void kuEventQueue::Shutdown() {
	while (blocks != nullptr) {
		block_t* next = blocks->next;
		Mem_Free16(blocks);
		blocks = next;
	}
	start = end = freeList = nullptr;
	numAllocated = 0;
	numInUse = 0;
}

// ---- the game's queues ---------------------------------------------------------------

void kuGameLocal::SaveEntityNetworkEvent(const kuEntity* ent, int eventId, const kuBitMsg* msg) {
	const int size = msg != nullptr ? msg->GetSize() : 0;
	// a longer block would run past the event's bytes
	if (size > MAX_EVENT_PARAM_SIZE) {
		Warning("kuGameLocal::SaveEntityNetworkEvent: event %d for '%s' carries %d bytes, more than %d", eventId,
		        ent->GetName(), size, MAX_EVENT_PARAM_SIZE);
		return;
	}
	entityNetEvent_s* event = savedNetEvents.Alloc();
	event->entityHandle = GetSpawnId(ent);
	event->eventId = eventId;
	event->eventTime = time;
	event->paramSize = size;
	if (size > 0) {
		memcpy(event->params, msg->GetReadData(), size);
	}
	savedNetEvents.Enqueue(event, kuEventQueue::ORDER_AS_RECEIVED);
}

void kuGameLocal::NetworkEventWarning(const entityNetEvent_s* event, const char* fmt, ...) {
	char text[1024];
	int length = snprintf(text, sizeof(text), "event %d for entity %d %d: ", event->eventId,
	                      event->entityHandle & (MAX_GENTITIES - 1), event->entityHandle >> GENTITYNUM_BITS);
	va_list argptr;
	va_start(argptr, fmt);
	length += vsnprintf(text + length, sizeof(text) - length, fmt, argptr);
	va_end(argptr);
	if (length > static_cast<int>(sizeof(text)) - 2) {
		length = static_cast<int>(sizeof(text)) - 2;
	}
	text[length] = '\n';
	text[length + 1] = '\0';
	common->DWarning("%s", text);
}

namespace {

// Delivers every event due by `now`; a handle that no longer names its entity is reported unless
// `silentWhenReused` and the slot holds another spawn.
template <typename Deliver>
void ProcessQueue(kuEventQueue& queue, int now, bool silentWhenReused, Deliver deliver) {
	while (queue.Start() != nullptr && queue.Start()->eventTime <= now) {
		entityNetEvent_s* event = queue.Start();
		kuEntity* ent = event->entityHandle != 0 ? gameLocal.EntityForSpawnId(event->entityHandle) : nullptr;
		if (ent != nullptr) {
			kuBitMsg msg;
			const int size = event->paramSize < MAX_EVENT_PARAM_SIZE ? event->paramSize : MAX_EVENT_PARAM_SIZE;
			msg.InitRead(event->params, size < 0 ? 0 : size);
			if (!deliver(*ent, *event, msg)) {
				gameLocal.NetworkEventWarning(event, "unknown event");
			}
		} else if (!silentWhenReused || gameLocal.entities[event->entityHandle & (MAX_GENTITIES - 1)] == nullptr) {
			gameLocal.NetworkEventWarning(event, "Entity does not exist any longer, or has not been spawned yet.");
		}
		queue.Free(queue.Dequeue());
	}
}

}  // namespace

void kuGameLocal::ServerProcessEntityNetworkEventQueue() {
	ProcessQueue(netEventQueue, time, false, [](kuEntity& ent, const entityNetEvent_s& ev, const kuBitMsg& msg) {
		return ent.ServerReceiveEvent(ev.eventId, ev.eventTime, msg);
	});
}

void kuGameLocal::ClientProcessEntityNetworkEventQueue() {
	ProcessQueue(netEventQueue, serverGameTime[1], true,
	             [](kuEntity& ent, const entityNetEvent_s& ev, const kuBitMsg& msg) {
		             return ent.ClientReceiveEvent(ev.eventId, ev.eventTime, msg);
	             });
}
