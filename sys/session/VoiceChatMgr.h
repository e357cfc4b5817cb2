#ifndef SYS_SESSION_VOICECHATMGR_H
#define SYS_SESSION_VOICECHATMGR_H

// Who may talk to whom: one talker per lobby user, the remote machines the
// talkers live on, mutes, chat groups, the active lobby, headset flags and
// talking indicators. Outgoing voice data is framed with the talker's
// identity (5 bytes) and incoming data routed to its talker; capture,
// coding and playback sit behind the platform's virtual operations, which
// on this platform do nothing. Main thread.

#include <cstdint>
#include <functional>

#include "kulib/containers/StaticList.h"
#include "sys/session/LobbyUser.h"

class kuVoiceChatMgr {
public:
	static constexpr int MAX_TALKERS = 16;
	static constexpr int MAX_MACHINES = 16;
	// Recipient and active-talker lists stop here.
	static constexpr int MAX_LIST = 8;
	// The talker's handle (32 bits) and lobby type (8) in front of its voice data.
	static constexpr int USER_ID_BYTES = 5;
	// A talker stops showing as talking this long after its last voice data.
	static constexpr int TALKING_LAPSE_MS = 200;

	enum disableVoiceReason_t { REASON_PRIVILEGES = 0x2 };
	// What GetVoiceState answers; the session turns them into icons.
	enum voiceState_t {
		VOICECHAT_STATE_NO_MIC = 0,
		VOICECHAT_STATE_MUTED_LOCAL = 1,
		VOICECHAT_STATE_NOT_TALKING = 4,
		VOICECHAT_STATE_TALKING = 5
	};

	struct talker_t {
		lobbyUser_t* user = nullptr;  // not owned
		bool isLocal = false;
		int lobbyType = -1;  // -1 while being removed
		int groupIndex = 0;
		bool registered = false;
		bool registeredSuccess = false;
		int machineIndex = -1;  // -1 for local talkers
		bool isMuted = false;
		bool hasHeadset = true;
		bool headsetChanged = false;
		bool talking = false;
		int talkTime = 0;
	};
	struct remoteMachine_t {
		int lobbyType = -1;
		lobbyAddress_t address;
		int refCount = 0;  // 0: a free entry
		int sendFrame = -1;
	};

	typedef kuStaticList<int, MAX_LIST> talkerList_t;
	typedef kuStaticList<lobbyAddress_t, MAX_LIST> addressList_t;

	kuVoiceChatMgr();
	virtual ~kuVoiceChatMgr() {}

	virtual void Init(void* platformData) {}
	virtual void Shutdown() { machines.Clear(); }
	// size in: room for the data; out: the bytes produced.
	virtual bool GetLocalChatDataInternal(int talker, uint8_t* data, int& size) = 0;
	virtual void SubmitIncomingChatDataInternal(int talker, const uint8_t* data, int size) = 0;
	virtual bool TalkerHasData(int talker) = 0;
	virtual void Pump() {}
	virtual void FlushBuffers() {}
	virtual void ToggleMuteLocal(const lobbyUser_t* localUser, const lobbyUser_t* remoteUser);
	virtual bool RegisterTalkerInternal(int talker) = 0;
	virtual void UnregisterTalkerInternal(int talker) = 0;

	void RegisterTalker(lobbyUser_t* user, int lobbyType, bool isLocal);
	void UnregisterTalker(lobbyUser_t* user, int lobbyType, bool isLocal);
	void SetTalkerGroup(const lobbyUser_t* user, int lobbyType, int groupIndex);
	void SetActiveLobby(int lobbyType);
	void SetActiveChatGroup(int groupIndex);
	void SetDisableVoiceReason(disableVoiceReason_t reason);
	void ClearDisableVoiceReason(disableVoiceReason_t reason);
	bool IsRestrictedByPrivleges() const { return (disableReasons & REASON_PRIVILEGES) != 0; }

	// First index, -1 when none: by the user's identity, or by the record itself.
	int FindTalkerByUserId(const lobbyUserID_t& userID, int lobbyType) const;
	int FindTalkerIndex(const lobbyUser_t* user, int lobbyType) const;
	int FindMachine(const lobbyAddress_t& address, int lobbyType) const;
	// The machine's index, shared by every talker on it; -1 with all entries in use.
	int AddMachine(const lobbyAddress_t& address, int lobbyType);
	void RemoveMachine(int machineIndex, int lobbyType);
	// Registered with the platform exactly: in the active lobby, while voice is not disabled.
	void UpdateRegisteredTalkers();

	// Local talkers the platform accepted that have data to send.
	void GetActiveLocalTalkers(talkerList_t& list);
	// Each remote machine once that should hear a local talker.
	void GetRecipientsForTalker(int talker, addressList_t& list);
	// The talker's identity, then its voice data; size in: the room, out: the bytes written.
	bool GetLocalChatData(int talker, uint8_t* data, int& size);
	// Only a remote talker's own machine speaks for it: short data and data
	// from any other sender are dropped and counted.
	void SubmitIncomingChatData(const lobbyAddress_t& from, const uint8_t* data, int size);
	int NumDroppedShortChatData() const { return droppedShortChatData; }
	int NumDroppedForeignChatData() const { return droppedForeignChatData; }
	voiceState_t GetVoiceState(const lobbyUser_t* user);
	bool CanSendVoiceTo(int fromTalker, int toTalker) const;
	void SetHeadsetState(int talker, bool hasHeadset);
	// Reports and clears the talker's change flag.
	bool HasHeadsetStateChanged(int talker);

	int NumTalkers() const { return talkers.Num(); }
	const talker_t& GetTalker(int talker) const { return talkers[talker]; }
	int NumMachines() const { return machines.Num(); }
	const remoteMachine_t& GetMachine(int machine) const { return machines[machine]; }
	int GetActiveLobby() const { return activeLobby; }

	// Sys_Milliseconds unless a test sets its own.
	std::function<int()> clock;

protected:
	bool ShouldBeRegistered(const talker_t& talker) const;
	bool IsValidTalker(int talker) const { return talker >= 0 && talker < talkers.Num(); }

	kuStaticList<talker_t, MAX_TALKERS> talkers;
	kuStaticList<remoteMachine_t, MAX_MACHINES> machines;
	int activeLobby = -1;
	int activeGroup = 0;
	int sendFrame = 0;
	int disableReasons = 0;
	int droppedShortChatData = 0;
	int droppedForeignChatData = 0;
};

// This platform captures and plays nothing: no data is ever produced, every talker is accepted.
class kuVoiceChatMgrPosix : public kuVoiceChatMgr {
public:
	bool GetLocalChatDataInternal(int, uint8_t*, int&) override { return false; }
	void SubmitIncomingChatDataInternal(int, const uint8_t*, int) override {}
	bool TalkerHasData(int) override { return false; }
	bool RegisterTalkerInternal(int) override { return true; }
	void UnregisterTalkerInternal(int) override {}
};

#endif
