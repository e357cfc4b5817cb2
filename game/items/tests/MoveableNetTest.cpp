// Exploding barrels in network play: the host's explosion event as the
// independent reader (tools/gamenet.py) decodes it, a client playing the
// effects of an event that is on time and none of a late one, and the
// snapshots of props and barrels decoded field by field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/items/Moveable.h"
#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"
#include "game/weapons/Projectile.h"
#include "kulib/BitMsg.h"

namespace {

using namespace kuNet;

// mtr_lightexplode gives the barrel a light to switch on when its effects run. The client test
// reads that light's handle to tell a played explosion from a skipped one, so the key has to stay.
const char* const moveableDefs = R"(
entityDef barrel_net { "spawnclass" "kuExplodingBarrel" "nodrop" "1" "snd_explode" "barrel_net_boom" "def_splash_damage" "" "mtr_lightexplode" "lights/boom" }
entityDef crate_net { "spawnclass" "kuMoveable" "nodrop" "1" }
)";

// Registration happens while the namespace's variables are initialised, before the tests start.
// GoogleTest owns the environment from then on, so nothing here deletes it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/netmoveables.def", moveableDefs));

using kuPythonTool::Shell;

// Two digits for a byte, also below 16, keep the string at a fixed width: 5 and 255 give "05ff".
std::string Hex(const byte* data, size_t size) {
	std::string out;
	for (size_t i = 0; i < size; i++) {
		out += va("%02x", data[i]);
	}
	return out;
}

// Returns the raw text between the key and the next comma or closing brace, or "-" when the key is
// absent. With {"bits_left": 0, "time": 7} the key "time" gives 7. A list is cut at its first
// comma, so lists have to be looked for in the whole text instead.
std::string Field(const std::string& json, const char* key) {
	const std::string k = std::string("\"") + key + "\": ";
	const size_t at = json.find(k);
	if (at == std::string::npos) {
		return "-";
	}
	const size_t start = at + k.size();
	return json.substr(start, json.find_first_of(",}", start) - start);
}

class MoveableNetTest : public NetGameTest {
protected:
	// T must be the definition's class or a base of it: a mismatch is recorded as a failure, but
	// the cast that follows is unchecked.
	template <class T>
	T* SpawnProp(const char* def, const char* origin) {
		kuDict args;
		args.Set("classname", def);
		args.Set("origin", origin);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(T::Type));
		return static_cast<T*>(ent);
	}
	// The explosion event of the barrel as the client's queue gets it, sent at the time given.
	void Deliver(kuExplodingBarrel* barrel, int sentAt) {
		Message m;
		m.msg.WriteBits(gameLocal.GetSpawnId(barrel), 32);
		m.msg.WriteByte(kuExplodingBarrel::BARREL_EVENT_EXPLODE);
		m.msg.WriteBits(sentAt, 32);
		// The length of the parameters in bytes, which must match the 32 bits written next. The
		// time goes in twice: first as the event's own time, then as the explosion time the barrel
		// reads from the parameters.
		m.msg.WriteByte(4);
		m.msg.WriteBits(sentAt, 32);
		gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_EVENT, m.Read());
		// Works off the queue at once, so the effects can be checked without a tick that would
		// move the clock.
		gameLocal.ClientProcessEntityNetworkEventQueue();
	}
};

TEST_F(MoveableNetTest, TheHostSendsTheExplosionTimeAsEvent2) {
	StartHost();
	Tick();
	kuExplodingBarrel* barrel = SpawnProp<kuExplodingBarrel>("barrel_net", "100 0 0");
	Tick();
	// Spawning and ticking may have sent messages too; from here the list holds what the explosion
	// causes.
	net.lobby.sent.clear();
	barrel->ProcessEvent(&EV_Explode);
	std::vector<std::string> events;
	for (const sent_t& s : net.lobby.sent) {
		if (s.to == "all" && s.type == GAME_RELIABLE_MESSAGE_EVENT) {
			events.push_back(
			    Shell("/usr/bin/python3 tools/gamenet.py reliable 14 " + Hex(s.bytes.data(), s.bytes.size())));
		}
	}
	ASSERT_EQ(events.size(), 1u);
	const std::string& e = events[0];
	EXPECT_EQ(Field(e, "event"), "2") << e;
	EXPECT_EQ(Field(e, "entity"), std::to_string(barrel->entityNumber)) << e;
	EXPECT_EQ(Field(e, "time"), std::to_string(gameLocal.time)) << e;
	EXPECT_EQ(Field(e, "size"), "4") << e;
	EXPECT_EQ(Field(e, "complete"), "true") << e;
	// the parameters: the explosion's game time, nothing else
	const size_t params = e.find("\"params\": [");
	ASSERT_NE(params, std::string::npos) << e;
	std::vector<byte> bytes;
	// The 11 skips the text "params": [ with its quotes and space. std::stoi stops at the comma by
	// itself; a comma and its space are then stepped over together, while a closing bracket stays
	// put and ends the loop. An empty list gives no bytes.
	for (size_t at = params + 11; at < e.size() && e[at] != ']';) {
		bytes.push_back(static_cast<byte>(std::stoi(e.substr(at))));
		at = e.find_first_of(",]", at);
		at += e[at] == ',' ? 2 : 0;
	}
	ASSERT_EQ(bytes.size(), 4u);
	const std::string payload =
	    Shell("/usr/bin/python3 tools/gamenet.py barrelevent " + Hex(bytes.data(), bytes.size()));
	EXPECT_EQ(payload, "{\"bits_left\": 0, \"time\": " + std::to_string(gameLocal.time) + "}\n");
}

TEST_F(MoveableNetTest, AClientPlaysAnExplosionOnTimeAndSkipsALateOne) {
	StartClient();
	Tick();
	kuExplodingBarrel* onTime = SpawnProp<kuExplodingBarrel>("barrel_net", "100 0 0");
	kuExplodingBarrel* late = SpawnProp<kuExplodingBarrel>("barrel_net", "-100 0 0");
	Tick(90);
	// The sent times are counted back from the barrel's own time group. The definition sets no
	// explode_lapse, so the limit is 1000 ms: an age of 800 plays and one of 1200 does not.
	const int now = gameLocal.GetTimeGroupTime(onTime->timeGroup);
	Deliver(onTime, now - 800);
	Deliver(late, now - 1200);
	// the explosion light shows the effects ran
	EXPECT_EQ(onTime->GetLightHandle(), 0);
	EXPECT_EQ(late->GetLightHandle(), -1);
	// the client never explodes a barrel itself
	EXPECT_EQ(onTime->GetState(), BARREL_INTACT);
	EXPECT_EQ(late->GetState(), BARREL_INTACT);
}

TEST_F(MoveableNetTest, SnapshotsDecodeAsTheBodyAndTheHiddenBit) {
	StartHost();
	Tick();
	kuMoveable* crate = SpawnProp<kuMoveable>("crate_net", "1 2 3");
	kuExplodingBarrel* barrel = SpawnProp<kuExplodingBarrel>("barrel_net", "4 5 6");
	struct Case {
		kuMoveable* ent;
		const char* kind;
		bool hide;
		const char* position;
		const char* hidden;
		const char* bitsLeft;
	};
	// The barrel writes one bit more than the crate, whose body fills whole bytes, so 8 - 1 = 7
	// bits of its last byte stay unused. The crate has no hidden field, hence "-". The hidden row
	// has to come last, because nothing shows the barrel again.
	const Case cases[] = {
	    {crate, "moveable", false, "[1.0, 2.0, 3.0]", "-", "0"},
	    {barrel, "explodingbarrel", false, "[4.0, 5.0, 6.0]", "0", "7"},
	    {barrel, "explodingbarrel", true, "[4.0, 5.0, 6.0]", "1", "7"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.kind) + (c.hide ? " hidden" : ""));
		if (c.hide) {
			c.ent->Hide();
		}
		byte buffer[64];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		c.ent->WriteToSnapshot(msg);
		const std::string json =
		    Shell(std::string("/usr/bin/python3 tools/gamenet.py ") + c.kind + " " + Hex(buffer, msg.GetSize()));
		EXPECT_NE(json.find(std::string("\"position\": ") + c.position), std::string::npos) << json;
		EXPECT_EQ(Field(json, "hidden"), c.hidden) << json;
		EXPECT_EQ(Field(json, "bits_left"), c.bitsLeft) << json;
		EXPECT_EQ(Field(json, "complete"), "true") << json;
	}
}

}  // namespace
