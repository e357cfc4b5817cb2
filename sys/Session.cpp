// The session without networking: this machine hosts its own party and game
// lobby and walks a match through them; saved games go through the session's
// four processors and the save-game manager; the local users keep their
// profiles.

#include "sys/Session.h"

#include <algorithm>
#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/BitMsg.h"
#include "sys/AchievementSystem.h"
#include "sys/SaveGameManager.h"
#include "sys/SaveGameProcessors.h"
#include "sys/SaveGameThread.h"
#include "sys/SignInManager.h"

namespace {

class kuLobbyLocal : public kuLobbyBase {
public:
	bool IsHost() const override { return true; }
	const kuMatchParameters& GetMatchParms() const override { return matchParms; }

	kuMatchParameters matchParms;
};

class kuSessionLocal : public kuSession {
public:
	void Initialize() override {
		// the first controller's user is signed in from the start, as on a machine with one player
		// (its sign-in loads the profile and lists the saves as the frames pump the manager)
		signInManager.SetDesiredLocalUsers(1, 1);
		signInManager.Pump();
	}
	sessionState_t GetState() const override { return state; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override { signInManager.Pump(); }
	void MoveToPressStart() override { state = SESSION_PRESS_START; }
	kuSignInManagerBase& GetSignInManager() override { return signInManager; }
	kuLobbyBase* GetGameLobbyBase() override { return &gameLobby; }
	void EndMatch(bool premature) override { state = SESSION_IDLE; }
	void QuitMatch() override { state = SESSION_IDLE; }
	void QuitMatchToTitle() override { state = SESSION_IDLE; }

	void CreatePartyLobby(const kuMatchParameters& parms) override {
		partyLobby.matchParms = parms;
		state = SESSION_PARTY_LOBBY;
	}
	void CreateMatch(const kuMatchParameters& parms) override {
		gameLobby.matchParms = parms;
		// the host completes what the match leaves open
		common->OnStartHosting(gameLobby.matchParms);
		state = SESSION_GAME_LOBBY;
	}
	void StartMatch() override {
		if (state == SESSION_GAME_LOBBY) {
			loadingID++;
			state = SESSION_LOADING;
		}
	}
	int GetLoadingID() override { return loadingID; }
	void LoadingFinished() override {
		if (state == SESSION_LOADING) {
			state = SESSION_INGAME;
		}
	}
	kuLobbyBase* GetPartyLobbyBase() override { return &partyLobby; }

	int SaveGameSync(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details) override {
		return SaveGame(folder, files, details, true);
	}
	int SaveGameAsync(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details) override {
		return SaveGame(folder, files, details, false);
	}
	int LoadGameSync(const char* folder, saveFileEntryList_t& files) override;
	int EnumerateSaveGamesSync() override { return EnumerateSaveGames(true); }
	int EnumerateSaveGamesAsync() override { return EnumerateSaveGames(false); }
	int DeleteSaveGameSync(const char* folder) override { return DeleteSaveGame(folder, true); }
	int DeleteSaveGameAsync(const char* folder) override { return DeleteSaveGame(folder, false); }
	bool IsSaveGameCompletedFromHandle(int handle) const override {
		return handle == 0 || handle <= saveGameManager.GetLastExecutedProcessorHandle();
	}
	void CancelSaveGameWithHandle(int handle) override { saveGameManager.CancelWithHandle(handle); }
	bool IsEnumerating() const override { return !IsSaveGameCompletedFromHandle(processorEnumerate.GetParms().handle); }
	int GetEnumerationHandle() const override { return processorEnumerate.GetParms().handle; }
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override {
		return const_cast<kuSaveGameManagerLocal&>(saveGameManager).GetEnumeratedSavegames();
	}
	void SetCurrentSaveSlot(const char* slotName) override { currentSaveSlot = slotName; }
	const char* GetCurrentSaveSlot() const override { return currentSaveSlot.c_str(); }

	kuSaveGameManager* GetSaveGameManager() override { return &saveGameManager; }
	kuAchievementSystem* GetAchievementSystem() override { return &achievementSystem; }

	void OnLocalUserSignin(kuLocalUser* user) override {
		achievementSystem.RegisterLocalUser(user);
		user->LoadProfileSettings();
		if (user == signInManager.GetLocalUserByIndex(0)) {
			OnMasterLocalUserSignin();
		}
	}
	void OnLocalUserSignout(kuLocalUser* user) override {
		achievementSystem.RemoveLocalUser(user);
		// told before the user goes: the master is gone when it is the last one
		if (user == signInManager.GetLocalUserByIndex(0) && signInManager.GetNumLocalUsers() <= 1) {
			OnMasterLocalUserSignout();
		}
	}
	void OnMasterLocalUserSignin() override { enumerationHandle = EnumerateSaveGamesAsync(); }
	void OnMasterLocalUserSignout() override {
		CancelSaveGameWithHandle(enumerationHandle);
		enumerationHandle = 0;
		saveGameManager.GetEnumeratedSavegames().clear();
	}
	void OnLocalUserProfileLoaded(kuLocalUser* user) override {
		if (user != nullptr) {
			user->syncAchievementsPending = true;
		}
	}

private:
	typedef kuCallbackBindMemArg1<kuSessionLocal, kuSaveLoadParms*> completion_t;

	int SaveGame(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details, bool wait);
	int EnumerateSaveGames(bool wait);
	int DeleteSaveGame(const char* folder, bool wait);
	void OnSaveCompleted(kuSaveLoadParms* parms);
	void OnLoadCompleted(kuSaveLoadParms*) {}
	void OnEnumerationCompleted(kuSaveLoadParms* parms);
	void OnDeleteCompleted(kuSaveLoadParms* parms);
	// A folder the storage cannot name: the empty name would be the bare package prefix.
	static bool RefuseFolder(const char* folder, kuSaveLoadParms& refused);
	// A refused request is reported through a record of its own: the processor's may still belong to
	// the request it is running.
	static void DescribeRefusal(kuSaveLoadParms& refused, const char* folder, int errorCode);
	// The caller's files may go once its request is over: the processor keeps no pointer to them.
	static void ReleaseFiles(kuSaveLoadParms& parms) {
		for (kuFile_SaveGame* file : parms.files) {
			if (file != nullptr && (file->type & SAVEGAMEFILE_AUTO_DELETE)) {
				delete file;
			}
		}
		parms.files.Clear();
	}
	static void ShowSaveIndicator(bool show) {
		if (kuCommonDialog* dialog = common->Dialog()) {
			dialog->ShowSaveIndicator(show);
		}
	}

private:
	sessionState_t state = SESSION_IDLE;
	int loadingID = 0;
	kuAchievementSystemLocal achievementSystem;
	kuSignInManagerLocal signInManager;
	kuLobbyLocal partyLobby;
	kuLobbyLocal gameLobby;
	kuStr currentSaveSlot;
	int enumerationHandle = 0;
	// before the manager: it stops the running command, and may look at its processor, as it goes
	kuSaveGameProcessorSaveFiles processorSaveFiles;
	kuSaveGameProcessorLoadFiles processorLoadFiles;
	kuSaveGameProcessorDelete processorDelete;
	kuSaveGameProcessorEnumerateGames processorEnumerate;
	kuSaveGameManagerLocal saveGameManager;
};

bool kuSessionLocal::RefuseFolder(const char* folder, kuSaveLoadParms& refused) {
	if (folder != nullptr && folder[0] != '\0') {
		return false;
	}
	refused.errorCode = SAVEGAME_E_INVALID_FILENAME;
	return true;
}

void kuSessionLocal::DescribeRefusal(kuSaveLoadParms& refused, const char* folder, int errorCode) {
	refused.description.slotName = folder;
	refused.directory =
	    AddSaveFolderPrefix(folder, kuSaveGameManagerLocal::PACKAGE_GAME).Left(MAX_SAVEGAME_FOLDER).c_str();
	refused.errorCode = errorCode;
}

int kuSessionLocal::SaveGame(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details,
                             bool wait) {
	kuSaveLoadParms refused;
	if (RefuseFolder(folder, refused)) {
		OnSaveCompleted(&refused);
		return 0;
	}
	saveGameFileList_t all = files;
	kuFile_SaveGame* detailsFile =
	    new kuFile_SaveGame(SAVEGAME_DETAILS_FILENAME, SAVEGAMEFILE_TEXT | SAVEGAMEFILE_AUTO_DELETE);
	detailsFile->MakeWritable();
	details.descriptors.WriteToIniFile(detailsFile);
	all.push_back(detailsFile);

	int handle = 0;
	if (processorSaveFiles.InitSave(folder, all, details, kuSaveGameManagerLocal::PACKAGE_GAME)) {
		processorSaveFiles.AddCompletedCallback(
		    completion_t(this, &kuSessionLocal::OnSaveCompleted, &processorSaveFiles.GetParms()));
		handle = wait ? saveGameManager.ExecuteProcessorAndWait(&processorSaveFiles)
		              : saveGameManager.ExecuteProcessor(&processorSaveFiles);
		if (handle == 0) {
			// not queued: the manager released the details file and dropped the callback
			kuSaveLoadParms& parms = processorSaveFiles.GetParms();
			parms.errorCode = SAVEGAME_E_UNKNOWN;
			if (!wait) {
				ShowSaveIndicator(false);
			}
			OnSaveCompleted(&parms);
			return 0;
		}
		return wait && processorSaveFiles.GetParms().errorCode != SAVEGAME_E_NONE ? 0 : handle;
	}
	delete detailsFile;
	DescribeRefusal(refused, folder, SAVEGAME_E_UNKNOWN);
	if (!wait) {
		ShowSaveIndicator(false);
	}
	OnSaveCompleted(&refused);
	return 0;
}

void kuSessionLocal::OnSaveCompleted(kuSaveLoadParms* parms) {
	if (kuLocalUser* user = signInManager.GetLocalUserByIndex(0)) {
		kuPlayerProfile* profile = user->GetProfile();
		// a dirty profile is saved next, and that save hides the indicator
		if (profile != nullptr && !profile->IsDirty()) {
			ShowSaveIndicator(false);
		}
		if (parms->errorCode == SAVEGAME_E_NONE && profile != nullptr) {
			profile->SaveSettings(false);
		}
	}
	if (parms->errorCode == SAVEGAME_E_NONE) {
		std::vector<kuSaveGameDetails>& saves = saveGameManager.GetEnumeratedSavegames();
		bool replaced = false;
		for (kuSaveGameDetails& save : saves) {
			if (save.slotName.Icmp(parms->description.slotName.c_str()) == 0) {
				save = parms->description;
				replaced = true;
				break;
			}
		}
		if (!replaced && (int)saves.size() < MAX_SAVEGAMES) {
			saves.push_back(parms->description);
		}
	}
	common->OnSaveCompleted(*parms);
	ReleaseFiles(*parms);
}

int kuSessionLocal::LoadGameSync(const char* folder, saveFileEntryList_t& files) {
	kuSaveLoadParms refused;
	if (RefuseFolder(folder, refused)) {
		common->OnLoadCompleted(refused);
		return 0;
	}
	kuSaveLoadParms& parms = processorLoadFiles.GetParms();
	// the listed version is known before anything is read
	const std::vector<kuSaveGameDetails> listed = saveGameManager.GetEnumeratedSavegames();
	for (const kuSaveGameDetails& save : listed) {
		if (save.slotName.Cmp(folder) == 0 && save.descriptors.FindKey("saveVersion") != nullptr &&
		    save.descriptors.GetInt("saveVersion") > SAVEGAME_NEWEST_VERSION) {
			DescribeRefusal(refused, folder, SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION);
			common->OnLoadCompleted(refused);
			return 0;
		}
	}
	saveGameFileList_t all = files;
	kuFile_SaveGame* detailsFile = new kuFile_SaveGame(SAVEGAME_DETAILS_FILENAME, SAVEGAMEFILE_TEXT);
	all.push_back(detailsFile);

	if (!processorLoadFiles.InitLoadFiles(folder, all, kuSaveGameManagerLocal::PACKAGE_GAME)) {
		delete detailsFile;
		DescribeRefusal(refused, folder, SAVEGAME_E_UNKNOWN);
		common->OnLoadCompleted(refused);
		return 0;
	}
	const int handle = saveGameManager.ExecuteProcessorAndWait(&processorLoadFiles);
	bool passed = false;
	if (handle == 0) {
		parms.errorCode = SAVEGAME_E_UNKNOWN;
	} else if (parms.errorCode == SAVEGAME_E_NONE) {
		kuFile_SaveGame* found = nullptr;
		for (kuFile_SaveGame* file : parms.files) {
			if (kuStr::Icmp(file->GetName(), SAVEGAME_DETAILS_FILENAME) == 0) {
				found = file;
				break;
			}
		}
		if (found == nullptr) {
			parms.errorCode = SAVEGAME_E_FILE_NOT_FOUND;
		} else {
			found->MakeReadOnly();
			found->Seek(0, FS_FROM_START);
			SavegameReadDetailsFromFile(found, parms.description);
			// a damaged description still loads; a newer version never does
			if (parms.description.descriptors.GetInt("saveVersion") > SAVEGAME_NEWEST_VERSION) {
				parms.errorCode = SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION;
			} else {
				passed = parms.errorCode == SAVEGAME_E_NONE;
			}
		}
	}
	// the details file is this call's own: it never stays in the processor's list
	for (int i = parms.files.Num() - 1; i >= 0; i--) {
		if (parms.files[i] == detailsFile) {
			parms.files.RemoveIndexFast(i);
		}
	}
	delete detailsFile;
	common->OnLoadCompleted(parms);
	if (passed) {
		common->OnLoadFilesCompleted(parms);
	}
	ReleaseFiles(parms);
	return passed ? handle : 0;
}

int kuSessionLocal::EnumerateSaveGames(bool wait) {
	saveGameManager.GetEnumeratedSavegames().clear();
	if (processorEnumerate.Init()) {
		processorEnumerate.AddCompletedCallback(
		    completion_t(this, &kuSessionLocal::OnEnumerationCompleted, &processorEnumerate.GetParms()));
		const int handle = wait ? saveGameManager.ExecuteProcessorAndWait(&processorEnumerate)
		                        : saveGameManager.ExecuteProcessor(&processorEnumerate);
		if (handle != 0) {
			return wait && processorEnumerate.GetParms().errorCode != SAVEGAME_E_NONE ? 0 : handle;
		}
		processorEnumerate.GetParms().errorCode = SAVEGAME_E_UNKNOWN;
		OnEnumerationCompleted(&processorEnumerate.GetParms());
		return 0;
	}
	kuSaveLoadParms refused;
	refused.errorCode = SAVEGAME_E_UNKNOWN;
	OnEnumerationCompleted(&refused);
	return 0;
}

void kuSessionLocal::OnEnumerationCompleted(kuSaveLoadParms* parms) {
	std::sort(parms->detailList.begin(), parms->detailList.end(),
	          [](const kuSaveGameDetails& a, const kuSaveGameDetails& b) { return a.date > b.date; });
	if (parms->errorCode == SAVEGAME_E_NONE) {
		std::vector<kuSaveGameDetails>& saves = saveGameManager.GetEnumeratedSavegames();
		saves.assign(parms->detailList.begin(), parms->detailList.end());
		const bool verbose = cvarSystem->GetCVarBool("saveGame_verbose");
		for (kuSaveGameDetails& save : saves) {
			save.slotName = RemoveSaveFolderPrefix(save.slotName.c_str(), kuSaveGameManagerLocal::PACKAGE_GAME).c_str();
			if (verbose) {
				common->Printf("%s", SaveGameDetailsText(save).c_str());
			}
		}
	}
	common->OnEnumerationCompleted(*parms);
}

int kuSessionLocal::DeleteSaveGame(const char* folder, bool wait) {
	kuSaveLoadParms refused;
	if (RefuseFolder(folder, refused)) {
		OnDeleteCompleted(&refused);
		return 0;
	}
	if (processorDelete.InitDelete(folder, kuSaveGameManagerLocal::PACKAGE_GAME)) {
		processorDelete.AddCompletedCallback(
		    completion_t(this, &kuSessionLocal::OnDeleteCompleted, &processorDelete.GetParms()));
		if (!wait) {
			ShowSaveIndicator(true);
		}
		const int handle = wait ? saveGameManager.ExecuteProcessorAndWait(&processorDelete)
		                        : saveGameManager.ExecuteProcessor(&processorDelete);
		if (handle != 0) {
			return wait && processorDelete.GetParms().errorCode != SAVEGAME_E_NONE ? 0 : handle;
		}
		processorDelete.GetParms().errorCode = SAVEGAME_E_UNKNOWN;
		OnDeleteCompleted(&processorDelete.GetParms());
		return 0;
	}
	DescribeRefusal(refused, folder, SAVEGAME_E_UNKNOWN);
	OnDeleteCompleted(&refused);
	return 0;
}

void kuSessionLocal::OnDeleteCompleted(kuSaveLoadParms* parms) {
	ShowSaveIndicator(false);
	if (parms->errorCode == SAVEGAME_E_NONE) {
		std::vector<kuSaveGameDetails>& saves = saveGameManager.GetEnumeratedSavegames();
		for (size_t i = 0; i < saves.size(); i++) {
			if (saves[i].slotName.Icmp(parms->description.slotName.c_str()) == 0) {
				saves.erase(saves.begin() + (long)i);
				break;
			}
		}
	}
	common->OnDeleteCompleted(*parms);
}

kuSessionLocal sessionLocal;

}  // namespace

bool kuMatchParameters::Serialize(kuSerializer& ser) {
	kuBitMsg& msg = ser.GetMsg();
	if (ser.IsWriting()) {
		ser.Serialize(gameMode);
		ser.Serialize(gameMap);
		ser.Serialize(reserved1);
		ser.Serialize(reserved2);
		ser.Serialize(numSlots);
		ser.Serialize(matchFlags);
		msg.WriteString(mapName.c_str(), -1, true);
		serverInfo.Serialize(ser);
		return !msg.IsOverflowed();
	}
	// a peer's record that ends early leaves this one as it was
	if (msg.IsReadOverflowed()) {
		return false;
	}
	kuMatchParameters read;
	ser.Serialize(read.gameMode);
	ser.Serialize(read.gameMap);
	ser.Serialize(read.reserved1);
	ser.Serialize(read.reserved2);
	ser.Serialize(read.numSlots);
	ser.Serialize(read.matchFlags);
	msg.ReadString(read.mapName);
	if (msg.IsReadOverflowed()) {
		return false;
	}
	// the dictionary's form, read here so that a short one refuses the whole record
	uint32_t count = 0;
	ser.SerializePacked(count);
	kuStr key;
	kuStr value;
	for (uint32_t i = 0; i < count; i++) {
		if (msg.GetRemainingReadBits() < 16) {
			return false;
		}
		msg.ReadString(key);
		msg.ReadString(value);
		if (msg.IsReadOverflowed()) {
			return false;
		}
		if (key.Length() > 0) {
			read.serverInfo.Set(key.c_str(), value.c_str());
		}
	}
	if (msg.IsReadOverflowed()) {
		return false;
	}
	*this = read;
	return true;
}

void kuLocalUser::SetStatInt(int stat, int value) {
	if (kuPlayerProfile* p = GetProfile()) {
		p->StatSetInt(stat, value);
	}
}

void kuLocalUser::SetStatFloat(int stat, float value) {
	if (kuPlayerProfile* p = GetProfile()) {
		p->StatSetFloat(stat, value);
	}
}

int kuLocalUser::GetStatInt(int stat) {
	kuPlayerProfile* p = GetProfile();
	return p != nullptr ? p->StatGetInt(stat) : 0;
}

float kuLocalUser::GetStatFloat(int stat) {
	kuPlayerProfile* p = GetProfile();
	return p != nullptr ? p->StatGetFloat(stat) : 0.0f;
}

const std::vector<kuSaveGameDetails>& kuSession::GetEnumeratedSavegames() const {
	static const std::vector<kuSaveGameDetails> none;
	return none;
}

kuSession* session = &sessionLocal;
