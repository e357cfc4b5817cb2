#ifndef SYS_SESSION_H
#define SYS_SESSION_H

// The session: match parameters, lobbies, the session state and the local
// users, reached through `session`. Least form: no networking; one game lobby
// that this machine hosts and a sign-in manager of local users. Main thread only.

#include <cstdint>

#include "kulib/Dict.h"
#include "kulib/Str.h"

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
	uint8_t numSlots = 8;
	int8_t gameMode = -1;  // -1: none
	int8_t gameMap = -1;   // -1: none
	int8_t reserved1 = -1;
	int8_t reserved2 = -1;
	uint8_t matchFlags = 0;
	kuStr mapName;
	kuDict serverInfo;
};

class kuLobbyBase {
public:
	virtual ~kuLobbyBase() {}
	virtual bool IsHost() const = 0;
	virtual const kuMatchParameters& GetMatchParms() const = 0;
};

// A signed-in user of this machine.
class kuLocalUser {
public:
	virtual ~kuLocalUser() {}
	// -1 when the user has no input device.
	virtual int GetInputDevice() const = 0;
};

class kuSignInManagerBase {
public:
	virtual ~kuSignInManagerBase() {}
	virtual int GetNumLocalUsers() const = 0;
	// Null when there is no user of that index.
	virtual kuLocalUser* GetLocalUserByIndex(int index) = 0;
	// Signs in a user for the input device unless one already uses it.
	virtual void RegisterLocalUser(int inputDevice) = 0;
	// Signs every user out.
	virtual void RemoveAllLocalUsers() = 0;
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
	// True when the session took a platform event.
	virtual bool ProcessInputEvent(const struct sysEvent_t* event) { return false; }

	virtual sessionState_t GetState() const = 0;
	virtual bool IsSystemUIShowing() const = 0;
	virtual void UpdateSignInManager() = 0;
	virtual void MoveToPressStart() = 0;
	virtual kuSignInManagerBase& GetSignInManager() = 0;
	virtual kuLobbyBase* GetGameLobbyBase() = 0;
	// Ends the current match (back to the lobby, or with false to idle).
	virtual void EndMatch(bool premature = false) = 0;
	// Leaves the current match.
	virtual void QuitMatch() = 0;
};

extern kuSession* session;

#endif
