#ifndef SYS_SESSION_SESSIONLOCAL_H
#define SYS_SESSION_SESSIONLOCAL_H

// The session object every game runs through, single player included: its
// three lobbies, the eighteen states that carry a machine from the title
// through party, game and game-state lobbies to loading and play, the match
// operations that start those moves, and the reactions to lost hosts, full
// lobbies and failed connections. It never blocks: the engine core pumps it
// once a frame and from its waits. The platform session below it owns the
// port and the backends. Main thread only; the clock is a seam a test can
// advance.

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/CommonDialog.h"
#include "kulib/Dict.h"
#include "sys/AchievementSystem.h"
#include "sys/SaveGameManager.h"
#include "sys/SaveGameProcessors.h"
#include "sys/Session.h"
#include "sys/SignInManager.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionCallbacks.h"
#include "sys/session/VoiceChatMgr.h"

class kuSessionLocal;

// Answers as if no lobby existed.
class kuLobbyStub : public kuLobbyBase {
public:
	bool IsHost() const override { return false; }
	const kuMatchParameters& GetMatchParms() const override { return emptyMatchParms; }
	const char* GetLobbyUserName(const lobbyUserID_t&) const override { return "INVALID"; }

	kuMatchParameters emptyMatchParms;
};

// How a lobby reaches its session.
class kuSessionLocalCallbacks : public kuSessionCallbacks {
public:
	explicit kuSessionLocalCallbacks(kuSessionLocal* session) : sessionLocal(session) {}

	kuLobby* GetPartyLobby() override;
	kuLobby* GetGameLobby() override;
	kuLobby* GetActingGameStateLobby() override;
	kuLobby* GetLobbyFromType(int lobbyType) override;
	int GetUniquePlayerId() override;
	kuSignInManagerBase* GetSignInManager() override;
	kuVoiceChatMgr* GetVoiceChat() override;
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) override;
	bool BecomingHost(kuLobby& lobby) override;
	void BecameHost(kuLobby& lobby) override;
	bool BecomingPeer(kuLobby& lobby) override;
	void BecamePeer(kuLobby& lobby) override;
	void FailedGameMigration(kuLobby& lobby) override;
	void MigrationEnded(kuLobby& lobby) override;
	void GoodbyeFromHost(kuLobby& lobby, int peer, const lobbyAddress_t& remoteAddress, int msgType) override;
	uint32_t GetSessionOptions() override;
	bool AnyPeerHasAddress(const lobbyAddress_t& remoteAddress) const override;
	sessionState_t GetState() const override;
	void ClearMigrationState() override;
	void EndMatchInternal(bool premature) override;
	void ReceivedFullSnap() override;
	void LeaveGameLobby() override;
	void PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost) override;
	bool PreMigrateInvite(kuLobby& lobby) override;
	void HandleOobVoiceAudio(const lobbyAddress_t& from, const kuBitMsg& msg) override;
	void ConnectAndMoveToLobby(int lobbyType, const lobbyConnectInfo_t& connectInfo, bool waitForPartyOk) override;
	void HandleServerQueryRequest(const lobbyAddress_t& remoteAddr, kuBitMsg& msg, int msgType) override;
	void HandleServerQueryAck(const lobbyAddress_t& remoteAddr, kuBitMsg& msg) override;
	void HandlePeerMatchParamUpdate(int peer, int msg) override;
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skillLevel, int lobbyType) override;
	kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int numPartyUsers, float skillLevel,
	                                 int lobbyType) override;
	kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo, int lobbyType) override;
	void DestroyLobbyBackend(kuLobbyBackend* lobbyBackend) override;
	void RecvLeaderboardStats(kuBitMsg& msg) override;
	const char* GetStateString() const override;
	int GetQueuedBytes() const override;
	float GetUpstreamDropRate() const override;
	float GetUpstreamQueueRate() const override;

private:
	kuSessionLocal* sessionLocal;
};

class kuSessionLocal : public kuSession {
public:
	enum state_t {
		STATE_PRESS_START,
		STATE_IDLE,
		STATE_PARTY_LOBBY_HOST,
		STATE_PARTY_LOBBY_PEER,
		STATE_GAME_LOBBY_HOST,
		STATE_GAME_LOBBY_PEER,
		STATE_GAME_STATE_LOBBY_HOST,
		STATE_GAME_STATE_LOBBY_PEER,
		STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY,
		STATE_CREATE_AND_MOVE_TO_GAME_LOBBY,
		STATE_CREATE_AND_MOVE_TO_GAME_STATE_LOBBY,
		STATE_FIND_OR_CREATE_MATCH,
		STATE_CONNECT_AND_MOVE_TO_PARTY,
		STATE_CONNECT_AND_MOVE_TO_GAME,
		STATE_CONNECT_AND_MOVE_TO_GAME_STATE,
		STATE_BUSY,
		STATE_LOADING,
		STATE_INGAME,
		NUM_STATES
	};
	enum connectType_t { CONNECT_NONE = 0, CONNECT_DIRECT = 1, CONNECT_FIND_OR_CREATE = 2 };
	static const char* const stateToString[NUM_STATES];

	kuSessionLocal();
	~kuSessionLocal() override;
	kuSessionLocal(const kuSessionLocal&) = delete;
	kuSessionLocal& operator=(const kuSessionLocal&) = delete;

	// ---- start and stop
	void Initialize() override {}
	void Shutdown() override;

	// ---- the state machine
	void Pump() override;
	void ProcessSnapAckQueue() override;
	bool HandleState();
	void SetState(state_t newState);
	state_t GetLocalState() const { return localState; }
	sessionState_t GetState() const override;
	const char* GetStateString() const override;
	sessionState_t GetBackState() override;
	bool ShouldHavePartyLobby();
	void StartLoading();
	void LoadingFinished() override;
	int GetLoadingID() override { return loadingID; }
	bool IsAboutToLoad() const;
	void SetSessionOption(int option) override { sessionOptions |= option; }
	void ClearSessionOption(int option) override { sessionOptions &= ~option; }
	int GetSessionOptions() const { return sessionOptions; }

	// ---- match control
	void CreatePartyLobby(const kuMatchParameters& parms) override;
	void CreateMatch(const kuMatchParameters& parms) override;
	void CreateGameStateLobby(const kuMatchParameters& parms) override;
	void FindOrCreateMatch(const kuMatchParameters& parms) override;
	void StartMatch() override;
	void UpdateMatchParms(const kuMatchParameters& parms) override;
	void UpdatePartyParms(const kuMatchParameters& parms) override;
	void EndMatch(bool premature = false) override;
	void MatchFinished() override;
	void QuitMatch() override;
	void QuitMatchToTitle() override { MoveToMainMenu(); }
	void MoveToMainMenu();
	void MoveToPressStart() override;
	void MoveToPressStart(gameDialogMessages_t msg);
	void FinishDisconnect() override;
	void Cancel() override;
	void ConnectAndMoveToLobby(kuLobby& lobby, const lobbyConnectInfo_t& connectInfo, bool fromInvite);
	void GoodbyeFromHost(kuLobby& lobby, int peer, const lobbyAddress_t& remoteAddress, int msgType);
	void PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost);
	bool PreMigrateInvite(kuLobby& lobby);
	void StartSessions();
	void EndSessions();
	void SetLobbiesAreJoinable(bool joinable);
	void ClearMigrationState();
	void EndMatchForMigration() {}
	void EndMatchInternal(bool premature = false);
	void MatchFinishedInternal();
	bool GetMatchParamUpdate(int& peer, int& msg);
	bool WasMigrationGame() const { return gameLobby.IsMigratedStatsGame(); }
	bool GetMigrationGameData(kuBitMsg& msg, bool reading) override {
		return gameLobby.GetMigrationGameData(msg, reading);
	}
	// Not while a game-state lobby hosts the match.
	bool GetMigrationGameDataUser(lobbyUserID_t lobbyUserID, kuBitMsg& msg, bool reading) override {
		return !gameStateLobby.IsHost() && gameLobby.GetMigrationGameDataUser(lobbyUserID, msg, reading);
	}
	bool IsCurrentLobbyMigrating() const;
	bool ShouldRelaunchMigrationGame() const override {
		return gameLobby.ShouldRelaunchMigrationGame() && !IsCurrentLobbyMigrating();
	}
	bool WasGameLobbyCoalesced() const { return gameLobbyWasCoalesced; }
	void ComputeNextGameCoalesceTime();

	// ---- sign-in
	void UpdateSignInManager() override;
	kuSignInManagerBase& GetSignInManager() override { return *signInManager; }
	kuPlayerProfile* GetProfileFromMasterLocalUser() override;
	void OnLocalUserSignin(kuLocalUser* user) override;
	void OnLocalUserSignout(kuLocalUser* user) override;
	void OnMasterLocalUserSignin() override;
	void OnMasterLocalUserSignout() override;
	void OnLocalUserProfileLoaded(kuLocalUser* user) override;
	bool IsSystemUIShowing() const override { return systemUIShowing; }
	void SetSystemUIShowing(bool showing) { systemUIShowing = showing; }

	// ---- lobbies
	kuLobby& GetPartyLobby() { return partyLobby; }
	kuLobby& GetGameLobby() { return gameLobby; }
	kuLobby& GetGameStateLobby() { return gameStateLobby; }
	kuLobby* GetActivePlatformLobby();
	kuLobby& GetActingGameStateLobby();
	kuLobby* GetLobbyFromType(int lobbyType);
	// A negative session number drops from both lobbies, as every value but 0 and 1 does.
	void DropClient(int peer, int session) override;
	int GetInputRouting(int inputRouting[4]) override;
	kuLobbyBase* GetLobbyFromLobbyUserID(const lobbyUserID_t& id);
	kuLobbyBase* GetPartyLobbyBase() override { return &partyLobby; }
	kuLobbyBase* GetGameLobbyBase() override { return &gameLobby; }
	kuLobbyBase* GetActingGameStateLobbyBase() override { return &GetActingGameStateLobby(); }
	kuLobbyBase* GetActivePlatformLobbyBase() override;
	bool ShouldShowMigratingDialog() const { return false; }
	kuSessionLocalCallbacks* GetSessionCallbacks() { return sessionCallbacks.get(); }
	int NextUniquePlayerId() { return uniquePlayerCounter++; }

	// ---- title storage
	int GetTitleStorageInt(const char* name, int defaultInt) const override;
	bool GetTitleStorageBool(const char* name, bool defaultBool) const override;
	float GetTitleStorageFloat(const char* name, float defaultFloat) const override;
	const char* GetTitleStorageString(const char* name, const char* defaultString) const;
	bool GetTitleStorageInt(const char* name, int defaultInt, int& out) const;
	bool GetTitleStorageBool(const char* name, bool defaultBool, bool& out) const;
	bool GetTitleStorageFloat(const char* name, float defaultFloat, float& out) const;
	bool GetTitleStorageString(const char* name, const char* defaultString, const char** out) const;
	bool IsTitleStorageLoaded() const { return titleStorageLoaded; }
	void ReadTitleStorage(const void* buffer, int bufferLen);
	bool ReadDLCInfo(kuDict& dlcInfo, const void* buffer, int bufferLen);
	bool StartOrContinueBandwidthChallenge(bool forceStart);
	const char* GetLocalUserName(int index) override;

	// ---- saved games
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
	bool IsSaveGameCompletedFromHandle(int handle) const override;
	void CancelSaveGameWithHandle(int handle) override;
	bool IsEnumerating() const override {
		return !IsSaveGameCompletedFromHandle(processorEnumerate->GetParms().handle);
	}
	int GetEnumerationHandle() const override { return processorEnumerate->GetParms().handle; }
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override;
	void SetCurrentSaveSlot(const char* slotName) override { currentSaveSlot = slotName; }
	const char* GetCurrentSaveSlot() const override { return currentSaveSlot.c_str(); }
	kuSaveGameManager* GetSaveGameManager() override { return saveGameManager.get(); }
	kuAchievementSystem* GetAchievementSystem() override { return achievementSystem.get(); }
	kuVoiceChatMgr* GetVoiceChatMgr() { return voiceChat.get(); }

	// ---- voice, each pump and from the lobbies
	void SendVoiceAudio();
	void HandleOobVoiceAudio(const lobbyAddress_t& from, const kuBitMsg& msg);
	void SetActiveChatGroup(int groupIndex);
	void ClearVoiceGroups();
	// Each user of the game lobby talks in its team's group; this machine listens to its last local user's.
	void SetVoiceGroupsToTeams() override;
	// VOICECHAT_STATE_NOT_TALKING without an active lobby or such a user.
	int GetLobbyUserVoiceState(const lobbyUserID_t& id) override;
	// The menus' icon: none in a lobby that is not networked.
	int GetDisplayStateFromVoiceState(int voiceState) const override;
	// The master local user mutes or unmutes another user of the active lobby.
	void ToggleLobbyUserVoiceMute(const lobbyUserID_t& id) override;

	// ---- leaderboard statistics between host and peer, and the headset message
	// Host: asks the user's machine to upload these values (one per column of the board).
	void SendLeaderboardStatsToPlayer(const lobbyUserID_t& id, const leaderboardDefinition_t* leaderboard,
	                                  const column_t* stats);
	// Peer: the host's request; an unknown board or cut values upload nothing.
	void RecvLeaderboardStatsForPlayer(kuBitMsg& msg);
	// The board's identifier, then each column's value in the column's bits, least significant first.
	static void WriteLeaderboardToMsg(kuBitMsg& msg, const leaderboardDefinition_t* leaderboard, const column_t* stats);
	// stats holds MAX_LEADERBOARD_COLUMNS values; null for an unknown board, too many columns or cut values.
	static const leaderboardDefinition_t* ReadLeaderboardFromMsg(kuBitMsg& msg, column_t* stats);
	// Sends the master user's headset state to the lobby's other machines when it changed.
	void UpdateMasterUserHeadsetState();
	// ---- in-game traffic
	// A peer in game: the user commands and the newest snapshot it has, compressed, to the host.
	void SendUsercmds(kuBitMsg& msg) override;
	// The host: the snapshot to every loaded peer whose snapshots are not paused.
	void SendSnapshot(kuSnapShot& ss) override;
	// Before a load: every established peer's snapshot stream starts fresh, else a recoverable error.
	void VerifySnapshotInitialState();
	// Test aid: the peer of the active lobby gets rate x 1000 as its snapshot interval.
	void DebugSetPeerSnaprate(int peer, int rate);
	// The sum of the established peers' incoming rates; 0, with a warning, without an active lobby.
	float GetIncomingByteRate() override;

	// ---- content packages: a table that nothing on this platform fills
	static const int MAX_CONTENT_PACKAGES = 16;
	struct contentPackage_t {
		int id = 0;
		const char* path = nullptr;
	};
	int GetNumContentPackages() const override { return numContentPackages; }
	int GetContentPackageID(int contentIndex) const override {
		return contentIndex >= 0 && contentIndex < MAX_CONTENT_PACKAGES ? contentPackages[contentIndex].id : 0;
	}
	const char* GetContentPackagePath(int contentIndex) const override {
		return contentIndex >= 0 && contentIndex < MAX_CONTENT_PACKAGES ? contentPackages[contentIndex].path : nullptr;
	}
	int GetContentPackageIndexForID(int contentID) const override { return -1; }
	void SetSystemMarketplaceHasNewContent(bool hasNewContent) override { marketplaceHasNewContent = hasNewContent; }
	bool GetSystemMarketplaceHasNewContent() const override { return marketplaceHasNewContent; }

	// ---- what the platform fills
	// Every datagram the port holds goes to the lobby its session identifier names.
	virtual void HandlePackets() {}
	virtual void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) {}
	virtual void PlatformPump() {}
	virtual void PumpLobbies() {}
	virtual kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skillLevel, int lobbyType) {
		return nullptr;
	}
	virtual kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int numPartyUsers, float skillLevel,
	                                         int lobbyType) {
		return nullptr;
	}
	virtual kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo, int lobbyType) {
		return nullptr;
	}
	virtual void DestroyLobbyBackend(kuLobbyBackend* backend) { delete backend; }
	virtual void ClosePort() {}
	virtual void DropQueuedPackets() {}
	virtual void HandleServerQueryRequest(const lobbyAddress_t& remoteAddr, kuBitMsg& msg, int msgType) {}
	virtual void HandleServerQueryAck(const lobbyAddress_t& remoteAddr, kuBitMsg& msg) {}

	// ---- dialogs, through the engine's dialog object; a test records them instead
	virtual void AddDialog(gameDialogMessages_t msg, dialogType_t type, bool pause, const char* location, int line,
	                       bool leaveOnClear, bool waitOnAtlas, bool renderDuringLoad);
	virtual void ClearDialog(gameDialogMessages_t msg);
	virtual void ClearDialogs(bool forceClear);
	virtual bool HasDialogMsg(gameDialogMessages_t msg) const;

	// Sys_Milliseconds unless a test sets its own; the lobbies keep their own.
	std::function<int()> clock;

	// The members other parts of the session and the callbacks reach.
	int matchParamUpdatePeer = -1;
	int matchParamUpdateValue = -1;
	int connectType = CONNECT_NONE;
	int connectTime = 0;
	int numFullSnapsReceived = 0;
	int nextGameCoalesceTime = 0;
	bool gameLobbyWasCoalesced = false;
	int gameStateLobbyLeaveTime = 0;
	int gameStateLobbyJoinTime = 0;
	int offlineTransitionStartTime = 0;
	int showMigratingInfoStartTime = 0;
	bool voiceRestrictionDialogShown = false;
	int pendingInviteMode = 0;
	int pendingInviteDevice = 0;
	lobbyConnectInfo_t pendingInviteConnectInfo;
	kuDict titleStorageVars;
	bool titleStorageLoaded = false;
	bool marketplaceHasNewContent = false;
	contentPackage_t contentPackages[MAX_CONTENT_PACKAGES];
	int numContentPackages = 0;
	// The last voice send pass.
	int lastVoiceSendTime = 0;
	// The last pump, for the warning after a silent gap; -1 before the first.
	int lastPumpTime = -1;
	// Resource-load start per peer slot of the acting game-state lobby.
	int peerLoadStartTime[kuLobby::MAX_PEERS] = {};

protected:
	int Now() const { return clock(); }
	void UpdatePendingInvite();
	void ValidateLobbies();
	bool ValidateLobby(kuLobby& lobby);
	bool WaitOnLobbyCreate(kuLobby& lobby);
	bool DetectDisconnectFromService(bool giveDialog);
	bool HandleConnectAndMoveToLobby(kuLobby& lobby);
	void HandleConnectionFailed(kuLobby& lobby, bool wasFull);
	void HandleVoiceRestrictionDialog();
	bool State_Create_And_Move_To_Party_Lobby();
	bool State_Create_And_Move_To_Game_Lobby();
	bool State_Create_And_Move_To_Game_State_Lobby();
	bool State_Find_Or_Create_Match();
	bool State_Game_Lobby_Peer();
	bool State_Game_State_Lobby_Peer();
	bool State_Game_State_Lobby_Host();
	bool State_Busy();
	bool State_Loading();
	static bool IsLoadingOrInGame(state_t state) { return state == STATE_LOADING || state == STATE_INGAME; }

	std::unique_ptr<kuSignInManagerBase> signInManager;
	std::unique_ptr<kuSaveGameManagerLocal> saveGameManager;
	std::unique_ptr<kuAchievementSystem> achievementSystem;
	std::unique_ptr<kuVoiceChatMgr> voiceChat;  // created by the platform session

	// before the lobbies: a lobby hands its backend back through them as it goes
	std::unique_ptr<kuSessionLocalCallbacks> sessionCallbacks;
	kuLobby partyLobby;
	kuLobby gameLobby;
	kuLobby gameStateLobby;
	kuLobbyStub stubLobby;

private:
	typedef kuCallbackBindMemArg1<kuSessionLocal, kuSaveLoadParms*> completion_t;

	int SaveGame(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details, bool wait);
	int EnumerateSaveGames(bool wait);
	int DeleteSaveGame(const char* folder, bool wait);
	void OnSaveCompleted(kuSaveLoadParms* parms);
	void OnLoadCompleted(kuSaveLoadParms*) {}
	void OnEnumerationCompleted(kuSaveLoadParms* parms);
	void OnDeleteCompleted(kuSaveLoadParms* parms);
	static bool RefuseFolder(const char* folder, kuSaveLoadParms& refused);
	static void DescribeRefusal(kuSaveLoadParms& refused, const char* folder, int errorCode);
	static void ReleaseFiles(kuSaveLoadParms& parms);
	static void ShowSaveIndicator(bool show);

	state_t localState = STATE_PRESS_START;
	int sessionOptions = 0;
	int uniquePlayerCounter = 0;
	int loadingID = 0;
	bool systemUIShowing = false;
	kuStr currentSaveSlot;
	int enumerationHandle = 0;
	// before the manager goes: it stops the running command, and may look at its processor, as it goes
	std::unique_ptr<kuSaveGameProcessorSaveFiles> processorSaveFiles;
	std::unique_ptr<kuSaveGameProcessorLoadFiles> processorLoadFiles;
	std::unique_ptr<kuSaveGameProcessorDelete> processorDelete;
	std::unique_ptr<kuSaveGameProcessorEnumerateGames> processorEnumerate;
};

#endif
