// The session without networking: this machine hosts its own party and game
// lobby and walks a match through them; saved games go through the least
// save-game manager; the local users keep their profiles.

#include "sys/Session.h"

#include <vector>

#include "framework/Common.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "sys/AchievementSystem.h"
#include "sys/SaveGameManager.h"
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
		signInManager.SetDesiredLocalUsers(1, 1);
		signInManager.Pump();
		// the signed-in user's profile loads (a first start writes one) as the frames pump the users
		if (kuLocalUser* user = signInManager.GetLocalUserByIndex(0)) {
			user->LoadProfileSettings();
		}
		saveGameManager.Enumerate();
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

	bool SaveGameSync(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details) override {
		kuSaveLoadParms parms;
		parms.directory = folder;
		parms.description = details;
		saveGameManager.Save(parms, files);
		// a changed profile goes with the save
		kuLocalUser* user = signInManager.GetLocalUserByIndex(0);
		if (kuPlayerProfile* profile = user != nullptr ? user->GetProfile() : nullptr) {
			profile->SaveSettings(false);
		}
		saveGameManager.Enumerate();
		common->OnSaveCompleted(parms);
		return parms.errorCode == SAVEGAME_E_NONE;
	}
	bool LoadGameSync(const char* folder, saveFileEntryList_t& files) override {
		kuSaveLoadParms parms;
		parms.directory = folder;
		saveGameManager.Load(parms, files);
		common->OnLoadCompleted(parms);
		if (parms.errorCode != SAVEGAME_E_NONE) {
			return false;
		}
		common->OnLoadFilesCompleted(parms);
		return true;
	}
	kuSaveGameManager* GetSaveGameManager() override { return &saveGameManager; }
	kuAchievementSystem* GetAchievementSystem() override { return &achievementSystem; }
	void OnLocalUserProfileLoaded(kuLocalUser* user) override {
		if (user != nullptr) {
			user->syncAchievementsPending = true;
		}
	}

private:
	sessionState_t state = SESSION_IDLE;
	int loadingID = 0;
	kuAchievementSystemLocal achievementSystem;
	kuSignInManagerLocal signInManager;
	kuLobbyLocal partyLobby;
	kuLobbyLocal gameLobby;
	kuSaveGameManagerLocal saveGameManager;
};

kuSessionLocal sessionLocal;

}  // namespace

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

kuSession* session = &sessionLocal;
