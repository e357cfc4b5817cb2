// The tic loop and the packet protocol: one node playing alone through its
// loop-back, two instances exchanging commands over an in-memory transport,
// the wire layout, tic expansion and checksum, and the checks every received
// packet passes before it is used.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_net.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_misc.h"
#include "classic/tests/support/ClassicHarness.h"

namespace {

// Stands in for the network under the tic loop, so that one or two instances can be driven frame
// by frame. WireSend copies the outgoing packet from g->netcomm into a log and the other slot's
// inbox, and WireGet puts the oldest waiting packet back into g->netcomm. ScriptedGet feeds a lone
// instance packets made by Packet through the same path. With two instances, VorkLib::SetPlayer
// chooses the one that g refers to, so it comes before the calls meant for that slot. Queues and
// hooks are globals, which the fixture clears and restores.
struct wirePacket_t {
	int node;
	int length;
	std::vector<byte> bytes;
};

// Two instances, slots 0 and 1: each is node 1 to the other. Packets to a node no instance plays are lost.
std::deque<wirePacket_t> inbox[2];
std::vector<wirePacket_t> sentBy[2];
std::deque<wirePacket_t> scripted;  // what a lone instance receives

void WireSend() {
	const int from = VorkLib::GetPlayer();
	const byte* data = reinterpret_cast<const byte*>(&g->netcomm.data);
	// Node 1 is stored as the sender, not the target, because each slot is node 1 to the other.
	// The bytes are copied, so the sender may reuse its buffer at once.
	wirePacket_t p = {1, g->netcomm.dataLength, std::vector<byte>(data, data + g->netcomm.dataLength)};
	sentBy[from].push_back(p);
	if (g->netcomm.remoteNode == 1) {
		inbox[from ^ 1].push_back(p);
	}
}

void WireGet() {
	std::deque<wirePacket_t>& queue = inbox[VorkLib::GetPlayer()];
	if (queue.empty()) {
		g->netcomm.remoteNode = -1;
		return;
	}
	const wirePacket_t p = queue.front();
	queue.pop_front();
	// Clears what the last packet left, so a short one cannot show old commands. The length is
	// passed on as given and may differ from the bytes held, which lets a test claim a wrong
	// length.
	memset(&g->netcomm.data, 0, sizeof(g->netcomm.data));
	memcpy(&g->netcomm.data, p.bytes.data(),
	       p.bytes.size() < sizeof(netpacket_t) ? p.bytes.size() : sizeof(netpacket_t));
	g->netcomm.remoteNode = int16_t(p.node);
	g->netcomm.dataLength = int16_t(p.length);
}

void ScriptedGet() {
	if (scripted.empty()) {
		g->netcomm.remoteNode = -1;
		return;
	}
	// The inbox is empty when only this function fills it, so WireGet delivers the moved packet at
	// once.
	inbox[VorkLib::GetPlayer()].push_back(scripted.front());
	scripted.pop_front();
	WireGet();
}

// One instance as a node of a network game of `nodes` nodes and players.
void JoinNetGame(int player, int nodes) {
	// Writes to the current g, so the instance must exist and be selected before this is called.
	M_LoadDefaults();
	g->netGame = 1;
	g->netcomm.numNodes = int16_t(nodes);
	g->netcomm.netNumPlayers = int16_t(nodes);
	g->netcomm.netConsolePlayer = int16_t(player);
	g->netcomm.ticDupParm = 1;
	g->consolePlayer = g->displayPlayer = player;
	g->ticDup = 1;
	for (int i = 0; i < nodes; i++) {
		g->nodeInGame[i] = 1;
		g->playerInGame[i] = 1;
	}
	g->gameState = GS_INTERMISSION;  // a state whose ticker needs no level
}

// A packet as a peer would send it: the header, n commands, the checksum over them.
std::vector<byte> Packet(int startTic, int player, std::vector<ticcmd_t> cmds, uint32_t flags = 0,
                         int retransmitFrom = 0) {
	netpacket_t p = {};
	p.startTic = byte(startTic);
	p.player = byte(player);
	p.numTics = byte(cmds.size());
	p.retransmitFrom = byte(retransmitFrom);
	for (size_t i = 0; i < cmds.size(); i++) {
		p.cmds[i] = cmds[i];
	}
	const int length = NetbufferSizeFor(int(cmds.size()));
	const byte* raw = reinterpret_cast<const byte*>(&p);
	uint32_t sum = 0x1234567;
	// Reads globalNetworking when the packet is built, so a test sets the flag first. The sum
	// skips the checksum word and weights the following 32-bit words 1, 2, 3 and so on. One
	// command gives 18 bytes and (18 - 4) / 4 = 3 words, so the last two bytes are not covered.
	if (globalNetworking && length >= 8) {
		for (int i = 0; i < (length - 4) / 4; i++) {
			uint32_t w;
			memcpy(&w, raw + 4 + 4 * i, 4);
			sum += w * uint32_t(i + 1);
		}
	}
	// The flags go in after the mask and are not part of the sum.
	p.checksum = (sum & NCMD_CHECKSUM) | flags;
	return std::vector<byte>(raw, raw + length);
}

ticcmd_t Forward(int n) {
	ticcmd_t c = {};
	c.forwardMove = int8_t(n);
	return c;
}

class NetGameTest : public testing::Test {
protected:
	NetGameTest() {
		for (auto& q : inbox) {
			q.clear();
		}
		for (auto& s : sentBy) {
			s.clear();
		}
		scripted.clear();
		savedNetworking = globalNetworking;
	}
	~NetGameTest() override {
		netSend = savedSend;
		netGet = savedGet;
		globalNetworking = savedNetworking;
	}
	kuClassicHarness harness;
	// Both hooks are read by the member initialisers, before a test body can replace them.
	void (*savedSend)() = netSend;
	void (*savedGet)() = netGet;
	bool savedNetworking;
};

TEST_F(NetGameTest, OneNodeRunsItsOwnCommandsThroughTheLoopBack) {
	kuTestInstance instance;
	M_LoadDefaults();
	D_CheckNetGame();
	ASSERT_TRUE(D_PollNetworkStart());
	g->gameState = GS_INTERMISSION;
	EXPECT_EQ(g->netcomm.commId, VORKCOM_ID);
	EXPECT_EQ(g->nodeInGame[0], 1);
	EXPECT_EQ(g->playerInGame[0], 1);

	// the first frame sees all the time since start: 31 commands ahead, then it runs them
	I_SetTime(100);
	testing::internal::CaptureStdout();
	EXPECT_TRUE(TryRunTics(nullptr));
	fflush(stdout);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Out of room for ticcmds: maketic = 31, gameticdiv = 0"), std::string::npos) << out;
	EXPECT_EQ(g->makeTic, 31);
	EXPECT_EQ(g->gameTic, 31);
	// From 31 tics at time 100, each frame adds one: time 101 gives 101 - 69 = 32 and time 109
	// gives 40.
	for (int t = 101; t < 110; t++) {
		I_SetTime(t);
		g->gameKeyDown[g->key_fire] = t == 105;
		EXPECT_TRUE(TryRunTics(nullptr));
		EXPECT_EQ(g->gameTic, t - 69) << "one tic a frame";
		EXPECT_EQ(g->players[0].cmd.buttons, t == 105 ? BT_ATTACK : 0) << "the command built this frame runs";
	}
	EXPECT_FALSE(TryRunTics(nullptr)) << "no time has passed: no command, so no tic";
	EXPECT_EQ(g->gameTic, 40);
}

TEST_F(NetGameTest, RepeatedTicsCarryASpecialOnlyOnce) {
	kuTestInstance instance;
	M_LoadDefaults();
	D_CheckNetGame();
	g->netcomm.ticDupParm = 2;
	ASSERT_TRUE(D_PollNetworkStart());
	g->gameState = GS_INTERMISSION;
	I_SetTime(2);
	// With both times at 0 and the clock at 2, two tics have passed, enough for one command at a
	// repeat count of 2. A pause applied in both tics would leave paused at 0.
	g->lastUpdateTime = g->lastEnterTic = 0;
	g->sendPause = 1;
	ASSERT_TRUE(TryRunTics(nullptr));
	EXPECT_EQ(g->gameTic, 2) << "one command, two tics";
	EXPECT_EQ(g->paused, 1) << "the pause toggles once, not twice";
}

TEST_F(NetGameTest, TwoInstancesExchangeCommandsInTheWireLayout) {
	// two instances of one process: without the engine's networking, so each keeps its own block
	globalNetworking = false;
	netSend = WireSend;
	netGet = WireGet;
	kuTestInstance first(0);
	JoinNetGame(0, 2);
	kuTestInstance second(1);
	JoinNetGame(1, 2);

	int lastTics[2] = {};
	int attacksSeen = 0;
	for (int t = 1; t <= 120; t++) {
		for (int slot = 0; slot < 2; slot++) {
			VorkLib::SetPlayer(slot);
			I_SetTime(t);
			// Slot 1 holds fire on 12 of the 120 frames. The check below asks for only eight,
			// since slot 0 looks at just the last command run when each call returns.
			g->gameKeyDown[g->key_fire] = slot == 1 && t % 10 == 0;
			g->mouseY = slot == 0 ? 3 : 0;
			TryRunTics(nullptr);
			EXPECT_GE(g->gameTic, lastTics[slot]);
			lastTics[slot] = g->gameTic;
			if (slot == 0 && (g->players[1].cmd.buttons & BT_ATTACK)) {
				attacksSeen++;  // player 1's fire reached player 0's game
			}
		}
	}
	VorkLib::SetPlayer(0);
	EXPECT_GT(g->gameTic, 100) << "both nodes' commands kept arriving";
	EXPECT_EQ(g->netGame, 1) << "no consistency failure ended the game";
	EXPECT_GE(attacksSeen, 8);
	VorkLib::SetPlayer(1);
	EXPECT_GT(g->gameTic, 100);
	EXPECT_EQ(g->players[0].cmd.forwardMove, 6) << "player 0's mouse move, doubled by running";

	// the wire layout of a packet player 1 sent
	ASSERT_FALSE(sentBy[1].empty());
	// The header takes 10 bytes and each command 8; byte 8 holds the count and byte 7 the player,
	// with bit 7 masked off. The loop below checks nothing if this packet carries no command.
	const wirePacket_t& p = sentBy[1].back();
	const int n = p.bytes[8];
	EXPECT_EQ(p.length, 10 + 8 * n);
	EXPECT_EQ(p.bytes[7] & 0x7F, 1) << "the sender's player";
	uint32_t word;
	memcpy(&word, p.bytes.data(), 4);
	EXPECT_EQ(word & NCMD_CHECKSUM, 0x1234567u) << "the fixed checksum without the engine's networking";
	// each command: forward, side, turn (16 bits), consistency (16 bits), buttons, second buttons
	for (int i = 0; i < n; i++) {
		EXPECT_EQ(int8_t(p.bytes[10 + 8 * i]), 0) << "player 1 does not move";
	}
}

TEST_F(NetGameTest, TicsOnTheWireExpandAgainstTheNextTicToBuild) {
	kuTestInstance instance;
	// A low byte is placed in makeTic's block of 256 unless it lies more than 64 away. The low
	// byte of 260 is 4: 68 is 64 ahead and gives 256 + 68 = 324, but 69 is 65 ahead and falls back
	// to 69. Against 250, a 5 lies 245 behind and moves on to 261.
	struct {
		int makeTic, low, expanded;
	} cases[] = {{260, 250, 250}, {260, 4, 260}, {260, 68, 324}, {260, 69, 69},  {10, 250, -6},
	             {250, 5, 261},   {0, 0, 0},     {300, 44, 300}, {300, 108, 364}};
	for (const auto& c : cases) {
		g->makeTic = c.makeTic;
		EXPECT_EQ(ExpandTics(c.low), c.expanded) << c.makeTic << " " << c.low;
	}
}

TEST_F(NetGameTest, ChecksumIsFixedWithoutNetworkingAndWeightedWithIt) {
	kuTestInstance instance;
	g->netbuffer->numTics = 1;
	g->netbuffer->startTic = 7;
	g->netbuffer->cmds[0] = Forward(9);
	globalNetworking = false;
	EXPECT_EQ(NetbufferChecksum(), 0x1234567u);
	// Set before Packet, which reads it too; otherwise both sums would be the fixed start value.
	globalNetworking = true;
	const std::vector<byte> expected = Packet(7, 0, {Forward(9)});
	uint32_t word;
	memcpy(&word, expected.data(), 4);
	EXPECT_EQ(NetbufferChecksum(), word);
	EXPECT_NE(NetbufferChecksum(), 0x1234567u);
}

TEST_F(NetGameTest, ReceivedPacketsAreCheckedBeforeUse) {
	globalNetworking = true;
	netGet = ScriptedGet;
	kuTestInstance instance;
	JoinNetGame(0, 2);
	const ticcmd_t a = Forward(11), b = Forward(22);

	// 0x85 without bit 7 is player 5. Byte 12 belongs to the first command and is altered after
	// the checksum was made. For 65 commands the claimed length grows by 8 * 63 to 530 = 10 + 8 *
	// 65, so that it agrees with the count; a length that disagrees would end the reading and
	// leave the later packets queued.
	struct {
		const char* name;
		int node;
		std::vector<byte> bytes;
		int lengthDelta;
	} bad[] = {
	    {"node past the table", 9, Packet(0, 1, {a, b}), 0},
	    {"negative node", -3, Packet(0, 1, {a, b}), 0},
	    {"player past the four", 1, Packet(0, 4, {a, b}), 0},
	    {"player with bit 7 still past the four", 1, Packet(0, 0x85, {a, b}), 0},
	    {"bad checksum", 1,
	     [&] {
		     std::vector<byte> p = Packet(0, 1, {a, b});
		     p[12] ^= 1;
		     return p;
	     }(),
	     0},
	    {"more commands than the ring", 1,
	     [&] {
		     std::vector<byte> p = Packet(0, 1, {a, b});
		     p[8] = 65;
		     return p;
	     }(),
	     8 * 63},
	};
	for (const auto& c : bad) {
		scripted.push_back({c.node, int(c.bytes.size()) + c.lengthDelta, c.bytes});
	}
	scripted.push_back({1, 0, Packet(0, 1, {a, b})});
	scripted.back().length = int(scripted.back().bytes.size());
	GetPackets();
	EXPECT_TRUE(scripted.empty()) << "bad packets are dropped and the next one is read";
	EXPECT_EQ(g->netTics[1], 2);
	EXPECT_EQ(g->netCmds[1][0].forwardMove, 11);
	EXPECT_EQ(g->netCmds[1][1].forwardMove, 22);
	for (int p = 0; p < MAXPLAYERS; p++) {
		if (p != 1) {
			EXPECT_EQ(g->netCmds[p][0].forwardMove, 0) << "player " << p;
		}
	}

	// a length that its command count does not give ends the reading
	scripted.push_back({1, 30, Packet(2, 1, {a})});
	scripted.push_back({1, 18, Packet(2, 1, {a})});
	// The first packet holds 18 bytes but claims 30, so this call stops there and leaves the
	// second one waiting.
	GetPackets();
	EXPECT_EQ(g->netTics[1], 2);
	GetPackets();
	EXPECT_EQ(g->netTics[1], 3) << "the next reading takes the packet after it";
}

TEST_F(NetGameTest, DuplicatesGapsAndRetransmits) {
	globalNetworking = true;
	netGet = ScriptedGet;
	kuTestInstance instance;
	JoinNetGame(0, 2);
	// Requests are compared with this value: 3 and 5 lie behind it, 40 ahead.
	g->makeTic = 10;
	auto receive = [&](std::vector<byte> bytes) {
		scripted.push_back({1, int(bytes.size()), bytes});
		GetPackets();
	};
	receive(Packet(0, 1, {Forward(1), Forward(2), Forward(3), Forward(4)}));
	EXPECT_EQ(g->netTics[1], 4);
	// netTics[1] is the next tic expected from node 1. This packet ends at 2 + 2 = 4, already
	// reached, so its commands are ignored.
	receive(Packet(2, 1, {Forward(9), Forward(9)}));
	EXPECT_EQ(g->netTics[1], 4) << "ends where the received tics end: a duplicate";
	EXPECT_EQ(g->netCmds[1][3].forwardMove, 4);
	receive(Packet(1, 1, {Forward(9)}));
	EXPECT_EQ(g->netTics[1], 4) << "out of order";
	receive(Packet(6, 1, {Forward(7)}));
	EXPECT_EQ(g->netTics[1], 4) << "tics 4 and 5 were missed";
	EXPECT_EQ(g->remoteResend[1], 1) << "so the node is asked to send again";
	// Holds tics 3, 4 and 5. The first is already there, so only the other two are stored, and
	// filling the gap clears the resend request.
	receive(Packet(3, 1, {Forward(9), Forward(5), Forward(6)}));
	EXPECT_EQ(g->netTics[1], 6) << "an overlap takes only the new commands";
	EXPECT_EQ(g->netCmds[1][3].forwardMove, 4);
	EXPECT_EQ(g->netCmds[1][5].forwardMove, 6);
	EXPECT_EQ(g->remoteResend[1], 0);

	g->resendCount[1] = 0;
	// Carries no commands and ends at tic 6, already reached, yet its request must still be
	// followed. A count of 0 lets it through and then becomes 10; the next request only lowers the
	// count to 9.
	receive(Packet(6, 1, {}, NCMD_RETRANSMIT, 3));
	EXPECT_EQ(g->resendTo[1], 3);
	EXPECT_EQ(g->resendCount[1], 10);
	receive(Packet(6, 1, {}, NCMD_RETRANSMIT, 5));
	EXPECT_EQ(g->resendTo[1], 3) << "another request waits for ten packets";
	EXPECT_EQ(g->resendCount[1], 9);
	g->resendCount[1] = 0;
	receive(Packet(6, 1, {}, NCMD_RETRANSMIT, 40));
	EXPECT_EQ(g->resendTo[1], 3) << "a request for commands not yet built is not followed";

	receive(Packet(6, 1, {}, NCMD_EXIT));
	EXPECT_EQ(g->nodeInGame[1], 0);
	EXPECT_EQ(g->playerInGame[1], 0);
	EXPECT_STREQ(g->exitMessage, "Player 2 left the game");
	// Compares addresses: the message must point at exitMessage itself, not at a copy.
	EXPECT_EQ(g->players[0].message, g->exitMessage);
}

TEST_F(NetGameTest, QuittingTellsTheOtherNodesAndPlaysOnAlone) {
	globalNetworking = true;
	netSend = WireSend;
	kuTestInstance instance;
	JoinNetGame(0, 2);
	D_QuitNetGame();
	ASSERT_EQ(sentBy[0].size(), 1u);
	uint32_t word;
	memcpy(&word, sentBy[0][0].bytes.data(), 4);
	EXPECT_NE(word & NCMD_EXIT, 0u);
	EXPECT_EQ(g->netGame, 0);
	EXPECT_EQ(g->netcomm.numNodes, 1);
	EXPECT_EQ(g->nodeInGame[1], 0);
	EXPECT_EQ(g->nodeInGame[0], 1);
	EXPECT_EQ(g->consolePlayer, 0);
}

TEST_F(NetGameTest, TheStartWaitsForEveryNodeThenTimesOut) {
	globalNetworking = false;
	netSend = WireSend;
	netGet = WireGet;
	kuTestInstance host(0);
	JoinNetGame(0, 2);
	g->startskill = 3;
	g->noMonsters = 1;
	kuTestInstance guest(1);
	JoinNetGame(1, 2);
	kuTestDialogs dialogs;
	testing::internal::CaptureStdout();
	VorkLib::SetPlayer(0);
	I_SetTime(1);
	EXPECT_FALSE(D_ArbitrateNetStart()) << "node 1 has not answered";
	VorkLib::SetPlayer(1);
	I_SetTime(1);
	// Takes the setup packet sent by the host's call, which carries the skill and monster settings
	// made on the host.
	EXPECT_TRUE(D_ArbitrateNetStart());
	EXPECT_EQ(g->startskill, 3);
	EXPECT_EQ(g->noMonsters, 1);
	// A bare 10-byte header from player 1, without commands, is enough as an answer.
	inbox[0].push_back({1, 10, Packet(0, 1, {})});
	VorkLib::SetPlayer(0);
	EXPECT_TRUE(D_ArbitrateNetStart()) << "node 1's packet marks it answered";
	VorkLib::SetPlayer(1);
	// Sets netGame back to 1 for the guest, so the 0 checked at the end comes from the time-out.
	// The call at time 36 also returns true: the wait is over, not necessarily with a connection.
	JoinNetGame(1, 2);
	I_SetTime(36);
	EXPECT_TRUE(D_ArbitrateNetStart());
	fflush(stdout);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Sending setup info to node 1"), std::string::npos);
	EXPECT_NE(out.find("Received setup info"), std::string::npos);
	EXPECT_NE(out.find("NET GAME TIMED OUT!"), std::string::npos);
	EXPECT_EQ(g->netGame, 0) << "the timed-out start plays alone";
	EXPECT_EQ(dialogs.Queue(), "GDM_OPPONENT_CONNECTION_LOST");
}

}  // namespace
