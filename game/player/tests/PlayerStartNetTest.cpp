// A player start's teleport on the network: the host sends it as event 2
// naming the player in 12 bits, which the independent reader
// (tools/gamenet.py) reads back; a staged teleport is not sent.

#include <gtest/gtest.h>

#include <string>

#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"
#include "game/world/Misc.h"

namespace {

using namespace kuNet;
using kuPythonTool::Shell;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

class PlayerStartNetTest : public NetGameTest {};

TEST_F(PlayerStartNetTest, TheHostSendsADirectTeleportAsEvent2NamingThePlayer) {
	StartHost();
	Tick();
	kuEntity* player = NetPlayer(1);  // the remote one
	ASSERT_NE(player, nullptr);
	const struct {
		const char* visualFx;
		bool sent;
	} cases[] = {{"0", true}, {"1", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.visualFx);
		kuDict args;
		args.Set("origin", "40 0 0");
		args.Set("visualFx", c.visualFx);
		kuEntity* start = gameLocal.SpawnEntityType(kuPlayerStart::Type, &args);
		net.lobby.sent.clear();
		start->ProcessEvent(&EV_Activate, player);
		if (!c.sent) {
			EXPECT_TRUE(net.lobby.sent.empty());
			continue;
		}
		ASSERT_EQ(net.lobby.sent.size(), 1u);
		EXPECT_EQ(net.lobby.sent[0].to, "all");
		EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_EVENT);
		const std::string decoded =
		    Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(net.lobby.sent[0].bytes) + " teleport");
		EXPECT_EQ(decoded, "{\"entity\": " + std::to_string(start->entityNumber) +
		                       ", \"event\": 2, \"player\": " + std::to_string(player->entityNumber) +
		                       ", \"size\": 2, \"time\": " + std::to_string(gameLocal.time) + "}\n");
	}
}

}  // namespace
