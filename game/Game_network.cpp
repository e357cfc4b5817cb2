// Network play, game side: entity network events (the pooled queues, their
// delivery on host and client, the host's saved copies for late joiners), the
// per-map network state, players bound to lobby users, snapshots written on
// the host and mirrored on clients, the client tick with its prediction keys,
// and the game reliable messages both ways. Every byte read here comes from
// another peer.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/Heap.h"
#include "kulib/geometry/JointTransform.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Session.h"
#include "sys/session/SnapShot.h"

// ---- the queue and its pool -------------------------------------------------------

void kuEventQueue::Init() {
	// Empties the list only. The pool's blocks, free list and counters are left as they are, so
	// blocks from an earlier map can serve again until Shutdown releases them.
	start = nullptr;
	end = nullptr;
}

// Takes the head of the free list and grows the pool by a whole block when that list is empty.
// Only the links are cleared: the handle, time and parameter bytes still hold whatever the slot
// last carried, so the caller must fill in each field before queuing the event.
entityNetEvent_s* kuEventQueue::Alloc() {
	if (freeList == nullptr) {
		block_t* block = static_cast<block_t*>(Mem_Alloc16(sizeof(block_t), TAG_NETWORKING));
		if (block == nullptr) {
			Mem_OutOfMemory("entity network events", sizeof(block_t));
		}
		block->next = blocks;
		blocks = block;
		// Counting down pushes events[0] last, so it ends up at the head and the block is handed
		// out in index order. The list was empty on entry, so the last event of the block gets a
		// null nextEvent and ends the chain.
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

// The event must already be unlinked: its nextEvent is reused for the free list, so freeing one
// that is still queued would lead the queue into the pool. Null is accepted and leaves the count
// alone.
void kuEventQueue::Free(entityNetEvent_s* event) {
	if (event == nullptr) {
		return;
	}
	event->prevEvent = nullptr;
	event->nextEvent = freeList;
	freeList = event;
	numInUse--;
}

// Appends at the tail and never inserts in the middle. With ORDER_DROP_LATER, events timed after
// the new one are discarded first: with 100, 120 and 130 queued, an event at 110 removes 130, then
// 120, and lands behind 100. Equal times are kept. A queue filled only this way stays sorted by
// time, which matters because ProcessQueue stops at the first event that is not yet due.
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

// Unlinks the head and hands it to the caller, who has to give it back with Free. When the last
// event leaves, end must be cleared as well, or the next Enqueue would link onto an event that is
// already back in the pool.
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

// Releases the memory behind every event, queued or free, so no event pointer may be kept past
// this call. The link to the next block is read before the block is freed. Everything ends at null
// or zero, so a later Alloc simply starts a new pool.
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
	// The handle packs two numbers: the low GENTITYNUM_BITS bits are the entity number and the
	// bits above them the spawn id, so the prefix prints both parts.
	int length = snprintf(text, sizeof(text), "event %d for entity %d %d: ", event->eventId,
	                      event->entityHandle & (MAX_GENTITIES - 1), event->entityHandle >> GENTITYNUM_BITS);
	va_list argptr;
	va_start(argptr, fmt);
	length += vsnprintf(text + length, sizeof(text) - length, fmt, argptr);
	va_end(argptr);
	// vsnprintf returns the length the whole text would have had, which can exceed the buffer.
	// Capping at 1022 leaves index 1022 for the newline and 1023 for the terminator; an uncapped
	// length would write past the array.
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
	// Only the head is examined, so an event that is not yet due holds back everything queued
	// behind it, even events with earlier times. Each event that is due leaves the queue whether
	// it was delivered, refused or had no entity; nothing is retried.
	while (queue.Start() != nullptr && queue.Start()->eventTime <= now) {
		entityNetEvent_s* event = queue.Start();
		kuEntity* ent = event->entityHandle != 0 ? gameLocal.EntityForSpawnId(event->entityHandle) : nullptr;
		if (ent != nullptr) {
			kuBitMsg msg;
			const int size = event->paramSize < MAX_EVENT_PARAM_SIZE ? event->paramSize : MAX_EVENT_PARAM_SIZE;
			// The message reads straight from the event's own parameter bytes, so the event may go
			// back to the pool only after deliver has returned. That is why the dequeue and free
			// come last in the loop.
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
	// Events from the host carry the host's clock, so they fall due against serverGameTime[1] and
	// not the client's own time. On a client an entity number may already belong to a newer spawn
	// when an old event falls due; that case is dropped silently, while an empty slot is still
	// reported.
	ProcessQueue(netEventQueue, serverGameTime[1], true,
	             [](kuEntity& ent, const entityNetEvent_s& ev, const kuBitMsg& msg) {
		             return ent.ClientReceiveEvent(ev.eventId, ev.eventTime, msg);
	             });
}

// ---- per-map state ---------------------------------------------------------------------

int NUM_RENDER_PORTAL_BITS = 3;

// InitAsyncNetwork copies this value into clientSmoothing, so that copy holds what the variable
// was when the network state was set up.
kuCVar net_clientSmoothing("net_clientSmoothing", "0.8", CVAR_GAME | CVAR_FLOAT,
                           "smooth other clients angles and position.", 0.0f, 0.95f);
kuCVar net_clientSelfSmoothing("net_clientSelfSmoothing", "0.6", CVAR_GAME | CVAR_FLOAT,
                               "smooth self position if network causes prediction error.", 0.0f, 0.95f);
kuCVar cg_predictedSpawn_debug("cg_predictedSpawn_debug", "0", CVAR_BOOL, "Debug predictive spawning of presentables");
kuCVar g_clientFire_checkLineOfSightDebug("g_clientFire_checkLineOfSightDebug", "0", CVAR_BOOL, "");

namespace {

// Returns null when there is no session, so callers test the result before using it.
kuLobbyBase* Lobby() {
	return session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
}

// Reads an entity event's header and parameters into a pooled event; null (and the event back in the pool)
// when the message does not hold a whole, valid event.
entityNetEvent_s* ReadEntityEvent(kuEventQueue& queue, kuBitMsg& msg) {
	// The field order and widths must match the writer in ServerWriteInitialReliableMessages: 32,
	// 8, 32 and 8 bits, then the parameter bytes. Each failing path has to return the event to the
	// queue's pool, because the caller gets null and has nothing left to free.
	entityNetEvent_s* event = queue.Alloc();
	event->entityHandle = msg.ReadBits(32);
	event->eventId = msg.ReadByte();
	event->eventTime = msg.ReadBits(32);
	event->paramSize = msg.ReadByte();
	// Tested before paramSize is used: after a short read the fields are not what the sender
	// wrote, so the size means nothing.
	if (msg.IsReadOverflowed()) {
		queue.Free(event);
		return nullptr;
	}
	if (event->paramSize > MAX_EVENT_PARAM_SIZE) {
		// the event would reach its entity with the bytes its pool slot last held
		gameLocal.NetworkEventWarning(event, "invalid param size");
		queue.Free(event);
		return nullptr;
	}
	if (event->paramSize > 0) {
		msg.ReadByteAlign();
		if (msg.ReadData(event->params, event->paramSize) != event->paramSize) {
			gameLocal.NetworkEventWarning(event, "invalid param size");
			queue.Free(event);
			return nullptr;
		}
	}
	return event;
}

}  // namespace

int kuGameLocal::EntityDefNumberBits(int numDefs) {
	// no definitions: only "none" (-1) ever travels, in one signed bit
	if (numDefs <= 0) {
		return -1;
	}
	// -(bits that hold n, plus a sign bit), from the float exponent of n
	const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(numDefs));
	// For 1000 definitions the biased exponent is 136, so the result is 125 - 136 = -11: eleven
	// signed bits, holding -1024 to 1023. At 1024 definitions the exponent becomes 137 and the
	// field grows to twelve bits.
	const int exponent = static_cast<int>((bits >> 23) & 0xff);
	return 125 - exponent;
}

void kuGameLocal::InitAsyncNetwork() {
	netEventQueue.Init();
	savedNetEvents.Init();
	// The width of the definition field in every entity header comes from this count. Host and
	// client each work it out from their own declarations, so both need counts that give the same
	// width, or every field after it would be read from the wrong bit.
	entityDefBits = EntityDefNumberBits(declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0);
	newFrame = true;
	realClientTime = 0;
	fastTimeGroup.Set(0, 0, 0);
	slowTimeGroup.Set(0, 0, 0);
	clientSmoothing = net_clientSmoothing.GetFloat();
	for (int i = 0; i < MAX_CLIENTS; i++) {
		usercmdClientTime[i] = 0;
		lastCmdClientTime[i] = 0;
		lastCmdServerTime[i] = 0;
	}
}

void kuGameLocal::ShutdownAsyncNetwork() {
	netEventQueue.Shutdown();
	savedNetEvents.Shutdown();
}

// ---- players and lobby users -----------------------------------------------------------

void kuGameLocal::SyncPlayersWithLobbyUsers(bool initial) {
	kuLobbyBase* lobby = Lobby();
	if (lobby == nullptr || !lobby->IsHost()) {
		return;
	}
	lobbyUserID_t newUsers[MAX_CLIENTS];
	int numNew = 0;
	for (int i = 0; i < lobby->GetNumLobbyUsers() && numNew < MAX_CLIENTS; i++) {
		const lobbyUserID_t user = lobby->GetLobbyUserIdByOrdinal(i);
		if (user.localUserHandle == 0 || user.lobbyType == 0xff) {
			continue;
		}
		bool taken = false;
		for (int c = 0; c < MAX_CLIENTS && !taken; c++) {
			// A slot counts as taken only while it holds an entity, so a lobby id left behind in
			// an empty slot does not keep that user out.
			taken = entities[c] != nullptr && clientLobbyUsers[c] == user;
		}
		// Outside the initial call, a user who is still loading is passed over. Nothing is
		// recorded about it, so a later call finds it again once it has loaded.
		if (taken || (!initial && !lobby->IsLobbyUserLoaded(user))) {
			continue;
		}
		newUsers[numNew++] = user;
	}

	for (int c = 0; c < MAX_CLIENTS; c++) {
		if (entities[c] == nullptr) {
			continue;
		}
		if (lobby->IsLobbyUserValid(clientLobbyUsers[c])) {
			lobby->EnableSnapshotsForLobbyUser(clientLobbyUsers[c]);
			continue;
		}
		delete entities[c];
		mpGame.DisconnectClient(c);
		clientLobbyUsers[c] = lobbyUserID_t();
	}

	for (int next = 0; next < numNew; next++) {
		int slot = 0;
		while (slot < MAX_CLIENTS && entities[slot] != nullptr) {
			slot++;
		}
		// With all slots full the remaining users are left out for now; they still have no player,
		// so the next call collects them again.
		if (slot == MAX_CLIENTS) {
			break;
		}
		mpGame.ServerClientConnect(slot);
		Printf("client %d connected.\n", slot);
		clientLobbyUsers[slot] = newUsers[next];
		common->ResetPlayerInput(slot);
		common->UpdateLevelLoadPacifier();
		SpawnPlayer(slot);
		common->UpdateLevelLoadPacifier();
		// Goes last, once the slot has its lobby user and its player. For the host's own player
		// the call returns without sending anything.
		ServerWriteInitialReliableMessages(slot, newUsers[next]);
	}
}

// ---- snapshots -------------------------------------------------------------------------

void kuGameLocal::ServerWriteSnapshot(kuSnapShot& ss) {
	ss.SetTime(fastTimeGroup.time);
	byte buffer[MAX_SNAPOBJ_SIZE];
	kuBitMsg msg;

	msg.InitWrite(buffer, sizeof(buffer));
	mpGame.WriteToSnapshot(msg);
	ss.S_AddObject(SNAPOBJ_GAME_STATE, ~0u, reinterpret_cast<const char*>(buffer), msg.GetSize(), "Game State");

	msg.InitWrite(buffer, sizeof(buffer));
	for (float parm : globalShaderParms) {
		msg.WriteFloat(parm);
	}
	ss.S_AddObject(SNAPOBJ_SHADER_PARMS, ~0u, reinterpret_cast<const char*>(buffer), msg.GetSize(), "Shader Parms");

	msg.InitWrite(buffer, sizeof(buffer));
	const int numPortals = gameRenderWorld != nullptr ? gameRenderWorld->NumPortals() : 0;
	msg.WriteLong(numPortals);
	// Portal numbers start at 1, so the loop runs through numPortals inclusive. The mask is (1 <<
	// 3) - 1 = 7 with the default width, which keeps a state inside its three bits.
	for (int i = 1; i <= numPortals; i++) {
		msg.WriteBits(gameRenderWorld->GetPortalState(i) & ((1 << NUM_RENDER_PORTAL_BITS) - 1), NUM_RENDER_PORTAL_BITS);
	}
	ss.S_AddObject(SNAPOBJ_PORTALS, ~0u, reinterpret_cast<const char*>(buffer), msg.GetSize(), "Portal State");

	for (int c = 0; c < MAX_CLIENTS; c++) {
		kuEntity* ent = entities[c];
		if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
			continue;
		}
		const kuPlayer* player = static_cast<kuPlayer*>(ent);
		// A spectator following somebody else is sent the state of the player being watched, still
		// under its own slot's id. If client 3 watches client 1, object SNAPOBJ_PLAYER_STATE + 3
		// carries player 1's state. An out-of-range or empty target falls back to the spectator's
		// own state.
		if (player->spectating && player->spectator != c && player->spectator >= 0 && player->spectator < MAX_CLIENTS &&
		    entities[player->spectator] != nullptr && entities[player->spectator]->IsType(kuPlayer::Type)) {
			player = static_cast<kuPlayer*>(entities[player->spectator]);
		}
		msg.InitWrite(buffer, sizeof(buffer));
		player->WritePlayerStateToSnapshot(msg);
		// a player that keeps no state of its own sends no object: an empty one is refused, with a warning, at
		// every send to every peer
		if (msg.GetSize() > 0) {
			ss.S_AddObject(SNAPOBJ_PLAYER_STATE + c, ~0u, reinterpret_cast<const char*>(buffer), msg.GetSize(),
			               "Player State");
		}
		msg.InitWrite(buffer, sizeof(buffer));
		// Always slot c's own command time, even when the state object above came from the player
		// being watched.
		msg.WriteLong(usercmdClientTime[c]);
		ss.S_AddObject(SNAPOBJ_LAST_CLIENT_FRAME + c, ~0u, reinterpret_cast<const char*>(buffer), msg.GetSize(),
		               "Last client frame");
	}

	// a definition made after the map's count was taken does not fit the field: it travels as none
	const int defLimit = 1 << (-entityDefBits - 1);
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->flags.skipReplication) {
			continue;
		}
		msg.InitWrite(buffer, sizeof(buffer));
		// ClientApplyEntityObject reads this header back in the same order and widths. It is
		// written even for entities without networkSync, because the client needs it to create the
		// entity and to notice when its number has been given to another spawn.
		msg.WriteBits(spawnIds[ent->entityNumber], 32 - GENTITYNUM_BITS);
		msg.WriteBits(ent->GetType()->typeNum, kuClass::GetTypeNumBits());
		msg.WriteBits(ent->entityDefNumber < defLimit ? ent->entityDefNumber : -1, entityDefBits);
		msg.WriteBits(ent->predictionKey, 32);
		if (ent->flags.networkSync) {
			ent->WriteToSnapshot(msg);
		}
		ss.S_AddObject(SNAPOBJ_ENTITIES + ent->entityNumber, ~0u, reinterpret_cast<const char*>(buffer), msg.GetSize(),
		               ent->GetName());
	}
}

void kuGameLocal::ClientReadSnapshot(const kuSnapShot& ss) {
	if (GetLocalClientNum() < 0) {
		return;
	}
	if (gameRenderWorld != nullptr) {
		gameRenderWorld->DebugClearLines(time);
		gameRenderWorld->DebugClearPolygons(time);
	}
	SelectTimeGroup(0);
	newFrame = true;
	// The list is rebuilt by ClientApplyEntityObject, so after the loop it holds just the entities
	// this snapshot carried and did not mark stale.
	snapshotEntities.Clear();
	kuLobbyBase* lobby = Lobby();

	kuBitMsg msg;
	for (int i = 0; i < ss.NumObjects(); i++) {
		const int id = ss.GetObjectMsgByIndex(i, msg, false);
		if (id < 0) {
			continue;
		}
		// an emptied object deletes an entity; of any other object it holds nothing to read
		const bool isEntity = id >= SNAPOBJ_ENTITIES && id < SNAPOBJ_ENTITIES + MAX_GENTITIES;
		if (!isEntity && msg.GetRemainingReadBits() <= 0) {
			continue;
		}
		if (id == SNAPOBJ_GAME_STATE) {
			mpGame.ReadFromSnapshot(msg);
		} else if (id == SNAPOBJ_SHADER_PARMS) {
			// a cut object leaves the parameters it does not hold as they were
			for (float& parm : globalShaderParms) {
				if (msg.GetRemainingReadBits() < 32) {
					break;
				}
				parm = msg.ReadFloat();
			}
		} else if (id == SNAPOBJ_PORTALS) {
			const int count = msg.ReadLong();
			const int numPortals = gameRenderWorld != nullptr ? gameRenderWorld->NumPortals() : 0;
			// the host's count cannot reach past this world's portals or the bits it sent
			for (int k = 1; k <= count && k <= numPortals; k++) {
				if (msg.GetRemainingReadBits() < NUM_RENDER_PORTAL_BITS) {
					break;
				}
				gameRenderWorld->SetPortalState(k, msg.ReadBits(NUM_RENDER_PORTAL_BITS));
			}
		} else if (id >= SNAPOBJ_PLAYER_STATE && id < SNAPOBJ_PLAYER_STATE + MAX_CLIENTS) {
			const int c = id - SNAPOBJ_PLAYER_STATE;
			const int index = lobby != nullptr ? lobby->GetLobbyUserIndexFromLobbyUserID(clientLobbyUsers[c]) : -1;
			// The index is -1 when there is no lobby, so testing it first keeps the lobby pointer
			// from being used when null. A player's state is also skipped until the slot holds a
			// player entity.
			if (index < 0 || !lobby->IsLobbyUserConnected(index) || entities[c] == nullptr ||
			    !entities[c]->IsType(kuPlayer::Type)) {
				continue;
			}
			kuPlayer* player = static_cast<kuPlayer*>(entities[c]);
			player->ReadPlayerStateFromSnapshot(msg);
			if (player != GetLocalPlayer()) {
				kuEntity* weapon = EntityForSpawnId(player->weaponHandle);
				renderEntity_s* re = weapon != nullptr ? weapon->GetRenderEntity() : nullptr;
				if (re != nullptr && re->bounds[0] == re->bounds[1]) {
					// animated bounds come with the weapon's animator
					weapon->UpdateVisuals();
				}
			}
		} else if (id >= SNAPOBJ_LAST_CLIENT_FRAME && id < SNAPOBJ_LAST_CLIENT_FRAME + MAX_CLIENTS) {
			const int c = id - SNAPOBJ_LAST_CLIENT_FRAME;
			const int index = lobby != nullptr ? lobby->GetLobbyUserIndexFromLobbyUserID(clientLobbyUsers[c]) : -1;
			if (index >= 0 && lobby->IsLobbyUserConnected(index) && msg.GetRemainingReadBits() >= 32) {
				usercmdClientTime[c] = msg.ReadLong();
			}
		} else if (id >= SNAPOBJ_ENTITIES && id < SNAPOBJ_ENTITIES + MAX_GENTITIES) {
			ClientApplyEntityObject(id - SNAPOBJ_ENTITIES, msg, ss, i);
		}
	}
	// Runs after all objects have been applied, so an event can reach an entity that this very
	// snapshot created.
	ClientProcessEntityNetworkEventQueue();
}

void kuGameLocal::ClientApplyEntityObject(int n, kuBitMsg& msg, const kuSnapShot& ss, int index) {
	// the world, the none number and the client's own entities are never the host's to replace
	if (n >= ENTITYNUM_FIRST_NON_REPLICATED) {
		return;
	}
	if (msg.GetRemainingReadBits() <= 0) {
		// An empty object is the host's word that the entity is gone. If the slot is already empty
		// this deletes null, which does nothing.
		delete entities[n];
		return;
	}
	const int spawnId = msg.ReadBits(32 - GENTITYNUM_BITS);
	const int typeNum = msg.ReadBits(kuClass::GetTypeNumBits());
	const int defNumber = msg.ReadBits(entityDefBits);
	const int predictedKey = msg.ReadBits(32);
	if (msg.IsReadOverflowed()) {
		Error("Snapshot object for entity %d ends inside its header", n);
	}
	const kuTypeInfo* typeInfo = kuClass::GetType(typeNum);
	if (typeInfo == nullptr || !typeInfo->IsType(kuEntity::Type)) {
		Error("Unknown type number %d for entity %d with class number %d", typeNum, n, defNumber);
	}
	kuEntity* ent = entities[n];
	// The host's entity is one this client has already spawned by prediction, so no second copy is
	// made. Since entities[n] stays null, the test repeats with each snapshot, and the host's
	// entity is spawned here once the predicted one is no longer found.
	if (predictedKey != -1 && ent == nullptr &&
	    FindPredictedEntity(static_cast<uint32_t>(predictedKey), *typeInfo) != nullptr) {
		return;
	}
	// The same number can stand for a different entity. If slot 200 holds spawn id 57 and the host
	// now sends 63, the old entity was replaced, so it is deleted and spawned afresh instead of
	// being updated with another entity's state.
	if (ent != nullptr &&
	    (ent->GetType()->typeNum != typeNum || ent->entityDefNumber != defNumber || spawnIds[n] != spawnId)) {
		delete ent;
		ent = nullptr;
	}
	if (ent == nullptr) {
		// Set ahead of the spawn so the new entity takes the host's spawn id. The check above
		// compares that id on every later snapshot, and handles sent by the host contain it, so a
		// local id would cause endless respawning and handles that resolve to nothing.
		spawnCount = spawnId;
		if (n >= MAX_CLIENTS) {
			kuDict args;
			// Asks the spawn code for the host's entity number. The result is checked in
			// entities[n] afterwards, since all later objects and handles refer to the entity by
			// that number.
			args.SetInt("spawn_entnum", n);
			args.Set("name", va("entity%d", n));
			if (defNumber < 0) {
				SpawnEntityType(*typeInfo, &args, true, true);
				if (entities[n] == nullptr || entities[n]->GetType()->typeNum != typeNum) {
					Error("Failed to spawn entity of type '%s'", typeInfo->classname);
				}
			} else {
				const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
				if (defNumber >= numDefs) {
					Error("server has %d entityDefs instead of %d", defNumber, numDefs);
				}
				const kuDecl* def = declManager->DeclByIndex(DECL_ENTITYDEF, defNumber, false);
				args.Set("classname", def->GetName());
				kuEntity* spawned = nullptr;
				if (!SpawnEntityDef(args, &spawned, true, true) || entities[n] == nullptr ||
				    entities[n]->GetType()->typeNum != typeNum) {
					Error("Failed to spawn entity with classname '%s' of type '%s'", def->GetName(),
					      typeInfo->classname);
				}
			}
			ent = entities[n];
			ent->BecomeActive(TF_PHYSICS);
			ent->BecomeActive(TF_THINK);
			ent->BecomeActive(TF_ANIMATE);
		} else {
			common->ResetPlayerInput(n);
			SpawnPlayer(n);
			ent = entities[n];
			ent->FreeModelDef();
		}
	}

	// A stale entity is hidden, not deleted: its model and light are released and it is unlinked
	// from collision, while the entity keeps its slot. Map entities without net_dynamic are only
	// logged and stay visible. Either way the state in the object is not read.
	if (ss.ObjectIsStaleByIndex(index)) {
		if (n > 7 && n < mapSpawnCount && !ent->spawnArgs.GetBool("net_dynamic", "0")) {
			DWarning("map entity 0x%x (%s) is stale", n, ent->GetName());
		} else {
			ent->snapshotStale = true;
			ent->FreeModelDef();
			ent->FreeLightDef();
			ent->UpdateVisuals();
			ent->GetPhysics()->UnlinkClip();
		}
		return;
	}
	ent->snapshotNode.AddToEnd(snapshotEntities);
	ent->snapshotChanged = ss.ObjectChangedCountByIndex(index);
	// the object's change count moves only when its bytes came in this snapshot
	msg.SetHasChanged(ent->snapshotChanged != ent->snapshotChangeCount);
	// Stored only after the comparison above; the other way round, every object would look
	// unchanged.
	ent->snapshotChangeCount = ent->snapshotChanged;
	ent->FlagNewSnapshot();
	if (msg.GetRemainingReadBits() > 0 && ent->flags.networkSync) {
		ent->ReadFromSnapshot_Ex(msg);
		ent->snapshotSize = msg.GetSize();
	}
	ent->snapshotStale = false;
}

// ---- the client tick and prediction -------------------------------------------------------

void kuGameLocal::ClientRunFrame(kuUserCmdMgr& cmdMgr, bool, gameReturn_t& ret) {
	const int64_t f = frameNumber;
	// Both times are computed from the frame number instead of adding a rounded step, so rounding
	// never accumulates and each frame starts exactly where the last one ended. With a ratio of
	// 1000/60, frame 3 runs from 50 to 66 and frame 4 from 66 to 83. The 64-bit f keeps the
	// product from overflowing an int.
	previousTime = static_cast<int>(f * com_engineHz_numerator / com_engineHz_denominator);
	time = static_cast<int>((f + 1) * com_engineHz_numerator / com_engineHz_denominator);
	frameNumber++;

	kuPlayer* player = GetLocalPlayer();
	// Before the local player exists the clock and frame number still advance and pending events
	// still run, but no entity thinks.
	if (player == nullptr) {
		kuEvent::ServiceEvents();
		return;
	}
	kuLobbyBase* lobby = Lobby();
	player->isLagged = lobby != nullptr && lobby->GetPeerTimeSinceLastPacket(lobby->PeerIndexForHost()) >=
	                                           cvarSystem->GetCVarInteger("net_clientMaxPrediction");

	if (time > realClientTime) {
		realClientTime = time;
		newFrame = true;
	} else {
		newFrame = false;
	}
	fastTimeGroup.Set(time, previousTime, realClientTime);
	slowTimeGroup.Set(time, previousTime, realClientTime);

	for (kuEntity* ent = activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
		ent->thinkFlags |= TF_ANIMATE;
		// The local player is driven by its own user commands, ahead of the host's answer; every
		// other active entity is moved by interpolating with the server time and fraction.
		if (ent == player) {
			RunAllUserCmdsForPlayer(cmdMgr, ent->entityNumber);
		} else {
			ent->ClientThink(interpolationServerTime, interpolationFraction, true);
		}
	}
	kuEvent::ServiceEvents();
	// the per-tick debug displays run only when newFrame is set
	BuildReturnValue(ret);
}

// Gives host and client the same number for the same shot without exchanging it first. The host
// combines the fire count from the player's command with that player's peer index; the client
// combines its own launch count with its index on the host. The entity header carries the host's
// key, and FindPredictedEntity matches it against the client's. An override of -1 means that no
// count was supplied.
int kuGameLocal::GeneratePredictionKey(kuWeapon*, kuPlayer* playerAttacker, int overridePredictionKey) {
	int count = overridePredictionKey;
	int peerIndex = -1;
	kuLobbyBase* lobby = Lobby();
	if (common->IsServer()) {
		if (count == -1) {
			count = playerAttacker->usercmd.fireCount;
		}
		const int num = playerAttacker->entityNumber;
		if (lobby != nullptr && num >= 0 && num < MAX_CLIENTS) {
			peerIndex = lobby->PeerIndexFromLobbyUser(clientLobbyUsers[num]);
		}
	} else {
		if (count == -1) {
			count = playerAttacker->projectileLaunches;
		}
		if (lobby != nullptr) {
			peerIndex = lobby->PeerIndexOnHost();
		}
	}
	if (overridePredictionKey == -1 && cg_predictedSpawn_debug.GetBool()) {
		Printf("GeneratePredictionKey. predictedKey: %d peedIndex: %d\n", count, peerIndex);
	}
	// The peer index fills the top four bits and the count sits below. Count 5 from peer 2 gives
	// 0x20000005, so equal counts from different peers do not collide. The unsigned casts keep the
	// shift well defined for an index of -1, which yields 0xF0000000 plus the count.
	return static_cast<int>(static_cast<uint32_t>(count) | (static_cast<uint32_t>(peerIndex) << 28));
}

kuEntity* kuGameLocal::FindPredictedEntity(uint32_t predictedKey, const kuTypeInfo& type) const {
	for (kuEntity* ent = activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
		// Only numbers from ENTITYNUM_FIRST_NON_REPLICATED upward can match: those are the
		// client's own entities, which the host never replaces. A type mismatch is only reported,
		// and the entity is still returned as the match.
		if (ent->entityNumber > ENTITYNUM_FIRST_NON_REPLICATED - 1 &&
		    static_cast<uint32_t>(ent->predictionKey) == predictedKey) {
			if (ent->GetType() != &type) {
				Warning("Mismatched presentable type. Predicted: %s Actual: %s", ent->GetClassname(), type.classname);
			}
			return ent;
		}
	}
	return nullptr;
}

// ---- reliable messages ----------------------------------------------------------------------

void kuGameLocal::ProcessReliableMessage(int clientNum, int type, const kuBitMsg& msg) {
	const kuLobbyBase* lobby = Lobby();
	// Only a peer of somebody else's lobby takes the client path; the host, or a game without a
	// lobby, handles the message as server. The client path has no use for clientNum, since its
	// messages come from the host.
	if (lobby != nullptr && lobby->IsPeer()) {
		ClientProcessReliableMessage(type, msg);
	} else {
		ServerProcessReliableMessage(clientNum, type, msg);
	}
}

void kuGameLocal::ServerSendNetworkSyncCvars() {
	if ((cvarSystem->GetModifiedFlags() & CVAR_NETSYNCED) == 0) {
		return;
	}
	// The flag is cleared so that the next call returns early until another synced variable
	// changes. One change resends the complete set, because the dictionary is written against a
	// null base.
	cvarSystem->ClearModifiedFlags(CVAR_NETSYNCED);
	kuDict syncedCvars;
	cvarSystem->MoveCVarsToDict(CVAR_NETSYNCED, syncedCvars, true);
	byte buffer[MAX_SYNCCVAR_MSG];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteDeltaDict(syncedCvars, nullptr);
	if (kuLobbyBase* lobby = Lobby()) {
		lobby->SendReliable(GAME_RELIABLE_MESSAGE_SYNCEDCVARS, msg, false, 0xff);
	}
	Printf("Sending networkSync cvars:\n");
	syncedCvars.Print();
}

void kuGameLocal::ServerWriteInitialReliableMessages(int clientNum, lobbyUserID_t lobbyUserId) {
	// The host's own player shares this process's variables and entities, so there is nothing to
	// send.
	if (clientNum == GetLocalClientNum()) {
		return;
	}
	kuLobbyBase* lobby = Lobby();
	if (lobby == nullptr) {
		return;
	}
	kuDict syncedCvars;
	cvarSystem->MoveCVarsToDict(CVAR_NETSYNCED, syncedCvars, true);
	{
		byte buffer[MAX_SYNCCVAR_MSG];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteDeltaDict(syncedCvars, nullptr);
		lobby->SendReliableToLobbyUser(lobbyUserId, GAME_RELIABLE_MESSAGE_SYNCEDCVARS, msg);
	}
	Printf("Sending initial networkSync cvars:\n");
	syncedCvars.Print();

	for (const entityNetEvent_s* event = savedNetEvents.Start(); event != nullptr; event = event->nextEvent) {
		// The header takes 4 + 1 + 4 + 1 = 10 bytes, so the 16 spare bytes cover it even with a
		// full parameter block. Those ten bytes also end on a byte boundary, where the reader's
		// ReadByteAlign expects the parameters to begin.
		byte buffer[MAX_EVENT_PARAM_SIZE + 16];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteBits(event->entityHandle, 32);
		msg.WriteByte(event->eventId);
		msg.WriteBits(event->eventTime, 32);
		msg.WriteByte(event->paramSize);
		if (event->paramSize > 0) {
			msg.WriteData(event->params, event->paramSize);
		}
		lobby->SendReliableToLobbyUser(lobbyUserId, GAME_RELIABLE_MESSAGE_EVENT, msg);
	}

	mpGame.ServerWriteInitialReliableMessages(clientNum, lobbyUserId);
}

void kuGameLocal::ClientProcessReliableMessage(int type, const kuBitMsg& message) {
	// Reading moves the message's read position, so the const original is copied first.
	kuBitMsg msg = message;
	switch (type) {
		case GAME_RELIABLE_MESSAGE_SYNCEDCVARS: {
			kuDict syncedCvars;
			msg.ReadDeltaDict(syncedCvars, nullptr);
			Printf("Got networkSync cvars:\n");
			syncedCvars.Print();
			// The reset must come before the host's values are applied; afterwards it would wipe
			// them out. It also means that a synced variable the host leaves out does not keep a
			// local setting.
			cvarSystem->ResetFlaggedVariables(CVAR_NETSYNCED);
			// a host names only the synced variables: any other name it sends is refused
			cvarSystem->SetCVarsFromDict(syncedCvars, CVAR_NETSYNCED);
			break;
		}
		case GAME_RELIABLE_MESSAGE_CHAT:
		case GAME_RELIABLE_MESSAGE_TCHAT: {
			char name[128];
			char text[128];
			msg.ReadString(name, sizeof(name));
			msg.ReadString(text, sizeof(text));
			mpGame.AddChatLine("%s^0: %s\n", name, text);
			break;
		}
		case GAME_RELIABLE_MESSAGE_SOUND_EVENT: {
			const int snd = msg.ReadByte();
			// the event indexes the rules' table of global sounds
			if (snd >= 0 && snd < kuMultiplayerGame::SND_COUNT) {
				mpGame.PlayGlobalSound(-1, snd, nullptr);
			}
			break;
		}
		case GAME_RELIABLE_MESSAGE_SOUND_INDEX: {
			const int index = ClientRemapDecl(DECL_SOUND, msg.ReadLong());
			// The remapped index is checked against this machine's own sound count before it is
			// used, and a short message is ignored. SND_COUNT, one past the last table entry, is
			// then passed together with a sound name in place of a table index.
			if (!msg.IsReadOverflowed() && index >= 0 && index < declManager->GetNumDecls(DECL_SOUND)) {
				const kuDecl* shader = declManager->DeclByIndex(DECL_SOUND, index, false);
				mpGame.PlayGlobalSound(-1, kuMultiplayerGame::SND_COUNT,
				                       shader != nullptr ? shader->GetName() : nullptr);
			}
			break;
		}
		case GAME_RELIABLE_MESSAGE_DB: {
			const int msgEvent = msg.ReadByte();
			const int parm1 = msg.ReadByte();
			const int parm2 = msg.ReadByte();
			mpGame.PrintMessageEvent(msgEvent, parm1, parm2);
			break;
		}
		case GAME_RELIABLE_MESSAGE_RESTART:
			MapRestart();
			break;
		case GAME_RELIABLE_MESSAGE_TOURNEYLINE: {
			const int line = msg.ReadByte();
			if (kuPlayer* player = GetLocalPlayer()) {
				player->tourneyLine = line;
			}
			break;
		}
		case GAME_RELIABLE_MESSAGE_STARTSTATE:
			mpGame.ClientReadStartState(msg);
			break;
		case GAME_RELIABLE_MESSAGE_WARMUPTIME:
			mpGame.ClientReadWarmupTime(msg);
			break;
		case GAME_RELIABLE_MESSAGE_MATCH_STARTED_TIME:
			mpGame.ClientReadMatchStartedTime(msg);
			break;
		case GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK:
			mpGame.ClientReadAchievementUnlock(msg);
			break;
		case GAME_RELIABLE_MESSAGE_EVENT:
			// A null result needs no cleanup, as the event is already back in the pool. Host
			// events are queued in arrival order and wait there until
			// ClientProcessEntityNetworkEventQueue finds them due.
			if (entityNetEvent_s* event = ReadEntityEvent(netEventQueue, msg)) {
				netEventQueue.Enqueue(event, kuEventQueue::ORDER_AS_RECEIVED);
			}
			break;
		case GAME_RELIABLE_MESSAGE_LOBBY_COUNTDOWN:
			Shell_UpdateClientCountdown(msg.ReadLong());
			break;
		case GAME_RELIABLE_MESSAGE_RESPAWN_AVAILABLE:
			if (kuPlayer* player = GetLocalPlayer()) {
				player->ShowRespawnHudMessage();
			}
			break;
		default:
			Error("Unknown reliable message (%d) from host", type);
	}
}

void kuGameLocal::ServerProcessReliableMessage(int clientNum, int type, const kuBitMsg& message) {
	// clientNum indexes entities and clientLobbyUsers in the cases below, so the range is settled
	// once here.
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return;
	}
	kuBitMsg msg = message;
	switch (type) {
		case GAME_RELIABLE_MESSAGE_CHAT:
		case GAME_RELIABLE_MESSAGE_TCHAT: {
			char name[128];
			char text[128];
			// The name has to be read even though it is not used, because the text follows it in
			// the message.
			msg.ReadString(name, sizeof(name));
			msg.ReadString(text, sizeof(text));
			// the name is the sender's own in the lobby, never the one it wrote
			const kuLobbyBase* lobby = Lobby();
			const char* sender = lobby != nullptr ? lobby->GetLobbyUserName(clientLobbyUsers[clientNum]) : "";
			mpGame.ProcessChatMessage(clientNum, type == GAME_RELIABLE_MESSAGE_TCHAT, sender, text, nullptr);
			break;
		}
		case GAME_RELIABLE_MESSAGE_DROPWEAPON:
			mpGame.DropWeapon(clientNum);
			break;
		case GAME_RELIABLE_MESSAGE_VCHAT: {
			const int index = msg.ReadLong();
			const bool team = msg.ReadBits(1) == 1;
			mpGame.ProcessVoiceChat(clientNum, team, index);
			break;
		}
		case GAME_RELIABLE_MESSAGE_SPECTATE: {
			const int bit = msg.ReadBits(1);
			kuEntity* ent = entities[clientNum];
			// a slot without a player has nobody to spectate
			if (bit < 0 || ent == nullptr || !ent->IsType(kuPlayer::Type)) {
				break;
			}
			kuPlayer* player = static_cast<kuPlayer*>(ent);
			const bool spec = bit == 1;
			if (serverInfo.GetInt("si_spectators") != 0) {
				// In sudden death a player may leave for the spectators but not come back: only a
				// request to spectate is honoured. In other states, going from spectating to
				// playing also sets forceRespawn, so the player re-enters the game.
				if (mpGame.GetGameState() == kuMultiplayerGame::SUDDENDEATH) {
					if (spec) {
						player->wantSpectate = true;
					}
				} else {
					if (player->wantSpectate && !spec) {
						player->forceRespawn = true;
					}
					player->wantSpectate = spec;
				}
			} else {
				// With spectating switched off, either request ends with wantSpectate false, and a
				// player who was waiting to spectate is respawned.
				if (player->wantSpectate) {
					player->forceRespawn = true;
				}
				player->wantSpectate = false;
			}
			break;
		}
		case GAME_RELIABLE_MESSAGE_EVENT:
			if (entityNetEvent_s* event = ReadEntityEvent(netEventQueue, msg)) {
				netEventQueue.Enqueue(event, kuEventQueue::ORDER_DROP_LATER);
			}
			break;
		case GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT:
			ServerProcessHitReport(clientNum, msg);
			break;
		default:
			// A client's unknown message is only a warning here, while the client side raises an
			// error for one from its host, so one client's bad message does not end the game for
			// the others.
			Warning("Unknown reliable message (%d) from client %d", type, clientNum);
	}
}

// Checks a hit claimed by a client against the host's own world before dealing damage. The tests
// run from cheap to costly: a complete message, entity numbers, finite values, weapon and joint,
// then a trace, then the damage limits. A report that fails at any stage is dropped without a
// reply.
void kuGameLocal::ServerProcessHitReport(int clientNum, kuBitMsg& msg) {
	const int attackerNum = msg.ReadShort();
	const int victimNum = msg.ReadShort();
	kuVec3 dir;
	dir.x = msg.ReadFloat();
	dir.y = msg.ReadFloat();
	dir.z = msg.ReadFloat();
	const int damageDefIndex = msg.ReadLong();
	const float damageScale = msg.ReadFloat();
	const int location = msg.ReadLong();
	if (msg.IsReadOverflowed()) {
		return;
	}
	// the attacker is the sender's own player, the victim something that takes damage, the joint one of the
	// victim's and the definition one of ours
	if (attackerNum != clientNum || victimNum < 0 || victimNum >= MAX_GENTITIES) {
		return;
	}
	kuEntity* attackerEnt = entities[attackerNum];
	kuEntity* victim = entities[victimNum];
	if (attackerEnt == nullptr || !attackerEnt->IsType(kuPlayer::Type) || victim == nullptr ||
	    !victim->flags.takeDamage || victim->GetPhysics() == nullptr) {
		return;
	}
	if (damageDefIndex < 0 || damageDefIndex >= declManager->GetNumDecls(DECL_ENTITYDEF) ||
	    !std::isfinite(damageScale) || !std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) {
		return;
	}
	kuPlayer* attacker = static_cast<kuPlayer*>(attackerEnt);
	kuEntity* weaponEnt = EntityForSpawnId(attacker->weaponHandle);
	renderEntity_s* re = victim->GetRenderEntity();
	if (weaponEnt == nullptr || !weaponEnt->IsType(kuWeapon::Type) || re == nullptr || re->jointMats == nullptr ||
	    location < 0 || location >= re->jointCount) {
		return;
	}
	kuVec3 muzzleOrigin;
	kuMat3 muzzleAxis;
	static_cast<kuWeapon*>(weaponEnt)->GetProjectileLaunchOriginAndAxis(muzzleOrigin, muzzleAxis);
	// The joint matrix is three rows of four, with the translation in elements 3, 7 and 11. Those
	// are in model space, so each is scaled along the matching model axis. A joint at (10, 0, 40)
	// on a model turned 90 degrees, with axis[0] = (0, 1, 0), lies at origin + (0, 10, 40).
	const float* joint = re->jointMats[location].mat;
	const kuVec3 target = re->origin + joint[3] * re->axis[0] + joint[7] * re->axis[1] + joint[11] * re->axis[2];

	trace_s tr;
	clip.Translation(tr, muzzleOrigin, target, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_RENDERMODEL, attacker);
	// The trace runs from the weapon's launch point to the joint and ignores the attacker. The
	// victim must be the first thing struck: a wall in between gives another entity number, and a
	// fraction of 1 means the trace touched nothing at all.
	if (tr.fraction >= 1.0f || tr.contact.entityNum != victimNum) {
		return;
	}
	const kuDecl* def = declManager->DeclByIndex(DECL_ENTITYDEF, damageDefIndex, false);
	if (def != nullptr &&
	    HitReportFitsWeapon(*attacker, *static_cast<kuWeapon*>(weaponEnt), def->GetName(), damageScale)) {
		victim->Damage(nullptr, attacker, dir, def->GetName(), damageScale, location);
	}
}

bool kuGameLocal::HitReportFitsWeapon(kuPlayer& attacker, const kuWeapon& weapon, const char* damageDefName,
                                      float damageScale) {
	// a client may report only what its weapon deals, at no more than the weapon and its power-ups give
	float most = 0.0f;
	if (weapon.meleeDefName.Icmp(damageDefName) == 0) {
		// If neither the melee name nor a projectile key matches, most stays 0 and any positive
		// scale is refused.
		most = attacker.PowerUpModifier(2);
	}
	for (const char* key : {"def_damage", "def_splash_damage"}) {
		const char* name = weapon.projectileDict.GetString(key);
		// An empty name is passed over, so a weapon without that key can never match through an
		// empty string.
		if (name[0] != '\0' && kuStr::Icmp(name, damageDefName) == 0) {
			most = std::max(most, attacker.PowerUpModifier(1));
		}
	}
	// The small factor absorbs float rounding between the two machines: with a modifier of 4, a
	// scale up to about 4.0004 is accepted. Negative scales are refused.
	return damageScale >= 0.0f && damageScale <= most * 1.0001f;
}
