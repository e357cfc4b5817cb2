// The player's power-up and knock-back events on the network, as the
// independent reader (tools/gamenet.py) decodes them: a power-up longer than
// the event's 16-bit field is sent in parts while time remains, its end sends
// a duration of 0, and a client applies and clears what it is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;
using kuPythonTool::Shell;

// Plays the host's power-up timer and damage code against a recorded lobby, and has a separate
// Python process decode the event messages that were sent. The decoded lines are compared as text,
// so key order and spacing count. Reading the events empties the lobby's list, which makes each
// check cover what was sent since the one before. The client test goes the other way: it packs
// event bytes by hand and gives them to ClientReceiveEvent.
const char* const hurtDefs = R"(
entityDef damage_push { "damage" "0" "knockback" "100" }
)";

// Registered during static initialization, so it is in place before the tests run; gtest takes
// ownership and deletes it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/nethurt.def", hurtDefs));

class PlayerNetEventTest : public NetGameTest {
protected:
	// The decoded player events of this kind sent since the last call.
	std::vector<std::string> Events(const char* kind) {
		std::vector<std::string> out;
		for (const sent_t& s : net.lobby.sent) {
			if (s.type == GAME_RELIABLE_MESSAGE_EVENT) {
				out.push_back(Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(s.bytes) + " " + kind));
			}
		}
		// Messages of other types go too, so a second call straight after returns nothing.
		net.lobby.sent.clear();
		return out;
	}
	// The line carries the current game time, so it must be built after At has moved the clock.
	std::string PowerUp(const kuEntity* player, int powerup, int duration) {
		return "{\"duration\": " + std::to_string(duration) + ", \"entity\": " + std::to_string(player->entityNumber) +
		       ", \"event\": 5, \"powerup\": " + std::to_string(powerup) +
		       ", \"size\": 4, \"time\": " + std::to_string(gameLocal.time) + "}\n";
	}
	static void At(int ms) {
		// The old time becomes previousTime, so a step spans the whole interval since the last
		// one.
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = ms;
	}
};

TEST_F(PlayerNetEventTest, ALongPowerUpIsSentInPartsAndItsEndAsNothing) {
	StartHost();
	Tick();
	kuPlayer* player = NetPlayer(1);
	ASSERT_NE(player, nullptr);
	const int start = gameLocal.time;
	net.lobby.sent.clear();
	ASSERT_TRUE(player->GivePowerUp(4, 70000, 2));
	// 70000 is more than a signed 16-bit field holds, so 32767 goes out first while the inventory
	// keeps the full end time.
	EXPECT_EQ(Events("powerup"), std::vector<std::string>{PowerUp(player, 4, 32767)});
	EXPECT_EQ(player->inventory.powerupEnd[4], start + 70000);

	struct step_t {
		int at;
		int sent;  // -1 nothing
	};
	// At 32767 there are 37233 ms left, capped to 32767 again; at 65534 the last 4466 fit. One
	// millisecond before a part runs out nothing is sent, and 70000 sends the closing 0.
	const step_t steps[] = {{32766, -1}, {32767, 70000 - 32767}, {60000, -1}, {65534, 70000 - 65534}, {69999, -1},
	                        {70000, 0}};
	for (const step_t& s : steps) {
		At(start + s.at);
		player->UpdatePowerUps();
		const std::vector<std::string> want =
		    s.sent < 0 ? std::vector<std::string>{}
		               : std::vector<std::string>{PowerUp(player, 4, std::min(s.sent, 32767))};
		EXPECT_EQ(Events("powerup"), want) << s.at;
	}
	EXPECT_FALSE(player->PowerUpActive(4));
}

TEST_F(PlayerNetEventTest, AClientAppliesAndClearsWhatItIsSent) {
	StartHost();
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	kuPlayer* player = gameLocal.GetLocalPlayer();
	ASSERT_NE(player, nullptr);
	byte buffer[16];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// The index comes first and then the duration in milliseconds, 16 bits each, which makes the 4
	// bytes the host test sees.
	msg.WriteShort(4);
	msg.WriteShort(5000);
	kuBitMsg read;
	read.InitRead(buffer, msg.GetSize());
	EXPECT_TRUE(player->ClientReceiveEvent(kuPlayer::EVENT_POWERUP, gameLocal.time, read));
	EXPECT_TRUE(player->PowerUpActive(4));
	EXPECT_EQ(player->inventory.powerupEnd[4], gameLocal.time + 5000);
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteShort(4);
	msg.WriteShort(0);
	read.InitRead(buffer, msg.GetSize());
	EXPECT_TRUE(player->ClientReceiveEvent(kuPlayer::EVENT_POWERUP, gameLocal.time, read));
	EXPECT_FALSE(player->PowerUpActive(4));
	// an index past the power-ups changes nothing
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteShort(-3);
	msg.WriteShort(100);
	read.InitRead(buffer, msg.GetSize());
	// The event still counts as handled; the refusal shows in the mask, which the clear before
	// left at 0.
	EXPECT_TRUE(player->ClientReceiveEvent(kuPlayer::EVENT_POWERUP, gameLocal.time, read));
	EXPECT_EQ(player->inventory.powerupMask, 0);
}

TEST_F(PlayerNetEventTest, TheHostSendsTheKnockBackAsEvent9) {
	StartHost();
	Tick();
	kuPlayer* player = NetPlayer(1);
	ASSERT_NE(player, nullptr);
	// Starting from rest, the velocity in the event is the knock-back alone.
	player->physicsObj.SetLinearVelocity(vec3_origin);
	net.lobby.sent.clear();
	player->Damage(nullptr, nullptr, kuVec3(0, 0, 1), "damage_push", 1.0f, 0);
	const std::vector<std::string> events = Events("knockback");
	ASSERT_FALSE(events.empty());
	// A knockback of 100 straight up gives 500 units per second for 200 ms, although the damage is
	// 0. Three floats and one byte make the 13 bytes.
	EXPECT_EQ(events[0], "{\"entity\": " + std::to_string(player->entityNumber) +
	                         ", \"event\": 9, \"knockback_ms\": 200, \"size\": 13, \"time\": " +
	                         std::to_string(gameLocal.time) + ", \"velocity\": [0.0, 0.0, 500.0]}\n");
}

}  // namespace
