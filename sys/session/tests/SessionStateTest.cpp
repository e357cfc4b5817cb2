// The session's state machine on whole sessions over an in-memory wire with
// a test clock: a single-player match from the title to play and back, the
// match controls from every state, a networked party that moves into a game
// and loads together, and the outcomes of failed connections, lost sign-ins
// and silent pumps with the dialogs they queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/tests/SessionNet.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace sessionnet;
typedef kuSessionLocal S;

// Gives each test a recording common object, a wire and a clock that starts at 1000 and moves only
// when a test or RunUntil adds to it. Sessions are made inside the tests, so they are gone before
// the members they refer to.
class SessionStateTest : public ::testing::Test {
protected:
	void SetUp() override {
		previous = kuLib::common;
		kuLib::common = &core;
		SetDefaults();
	}
	void TearDown() override {
		// Done at both ends: before a test, so that it does not depend on what ran earlier, and
		// after it, so that a test that stopped halfway leaves nothing changed for others.
		SetDefaults();
		kuLib::common = previous;
	}
	// Covers only the variables listed. net_verbose and net_headlessServer are not among them, so
	// a test that switches those on has to switch them off itself.
	static void SetDefaults() {
		cvarSystem->SetCVarInteger("net_checkVersion", 0);
		cvarSystem->SetCVarInteger("net_connectTimeoutInSeconds", 15);
		cvarSystem->SetCVarBool("net_skipGoodbye", false);
		cvarSystem->SetCVarBool("net_useGameStateLobby", false);
		cvarSystem->SetCVarBool("net_bw_challenge_enable", false);
		cvarSystem->SetCVarInteger("net_migrateHost", -1);
	}

	// Walks a signed-in session to one of the states a single machine reaches.
	void Reach(TestSession& s, S::state_t target, uint8_t flags) {
		if (s.SignIn().GetNumLocalUsers() == 0) {
			s.SignIn().Add(0x101, "solo");
		}
		// The frame's sign-in upkeep notices the user and takes the session from the title to
		// idle.
		s.Frame();
		const kuMatchParameters parms = Parms(1, "game/testbox", flags);
		if (target == S::STATE_IDLE) {
			return;
		}
		s.CreatePartyLobby(parms);
		// Creation is only started by the call above; this frame's pump completes it.
		s.Frame();
		ASSERT_EQ(s.GetLocalState(), S::STATE_PARTY_LOBBY_HOST);
		if (target == S::STATE_PARTY_LOBBY_HOST) {
			return;
		}
		s.CreateMatch(parms);
		s.Frame();
		ASSERT_EQ(s.GetLocalState(), S::STATE_GAME_LOBBY_HOST);
		if (target == S::STATE_GAME_LOBBY_HOST) {
			return;
		}
		s.StartMatch();
		// Loading begins within StartMatch, without a frame. A target of STATE_LOADING simply ends
		// here, as nothing below applies to it.
		ASSERT_EQ(s.GetLocalState(), S::STATE_LOADING);
		if (target == S::STATE_INGAME) {
			s.LoadingFinished();
			ASSERT_EQ(s.GetLocalState(), S::STATE_INGAME);
		}
	}

	int now = 1000;
	Wire wire;
	kuTestCommon core;
	kuCommon* previous = nullptr;
};

TEST_F(SessionStateTest, ASinglePlayerMatchWalksFromTheTitleToPlayAndBack) {
	TestSession s(wire, "10.0.0.1", &now);
	// Notes the state before the first frame. Record adds a state only when it differs from the
	// last one noted, so calling it often does no harm.
	s.Record();
	s.Frame();
	EXPECT_EQ(s.GetState(), SESSION_PRESS_START) << "no local user yet";
	s.SignIn().Add(0x101, "solo");
	s.Frame();
	EXPECT_EQ(s.GetState(), SESSION_IDLE);

	// as the engine core's map change asks for it
	const kuMatchParameters parms = Parms(1, "game/testbox", 0);
	s.QuitMatchToTitle();
	s.CreatePartyLobby(parms);
	// The creating state lasts only until the next pump. Frame records after pumping, so without
	// this call the state would be missing from the list compared at the end.
	s.Record();
	EXPECT_EQ(s.GetState(), SESSION_CONNECTING);
	s.Frame();
	EXPECT_EQ(s.GetState(), SESSION_PARTY_LOBBY) << "one pump completes the creation";
	s.CreateMatch(parms);
	s.Record();
	s.Frame();
	EXPECT_EQ(s.GetState(), SESSION_GAME_LOBBY);
	EXPECT_EQ(s.GetGameLobby().GetNumLobbyUsers(), 1);
	// Counted before the match starts, so the comparison after loading covers both StartMatch and
	// LoadingFinished.
	const int sent = s.sentDatagrams;
	s.StartMatch();
	s.Record();
	EXPECT_EQ(s.GetState(), SESSION_LOADING);
	s.Frame();
	EXPECT_EQ(s.GetState(), SESSION_LOADING) << "waits for the map";
	EXPECT_STREQ(s.GetActingGameStateLobbyBase()->GetMatchParms().mapName.c_str(), "game/testbox");
	s.LoadingFinished();
	s.Record();
	EXPECT_EQ(s.GetState(), SESSION_INGAME);
	EXPECT_EQ(s.sentDatagrams, sent) << "a match that is not networked sends no loading message";
	s.Frame();
	s.QuitMatchToTitle();
	s.Record();
	EXPECT_EQ(s.GetState(), SESSION_IDLE);

	// Two frames spent loading leave one entry, and quitting to the title while idle adds none.
	// The second STATE_IDLE is the return from play.
	const std::vector<S::state_t> expected = {S::STATE_PRESS_START,
	                                          S::STATE_IDLE,
	                                          S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY,
	                                          S::STATE_PARTY_LOBBY_HOST,
	                                          S::STATE_CREATE_AND_MOVE_TO_GAME_LOBBY,
	                                          S::STATE_GAME_LOBBY_HOST,
	                                          S::STATE_LOADING,
	                                          S::STATE_INGAME,
	                                          S::STATE_IDLE};
	EXPECT_EQ(s.passed, expected);
	EXPECT_TRUE(s.dialogs.empty());
	EXPECT_STREQ(s.GetStateString(), "STATE_IDLE");
}

TEST_F(SessionStateTest, MatchControlsFollowTheirTablesFromEveryState) {
	const uint8_t N = MATCH_NETWORKED;
	const uint8_t R = MATCH_HOST_PICKS_RANDOM;
	const uint8_t B = MATCH_STATS_B;
	enum op_t { QUIT_TO_TITLE, END_MATCH, CANCEL, QUIT_MATCH };
	// `back` is what GetBackState must report before the operation, and `to` the state right after
	// it, with no frame in between. The flags decide many rows: cancelling a game lobby without
	// flags leads to idle, but to the party lobby when it is networked. Ending a match in play
	// returns to the game lobby with R and goes to idle without it.
	const struct {
		S::state_t from;
		uint8_t flags;
		op_t op;
		sessionState_t back;
		S::state_t to;
	} rows[] = {
	    {S::STATE_IDLE, 0, QUIT_TO_TITLE, SESSION_PRESS_START, S::STATE_IDLE},
	    {S::STATE_IDLE, 0, END_MATCH, SESSION_PRESS_START, S::STATE_IDLE},
	    {S::STATE_IDLE, 0, CANCEL, SESSION_PRESS_START, S::STATE_PRESS_START},
	    {S::STATE_IDLE, 0, QUIT_MATCH, SESSION_PRESS_START, S::STATE_IDLE},  // nothing to leave
	    {S::STATE_PARTY_LOBBY_HOST, 0, QUIT_TO_TITLE, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_PARTY_LOBBY_HOST, 0, END_MATCH, SESSION_IDLE, S::STATE_PARTY_LOBBY_HOST},
	    {S::STATE_PARTY_LOBBY_HOST, 0, CANCEL, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_PARTY_LOBBY_HOST, 0, QUIT_MATCH, SESSION_IDLE, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	    {S::STATE_GAME_LOBBY_HOST, 0, QUIT_TO_TITLE, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_GAME_LOBBY_HOST, 0, END_MATCH, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_GAME_LOBBY_HOST, R, END_MATCH, SESSION_IDLE, S::STATE_GAME_LOBBY_HOST},
	    {S::STATE_GAME_LOBBY_HOST, 0, CANCEL, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_GAME_LOBBY_HOST, N, CANCEL, SESSION_PARTY_LOBBY, S::STATE_PARTY_LOBBY_HOST},
	    {S::STATE_GAME_LOBBY_HOST, 0, QUIT_MATCH, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_GAME_LOBBY_HOST, B, QUIT_MATCH, SESSION_IDLE, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	    {S::STATE_LOADING, 0, QUIT_TO_TITLE, SESSION_GAME_LOBBY, S::STATE_IDLE},
	    {S::STATE_LOADING, 0, END_MATCH, SESSION_GAME_LOBBY, S::STATE_IDLE},
	    {S::STATE_LOADING, R, END_MATCH, SESSION_GAME_LOBBY, S::STATE_GAME_LOBBY_HOST},
	    {S::STATE_LOADING, 0, CANCEL, SESSION_GAME_LOBBY, S::STATE_IDLE},
	    {S::STATE_LOADING, R, CANCEL, SESSION_GAME_LOBBY, S::STATE_GAME_LOBBY_HOST},
	    {S::STATE_LOADING, R, QUIT_MATCH, SESSION_GAME_LOBBY, S::STATE_GAME_LOBBY_HOST},
	    {S::STATE_INGAME, 0, QUIT_TO_TITLE, SESSION_GAME_LOBBY, S::STATE_IDLE},
	    {S::STATE_INGAME, 0, END_MATCH, SESSION_GAME_LOBBY, S::STATE_IDLE},
	    {S::STATE_INGAME, R, END_MATCH, SESSION_GAME_LOBBY, S::STATE_GAME_LOBBY_HOST},
	    {S::STATE_INGAME, R | N, CANCEL, SESSION_GAME_LOBBY, S::STATE_GAME_LOBBY_HOST},
	    {S::STATE_INGAME, 0, QUIT_MATCH, SESSION_GAME_LOBBY, S::STATE_IDLE},
	    {S::STATE_INGAME, B, QUIT_MATCH, SESSION_GAME_LOBBY, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(std::string(S::stateToString[row.from]) + " flags " + std::to_string(row.flags) + " op " +
		             std::to_string(row.op));
		// A fresh session for each row, so no lobby or flag of an earlier row carries over; the
		// former one has left the wire by then.
		TestSession s(wire, "10.0.0.1", &now);
		Reach(s, row.from, row.flags);
		// Reach may have stopped early, and then the operation would be tried from the wrong
		// state.
		ASSERT_EQ(s.GetLocalState(), row.from);
		EXPECT_EQ(s.GetBackState(), row.back);
		switch (row.op) {
			case QUIT_TO_TITLE:
				s.QuitMatchToTitle();
				break;
			case END_MATCH:
				s.EndMatch(false);
				break;
			case CANCEL:
				s.Cancel();
				break;
			case QUIT_MATCH:
				s.QuitMatch();
				break;
		}
		EXPECT_EQ(s.GetLocalState(), row.to) << s.GetStateString();
		EXPECT_FALSE(s.GetGameLobby().loadedForMatch) << "the match is over or never loaded";
	}
}

TEST_F(SessionStateTest, APartyPeerFollowsItsHostIntoTheGameAndBothLoad) {
	TestSession host(wire, "10.0.0.1", &now);
	TestSession peer(wire, "10.0.0.2", &now);
	host.SignIn().Add(0x101, "hostuser");
	peer.SignIn().Add(0x201, "peeruser");
	const kuMatchParameters parms = Parms(8, "game/arena", MATCH_NETWORKED);
	// Takes both from the title to idle, now that each has a user.
	host.Frame();
	peer.Frame();
	host.CreatePartyLobby(parms);
	// The party has to be up before the peer says hello, so the host is pumped on its own first.
	host.Frame();
	ASSERT_EQ(host.GetLocalState(), S::STATE_PARTY_LOBBY_HOST);

	lobbyConnectInfo_t info;
	info.netAddr = host.address.netAddr;
	peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
	EXPECT_EQ(peer.GetState(), SESSION_CONNECTING);
	// Waits for the user lists as well as the state, as the names are compared next. Each round
	// runs the host's frame before the peer's and then moves the clock by 10 ms.
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] {
		return peer.GetLocalState() == S::STATE_PARTY_LOBBY_PEER && host.GetPartyLobby().GetNumLobbyUsers() == 2 &&
		       peer.GetPartyLobby().GetNumLobbyUsers() == 2;
	})) << peer.GetStateString();
	for (TestSession* s : {&host, &peer}) {
		std::vector<std::string> names;
		for (int i = 0; i < s->GetPartyLobby().GetNumLobbyUsers(); i++) {
			names.push_back(s->GetPartyLobby().GetLobbyUser(i)->gamertag);
		}
		// The order counts too: the host's user comes first on both machines.
		EXPECT_EQ(names, (std::vector<std::string>{"hostuser", "peeruser"})) << "both list the same users";
	}

	host.CreateMatch(parms);
	// Nothing is called on the peer: it reaches the game lobby only through what the host sends
	// it.
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000,
	                     [&] {
		                     return host.GetLocalState() == S::STATE_GAME_LOBBY_HOST &&
		                            peer.GetLocalState() == S::STATE_GAME_LOBBY_PEER &&
		                            host.GetGameLobby().GetNumLobbyUsers() == 2;
	                     }))
	    << host.GetStateString() << " " << peer.GetStateString();

	host.StartMatch();
	EXPECT_EQ(host.GetLocalState(), S::STATE_LOADING);
	// The host is loading at once, but the peer learns of the start from the host's datagrams and
	// so needs some frames.
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return peer.GetLocalState() == S::STATE_LOADING; }));
	EXPECT_EQ(peer.GetLoadingID(), 1);

	// The peer finishes first on purpose, to show that its own loading is not enough to enter
	// play.
	peer.LoadingFinished();
	EXPECT_EQ(peer.GetLocalState(), S::STATE_LOADING) << "a networked peer waits for its snapshots";
	host.LoadingFinished();
	EXPECT_EQ(host.GetLocalState(), S::STATE_INGAME);
	// the peer's second full snapshot lets it in
	peer.GetSessionCallbacks()->ReceivedFullSnap();
	// One full snapshot is not enough. The callback is called directly, so no real snapshot has to
	// cross the wire.
	EXPECT_EQ(peer.GetLocalState(), S::STATE_LOADING);
	peer.GetSessionCallbacks()->ReceivedFullSnap();
	EXPECT_EQ(peer.GetLocalState(), S::STATE_INGAME);
	// Taken once the peer is in play, so that only what a third snapshot causes is counted.
	const int sent = peer.sentDatagrams;
	peer.GetSessionCallbacks()->ReceivedFullSnap();
	// With a time of 0 the loop still runs once, so this is exactly one frame of the peer, in
	// which anything queued would go out. The empty condition is allowed and the result, false, is
	// of no use here.
	RunUntil(now, {&peer}, 0, nullptr);
	EXPECT_EQ(peer.GetLocalState(), S::STATE_INGAME);
	// One datagram is let through as ordinary traffic of the frame; a further one would mean the
	// message was sent again.
	EXPECT_LE(peer.sentDatagrams - sent, 1) << "no second in-game message";
}

TEST_F(SessionStateTest, APeersMatchControlsFollowTheirTables) {
	enum op_t { NONE, END_MATCH, CANCEL, QUIT_MATCH, QUIT_TO_TITLE };
	// The columns mean the same as in the host's table. In these rows END_MATCH never moves a
	// peer, and CANCEL while loading does not either, whereas QUIT_MATCH leaves from each of the
	// states and sets out to create a party of its own.
	const struct {
		S::state_t from;
		op_t op;
		sessionState_t back;
		S::state_t to;
	} rows[] = {
	    {S::STATE_PARTY_LOBBY_PEER, END_MATCH, SESSION_IDLE, S::STATE_PARTY_LOBBY_PEER},
	    {S::STATE_PARTY_LOBBY_PEER, CANCEL, SESSION_IDLE, S::STATE_IDLE},
	    {S::STATE_PARTY_LOBBY_PEER, QUIT_MATCH, SESSION_IDLE, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	    {S::STATE_GAME_LOBBY_PEER, END_MATCH, SESSION_PARTY_LOBBY, S::STATE_GAME_LOBBY_PEER},
	    {S::STATE_GAME_LOBBY_PEER, CANCEL, SESSION_PARTY_LOBBY, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	    {S::STATE_GAME_LOBBY_PEER, QUIT_MATCH, SESSION_PARTY_LOBBY, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	    {S::STATE_GAME_LOBBY_PEER, QUIT_TO_TITLE, SESSION_PARTY_LOBBY, S::STATE_IDLE},
	    {S::STATE_LOADING, END_MATCH, SESSION_GAME_LOBBY, S::STATE_LOADING},
	    {S::STATE_LOADING, CANCEL, SESSION_GAME_LOBBY, S::STATE_LOADING},
	    {S::STATE_LOADING, QUIT_MATCH, SESSION_GAME_LOBBY, S::STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(std::string(S::stateToString[row.from]) + " op " + std::to_string(row.op));
		// Both are built anew for each row at the same addresses, which works because the pair of
		// the row before has left the wire. The clock is not reset and runs on over all rows.
		TestSession host(wire, "10.0.0.1", &now);
		TestSession peer(wire, "10.0.0.2", &now);
		host.SignIn().Add(0x101, "hostuser");
		peer.SignIn().Add(0x201, "peeruser");
		const kuMatchParameters parms = Parms(8, "game/arena", MATCH_NETWORKED);
		host.Frame();
		peer.Frame();
		host.CreatePartyLobby(parms);
		host.Frame();
		lobbyConnectInfo_t info;
		info.netAddr = host.address.netAddr;
		peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
		ASSERT_TRUE(
		    RunUntil(now, {&host, &peer}, 3000, [&] { return peer.GetLocalState() == S::STATE_PARTY_LOBBY_PEER; }));
		// The peer is brought on step by step by acting on the host only: a match for the game
		// lobby, and after it a start for loading.
		if (row.from != S::STATE_PARTY_LOBBY_PEER) {
			host.CreateMatch(parms);
			ASSERT_TRUE(
			    RunUntil(now, {&host, &peer}, 3000, [&] { return peer.GetLocalState() == S::STATE_GAME_LOBBY_PEER; }));
		}
		if (row.from == S::STATE_LOADING) {
			host.StartMatch();
			ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return peer.GetLocalState() == S::STATE_LOADING; }));
		}
		// Has to be asked before the operation, which may change the state the answer depends on.
		EXPECT_EQ(peer.GetBackState(), row.back);
		switch (row.op) {
			case END_MATCH:
				peer.EndMatch(false);
				break;
			case CANCEL:
				peer.Cancel();
				break;
			case QUIT_MATCH:
				peer.QuitMatch();
				break;
			case QUIT_TO_TITLE:
				peer.QuitMatchToTitle();
				break;
			case NONE:
				break;
		}
		// Read without another frame, so this is what the call itself did, before any answer from
		// the host.
		EXPECT_EQ(peer.GetLocalState(), row.to) << peer.GetStateString();
	}
}

TEST_F(SessionStateTest, FailedConnectionsEndInTheirStateAndDialog) {
	// a full host
	{
		// Each case has its own block, so its sessions are destroyed and their addresses are free
		// again for the next.
		TestSession host(wire, "10.0.0.1", &now);
		TestSession peer(wire, "10.0.0.2", &now);
		host.SignIn().Add(0x101, "hostuser");
		peer.SignIn().Add(0x201, "peeruser");
		host.Frame();
		peer.Frame();
		// One slot, which the host's own user takes, so there is no room left for the peer's.
		host.CreatePartyLobby(Parms(1, "game/arena", MATCH_NETWORKED));
		host.Frame();
		lobbyConnectInfo_t info;
		info.netAddr = host.address.netAddr;
		peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
		ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return peer.GetLocalState() == S::STATE_IDLE; }));
		EXPECT_EQ(peer.dialogs, std::vector<gameDialogMessages_t>{GDM_LOBBY_FULL});
		EXPECT_EQ(host.GetPartyLobby().GetNumLobbyUsers(), 1);
	}
	// nobody answers at the address: the hello wait runs out
	{
		TestSession peer(wire, "10.0.0.2", &now);
		peer.SignIn().Add(0x201, "peeruser");
		peer.Frame();
		lobbyConnectInfo_t info;
		// No session is attached at this address, so the wire loses each datagram sent to it.
		info.netAddr = Address("10.0.0.9").netAddr;
		peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
		// Steps of 100 ms, as the wait is long: at most 301 frames for the 30000 ms instead of
		// 3001 at the usual 10.
		ASSERT_TRUE(RunUntil(
		    now, {&peer}, 30000, [&] { return peer.GetLocalState() == S::STATE_IDLE; }, 100));
		EXPECT_EQ(peer.dialogs, std::vector<gameDialogMessages_t>{GDM_INVALID_INVITE});
	}
	// a goodbye from a host while this machine is in no lobby
	{
		TestSession peer(wire, "10.0.0.2", &now);
		peer.SignIn().Add(0x201, "peeruser");
		peer.Frame();
		// Called directly, as if the message had arrived. The session stays idle and only prints a
		// line.
		peer.GoodbyeFromHost(peer.GetPartyLobby(), 0, Address("10.0.0.1"), kuLobby::OOB_GOODBYE);
		EXPECT_EQ(peer.GetLocalState(), S::STATE_IDLE);
		EXPECT_NE(core.prints.find("when we were not in a lobby or game"), std::string::npos);
	}
	// a search that finds nothing hosts its own game lobby
	{
		TestSession s(wire, "10.0.0.3", &now);
		s.SignIn().Add(0x301, "searcher");
		s.Frame();
		s.CreatePartyLobby(Parms(8, "game/arena", MATCH_NETWORKED));
		s.Frame();
		// This session is alone on the wire, so there is nothing to find and the search has to
		// turn into hosting, without a dialog.
		s.FindOrCreateMatch(Parms(8, "game/arena", MATCH_NETWORKED));
		EXPECT_EQ(s.GetState(), SESSION_SEARCHING);
		ASSERT_TRUE(RunUntil(now, {&s}, 3000, [&] { return s.GetLocalState() == S::STATE_GAME_LOBBY_HOST; }));
		EXPECT_TRUE(s.dialogs.empty());
	}
}

TEST_F(SessionStateTest, LostSignInsAndSilentPumpsAreReported) {
	TestSession s(wire, "10.0.0.1", &now);
	Reach(s, S::STATE_PARTY_LOBBY_HOST, 0);
	// Takes the user away behind the session's back; the sign-in upkeep of the next frame has to
	// notice.
	s.SignIn().users.clear();
	s.Frame();
	EXPECT_EQ(s.GetLocalState(), S::STATE_PRESS_START);
	EXPECT_EQ(s.dialogs, std::vector<gameDialogMessages_t>{GDM_SP_SIGNIN_CHANGE_POST});
	// The session is already at the title, so the message given is not queued and the count stays
	// at one.
	s.MoveToPressStart(GDM_CONNECTION_LOST);
	EXPECT_EQ(s.dialogs.size(), 1u) << "nothing more at the title";

	// The limit is 3000 ms inclusive: 2999 is silent and 3000 warns. The text gives whole seconds,
	// so 10500 ms is reported as 10.
	const struct {
		int gap;
		bool warned;
	} gaps[] = {{2999, false}, {3000, true}, {10500, true}};
	for (const auto& g : gaps) {
		core.warnings.clear();
		// Sets the time of the last pump to the present, so that the gap measured by the second
		// call is exactly the one of the row. The warnings were cleared before it, so a warning
		// from this call would be counted too.
		s.Pump();
		now += g.gap;
		s.Pump();
		ASSERT_EQ(core.warnings.size(), g.warned ? 1u : 0u) << g.gap;
		if (g.warned) {
			EXPECT_EQ(core.warnings[0],
			          "kuSessionLocal::Pump was not called for " + std::to_string(g.gap / 1000) + " seconds");
		}
	}
}

// A user whose online capability the test takes away.
class OnlineUser : public lobbynet::TestLocalUser {
public:
	OnlineUser(localUserHandle_t handle, const char* name) : TestLocalUser(handle, name) {}
	int GetOnlineCaps() const override { return caps; }
	// Read anew at each call of GetOnlineCaps, so a test can change it while the user is signed
	// in.
	int caps = 5;
};

TEST_F(SessionStateTest, AMasterUserThatCannotPlayOnlineLeavesANetworkedLobby) {
	TestSession s(wire, "10.0.0.1", &now);
	// The plain pointer is kept to change caps later; the test does not delete the user itself.
	OnlineUser* user = new OnlineUser(0x101, "solo");
	s.SignIn().users.emplace_back(user);
	s.Frame();
	s.CreatePartyLobby(Parms(8, "game/arena", MATCH_NETWORKED));
	s.Frame();
	ASSERT_EQ(s.GetLocalState(), S::STATE_PARTY_LOBBY_HOST);
	user->caps = 1;
	// This frame is the first to see the lowered capability, and the time without it is counted
	// from here.
	s.Frame();
	now += 1000;
	s.Frame();
	EXPECT_EQ(s.GetLocalState(), S::STATE_PARTY_LOBBY_HOST) << "not past net_offlineTransitionThreshold yet";
	// The threshold is 1000 ms and must be exceeded: at exactly 1000 the lobby is kept, at 1001 it
	// is left.
	now += 1;
	s.Frame();
	EXPECT_EQ(s.GetLocalState(), S::STATE_IDLE);
	EXPECT_EQ(s.dialogs, std::vector<gameDialogMessages_t>{GDM_CONNECTION_LOST});
	EXPECT_EQ(s.SignIn().GetNumLocalUsers(), 1) << "the user stays signed in";

	// a direct connection that fails for such a user asks for a profile that may play online
	s.dialogs.clear();
	lobbyConnectInfo_t info;
	info.netAddr = Address("10.0.0.9").netAddr;
	s.ConnectAndMoveToLobby(s.GetPartyLobby(), info, false);
	ASSERT_TRUE(RunUntil(
	    now, {&s}, 30000, [&] { return s.GetLocalState() == S::STATE_IDLE; }, 100));
	// The same failure gives GDM_INVALID_INVITE for a user who may play online. Here caps is still
	// 1, which changes the dialog.
	EXPECT_EQ(s.dialogs, std::vector<gameDialogMessages_t>{GDM_PLAY_ONLINE_NO_PROFILE});
}

TEST_F(SessionStateTest, SameStateChangesNothingAndCallbacksCountAndMove) {
	TestSession s(wire, "10.0.0.1", &now);
	Reach(s, S::STATE_INGAME, 0);
	// Switched on only around the one call, and with the prints cleared, so that the whole output
	// can be compared.
	cvarSystem->SetCVarBool("net_verbose", true);
	core.prints.clear();
	s.SetState(S::STATE_INGAME);
	cvarSystem->SetCVarBool("net_verbose", false);
	EXPECT_EQ(core.prints, "NET: SetState: State SAME STATE_INGAME\n");
	EXPECT_EQ(s.GetLocalState(), S::STATE_INGAME);

	kuSessionCallbacks* cb = s.GetSessionCallbacks();
	// A plain count from 0, in which each call takes the next number.
	EXPECT_EQ(cb->GetUniquePlayerId(), 0);
	EXPECT_EQ(cb->GetUniquePlayerId(), 1);
	EXPECT_EQ(cb->GetUniquePlayerId(), 2);
	EXPECT_EQ(cb->GetLobbyFromType(kuLobby::TYPE_GAME_STATE), &s.GetGameStateLobby());
	// A type outside the known lobbies gives a null pointer.
	EXPECT_EQ(cb->GetLobbyFromType(7), nullptr);
	EXPECT_EQ(cb->GetActingGameStateLobby(), &s.GetGameLobby());
	// The variable is looked at on each call, so the acting lobby changes at once, without a new
	// match.
	cvarSystem->SetCVarBool("net_useGameStateLobby", true);
	EXPECT_EQ(cb->GetActingGameStateLobby(), &s.GetGameStateLobby());
	cvarSystem->SetCVarBool("net_useGameStateLobby", false);

	// a headless server hears a peer's parameter change once
	int peer = 0;
	int value = 0;
	cb->HandlePeerMatchParamUpdate(3, 4);
	EXPECT_FALSE(s.GetMatchParamUpdate(peer, value)) << "only on a headless server";
	cvarSystem->SetCVarBool("net_headlessServer", true);
	cb->HandlePeerMatchParamUpdate(3, 4);
	// Switched off again before the value is fetched: only the arrival depends on the variable,
	// and an update already taken in stays until it is read.
	cvarSystem->SetCVarBool("net_headlessServer", false);
	ASSERT_TRUE(s.GetMatchParamUpdate(peer, value));
	EXPECT_EQ(peer, 3);
	EXPECT_EQ(value, 4);
	// Reading used the update up, so a second read finds none.
	EXPECT_FALSE(s.GetMatchParamUpdate(peer, value));

	// a connect order for a game while in a game is ignored
	lobbyConnectInfo_t info;
	info.netAddr = Address("10.0.0.5").netAddr;
	// The session is in play from Reach above. The order is refused with a printed line and the
	// running match goes on.
	cb->ConnectAndMoveToLobby(kuLobby::TYPE_GAME, info, false);
	EXPECT_EQ(s.GetLocalState(), S::STATE_INGAME);
	EXPECT_NE(core.prints.find("In a different game, ignoring."), std::string::npos);
	cb->ConnectAndMoveToLobby(9, info, false);
	EXPECT_NE(core.prints.find("Invalid lobby type."), std::string::npos);
}

}  // namespace
