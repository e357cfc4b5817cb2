// The session's traffic simulation between two ports over loopback, on a
// clock the test moves: latency both ways, the bypass with every net_force*
// at 0, the simulated upstream with its queue and statistics, and the
// dispatch of datagrams by session identifier; the server query and the
// answer a host gives it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/BitMsg.h"
#include "sys/Sys.h"
#include "sys/session/DedicatedServerSearch.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/SessionTraffic.h"
#include "sys/session/tests/LobbyNet.h"
#include "tests/support/TestCommon.h"

namespace {

class SessionTrafficTest : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(portA.InitPort(-1, false));
		ASSERT_TRUE(portB.InitPort(-1, false));
		toB.InitFromIPandPort("127.0.0.1", portB.GetPort());
		a.clock = [this] { return now; };
		b.clock = [this] { return now; };
		testCommon.Clear();
	}
	void TearDown() override {
		for (const char* name : {"net_forceLatency", "net_forceDrop", "net_forceUpstream"}) {
			cvarSystem->SetCVarInteger(name, 0);
		}
		cvarSystem->SetCVarInteger("net_forceUpstreamQueue", 64);
		cvarSystem->SetCVarBool("net_verboseSimulatedTraffic", false);
	}
	// What reaches port b's socket within a short wait, read past b's own queues.
	std::vector<std::string> ArrivedAtB(int expected) {
		std::vector<std::string> got;
		for (int tries = 0; tries < 100 && (int)got.size() < expected; tries++) {
			lobbyAddress_t from;
			char buffer[1200];
			int size = 0;
			while (portB.ReadRawPacket(from, buffer, size, sizeof(buffer))) {
				got.emplace_back(buffer, size);
			}
			Sys_Sleep(2);
		}
		return got;
	}
	void Send(const std::string& text) { a.SendRawPacket(toB, text.data(), (int)text.size(), false); }
	// b's delivered datagrams, polling the socket a little while for each.
	std::vector<std::string> DeliveredAtB(int expected) {
		std::vector<std::string> got;
		for (int tries = 0; tries < 100 && (int)got.size() < expected; tries++) {
			lobbyAddress_t from;
			char buffer[1200];
			int size = 0;
			bool dedicated = true;
			while (b.ReadRawPacket(from, buffer, size, dedicated, sizeof(buffer))) {
				got.emplace_back(buffer, size);
				EXPECT_FALSE(dedicated);
			}
			Sys_Sleep(2);
		}
		return got;
	}

	int now = 1000;
	kuNetSessionPort portA;
	kuNetSessionPort portB;
	kuSessionTraffic a{portA};
	kuSessionTraffic b{portB};
	lobbyAddress_t toB;
};

TEST_F(SessionTrafficTest, WithoutSimulationDatagramsBypassTheQueues) {
	Send("one");
	Send("two");
	EXPECT_EQ(DeliveredAtB(2), (std::vector<std::string>{"one", "two"}));
	EXPECT_EQ(a.NumPooledPackets(), 0) << "nothing was copied into a queue";
	EXPECT_EQ(b.NumPooledPackets(), 0);
}

TEST_F(SessionTrafficTest, LatencyDelaysEachDirectionByHalf) {
	cvarSystem->SetCVarInteger("net_forceLatency", 100);
	Send("late");
	EXPECT_TRUE(ArrivedAtB(1).empty()) << "held in the send queue";
	now = 1049;
	a.TickSendQueue();
	EXPECT_TRUE(ArrivedAtB(1).empty());
	now = 1050;
	a.TickSendQueue();
	EXPECT_EQ(ArrivedAtB(1), std::vector<std::string>{"late"});

	// received: read from the socket at 2000, delivered from 2050
	now = 2000;
	Send("back");  // queued until 2050
	now = 2050;
	a.TickSendQueue();
	now = 2000;
	std::vector<std::string> early = DeliveredAtB(1);
	EXPECT_TRUE(early.empty());
	ASSERT_FALSE(b.recvQueue.IsEmpty()) << "read and queued";
	now = 2049;
	EXPECT_TRUE(DeliveredAtB(1).empty());
	now = 2050;
	EXPECT_EQ(DeliveredAtB(1), std::vector<std::string>{"back"});

	// once the queue has emptied, datagrams bypass it again
	cvarSystem->SetCVarInteger("net_forceLatency", 0);
	Send("straight");
	EXPECT_EQ(DeliveredAtB(1), std::vector<std::string>{"straight"});
	EXPECT_TRUE(b.recvQueue.IsEmpty());
}

TEST_F(SessionTrafficTest, TheUpstreamLimitQueuesOrDropsAndCounts) {
	int outgoing = 4096;
	a.outgoingRate = [&outgoing] { return outgoing; };
	cvarSystem->SetCVarFloat("net_forceUpstream", 1.0f);
	cvarSystem->SetCVarBool("net_verboseSimulatedTraffic", true);

	// no queue: over the limit is dropped and counted
	cvarSystem->SetCVarInteger("net_forceUpstreamQueue", 0);
	Send(std::string(100, 'd'));
	EXPECT_FLOAT_EQ(a.GetUpstreamDropRate(), 100.0f);
	EXPECT_NE(testCommon.prints.find("drop 100 bytes to 127.0.0.1:"), std::string::npos) << testCommon.prints;
	EXPECT_TRUE(ArrivedAtB(1).empty());

	// with a queue: 512 bytes at 1 kB/s wait 500 ms; the dropped rate has decayed meanwhile
	cvarSystem->SetCVarInteger("net_forceUpstreamQueue", 1);
	now = 2000;
	Send(std::string(512, 'q'));
	EXPECT_EQ(a.GetQueuedBytes(), 512);
	EXPECT_FLOAT_EQ(a.GetUpstreamDropRate(), 0.0f);
	EXPECT_NE(testCommon.prints.find("queuing packet: 512 bytes delayed 500 ms\n"), std::string::npos);
	Send(std::string(600, 'f'));
	EXPECT_NE(testCommon.prints.find("full queue: drop 600 bytes"), std::string::npos) << "over the 1 kB queue";
	EXPECT_EQ(a.GetQueuedBytes(), 512);

	// under the limit while one waits: it leaves behind it instead of being lost
	outgoing = 0;
	Send("behind");
	now = 2499;
	a.TickSendQueue();
	EXPECT_TRUE(ArrivedAtB(1).empty());
	now = 2500;
	a.TickSendQueue();
	const std::vector<std::string> arrived = ArrivedAtB(2);
	ASSERT_EQ(arrived.size(), 2u);
	EXPECT_EQ(arrived[0], std::string(512, 'q'));
	EXPECT_EQ(arrived[1], "behind");
	EXPECT_EQ(a.GetQueuedBytes(), 0);
	EXPECT_FLOAT_EQ(a.GetUpstreamQueueRate(), 0.0f);
	EXPECT_NE(testCommon.prints.find("send queued packet size 512 to"), std::string::npos);
}

TEST_F(SessionTrafficTest, DatagramsReachTheLobbyTheirIdentifierNames) {
	const struct {
		std::string bytes;
	} rows[] = {
	    {std::string("\x05\x00p", 3)},  // party
	    {std::string("\x06\x00g", 3)},  // game
	    {std::string("\x07\x00s", 3)},  // game state
	    {std::string("\x04\x00n", 3)},  // lobby bits 0: dropped without a word
	    {std::string("\x00\x00z", 3)},  // identifier 0: reported
	    {std::string("\x09", 1)},       // too short for an identifier
	};
	for (const auto& row : rows) {
		Send(row.bytes);
	}
	Sys_Sleep(20);
	std::vector<std::pair<int, int>> seen;
	for (int pass = 0; pass < 20 && seen.size() < 3; pass++) {
		b.HandlePackets([&](int lobbyType, const lobbyAddress_t& from, kuBitMsg& msg, int sessionID) {
			EXPECT_EQ(from.netAddr.port, portA.GetPort());
			EXPECT_EQ(msg.GetReadCount(), 0) << "the identifier is still to read";
			seen.emplace_back(lobbyType, sessionID);
		});
		Sys_Sleep(2);
	}
	EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 5}, {2, 6}, {3, 7}}));
	size_t lines = 0;
	for (size_t at = testCommon.prints.find("NET: Invalid sessionID 127.0.0.1:"); at != std::string::npos;
	     at = testCommon.prints.find("NET: Invalid sessionID", at + 1)) {
		lines++;
	}
	EXPECT_EQ(lines, 2u) << testCommon.prints;
}

// The payload of the last datagram a machine sent, after its identifier and header byte; the header's
// connectionless type in oobType.
std::vector<uint8_t> LastConnectionless(const lobbynet::Network& net, int& oobType, lobbyAddress_t& to) {
	const lobbynet::Datagram& d = net.log.back().second;
	oobType = d.bytes.size() >= 3 ? d.bytes[2] >> 2 : -1;
	to = d.to;
	return d.bytes.size() >= 3 ? std::vector<uint8_t>(d.bytes.begin() + 3, d.bytes.end()) : std::vector<uint8_t>();
}

TEST(ServerQueryTest, TheQueryCarriesTheVersionAndAHostAnswersWhatItsSearchReads) {
	int now = 1000;
	lobbynet::Network net(&now);
	lobbynet::Machine host(net, "10.0.0.1", &now);
	host.signIn.Add(0x101, "hostuser");
	kuLobby& party = host.Lobby(kuLobby::TYPE_PARTY);
	kuLobby& game = host.Lobby(kuLobby::TYPE_GAME);
	kuMatchParameters parms;
	parms.numSlots = 4;
	host.Host(kuLobby::TYPE_PARTY, parms);
	ASSERT_TRUE(party.IsHost());
	kuLocalUser* master = host.signIn.GetLocalUserByIndex(0);
	const lobbyAddress_t asker = lobbynet::Address("10.0.0.7:4000");
	const uint32_t version = NetGetVersionChecksum();

	kuSessionTraffic::ListServersCommon(party);
	int oob = -1;
	lobbyAddress_t to;
	std::vector<uint8_t> query = LastConnectionless(net, oob, to);
	EXPECT_EQ(oob, kuLobby::OOB_MATCH_QUERY);
	EXPECT_EQ(to.netAddr.type, NA_BROADCAST);
	EXPECT_EQ(to.netAddr.port, net_port.GetInteger());
	ASSERT_EQ(query.size(), 4u);
	EXPECT_EQ((uint32_t)(query[0] | query[1] << 8 | query[2] << 16 | query[3] << 24), version);

	// What the asker's search keeps of each answer; "-" for a refusal.
	auto ask = [&](const std::vector<uint8_t>& request, sessionState_t state, kuLocalUser* user) {
		kuBitMsg msg;
		msg.InitRead(request.data(), (int)request.size());
		kuSessionTraffic::HandleDedicatedServerQueryRequest(asker, msg, party, game, party, state, user);
		std::vector<uint8_t> answer = LastConnectionless(net, oob, to);
		EXPECT_EQ(oob, kuLobby::OOB_MATCH_QUERY_ACK);
		EXPECT_TRUE(to.Compare(asker));
		kuDedicatedServerSearch search;
		kuBitMsg in;
		in.InitRead(answer.data(), (int)answer.size());
		kuSessionTraffic::HandleDedicatedServerQueryAck(asker, in, &search);
		if (search.NumServers() == 0) {
			EXPECT_EQ(answer.size(), 1u) << "a refusal is its bit alone";
			return std::string("-");
		}
		const serverInfo_t& info = *search.DescribeServerAtIndex(0);
		std::string s = std::string(info.serverName.c_str()) + " " + std::to_string(info.gameMode) + " " +
		                std::to_string(info.mapIndex) + (info.inGame ? " ingame " : " lobby ") +
		                std::to_string(info.numPlayers) + "/" + std::to_string(info.maxPlayers);
		for (const kuStr& name : *search.GetServerPlayersAtIndex(0)) {
			s += std::string(" ") + name.c_str();
		}
		return s;
	};
	const std::vector<uint8_t> good = query;
	std::vector<uint8_t> wrong = query;
	wrong[0] ^= 1;
	EXPECT_EQ(ask(good, SESSION_PARTY_LOBBY, master), "hostuser -1 -1 lobby 1/4 hostuser");
	const struct {
		const char* what;
		std::vector<uint8_t> request;
		sessionState_t state;
		bool master;
	} refusals[] = {
	    {"another version", wrong, SESSION_PARTY_LOBBY, true},
	    {"a query cut short", {1, 2}, SESSION_PARTY_LOBBY, true},
	    {"idle", good, SESSION_IDLE, true},
	    {"no master user", good, SESSION_PARTY_LOBBY, false},
	};
	for (const auto& row : refusals) {
		EXPECT_EQ(ask(row.request, row.state, row.master ? master : nullptr), "-") << row.what;
	}

	// a headless server names nobody, so the search shows its address
	cvarSystem->SetCVarBool("net_headlessServer", true);
	EXPECT_EQ(ask(good, SESSION_PARTY_LOBBY, nullptr), "10.0.0.7:4000 -1 -1 lobby 1/4 hostuser");
	cvarSystem->SetCVarBool("net_headlessServer", false);

	// the game's mode and map once there is a game lobby; in game above the game lobby's state
	kuMatchParameters gameParms;
	gameParms.gameMode = 3;
	gameParms.gameMap = 5;
	host.Host(kuLobby::TYPE_GAME, gameParms);
	EXPECT_EQ(ask(good, SESSION_INGAME, master), "hostuser 3 5 ingame 1/4 hostuser");

	// an invitation-only or full party offers no joining
	parms.matchFlags = MATCH_INVITE_REQUIRED;
	party.UpdateMatchParms(parms);
	EXPECT_EQ(ask(good, SESSION_PARTY_LOBBY, master), "-");
	parms.matchFlags = 0;
	parms.numSlots = 1;
	party.UpdateMatchParms(parms);
	EXPECT_EQ(ask(good, SESSION_PARTY_LOBBY, master), "-");
	// nor a peer of someone else's party
	party.Shutdown(false, true);
	EXPECT_EQ(ask(good, SESSION_PARTY_LOBBY, master), "-");
}

}  // namespace
