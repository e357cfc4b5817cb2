/*
 * Moves a player profile between memory and its file without blocking the frame. Pump reads the
 * request held by the profile and calls SaveSettingsAsync or LoadSettingsAsync, which fill one of
 * two processors, queue it with the save-game manager and keep the returned handle. Later Pumps
 * compare that handle with the manager's count of finished processors. A load's completion
 * callback parses the file and leaves its result in the processor's errorCode, which FinishLoad
 * acts on in a following Pump. The profile's state and the loading flag link these steps.
 */
#include "sys/ProfileMgr.h"

#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File_SaveGame.h"
#include "game/Game.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/hashing/MD5.h"
#include "sys/Session.h"

namespace {

kuCVar profile_verbose("profile_verbose", "0", CVAR_BOOL | CVAR_STATIC, "Turns on debug spam for profiles");

const char* const PROFILE_FILENAME = "profile.bin";
// The inner checksum and the largest stream.
const int MAX_PROFILE_FILE_BYTES = 4 + kuPlayerProfile::MAX_PROFILE_FILE_SIZE;

// Does nothing when there is no dialog system. The line is the caller's own, so that the two uses
// can be told apart.
void ContinueDialog(gameDialogMessages_t msg, int line) {
	if (kuCommonDialog* dialog = common->Dialog()) {
		dialog->AddDialog(msg, DIALOG_CONTINUE, nullptr, nullptr, false, "kuProfileMgr", line);
	}
}

}  // namespace

/*
===============================================================================
    Profile processors
===============================================================================
*/

bool kuSaveGameProcessorSaveProfile::InitSaveProfile(kuPlayerProfile* p, const char* folder) {
	// The file belongs to this method until InitSave accepts it, so both failure paths below
	// delete it.
	kuFile_SaveGame* file = new kuFile_SaveGame(PROFILE_FILENAME, SAVEGAMEFILE_BINARY | SAVEGAMEFILE_AUTO_DELETE);
	file->MakeWritable();
	file->SetMaxLength(kuPlayerProfile::MAX_PROFILE_FILE_SIZE);

	std::vector<byte> scratch(kuPlayerProfile::MAX_PROFILE_SIZE);
	kuBitMsg msg;
	msg.InitWrite(scratch.data(), (int)scratch.size());
	// Overflow is allowed while writing so that one test after the whole profile is serialised can
	// catch it.
	msg.SetAllowOverflow(true);
	kuSerializer ser(msg, true);
	p->Serialize(ser);
	if (msg.IsOverflowed()) {
		// a profile cut short would load as another one
		kuLib::Warning("the profile does not fit in %d bytes", kuPlayerProfile::MAX_PROFILE_SIZE);
		delete file;
		return false;
	}
	const int n = msg.GetSize();
	const uint32_t checksum = MD5_BlockChecksum(scratch.data(), (uint64_t)n);
	// The checksum goes out high byte first whatever the machine's byte order: 0x12345678 is
	// stored as 12 34 56 78. ReadProfileData rebuilds it in the same order.
	const byte stored[4] = {(byte)(checksum >> 24), (byte)(checksum >> 16), (byte)(checksum >> 8), (byte)checksum};
	file->Write(stored, 4);
	if (profile_verbose.GetBool()) {
		kuLib::Printf("checksum: 0x%08x, length: %d\n", checksum, n);
	}
	// Just the n bytes that were written follow, not the whole scratch buffer; the checksum covers
	// the same n bytes.
	file->Write(scratch.data(), n);

	const saveGameFileList_t files = {file};
	if (!InitSave(folder, files, kuSaveGameDetails(), kuSaveGameManagerLocal::PACKAGE_PROFILE)) {
		delete file;
		return false;
	}
	profileFile = file;
	profile = p;
	return true;
}

bool kuSaveGameProcessorLoadProfile::InitLoadProfile(kuPlayerProfile* p, const char* folder) {
	// Init comes first because it resets parms; a directory or file set before it would be lost.
	// It fails while this processor is still queued or running.
	if (!Init()) {
		return false;
	}
	parms.directory = AddSaveFolderPrefix(folder, kuSaveGameManagerLocal::PACKAGE_PROFILE);
	parms.description.slotName = folder;
	parms.mode = SAVEGAME_MODE_LOAD;
	profileFile = new kuFile_SaveGame(PROFILE_FILENAME, SAVEGAMEFILE_BINARY | SAVEGAMEFILE_AUTO_DELETE);
	// a bigger file is no profile of ours: the worker refuses it before reading it
	profileFile->SetMaxLength(MAX_PROFILE_FILE_BYTES);
	parms.files.Append(profileFile);
	profile = p;
	return true;
}

/*
===============================================================================
    kuProfileMgr
===============================================================================
*/

void kuProfileMgr::Init(kuLocalUser* u) {
	user = u;
	handle = 0;
}

// Returns null until Init has supplied a user, since the profile is created for that user's input
// device. Later calls return the same profile.
kuPlayerProfile* kuProfileMgr::MakeProfile() {
	if (profile == nullptr && user != nullptr) {
		profile = kuPlayerProfile::CreatePlayerProfile(user->GetInputDevice());
	}
	return profile;
}

// Hides the profile as soon as a load is requested, not just while it runs, so callers do not read
// or change settings that the load is about to replace.
kuPlayerProfile* kuProfileMgr::GetProfile() {
	kuPlayerProfile* p = MakeProfile();
	if (p == nullptr || p->GetState() == kuPlayerProfile::LOADING ||
	    p->GetRequestedState() == kuPlayerProfile::LOAD_REQUESTED) {
		return nullptr;
	}
	return p;
}

void kuProfileMgr::SaveSettingsAsync() {
	// GetProfile rather than the member: while a load is wanted or running this is null and no
	// save starts.
	kuPlayerProfile* p = GetProfile();
	kuSaveGameManager* manager = session != nullptr ? session->GetSaveGameManager() : nullptr;
	if (p == nullptr || manager == nullptr) {
		common->Warning("Not saving profile, profile is NULL.");
		return;
	}
	// This has to come before InitSaveProfile, which serialises the profile at once. Changes made
	// after that call are not in this save.
	p->PrepareForSave();
	if (!saveGameProcessor.InitSaveProfile(p, "")) {
		return;
	}
	saveGameProcessor.AddCompletedCallback(kuCallbackBindMemArg1<kuProfileMgr, kuSaveLoadParms*>(
	    this, &kuProfileMgr::OnSaveSettingsCompleted, &saveGameProcessor.GetParms()));
	handle = manager->ExecuteProcessor(&saveGameProcessor);
	loading = false;
	p->SetState(kuPlayerProfile::SAVING);
}

void kuProfileMgr::LoadSettingsAsync() {
	kuSaveGameManager* manager = session != nullptr ? session->GetSaveGameManager() : nullptr;
	// The member is tested directly because GetProfile returns null while a load is requested,
	// which is the state Pump calls this in.
	if (profile == nullptr || manager == nullptr) {
		common->Warning("Not loading profile, profile is NULL.");
		if (!cvarSystem->GetCVarBool("saveGame_enable")) {
			common->Warning("Skipping profile load because saveGame_enable = 0");
		}
		return;
	}
	if (!cvarSystem->GetCVarBool("saveGame_enable")) {
		common->Warning("Skipping profile load because saveGame_enable = 0");
		return;
	}
	if (!loadGameProcessor.InitLoadProfile(profile, "")) {
		return;
	}
	// The callback is added after InitLoadProfile because the Init inside it deletes the callbacks
	// already present.
	loadGameProcessor.AddCompletedCallback(kuCallbackBindMemArg1<kuProfileMgr, kuSaveLoadParms*>(
	    this, &kuProfileMgr::OnLoadSettingsCompleted, &loadGameProcessor.GetParms()));
	handle = manager->ExecuteProcessor(&loadGameProcessor);
	loading = true;
	profile->SetState(kuPlayerProfile::LOADING);
}

void kuProfileMgr::OnSaveSettingsCompleted(kuSaveLoadParms* parms) {
	if (kuCommonDialog* dialog = common->Dialog()) {
		dialog->ShowSaveIndicator(false);
	}
	if (parms->errorCode != SAVEGAME_E_NONE) {
		ContinueDialog(GDM_PROFILE_SAVE_ERROR, __LINE__);
	}
	// The shell's list is refreshed after a failed save as well.
	if (game != nullptr) {
		game->Shell_UpdateSavedGames();
	}
}

// The file has to be parsed inside this callback: FinishProcessor deletes auto-delete files once
// the callbacks have returned. Settings are not applied here; the result replaces errorCode, where
// FinishLoad finds it.
void kuProfileMgr::OnLoadSettingsCompleted(kuSaveLoadParms* parms) {
	if (parms->errorCode != SAVEGAME_E_NONE) {
		return;
	}
	kuFile_SaveGame* file = nullptr;
	for (kuFile_SaveGame* f : parms->files) {
		if (kuStr::Icmp(f->GetName(), PROFILE_FILENAME) == 0) {
			file = f;
			break;
		}
	}
	parms->errorCode = file != nullptr ? ReadProfileData(*file, *profile) : (int)SAVEGAME_E_FILE_NOT_FOUND;
}

// Checks the size, then the checksum, and lets the profile parse the bytes last. A length of 0
// counts as no file, 3 as corrupted, and 4 passes the size test with an empty stream. If Serialize
// fails, the profile may already be partly changed; FinishLoad resets it to defaults in that case.
int kuProfileMgr::ReadProfileData(const kuFile_Memory& file, kuPlayerProfile& into) {
	if (file.Length() == 0) {
		return SAVEGAME_E_FILE_NOT_FOUND;
	}
	// shorter than its checksum, or more than the stream may hold: no profile of ours
	if (file.Length() < 4 || file.Length() > MAX_PROFILE_FILE_BYTES) {
		return SAVEGAME_E_CORRUPTED;
	}
	const byte* bytes = reinterpret_cast<const byte*>(file.GetDataPtr());
	const uint32_t stored =
	    ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
	const int n = file.Length() - 4;
	const uint32_t checksum = MD5_BlockChecksum(bytes + 4, (uint64_t)n);
	if (checksum != stored) {
		common->Warning("Checksum: 0x%08x, originalChecksum: 0x%08x, size = %d", checksum, stored, n);
		return SAVEGAME_E_CORRUPTED;
	}
	kuBitMsg msg;
	msg.InitRead(bytes + 4, n);
	kuSerializer ser(msg, false);
	return into.Serialize(ser) ? SAVEGAME_E_NONE : SAVEGAME_E_CORRUPTED;
}

// The codes are bit masks, so the order of the tests matters: a code with both a not-found bit and
// the corrupted bit is handled as a missing profile, without a dialog. Errors outside these groups
// write nothing and put the profile in the ERR state.
void kuProfileMgr::FinishLoad(int errorCode) {
	if (errorCode == SAVEGAME_E_NONE) {
		// the variables, configuration and bindings change here, on the main thread
		profile->ApplyLoadedSettings();
	} else if (errorCode & (SAVEGAME_E_FOLDER_NOT_FOUND | SAVEGAME_E_FILE_NOT_FOUND)) {
		profile->SaveSettings(true);
	} else if (errorCode & SAVEGAME_E_CORRUPTED) {
		common->Warning("Profile corrupt, creating a new one...");
		ContinueDialog(GDM_CORRUPT_PROFILE, __LINE__);
		profile->SetDefaults();
		profile->SaveSettings(true);
	} else {
		profile->SetState(kuPlayerProfile::ERR);
	}
	if (session != nullptr) {
		session->OnLocalUserProfileLoaded(user);
	}
}

void kuProfileMgr::Pump() {
	if (MakeProfile() == nullptr) {
		return;
	}
	const int state = profile->GetState();
	// While a command is in flight the return below skips the request switch, so a new request
	// waits for it to finish.
	if (state == kuPlayerProfile::SAVING || state == kuPlayerProfile::LOADING) {
		kuSaveGameManager* manager = session != nullptr ? session->GetSaveGameManager() : nullptr;
		// With handle 7 this waits while the manager reports 6 and goes on at 7. Handle 0 means
		// that the manager refused the processor, so there is nothing to wait for.
		if (manager != nullptr && handle != 0 && manager->GetLastExecutedProcessorHandle() < handle) {
			return;
		}
		// Set before FinishLoad, which may put the profile in the ERR state; the other order would
		// overwrite that.
		profile->SetState(kuPlayerProfile::IDLE);
		if (loading) {
			loading = false;
			FinishLoad(handle != 0 ? (int)loadGameProcessor.GetParms().errorCode : SAVEGAME_E_UNKNOWN);
		}
	}
	switch (profile->GetRequestedState()) {
		case kuPlayerProfile::SAVE_REQUESTED:
			if (!profile->IsDirty()) {
				return;  // stays pending until something changes
			}
			profile->SetRequestedState(kuPlayerProfile::IDLE);
			if (!cvarSystem->GetCVarBool("saveGame_enable")) {
				// the worker would refuse it: the changes stay to be saved once saves are on again
				common->Warning("Skipping profile save because saveGame_enable = 0");
				return;
			}
			profile->SetDirty(false);
			SaveSettingsAsync();
			profile->SetRequestedState(kuPlayerProfile::IDLE);
			break;
		case kuPlayerProfile::LOAD_REQUESTED:
			LoadSettingsAsync();
			profile->SetRequestedState(kuPlayerProfile::IDLE);
			break;
		default:
			break;
	}
}
