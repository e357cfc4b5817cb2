// The player profile: its serialised form and "savegame/profile.bin" written
// and read back through the save-game worker, profiles that are cut, garbled
// or try to set what a profile may not, the profile manager's handling of
// missing and corrupt files, the request rules of saving and loading, and the
// configuration a profile runs beside the lines already queued.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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
#include "sys/SaveGameManager.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

// These four settings cover the ways a variable may meet a profile: one it may set, one refused
// with a warning, and two left alone without one. The flags alone make the difference, so changing
// one changes what the tests prove.
kuCVar test_profileSetting("test_profileSetting", "plain", CVAR_ARCHIVE, "an archived setting");
kuCVar test_notInProfile("test_notInProfile", "machine", CVAR_SYSTEM, "not archived");
kuCVar test_readOnly("test_readOnly", "fixed", CVAR_ARCHIVE | CVAR_READONLY, "protected");
kuCVar test_initOnly("test_initOnly", "as started", CVAR_ARCHIVE | CVAR_INITONLY, "stored, set only at start-up");

// The serialised form written field by field, as a stored profile would hold it.
struct profileBytes_t {
	uint32_t magic = kuPlayerProfile::FRAMEWORK_PROFILE_VER;
	std::vector<std::pair<std::string, std::string>> cvars;
	// The count is kept apart from the number of stats really written, so that a stream can claim
	// 200 and hold 150. The reader takes 200 and refuses 201.
	uint32_t statsCount = 200;
	int statsWritten = 200;
	// When this is false the reader expects no bindings, and a stream with none of them still
	// loads.
	bool custom = true;
	int bindingsWritten = K_LAST_KEY;

	// The order of the calls is the format, so a field added to the profile's Serialize needs its
	// counterpart at the same place here. Members are copied to locals because this method is
	// const and the serialiser, which also reads, works on the variable it is handed.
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
		// Two 64-bit words hold 128 flags. Number 100 falls in the second word, at bit 100 - 64 =
		// 36.
		uint64_t a0 = 1ull << 5, a1 = 1ull << (100 - 64);
		ser.Serialize(a0);
		ser.Serialize(a1);
		uint32_t count = statsCount;
		ser.SerializePacked(count);
		for (int i = 0; i < statsWritten; i++) {
			// Each stat holds its own index, so a test can tell a shifted array from a right one:
			// stat 199 must read 199.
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
			// One string is written per key, in key order, with only TAB bound. It goes straight
			// to the message the serialiser also writes to, so it lands right after the custom
			// flag.
			msg.WriteString(k == K_TAB ? "_impulse3" : "");
		}
		return std::string((const char*)buffer.data(), msg.GetSize());
	}
};

// Parses the bytes into the profile and tells whether they were accepted. The loaded settings and
// bindings stay inside the profile until ApplyLoadedSettings is called. The message reads from the
// string's own memory, so the string must outlive the call.
bool Read(kuPlayerProfile& profile, const std::string& bytes) {
	kuBitMsg msg;
	msg.InitRead((const byte*)bytes.data(), (int)bytes.size());
	kuSerializer ser(msg, false);
	return profile.Serialize(ser);
}

const char* const PROFILE_PATH = "savegame/profile.bin";

// Gives "" for a missing file as well as for an empty one, so an empty result alone does not tell
// the two apart.
std::string ProfileFile() {
	void* data = nullptr;
	const int length = fileSystem->ReadFile(PROFILE_PATH, &data);
	if (length < 0) {
		return "";
	}
	// The length is passed because the data is binary and may hold zero bytes, and the copy is
	// made before the file system's buffer is freed.
	std::string bytes((const char*)data, length);
	fileSystem->FreeFile(data);
	return bytes;
}

class PlayerProfileTest : public testing::Test {
public:
	// Key input is set up once for the whole suite, so bindings pass from one test to the next
	// unless TearDown clears them.
	static void SetUpTestSuite() { kuKeyInput::Init(); }
	static void TearDownTestSuite() { kuKeyInput::Shutdown(); }

protected:
	kuPlayerProfile* profile = nullptr;
	void SetUp() override {
		profile = kuPlayerProfile::CreatePlayerProfile(0);
		ASSERT_NE(profile, nullptr);
		// A test starts with no work running, none requested and nothing to save, so any state it
		// later sees is its own doing.
		profile->SetState(kuPlayerProfile::IDLE);
		profile->SetRequestedState(kuPlayerProfile::IDLE);
		profile->SetDirty(false);
		testCommon.Clear();
		// Without the file, the first sign-in of a test takes the first-start path and writes a
		// new profile.
		fileSystem->RemoveFile(PROFILE_PATH);
	}
	void TearDown() override {
		// Settings, bindings and signed-in users are global and would otherwise reach the next
		// test.
		cvarSystem->SetCVarString("test_profileSetting", "plain");
		kuKeyInput::SetBinding(K_TAB, "");
		session->GetSignInManager().RemoveAllLocalUsers();
	}

	// The session's user of device 0, whose profile manager serves the fixture's profile.
	kuLocalUser* SignedIn() {
		session->GetSignInManager().RegisterLocalUser(0);
		// the sign-in loads the profile (a first start writes it): done before the test goes on
		PumpUntilIdle();
		return session->GetSignInManager().GetLocalUserByInputDevice(0);
	}
	// Frames until the profile's save or load is done; fails after the long bound.
	void PumpUntilIdle() {
		kuSaveGameManager* manager = session->GetSaveGameManager();
		// Each pass is one frame: the sign-in update comes first, then the pump, then the check,
		// with a millisecond's sleep to let the worker thread run.
		for (int start = Sys_Milliseconds(); Sys_Milliseconds() - start < LONG_TIMEOUT_MS; Sys_Sleep(1)) {
			session->UpdateSignInManager();
			manager->Pump();
			// All three conditions are needed. A request not yet picked up leaves the worker and
			// the state idle, so looking at those alone would end the wait before the work began.
			if (!manager->IsWorking() && profile->GetState() == kuPlayerProfile::IDLE &&
			    profile->GetRequestedState() == kuPlayerProfile::IDLE) {
				return;
			}
		}
		// A fatal failure leaves only this helper, and the calling test goes on to its next line.
		FAIL() << "the profile never came to rest";
	}
	static uint32_t BigEndianAt(const std::string& file, size_t at) {
		// The cast to byte comes first because char may be signed: 0xff would otherwise widen to
		// 0xffffffff and spoil the higher bytes. The caller makes sure that four bytes exist at
		// the offset.
		return ((uint32_t)(byte)file[at] << 24) | ((uint32_t)(byte)file[at + 1] << 16) |
		       ((uint32_t)(byte)file[at + 2] << 8) | (byte)file[at + 3];
	}
};

TEST_F(PlayerProfileTest, WrittenProfileReadsBackWithItsSettings) {
	// the user's profile manager takes the profile first: afterwards it keeps what is set here
	ASSERT_EQ(SignedIn()->GetProfile(), profile);
	// The values sit at the edges: a negative integer, a float in the last of the 200 slots, and
	// achievements on both sides of the 64-bit word boundary, 127 being the last valid one.
	profile->StatSetInt(3, -42);
	profile->StatSetFloat(199, 2.5f);
	profile->SetAchievement(5);
	profile->SetAchievement(127);
	profile->SetConfig(2, true);
	profile->SetLeftyFlip(true);
	cvarSystem->SetCVarString("test_profileSetting", "from the profile");
	kuKeyInput::SetBinding(K_TAB, "_impulse3");

	profile->SaveSettings(true);
	PumpUntilIdle();
	const std::string file = ProfileFile();
	ASSERT_GT(file.size(), 12u);
	// The two checksums are nested. In a 100-byte file the first covers the 96 bytes from offset
	// 4, the second checksum among them, and the second covers the 92 bytes from offset 8.
	EXPECT_EQ(BigEndianAt(file, 0), MD5_BlockChecksum(file.data() + 4, file.size() - 4)) << "the worker's layer";
	EXPECT_EQ(BigEndianAt(file, 4), MD5_BlockChecksum(file.data() + 8, file.size() - 8)) << "the profile's layer";
	// A packed byte carries seven bits, and its top bit says that more follow. The version's low
	// seven bits are 0, giving 0x80; the next seven are 0x14, giving 0x94.
	EXPECT_EQ((byte)file[8], 0x80) << "the packed magic, low 7 bits first";
	EXPECT_EQ((byte)file[9], 0x94);
	// A null buffer asks for the length only, and a negative length means that there is no such
	// file.
	EXPECT_LT(fileSystem->ReadFile("savegame/profile.bin.temp", nullptr), 0) << "moved into place";
	// Where Python cannot be run the outside check is skipped and the test still counts.
	if (system("/usr/bin/python3 -c 'import hashlib' > /dev/null 2>&1") == 0) {
		// an independent reader checks both layers
		const kuStr path = fileSystem->RelativePathToOSPath(PROFILE_PATH);
		FILE* p = popen(va("/usr/bin/python3 tools/read_save_file.py --profile '%s'", path.c_str()), "r");
		ASSERT_NE(p, nullptr);
		char line[256] = {};
		// The result is kept rather than asserted at once, so that the pipe is closed before a
		// failed assertion can leave the test.
		const bool read = fgets(line, sizeof(line), p) != nullptr;
		pclose(p);
		ASSERT_TRUE(read);
		// The script must report the size without the two 4-byte checksums, followed by the inner
		// checksum in eight hex digits.
		EXPECT_EQ(std::string(line),
		          std::string(va("ok profile %d %08x\n", (int)file.size() - 8, BigEndianAt(file, 4))));
	}

	kuPlayerProfile* fresh = kuPlayerProfile::CreatePlayerProfile(0);
	// The setting and the binding are changed before the load, so the values checked afterwards
	// can only have come from the file.
	cvarSystem->SetCVarString("test_profileSetting", "changed since");
	kuKeyInput::SetBinding(K_TAB, "");
	fresh->LoadSettings();
	PumpUntilIdle();
	EXPECT_EQ(fresh->StatGetInt(3), -42);
	EXPECT_EQ(fresh->StatGetFloat(199), 2.5f);
	EXPECT_TRUE(fresh->GetAchievement(5));
	EXPECT_TRUE(fresh->GetAchievement(127));
	EXPECT_FALSE(fresh->GetAchievement(6));
	EXPECT_EQ(fresh->GetConfig(), 2);
	EXPECT_TRUE(fresh->GetLeftyFlip());
	EXPECT_TRUE(fresh->HasCustomBindings());
	// the worker only read the file: the settings were applied here, on the main thread
	EXPECT_STREQ(cvarSystem->GetCVarString("test_profileSetting"), "from the profile");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_TAB), "_impulse3");
}

// Seven settings are offered and exactly one warning is expected, for the variable that is not
// archived. The others that keep their values do so in silence.
TEST_F(PlayerProfileTest, ProfileSetsOnlyWhatAProfileMaySet) {
	profileBytes_t bytes;
	bytes.cvars = {{"r_fullscreen", "1"},
	               {"com_engineHz", "500"},
	               {"test_notInProfile", "from the profile"},
	               {"test_readOnly", "from the profile"},
	               {"test_initOnly", "from the profile"},
	               {"sys_lang", cvarSystem->GetCVarString("sys_lang")},
	               {"test_profileSetting", "from the profile"}};
	// The machine's values are copied before anything is applied, to have something to compare
	// with afterwards.
	const std::string fullscreen = cvarSystem->GetCVarString("r_fullscreen");
	const std::string hz = cvarSystem->GetCVarString("com_engineHz");
	ASSERT_TRUE(Read(*profile, bytes.Write()));
	testCommon.Clear();
	profile->ApplyLoadedSettings();
	// the language and the other start-up variables a profile stores stay as the start made them, quietly
	EXPECT_EQ(
	    testCommon.warnings,
	    std::vector<std::string>{"SetCVarsFromDict: cvar \"test_notInProfile\" may not be set from a dictionary"});
	EXPECT_STREQ(cvarSystem->GetCVarString("test_initOnly"), "as started");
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
	// A different low byte of the magic still loads; a changed second or top byte does not. The
	// huge count has no stats behind it, so it must be refused by its value. In the 150-stat case
	// only 6 bytes follow the stats (flag, 4-byte layout, flag), too few for the 50 still due at
	// one byte or more each; bindings would have hidden that, so none are written.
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
		// Device 1 is used so that the fixture's profile on device 0 is left out of it.
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(1);
		// A sound stream stores 0 in stat 0, so 1234 survives only if the refused stream changed
		// nothing.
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
	// The cuts run from the empty string to one byte short, which leaves the last binding without
	// its end.
	for (size_t cut = 0; cut < whole.size(); cut++) {
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(1);
		EXPECT_FALSE(Read(*p, whole.substr(0, cut))) << cut;
	}
}

TEST_F(PlayerProfileTest, ReaderSurvivesEveryFailedAllocation) {
	profileBytes_t bytes;
	bytes.cvars = {{"test_profileSetting", "swept"}, {"g_fov", "90"}};
	const std::string whole = bytes.Write();
	// The profile is built anew in each run, and the answer is true only when every checked part
	// arrived. A profile filled halfway therefore cannot pass for a loaded one.
	const int runs = kuTestSweepAllocationFailures([&] {
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(2);
		return Read(*p, whole) && p->StatGetInt(199) == 199 && p->GetConfig() == 2 &&
		       kuStr::Cmp(p->GetCVarDict().GetString("g_fov"), "90") == 0 &&
		       p->GetStoredBinding(K_TAB).Cmp("_impulse3") == 0;
	});
	EXPECT_GT(runs, 1);
}

TEST_F(PlayerProfileTest, DamagedOrMissingProfilesAreReplacedAndReported) {
	kuCommonDialog dialogs;
	dialogs.Init();
	// The common object keeps a pointer to this local, so it is set back to null before the
	// dialogs are shut down.
	testCommon.dialog = &dialogs;
	SignedIn();
	profile->SaveSettings(true);
	PumpUntilIdle();
	const std::string good = ProfileFile();
	ASSERT_FALSE(good.empty());
	// Without the first four bytes the file has just the profile's own checksum, the form it takes
	// on disk while saveGame_checksum is off.
	const std::string inner = good.substr(4);
	// Puts the big-endian checksum in front of the body, one layer per call. Applied twice to junk
	// it makes both layers match, so only reading the profile itself can refuse the file.
	const auto withOuter = [](const std::string& body) {
		const uint32_t sum = MD5_BlockChecksum(body.data(), body.size());
		return std::string{(char)(sum >> 24), (char)(sum >> 16), (char)(sum >> 8), (char)sum} + body;
	};
	const std::string junk = "not a profile";
	// What counts as damage depends on the checksum switch: an empty file is taken as missing when
	// it is off, but as corrupt when it is on. The flipped bytes keep the file's length, so only a
	// checksum can notice them.
	const struct {
		const char* what;
		bool checksums;
		std::string file;  // "<none>": no file
		bool corrupt;      // reset and reported; else written anew as missing
	} rows[] = {
	    // no save folder: a first start
	    {"missing", true, "<none>", false},
	    // a game's save made the folder, and the profile's first write never completed (once read as damaged)
	    {"missing beside a game's save", true, "<beside>", false},
	    {"a flipped data byte", true, good.substr(0, 20) + (char)(good[20] ^ 1) + good.substr(21), true},
	    {"a flipped byte, checksums off", false, inner.substr(0, 20) + (char)(inner[20] ^ 1) + inner.substr(21), true},
	    {"empty, checksums off", false, "", false},
	    {"empty, checksums on", true, "", true},
	    {"three bytes, checksums off", false, "abc", true},
	    {"a sound checksum over no profile", true, withOuter(withOuter(junk)), true},
	    {"bigger than a profile may be", false, std::string(1024005, 'x'), true},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		cvarSystem->SetCVarBool("saveGame_checksum", row.checksums);
		const bool corrupt = row.corrupt;
		if (row.file == "<none>") {
			fileSystem->RemoveFile(PROFILE_PATH);
			// With the folder gone as well, the load sees what a first start sees; the next row
			// keeps the folder and lacks only the profile.
			fileSystem->RemoveDir("savegame");
			ASSERT_NE(fileSystem->IsFolder("savegame", "fs_savepath"), 1);
		} else if (row.file == "<beside>") {
			fileSystem->RemoveFile(PROFILE_PATH);
			fileSystem->WriteFile("savegame/GAME-x/game.details", "", 0);
			ASSERT_EQ(fileSystem->IsFolder("savegame", "fs_savepath"), 1);
		} else {
			fileSystem->WriteFile(PROFILE_PATH, row.file.data(), (int)row.file.size());
		}
		// Dialogs and warnings of the row before are dropped, since each row counts its own.
		dialogs.ClearDialogs(true);
		testCommon.Clear();
		// The 9 tells the two outcomes apart: a missing file is written from the profile as it
		// stands and keeps it, while a corrupt one resets the profile and leaves 0. With the dirty
		// flag cleared, the new file must come from the load itself.
		profile->StatSetInt(9, 9);
		profile->SetDirty(false);
		profile->LoadSettings();
		PumpUntilIdle();
		EXPECT_EQ(profile->StatGetInt(9), corrupt ? 0 : 9) << "reset to defaults";
		EXPECT_EQ(dialogs.HasDialogMsg(GDM_CORRUPT_PROFILE, nullptr), corrupt);
		EXPECT_EQ(std::count(testCommon.warnings.begin(), testCommon.warnings.end(),
		                     "Profile corrupt, creating a new one..."),
		          corrupt ? 1 : 0);
		// either way a sound profile is on disk again
		const std::string now = ProfileFile();
		ASSERT_GT(now.size(), 8u);
		// This is where the profile's own checksum starts. With the outer layer on it lies at 4
		// and covers the bytes from 8; with it off it lies at 0 and covers those from 4.
		const size_t at = row.checksums ? 4 : 0;
		EXPECT_EQ(BigEndianAt(now, at), MD5_BlockChecksum(now.data() + at + 4, now.size() - at - 4));
	}
	// The switch is global, and the other tests expect both layers.
	cvarSystem->SetCVarBool("saveGame_checksum", true);
	testCommon.dialog = nullptr;
	dialogs.Shutdown();
}

TEST_F(PlayerProfileTest, SavesWaitForTheDirtyFlagAndForSavesSwitchedOn) {
	SignedIn();
	// The sign-in has just written a profile, so it is removed: a file found later proves a new
	// save.
	fileSystem->RemoveFile(PROFILE_PATH);

	// a request without changes stays pending until something changes
	profile->SetDirty(false);
	// The request is set directly because SaveSettings(false) asks for nothing on a clean profile.
	// One frame is then run by hand, since PumpUntilIdle would wait in vain on a request that
	// stays pending.
	profile->SetRequestedState(kuPlayerProfile::SAVE_REQUESTED);
	session->UpdateSignInManager();
	session->GetSaveGameManager()->Pump();
	EXPECT_EQ(profile->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED);
	EXPECT_TRUE(ProfileFile().empty());
	profile->StatSetInt(4, 4);
	// No second request is made: the pending one is served as soon as the profile is dirty.
	profile->SetDirty(true);
	PumpUntilIdle();
	EXPECT_FALSE(ProfileFile().empty());

	// saving switched off: warned, and the changes stay to be saved
	cvarSystem->SetCVarString("saveGame_enable", "0");
	testCommon.Clear();
	profile->SaveSettings(true);
	PumpUntilIdle();
	// Saving is switched on again before the assertions, so a failing one cannot leave it off for
	// later tests.
	cvarSystem->SetCVarString("saveGame_enable", "1");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Skipping profile save because saveGame_enable = 0");
	EXPECT_TRUE(profile->IsDirty()) << "not saved, still to save";
}

// A profile that cannot be written shows the profile's save-error dialog, not only a line in the console.
TEST_F(PlayerProfileTest, AFailedSaveShowsTheSaveErrorDialog) {
	SignedIn();
	// Opening the temporary file yields its full path on disk and makes sure that its folder
	// exists.
	kuFile* probe = fileSystem->OpenFileWrite("savegame/profile.bin.temp");
	ASSERT_NE(probe, nullptr);
	const std::string blocker = probe->GetFullPath();
	fileSystem->CloseFile(probe);
	remove(blocker.c_str());
	// A folder cannot be opened for writing whatever the user's rights, so the save fails even
	// when the tests run as root.
	ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0) << "a folder where the new profile is written first";

	kuCommonDialog dialogs;
	dialogs.Init();
	testCommon.dialog = &dialogs;
	profile->SaveSettings(true);
	PumpUntilIdle();
	// The dialog pointer and the blocking folder are cleared away before the assertions, which may
	// leave the test early.
	testCommon.dialog = nullptr;
	rmdir(blocker.c_str());

	ASSERT_EQ(dialogs.NumQueued(), 1);
	EXPECT_EQ(dialogs.Queued(0).msg, GDM_PROFILE_SAVE_ERROR);
	EXPECT_EQ(dialogs.Queued(0).type, DIALOG_CONTINUE);
	EXPECT_FALSE(dialogs.Queued(0).pause);
	dialogs.Shutdown();
}

TEST_F(PlayerProfileTest, TheProfileFileReaderLeaksNothingWhenMemoryRunsOut) {
	profileBytes_t bytes;
	bytes.cvars = {{"test_profileSetting", "swept"}, {"g_fov", "90"}};
	const std::string stream = bytes.Write();
	const uint32_t sum = MD5_BlockChecksum(stream.data(), stream.size());
	// Only the profile's own checksum goes in front here, because ReadProfileData is handed the
	// data without the worker's layer.
	const std::string file = std::string{(char)(sum >> 24), (char)(sum >> 16), (char)(sum >> 8), (char)sum} + stream;
	const int runs = kuTestSweepAllocationFailures([&] {
		// The memory file is made inside the run, so that each attempt reads from the start.
		kuFile_Memory in("profile.bin", file.data(), (int)file.size());
		kuPlayerProfile* p = kuPlayerProfile::CreatePlayerProfile(2);
		return kuProfileMgr::ReadProfileData(in, *p) == SAVEGAME_E_NONE && p->StatGetInt(199) == 199 &&
		       kuStr::Cmp(p->GetCVarDict().GetString("g_fov"), "90") == 0;
	});
	EXPECT_GT(runs, 1);
}

TEST_F(PlayerProfileTest, RequestsFollowTheStateAndDirtyFlag) {
	profile->SaveSettings(false);
	EXPECT_EQ(profile->GetRequestedState(), kuPlayerProfile::IDLE) << "a clean profile asks nothing";
	profile->SetState(kuPlayerProfile::SAVING);
	// Passing true also marks the profile dirty, but during a save the call is refused before
	// that: neither the request nor the flag changes.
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
	// The flag follows a real change only, so setting the same achievement twice does not cause
	// another save.
	profile->SetAchievement(10);
	EXPECT_FALSE(profile->IsDirty()) << "already set";
	profile->ClearAchievement(11);
	EXPECT_TRUE(profile->IsDirty()) << "clearing always counts";
	profile->SetDirty(false);
	// Valid numbers run from 0 to 127; 128 is the first one outside.
	profile->SetAchievement(128);
	EXPECT_FALSE(profile->GetAchievement(128));
	EXPECT_FALSE(profile->IsDirty()) << "past the last achievement: ignored";
	{
		kuExpectAssert expect("deviceIndex");
		// Indices 0 to 3 are valid. The expected assertion is scoped to this block, so it covers
		// no other call.
		EXPECT_EQ(kuPlayerProfile::CreatePlayerProfile(4), nullptr) << "four devices only";
	}
}

// A plain command function can capture nothing, so the lines are collected in this global and
// cleared for each case.
std::vector<std::string> recordedLines;

void RecordLine_f(const kuCmdArgs& args) {
	recordedLines.emplace_back(args.Args());
}

// What the command line queues at start waits in the buffer while a save or a load runs the profile's
// configuration: the configuration runs at once, and the queued lines later, each once, in their order and after
// their waits, a setting they make still counted as a change of the configuration to be written.
TEST_F(PlayerProfileTest, TheProfilesConfigurationRunsAtOnceAndTheQueuedLinesAfterwardsAsQueued) {
	const char defaults[] = "set test_notInProfile fromTheDefaults\n";
	ASSERT_GT(fileSystem->WriteFile("default.cfg", defaults, (int)strlen(defaults)), 0);
	cmdSystem->AddCommand("test_recordLine", RecordLine_f, CMD_SYSTEM, "records its arguments");
	auto queue = [](const char* line) { cmdSystem->BufferCommandArgs(EXEC_APPEND, kuCmdArgs(line, false)); };
	const struct {
		const char* name;
		bool leadingWait;  // "wait 3" first
		int callsBefore;   // calls of the buffer run before the configuration, into that wait
	} cases[] = {{"nothing run yet", false, 0}, {"before a wait", true, 0}, {"inside a wait", true, 1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		recordedLines.clear();
		cvarSystem->SetCVarString("test_notInProfile", "machine");
		if (c.leadingWait) {
			queue("wait 3");
		}
		queue("test_recordLine a");
		queue("seta test_profileSetting fromTheCommandLine");
		queue("wait");
		queue("test_recordLine b");
		for (int i = 0; i < c.callsBefore; i++) {
			cmdSystem->ExecuteCommandBuffer();
		}
		// The flags are cleared just before the run, so one seen afterwards comes from the
		// configuration or from the queued lines, not from the setup.
		cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
		profile->ExecConfig(false, false);
		EXPECT_STREQ(test_notInProfile.GetString(), "fromTheDefaults") << "the defaults are in place at once";
		EXPECT_TRUE(recordedLines.empty());
		EXPECT_STREQ(test_profileSetting.GetString(), "plain");
		EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0) << "running the files is no change";
		// after "wait 3" the next line runs in the fourth call, counting the one that ran the wait
		std::vector<std::vector<std::string>> seen;
		for (int call = c.callsBefore; call < 6; call++) {
			cmdSystem->ExecuteCommandBuffer();
			// The whole list is copied after each call, which shows in which call a line ran and
			// that it ran once.
			seen.push_back(recordedLines);
		}
		const std::vector<std::string> none, a = {"a"}, ab = {"a", "b"};
		const std::vector<std::vector<std::string>> expected =
		    c.leadingWait ? std::vector<std::vector<std::string>>{none, none, none, a, ab, ab}
		                  : std::vector<std::vector<std::string>>{a, ab, ab, ab, ab, ab};
		// The expected lists start at the first call ever made, so calls already spent are
		// skipped. Inside the wait, one call is gone and the rest must read none, none, a, ab, ab:
		// "a" still comes in the fourth call overall, and the plain "wait" puts "b" one call
		// later.
		EXPECT_EQ(seen, std::vector<std::vector<std::string>>(expected.begin() + c.callsBefore, expected.end()));
		EXPECT_STREQ(test_profileSetting.GetString(), "fromTheCommandLine");
		EXPECT_NE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0) << "the command line's setting is kept";
		// The next case again expects "plain" right after the configuration has run.
		cvarSystem->SetCVarString("test_profileSetting", "plain");
	}
	cvarSystem->SetCVarString("test_notInProfile", "machine");
	cmdSystem->RemoveCommand("test_recordLine");
	// A default.cfg left behind would be run by later tests that load the defaults.
	fileSystem->RemoveFile("default.cfg");
}

// Start-up ran the defaults before the user's configuration and the command line; a profile written for the first
// time takes the bindings as they stand, with the pad layout, and does not run the defaults over them again.
TEST_F(PlayerProfileTest, AFirstSaveKeepsTheBindingsMadeSinceTheDefaultsAndAddsThePadLayout) {
	const char defaults[] = "bind TAB _impulse0\n";
	const char pad[] = "bind JOY1 _attack\n";
	ASSERT_GT(fileSystem->WriteFile("default.cfg", defaults, (int)strlen(defaults)), 0);
	ASSERT_GT(fileSystem->WriteFile("joy_pada_0.cfg", pad, (int)strlen(pad)), 0);
	ASSERT_FALSE(profile->HasCustomBindings());
	// This differs from the defaults' "_impulse0", so the checks below show whether the defaults
	// were run over it.
	kuKeyInput::SetBinding(K_TAB, "_impulse3");

	// the sign-in finds no profile file and writes the first one
	ASSERT_EQ(SignedIn()->GetProfile(), profile);
	EXPECT_GT(fileSystem->ReadFile(PROFILE_PATH, nullptr), 0);
	EXPECT_TRUE(profile->HasCustomBindings());
	EXPECT_STREQ(kuKeyInput::GetBinding(K_TAB), "_impulse3");
	EXPECT_STREQ(profile->GetStoredBinding(K_TAB).c_str(), "_impulse3");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_JOY1), "_attack");
	EXPECT_STREQ(profile->GetStoredBinding(K_JOY1).c_str(), "_attack");

	// restoring the defaults still runs them
	profile->RestoreDefault();
	EXPECT_STREQ(kuKeyInput::GetBinding(K_TAB), "_impulse0");
	// TearDown clears TAB only, so the pad's key is cleared here.
	kuKeyInput::SetBinding(K_JOY1, "");
	fileSystem->RemoveFile("default.cfg");
	fileSystem->RemoveFile("joy_pada_0.cfg");
}

TEST_F(PlayerProfileTest, DefaultsCommandResetsAndSaves) {
	kuPlayerProfile* p = SignedIn()->GetProfile();
	ASSERT_NE(p, nullptr);
	p->StatSetInt(1, 5);
	// The flag is cleared after the stat is set, so that only the command can have raised it.
	p->SetDirty(false);
	cmdSystem->ExecuteCommandText("setProfileDefaults");
	EXPECT_EQ(p->StatGetInt(1), 0);
	EXPECT_TRUE(p->IsDirty());
	EXPECT_EQ(p->GetRequestedState(), kuPlayerProfile::SAVE_REQUESTED);
	session->GetSignInManager().RemoveAllLocalUsers();
	// The command's save is never carried out here; its request is dropped so that it does not
	// stay pending.
	p->SetRequestedState(kuPlayerProfile::IDLE);
}

}  // namespace
