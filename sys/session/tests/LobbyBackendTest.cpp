// The direct backend on tables of cases: hosting announces the bound port at
// net_ip (0.0.0.0 for none or "localhost"), finding needs an instance on
// this machine, joining goes to localhost while one holds net_port, and the
// owner test ignores the port. The server search keeps answers by address,
// removes a server that says no, and refuses a player count the answer
// cannot hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/BitMsg.h"
#include "sys/Callback.h"
#include "sys/session/DedicatedServerSearch.h"
#include "sys/session/LobbyBackendDirect.h"
#include "sys/session/UDP.h"
#include "tests/support/TestCommon.h"

namespace {

// Stands in for the session: canJoin plays the part of another instance on this machine. Tests
// declare it before the backend that gets its address, so it is destroyed after it.
class LocalHost : public kuLobbyToSessionCB {
public:
	bool canJoin = false;
	kuLobbyBackend* GetLobbyBackend(int) const override { return nullptr; }
	bool CanJoinLocalHost() const override { return canJoin; }
};

std::string Text(const netadr_t& address) {
	return Sys_NetAdrToString(address);
}

netadr_t Adr(const char* text) {
	// Zeroed first, and the result of the parse isn't checked: a mistyped literal shows up only as
	// a failed comparison in the test that used it.
	netadr_t address = {};
	Sys_StringToNetAdr(text, &address, false);
	return address;
}

TEST(LobbyBackendTest, HostingAnnouncesTheBoundPortAtTheConfiguredAddress) {
	struct Row {
		const char* ip;
		int boundPort;
		const char* announced;
	};
	const std::vector<Row> rows = {{"", 0, "0.0.0.0:27015"},
	                               {"localhost", 0, "0.0.0.0:27015"},
	                               {"192.168.1.5", 0, "192.168.1.5:27015"},
	                               {"localhost", 27016, "0.0.0.0:27016"},
	                               {"192.168.1.5", 27020, "192.168.1.5:27020"}};
	for (const Row& row : rows) {
		// Set before the backend is built, so the row's address is in force for both construction
		// and hosting.
		cvarSystem->SetCVarString("net_ip", row.ip);
		LocalHost cb;
		kuLobbyBackendDirect backend(&cb, row.boundPort);
		EXPECT_EQ(backend.GetState(), kuLobbyBackend::STATE_INITIAL);
		backend.StartHosting(kuMatchParameters(), 1.0f, kuLobbyBackend::TYPE_PARTY);
		EXPECT_EQ(backend.GetState(), kuLobbyBackend::STATE_READY);
		EXPECT_TRUE(backend.IsHost());
		EXPECT_TRUE(backend.IsLocal());
		EXPECT_EQ(Text(backend.GetConnectInfo().netAddr), row.announced) << row.ip << " " << row.boundPort;
	}
	// Console variables outlive the test, so the last row's address must not stay behind for the
	// tests that follow.
	cvarSystem->SetCVarString("net_ip", "localhost");
}

TEST(LobbyBackendTest, FindingAndJoiningFollowTheLocalHost) {
	for (bool local : {false, true}) {
		LocalHost cb;
		cb.canJoin = local;
		kuLobbyBackendDirect finder(&cb);
		kuMatchParameters parms;
		// This flag is what makes IsLocal false below. The search with default parameters near the
		// end of the test reports true.
		parms.matchFlags = MATCH_NETWORKED;
		finder.StartFinding(parms, 1, 1.0f);
		EXPECT_EQ(finder.GetState(), local ? kuLobbyBackend::STATE_READY : kuLobbyBackend::STATE_FAILED);
		EXPECT_FALSE(finder.IsHost());
		EXPECT_FALSE(finder.IsLocal()) << "a networked search";
		kuList<lobbyConnectInfo_t> results;
		// Two entries go in so that the single result proves the list is replaced, not appended
		// to. That result has an NA_BAD address in both passes, even where finding failed.
		results.Append(lobbyConnectInfo_t());
		results.Append(lobbyConnectInfo_t());
		finder.GetSearchResults(results);
		ASSERT_EQ(results.Num(), 1);
		EXPECT_EQ(results[0].netAddr.type, NA_BAD);

		kuLobbyBackendDirect joiner(&cb);
		lobbyConnectInfo_t info;
		info.netAddr = Adr("10.0.0.7:27100");
		joiner.JoinFromConnectInfo(info);
		lobbyAddress_t owner;
		joiner.Shutdown();
		EXPECT_EQ(joiner.GetState(), kuLobbyBackend::STATE_SHUTDOWN);
		// Asking for the owner has a side effect: it takes the backend from STATE_SHUTDOWN back to
		// STATE_READY. The state is therefore checked on both sides of the call.
		joiner.GetOwnerAddress(owner);
		EXPECT_EQ(joiner.GetState(), kuLobbyBackend::STATE_READY);
		EXPECT_EQ(Text(owner.netAddr), local ? "127.0.0.1:27015" : "10.0.0.7:27100");
		EXPECT_EQ(Text(joiner.GetConnectInfo().netAddr), Text(owner.netAddr)) << "a peer announces what it joined";
		EXPECT_FALSE(joiner.IsHost());
		EXPECT_FALSE(joiner.IsLocal());
	}
	kuLobbyBackendDirect local;
	kuMatchParameters offline;
	local.StartFinding(offline, 1, 1.0f);
	EXPECT_TRUE(local.IsLocal());
	EXPECT_EQ(local.GetState(), kuLobbyBackend::STATE_FAILED) << "no session: no local host";

	kuLobbyBackendDirect owner;
	lobbyConnectInfo_t info;
	info.netAddr = Adr("10.0.0.7:27100");
	owner.JoinFromConnectInfo(info);
	struct Row {
		const char* other;
		bool owns;
	};
	for (const Row& row : std::vector<Row>{{"10.0.0.7:27100", true}, {"10.0.0.7:5", true}, {"10.0.0.8:27100", false}}) {
		lobbyConnectInfo_t other;
		other.netAddr = Adr(row.other);
		EXPECT_EQ(owner.IsOwnerOfConnectInfo(other), row.owns) << row.other;
	}
	EXPECT_FALSE(owner.IsHost());
	owner.FinishBecomeHost();
	EXPECT_TRUE(owner.IsHost());
}

// One reply to a server query. numPlayers is kept apart from the players list so that a test can
// send a count that disagrees with the names that follow it.
struct Answer {
	bool accepted = true;
	std::string name;
	int gameMode = 3;
	int mapIndex = 4;
	bool inGame = false;
	int numPlayers = 0;
	int maxPlayers = 8;
	std::vector<std::string> players;
};

// The order and width of the fields must match what HandleQueryAck reads, because the message
// carries no tags. A refusal is the single flag with nothing behind it. The bytes are copied out
// since the buffer ends with the function.
std::vector<uint8_t> Write(const Answer& a) {
	uint8_t buffer[1200];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteBool(a.accepted);
	if (a.accepted) {
		msg.WriteString(a.name.c_str());
		msg.WriteChar(a.gameMode);
		msg.WriteChar(a.mapIndex);
		msg.WriteBool(a.inGame);
		msg.WriteLong(a.numPlayers);
		msg.WriteLong(a.maxPlayers);
		for (const std::string& player : a.players) {
			msg.WriteString(player.c_str());
		}
	}
	return std::vector<uint8_t>(buffer, buffer + msg.GetSize());
}

// Global because the callback wraps a plain function, which has no object to count in. The test
// resets it before the search starts.
int calls = 0;
void Called() {
	calls++;
}

// Passes one reply to the search as if it came from the given address, and returns whether the
// search accepted it.
bool Feed(kuDedicatedServerSearch& search, const char* from, const std::vector<uint8_t>& bytes) {
	lobbyAddress_t address;
	address.InitFromNetadr(Adr(from));
	// an empty datagram still has a buffer
	static const uint8_t none = 0;
	kuBitMsg msg;
	msg.InitRead(bytes.empty() ? &none : bytes.data(), (int)bytes.size());
	return search.HandleQueryAck(address, msg);
}

TEST(LobbyBackendTest, TheServerSearchKeepsAnswersByAddressAndBoundsThePlayers) {
	kuDedicatedServerSearch search;
	calls = 0;
	search.StartSearch(kuCallbackStatic(Called));
	Answer unnamed;
	unnamed.numPlayers = 2;
	unnamed.players = {"ann", "bob"};
	EXPECT_TRUE(Feed(search, "10.0.0.7:27015", Write(unnamed)));
	ASSERT_EQ(search.NumServers(), 1);
	// The reply had an empty name, so the sender's address text takes its place.
	EXPECT_STREQ(search.DescribeServerAtIndex(0)->serverName.c_str(), "10.0.0.7:27015") << "the address text";
	EXPECT_EQ(search.DescribeServerAtIndex(0)->gameMode, 3);
	EXPECT_EQ(search.GetServerPlayersAtIndex(0)->Num(), 2);
	EXPECT_EQ(calls, 1);

	Answer named = unnamed;
	named.name = "host";
	named.numPlayers = 1;
	named.players = {"cy"};
	EXPECT_TRUE(Feed(search, "10.0.0.8:27015", Write(named)));
	EXPECT_TRUE(Feed(search, "10.0.0.7:27015", Write(named))) << "an update of the first";
	ASSERT_EQ(search.NumServers(), 2);
	EXPECT_STREQ(search.DescribeServerAtIndex(0)->serverName.c_str(), "host");
	EXPECT_STREQ((*search.GetServerPlayersAtIndex(0))[0].c_str(), "cy");

	// answers that would need more names than a lobby has or than the answer holds change nothing
	struct Row {
		const char* what;
		int numPlayers;
		int names;
	};
	// The nine names of the second row are really present, so only the player limit can refuse it.
	// In the last row the count of 3 is allowed, and only the missing names can.
	const std::vector<Row> bad = {{"a negative count", -1, 0},
	                              {"more than eight", 9, 9},
	                              {"a huge count", 0x7fffffff, 0},
	                              {"fewer names than the count", 3, 1}};
	for (const Row& row : bad) {
		Answer a = named;
		a.name = "changed";
		a.numPlayers = row.numPlayers;
		a.players.assign((size_t)row.names, "x");
		EXPECT_FALSE(Feed(search, "10.0.0.7:27015", Write(a))) << row.what;
		// The name precedes the count in the message, so a handler that stored fields while
		// reading would leave "changed" here.
		EXPECT_STREQ(search.DescribeServerAtIndex(0)->serverName.c_str(), "host") << row.what;
		EXPECT_EQ(search.GetServerPlayersAtIndex(0)->Num(), 1) << row.what;
	}
	EXPECT_FALSE(Feed(search, "10.0.0.9:27015", {})) << "an empty answer";
	EXPECT_EQ(search.NumServers(), 2);

	Answer no;
	no.accepted = false;
	// A refusal is a valid reply, hence true, although its effect is to remove the server.
	EXPECT_TRUE(Feed(search, "10.0.0.7:27015", Write(no)));
	ASSERT_EQ(search.NumServers(), 1);
	netadr_t address;
	EXPECT_TRUE(search.GetAddrAtIndex(address, 0));
	EXPECT_EQ(Text(address), "10.0.0.8:27015") << "later entries move down";
	EXPECT_FALSE(search.GetAddrAtIndex(address, 1));
	// Indexes outside the list, negative ones included, give null or false, so a caller has to
	// check the result before using it.
	EXPECT_EQ(search.DescribeServerAtIndex(-1), nullptr);
	EXPECT_EQ(search.GetServerPlayersAtIndex(5), nullptr);
	search.Clear();
	EXPECT_EQ(search.NumServers(), 0);
}

}  // namespace
