/*
 * Keeps the table of signed-in local users. Pump drives it: it trims or fills the table to the
 * wanted range through RemoveLocalUserByIndex and RegisterLocalUser, then pumps each user's
 * profile and achievements. Entries 0 to numLocalUsers - 1 are in use without gaps, and the base
 * class lookups reach them only through the virtual count and index calls. The session hears of a
 * sign-in once the record is complete.
 */
#include "sys/SignInManager.h"

#include <unistd.h>

#include "framework/Common.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "kulib/CVar.h"
#include "kulib/CmdArgs.h"
#include "kulib/hashing/MD5.h"
#include "sys/AchievementSystem.h"
#include "sys/Sys.h"

namespace {

kuCVar ui_name("ui_name", "", CVAR_STATIC | CVAR_ARCHIVE,
               "player name - leave empty for default name (system's hostname)");
kuCVar com_requireNonProductionSignIn("com_requireNonProductionSignIn", "1", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE,
                                      "If true, will require sign in, even on non production builds.");

void TestRemoveAllLocalUsers_f(const kuCmdArgs&) {
	if (session != nullptr) {
		session->GetSignInManager().RemoveAllLocalUsers();
	}
}

kuCommandLink testRemoveAllLocalUsersLink("testRemoveAllLocalUsers", TestRemoveAllLocalUsers_f,
                                          "Forces removal of local users - mainly for PC testing");

// The longest start of text, at most maxBytes bytes, that ends between UTF-8 characters.
kuStr CutBetweenCharacters(const char* text, int maxBytes) {
	// The byte tested is the first one dropped: if it continues a character, the cut moves back to
	// that character's start. "aé" is 61 C3 A9; with maxBytes 2, A9 is a continuation byte and C3
	// is not, so only "a" stays.
	int length = (int)strlen(text);
	if (length > maxBytes) {
		length = maxBytes;
		while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) {
			length--;
		}
	}
	return kuStr(text).Left(length);
}

}  // namespace

/*
===============================================================================
    kuSignInManagerBase
===============================================================================
*/

bool kuLocalUser::IsStorageDeviceAvailable() const {
	return cvarSystem->GetCVarBool("saveGame_enable");
}

kuLocalUser* kuSignInManagerBase::GetLocalUserByHandle(localUserHandle_t handle) {
	for (int i = 0; i < GetNumLocalUsers(); i++) {
		kuLocalUser* user = GetLocalUserByIndex(i);
		if (user != nullptr && user->GetLocalUserHandle() == handle) {
			return user;
		}
	}
	return nullptr;
}

bool kuSignInManagerBase::RemoveLocalUserByHandle(localUserHandle_t handle) {
	for (int i = 0; i < GetNumLocalUsers(); i++) {
		kuLocalUser* user = GetLocalUserByIndex(i);
		if (user != nullptr && user->GetLocalUserHandle() == handle) {
			RemoveLocalUserByIndex(i);
			return true;
		}
	}
	return false;
}

void kuSignInManagerBase::ValidateLocalUsers(bool onlineCheck) {
	if (cvarSystem->GetCVarBool("si_splitscreen") || !com_requireNonProductionSignIn.GetBool()) {
		return;
	}
	// Runs from the end because a removal shifts later users down; counting up would skip the user
	// that moves into slot i.
	for (int i = GetNumLocalUsers() - 1; i >= 0; i--) {
		kuLocalUser* user = GetLocalUserByIndex(i);
		if (user == nullptr) {
			continue;
		}
		const bool ready = onlineCheck ? user->IsProfileReady() && user->IsOnline() && (user->GetOnlineCaps() & 4) != 0
		                               : user->IsProfileReady();
		if (!ready) {
			RemoveLocalUserByIndex(i);
		}
	}
}

// True under exactly the condition in which ValidateLocalUsers checks users instead of returning
// at once.
bool kuSignInManagerBase::RequirePersistentMaster() const {
	return !cvarSystem->GetCVarBool("si_splitscreen") && com_requireNonProductionSignIn.GetBool();
}

kuPlayerProfile* kuSignInManagerBase::GetDefaultProfile() {
	if (defaultProfile == nullptr) {
		defaultProfile = kuPlayerProfile::CreatePlayerProfile(0);
	}
	return defaultProfile;
}

// Hashes the name and the clock, then folds the 16-byte digest to 32 bits by XOR of its four
// words. The ticks make the hashed input differ when the same name comes at another time; shifts
// fix the byte order on every machine.
localUserHandle_t kuSignInManagerBase::GetUniqueLocalUserHandle(const char* name) {
	MD5_CTX ctx;
	MD5_Init(&ctx);
	MD5_Update(&ctx, reinterpret_cast<const unsigned char*>(name), strlen(name));
	const int64_t ticks = (int64_t)Sys_GetClockTicks();
	unsigned char tickBytes[8];
	for (int i = 0; i < 8; i++) {
		tickBytes[i] = (unsigned char)((uint64_t)ticks >> (8 * i));
	}
	MD5_Update(&ctx, tickBytes, sizeof(tickBytes));
	unsigned char digest[16];
	MD5_Final(&ctx, digest);
	uint32_t handle = 0;
	for (int w = 0; w < 4; w++) {
		handle ^= (uint32_t)digest[w * 4] | (uint32_t)digest[w * 4 + 1] << 8 | (uint32_t)digest[w * 4 + 2] << 16 |
		          (uint32_t)digest[w * 4 + 3] << 24;
	}
	return handle;
}

/*
===============================================================================
    kuLocalUserLocal
===============================================================================
*/

kuLocalUserLocal& kuLocalUserLocal::operator=(const kuLocalUserLocal& other) {
	gamertag = other.gamertag;
	inputDevice = other.inputDevice;
	return *this;
}

// For "Bob", number 1 gives "Bob" and number 2 "Bob (2)". The limit of 63 bytes leaves one for the
// terminator; sixteen four-byte characters make 64, so the last one goes and 60 bytes stay.
void kuLocalUserLocal::Init(int device, const char* name, int number) {
	const kuStr tag = number == 1 ? kuStr(name) : kuStr(va("%s (%i)", name, number));
	gamertag = CutBetweenCharacters(tag.c_str(), MAX_GAMERTAG - 1);
	inputDevice = device;
}

void kuLocalUserLocal::SaveProfileSettings() {
	if (kuPlayerProfile* p = profileMgr.GetProfile()) {
		p->SaveSettings(true);
	}
}

void kuLocalUserLocal::LoadProfileSettings() {
	kuPlayerProfile* p = profileMgr.GetProfile();
	if (p == nullptr) {
		p = kuPlayerProfile::CreatePlayerProfile(inputDevice);
	}
	if (p != nullptr) {
		p->LoadSettings();
	}
}

void kuLocalUserLocal::Pump() {
	profileMgr.Pump();
	kuPlayerProfile* profile = profileMgr.GetProfile();
	kuAchievementSystem* achievements = session != nullptr ? session->GetAchievementSystem() : nullptr;
	if (profile != nullptr && profile->GetState() == kuPlayerProfile::IDLE && achievements != nullptr) {
		// The pending flag stays set until the profile is idle and the achievement system is
		// initialised, so a later Pump does the sync, once.
		if (syncAchievementsPending && achievements->IsInitialized()) {
			achievements->SyncAchievementBits(this);
			syncAchievementsPending = false;
		}
		achievements->Pump();
	}
	PumpPlatform();
}

/*
===============================================================================
    kuSignInManagerLocal
===============================================================================
*/

kuSignInManagerLocal::~kuSignInManagerLocal() {
	numLocalUsers = 0;
}

kuStr kuSignInManagerLocal::DefaultUserName() {
	kuStr name = ui_name.GetString();
	if (name.Length() == 0) {
		char machineName[128] = {};
		// The zeroed buffer and the size less one keep the name terminated even if it is cut
		// short. On failure the name stays empty.
		if (gethostname(machineName, sizeof(machineName) - 1) == 0) {
			name = machineName;
		}
	}
	utf8Encoding_t encoding;
	if (kuStr::IsValidUTF8(name.c_str(), name.Length(), encoding)) {
		// the first 16 characters, not bytes
		int bytes = 0;
		// Each pass takes one lead byte and the continuation bytes after it, so sixteen three-byte
		// characters keep 48 bytes.
		for (int chars = 0; bytes < name.Length() && chars < MAX_NAME_CHARACTERS; chars++) {
			bytes++;
			while (bytes < name.Length() && ((unsigned char)name[bytes] & 0xC0) == 0x80) {
				bytes++;
			}
		}
		name = name.Left(bytes);
	}
	return name;
}

void kuSignInManagerLocal::RegisterLocalUser(int inputDevice) {
	if (GetLocalUserByInputDevice(inputDevice) != nullptr) {
		return;
	}
	if (numLocalUsers >= MAX_LOCAL_USERS) {
		// there is no record for a fifth user
		common->Warning("RegisterLocalUser: %d local users are signed in already", MAX_LOCAL_USERS);
		return;
	}
	const kuStr name = DefaultUserName();
	common->Printf("Added local user: %s\n", name.c_str());
	// The count is raised first, so the first user gets number 1 and the plain name. Init must
	// precede the handle, which is made from the finished gamer tag.
	kuLocalUserLocal& user = localUsers[numLocalUsers++];
	user.Init(inputDevice, name.c_str(), numLocalUsers);
	user.localUserHandle = GetUniqueLocalUserHandle(user.GetGamerTag());
	if (IsSessionSignInManager()) {
		session->OnLocalUserSignin(&user);
	}
}

void kuSignInManagerLocal::RemoveLocalUserByIndex(int index) {
	if (index < 0 || index >= numLocalUsers) {
		return;
	}
	// The session is told while the record still holds the leaving user; the shift then overwrites
	// it. Removing index 0 of A, B, C puts B at 0 and C at 1.
	if (IsSessionSignInManager()) {
		session->OnLocalUserSignout(&localUsers[index]);
	}
	numLocalUsers--;
	for (int i = index; i < numLocalUsers; i++) {
		localUsers[i] = localUsers[i + 1];
	}
}

void kuSignInManagerLocal::Pump() {
	// users beyond the wanted number are signed out, not dropped in silence
	while (numLocalUsers > 1 && numLocalUsers > maxDesiredLocalUsers) {
		RemoveLocalUserByIndex(numLocalUsers - 1);
	}
	while (numLocalUsers < minDesiredLocalUsers) {
		const int before = numLocalUsers;
		// The count doubles as the device number: with no users and a minimum of 2, devices 0 and
		// 1 are registered.
		RegisterLocalUser(numLocalUsers);
		if (numLocalUsers == before) {
			break;  // that device has a user already, or no record is free
		}
	}
	for (int i = 0; i < numLocalUsers; i++) {
		localUsers[i].Pump();
	}
}
