// Entity network events: the pool's blocks and reuse, both orders of the
// queue, the host's saved copies (refused past the parameter block), and
// delivery on host and client to the right entity when due, with the
// warnings for unknown events and vanished entities.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/tests/support/BoxGame.h"
#include "kulib/BitMsg.h"

// Knows event 7 and records what it got.
class kuNetListener : public kuEntity {
public:
	// Pairs with CLASS_DECLARATION below to give the class its Type, which Listener passes to
	// SpawnEntityType.
	CLASS_PROTOTYPE(kuNetListener);
	std::vector<std::string> got;
	bool ServerReceiveEvent(int event, int time, const kuBitMsg& msg) override {
		return Got("server", event, time, msg);
	}
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override {
		return Got("client", event, time, msg);
	}

private:
	// Both receive methods end here, so an entry differs only by its side: event 7 at time 10 with
	// bytes 1 and 2 on the host becomes "server 10 1,2,". Returning false for another event is
	// what leads to the "unknown event" warning.
	bool Got(const char* side, int event, int time, const kuBitMsg& msg) {
		if (event != 7) {
			return false;
		}
		// A second reader over the same bytes, so reading them here leaves the position of msg
		// alone.
		kuBitMsg read;
		read.InitRead(msg.GetReadData(), msg.GetRemainingReadBits() / 8);
		std::string bytes;
		while (read.GetRemainingReadBits() >= 8) {
			bytes += std::to_string(read.ReadByte()) + ",";
		}
		got.push_back(std::string(side) + " " + std::to_string(time) + " " + bytes);
		return true;
	}
};

CLASS_DECLARATION(kuEntity, kuNetListener)
END_CLASS

namespace {

using namespace kuBoxGame;

// Registered while statics are initialised, before the tests run; gtest owns the object from then
// on, so nothing here may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Takes the event from q's own pool and fills it, but does not queue it: the caller still has to
// Enqueue it on the same queue.
entityNetEvent_s* Event(kuEventQueue& q, int id, int time, int handle = 0) {
	entityNetEvent_s* e = q.Alloc();
	e->eventId = id;
	e->eventTime = time;
	e->entityHandle = handle;
	e->paramSize = 0;
	return e;
}

std::vector<int> Ids(const kuEventQueue& q) {
	std::vector<int> ids;
	for (const entityNetEvent_s* e = q.Start(); e != nullptr; e = e->nextEvent) {
		ids.push_back(e->eventId);
	}
	return ids;
}

// With blocks of 32 events, 33 is the smallest count that needs a second block, hence 64 allocated
// and 33 in use.
TEST(EventQueueTest, ThePoolGrowsByBlocksAndReusesReturnedEvents) {
	kuEventQueue q;
	std::vector<entityNetEvent_s*> taken;
	for (int i = 0; i < 33; i++) {
		taken.push_back(q.Alloc());
	}
	EXPECT_EQ(q.NumAllocated(), 64);
	EXPECT_EQ(q.NumInUse(), 33);
	taken[5]->eventId = 99;
	q.Free(taken[5]);
	q.Free(nullptr);
	entityNetEvent_s* again = q.Alloc();
	// The event freed last is handed out first, with its link cleared; a stale link would drag old
	// events into the next queue it joins.
	EXPECT_EQ(again, taken[5]);
	EXPECT_EQ(again->nextEvent, nullptr);
	EXPECT_EQ(q.NumAllocated(), 64);
	// Called with events still taken: their memory goes too, so no pointer in taken may be used
	// after this.
	q.Shutdown();
	EXPECT_EQ(q.NumAllocated(), 0);
	EXPECT_EQ(q.Start(), nullptr);
}

TEST(EventQueueTest, EventsQueueAsReceivedOrDropLaterOnes) {
	struct case_t {
		kuEventQueue::outOfOrderBehaviour_t order;
		std::vector<int> ids;
	};
	const case_t cases[] = {
	    {kuEventQueue::ORDER_AS_RECEIVED, {1, 2, 3, 4}},
	    {kuEventQueue::ORDER_DROP_LATER, {1, 4}},  // 4 at time 15 drops 2 (30) and 3 (20)
	};
	for (const case_t& c : cases) {
		kuEventQueue q;
		q.Enqueue(Event(q, 1, 10), c.order);
		q.Enqueue(Event(q, 2, 30), c.order);
		// Queued as received in both cases, so that 3 (20) stands behind 2 (30); dropping later
		// ones here would already remove 2 and leave event 4 a single event to drop.
		q.Enqueue(Event(q, 3, 20), kuEventQueue::ORDER_AS_RECEIVED);
		q.Enqueue(Event(q, 4, 15), c.order);
		EXPECT_EQ(Ids(q), c.ids);
		// Dropped events must go back to the pool, not just leave the list: the second case ends
		// with 2 in use, not 4.
		EXPECT_EQ(q.NumInUse(), static_cast<int>(c.ids.size()));
		EXPECT_EQ(q.RemoveLast()->eventId, 4);
		EXPECT_EQ(q.Dequeue()->eventId, 1);
	}
}

class NetEventTest : public GameTest {
protected:
	kuNetListener* Listener(const char* name) {
		kuNetListener* ent = static_cast<kuNetListener*>(gameLocal.SpawnEntityType(kuNetListener::Type));
		ent->SetName(name);
		return ent;
	}
	// Addresses the target by spawn id rather than entity number, so an event does not pass to a
	// later entity in the same slot. The parameters are copied unchecked, one byte each: callers
	// keep them within MAX_EVENT_PARAM_SIZE and 0 to 255.
	void Queue(const kuEntity* target, int id, int time, std::vector<int> params = {}) {
		entityNetEvent_s* e = gameLocal.netEventQueue.Alloc();
		e->entityHandle = gameLocal.GetSpawnId(target);
		e->eventId = id;
		e->eventTime = time;
		e->paramSize = static_cast<int>(params.size());
		for (size_t i = 0; i < params.size(); i++) {
			e->params[i] = static_cast<byte>(params[i]);
		}
		gameLocal.netEventQueue.Enqueue(e, kuEventQueue::ORDER_AS_RECEIVED);
	}
};

TEST_F(NetEventTest, TheHostDeliversDueEventsToTheirEntityOnly) {
	LoadBox(false);
	kuNetListener* a = Listener("a");
	kuNetListener* b = Listener("b");
	Queue(a, 7, 10, {1, 2});
	Queue(b, 7, 16, {3});
	Queue(a, 7, 40);
	Tick();  // game time 16
	EXPECT_EQ(a->got, (std::vector<std::string>{"server 10 1,2,"}));
	// An event is due at its very time: 16 is delivered at game time 16, while the one for 40
	// stays queued.
	EXPECT_EQ(b->got, (std::vector<std::string>{"server 16 3,"}));
	EXPECT_EQ(Ids(gameLocal.netEventQueue), (std::vector<int>{7}));
	Tick(2);
	EXPECT_EQ(a->got.size(), 2u);
}

TEST_F(NetEventTest, UnknownEventsAndVanishedEntitiesAreReported) {
	// The warnings checked below are developer prints, so the variable is on only around the tick.
	cvarSystem->SetCVarBool("developer", true);
	LoadBox(false);
	kuNetListener* a = Listener("a");
	Queue(a, 3, 0);
	kuNetListener* gone = Listener("gone");
	// Read before the delete, as the warning is checked against the number once the entity is
	// gone.
	const int goneNum = gone->entityNumber;
	Queue(gone, 7, 0);
	delete gone;
	Tick();
	cvarSystem->SetCVarBool("developer", false);
	const std::string first = "event 3 for entity " + std::to_string(a->entityNumber) + " " +
	                          std::to_string(gameLocal.spawnIds[a->entityNumber]) + ": unknown event\n";
	ASSERT_GE(roles.dwarnings.size(), 2u);
	EXPECT_EQ(roles.dwarnings[0], first);
	EXPECT_NE(roles.dwarnings[1].find("event 7 for entity " + std::to_string(goneNum) + " "), std::string::npos);
	EXPECT_NE(roles.dwarnings[1].find(": Entity does not exist any longer, or has not been spawned yet.\n"),
	          std::string::npos);
	// Undeliverable events leave the queue as well, so they are not reported again at each tick.
	EXPECT_EQ(gameLocal.netEventQueue.Start(), nullptr);
	EXPECT_TRUE(a->got.empty());
}

TEST_F(NetEventTest, AClientDropsEventsForAReusedSlotSilently) {
	cvarSystem->SetCVarBool("developer", true);
	LoadBox(false);
	kuNetListener* old = Listener("old");
	Queue(old, 7, 0);
	delete old;
	kuNetListener* reused = Listener("reused");  // the lowest free number: the same slot, a new spawn
	// At 50 the event for time 0 is due, so it is the changed spawn id, not the time, that keeps
	// it from the new entity.
	gameLocal.SetServerGameTimeMs(50);
	gameLocal.ClientProcessEntityNetworkEventQueue();
	cvarSystem->SetCVarBool("developer", false);
	EXPECT_TRUE(reused->got.empty());
	EXPECT_TRUE(roles.dwarnings.empty());
	EXPECT_EQ(gameLocal.netEventQueue.Start(), nullptr);
	// due by the server time the engine set, not the game's own
	Queue(reused, 7, 60, {9});
	// The server time is still 50, so the event for 60 has to stay queued; the next call, at 60,
	// delivers it.
	gameLocal.ClientProcessEntityNetworkEventQueue();
	EXPECT_TRUE(reused->got.empty());
	gameLocal.SetServerGameTimeMs(60);
	gameLocal.ClientProcessEntityNetworkEventQueue();
	EXPECT_EQ(reused->got, (std::vector<std::string>{"client 60 9,"}));
}

TEST_F(NetEventTest, SavedEventsCopyTheirBytesAndRefuseLongerOnes) {
	LoadBox(false);
	kuNetListener* a = Listener("a");
	Tick();
	// Larger than the longest case, so all 129 bytes fit the message and the refusal comes from
	// saving the event, not from writing it.
	byte buffer[256];
	struct case_t {
		int bytes;
		bool saved;
	};
	// No bytes, a few, the exact limit, and one past it.
	const case_t cases[] = {{0, true}, {3, true}, {MAX_EVENT_PARAM_SIZE, true}, {MAX_EVENT_PARAM_SIZE + 1, false}};
	for (const case_t& c : cases) {
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		for (int i = 0; i < c.bytes; i++) {
			msg.WriteByte(i & 0xff);
		}
		roles.Clear();
		// Empties the pool of the previous round, so Start below can only show this round's event.
		gameLocal.savedNetEvents.Shutdown();
		// An event without parameters is saved from a null message and gets a paramSize of 0.
		gameLocal.SaveEntityNetworkEvent(a, 7, c.bytes == 0 ? nullptr : &msg);
		const entityNetEvent_s* e = gameLocal.savedNetEvents.Start();
		ASSERT_EQ(e != nullptr, c.saved) << c.bytes;
		if (e != nullptr) {
			EXPECT_EQ(e->entityHandle, gameLocal.GetSpawnId(a));
			// Saving stamps the event with the current game time, 16 after the one tick above.
			EXPECT_EQ(e->eventTime, 16);
			EXPECT_EQ(e->paramSize, c.bytes);
			EXPECT_EQ(memcmp(e->params, buffer, c.bytes), 0);
		} else {
			ASSERT_EQ(roles.warnings.size(), 1u);
			// The 129 is MAX_EVENT_PARAM_SIZE + 1 written out, so this text has to follow if the
			// limit of 128 changes.
			EXPECT_NE(roles.warnings[0].find("carries 129 bytes"), std::string::npos);
		}
	}
}

TEST_F(NetEventTest, AMapShutdownFreesBothPools) {
	LoadBox(false);
	// Due long after the shutdown, so the event is still queued when the map goes and the pool is
	// freed with it.
	Queue(gameLocal.world, 7, 1000);
	gameLocal.SaveEntityNetworkEvent(gameLocal.world, 1, nullptr);
	gameLocal.MapShutdown();
	EXPECT_EQ(gameLocal.netEventQueue.NumAllocated(), 0);
	EXPECT_EQ(gameLocal.savedNetEvents.NumAllocated(), 0);
	EXPECT_EQ(gameLocal.netEventQueue.Start(), nullptr);
}

}  // namespace
