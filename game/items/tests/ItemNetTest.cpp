// Pickups in network play: the host's respawn and respawn-effect events as the
// independent reader (tools/gamenet.py) decodes them, and a client receiving
// them through its event queue.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/items/Item.h"
#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"
#include "game/world/Fx.h"

namespace {

using namespace kuNet;

// The respawn effect names the second definition, so the item has an effect to send. "start_off"
// makes the item spawn hidden, which gives both tests something to see when a respawn shows it.
const char* const itemDefs = R"(
entityDef item_net { "spawnclass" "kuItem" "size" "16" "fxRespawn" "fx_net" "respawn" "2" "start_off" "1" }
entityDef fx_net { "spawnclass" "kuEntityFx" }
)";

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/netitems.def", itemDefs));

using kuPythonTool::Shell;

// Two digits a byte keep the leading zero, so 5 becomes "05" and the reader can split the text
// without separators.
std::string Hex(const std::vector<uint8_t>& bytes) {
	std::string out;
	for (uint8_t b : bytes) {
		out += va("%02x", b);
	}
	return out;
}

class ItemNetTest : public NetGameTest {
protected:
	kuItem* SpawnItem() {
		kuDict args;
		args.Set("classname", "item_net");
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return static_cast<kuItem*>(ent);
	}
	// The entity events sent to every client since the last call, decoded.
	std::vector<std::string> SentEvents() {
		// The whole sent list is emptied at the end, messages of other types included, so a second
		// call sees just what came after the first.
		std::vector<std::string> out;
		for (const sent_t& s : net.lobby.sent) {
			if (s.to == "all" && s.type == GAME_RELIABLE_MESSAGE_EVENT) {
				out.push_back(Shell("/usr/bin/python3 tools/gamenet.py reliable 14 " + Hex(s.bytes)));
			}
		}
		net.lobby.sent.clear();
		return out;
	}
	// The value ends at the next comma or brace, so this suits plain numbers and booleans: in
	// {"event": 4, "size": 0} the key "size" gives "0". A missing key gives "-", which no expected
	// value equals.
	static std::string Field(const std::string& json, const char* key) {
		const std::string k = std::string("\"") + key + "\": ";
		const size_t at = json.find(k);
		if (at == std::string::npos) {
			return "-";
		}
		const size_t start = at + k.size();
		return json.substr(start, json.find_first_of(",}", start) - start);
	}
};

TEST_F(ItemNetTest, TheHostSendsRespawnAndItsEffectAsEvents3And4) {
	StartHost();
	Tick();
	kuItem* item = SpawnItem();
	Tick();
	// Starting the host and spawning the item may have sent events too; dropping them leaves the
	// two below to be counted.
	net.lobby.sent.clear();
	item->ProcessEvent(&EV_RespawnFx);
	item->ProcessEvent(&EV_RespawnItem);
	const std::vector<std::string> events = SentEvents();
	// Fatal, because the next lines index both entries.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(Field(events[0], "event"), "4");
	EXPECT_EQ(Field(events[1], "event"), "3");
	for (const std::string& e : events) {
		EXPECT_EQ(Field(e, "entity"), std::to_string(item->entityNumber)) << e;
		EXPECT_EQ(Field(e, "spawn_id"), std::to_string(gameLocal.spawnIds[item->entityNumber])) << e;
		EXPECT_EQ(Field(e, "time"), std::to_string(gameLocal.time)) << e;
		EXPECT_EQ(Field(e, "size"), "0") << e;
		EXPECT_EQ(Field(e, "complete"), "true") << e;
	}
	EXPECT_FALSE(item->IsHidden());
}

TEST_F(ItemNetTest, AClientRespawnsTheItemWhenTheEventArrives) {
	StartClient();
	Tick();
	kuItem* item = SpawnItem();
	// Without this the last check would pass even if the event did nothing.
	ASSERT_TRUE(item->IsHidden());
	Message m;
	// The fields go in the order and widths of an entity event: spawn id, event number, time,
	// parameter size. The size is 0, as a respawn carries no parameters.
	m.msg.WriteBits(gameLocal.GetSpawnId(item), 32);
	m.msg.WriteByte(kuItem::ITEM_NETEVENT_RESPAWN);
	m.msg.WriteBits(gameLocal.time, 32);
	m.msg.WriteByte(0);
	gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_EVENT, m.Read());
	// the client's tick delivers the queue; without a local player it stops short of it
	gameLocal.ClientProcessEntityNetworkEventQueue();
	EXPECT_FALSE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);
	// a client sends nothing of its own
	for (const sent_t& s : net.lobby.sent) {
		EXPECT_NE(s.type, GAME_RELIABLE_MESSAGE_EVENT);
	}
}

}  // namespace
