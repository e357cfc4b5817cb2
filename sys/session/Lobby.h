#ifndef SYS_SESSION_LOBBY_H
#define SYS_SESSION_LOBBY_H

// One lobby of the session (party, game or game state): its state, its up to
// eight peer slots with their connection states and packet (and, on the acting
// game-state lobby, snapshot) processors, the 16-bit session identifiers that
// tie datagrams to a connection, its match parameters and users, its backend,
// the connection handshake, the lobby's packets and reliable messages, pings,
// heartbeats and the bandwidth test. Every datagram is outside input: each is
// checked against its sender's slot, state and role before it acts, and one
// that fails is printed, counted in droppedMessages and changes nothing. Main
// thread; the clock is a seam a test can advance.

#include <cstdint>
#include <functional>
#include <memory>

#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "sys/LobbyBackend.h"
#include "sys/Session.h"
#include "sys/session/LobbyUser.h"
#include "sys/session/PacketProcessor.h"
#include "sys/session/SessionCallbacks.h"
#include "sys/session/SessionPort.h"
#include "sys/session/SnapshotProcessor.h"
#include "sys/session/VoiceChatMgr.h"

class kuDebugGraph;

class kuLobby : public kuLobbyBase {
public:
	static const int MAX_PEERS = 8;
	static const int MAX_USERS = 8;

	enum reliableType_t {
		RELIABLE_HELLO = 0,
		RELIABLE_USER_CONNECTED = 1,
		RELIABLE_USER_DISCONNECTED = 2,
		RELIABLE_START_LOADING = 3,
		RELIABLE_LOADING_DONE = 4,
		RELIABLE_IN_GAME = 5,
		RELIABLE_SNAPSHOT_ACK = 6,
		RELIABLE_RESERVED_7 = 7,
		RELIABLE_CONNECT_AND_MOVE_TO_LOBBY = 8,
		RELIABLE_PARTY_CONNECT_OK = 9,
		RELIABLE_PARTY_LEAVE_GAME_LOBBY = 10,
		RELIABLE_HOST_MATCH_PARMS = 11,
		RELIABLE_UPDATE_MATCH_PARMS = 12,
		RELIABLE_USER_CONNECT_REQUEST = 13,
		RELIABLE_PARTY_USER_CONNECT_DENIED = 14,
		RELIABLE_SESSION_USER_DISCONNECT_REQUEST = 15,
		RELIABLE_KICK_PLAYER = 16,
		RELIABLE_MATCHFINISHED = 17,
		RELIABLE_ENDMATCH = 18,
		RELIABLE_ENDMATCH_PREMATURE = 19,
		RELIABLE_SESSION_USER_MODIFIED = 20,
		RELIABLE_UPDATE_SESSION_USER = 21,
		RELIABLE_HEADSET_STATE = 22,
		RELIABLE_RESERVED_23 = 23,
		RELIABLE_PING = 24,
		RELIABLE_PING_VALUES = 25,
		RELIABLE_BANDWIDTH_RESULTS = 26,
		RELIABLE_ARBITRATE = 27,
		RELIABLE_ARBITRATE_OK = 28,
		RELIABLE_POST_STATS = 29,
		RELIABLE_MIGRATION_GAME_DATA = 30,
		RELIABLE_START_MATCH_GAME_LOBBY_HOST = 31,
		RELIABLE_DUMMY = 32,
		RELIABLE_PLAYER_TO_PLAYER_BEGIN = 33,
		RELIABLE_GAME_DATA = 34
	};
	enum reliablePlayerToPlayer_t { RELIABLE_PLAYER_TO_PLAYER_VOICE_EVENT = 0, NUM_RELIABLE_PLAYER_TO_PLAYER };
	static bool IsReliablePlayerToPlayerType(int type) { return type == RELIABLE_PLAYER_TO_PLAYER_BEGIN; }

	// Connectionless packet types.
	enum oobType_t {
		OOB_HELLO = 0,
		OOB_GOODBYE = 1,
		OOB_GOODBYE_PARTY = 2,
		OOB_GOODBYE_FULL = 3,
		OOB_RESOURCE_LIST = 4,
		OOB_VOICE_AUDIO = 5,
		OOB_MATCH_QUERY = 6,
		OOB_MATCH_QUERY_ACK = 7,
		OOB_SYSTEMLINK_QUERY = 8,
		OOB_MIGRATE_INVITE = 9,
		OOB_BANDWIDTH_TEST = 10
	};

	// Host migration: who picks, who becomes host, and the machines the new host invites.
	enum migrationState_t { MIGRATE_NONE, MIGRATE_PICKING_HOST, MIGRATE_BECOMING_HOST };
	struct migrationInvite_t {
		lobbyAddress_t address;
		int pingMs = 0;
		lobbyUserID_t lobbyUserID;
		int lastInviteTime = 0;  // 0: none sent yet
		int migrationGameDataIndex = -1;
	};
	static const int MIGRATION_GAME_DATA_BYTES = 32;
	static const int MIGRATION_GAME_DATA_USER_BYTES = 64;

	// A player-to-player message's sender and receiver as user indices of this lobby.
	struct reliablePlayerToPlayerHeader_t {
		int fromSessionUserIndex = -1;
		int toSessionUserIndex = -1;
		bool Write(kuLobby* lobby, kuBitMsg& msg);
		bool Read(kuLobby* lobby, kuBitMsg& msg);
	};

	static const int CONNECT_REQUEST_BYTES = 1190;
	static const int HELLO_ANSWER_BYTES = 1192;
	static const int MAX_BANDWIDTH_TEST_BYTES = 1179;
	// A refused machine gets at most one goodbye per address in this many ms.
	static const int GOODBYE_INTERVAL_MS = 1000;

	enum lobbyType_t { TYPE_PARTY = 0, TYPE_GAME = 1, TYPE_GAME_STATE = 2, TYPE_INVALID = 255 };
	enum lobbyState_t {
		STATE_IDLE,
		STATE_CREATE_LOBBY_BACKEND,
		STATE_SEARCHING,
		STATE_OBTAINING_ADDRESS,
		STATE_CONNECT_HELLO_WAIT,
		STATE_FINALIZE_CONNECT,
		STATE_FAILED,
		NUM_STATES
	};
	enum connectionState_t { CONNECTION_FREE = 0, CONNECTION_CONNECTING = 1, CONNECTION_ESTABLISHED = 2 };

	static const char* const stateToString[NUM_STATES];

	struct peer_t {
		connectionState_t GetConnectionState() const { return connectionState; }
		// Back to a fresh slot's times and counters; the address, identifier and processors stay.
		void ResetConnectState();

		connectionState_t connectionState = CONNECTION_FREE;
		bool loaded = false;
		bool inGame = false;
		int lastSendTime = 0;
		int lastInBandSendTime = 0;
		int lastFragmentSendTime = 0;
		int pauseSnapshots = 0;
		lobbyAddress_t address;
		std::unique_ptr<kuPacketProcessor> packetProc;
		std::unique_ptr<kuSnapshotProcessor> snapProc;
		int lastHeartBeat = 0;
		int nextPing = 0;
		int lastPingRtt = 0;
		int throttledSnapRate = 0;
		// The snapshot metrics display's graphs, made on first use; the console owns them.
		int numDebugGraphs = 0;
		kuDebugGraph* debugGraphs[3] = {};
		int lastSnapAck = 0;
		float reportedRecvBps = -1.0f;
		int bwTestFirstSendTime = 0;
		int bwTestLastSendTime = 0;
		int bwTestBytesSent = 0;
		int bwTestPacketsSent = 0;
		bool bwTestResultsReceived = false;
		bool bwTestSentAll = false;
		uint16_t sessionID = 0;

		// Snapshot sending and throttling (host side, except lastSnapAck's use on a peer).
		static const int SENT_BPS_HISTORY = 32;
		int lastSnapTime = 0;
		float snapHz = 0.0f;
		bool needToSubmitPendingSnap = false;
		int lastSnapJobTime = 0;
		int numSnapsSent = 0;
		float sentBpsHistory[SENT_BPS_HISTORY] = {};
		float maxSnapBps = -1.0f;
		float throttleCounter = 0.0f;
		int lastThrottleCheckTime = 0;
		int pingThrottleUntil = 0;
		int recoveryPing = 0;
		int failedPingRecoveries = 0;
		// 0 until recorded: the first round trip measured, and the round trip when a ping throttle ends.
		int referencePing = 0;
	};

	kuLobby();

	~kuLobby();

	void Initialize(lobbyType_t type, kuSessionCallbacks* sessionCB = nullptr);
	// Begin hosting, a game search, or re-creating the hosted lobby (migration).
	void StartHosting(const kuMatchParameters& parms);
	void StartFinding(const kuMatchParameters& parms);
	void StartCreating();
	// Once a frame: heartbeats, migration, local users, then the state's handler.
	void Pump();
	kuLobbyBackend* GetLobbyBackend() const { return lobbyBackend; }
	kuSessionCallbacks* GetSessionCB() const { return sessionCB; }

	// ---- joining and admission
	void ConnectTo(const lobbyConnectInfo_t& connectInfo, bool fromInvite);
	bool ConnectToNextSearchResult();
	void SendConnectionRequest();
	// Host: a connection request from `from`; the new slot, or -1 when refused.
	int HandleInitialPeerConnection(kuBitMsg& msg, const lobbyAddress_t& from, int existingPeer);
	void HandleHelloAck(int peer, kuBitMsg& msg);
	// Both leave the message's read position where it was.
	bool VerifyNumConnectingUsers(kuBitMsg& msg) const;
	bool VerifyLobbyUserIDs(kuBitMsg& msg) const;
	bool CheckVersion(kuBitMsg& msg, lobbyAddress_t peerAddress) const;
	void HandleConnectionAttemptFailed();
	void HandleGoodbyeFromPeer(int peer, lobbyAddress_t& remoteAddress, int msgType);
	void SendConnectionLess(const lobbyAddress_t& remoteAddress, uint8_t type, const uint8_t* data = nullptr,
	                        int dataLen = 0);
	void InitStateLobbyHost();
	uint32_t GetPartyTokenAsHost();

	// ---- packets
	void HandlePacket(lobbyAddress_t& remoteAddress, kuBitMsg fragMsg, uint16_t sessionID);
	void PumpPackets();
	void ProcessOutgoingMsg(int peer, const void* data, int size, bool isOOB, int userData);
	bool SendAnotherFragment(int peer);
	bool CanSendMoreData(int peer);
	void ResendReliables(int peer);

	// ---- reliable messages
	void HandleReliableMsg(int peer, kuBitMsg& msg, const lobbyAddress_t* remoteAddress = nullptr);
	void HandleReliablePlayerToPlayerMsg(int peer, kuBitMsg& msg, int type);
	void SendReliable(int type, const kuBitMsg& msg, bool callReceiveReliable = true, uint8_t userMask = 0) override;
	void SendReliableToHost(int type, const kuBitMsg& msg) override;
	void SendReliableToLobbyUser(lobbyUserID_t lobbyUserID, int type, const kuBitMsg& msg) override;
	void SendMatchParmsToPeers();
	void SendPeerMembersToLobby(int peer, lobbyType_t destLobbyType, const lobbyConnectInfo_t& connectInfo,
	                            bool waitForPartyOk);
	void SendPeerMembersToLobby(int peer, lobbyType_t destLobbyType, bool waitForPartyOk);
	void SendMembersToLobby(lobbyType_t destLobbyType, const lobbyConnectInfo_t& connectInfo, bool waitForPartyOk);
	void SendMembersToLobby(kuLobby& destLobby, bool waitForPartyOk);
	void NotifyPartyOfLeavingGameLobby();
	int PeerIndexFromLobbyUser(const lobbyUserID_t& id) const override;

	// ---- pings, heartbeats and the bandwidth test
	void PumpPings();
	void PingPeers();
	void SendPingValues();
	void HandleReliablePing(int peer, kuBitMsg& msg);
	void HandlePingValues(kuBitMsg& msg);
	void CheckHeartBeats();
	bool IsLosingConnectionToHost() const;
	int GetTotalOutgoingRate() const;
	void BeginBandwidthTest();
	bool BandwidthTestStarted() const { return bwTestStartTime != 0; }
	void ServerUpdateBandwidthTest();
	void ClientUpdateBandwidthTest();
	void HandleBandwidhTestValue(int peer, kuBitMsg& msg);
	void ThrottlePeerSnapRate(int peer);

	// ---- host migration (LobbyMigration.cpp). When the host goes, the remaining machines elect one of
	// themselves; it re-creates the lobby and invites the others, who reconnect. Invites and migration
	// game data are outside input: an invite counts only from a machine of this lobby.
	bool IsMigrating() const { return migrationState != MIGRATE_NONE; }
	bool IsMigratedStatsGame() const;
	// A migrated statistics match whose game data came along into the re-created lobby; never while migrating.
	bool ShouldRelaunchMigrationGame() const { return !IsMigrating() && IsMigratedStatsGame() && migratedLobby; }
	// Whether the first candidate beats the second: the lower ping in a game lobby, then the lower handle
	// (unsigned), then the lower lobby type.
	bool IsBetterHost(int ping1, const lobbyUserID_t& id1, int ping2, const lobbyUserID_t& id2) const;
	// The host was lost: asks the session, which calls PickNewHostInternal when this lobby may migrate.
	virtual void PickNewHost(bool forceMe = false, bool inviteOldHost = false);
	void PickNewHostInternal(bool forceMe, bool inviteOldHost);
	// One invite per remote machine, from the users in session-index order.
	void BuildMigrationInviteList(bool inviteOldHost);
	int FindMigrationInviteIndex(const lobbyAddress_t& address) const;
	void BecomeHost();
	// Every pump: the picking time-out, then the new host's invites and its own time-out.
	void UpdateHostMigration();
	void EndMigration();
	// Back to no migration with all migration game data zeroed.
	void ResetAllMigrationState();
	// An OOB_MIGRATE_INVITE from `from`.
	void HandleMigrationInvite(const lobbyAddress_t& from, kuBitMsg& msg);
	// True when `from` is a machine of this lobby: a remote user's or an invited machine's address.
	bool IsMigrationPartner(const lobbyAddress_t& from) const;
	// The game's stored data: with reading false, msg writes into this lobby's buffer; with reading true,
	// msg reads it back, only in a migrated statistics game. False when no buffer is handed out.
	bool GetMigrationGameData(kuBitMsg& msg, bool reading);
	bool GetMigrationGameDataUser(const lobbyUserID_t& id, kuBitMsg& msg, bool reading);
	// Host, from the ping pump: the whole data set to one loaded peer a second, in turn.
	void SendMigrationGameData();
	// Peer: RELIABLE_MIGRATION_GAME_DATA; a message that ends early changes nothing.
	bool HandleMigrationGameData(kuBitMsg& msg);
	// A snapshot acknowledgement from the peer.
	virtual void ApplySnapshotDelta(int peer, int snapshotNumber);
	// Applies one at once; false for a peer not established or an acknowledgement its stream refuses.
	bool ApplySnapshotDeltaInternal(int peer, int snapshotNumber);
	// Acknowledgements held back, oldest first: applies the first that still applies and drops those before it.
	void ProcessSnapAckQueue();
	struct snapAck_t {
		int peer = -1;
		int snapshotNumber = -1;
	};
	static constexpr int MAX_SNAP_ACKS = 16;
	kuStaticList<snapAck_t, MAX_SNAP_ACKS> snapAckQueue;
	// ---- snapshot sending and throttling (host), acknowledgements (both)
	static const int SNAP_OBJECT_MEMORY = 131072;
	// Offers a new snapshot to one peer; the pump's UpdateSnaps submits and sends it.
	void SendSnapshotToPeer(kuSnapShot& snap, int peer);
	void UpdateSnaps();
	bool SendCompletedSnaps();
	void SendCompletedPendingSnap(int peer);
	bool SubmitPendingSnap(int peer);
	// The bandwidth check of the heartbeat pass: a peer that keeps reporting less than it is sent gets slower
	// snapshots.
	void CheckPeerThrottle(int peer);
	// A ping spike above the recorded reference holds the peer's deltas back for a few seconds.
	void DetectSaturation(int peer);
	void ThrottleSnapsForXSeconds(int peer, int seconds, bool recordPing);
	// The host measured a round trip: the first one since the peer was established (or the stats were reset)
	// becomes the reference a spike is measured against.
	void NoteMeasuredPing(int peer);
	void ResetBandwidthStats();
	bool SendResources(int peer) { return false; }
	bool AllPeersHaveBaseState() const;
	bool FirstSnapHasBeenSent(int peer) const;
	bool EnsureAllPeersHaveBaseState() override;
	bool AllPeersHaveStaleSnapObj(int objectNum) override;
	bool AllPeersHaveExpectedSnapObj(int objectNum) override;
	void RefreshSnapObj(int objectNum) override;
	void MarkSnapObjDeleted(int objectNum) override;
	void AddSnapObjTemplate(int objectNum, kuBitMsg& msg) override;
	// net_peer_throttle_mode through the title storage.
	static int ThrottleMode();
	// A throttled snapshot interval one engine snapshot interval slower, kept between one interval and the most a
	// peer may be slowed to.
	static int SlowerSnapRate(int throttled);
	// net_peer_throttle_maxSnapRate engine snapshot intervals, the slowest a peer is throttled to.
	static int MaxThrottledSnapRate();
	// The delta jobs' object memory and coder state, made on the first submission.
	struct snapMemory_t;
	struct snapMemoryFree_t {
		void operator()(snapMemory_t* memory) const;
	};
	std::unique_ptr<snapMemory_t, snapMemoryFree_t> snapMemory;

	// Frees every peer slot and clears the match state; the state goes back to STATE_IDLE.
	void Shutdown(bool retainMigrationState = false, bool skipGoodbye = false);
	void SetState(lobbyState_t newState);
	lobbyState_t GetState() const { return state; }
	lobbyType_t GetLobbyType() const { return lobbyType; }
	// "TYPE_PARTY", "TYPE_GAME", "TYPE_GAME_STATE"; "LOBBY_INVALID" for anything else.
	const char* GetLobbyName() const;
	// TYPE_GAME_STATE while net_useGameStateLobby is set, else TYPE_GAME.
	static lobbyType_t GetActingGameStateLobbyType();

	// Session identifiers: bits 0-1 the lobby type plus one, bits 2-15 a counter. 1 to 3 are connectionless.
	uint16_t EncodeSessionID(uint32_t counter) const;
	void DecodeSessionID(uint16_t sessionID, uint32_t& counter) const;
	uint16_t GenerateSessionID() const;
	uint16_t IncrementSessionID(uint16_t sessionID) const;
	static bool SessionIDCanBeUsedForInBand(uint16_t sessionID) { return sessionID > 3; }

	// Peer slots; a freed slot is reused first, and the list never holds more than MAX_PEERS.
	int FindPeer(const lobbyAddress_t& address, uint16_t sessionID, bool ignoreSessionCheck = false);
	int FindAnyPeer(const lobbyAddress_t& address) const;
	int FindFreePeer() const;
	// The slot of that peer, connecting; -1 with every slot in use.
	int AddPeer(const lobbyAddress_t& address, uint16_t sessionID);
	void SetPeerConnectionState(int peer, connectionState_t newState, bool skipGoodbye = false);
	// Host only: frees the slot (or every slot in use).
	void DisconnectPeerFromSession(int peer);
	void DisconnectAllPeers();
	int NumPeers() const { return peers.Num(); }
	const peer_t& GetPeer(int peer) const { return peers[peer]; }
	peer_t& GetPeer(int peer) { return peers[peer]; }

	bool IsHost() const override { return isHost; }
	bool IsPeer() const override;
	bool HasActivePeers() const override;
	int GetNumConnectedPeers() const;
	int GetNumConnectedPeersInGame() const;
	bool AllPeersInGame() const;
	bool IsPeerDisconnected(int peer) const;
	int GetPeerTimeSinceLastPacket(int peer) const override;
	int PeerIndexForHost() const override { return peerIndexForHost; }
	int PeerIndexOnHost() const override { return peerIndexOnHost; }
	const kuMatchParameters& GetMatchParms() const override { return matchParms; }

	// Host only: the new parameters replace the lobby's own.
	void UpdateMatchParms(const kuMatchParameters& parms);

	// Slots left: numSlots (at most MAX_USERS) less the connected users with
	// MATCH_JOIN_IN_PROGRESS, else less the lobby users; full at 0 or below.
	int NumFreeSlots() const;
	bool IsLobbyFull() const override { return NumFreeSlots() <= 0; }

	// Queues to an established slot; an overflowing queue drops the peer (host) or the lobby (peer).
	virtual void QueueReliableMessage(int peer, uint8_t type, const uint8_t* data, int size);

	// Users. Lookups with an invalid ID, an index out of range or an empty slot find nothing.
	int GetNumLobbyUsers() const override { return userList.Num(); }
	int GetLobbyUserIndexByID(const lobbyUserID_t& id, bool ignoreLobbyType = false) const;
	lobbyUser_t* GetLobbyUserByID(const lobbyUserID_t& id, bool ignoreLobbyType = false);
	int GetLobbyUserIndexFromLobbyUserID(const lobbyUserID_t& id) const override {
		return GetLobbyUserIndexByID(id, false);
	}
	lobbyUserID_t GetLobbyUserIdByOrdinal(int index) const override;
	lobbyUser_t* GetLobbyUser(int index) { return index >= 0 && index < userList.Num() ? userList[index] : nullptr; }
	const lobbyUser_t* GetLobbyUser(int index) const {
		return index >= 0 && index < userList.Num() ? userList[index] : nullptr;
	}
	bool IsSessionUserLocal(const lobbyUser_t* user) const;
	bool IsSessionUserIndexLocal(int index) const { return IsSessionUserLocal(GetLobbyUser(index)); }
	int PeerIndexForSessionUserIndex(int index) const;
	bool IsLobbyUserValid(const lobbyUserID_t& id) const override { return GetLobbyUserIndexByID(id) >= 0; }
	bool GetLobbyUserIsBot(const lobbyUserID_t& id) const;
	bool IsLobbyUserDisconnected(int index) const;
	bool IsLobbyUserConnected(int index) const override { return !IsLobbyUserDisconnected(index); }
	bool VerifyUser(const lobbyUser_t* user) const;
	bool ValidateConnectedUser(const lobbyUser_t* user) const;
	int GetNumConnectedUsers() const;
	float GetAverageSessionLevel() const;
	// Falls back to the name of a user who left, then " ".
	const char* GetLobbyUserName(const lobbyUserID_t& id) const override;
	int GetLobbyUserSkinIndex(const lobbyUserID_t& id) const;
	int GetLobbyUserTeam(const lobbyUserID_t& id) const;
	// 0 on the host for its own users, whose ping means nothing.
	int GetLobbyUserQoS(const lobbyUserID_t& id) const override;
	bool GetLobbyUserWeaponAutoSwitch(const lobbyUserID_t& id) const override;
	bool GetLobbyUserWeaponAutoReload(const lobbyUserID_t& id) const override;
	int GetLobbyUserLevel(const lobbyUserID_t& id) const;
	// The local user's profile, else the sign-in manager's default one (null without a manager).
	kuPlayerProfile* GetProfileFromLobbyUser(const lobbyUserID_t& id);
	int GetNumLobbyUsersOnTeam(int team) const;
	// Users present with a valid identity.
	int GetNumActiveLobbyUsers() const override;
	// The first user of that peer (-1: of the host); " " when none.
	const char* GetPeerName(int peer) const;
	// " " unless this lobby is the host or an established peer.
	const char* GetHostUserName() const;
	int NumDisconnectedUsers() const { return disconnectedUsers.Num(); }
	// Local users of this machine only: the lobby user of that handle, and back.
	int GetLobbyUserIndexByLocalUserHandle(localUserHandle_t handle) const;
	kuLocalUser* GetLocalUserFromLobbyUserIndex(int index);
	kuLocalUser* GetLocalUserFromLobbyUser(const lobbyUserID_t& id) override {
		return GetLocalUserFromLobbyUserIndex(GetLobbyUserIndexByID(id));
	}
	uint32_t GetLobbyUserPartyToken(const lobbyUserID_t& id) const override {
		const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
		return user != nullptr ? user->partyToken : 0;
	}
	lobbyUser_t* GetSessionUserFromLocalUser(const kuLocalUser* localUser);
	// The user's machine has loaded the match: a bot always, this machine by loadedForMatch, a peer by its flag.
	bool IsLobbyUserLoaded(const lobbyUserID_t& id) const override;
	// The user's peer has had a full snapshot applied.
	bool LobbyUserHasFirstFullSnap(const lobbyUserID_t& id) const;
	// No local level counts on this platform.
	float GetAverageLocalUserLevel(bool onlineOnly) const { return 1.0f; }

	// Pops a free record, copies the user in and appends it; "Out of session users" when none is left.
	lobbyUser_t* AllocUser(const lobbyUser_t& user);
	void FreeUser(lobbyUser_t* user);
	void FreeAllUsers();
	void SaveDisconnectedUser(const lobbyUser_t& user);
	void CompactDisconnectedUsers();

	// A record for a local user of this machine, not yet in the lobby.
	lobbyUser_t CreateLobbyUserFromLocalUser(kuLocalUser* localUser);
	// The lobby's users become the signed-in local users (with onlineOnly, those online).
	void InitSessionUsersFromLocalUsers(kuSignInManagerBase& signIn, bool onlineOnly);
	// Host: adds the user at once; peer: asks the host to.
	void RequestLocalUserJoin(kuLocalUser* localUser);
	// Spreads the local users' changed settings: the host to every peer, a peer to its host.
	void UpdateLocalSessionUsers(kuSignInManagerBase& signIn);
	// Host: tells the peer its user was refused, by the user's handle.
	void HandleUserConnectFailure(int peer, kuBitMsg& msg, uint8_t replyType);
	// A user list (8-bit count, then the records) from fromPeer (-1: this machine). A count of 0 or
	// above the free slots, a record that ends early or an ID already taken refuses the whole list
	// and changes nothing.
	bool AddUsersFromMsg(kuBitMsg& msg, int fromPeer);
	// Host only: the users from first to the end, announced as n new users.
	void SendNewUsersToPeers(int skipPeer, int first, int n);
	void RequestSessionUserDisconnect(int index);
	// A disconnect list; a cut list removes nothing.
	bool ProcessUserDisconnectMsg(kuBitMsg& msg);
	void RemoveSessionUsersByIDList(const kuList<lobbyUserID_t>& ids);
	void RemoveUsersWithDisconnectedPeers();
	void KickLobbyUser(const lobbyUserID_t& id) override;
	lobbyUserID_t AllocLobbyUserSlotForBot(const char* name);
	void RemoveBotFromLobbyUserList(const lobbyUserID_t& id);
	void EnableSnapshotsForLobbyUser(const lobbyUserID_t& id) override;
	void CreateUserUpdateMessage(int index, kuBitMsg& msg) const;
	// A user update; an index out of range or a cut update changes nothing.
	bool HandleUpdateSessionUser(kuBitMsg& msg);
	void UpdateSessionUserOnPeers(kuBitMsg& msg);
	void SetLobbyUserTeam(const lobbyUserID_t& id, int team) override;
	void SendPeersMicStatusToNewUsers(int newPeer);
	// Each pump: local users who signed in ask to join (with allowJoin), those gone ask to leave.
	void SyncLobbyUsersWithLocalUsers(bool allowJoin, bool onlineOnly);
	// A message from one user of this lobby to another, to the receiver's machine.
	void QueueReliablePlayerToPlayerMessage(int fromIndex, int toIndex, reliablePlayerToPlayer_t kind,
	                                        const uint8_t* data, int size);
	// Headset states; more entries than users or than the message holds refuses it whole.
	bool HandleHeadsetStateChange(int fromPeer, kuBitMsg& msg);

	// ---- network debug tables, drawn through the render system's 2D calls
	// The connection table, and the short one with the session's state.
	void DrawDebugNetworkHUD() override;
	void DrawDebugNetworkHUD2() override;
	// Per-peer snapshot metrics with three graphs each; not enabled hides the graphs.
	void DrawDebugNetworkHUD_ServerSnapshotMetrics(bool enabled) override;

	// Sys_Milliseconds unless a test sets its own.
	std::function<int()> clock;

	bool isHost = false;
	int peerIndexForHost = -1;
	int peerIndexOnHost = -1;
	int failedReason = 0;
	uint32_t partyToken = 0;
	bool loadedForMatch = false;
	bool arbitrationStarted = false;
	bool waitingForPartyOk = false;
	bool startLoading = false;
	bool arbitrationVerified = false;
	kuMatchParameters matchParms;

	lobbyAddress_t hostAddress;
	int helloWaitStartTime = 0;
	int lastConnectRequestTime = 0;
	int connectionAttempts = 0;
	bool fromInvite = false;
	kuList<lobbyConnectInfo_t> searchResults;

	int nextSendPingValuesTime = 0;
	int lastPingValuesTime = 0;
	int bwTestStartTime = 0;
	int bwTestWaitUntil = 0;
	bool bwTestFinished = false;
	int bwTestGoodPackets = 0;

	migrationState_t migrationState = MIGRATE_NONE;
	kuStaticList<migrationInvite_t, MAX_PEERS> migrationInvites;
	bool migratedLobby = false;
	bool joinedMigratedLobby = false;
	bool migrationWasInGame = false;
	bool hasMigrationGameData = false;
	int migrationStartTime = 0;
	int ourPingMs = 0;
	lobbyUserID_t ourUserID;
	int ourGameDataIndex = -1;
	uint8_t migrationGameData[MIGRATION_GAME_DATA_BYTES] = {};
	uint8_t migrationGameDataUser[MAX_USERS][MIGRATION_GAME_DATA_USER_BYTES] = {};
	int nextMigrationDataTime = 0;
	int nextMigrationDataPeer = 0;

	// Datagrams and messages refused by a check, and goodbyes sent (a test reads them).
	int droppedMessages = 0;
	int goodbyesSent = 0;
	// The snapshot being received from the host; null otherwise.
	kuSnapShot* receivingSnapshot = nullptr;

	// One goodbye of the kind the lobby's match calls for (full: OOB_GOODBYE_FULL); none with
	// net_skipGoodbye, nor a second one to the same address within GOODBYE_INTERVAL_MS.
	virtual void SendGoodbye(const lobbyAddress_t& to, bool wasFull = false);

protected:
	// A user joins or leaves the backend and the session's voice chat; bots never do.
	virtual void RegisterUser(lobbyUser_t* user);
	virtual void UnregisterUser(lobbyUser_t* user);
	// The voice chat's talker of that user in this lobby: its headset flag; the talker's index, -1 when unknown.
	virtual int SetTalkerHeadsetState(const lobbyUserID_t& id, bool headset);
	virtual bool GetTalkerHeadsetState(const lobbyUserID_t& id) const;
	kuVoiceChatMgr* GetVoiceChat() const { return sessionCB != nullptr ? sessionCB->GetVoiceChat() : nullptr; }
	// The session's party lobby, whose match decides whether a party token is carried; null when none.
	virtual kuLobby* GetPartyLobby() { return sessionCB != nullptr ? sessionCB->GetPartyLobby() : nullptr; }
	// The session's public state; idle without a session.
	sessionState_t SessionState() const { return sessionCB != nullptr ? sessionCB->GetState() : SESSION_IDLE; }

private:
	// Frees the slot's processors, sending a goodbye first when it was established.
	void FreePeer(int peer, bool skipGoodbye);
	// Prints the refusal, counts it; the caller then drops what it was handling.
	void Refuse(const char* fmt, ...) KU_PRINTF(2, 3);
	// The per-message checks: the lobby's type, an established sender, the host's slot.
	bool CheckLobbyType(const char* name, int peer, lobbyType_t expected, const char* expectedName);
	bool CheckConnected(const char* name, int peer, const char* typeName);
	bool CheckFromHost(const char* name, int peer, const char* typeName);
	bool CheckIsHost(const char* name, int peer);
	void DispatchConnectionless(lobbyAddress_t& from, kuBitMsg& payload, int type, int peer);
	void HandleSnapshotFromHost(int peer, const kuBitMsg& payload);
	void HandleUsercmdsFromPeer(int peer, const kuBitMsg& payload);
	void HandleBandwidthTestPacket(int peer, kuBitMsg& msg);
	void State_Idle();
	void State_Create_Lobby_Backend();
	void State_Searching();
	void State_Obtaining_Address();
	void State_Connect_Hello_Wait();
	void State_Finalize_Connect();
	void DestroyBackend();
	static int TitleInt(const char* name, int defaultValue);
	static float TitleFloat(const char* name, float defaultValue);

	kuSessionCallbacks* sessionCB = nullptr;
	kuLobbyBackend* lobbyBackend = nullptr;
	// Users of a reconnecting machine's old slot, free to its new request while it is weighed.
	int reclaimedUserSlots = 0;
	// Where goodbyes went lately, so a flood of refused hellos costs one small reply each second.
	struct goodbyeSent_t {
		netadr_t address;
		int time;
	};
	static const int GOODBYE_HISTORY = 16;
	goodbyeSent_t goodbyeHistory[GOODBYE_HISTORY] = {};
	int goodbyeHistoryNext = 0;

	lobbyType_t lobbyType = TYPE_INVALID;
	lobbyState_t state = STATE_IDLE;
	kuStaticList<peer_t, MAX_PEERS> peers;

	void SendUsersToPeers(int skipPeer, const int* indices, int n);
	void QueueToEstablishedPeers(int skipPeer, uint8_t type, const kuBitMsg& msg);

	lobbyUser_t userPool[MAX_USERS];
	kuStaticList<lobbyUser_t*, MAX_USERS> freeUsers;
	kuStaticList<lobbyUser_t*, MAX_USERS> userList;
	kuList<disconnectedUser_t> disconnectedUsers;
};

#endif
