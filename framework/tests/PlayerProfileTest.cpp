// The player profile: its serialised form and "profile.bin" written and read
// back, profiles that are cut, garbled or try to set what a profile may not,
// the profile manager's handling of missing and corrupt files, and the
// request rules of saving and loading.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "kulib/BitMsg.h"
#include "kulib/hashing/MD5.h"
#include "sys/ProfileMgr.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

namespace {

kuCVar test_profileSetting("test_profileSetting", "plain", CVAR_ARCHIVE, "an archived setting");
kuCVar test_notInProfile("test_notInProfile", "machine", CVAR_SYSTEM, "not archived");
kuCVar test_readOnly("test_readOnly", "fixed", CVAR_ARCHIVE | CVAR_READONLY, "protected");

// The serialised form written field by field, as a stored profile would hold it.
struct profileBytes_t {
	uint32_t magic = kuPlayerProfile::FRAMEWORK_PROFILE_VER;
	std::vector<std::pair<std::string, std::string>> cvars;
	uint32_t statsCount = 200;
	int statsWritten = 200;
	bool custom = true;
	int bindingsWritten = K_LAST_KEY;

	std::string Write() const {
		std::vector<byte> buffer(kuPlayerProfile::MAX_PROFILE_SIZE);
		kuBitMsg msg;
		msg.InitWrite(buffer.data(), (int)buffer.size());
		kuSerializer ser(msg, true);
		uint32_t m = magic;
		ser.SerializePacked(m);
		kuDict dict;
		for (const auto& kv : cvars) {
			dict.Set(kv.first.c_str(), kv.second.c_str());
		}
		dict.Serialize(ser);
		int extra = 7;
		ser.SerializePacked(extra);
		uint64_t a0 = 1ull << 5, a1 = 1ull << (100 - 64);
		ser.Serialize(a0);
		ser.Serialize(a1);
		uint32_t count = statsCount;
		ser.SerializePacked(count);
		for (int i = 0; i < statsWritten; i++) {
			uint32_t v = (uint32_t)i;
			ser.SerializePacked(v);
		}
		uint8_t lefty = 1;
		ser.Serialize(lefty);
		int32_t layout = 2;
		ser.Serialize(layout);
		uint8_t c = custom ? 1 : 0;
		ser.Serialize(c);
		for (int k = 0; k < bindingsWritten; k++) {
			msg.WriteString(k == K_TAB ? "_impulse3" : "");
		}
		return std::string((const char*)buffer.data(), msg.GetSize());
	}
};

bool Read(kuPlayerProfile& profile, const std::string& bytes) {
	kuBitMsg msg;
	msg.InitRead((const byte*)bytes.data(), (int)bytes.size());
	kuSerializer ser(msg, false);
	return profile.Serialize(ser);
}

std::string ProfileFile() {
	void* data = nullptr;
	const int length = fileSystem->ReadFile("profile.bin", &data);
	std::string bytes = length >= 0 ? std::string((const char*)data, length) : "";
	fileSystem->FreeFile(data);
	return bytes;
}

class PlayerProfileTest : public testing::Test {
public:
	static void SetUpTestSuite() { kuKeyInput::Init(); }
	static void TearDownTestSuite() { kuKeyInput::Shutdown(); }

protected:
	kuPlayerProfile* profile = nullptr;
	void SetUp() override {
		profile = kuPlayerProfile::CreatePlayerProfile(0);
		ASSERT_NE(profile, nullptr);
		profile->SetState(kuPlayerProfile::IDLE);
		profile->SetRequestedState(kuPlayerProfile::IDLE);
		profile->SetDirty(false);
		testCommon.Clear();
		fileSystem->RemoveFile("profile.bin");
	}
	void TearDown() override {
		cvarSystem->SetCVarString("test_profileSetting", "plain");
		kuKeyInput::SetBinding(K_TAB, "");
	}
};

TEST_F(PlayerProfileTest, WrittenProfileReadsBackWithItsSettings) {
	profile->StatSetInt(3, -42);
	profile->StatSetFloat(199, 2.5f);
	profile->SetAchievement(5);
	profile->SetAchievement(127);
	profile->SetConfig(2, true);
	profile->SetLeftyFlip(true);
	cvarSystem->SetCVarString("test_profileSetting", "from the profile");
	kuKeyInput::SetBinding(K_TAB, "_impulse3");

	profile->PrepareForSave();
	ASSERT_EQ(kuProfileMgr::SaveProfileFile(*profile), 0);
	const std::string file = ProfileFile();
	ASSERT_GT(file.size(), 8u);
	const uint32_t stored = ((uint32_t)(byte)file[0] << 24) | ((uint32_t)(byte)file[1] << 16) |
	                        ((uint32_t)(byte)file[2] << 8) | (byte)file[3];
	EXPECT_EQ(stored, MD5_BlockChecksum(file.data() + 4, file.size() - 4)) << "big-endian checksum first";
	EXPECT_EQ((byte)file[4], 0x80) << "the packed magic, low 7 bits first";
	EXPECT_EQ((byte)file[5], 0x94);
	EXPECT_LT(fileSystem->ReadFile("profile.bin.temp", nullptr), 0) << "moved into place";

	kuPlayerProfile* fresh = kuPlayerProfile::CreatePlayerProfile(0);
	cvarSystem->SetCVarString("test_profileSetting", "changed since");
	kuKeyInput::SetBinding(K_TAB, "");
	ASSERT_EQ(kuProfileMgr::LoadProfileFile(*fresh), 0);
	EXPECT_EQ(fresh->StatGetInt(3), -42);
	EXPECT_EQ(fresh->StatGetFloat(199), 2.5f);
	EXPECT_TRUE(fresh->GetAchievement(5));
	EXPECT_TRUE(fresh->GetAchievement(127));
	EXPECT_FALSE(fresh->GetAchievement(6));
	EXPECT_EQ(fresh->GetConfig(), 2);
	EXPECT_TRUE(fresh->GetLeftyFlip());
	EXPECT_TRUE(fresh->HasCustomBindings());
	// reading touched only the record: the main thread applies it
	EXPECT_STREQ(cvarSystem->GetCVarString("test_profileSetting"), "changed since");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_TAB), "");
	fresh->ApplyLoadedSettings();
	EXPECT_STREQ(cvarSystem->GetCVarString("test_profileSetting"), "from the profile");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_TAB), "_impulse3");
}

TEST_F(PlayerProfileTest, ProfileSetsOnlyWhatAProfileMaySet) {
	profileBytes_t bytes;
	bytes.cvars = {{"r_fullscreen", "1"},
	               {"com_engineHz", "500"},
	               {"test_notInProfile", "from the profile"},
	               {"test_readOnly", "from the profile"},
	               {"test_profileSetting", "from the profile"}};
	const std::string fullscreen = cvarSystem->GetCVarString("r_fullscreen");
	const std::string hz = cvarSystem->GetCVarString("com_engineHz");
	ASSERT_TRUE(Read(*profile, bytes.Write()));
	profile->ApplyLoadedSettings();
	EXPECT_STREQ(cvarSystem->GetCVarString("r_fullscreen"), fullscreen.c_str()) << "the machine's own";
	EXPECT_STREQ(cvarSystem->GetCVarString("com_engineHz"), hz.c_str());
	EXPECT_STREQ(cvarSystem->GetCVarString("test_notInProfile"), "machine") << "not archived";
	EXPECT_STREQ(cvarSystem->GetCVarString("test_readOnly"), "fixed") << "protected";
	EXPECT_STREQ(cvarSystem->GetCVarString("test_profileSetting"), "from the profile");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_TAB), "_impulse3");
}

// A stored profile's fields, the unnamed ones as a sound profile has them.
profileBytes_t Bytes(uint32_t magic = kuPlayerProfile::FRAMEWORK_PROFILE_VER, uint32_t statsCount = 200,
                     int statsWritten = 200, bool custom = true, int bindingsWritten = K_LAST_KEY) {
	profileBytes_t b;
	b.magic = magic;
	b.statsCount = statsCount;
	b.statsWritten = statsWritten;
	b.custom = custom;
	b.bindingsWritten = bindingsWritten;
	return b;
}

TEST_F(PlayerProfileTest, GarbledProfilesAreRefusedWholeAndChangeNothing) {
	const struct {
		const char* what;
		profileBytes_t bytes;
		bool loads;
	} cases[] = {
	    {"sound", Bytes(), true},
	    {"other low byte", Bytes(0x56330A7f), true},
	    {"second byte", Bytes(0x56330B00), false},
	    {"top half", Bytes(0x57330A00), false},
	    {"201 stats", Bytes(kuPlayerProfile::FRAMEWORK_PROFILE_VER, 201, 201), false},
	    {"huge stats count", Bytes(kuPlayerProfile::FRAMEWORK_PROFILE_VER, 0xffffffffu, 0), false},
	    {"fewer stats than counted", Bytes(kuPlayerProfile::FRAMEWORK_PROFILE_VER, 200, 150, true, 0), false},
	    {"bindings cut", Bytes(kuPlayerProfile::FRAMEWORK_PROFILE_VER, 200, 200, true, 100), false},
	    {"no bindings", Bytes(kuPlayerProfile::FRAMEWORK_PROFILE_VER, 200, 200, false, 0), true},
	};
	for (const auto& c : cases) {
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(1);
		p->StatSetInt(0, 1234);
		EXPECT_EQ(Read(*p, c.bytes.Write()), c.loads) << c.what;
		if (!c.loads) {
			EXPECT_EQ(p->StatGetInt(0), 1234) << c.what << ": nothing changed";
			EXPECT_FALSE(p->GetLeftyFlip()) << c.what;
		} else {
			EXPECT_EQ(p->StatGetInt(5), 5) << c.what;
		}
	}

	// every cut of a sound profile is refused
	const std::string whole = profileBytes_t().Write();
	for (size_t cut = 0; cut < whole.size(); cut++) {
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(1);
		EXPECT_FALSE(Read(*p, whole.substr(0, cut))) << cut;
	}
}

TEST_F(PlayerProfileTest, ReaderSurvivesEveryFailedAllocation) {
	profileBytes_t bytes;
	bytes.cvars = {{"test_profileSetting", "swept"}, {"g_fov", "90"}};
	const std::string whole = bytes.Write();
	const int runs = kuTestSweepAllocationFailures([&] {
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(2);
		return Read(*p, whole) && p->StatGetInt(199) == 199 && p->GetConfig() == 2 &&
		       kuStr::Cmp(p->GetCVarDict().GetString("g_fov"), "90") == 0 &&
		       p->GetStoredBinding(K_TAB).Cmp("_impulse3") == 0;
	});
	EXPECT_GT(runs, 1);
}

TEST_F(PlayerProfileTest, ProfileFileRefusesBadChecksumsAndSizes) {
	EXPECT_EQ(kuProfileMgr::LoadProfileFile(*profile), SAVEGAME_E_FILE_NOT_FOUND);

	profile->PrepareForSave();
	ASSERT_EQ(kuProfileMgr::SaveProfileFile(*profile), 0);
	std::string file = ProfileFile();
	file[file.size() / 2] ^= 0x10;
	fileSystem->WriteFile("profile.bin", file.data(), (int)file.size());
	EXPECT_EQ(kuProfileMgr::LoadProfileFile(*profile), SAVEGAME_E_CORRUPTED);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0].find("Checksum: 0x"), 0u);

	fileSystem->WriteFile("profile.bin", "abc", 3);
	EXPECT_EQ(kuProfileMgr::LoadProfileFile(*profile), SAVEGAME_E_CORRUPTED) << "shorter than its checksum";

	// a sound checksum over bytes that are no profile
	const std::string junk = "not a profile";
	const uint32_t sum = MD5_BlockChecksum(junk.data(), junk.size());
	std::string wrapped = {(char)(sum >> 24), (char)(sum >> 16), (char)(sum >> 8), (char)sum};
	wrapped += junk;
	fileSystem->WriteFile("profile.bin", wrapped.data(), (int)wrapped.size());
	EXPECT_EQ(kuProfileMgr::LoadProfileFile(*profile), SAVEGAME_E_CORRUPTED);
}

// A local user of input device 0 for the manager.
class DeviceZeroUser : public kuLocalUser {
public:
	int GetInputDevice() const override { return 0; }
};

TEST_F(PlayerProfileTest, ManagerReplacesMissingAndCorruptProfiles) {
	DeviceZeroUser user;
	kuProfileMgr mgr;
	mgr.Init(&user);
	ASSERT_EQ(mgr.GetProfile(), kuPlayerProfile::CreatePlayerProfile(0));

	// missing: a save is asked for, and the next pump writes one
	mgr.GetProfile()->LoadSettings();
	mgr.Pump();
	EXPECT_EQ(mgr.GetProfile()->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED);
	mgr.Pump();
	EXPECT_EQ(mgr.GetProfile()->GetRequestedState(), kuPlayerProfile::IDLE);
	EXPECT_FALSE(ProfileFile().empty());

	// corrupt: warned, reset and saved anew
	fileSystem->WriteFile("profile.bin", "\0\0\0\0garbage", 11);
	mgr.GetProfile()->StatSetInt(9, 9);
	mgr.GetProfile()->SetDirty(false);
	mgr.GetProfile()->LoadSettings();
	mgr.Pump();
	EXPECT_NE(
	    std::find(testCommon.warnings.begin(), testCommon.warnings.end(), "Profile corrupt, creating a new one..."),
	    testCommon.warnings.end());
	EXPECT_EQ(mgr.GetProfile()->StatGetInt(9), 0);
	EXPECT_EQ(mgr.GetProfile()->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED);
	mgr.Pump();
	EXPECT_EQ(kuProfileMgr::LoadProfileFile(*kuPlayerProfile::CreatePlayerProfile(3)), 0) << "a sound one again";

	// saving switched off
	cvarSystem->SetCVarString("saveGame_enable", "0");
	testCommon.Clear();
	mgr.GetProfile()->SaveSettings(true);
	mgr.Pump();
	cvarSystem->SetCVarString("saveGame_enable", "1");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Skipping profile save because saveGame_enable = 0");
	EXPECT_TRUE(mgr.GetProfile()->IsDirty()) << "not saved, still to save";
}

// A profile that cannot be written shows the profile's save-error dialog, not only a line in the console.
TEST_F(PlayerProfileTest, AFailedSaveShowsTheSaveErrorDialog) {
	kuFile* probe = fileSystem->OpenFileWrite("profile.bin.temp");
	ASSERT_NE(probe, nullptr);
	const std::string blocker = probe->GetFullPath();
	fileSystem->CloseFile(probe);
	remove(blocker.c_str());
	ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0) << "a folder where the new profile is written first";

	kuCommonDialog dialogs;
	dialogs.Init();
	testCommon.dialog = &dialogs;
	DeviceZeroUser user;
	kuProfileMgr mgr;
	mgr.Init(&user);
	mgr.GetProfile()->SetState(kuPlayerProfile::IDLE);
	mgr.GetProfile()->SaveSettings(true);
	mgr.Pump();
	testCommon.dialog = nullptr;
	rmdir(blocker.c_str());

	ASSERT_EQ(dialogs.NumQueued(), 1);
	EXPECT_EQ(dialogs.Queued(0).msg, GDM_PROFILE_SAVE_ERROR);
	EXPECT_EQ(dialogs.Queued(0).type, DIALOG_CONTINUE);
	EXPECT_FALSE(dialogs.Queued(0).pause);
	dialogs.Shutdown();
}

TEST_F(PlayerProfileTest, RequestsFollowTheStateAndDirtyFlag) {
	profile->SaveSettings(false);
	EXPECT_EQ(profile->GetRequestedState(), kuPlayerProfile::IDLE) << "a clean profile asks nothing";
	profile->SetState(kuPlayerProfile::SAVING);
	profile->SaveSettings(true);
	EXPECT_EQ(profile->GetRequestedState(), kuPlayerProfile::IDLE) << "not during a save";
	EXPECT_FALSE(profile->IsDirty());
	profile->SetState(kuPlayerProfile::IDLE);
	profile->SaveSettings(true);
	EXPECT_EQ(profile->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED);
	profile->LoadSettings();
	EXPECT_EQ(profile->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED) << "a request is pending";

	profile->SetRequestedState(kuPlayerProfile::IDLE);
	profile->SetDirty(false);
	profile->SetAchievement(10);
	EXPECT_TRUE(profile->IsDirty());
	profile->SetDirty(false);
	profile->SetAchievement(10);
	EXPECT_FALSE(profile->IsDirty()) << "already set";
	profile->ClearAchievement(11);
	EXPECT_TRUE(profile->IsDirty()) << "clearing always counts";
	profile->SetDirty(false);
	profile->SetAchievement(128);
	EXPECT_FALSE(profile->GetAchievement(128));
	EXPECT_FALSE(profile->IsDirty()) << "past the last achievement: ignored";
	{
		kuExpectAssert expect("deviceIndex");
		EXPECT_EQ(kuPlayerProfile::CreatePlayerProfile(4), nullptr) << "four devices only";
	}
}

TEST_F(PlayerProfileTest, DefaultsCommandResetsAndSaves) {
	session->GetSignInManager().RegisterLocalUser(0);
	kuPlayerProfile* p = session->GetSignInManager().GetLocalUserByIndex(0)->GetProfile();
	ASSERT_NE(p, nullptr);
	p->StatSetInt(1, 5);
	p->SetDirty(false);
	cmdSystem->ExecuteCommandText("setProfileDefaults");
	EXPECT_EQ(p->StatGetInt(1), 0);
	EXPECT_TRUE(p->IsDirty());
	EXPECT_EQ(p->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED);
	session->GetSignInManager().RemoveAllLocalUsers();
	p->SetRequestedState(kuPlayerProfile::IDLE);
}

}  // namespace
