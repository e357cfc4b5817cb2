// The session's console variables and commands, its title-storage values
// and their parsing, the leaderboard definitions, and "connect" with and
// without a port or an argument.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/console/CVarSystem.h"
#include "kulib/CmdSystem.h"
#include "sys/session/SessionPosix.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/tests/SessionNet.h"
#include "tests/support/TestCommon.h"
#include "tests/support/TestPorts.h"

namespace {

using namespace sessionnet;

// Puts a recording kuTestCommon in place of the engine's common object for the length of a test,
// so that prints and warnings can be compared. Both the wire and the clock are members because
// sessions keep references to them: a session local to a test body is destroyed, and detached from
// the wire, before the fixture goes.
class SessionSettingsTest : public ::testing::Test {
protected:
	void SetUp() override {
		previous = kuLib::common;
		kuLib::common = &core;
	}
	// The pointer has to go back before core is destroyed with the fixture, or kuLib::common would
	// be left dangling.
	void TearDown() override { kuLib::common = previous; }

	int now = 1000;
	Wire wire;
	kuTestCommon core;
	kuCommon* previous = nullptr;
};

TEST_F(SessionSettingsTest, VariablesHaveTheirDefaultsAndFlags) {
	const int B = CVAR_BOOL;
	const int I = CVAR_INTEGER;
	const int F = CVAR_FLOAT;
	const int S = CVAR_STATIC;
	const int NC = CVAR_NOTCHEAT;
	const int A = CVAR_ARCHIVE;
	// Each row names the flags of the six above that the variable must have; those left out must
	// be absent. ui_skinIndex, for one, has no type flag at all, so a bool, integer or float flag
	// on it fails the test.
	const struct {
		const char* name;
		const char* value;
		int flags;
	} rows[] = {
	    {"ui_skinIndex", "0", S | A},
	    {"ui_autoSwitch", "1", B | S | A},
	    {"ui_autoReload", "1", B | S | A},
	    {"net_maxSearchResults", "25", I | S},
	    {"net_maxSearchResultsToTry", "5", I | S},
	    {"net_LobbyCoalesceTimeInSeconds", "30", I | S},
	    {"net_LobbyRandomCoalesceTimeInSeconds", "3", I | S},
	    {"net_useGameStateLobby", "0", B | S},
	    {"net_ignoreTitleStorage", "0", B | S},
	    {"net_maxLoadResourcesTimeInSeconds", "0", I | S},
	    {"net_migrateHost", "-1", I | S},
	    {"net_testPartyMemberConnectFail", "-1", I | S},
	    {"net_offlineTransitionThreshold", "1000", I | S},
	    {"net_port", "27015", I | S | NC},
	    {"net_headlessServer", "0", B | S},
	    {"net_connectTimeoutInSeconds", "15", I | S},
	    {"net_verbose", "0", B | S | NC},
	    {"net_verboseResource", "0", B | S},
	    {"net_verboseReliable", "0", B | S},
	    {"si_splitscreen", "0", I | S},
	    {"net_forceLatency", "0", I | S},
	    {"net_forceDrop", "0", I | S},
	    {"net_forceUpstream", "0", F | S},
	    {"net_forceUpstreamQueue", "64", I | S},
	    {"net_verboseSimulatedTraffic", "0", B | S},
	    {"com_deviceZeroOverride", "-1", I | S},
	    {"mp_bot_input_override", "-1", I | S},
	};
	for (const auto& row : rows) {
		kuCVar* var = cvarSystem->Find(row.name);
		ASSERT_NE(var, nullptr) << row.name;
		EXPECT_STREQ(var->GetString(), row.value) << row.name;  // nothing set them yet
		// The mask leaves out flags other than the six, so one of those being set does not matter
		// here.
		EXPECT_EQ(var->GetFlags() & (B | I | F | S | NC | A), row.flags) << row.name;
	}
	EXPECT_STREQ(cvarSystem->Find("net_port")->GetDescription(), "host port number");
}

// Peers of other builds compare this number, so it is checked against another CRC-32 than ours.
TEST_F(SessionSettingsTest, TheVersionChecksumIsTheStandardCrcOfTheVersionText) {
	// Needs a python3 at this path. The version text is written out in the command, so a change of
	// netVersion has to be made here and in the last check of this test too.
	FILE* python = popen("/usr/bin/python3 -c 'import zlib; print(zlib.crc32(b\"PELDRIX 1.1400\"))'", "r");
	ASSERT_NE(python, nullptr);
	unsigned long expected = 0;
	// The count is kept and checked only after pclose, so the pipe is closed whatever was read,
	// and a failed python shows up as its exit status first.
	const int read = fscanf(python, "%lu", &expected);
	ASSERT_EQ(pclose(python), 0);
	ASSERT_EQ(read, 1);
	EXPECT_EQ(NetGetVersionChecksum(), (uint32_t)expected);
	EXPECT_STREQ(netVersion, "PELDRIX 1.1400");
}

TEST_F(SessionSettingsTest, TitleStorageAnswersWithItsValuesOrTheCallersDefault) {
	TestSession s(wire, "10.0.0.1", &now);
	const char text[] = "netvars { \"MAX_PLAYERS_ALLOWED\" \"8\" \"two\" \"2\" \"word\" \"yes\" \"f\" \"2.5\" }";
	// The length leaves out the terminating zero that sizeof counts.
	s.ReadTitleStorage(text, (int)sizeof(text) - 1);
	ASSERT_TRUE(s.IsTitleStorageLoaded());
	EXPECT_EQ(s.GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4), 8);
	EXPECT_EQ(s.GetTitleStorageInt("missing", 4), 4);
	EXPECT_TRUE(s.GetTitleStorageBool("two", false)) << "any non-zero number";
	// The key exists, so the caller's default of true no longer applies: "yes" is read as a
	// number, gives zero and so false.
	EXPECT_FALSE(s.GetTitleStorageBool("word", true)) << "not a number";
	EXPECT_TRUE(s.GetTitleStorageBool("missing", true));
	EXPECT_FLOAT_EQ(s.GetTitleStorageFloat("f", 0.0f), 2.5f);
	EXPECT_STREQ(s.GetTitleStorageString("word", "none"), "yes");
	EXPECT_STREQ(s.GetTitleStorageString("missing", "none"), "none");
	int i = 0;
	// This form returns whether the key was found and writes the value in both cases: 2 for "two",
	// and the default 7 for the missing key.
	EXPECT_TRUE(s.GetTitleStorageInt("two", 7, i));
	EXPECT_EQ(i, 2);
	EXPECT_FALSE(s.GetTitleStorageInt("missing", 7, i));
	EXPECT_EQ(i, 7);
	const char* out = nullptr;
	EXPECT_FALSE(s.GetTitleStorageString("missing", "d", &out));
	EXPECT_STREQ(out, "d");
	// A null output pointer is accepted; the result still tells that the key is missing.
	EXPECT_FALSE(s.GetTitleStorageString("missing", "d", nullptr));

	// In turn: a token after the closing brace, no braces at all, a block of another name, and a
	// block that is never closed.
	const char* bad[] = {"netvars { \"a\" \"1\" } other", "netvars \"a\"", "vars { }", "netvars { \"a\" "};
	for (const char* b : bad) {
		s.ReadTitleStorage(b, (int)strlen(b));
		EXPECT_FALSE(s.IsTitleStorageLoaded()) << b;
		// MAX_PLAYERS_ALLOWED was loaded as 8 above. Getting the default 4 shows that a failed
		// read also discards the values of the earlier good one.
		EXPECT_EQ(s.GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4), 4) << b;
		EXPECT_NE(core.prints.find("ReadTitleStorage: FAILED"), std::string::npos);
	}

	kuDict info;
	// Two blocks in one text, the second in capitals: the block name is matched without regard to
	// case, and the pairs of both end up in the same dictionary.
	const char dlc[] = "dlcInfo { \"name\" \"pack\" } DLCINFO { \"id\" \"3\" }";
	EXPECT_TRUE(s.ReadDLCInfo(info, dlc, (int)sizeof(dlc) - 1));
	EXPECT_STREQ(info.GetString("name"), "pack");
	EXPECT_EQ(info.GetInt("id"), 3);
	EXPECT_FALSE(s.ReadDLCInfo(info, "netvars { }", 11));
}

TEST_F(SessionSettingsTest, LeaderboardsRegisterFindAndGoTogether) {
	// The definitions are kept outside the session and the fixture, so whatever was registered
	// earlier in the process is removed before the lookups are checked.
	Sys_DestroyLeaderboardDefs();
	EXPECT_EQ(Sys_FindLeaderboardDef(5), nullptr);
	leaderboardDefinition_t* a = Sys_CreateLeaderboardDef(5, 2, nullptr, RANK_LEAST_FIRST, true, false);
	leaderboardDefinition_t* b = Sys_CreateLeaderboardDef(6, 1, nullptr, RANK_GREATEST_FIRST, false, true);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(Sys_FindLeaderboardDef(5), a);
	EXPECT_EQ(Sys_FindLeaderboardDef(6), b);
	EXPECT_EQ(a->numColumns, 2);
	EXPECT_EQ(a->rankOrder, RANK_LEAST_FIRST);
	EXPECT_TRUE(a->supportsAttachments);
	EXPECT_TRUE(b->checkAgainstCurrent);
	EXPECT_EQ(a->boardName.Length(), 0);
	Sys_DestroyLeaderboardDefs();
	EXPECT_EQ(Sys_FindLeaderboardDef(5), nullptr);
	EXPECT_EQ(Sys_FindLeaderboardDef(6), nullptr);

	// every slot taken: the next one is refused, not lost
	for (int id = 0; id < MAX_LEADERBOARDS; id++) {
		// The table was emptied just above, so exactly MAX_LEADERBOARDS registrations must succeed
		// before the next one is refused with a null pointer.
		ASSERT_NE(Sys_CreateLeaderboardDef(id, 0, nullptr, RANK_GREATEST_FIRST, false, false), nullptr);
	}
	EXPECT_EQ(Sys_CreateLeaderboardDef(999, 0, nullptr, RANK_GREATEST_FIRST, false, false), nullptr);
	EXPECT_EQ(Sys_NumLeaderboardDefs(), MAX_LEADERBOARDS);
	EXPECT_EQ(Sys_FindLeaderboardDef(999), nullptr);
	// Leaves an empty table for the tests that follow.
	Sys_DestroyLeaderboardDefs();
	EXPECT_EQ(Sys_NumLeaderboardDefs(), 0);
}

TEST_F(SessionSettingsTest, CommandsCheckTheirArguments) {
	// The first, second, third and last rows call a command without arguments and expect its usage
	// text. The fourth has an argument, but user 99 is not in the lobby, so it gets past the usage
	// check and fails on the lookup.
	const struct {
		const char* line;
		const char* printed;
	} rows[] = {
	    {"connect", "Usage: Connect to IP. Use IP:Port to specify port (e.g. 10.0.0.1:1234) \n"},
	    {"voicechat_mute", "Usage: voicechat_mute <user index>\n"},
	    {"net_removeUserFromLobby", "Usage: net_RemoveUserFromLobby <localUserNum>\n"},
	    {"net_removeUserFromLobby 99", "This user is not in the lobby\n"},
	    {"Net_DropClient",
	     "usage: Net_DropClient <clientnum> [<session>] 0/default: drop from game, 1: drop from party, otherwise drop "
	     "from both\n"},
	};
	for (const auto& row : rows) {
		// Cleared for each row, so the text found was printed by this command and not by one
		// before it.
		core.prints.clear();
		cmdSystem->ExecuteCommandText(row.line);
		EXPECT_NE(core.prints.find(row.printed), std::string::npos) << row.line << ": " << core.prints;
	}
}

TEST_F(SessionSettingsTest, ConnectReachesThePortGivenOr27015) {
	// a port of this run's own, so this session holds it and joins no local host
	const int port = kuFreePorts(21000, 2900, 2, 1);
	// Set before a session is made, since the session takes its own port from this variable.
	cvarSystem->SetCVarInteger("net_port", port);
	const struct {
		// The port to reach is separate from the port to hold: net_port has this run's number
		// here, yet an address without a port must still lead to 27015.
		const char* address;
		int port;
	} rows[] = {{"10.0.0.1", 27015}, {"10.0.0.1:1234", 1234}};
	for (const auto& row : rows) {
		kuSessionLocalPosix s;
		s.Connect(row.address);
		ASSERT_EQ(s.GetLocalState(), kuSessionLocal::STATE_CONNECT_AND_MOVE_TO_PARTY) << row.address;
		EXPECT_EQ(s.GetSignInManager().GetNumLocalUsers(), 1) << "the first device's user signs in first";
		// If another program held the port, the session could join a local host instead, and the
		// checks below would say nothing about the address given.
		ASSERT_FALSE(s.CanJoinLocalHost());
		EXPECT_EQ(s.GetPort().GetPort(), port);
		lobbyAddress_t owner;
		// The party backend's owner is the machine being connected to, so its address shows what
		// Connect made of the text.
		s.GetLobbyBackend(kuLobby::TYPE_PARTY)->GetOwnerAddress(owner);
		EXPECT_EQ(owner.netAddr.port, row.port) << row.address;
		EXPECT_EQ(owner.netAddr.ip[0], 10);
		EXPECT_EQ(owner.netAddr.ip[3], 1);
		// Ends the pending connection before the session is destroyed and the next row makes a new
		// one on the same port.
		s.QuitMatchToTitle();
	}
	// the port is refused by the address parser
	kuSessionLocalPosix s;
	// 99999 is beyond the 65535 that fits a port, so no connection may be started.
	s.Connect("10.0.0.1:99999");
	EXPECT_NE(s.GetLocalState(), kuSessionLocal::STATE_CONNECT_AND_MOVE_TO_PARTY);
	cvarSystem->SetCVarInteger("net_port", 27015);
}

TEST_F(SessionSettingsTest, ASecondSessionOnTheSamePortTakesAnotherAndMayJoinTheFirst) {
	// Any port may be held by another program (an engine of a test run beside this one holds 27015 and those
	// after it), and a port from the process number once was 27015 itself: the first session takes a port
	// below those that it gets as asked, trying another when one is held.
	std::unique_ptr<kuSessionLocalPosix> held;
	int port = 0;
	for (int attempt = 0; attempt < 50 && held == nullptr; attempt++) {
		// Gives odd ports from 21001 to 26799, all below 27015. With process number 5000 the first
		// try is 21001 + 2100 * 2 = 25201 and the second, 97 further on, 21001 + 2197 * 2 = 25395.
		port = 21001 + (int)((getpid() + attempt * 97) % 2900) * 2;
		cvarSystem->SetCVarInteger("net_port", port);
		auto session = std::make_unique<kuSessionLocalPosix>();
		// Keeps the session only when it got the very port it asked for. One that did not is
		// destroyed at the end of this turn, before the next port is tried.
		if (!session->CanJoinLocalHost() && session->GetPort().GetPort() == port) {
			held = std::move(session);
		}
	}
	ASSERT_NE(held, nullptr) << "no free port below 27015";
	kuSessionLocalPosix& first = *held;
	// Has to be made while the first still holds the port; net_port is unchanged, so both ask for
	// the same number.
	kuSessionLocalPosix second;
	EXPECT_FALSE(first.CanJoinLocalHost());
	EXPECT_EQ(first.GetPort().GetPort(), port);
	EXPECT_TRUE(second.CanJoinLocalHost());
	EXPECT_NE(second.GetPort().GetPort(), port);
	EXPECT_GT(second.GetPort().GetPort(), 0);
	cvarSystem->SetCVarInteger("net_port", 27015);
}

}  // namespace

namespace {

TEST_F(SessionSettingsTest, EntriesWithoutAServiceGiveTheirFixedAnswers) {
	// The same object is used in two ways: s goes through the general kuSession interface, while
	// local reaches the state and the lobbies that the checks need.
	kuSessionLocalPosix local;
	kuSession& s = local;
	// Drops what making the session printed, so that the comparison with an empty text below
	// covers only the calls of this test.
	core.Clear();
	// content packages: the table is never filled
	EXPECT_EQ(s.GetNumContentPackages(), 0);
	// Indexes below and above 0 get the same answer as 0 itself: no id and no path, without a
	// failure.
	for (int index : {-1, 0, 15, 16}) {
		EXPECT_EQ(s.GetContentPackageID(index), 0) << index;
		EXPECT_EQ(s.GetContentPackagePath(index), nullptr) << index;
	}
	EXPECT_EQ(s.GetContentPackageIndexForID(0), -1);
	// the marketplace flag is only kept
	EXPECT_FALSE(s.GetSystemMarketplaceHasNewContent());
	s.SetSystemMarketplaceHasNewContent(true);
	EXPECT_TRUE(s.GetSystemMarketplaceHasNewContent());
	s.SetSystemMarketplaceHasNewContent(false);
	EXPECT_FALSE(s.GetSystemMarketplaceHasNewContent());
	// server lists, invites, disc swaps
	EXPECT_EQ(s.NumServers(), 0);
	EXPECT_EQ(s.ServerInfo(0), nullptr);
	EXPECT_EQ(s.ServerPlayerList(0), nullptr);
	EXPECT_FALSE(s.HasPendingBootableInvite());
	EXPECT_EQ(s.GetDiscSwapMPInviteParms(), nullptr);
	EXPECT_FALSE(s.IsDiscSwapMPInviteRequested());
	EXPECT_FALSE(s.IsPlatformPartyInLobby());
	lobbyAddress_t lobbyAddress;
	netadr_t netAddress = {};
	EXPECT_FALSE(local.GetLobbyAddressFromNetAddress(netAddress, lobbyAddress));
	EXPECT_FALSE(local.GetNetAddressFromLobbyAddress(lobbyAddress, netAddress));
	// users are registered at once: none is ever being registered
	kuSignInManagerBase& signIn = s.GetSignInManager();
	EXPECT_EQ(signIn.GetRegisteringUser(), nullptr);
	for (int device = 0; device < 4; device++) {
		EXPECT_EQ(signIn.GetRegisteringUserByInputDevice(device), nullptr);
		EXPECT_FALSE(signIn.IsDeviceBeingRegistered(device));
	}
	EXPECT_FALSE(signIn.IsAnyDeviceBeingRegistered());
	// the platform operations without a service change nothing and say nothing
	const kuSessionLocal::state_t before = local.GetLocalState();
	const int users = signIn.GetNumLocalUsers();
	lobbyConnectInfo_t connectInfo;
	s.InviteFriends();
	s.InviteParty();
	s.ShowPartySessions();
	s.CancelListServers();
	s.ShowSystemMarketplaceUI();
	s.EnumerateDownloadableContent();
	s.ClearBootableInvite();
	s.ClearPendingInvite();
	s.ConnectToServer(0);
	s.ShowServerProfilecardUI(0);
	s.SetDiscSwapMPInvite(nullptr);
	s.JoinAfterSwap(nullptr);
	s.HandleBootableInvite();
	s.HandleExitspawnInvite(connectInfo);
	s.LeaderboardDownloadAttachment(0, nullptr, 0);
	s.ShowLobbyUserProfilecardUI(lobbyUserID_t());
	s.ShowOnlineSignin();
	s.UpdateRichPresence();
	s.CheckVoicePrivileges();
	// Unlike Connect, which signs in the first device's user, this call must add nobody.
	signIn.SignIn();
	EXPECT_EQ(local.GetLocalState(), before);
	EXPECT_EQ(signIn.GetNumLocalUsers(), users);
	EXPECT_EQ(core.prints, "");
	EXPECT_TRUE(core.warnings.empty());

	// the incoming rate: a warning and 0 without an active lobby, else the established peers' sum
	EXPECT_EQ(s.GetIncomingByteRate(), 0.0f);
	// Compares the whole list, so it also requires that exactly one warning was given. This relies
	// on the list having been empty just before.
	EXPECT_EQ(core.warnings,
	          std::vector<std::string>{"No active session lobby when kuSessionLocal::GetIncomingByteRate called"});
	kuLobby& game = local.GetGameLobby();
	game.Initialize(kuLobby::TYPE_GAME, local.GetSessionCallbacks());
	// Set directly, without creating a lobby through a backend, so that the game lobby is the
	// active one whose peers are summed.
	local.SetState(kuSessionLocal::STATE_GAME_LOBBY_HOST);
	const float rates[] = {1000.0f, 2500.0f, 700.0f};
	for (int i = 0; i < 3; i++) {
		lobbyAddress_t address;
		address.InitFromIPandPort("10.0.0.1", 5000 + i);
		// The two low bits of a session id select the lobby type, as the packet handler of the
		// test session reads them. Adding multiples of 4 leaves those bits alone.
		const int peer = game.AddPeer(address, static_cast<uint16_t>(game.GenerateSessionID() + 4 * i));
		ASSERT_GE(peer, 0);
		if (i < 2) {
			game.SetPeerConnectionState(peer, kuLobby::CONNECTION_ESTABLISHED);  // the third is still connecting
		}
		game.GetPeer(peer).packetProc->incomingRateBytes = rates[i];
	}
	// 1000 + 2500; the 700 of the peer still connecting is left out.
	EXPECT_EQ(s.GetIncomingByteRate(), 3500.0f);
	// Removes the peers made by hand before the session returns to idle and is destroyed.
	game.Shutdown(false, true);
	local.SetState(kuSessionLocal::STATE_IDLE);
}

TEST_F(SessionSettingsTest, AMigratedStatisticsMatchIsRelaunchedOnlyWhenItsDataCameAlong) {
	// The first row meets all the conditions. Each of the others changes just one of them and must
	// give false, so a failing row points at the condition that is no longer checked.
	struct row_t {
		const char* name;
		bool host;
		uint8_t flags;
		bool wasInGame, hasData, migrated, migrating;
		bool relaunch;
	} rows[] = {
	    {"a migrated statistics match with its data", true, MATCH_STATS_A | MATCH_STATS_B, true, true, true, false,
	     true},
	    {"still migrating", true, MATCH_STATS_A | MATCH_STATS_B, true, true, true, true, false},
	    {"not a re-created lobby", true, MATCH_STATS_A | MATCH_STATS_B, true, true, false, false, false},
	    {"no game data", true, MATCH_STATS_A | MATCH_STATS_B, true, false, true, false, false},
	    {"not in game when the host went", true, MATCH_STATS_A | MATCH_STATS_B, false, true, true, false, false},
	    {"statistics of one kind only", true, MATCH_STATS_A, true, true, true, false, false},
	    {"neither host nor peer", false, MATCH_STATS_A | MATCH_STATS_B, true, true, true, false, false},
	};
	for (const row_t& row : rows) {
		kuSessionLocalPosix local;
		kuLobby& game = local.GetGameLobby();
		game.Initialize(kuLobby::TYPE_GAME, local.GetSessionCallbacks());
		// The lobby is put into its state by writing the fields, as no migration takes place here.
		game.isHost = row.host;
		game.matchParms.matchFlags = row.flags;
		game.migrationWasInGame = row.wasInGame;
		game.hasMigrationGameData = row.hasData;
		game.migratedLobby = row.migrated;
		game.migrationState = row.migrating ? kuLobby::MIGRATE_BECOMING_HOST : kuLobby::MIGRATE_NONE;
		EXPECT_EQ(game.ShouldRelaunchMigrationGame(), row.relaunch) << row.name;
		// The session's own answer, asked through the general interface, has to agree with the
		// game lobby's.
		EXPECT_EQ(static_cast<kuSession&>(local).ShouldRelaunchMigrationGame(), row.relaunch) << row.name;
		// Lets the session be destroyed with a lobby that is neither host nor in the middle of a
		// migration.
		game.isHost = false;
		game.migrationState = kuLobby::MIGRATE_NONE;
	}
}

}  // namespace
