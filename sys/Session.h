#ifndef SYS_SESSION_H
#define SYS_SESSION_H

// The session as the rest of the engine reaches it through `session`: match
// parameters, lobbies, the session state, the local users and the save-game
// manager. The session itself is kuSessionLocal (sys/session/SessionLocal.h)
// under this platform's kuSessionLocalPosix. Main thread only.

#include <atomic>
#include <cstdint>
#include <vector>

#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/Thread.h"
#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "sys/SaveGameDetails.h"
#include "sys/session/SnapShot.h"

class kuBitMsg;
class kuFile_Memory;
class kuLeaderboardCallback;
class kuLocalUser;
struct column_t;
struct leaderboardDefinition_t;
class kuSerializer;
class kuFile;
class kuFile_SaveGame;
class kuPlayerProfile;
class kuSaveGameProcessor;
class kuCallback;
struct serverInfo_t;
struct lobbyConnectInfo_t;

enum matchFlags_t {
	MATCH_STATS_A = 0x01,
	MATCH_NETWORKED = 0x02,
	MATCH_STATS_B = 0x04,
	MATCH_RESERVED_08 = 0x08,
	MATCH_INVITE_REQUIRED = 0x10,
	MATCH_HOST_PICKS_RANDOM = 0x20,
	MATCH_PARTY_INVITE_PLACEHOLDER = 0x40,
	MATCH_JOIN_IN_PROGRESS = 0x80
};

// A match: the byte fields come first, in this order, since the classic games read the record's leading
// bytes (slot count, mode, map, then two carried bytes).
class kuMatchParameters {
public:
	// The wire form: mode, map, the two carried bytes, slots, flags (8 bits each), the map name (bytes
	// above 127 travel as '.'), then the server settings. Reading replaces this record only when the
	// message held all of it.
	bool Serialize(kuSerializer& ser);

	uint8_t numSlots = 8;
	int8_t gameMode = -1;  // -1: none
	int8_t gameMap = -1;   // -1: none
	int8_t reserved1 = -1;
	int8_t reserved2 = -1;
	uint8_t matchFlags = 0;
	kuStr mapName;
	kuDict serverInfo;
};

// A local user's identity across the network; 0 is none.
typedef uint32_t localUserHandle_t;

// A lobby user's identity: the local user's handle on its machine and the lobby's type; {0, 255} is none.
struct lobbyUserID_t {
	lobbyUserID_t() = default;
	lobbyUserID_t(localUserHandle_t handle, uint8_t type) : localUserHandle(handle), lobbyType(type) {}

	bool IsValid() const { return localUserHandle != 0 && lobbyType != 255; }
	bool operator==(const lobbyUserID_t& other) const {
		return localUserHandle == other.localUserHandle && lobbyType == other.lobbyType;
	}
	bool operator!=(const lobbyUserID_t& other) const { return !(*this == other); }
	// The handle in 32 bits, then the type in 8.
	void WriteToMsg(kuBitMsg& msg) const;
	void ReadFromMsg(kuBitMsg& msg);
	// The same wire form, in the serializer's direction.
	void Serialize(kuSerializer& ser);

	localUserHandle_t localUserHandle = 0;
	uint8_t lobbyType = 255;
};

// A lobby as the game sees it: its users, their peers, and the game's reliable messages, which travel under
// the lobby's own type (the game's plus 34). The least lobby of this machine alone has no users and sends
// nothing; the networked lobby answers for its peers.
class kuLobbyBase {
public:
	virtual ~kuLobbyBase() {}
	virtual bool IsHost() const = 0;
	virtual bool IsPeer() const { return false; }
	virtual bool HasActivePeers() const { return false; }
	virtual const kuMatchParameters& GetMatchParms() const = 0;

	// Users, by ordinal; an unknown user has index -1.
	virtual int GetNumLobbyUsers() const { return 0; }
	virtual lobbyUserID_t GetLobbyUserIdByOrdinal(int index) const { return lobbyUserID_t(); }
	virtual int GetLobbyUserIndexFromLobbyUserID(const lobbyUserID_t& id) const { return -1; }
	virtual bool IsLobbyUserValid(const lobbyUserID_t& id) const { return GetLobbyUserIndexFromLobbyUserID(id) >= 0; }
	virtual bool IsLobbyUserConnected(int index) const { return false; }
	// The user's machine has loaded the match's map.
	virtual bool IsLobbyUserLoaded(const lobbyUserID_t& id) const { return false; }
	virtual const char* GetLobbyUserName(const lobbyUserID_t& id) const { return ""; }
	virtual void EnableSnapshotsForLobbyUser(const lobbyUserID_t& id) {}
	// Equal for users of one party.
	virtual uint32_t GetLobbyUserPartyToken(const lobbyUserID_t& id) const { return 0; }
	// The quality of service the match rules show as the user's ping.
	virtual int GetLobbyUserQoS(const lobbyUserID_t& id) const { return 0; }
	virtual void SetLobbyUserTeam(const lobbyUserID_t& id, int team) {}
	// The user's weapon settings: switch away from an empty weapon, reload by itself; both on without a user.
	virtual bool GetLobbyUserWeaponAutoSwitch(const lobbyUserID_t& id) const { return true; }
	virtual bool GetLobbyUserWeaponAutoReload(const lobbyUserID_t& id) const { return true; }
	// The local user of this machine behind a lobby user; null for a remote user.
	virtual kuLocalUser* GetLocalUserFromLobbyUser(const lobbyUserID_t& id) { return nullptr; }
	// Users present with a valid identity.
	virtual int GetNumActiveLobbyUsers() const { return 0; }
	// No slot is free.
	virtual bool IsLobbyFull() const { return false; }
	// Host only: removes the user; an unknown or invalid identity changes nothing.
	virtual void KickLobbyUser(const lobbyUserID_t& id) {}

	// Peers: -1 for none.
	virtual int PeerIndexFromLobbyUser(const lobbyUserID_t& id) const { return -1; }
	virtual int PeerIndexOnHost() const { return -1; }
	virtual int PeerIndexForHost() const { return -1; }
	// Milliseconds since the peer's last packet.
	virtual int GetPeerTimeSinceLastPacket(int peer) const { return 0; }

	// Game reliable messages: to the peers of the users in the mask (0xff all), to one user, to the host.
	virtual void SendReliable(int type, const kuBitMsg& msg, bool callReceiveReliable, uint8_t userMask) {}
	virtual void SendReliableToLobbyUser(lobbyUserID_t lobbyUserID, int type, const kuBitMsg& msg) {}
	virtual void SendReliableToHost(int type, const kuBitMsg& msg) {}

	// The network debug tables of net_drawDebugHud; a lobby without peers draws none.
	virtual void DrawDebugNetworkHUD() {}
	virtual void DrawDebugNetworkHUD2() {}
	virtual void DrawDebugNetworkHUD_ServerSnapshotMetrics(bool enabled) {}
	// Every peer's snapshot base, kept in step with the game's object bookkeeping.
	virtual bool EnsureAllPeersHaveBaseState() { return false; }
	virtual bool AllPeersHaveStaleSnapObj(int objectNum) { return false; }
	virtual bool AllPeersHaveExpectedSnapObj(int objectNum) { return false; }
	virtual void RefreshSnapObj(int objectNum) {}
	virtual void MarkSnapObjDeleted(int objectNum) {}
	virtual void AddSnapObjTemplate(int objectNum, kuBitMsg& msg) {}
};

// Lobby types a local user may be joining.
const int NUM_JOINING_LOBBY_TYPES = 3;

// A person playing at this machine: registered for an input device under a
// gamer tag, with a handle and a profile. Main thread.
class kuLocalUser {
public:
	virtual ~kuLocalUser() {}
	virtual void PumpPlatform() {}
	virtual bool IsPersistent() const { return IsProfileReady(); }
	virtual bool IsProfileReady() const { return true; }
	virtual bool IsOnline() const { return true; }
	// Bits 1 and 4 while persistent and online.
	virtual int GetOnlineCaps() const { return IsPersistent() && IsOnline() ? 5 : 0; }
	virtual bool HasOwnerChanged() const { return false; }
	// -1 when the user has no input device.
	virtual int GetInputDevice() const = 0;
	// The name the user plays under; save commands are bound to its hash.
	virtual const char* GetGamerTag() const { return ""; }
	virtual bool IsInParty() const { return false; }
	virtual int GetPartyCount() const { return 0; }
	// True while saveGame_enable is on.
	virtual bool IsStorageDeviceAvailable() const;
	virtual void ResetStorageDevice() {}
	// The user's profile, made when first asked for; null only for a user without a device slot.
	virtual kuPlayerProfile* GetProfile() { return nullptr; }
	virtual void SaveProfileSettings() {}
	virtual void LoadProfileSettings() {}
	// The profile's statistics; nothing (0) without a profile.
	void SetStatInt(int stat, int value);
	void SetStatFloat(int stat, float value);
	int GetStatInt(int stat);
	float GetStatFloat(int stat);

	localUserHandle_t GetLocalUserHandle() const { return localUserHandle; }

	localUserHandle_t localUserHandle = 0;
	bool joiningLobby[NUM_JOINING_LOBBY_TYPES] = {};
	// The profile has loaded; its achievement bits still wait to be synchronised.
	bool syncAchievementsPending = false;
};

class kuSignInManagerBase {
public:
	virtual ~kuSignInManagerBase() {}
	virtual int GetNumLocalUsers() const = 0;
	// Null when there is no user of that index.
	virtual kuLocalUser* GetLocalUserByIndex(int index) = 0;
	// The user of that input device; null when none.
	virtual kuLocalUser* GetLocalUserByInputDevice(int inputDevice) {
		for (int i = 0; i < GetNumLocalUsers(); i++) {
			kuLocalUser* user = GetLocalUserByIndex(i);
			if (user != nullptr && user->GetInputDevice() == inputDevice) {
				return user;
			}
		}
		return nullptr;
	}
	// Signs in a user for the input device unless one already uses it.
	virtual void RegisterLocalUser(int inputDevice) = 0;
	// Signs the user out; an index out of range is ignored.
	virtual void RemoveLocalUserByIndex(int index) {}
	// Signs every user out.
	virtual void RemoveAllLocalUsers() {
		for (int before = GetNumLocalUsers(); before > 0 && GetNumLocalUsers() == before; before--) {
			RemoveLocalUserByIndex(0);
		}
	}
	// How many local users the game wants; Pump signs in the first device while fewer are signed in.
	virtual void SetDesiredLocalUsers(int minUsers, int maxUsers) {
		minDesiredLocalUsers = minUsers;
		maxDesiredLocalUsers = maxUsers;
	}
	// Runs the users' profile work (main thread).
	virtual void Pump() {}
	// Menu input is offered here first; never consumed on this platform.
	virtual bool ProcessInputEvent(const struct sysEvent_t* event) { return false; }
	// A user being signed in through a system dialog; there is none on this platform, so users are
	// registered at once and none is ever being registered.
	virtual kuLocalUser* GetRegisteringUser() const { return nullptr; }
	virtual kuLocalUser* GetRegisteringUserByInputDevice(int inputDevice) { return nullptr; }
	virtual void SignIn() {}
	virtual bool IsDeviceBeingRegistered(int inputDevice) const { return false; }
	virtual bool IsAnyDeviceBeingRegistered() const { return false; }
	// Debugging output of the local users; this platform has none to give.
	virtual void DebugOutputLocalUserInfo() {}

	// The first user with that handle; null when none.
	kuLocalUser* GetLocalUserByHandle(localUserHandle_t handle);
	// False when no user has the handle.
	bool RemoveLocalUserByHandle(localUserHandle_t handle);
	// Signs out, last first, every user whose profile is not ready (and, with onlineCheck, who is not
	// online with bit 4 of its caps); only while si_splitscreen is off and com_requireNonProductionSignIn on.
	void ValidateLocalUsers(bool onlineCheck);
	bool RequirePersistentMaster() const;
	// The profile of input device 0, made on first use.
	kuPlayerProfile* GetDefaultProfile();
	// The XOR of the four little-endian words of the MD5 of the name and the clock ticks.
	static localUserHandle_t GetUniqueLocalUserHandle(const char* name);

protected:
	int minDesiredLocalUsers = 0;
	int maxDesiredLocalUsers = 0;
	kuPlayerProfile* defaultProfile = nullptr;
};

// Error bits of a save-game command; 0 is success.
enum saveGameError_t {
	SAVEGAME_E_NONE = 0,
	SAVEGAME_E_CANCELLED = 1 << 0,
	SAVEGAME_E_INSUFFICIENT_ROOM = 1 << 1,
	SAVEGAME_E_CORRUPTED = 1 << 2,
	SAVEGAME_E_UNABLE_TO_SELECT_STORAGE_DEVICE = 1 << 3,
	SAVEGAME_E_UNKNOWN = 1 << 4,
	SAVEGAME_E_INVALID_FILENAME = 1 << 5,
	SAVEGAME_E_PLATFORM_ERROR = 1 << 6,
	SAVEGAME_E_FOLDER_NOT_FOUND = 1 << 7,
	SAVEGAME_E_FILE_NOT_FOUND = 1 << 8,
	SAVEGAME_E_DLC_NOT_FOUND = 1 << 9,
	SAVEGAME_E_INVALID_USER = 1 << 10,
	SAVEGAME_E_PROFILE_TOO_BIG = 1 << 11,
	SAVEGAME_E_DISC_SWAP = 1 << 12,
	SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION = 1 << 13,
	SAVEGAME_E_BITS_USED = 15  // bits with a name entry (bit 14's is empty)
};

// Commands of a save-game command record; the worker runs the first set bit in its own order.
enum saveGameMode_t {
	SAVEGAME_MODE_LOAD = 1 << 0,
	SAVEGAME_MODE_SAVE = 1 << 1,
	SAVEGAME_MODE_DELETE_FOLDER = 1 << 2,
	SAVEGAME_MODE_DELETE_ALL_FOLDERS = 1 << 3,
	SAVEGAME_MODE_ENUMERATE = 1 << 4,
	SAVEGAME_MODE_ENUMERATE_FILES = 1 << 6,
	SAVEGAME_MODE_DELETE_FILES = 1 << 7,  // with SAVEGAME_MODE_SAVE: empty the folder first
	SAVEGAME_MODE_READ_DETAILS = 1 << 8   // listings read each details file
};

const int MAX_SAVEGAMES = 16;
// The newest "saveVersion" a load accepts; a newer save is SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION.
const int SAVEGAME_NEWEST_VERSION = 1400;

/*
===============================================================================
    kuSaveLoadParms

    One storage command: what it names and what it found. The main thread fills
    it, the "Savegame" thread runs it and raises callbackSignal, and only then
    does the main thread read the results again. cancelled and errorCode are
    the two fields both threads touch while the command runs, so they are
    atomic; the owner's state the worker needs is copied in (owner*) on the
    main thread when the command is handed over.
===============================================================================
*/
class kuSaveLoadParms {
public:
	kuSaveLoadParms();
	// Deletes the files of type SAVEGAMEFILE_AUTO_DELETE.
	~kuSaveLoadParms();
	kuSaveLoadParms(const kuSaveLoadParms&) = delete;
	kuSaveLoadParms& operator=(const kuSaveLoadParms&) = delete;

	// Back to an empty command; cancelled, userId and handle are kept.
	void Init();
	// Init, then binds the command to the local user of that input device (-1: the first local user).
	void SetDefaults(int inputDevice = -1);

	kuStrStatic<MAX_SAVEGAME_FOLDER + 1> directory;  // under "savegame", package prefix included
	kuStrStatic<9> pattern;                          // file-name prefix of file listings and deletions
	kuStrStatic<9> postPattern;                      // file-name suffix of file listings and deletions
	int mode = 0;                                    // saveGameMode_t bits
	kuSaveGameDetails description;
	kuList<kuFile_SaveGame*, TAG_SAVEGAMES> files;  // not owned, unless SAVEGAMEFILE_AUTO_DELETE
	kuStaticList<kuSaveGameDetails, MAX_SAVEGAMES> detailList;
	std::atomic<int> errorCode{SAVEGAME_E_NONE};  // saveGameError_t bits
	int64_t requiredSpaceInBytes = 0;
	kuSysSignal callbackSignal;  // auto reset: started, and again when the worker is done
	std::atomic<bool> cancelled{false};
	int userId = 0;  // gamer-tag hash of the owner
	int inputDevice = -1;
	int handle = 0;

	// The owner as the main thread saw it at hand-over: found with an unchanged gamer tag, and whether
	// its storage was available.
	bool ownerFound = false;
	bool ownerStorageAvailable = true;
};

// The memory files of one save, in the order they are handed over; the caller owns them.
typedef std::vector<kuFile_SaveGame*> saveFileEntryList_t;

// The saved games of this machine, each a folder under "savegame/" in the save path. Storage commands
// run as processors, one at a time on the "Savegame" thread, and complete through their callbacks in
// Pump. Main thread only.
class kuSaveGameManager {
public:
	virtual ~kuSaveGameManager() {}
	// Queues the processor and returns its handle. A processor already running or waiting keeps its
	// handle. 0 when the queue is full: the processor then stops working with SAVEGAME_E_UNKNOWN and
	// without its callbacks, and the caller reports it.
	virtual int ExecuteProcessor(kuSaveGameProcessor* processor) = 0;
	// As ExecuteProcessor, then pumps until the processor has completed and its callbacks ran.
	virtual int ExecuteProcessorAndWait(kuSaveGameProcessor* processor) = 0;
	// A running processor.
	virtual bool IsWorking() const = 0;
	// Processors completed so far; a handle not above it has completed.
	virtual int GetLastExecutedProcessorHandle() const = 0;
	virtual void CancelWithHandle(int handle) = 0;
	// Shut-down's first step: cancels the running command and waits for the worker.
	virtual void CancelToTerminate() = 0;
	// Ends the "Savegame" worker and waits for its end, so that no thread outlives the engine's
	// shut-down; a later command starts it again.
	virtual void EndWorker() = 0;
	// Once a frame, last; never waits on the disk.
	virtual void Pump() = 0;
	// The saves found by the last enumeration; a failed load marks its save damaged here.
	virtual std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() = 0;
	// The retry dialog for a save that did not fit; folder is not used.
	virtual void ShowRetySaveDialog(const char* folder, int64_t bytes) = 0;
};

// Public session states of GetState.
enum sessionState_t {
	SESSION_PRESS_START = 0,
	SESSION_IDLE = 1,
	SESSION_SEARCHING = 2,
	SESSION_CONNECTING = 3,
	SESSION_PARTY_LOBBY = 4,
	SESSION_GAME_LOBBY = 5,
	SESSION_LOADING = 6,
	SESSION_INGAME = 7,
	SESSION_BUSY = 8
};

class kuSession {
public:
	virtual ~kuSession() {}

	// Start and stop, and the per-frame work; nothing to do without networking.
	virtual void Initialize() {}
	virtual void Shutdown() {}
	virtual void InitializeSoundRelatedSystems() {}
	virtual void ShutdownSoundRelatedSystems() {}
	virtual void Pump() {}
	virtual void ProcessSnapAckQueue() {}
	// Leaves any match and lobby for the title screen.
	virtual void QuitMatchToTitle() {}
	// Backs out of the current step (a kicked user leaves the lobby this way).
	virtual void Cancel() {}
	// Option bits: a party host leaving the game lobby takes its party along.
	enum sessionOption_t { OPTION_LEAVE_WITH_PARTY = 1 };
	virtual void SetSessionOption(int option) {}
	virtual void ClearSessionOption(int option) {}
	// The internal state's name.
	virtual const char* GetStateString() const { return ""; }
	// The public state Cancel returns to.
	virtual sessionState_t GetBackState() { return SESSION_IDLE; }
	// The simulated upstream limit's statistics (net_forceUpstream); 0 without a port.
	virtual float GetUpstreamDropRate() const { return 0.0f; }
	virtual float GetUpstreamQueueRate() const { return 0.0f; }
	virtual int GetQueuedBytes() const { return 0; }
	// Closes the port and drops the queued datagrams.
	virtual void FinishDisconnect() {}
	// True when the session took a platform event.
	virtual bool ProcessInputEvent(const struct sysEvent_t* event) { return false; }

	virtual sessionState_t GetState() const = 0;
	virtual bool IsSystemUIShowing() const = 0;
	virtual void UpdateSignInManager() = 0;
	virtual void MoveToPressStart() = 0;
	virtual kuSignInManagerBase& GetSignInManager() = 0;
	// The profile of the master local user (else the default one); null without either.
	virtual kuPlayerProfile* GetProfileFromMasterLocalUser() { return nullptr; }
	// The name of the local user at that index; empty when there is none.
	virtual const char* GetLocalUserName(int index) {
		kuLocalUser* user = GetSignInManager().GetLocalUserByIndex(index);
		return user != nullptr ? user->GetGamerTag() : "";
	}
	virtual kuLobbyBase* GetGameLobbyBase() = 0;
	// Ends the current match (back to the lobby, or with false to idle).
	virtual void EndMatch(bool premature = false) = 0;
	// Leaves the current match.
	virtual void QuitMatch() = 0;

	// Matches: the party lobby, then the game lobby, then loading with a new loading identifier.
	virtual void CreatePartyLobby(const kuMatchParameters& parms) {}
	virtual void CreateMatch(const kuMatchParameters& parms) {}
	virtual void CreateGameStateLobby(const kuMatchParameters& parms) {}
	// Looks for a game lobby to join; hosts one when none is found.
	virtual void FindOrCreateMatch(const kuMatchParameters& parms) {}
	// A host's new parameters for its game lobby or its party.
	virtual void UpdateMatchParms(const kuMatchParameters& parms) {}
	virtual void UpdatePartyParms(const kuMatchParameters& parms) {}
	// Host: tells the peers the match is over.
	virtual void MatchFinished() {}
	virtual void StartMatch() {}
	virtual int GetLoadingID() { return 0; }
	// This machine finished loading the match's map.
	virtual void LoadingFinished() {}

	// The lobby whose match state this machine follows; null when there is none.
	virtual kuLobbyBase* GetActingGameStateLobbyBase() { return GetGameLobbyBase(); }
	virtual kuLobbyBase* GetPartyLobbyBase() { return nullptr; }
	virtual kuLobbyBase* GetActivePlatformLobbyBase() { return GetActingGameStateLobbyBase(); }

	// Values the title may set from its storage; the default without it.
	virtual int GetTitleStorageInt(const char* name, int defaultInt) const { return defaultInt; }
	virtual bool GetTitleStorageBool(const char* name, bool defaultBool) const { return defaultBool; }

	// Voice chat between team mates; called after every team change.
	virtual void SetVoiceGroupsToTeams() {}
	// A lobby user's voice state (4: not talking), and the lobby icon the menus show for a state (0: none).
	virtual int GetLobbyUserVoiceState(const lobbyUserID_t& id) { return 4; }
	virtual int GetDisplayStateFromVoiceState(int voiceState) const { return 0; }
	// The master local user mutes or unmutes another user of the active lobby.
	virtual void ToggleLobbyUserVoiceMute(const lobbyUserID_t& id) {}
	// Session-user index per input device (-1: none); the number of routed local users.
	virtual int GetInputRouting(int inputRouting[4]) {
		inputRouting[0] = 0;
		inputRouting[1] = inputRouting[2] = inputRouting[3] = -1;
		return 1;
	}
	// Disconnects a peer from the game lobby (0), the party lobby (1) or both (any other value).
	virtual void DropClient(int peer, int session) {}
	virtual float GetTitleStorageFloat(const char* name, float defaultFloat) const { return defaultFloat; }

	// Host migration: with reading false, msg writes the game's data for a re-created match; with reading
	// true, msg reads it back in the re-created one. False when no buffer is handed out.
	virtual bool GetMigrationGameData(kuBitMsg& msg, bool reading) { return false; }
	virtual bool GetMigrationGameDataUser(lobbyUserID_t lobbyUserID, kuBitMsg& msg, bool reading) { return false; }

	// Traffic: the user-command message to the host; a snapshot to every active peer.
	virtual void SendUsercmds(kuBitMsg& msg) {}
	virtual void SendSnapshot(kuSnapShot& ss) {}

	// Leaderboards: one column value per column of the board; there is no service on this platform.
	virtual void LeaderboardUpload(lobbyUserID_t lobbyUserID, const leaderboardDefinition_t* leaderboard,
	                               const column_t* stats, const kuFile_Memory* attachment = nullptr) {}
	virtual void LeaderboardDownload(int sessionUserIndex, const leaderboardDefinition_t* leaderboard, int startingRank,
	                                 int numRows, const kuLeaderboardCallback& callback) {}
	// Sends the queued leaderboard uploads; nothing to send on this platform.
	virtual void LeaderboardFlush() {}
	// The platform's relative scores; nothing on this platform.
	virtual void SetLobbyUserRelativeScore(lobbyUserID_t lobbyUserID, int relativeScoreInt, int relativeScoreFrac) {}

	// Saved games. folder is the save's name without its package prefix; the outcome reaches the engine
	// core's completion hooks, also when a request could not start. Each returns the request's handle, 0
	// when it could not start; the waiting forms also return 0 when the request failed.
	// Stores the files and a "game.details" made of the details.
	virtual int SaveGameSync(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details) {
		return 0;
	}
	virtual int SaveGameAsync(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details) {
		return 0;
	}
	// Reads the files and "game.details" back; the engine core hears OnLoadCompleted and, when the files
	// were read, OnLoadFilesCompleted.
	virtual int LoadGameSync(const char* folder, saveFileEntryList_t& files) { return 0; }
	// Lists the saves (newest first, at most MAX_SAVEGAMES) into GetEnumeratedSavegames.
	virtual int EnumerateSaveGamesSync() { return 0; }
	virtual int EnumerateSaveGamesAsync() { return 0; }
	virtual int DeleteSaveGameSync(const char* folder) { return 0; }
	virtual int DeleteSaveGameAsync(const char* folder) { return 0; }
	// True for 0 and for every handle whose request has completed.
	virtual bool IsSaveGameCompletedFromHandle(int handle) const { return true; }
	virtual void CancelSaveGameWithHandle(int handle) {}
	virtual bool IsEnumerating() const { return false; }
	virtual int GetEnumerationHandle() const { return 0; }
	// The saves the last listing found, kept up to date by saves and deletions.
	virtual const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const;
	virtual void SetCurrentSaveSlot(const char* slotName) {}
	virtual const char* GetCurrentSaveSlot() const { return ""; }
	virtual bool LoadGameCheckDiscNumber(kuSaveLoadParms& parms) { return parms.errorCode == SAVEGAME_E_NONE; }
	virtual kuSaveGameManager* GetSaveGameManager() { return nullptr; }
	// Null when there is none.
	virtual class kuAchievementSystem* GetAchievementSystem() { return nullptr; }
	// Sign-in events of the session's own sign-in manager: after a user is added, before one is removed.
	virtual void OnLocalUserSignin(kuLocalUser* user) {}
	virtual void OnLocalUserSignout(kuLocalUser* user) {}
	virtual void OnMasterLocalUserSignin() {}
	virtual void OnMasterLocalUserSignout() {}
	// A local user's profile finished loading, well or not.
	virtual void OnLocalUserProfileLoaded(kuLocalUser* user) {}

	// ---- migration and traffic
	// A migrated match with statistics waits to be started again.
	virtual bool ShouldRelaunchMigrationGame() const { return false; }
	virtual bool IsPlatformPartyInLobby() { return false; }
	// Bytes a second arriving from the active lobby's established peers; 0 without an active lobby.
	virtual float GetIncomingByteRate() { return 0.0f; }

	// ---- content packages and the marketplace: nothing is installed or sold on this platform
	virtual int GetNumContentPackages() const { return 0; }
	// 0 and null for every entry.
	virtual int GetContentPackageID(int contentIndex) const { return 0; }
	virtual const char* GetContentPackagePath(int contentIndex) const { return nullptr; }
	// -1: no package has the identifier.
	virtual int GetContentPackageIndexForID(int contentID) const { return -1; }
	virtual void SetSystemMarketplaceHasNewContent(bool hasNewContent) {}
	virtual bool GetSystemMarketplaceHasNewContent() const { return false; }

	// ---- server lists: the query is broadcast, but no answer is kept on this platform
	virtual void ListServers(const kuCallback& callback) {}
	virtual int NumServers() const { return 0; }
	virtual const serverInfo_t* ServerInfo(int index) const { return nullptr; }
	// The names of a listed server's players; null.
	virtual const kuList<kuStr>* ServerPlayerList(int index) { return nullptr; }

	// ---- invites and disc swaps: never pending on this platform
	virtual bool HasPendingBootableInvite() { return false; }
	virtual const kuMatchParameters* GetDiscSwapMPInviteParms() { return nullptr; }
	virtual bool IsDiscSwapMPInviteRequested() const { return false; }
	virtual void HandleExitspawnInvite(const lobbyConnectInfo_t& connectInfo) {}

	// ---- platform operations without a service here: no effect
	virtual void InviteFriends() {}
	virtual void InviteParty() {}
	virtual void ShowPartySessions() {}
	virtual void CancelListServers() {}
	virtual void ShowSystemMarketplaceUI() const {}
	virtual void EnumerateDownloadableContent() {}
	virtual void ClearBootableInvite() {}
	virtual void ClearPendingInvite() {}
	virtual void ConnectToServer(int serverIndex) {}
	virtual void ShowServerProfilecardUI(int serverIndex) {}
	virtual void SetDiscSwapMPInvite(void* parm) {}
	virtual void JoinAfterSwap(void* joinID) {}
	virtual void HandleBootableInvite(int64_t lobbyId = 0) {}
	virtual void LeaderboardDownloadAttachment(int sessionUserIndex, const leaderboardDefinition_t* leaderboard,
	                                           int64_t attachmentID) {}
	virtual void ShowLobbyUserProfilecardUI(lobbyUserID_t lobbyUserID) {}
	virtual void ShowOnlineSignin() {}
	virtual void UpdateRichPresence() {}
	virtual void CheckVoicePrivileges() {}
};

extern kuSession* session;

#endif
