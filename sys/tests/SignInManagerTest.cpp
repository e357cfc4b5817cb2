// Local users on tables of cases: their names from ui_name or the computer's
// name, the numbered form, handles, removal and the records it leaves, the
// wanted number of users, and achievements that never overwrite profile bits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "sys/AchievementSystem.h"
#include "sys/SignInManager.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

class SignInManagerTest : public testing::Test {
protected:
	void SetUp() override {
		// The variable outlives each test, so it is emptied before and after; a leftover name
		// would change the tags of the next test's users.
		cvarSystem->SetCVarString("ui_name", "");
		testCommon.Clear();
	}
	void TearDown() override { cvarSystem->SetCVarString("ui_name", ""); }

	// Repeats whole strings, so a character of several bytes is never split by the helper itself.
	static std::string Repeat(const std::string& s, int n) {
		std::string out;
		for (int i = 0; i < n; i++) {
			out += s;
		}
		return out;
	}

	// The framework builds a new fixture for each test, so this manager starts without users,
	// apart from the session's own.
	kuSignInManagerLocal signIn;
};

TEST_F(SignInManagerTest, UsersAreNamedAfterUiNameOrTheComputerAndNumbered) {
	char host[128] = {};
	// One byte is held back because gethostname need not terminate a name it has to shorten; the
	// zeroed array then ends it.
	ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
	const std::string hostName = std::string(host).substr(0, 16);
	const std::string u = "\xc3\xa4";             // a two-byte character
	const std::string wide = "\xf0\x9f\x98\x80";  // a four-byte character
	const struct {
		// The name limit counts characters and the tag limit counts bytes. Twenty two-byte
		// characters become 16, or 32 bytes. Sixteen four-byte characters take 64 bytes, one more
		// than fits, so 15 remain with 60 bytes. The second user's " (2)" would bring those to 64
		// and is lost, which leaves two users with equal tags.
		const char* what;
		std::string uiName;
		std::string first;
		std::string second;
	} rows[] = {
	    {"the computer's name", "", hostName, hostName + " (2)"},
	    {"ui_name", "Player", "Player", "Player (2)"},
	    {"20 characters cut to 16", Repeat(u, 20), Repeat(u, 16), Repeat(u, 16) + " (2)"},
	    {"not UTF-8: kept whole", "ab\xff\xfe" + Repeat("x", 20), "ab\xff\xfe" + Repeat("x", 20),
	     "ab\xff\xfe" + Repeat("x", 20) + " (2)"},
	    // 16 four-byte characters do not fit the tag's 63 bytes: cut between characters
	    {"a tag too long", Repeat(wide, 16), Repeat(wide, 15), Repeat(wide, 15)},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		cvarSystem->SetCVarString("ui_name", row.uiName.c_str());
		// A new manager for each row, so that numbering starts over and the second user is always
		// "(2)".
		kuSignInManagerLocal users;
		users.RegisterLocalUser(0);
		users.RegisterLocalUser(5);
		ASSERT_EQ(users.GetNumLocalUsers(), 2);
		EXPECT_EQ(users.GetLocalUserByIndex(0)->GetGamerTag(), row.first);
		EXPECT_EQ(users.GetLocalUserByIndex(1)->GetGamerTag(), row.second);
		EXPECT_EQ(users.GetLocalUserByIndex(1)->GetInputDevice(), 5);
		EXPECT_LE(strlen(users.GetLocalUserByIndex(1)->GetGamerTag()), 63u);
	}
	EXPECT_NE(testCommon.prints.find("Added local user: Player\n"), std::string::npos);
}

TEST_F(SignInManagerTest, HandlesAreUniqueAndFindTheirUsers) {
	cvarSystem->SetCVarString("ui_name", "Same");
	signIn.RegisterLocalUser(0);
	signIn.RegisterLocalUser(1);
	kuLocalUser* first = signIn.GetLocalUserByIndex(0);
	kuLocalUser* second = signIn.GetLocalUserByIndex(1);
	EXPECT_NE(first->GetLocalUserHandle(), 0u);
	// Equal names must not lead to equal handles, since users are looked up by handle and two of
	// them may share a name.
	EXPECT_NE(kuSignInManagerBase::GetUniqueLocalUserHandle("Same"),
	          kuSignInManagerBase::GetUniqueLocalUserHandle("Same"))
	    << "the clock ticks differ";
	EXPECT_EQ(signIn.GetLocalUserByHandle(second->GetLocalUserHandle()), second);
	EXPECT_EQ(signIn.GetLocalUserByHandle(12345), nullptr);
	EXPECT_EQ(signIn.GetLocalUserByInputDevice(1), second);
	EXPECT_EQ(signIn.GetLocalUserByInputDevice(7), nullptr);
	EXPECT_FALSE(signIn.RemoveLocalUserByHandle(12345));
	// Pointers to users should be fetched again after this: the remaining user moves into the
	// first record.
	EXPECT_TRUE(signIn.RemoveLocalUserByHandle(first->GetLocalUserHandle()));
	EXPECT_EQ(signIn.GetNumLocalUsers(), 1);
}

TEST_F(SignInManagerTest, RemovingAUserMovesTheLaterNamesIntoTheRecords) {
	cvarSystem->SetCVarString("ui_name", "P");
	signIn.RegisterLocalUser(0);
	signIn.RegisterLocalUser(3);
	const localUserHandle_t handle0 = signIn.GetLocalUserByIndex(0)->GetLocalUserHandle();
	// The record keeps its address and handle while the next user's name and device move into it.
	// A pointer or handle saved before a removal therefore still works but means another user:
	// here it goes from "P" on device 0 to "P (2)" on device 3. The number in the name is not
	// adjusted.
	kuLocalUser* record0 = signIn.GetLocalUserByIndex(0);
	signIn.RemoveLocalUserByIndex(0);
	ASSERT_EQ(signIn.GetNumLocalUsers(), 1);
	EXPECT_EQ(signIn.GetLocalUserByIndex(0), record0);
	EXPECT_STREQ(record0->GetGamerTag(), "P (2)");
	EXPECT_EQ(record0->GetInputDevice(), 3);
	EXPECT_EQ(record0->GetLocalUserHandle(), handle0) << "the handle stays with the record";
	// An index outside the list is ignored, whether too large or negative.
	signIn.RemoveLocalUserByIndex(5);
	signIn.RemoveLocalUserByIndex(-1);
	EXPECT_EQ(signIn.GetNumLocalUsers(), 1);
}

TEST_F(SignInManagerTest, RegistrationIsRefusedForATakenDeviceAndAFifthUser) {
	// The repeated 0 is turned down without a word because its device is taken. Devices 1 to 3
	// fill the four places, and device 4 is refused with the single warning checked below.
	for (int device : {0, 0, 1, 2, 3, 4}) {
		signIn.RegisterLocalUser(device);
	}
	EXPECT_EQ(signIn.GetNumLocalUsers(), 4);
	EXPECT_EQ(signIn.GetLocalUserByInputDevice(4), nullptr);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "RegisterLocalUser: 4 local users are signed in already");
}

TEST_F(SignInManagerTest, PumpKeepsTheWantedNumberOfUsersAndStops) {
	const struct {
		const char* what;
		std::vector<int> devices;  // registered first
		int minUsers;
		int maxUsers;
		int expected;
	} rows[] = {
	    {"signs in devices 0 and 1", {}, 2, 2, 2},
	    {"signs out users beyond the maximum", {0, 1, 2}, 0, 1, 1},
	    {"one user stays though none is wanted", {0}, 0, 0, 1},
	    // device 1 (the count) already has a user: registering adds nobody, and Pump goes on
	    {"stops when registering adds nobody", {1}, 3, 4, 1},
	    {"never more than four", {}, 6, 6, 4},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		kuSignInManagerLocal users;
		for (int device : row.devices) {
			users.RegisterLocalUser(device);
		}
		users.SetDesiredLocalUsers(row.minUsers, row.maxUsers);
		// One call is enough to reach the goal: it signs in two users from none, or signs out two
		// of three. A wanted number above four stops at four.
		users.Pump();
		EXPECT_EQ(users.GetNumLocalUsers(), row.expected);
	}
}

TEST_F(SignInManagerTest, TheTestCommandSignsEveryoneOutAndValidationKeepsReadyUsers) {
	// This test works on the session's own manager instead of the fixture's, because the console
	// commands below act on that one.
	kuSignInManagerBase& users = session->GetSignInManager();
	users.RegisterLocalUser(0);
	// the session loads the signed-in user's profile: let it land before the users go
	kuSaveGameManager* manager = session->GetSaveGameManager();
	for (int start = Sys_Milliseconds(); Sys_Milliseconds() - start < LONG_TIMEOUT_MS; Sys_Sleep(1)) {
		session->UpdateSignInManager();
		manager->Pump();
		kuPlayerProfile* profile = users.GetLocalUserByIndex(0)->GetProfile();
		// Both states must be idle: a profile that is idle now may still have a load requested
		// that has not begun. The profile is fetched anew on each pass, as it may not exist at
		// first.
		if (!manager->IsWorking() && profile != nullptr && profile->GetState() == kuPlayerProfile::IDLE &&
		    profile->GetRequestedState() == kuPlayerProfile::IDLE) {
			break;
		}
	}
	users.RegisterLocalUser(1);
	users.ValidateLocalUsers(true);
	users.ValidateLocalUsers(false);
	EXPECT_EQ(users.GetNumLocalUsers(), 2) << "this platform's users are always ready and online";
	EXPECT_TRUE(users.RequirePersistentMaster());
	EXPECT_EQ(users.GetLocalUserByIndex(0)->GetOnlineCaps(), 5);
	EXPECT_FALSE(users.ProcessInputEvent(nullptr));
	// the debugging list is the sign-in manager's, which has nothing to add on this platform
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("net_debugOutputSignedInUsers");
	EXPECT_EQ(testCommon.prints, "");
	EXPECT_TRUE(testCommon.warnings.empty());
	cmdSystem->ExecuteCommandText("testRemoveAllLocalUsers");
	EXPECT_EQ(users.GetNumLocalUsers(), 0);
	// With everyone signed out there is still a profile to fall back on, and repeated calls return
	// the same one.
	EXPECT_NE(users.GetDefaultProfile(), nullptr);
	EXPECT_EQ(users.GetDefaultProfile(), users.GetDefaultProfile());
}

TEST_F(SignInManagerTest, StorageFollowsSaveGameEnable) {
	signIn.RegisterLocalUser(0);
	// Ends with true, so saving stays enabled for later tests. The same user answers differently
	// each time, which means the variable is read at the call and not at sign-in.
	for (bool enabled : {false, true}) {
		cvarSystem->SetCVarBool("saveGame_enable", enabled);
		EXPECT_EQ(signIn.GetLocalUserByIndex(0)->IsStorageDeviceAvailable(), enabled);
	}
}

// A platform that holds achievement 7.
class HoldingSeven : public kuAchievementSystemLocal {
public:
	bool GetAchievementState(kuLocalUser*, achievementStates_t& states) const override {
		// The caller passes the array without filling it, so each entry must be written here.
		states.fill(false);
		states[7] = true;
		return true;
	}
};

TEST_F(SignInManagerTest, AchievementsNeverOverwriteProfileBits) {
	signIn.RegisterLocalUser(0);
	kuLocalUser* user = signIn.GetLocalUserByIndex(0);
	kuPlayerProfile* profile = user->GetProfile();
	ASSERT_NE(profile, nullptr);
	// Clears the achievements first, so that 5 is the only one set when the checks begin.
	profile->SetDefaults();
	profile->SetAchievement(5);

	kuAchievementSystemLocal local;
	// Starts at a value other than the expected 0, so the check fails if the call writes nothing.
	uint64_t bytes = 99;
	EXPECT_TRUE(local.GetRequiredStorage(bytes));
	EXPECT_EQ(bytes, 0u);
	achievementStates_t states;
	EXPECT_FALSE(local.GetAchievementState(user, states));
	EXPECT_FALSE(local.IsInitialized());
	local.AchievementUnlock(user, 9);
	local.SyncAchievementBits(user);
	local.SyncAchievementBits(nullptr);
	// Number 9 is missing although it was unlocked above: without a platform behind it, the local
	// system leaves the profile alone. Syncing has no state to work from either, and a null user
	// is accepted.
	for (int id = 0; id < MAX_ACHIEVEMENTS; id++) {
		EXPECT_EQ(profile->GetAchievement(id), id == 5) << id;
	}

	HoldingSeven platform;
	// Syncing only adds. The platform reports 5 as not held, yet the profile keeps it, and 7 joins
	// it.
	platform.SyncAchievementBits(user);
	for (int id = 0; id < MAX_ACHIEVEMENTS; id++) {
		EXPECT_EQ(profile->GetAchievement(id), id == 5 || id == 7) << id;
	}
	profile->SetDefaults();
}

}  // namespace
