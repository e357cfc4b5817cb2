// The player profile record, its operations and its serialised form.

#include "framework/PlayerProfile.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "kulib/BitMsg.h"
#include "sys/Session.h"

namespace {

// Keeps one fixed profile record per local input device and moves its contents between the live
// console variables and key bindings, the record, and a bit message. A save runs PrepareForSave,
// then Serialize writing; a load runs Serialize reading, then ApplyLoadedSettings. Saves and loads
// are only asked for here, through requestedState, and wait until other code acts on it. Changed
// statistics and achievements raise dirty, without which SaveSettings files no request.
// Configuration files are run from text that ConfigText builds, apart from the command queue.
const int MAX_LOCAL_PROFILES = 4;

kuPlayerProfileLocal playerProfiles[MAX_LOCAL_PROFILES];

// Variables that stay as this machine has them whatever a profile says.
const char* const machineVariables[] = {"r_fullscreen", "r_vidMode", "r_multisamples", "com_engineHz"};

void SetProfileDefaults_f(const kuCmdArgs& args) {
	kuLocalUser* user = session->GetSignInManager().GetLocalUserByIndex(0);
	kuPlayerProfile* profile = user != nullptr ? user->GetProfile() : nullptr;
	if (profile == nullptr) {
		return;
	}
	// SetDefaults does not raise dirty, so the save has to be forced or SaveSettings could file no
	// request.
	profile->SetDefaults();
	profile->SaveSettings(true);
}

kuCommandLink setProfileDefaultsLink("setProfileDefaults", SetProfileDefaults_f,
                                     "sets profile settings to default and saves");

}  // namespace

kuPlayerProfile::kuPlayerProfile() {
	SetDefaults();
}

kuPlayerProfile* kuPlayerProfile::CreatePlayerProfile(int deviceIndex) {
	if (kuNever(deviceIndex < 0 || deviceIndex >= MAX_LOCAL_PROFILES)) {
		return nullptr;
	}
	// The records are static, so the pointer must not be freed. ResetSettings leaves state, dirty,
	// the stored variables and the binding texts as they were.
	kuPlayerProfile* profile = &playerProfiles[deviceIndex];
	profile->inputDevice = deviceIndex;
	profile->ResetSettings();
	return profile;
}

void kuPlayerProfile::ResetSettings() {
	achievements[0] = 0;
	achievements[1] = 0;
	extraValue = 0;
	controllerLayout = 0;
	customBindings = false;
	leftyFlip = false;
	numStats = MAX_PLAYER_PROFILE_STATS;
	memset(stats, 0, sizeof(stats));
}

void kuPlayerProfile::SetDefaults() {
	ResetSettings();
}

/*
===============================================================================
    Serialised form
===============================================================================
*/

bool kuPlayerProfile::Serialize(kuSerializer& ser) {
	kuBitMsg& msg = ser.GetMsg();
	if (ser.IsWriting()) {
		uint32_t magic = FRAMEWORK_PROFILE_VER;
		ser.SerializePacked(magic);
		cvarDict.Serialize(ser);
		ser.SerializePacked(extraValue);
		ser.Serialize(achievements[0]);
		ser.Serialize(achievements[1]);
		ser.SerializePacked(numStats);
		for (int i = 0; i < numStats; i++) {
			ser.SerializePacked(stats[i]);
		}
		uint8_t lefty = leftyFlip ? 1 : 0;
		ser.Serialize(lefty);
		int32_t layout = controllerLayout;
		ser.Serialize(layout);
		uint8_t custom = customBindings ? 1 : 0;
		ser.Serialize(custom);
		if (customBindings) {
			for (int key = 0; key < K_LAST_KEY; key++) {
				msg.WriteString(bindings[key].c_str(), -1, true);
			}
		}
		return true;
	}

	// Everything is read into locals and kept only when the whole form is sound.
	uint32_t magic = 0;
	ser.SerializePacked(magic);
	// The low byte is left out of the test: 0x56330A07 gives 0x0a and 0x5633 and is accepted like
	// 0x56330A00, while 0x56330B00 is refused.
	if (((magic >> 8) & 0xff) != 0x0a || (magic >> 16) != 0x5633) {
		return false;
	}
	kuDict readDict;
	readDict.Serialize(ser);
	int readExtra = 0;
	ser.SerializePacked(readExtra);
	uint64_t readAchievements[2] = {0, 0};
	ser.Serialize(readAchievements[0]);
	ser.Serialize(readAchievements[1]);
	uint32_t readCount = 0;
	ser.SerializePacked(readCount);
	if (readCount > (uint32_t)MAX_PLAYER_PROFILE_STATS || msg.IsReadOverflowed()) {
		return false;
	}
	// Slots past readCount stay 0: a form with 150 statistics loads with 150 to 199 zeroed, and
	// numStats is still set to 200 below, so the next save writes all of them.
	uint32_t readStats[MAX_PLAYER_PROFILE_STATS] = {};
	for (uint32_t i = 0; i < readCount; i++) {
		ser.SerializePacked(readStats[i]);
	}
	uint8_t lefty = 0;
	ser.Serialize(lefty);
	int32_t layout = 0;
	ser.Serialize(layout);
	uint8_t custom = 0;
	ser.Serialize(custom);
	if (msg.IsReadOverflowed()) {
		return false;
	}
	kuStr readBindings[K_LAST_KEY];
	if (custom != 0) {
		for (int key = 0; key < K_LAST_KEY; key++) {
			// at least a terminator each: a short message is refused, not read as empty bindings
			if (msg.GetRemainingReadBits() < 8) {
				return false;
			}
			msg.ReadString(readBindings[key]);
		}
		if (msg.IsReadOverflowed()) {
			return false;
		}
	}

	cvarDict = readDict;
	extraValue = readExtra;
	achievements[0] = readAchievements[0];
	achievements[1] = readAchievements[1];
	numStats = MAX_PLAYER_PROFILE_STATS;
	memcpy(stats, readStats, sizeof(stats));
	leftyFlip = lefty != 0;
	controllerLayout = layout;
	customBindings = custom != 0;
	// Without custom bindings readBindings is all empty, so texts left from an earlier use of the
	// record are cleared too.
	for (int key = 0; key < K_LAST_KEY; key++) {
		bindings[key] = readBindings[key];
	}
	return true;
}

void kuPlayerProfile::PrepareForSave() {
	if (!customBindings) {
		// the pad layout joins the profile's own bindings. Not the keyboard's defaults: start-up ran them before
		// the user's configuration and the command line, and running them again would undo what those bound.
		ExecText("exec joy_pada_0.cfg\n" + ConfigText(false), false);
	}
	// Later saves now skip the pad layout above, and ApplyLoadedSettings restores the stored keys
	// instead of leaving them to the default files.
	customBindings = true;
	cvarSystem->MoveCVarsToDict(CVAR_ARCHIVE, cvarDict);
	for (int key = 0; key < K_LAST_KEY; key++) {
		bindings[key] = kuKeyInput::GetBinding(key);
	}
}

void kuPlayerProfile::ApplyLoadedSettings() {
	// Works on a copy, so GetCVarDict still reports what was read after entries are dropped below.
	kuDict settings = cvarDict;
	for (const char* name : machineVariables) {
		settings.Delete(name);
	}
	// a profile is the user's settings: archived variables only. The language and the other variables set only
	// at start-up are stored with it but stay as this start made them, without a warning at every start.
	for (int i = settings.GetNumKeyVals() - 1; i >= 0; i--) {
		// Walking down from the last entry keeps Delete from moving one that has not been looked
		// at.
		const kuCVar* cvar = cvarSystem->Find(settings.GetKeyVal(i)->GetKey().c_str());
		if (cvar != nullptr && (cvar->GetFlags() & (CVAR_INITONLY | CVAR_READONLY)) != 0) {
			settings.Delete(settings.GetKeyVal(i)->GetKey().c_str());
		}
	}
	cvarSystem->SetCVarsFromDict(settings, CVAR_ARCHIVE);
	// The order decides who wins: the command line goes over the profile's values, then the
	// configuration files run, and the stored bindings come last so that those files cannot
	// replace them.
	common->StartupVariable(nullptr);
	ExecConfig(false, false);
	if (customBindings) {
		for (int key = 0; key < K_LAST_KEY; key++) {
			kuKeyInput::SetBinding(key, bindings[key].c_str());
		}
	}
}

/*
===============================================================================
    Statistics and achievements
===============================================================================
*/

void kuPlayerProfile::StatSetInt(int index, int value) {
	if (kuNever(index < 0 || index >= MAX_PLAYER_PROFILE_STATS)) {
		return;
	}
	stats[index] = (uint32_t)value;
	dirty = true;
}

void kuPlayerProfile::StatSetFloat(int index, float value) {
	if (kuNever(index < 0 || index >= MAX_PLAYER_PROFILE_STATS)) {
		return;
	}
	// Copies the bits, not the number: 1.0f is stored as 0x3F800000, which StatGetInt would return
	// as 1065353216. The slot does not record its kind, so a statistic must be read with the
	// getter that matches its setter.
	memcpy(&stats[index], &value, sizeof(value));
	dirty = true;
}

int kuPlayerProfile::StatGetInt(int index) const {
	if (kuNever(index < 0 || index >= MAX_PLAYER_PROFILE_STATS)) {
		return 0;
	}
	return (int)stats[index];
}

float kuPlayerProfile::StatGetFloat(int index) const {
	if (kuNever(index < 0 || index >= MAX_PLAYER_PROFILE_STATS)) {
		return 0.0f;
	}
	float value;
	memcpy(&value, &stats[index], sizeof(value));
	return value;
}

void kuPlayerProfile::SetAchievement(int n) {
	if (n < 0 || n >= MAX_ACHIEVEMENTS) {
		return;
	}
	// Achievement 70 is word 70 >> 6 = 1, bit 70 & 63 = 6. The constant must be 64 bits wide to
	// reach bits 32 to 63.
	const uint64_t bit = 1ull << (n & 63);
	if ((achievements[n >> 6] & bit) == 0) {
		achievements[n >> 6] |= bit;
		dirty = true;
	}
}

void kuPlayerProfile::ClearAchievement(int n) {
	if (n < 0 || n >= MAX_ACHIEVEMENTS) {
		return;
	}
	achievements[n >> 6] &= ~(1ull << (n & 63));
	dirty = true;
}

bool kuPlayerProfile::GetAchievement(int n) const {
	if (n < 0 || n >= MAX_ACHIEVEMENTS) {
		return false;
	}
	return (achievements[n >> 6] & (1ull << (n & 63))) != 0;
}

/*
===============================================================================
    Requests and configuration
===============================================================================
*/

void kuPlayerProfile::SaveSettings(bool forceDirty) {
	if (state == SAVING) {
		return;
	}
	if (forceDirty) {
		dirty = true;
	}
	// A request already waiting is not replaced: with a load pending the record stays dirty, and
	// the save has to be asked for again.
	if (requestedState == IDLE && dirty) {
		requestedState = SAVE_REQUESTED;
	}
}

void kuPlayerProfile::LoadSettings() {
	if (state != LOADING && requestedState == IDLE) {
		requestedState = LOAD_REQUESTED;
	}
}

void kuPlayerProfile::ExecConfig(bool keepModified, bool forceDefault) {
	ExecText(ConfigText(!customBindings || forceDefault), keepModified);
}

void kuPlayerProfile::ExecText(const kuStr& text, bool keepModified) {
	int flags = 0;
	if (!keepModified) {
		flags = cvarSystem->GetModifiedFlags();
	}
	// the files run now, apart from what is queued: running the queue here would take its lines out of their
	// place, shorten its wait and clear the changes its settings make
	cmdSystem->ExecuteCommandTextApart(text.c_str());
	if (!keepModified) {
		// Drops the archive mark the text may have raised, then ORs back the bits seen before it
		// ran. An archived change already waiting survives, while one made only by this text does
		// not; other bits the text raised stay set.
		cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
		cvarSystem->SetModifiedFlags(flags);
	}
}

void kuPlayerProfile::SetConfig(int config, bool keepModified) {
	controllerLayout = config;
	ExecConfig(keepModified, false);
}

void kuPlayerProfile::SetLeftyFlip(bool lf) {
	// Stored first, since ConfigText picks the hand file from it.
	leftyFlip = lf;
	cmdSystem->ExecuteCommandTextApart(ConfigText(!customBindings).c_str());
}

void kuPlayerProfile::RestoreDefault() {
	cmdSystem->ExecuteCommandTextApart(ConfigText(true).c_str());
}

kuStr kuPlayerProfile::ConfigText(bool withDefaults) const {
	// Later lines win over earlier ones, so the hand file comes last. With leftyFlip set and no
	// defaults the text is the single line "exec joy_lefty.cfg".
	kuStr text = withDefaults ? "exec default.cfg\nexec joy_pada_0.cfg\n" : "";
	text += leftyFlip ? "exec joy_lefty.cfg\n" : "exec joy_righty.cfg\n";
	return text;
}
