// The three network tables a developer turns on with net_drawDebugHud, read
// back through a recording 2D stand-in: the texts, colours and places of the
// rows for peers in known states, for an empty lobby and a full one, and the
// snapshot metrics' graphs with their samples.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/Console.h"
#include "framework/console/DebugGraph.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "sys/session/Lobby.h"
#include "sys/session/tests/LobbyNet.h"

namespace {

using lobbynet::Address;

// Takes the place of the global console while it lives and owns the graphs the lobby asks for, so
// that a test can look at their samples.
class GraphConsole : public kuConsole {
public:
	// The initializer saves the old pointer before the body overwrites the global. Reversed, the
	// destructor would put back a pointer to this dying object.
	GraphConsole() : previous(console) { console = this; }
	~GraphConsole() override { console = previous; }
	void Init() override {}
	void Shutdown() override {}
	bool ProcessEvent(const sysEvent_t*, bool) override { return false; }
	bool Active() override { return false; }
	void ClearNotifyLines() override {}
	void Open() override {}
	void Close() override {}
	void Draw(bool) override {}
	void Print(const char*) override {}
	void PrintOverlay(kuOverlayHandle&, justify_t, const char*, ...) override {}
	kuDebugGraph* CreateGraph(int numItems) override {
		graphs.push_back(std::make_unique<kuDebugGraph>(numItems));
		// The caller gets a plain pointer. The graph itself is held by unique_ptr, so growth of
		// the vector doesn't move it.
		return graphs.back().get();
	}
	// Does nothing because the vector owns the graphs; deleting one here would free it twice.
	void DestroyGraph(kuDebugGraph*) override {}

	std::vector<std::unique_ptr<kuDebugGraph>> graphs;

private:
	kuConsole* previous;
};

// Fixed figures for the upstream line. Rates are in bytes a second and are shown divided by 1024,
// so 2048 reads as 2.00 kB/s.
class DebugSession : public kuSessionCallbacks {
public:
	const char* GetStateString() const override { return "STATE_INGAME"; }
	int GetQueuedBytes() const override { return 1234; }
	float GetUpstreamDropRate() const override { return 2048.0f; }
	float GetUpstreamQueueRate() const override { return 1024.0f; }
};

// What Add puts into a peer slot. A null name means that the slot gets no user, and an ack of -1
// that none is queued.
struct peerState_t {
	const char* ip;
	const char* name;
	float outRate, inRate;  // bytes a second
	int outBytes, inBytes;
	int ping;
	bool loaded;
	int reliables, reliableBytes, ack;
	float throttleCounter, maxSnapBps;
	int throttledSnapRate;
};

class LobbyDebugTest : public ::testing::Test {
protected:
	void SetUp() override {
		// These variables are global, so each test sets the ones it depends on instead of trusting
		// what an earlier test left.
		cvarSystem->SetCVarBool("net_useGameStateLobby", false);
		cvarSystem->SetCVarFloat("net_forceUpstream", 0.0f);
		cvarSystem->SetCVarFloat("net_peer_throttle_bps_host_threshold", 1024.0f);
		cvarSystem->SetCVarFloat("net_peer_throttle_bps_peer_threshold_pct", 0.6f);
		lobby.Initialize(kuLobby::TYPE_GAME, &cb);
		// The lobby reads the time from the fixture, so a test moves time forward by changing now.
		lobby.clock = [this] { return now; };
		lobby.isHost = true;
	}
	// Two of the tests turn the upstream limit on, which adds a line to the tables. It has to be
	// off again for whatever runs next.
	void TearDown() override { cvarSystem->SetCVarFloat("net_forceUpstream", 0.0f); }

	int Add(const peerState_t& s, bool established = true) {
		const int slot = lobby.AddPeer(Address(s.ip), lobby.GenerateSessionID());
		if (established) {
			lobby.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
		}
		kuLobby::peer_t& peer = lobby.GetPeer(slot);
		kuPacketProcessor& proc = *peer.packetProc;
		// The counters are written straight into the packet processor, with no traffic behind
		// them. Each rate is stored both as a float and as a whole number of bytes a second.
		proc.outgoingRateBytes = s.outRate;
		proc.incomingRateBytes = s.inRate;
		proc.outgoingBytesPerSec = (int)s.outRate;
		proc.incomingBytesPerSec = (int)s.inRate;
		proc.outgoingBytes = s.outBytes;
		proc.incomingBytes = s.inBytes;
		proc.reliableCount = s.reliables;
		proc.reliableDataLen = s.reliableBytes;
		proc.queuedReliableAck = s.ack;
		peer.lastPingRtt = s.ping;
		peer.loaded = s.loaded;
		peer.throttleCounter = s.throttleCounter;
		peer.maxSnapBps = s.maxSnapBps;
		peer.throttledSnapRate = s.throttledSnapRate;
		if (s.name == nullptr) {
			return slot;
		}
		lobbyUser_t user;
		// Adding the slot number keeps the ids of the users in one lobby distinct, and peerIndex
		// ties the name to its row.
		user.lobbyUserID = lobbyUserID_t(0x200 + slot, kuLobby::TYPE_GAME);
		user.peerIndex = slot;
		user.SetGamerTag(s.name);
		lobby.AllocUser(user);
		return slot;
	}

	// Three peers: a busy one, one still connecting and a quiet one.
	void ThreePeers() {
		Add({"10.0.0.2", "joinerA", 30 * 1024.0f, 2048.0f, 2 * 1048576, 1048576, 45, true, 3, 120, 7, 1.5f, 512.0f,
		     200});
		// no user: the host would tell the others that a user of a machine not yet established left
		Add({"10.0.0.3", nullptr, 0, 0, 0, 0, 0, false, 0, 0, -1, 0, -1, 0}, false);
		// This peer lands in slot 2, behind the connecting one in slot 1. Its 17-letter name is
		// there for the table that cuts names to ten.
		Add({"10.0.0.4", "averyverylongname", 512.0f, 256.0f, 0, 0, 120, false, 0, 0, -1, 0, -1, 0});
	}

	std::vector<drawCall_t> Texts() const { return rs.Of(drawCall_t::SMALL_STRING); }

	// The order matters: members are destroyed from the last to the first, so the lobby goes while
	// the session, the console with its graphs and the renderer it uses still exist.
	kuRecordingRenderSystem rs;
	GraphConsole graphConsole;
	DebugSession cb;
	kuLobby lobby;
	int now = 5000;
};

// Compares one recorded string exactly. Text, place and colour are checked separately, so a
// failure names the one that differs.
void ExpectText(const drawCall_t& call, int x, int y, const std::string& text, const kuVec4& color) {
	EXPECT_EQ(call.text, text);
	EXPECT_EQ(call.x, x) << text;
	EXPECT_EQ(call.y, y) << text;
	EXPECT_TRUE(call.color == color) << text;
	EXPECT_FALSE(call.forceColor) << text;
}

const std::string dashes132(132, '-');
const char* const hud1Header =
    "# Peer                   | Sent kB/s | Recv kB/s | Sent MB | Recv MB | Ping   | L |  %  | R.NM | R.SZ | R.AK | T";
const char* const hud2Header = "Peer           | Sent kB/s | Recv kB/s | L | R | Resources";

TEST_F(LobbyDebugTest, ConnectionTableListsEstablishedPeersWithTotals) {
	ThreePeers();
	cvarSystem->SetCVarFloat("net_forceUpstream", 32.0f);
	lobby.DrawDebugNetworkHUD();

	const std::vector<drawCall_t> filled = rs.Of(drawCall_t::FILLED);
	ASSERT_EQ(filled.size(), 1u);
	EXPECT_EQ(filled[0].w, 1550.0f);
	// The height counts slots, not drawn rows: nine lines of 15 plus 20 give 155, although the
	// connecting slot shows no text.
	EXPECT_EQ(filled[0].h, (3 + 5 + 1) * 15 + 20.0f) << "three slots and the upstream line";
	EXPECT_TRUE(filled[0].color == kuVec4(0.0f, 0.0f, 0.0f, 0.7f));

	const std::vector<drawCall_t> t = Texts();
	ASSERT_EQ(t.size(), 7u);
	ExpectText(t[0], 20, 20, hud1Header, colorGreen);
	ExpectText(t[1], 20, 35, dashes132, colorGreen);
	// above 20 kB/s out: red; the connecting slot has no row
	ExpectText(
	    t[2], 20, 50,
	    "0      10.0.0.2:27015(G) | 30.00 kB/s | 2.00 kB/s | 2.00 MB | 1.00 MB |  45 ms | 1 | 0% | 3 | 120 | 1 | "
	    "1.50 / 512.00 / 200",
	    colorRed);
	// Slot 2 is drawn right below slot 0 at y 65. The skipped slot leaves a gap in the numbers but
	// none on the screen.
	ExpectText(t[3], 20, 65,
	           "2      10.0.0.4:27015(G) | 0.50 kB/s | 0.25 kB/s | 0.00 MB | 0.00 MB | 120 ms | 0 | 0% | 0 | 0 | 0 | "
	           "0.00 / -1.00 / 0",
	           colorGreen);
	ExpectText(t[4], 20, 80, dashes132, colorGreen);
	// The sums are 30 + 0.5 out and 2 + 0.25 in. At 30.50 the line stays green, while a single
	// peer at 30.00 is red, so the total is judged by a higher limit.
	ExpectText(t[5], 20, 95, "#                      | 30.50 KB/s | 2.25 KB/s | 2.00 MB | 1.00 MB", colorGreen);
	ExpectText(t[6], 20, 110, "Queued: 1234 | Dropping: 2.00 kB/s Queue: 1.00 kB/s -> Effective 29.50 kB/s",
	           colorGreen);

	// a freed slot taken by another machine starts without the old one's throttle
	lobby.DisconnectPeerFromSession(0);
	// The newcomer must get slot 0 again, or the row checked below would say nothing about
	// leftovers from the old peer.
	ASSERT_EQ(lobby.AddPeer(Address("10.0.0.9"), lobby.GenerateSessionID()), 0);
	lobby.SetPeerConnectionState(0, kuLobby::CONNECTION_ESTABLISHED);
	// The recorder keeps adding calls, so it is emptied before each new drawing; otherwise index 2
	// would still be the old row.
	rs.calls.clear();
	lobby.DrawDebugNetworkHUD();
	const std::string row = Texts()[2].text;
	// The throttle column is the last 16 characters. The old peer had 1.50 / 512.00 / 200 there,
	// and these are the values AddPeer itself leaves.
	EXPECT_EQ(row.substr(row.size() - 16), "0.00 / -1.00 / 0") << row;
}

TEST_F(LobbyDebugTest, ConnectionTableOfEmptyAndFullLobbies) {
	lobby.DrawDebugNetworkHUD();
	std::vector<drawCall_t> t = Texts();
	// With no peers the two dash lines meet, and the totals follow directly at y 65.
	ASSERT_EQ(t.size(), 4u);
	EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].h, 5 * 15 + 20.0f);
	ExpectText(t[1], 20, 35, dashes132, colorGreen);
	ExpectText(t[2], 20, 50, dashes132, colorGreen);
	ExpectText(t[3], 20, 65, "#                      | 0.00 KB/s | 0.00 KB/s | 0.00 MB | 0.00 MB", colorGreen);

	// eight peers at 15 kB/s each: every row green, the total of 120 kB/s red
	char ip[32];
	for (int i = 0; i < kuLobby::MAX_PEERS; i++) {
		// The buffer is reused for every peer, so the pointer in the row is valid only during the
		// Add call it is passed to.
		snprintf(ip, sizeof(ip), "10.0.1.%d", i + 1);
		Add({ip, "p", 15 * 1024.0f, 1024.0f, 0, 0, 10, true, 0, 0, -1, 0, -1, 0});
	}
	rs.calls.clear();
	lobby.DrawDebugNetworkHUD();
	t = Texts();
	// Two heading lines, eight rows, then the dashes and the totals. The last row is at 50 + 15 *
	// 7 = 155, which puts the dashes at 170.
	ASSERT_EQ(t.size(), 2u + 8 + 2);
	EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].h, (8 + 5) * 15 + 20.0f);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(t[2 + i].y, 50 + 15 * i);
		EXPECT_EQ(t[2 + i].text.substr(0, 2), std::to_string(i) + " ");
		EXPECT_TRUE(t[2 + i].color == colorGreen) << i;
	}
	ExpectText(t[10], 20, 170, dashes132, colorGreen);
	ExpectText(t[11], 20, 185, "#                      | 120.00 KB/s | 8.00 KB/s | 0.00 MB | 0.00 MB", colorRed);
}

TEST_F(LobbyDebugTest, ConnectionTableOnAPeerMarksTheHostSlot) {
	kuLobby party;
	party.Initialize(kuLobby::TYPE_PARTY, &cb);
	const int slot = party.AddPeer(Address("10.0.0.1"), party.GenerateSessionID());
	party.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
	party.peerIndexForHost = slot;
	party.DrawDebugNetworkHUD();
	const std::vector<drawCall_t> t = Texts();
	ASSERT_GE(t.size(), 3u);
	// The closing bracket is the mark: the host's slot ends in "]" where other rows end in ")".
	// The letter tells the lobby type, P for party and G for game.
	EXPECT_EQ(t[2].text.substr(0, 26), "0      10.0.0.1:27015(P] |");
}

TEST_F(LobbyDebugTest, ShortTableShowsSessionStateNamesAndFragmentBursts) {
	ThreePeers();
	// One fragment is enough to turn the row red, whatever its rate.
	lobby.GetPeer(0).packetProc->fragmentsSent = 1;
	lobby.DrawDebugNetworkHUD2();

	const std::vector<drawCall_t> filled = rs.Of(drawCall_t::FILLED);
	ASSERT_EQ(filled.size(), 1u);
	EXPECT_EQ(filled[0].w, 550.0f);
	EXPECT_EQ(filled[0].h, (3 + 4) * 15 + 20.0f);
	std::vector<drawCall_t> t = Texts();
	ASSERT_EQ(t.size(), 7u);
	// The dash line is as long as the heading here, so it follows any change to hud2Header, unlike
	// the fixed 132 of the wide table.
	const std::string dashes(strlen(hud2Header), '-');
	ExpectText(t[0], 20, 20, "State: STATE_INGAME. Local time: 5000", colorGreen);
	ExpectText(t[1], 20, 35, hud2Header, colorGreen);
	ExpectText(t[2], 20, 50, dashes, colorGreen);
	// names are cut or padded to ten characters; fragments just sent show red
	ExpectText(t[3], 20, 65, "0 - joinerA    | 30.00 kB/s | 2.00 kB/s | 1 | 0 | 0/0", colorRed);
	ExpectText(t[4], 20, 80, "2 - averyveryl | 0.50 kB/s | 0.25 kB/s | 0 | 0 | 0/0", colorGreen);
	ExpectText(t[5], 20, 95, dashes, colorGreen);
	ExpectText(t[6], 20, 110, "Total | 30.50 KB/s | 2.25 KB/s", colorGreen);

	// the burst fades one drawn frame later
	rs.calls.clear();
	lobby.DrawDebugNetworkHUD2();
	EXPECT_TRUE(Texts()[3].color == colorGreen);
	// Drawing itself clears the counter, which is why the colour lasts one frame. A second table
	// drawn in the same frame would no longer see the burst.
	EXPECT_EQ(lobby.GetPeer(0).packetProc->fragmentsSent, 0);

	// a peer names its own machine
	kuLobby party;
	party.Initialize(kuLobby::TYPE_PARTY, &cb);
	party.SetPeerConnectionState(party.AddPeer(Address("10.0.0.1"), party.GenerateSessionID()),
	                             kuLobby::CONNECTION_ESTABLISHED);
	rs.calls.clear();
	party.DrawDebugNetworkHUD2();
	t = Texts();
	ASSERT_EQ(t.size(), 6u);
	// This lobby was never made host and has no users, and its row reads "Local". It doesn't use
	// the fixture's clock either, so the line with the time isn't compared.
	EXPECT_EQ(t[3].text, "0 - Local      | 0.00 kB/s | 0.00 kB/s | 0 | 0 | 0/0");

	// no slots: the headings, a dash line and the totals
	kuLobby empty;
	empty.Initialize(kuLobby::TYPE_GAME, &cb);
	empty.clock = [this] { return now; };
	rs.calls.clear();
	empty.DrawDebugNetworkHUD2();
	t = Texts();
	ASSERT_EQ(t.size(), 5u);
	EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].h, 4 * 15 + 20.0f);
	ExpectText(t[3], 20, 65, dashes, colorGreen);
	ExpectText(t[4], 20, 80, "Total | 0.00 KB/s | 0.00 KB/s", colorGreen);
}

TEST_F(LobbyDebugTest, SnapshotMetricsDrawPerPeerLinesAndFeedThreeGraphs) {
	ThreePeers();
	// Goes into slot 3. Its rate of 100 equals the normal snapshot interval, which makes it the
	// boundary case that must not be called throttled.
	Add({"10.0.0.5", "flooded", 512.0f, 0, 0, 0, 30, true, 0, 0, -1, 0, -1, 100});
	lobby.GetPeer(0).reportedRecvBps = 1024.0f;
	lobby.GetPeer(2).reportedRecvBps = 1024.0f;
	lobby.GetPeer(3).reportedRecvBps = 99999.0f;

	// The hidden call comes first and at time 5000, so it is also the previous call that the next
	// one compares snapshot times with.
	lobby.DrawDebugNetworkHUD_ServerSnapshotMetrics(false);
	EXPECT_TRUE(rs.calls.empty()) << "hidden: nothing drawn";
	EXPECT_TRUE(graphConsole.graphs.empty()) << "graphs are made on first use";

	lobby.GetPeer(0).lastSnapTime = now + 10;  // a snapshot went out since the last call
	// The times are now 5000 for the previous call, 5010 for the snapshot to peer 0 and 5020 for
	// the coming call. The snapshot falls between the two calls, so its sample turns green.
	now += 20;
	lobby.DrawDebugNetworkHUD_ServerSnapshotMetrics(true);

	const std::vector<drawCall_t> t = Texts();
	ASSERT_EQ(t.size(), 12u) << "four lines for each of three established peers";
	// the engine's snapshot interval is 100 ms: 200 is throttled, 100 is not
	ExpectText(t[0], 20, 20, "Peer 0 - joinerA RTT 45 ^1PeerSnapRate: 0 ^1Throttled", colorWhite);
	// Delta is the sequence less the base: 42 - (-1) = 43.
	ExpectText(t[1], 20, 35, "SnapSeq 42  BaseSeq -1  Delta 43  Queue 0", colorWhite);
	// The ack column tells only whether one is queued: the stored 7 is shown as 1, and -1 would be
	// shown as 0.
	ExpectText(t[2], 20, 50, "Reliables: 3 / 120 bytes Reliable Ack: 1", colorWhite);
	ExpectText(t[3], 20, 65, "Outgoing 30.00 kB/s  Reported 1.00 kB/s Throttle: 1.50", colorWhite);
	// Each peer takes four lines of 15 and one empty line, so the blocks start 75 apart at 20, 95
	// and 170.
	ExpectText(t[4], 20, 95, "Peer 2 - averyverylongname RTT 120 PeerSnapRate: 0 ", colorWhite);
	ExpectText(t[8], 20, 170, "Peer 3 - flooded RTT 30 PeerSnapRate: 0 ", colorWhite);
	EXPECT_EQ(rs.Of(drawCall_t::FILLED).size(), 3u);

	// Three graphs for each of three peers, in the order drawn: g / 3 is the row on the screen and
	// g % 3 the graph. Slot 2 is therefore row 1 and slot 3 row 2.
	ASSERT_EQ(graphConsole.graphs.size(), 9u);
	for (int g = 0; g < 9; g++) {
		const kuDebugGraph& graph = *graphConsole.graphs[g];
		EXPECT_TRUE(graph.enable) << g;
		EXPECT_GE(graph.x, 640 / 2 - 40 + 10) << "the right half of the screen";
		// The graphs start ten units above the first text line of their peer, at 10, 85 and 160.
		EXPECT_EQ(graph.y, (g / 3 == 0 ? 20 : g / 3 == 1 ? 95 : 170) - 10.0f) << g;
		EXPECT_EQ(graph.h, 4 * 15.0f) << g;
		EXPECT_EQ(graph.graphValues.Num(), 500) << g;
	}
	// The newest sample is at the end of the 500, so index 499 is what the latest call added.
	auto last = [&](int peerRow, int graph) { return graphConsole.graphs[peerRow * 3 + graph]->graphValues[499]; };
	EXPECT_TRUE(last(0, 0).color == colorGreen) << "sent since the previous call";
	EXPECT_TRUE(last(1, 0).color == colorBlue) << "nothing sent";
	EXPECT_FLOAT_EQ(last(0, 2).value, 0.2f) << "1024 of net_debughud3_bps_max's 5120";
	// Peer 0 is sent 30720 bytes a second, above the threshold of 1024, but reports only 1024
	// received, far below 60% of that (18432).
	EXPECT_TRUE(last(0, 2).color == colorRed) << "over the host threshold and receiving under 60% of it";
	// Slot 2 is sent 512 bytes a second, less than 1024, so its poor reception isn't held against
	// it.
	EXPECT_TRUE(last(1, 2).color == colorYellow) << "under the host threshold";
	// 99999 / 5120 would be about 19.5, far off the graph.
	EXPECT_FLOAT_EQ(last(2, 2).value, 1.0f) << "clamped to full scale";
	EXPECT_EQ(last(1, 1).color.w, 0.5f);

	// with the upstream limit a fifth line, and taller graphs
	cvarSystem->SetCVarFloat("net_forceUpstream", 32.0f);
	rs.calls.clear();
	lobby.DrawDebugNetworkHUD_ServerSnapshotMetrics(true);
	ASSERT_EQ(Texts().size(), 15u);
	ExpectText(Texts()[4], 20, 80, "Queued: 1234 | Dropping: 2.00 kB/s Queue: 1.00 kB/s ", colorWhite);
	EXPECT_EQ(graphConsole.graphs[0]->h, 5 * 15.0f);
	EXPECT_EQ(graphConsole.graphs.size(), 9u) << "made once";
	// Time hasn't moved since the last call at 5020, and the snapshot of 5010 is older than that.
	EXPECT_TRUE(last(0, 0).color == colorBlue) << "nothing sent since the previous call";

	// a peer that left takes its graphs off the screen
	lobby.DisconnectPeerFromSession(2);
	lobby.DrawDebugNetworkHUD_ServerSnapshotMetrics(true);
	for (int g = 0; g < 9; g++) {
		// Only graphs 3 to 5 go off. Slot 3 keeps 6 to 8: the graphs belong to the slot they were
		// made for and don't move up when an earlier peer leaves.
		EXPECT_EQ(graphConsole.graphs[g]->enable, g / 3 != 1) << g;
	}

	lobby.DrawDebugNetworkHUD_ServerSnapshotMetrics(false);
	// Hiding the table switches the graphs off but doesn't discard them, so all nine are still in
	// the list to be checked.
	for (const auto& graph : graphConsole.graphs) {
		EXPECT_FALSE(graph->enable);
	}
}

}  // namespace
