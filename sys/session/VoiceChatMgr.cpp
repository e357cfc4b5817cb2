/*
 * Keeps the talkers and their machines, and derives from them who is registered with the platform
 * and who hears whom. Changes to lobby, group or disable reasons end in UpdateRegisteredTalkers,
 * which compares each talker with ShouldBeRegistered. Outgoing voice is framed by GetLocalChatData
 * and addressed by GetRecipientsForTalker; SubmitIncomingChatData undoes the framing and checks
 * the sender. Talkers are named by their position in the list, so an index may mean another talker
 * after UnregisterTalker.
 */
#include "sys/session/VoiceChatMgr.h"

#include <cstring>

#include "kulib/Lib.h"
#include "sys/Sys.h"

kuVoiceChatMgr::kuVoiceChatMgr() {
	clock = [] { return Sys_Milliseconds(); };
}

// The -1 test is needed because activeLobby also starts at -1: without it, a talker being removed
// would match when no lobby is active.
bool kuVoiceChatMgr::ShouldBeRegistered(const talker_t& talker) const {
	return talker.lobbyType != -1 && talker.lobbyType == activeLobby && disableReasons == 0;
}

// registered records that the platform was asked, registeredSuccess that it accepted. A refused
// talker is therefore not tried again until it has stopped qualifying and qualifies once more.
void kuVoiceChatMgr::UpdateRegisteredTalkers() {
	// everyone leaving goes first, so the platform never holds old and new talkers at once
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < talkers.Num(); i++) {
			talker_t& talker = talkers[i];
			if (!ShouldBeRegistered(talker)) {
				if (talker.registered) {
					if (talker.registeredSuccess) {
						UnregisterTalkerInternal(i);
						talker.registeredSuccess = false;
					}
					talker.registered = false;
				}
			} else if (pass == 1 && !talker.registered) {
				talker.registeredSuccess = RegisterTalkerInternal(i);
				talker.registered = true;
			}
		}
	}
}

void kuVoiceChatMgr::RegisterTalker(lobbyUser_t* user, int lobbyType, bool isLocal) {
	if (FindTalkerIndex(user, lobbyType) != -1) {
		kuLib::Printf("RegisterTalker: Talker already registered.\n");
		return;
	}
	if (talkers.Num() < MAX_TALKERS) {
		talker_t talker;
		talker.user = user;
		talker.isLocal = isLocal;
		talker.lobbyType = lobbyType;
		// a seventeenth talker takes no machine it would never release
		talker.machineIndex = isLocal ? -1 : AddMachine(user->address, lobbyType);
		talkers.Append(talker);
	}
	UpdateRegisteredTalkers();
}

void kuVoiceChatMgr::UnregisterTalker(lobbyUser_t* user, int lobbyType, bool isLocal) {
	const int i = FindTalkerIndex(user, lobbyType);
	if (i == -1) {
		kuLib::Printf("UnregisterTalker: Talker not found.\n");
		return;
	}
	// The order matters: -1 makes the talker fail ShouldBeRegistered, so the update unregisters it
	// while its index still stands. Only then may its machine reference and its entry go.
	talkers[i].lobbyType = -1;
	UpdateRegisteredTalkers();
	if (talkers[i].machineIndex != -1) {
		RemoveMachine(talkers[i].machineIndex, lobbyType);
	}
	talkers.RemoveIndex(i);
}

// The group plays no part in registration; it decides whether GetRecipientsForTalker picks this
// talker.
void kuVoiceChatMgr::SetTalkerGroup(const lobbyUser_t* user, int lobbyType, int groupIndex) {
	const int i = FindTalkerIndex(user, lobbyType);
	if (i == -1) {
		kuLib::Printf("SetTalkerGroup: Talker not found.\n");
		return;
	}
	talkers[i].groupIndex = groupIndex;
	UpdateRegisteredTalkers();
}

void kuVoiceChatMgr::SetActiveLobby(int lobbyType) {
	if (activeLobby != lobbyType) {
		activeLobby = lobbyType;
		UpdateRegisteredTalkers();
	}
}

void kuVoiceChatMgr::SetActiveChatGroup(int groupIndex) {
	if (activeGroup != groupIndex) {
		activeGroup = groupIndex;
		UpdateRegisteredTalkers();
	}
}

void kuVoiceChatMgr::SetDisableVoiceReason(disableVoiceReason_t reason) {
	if ((disableReasons & reason) == 0) {
		disableReasons |= reason;
		UpdateRegisteredTalkers();
	}
}

// The reasons are bits, and voice comes back only when none is left set.
void kuVoiceChatMgr::ClearDisableVoiceReason(disableVoiceReason_t reason) {
	if ((disableReasons & reason) != 0) {
		disableReasons &= ~reason;
		UpdateRegisteredTalkers();
	}
}

// Reads through the stored user pointers, so a user record must stay alive until its talker is
// unregistered.
int kuVoiceChatMgr::FindTalkerByUserId(const lobbyUserID_t& userID, int lobbyType) const {
	for (int i = 0; i < talkers.Num(); i++) {
		if (talkers[i].user->lobbyUserID == userID && talkers[i].lobbyType == lobbyType) {
			return i;
		}
	}
	return -1;
}

int kuVoiceChatMgr::FindTalkerIndex(const lobbyUser_t* user, int lobbyType) const {
	for (int i = 0; i < talkers.Num(); i++) {
		if (talkers[i].user == user && talkers[i].lobbyType == lobbyType) {
			return i;
		}
	}
	return -1;
}

int kuVoiceChatMgr::FindMachine(const lobbyAddress_t& address, int lobbyType) const {
	for (int i = 0; i < machines.Num(); i++) {
		const remoteMachine_t& machine = machines[i];
		// A freed entry keeps its old address, hence the refCount test before the comparison.
		if (machine.refCount > 0 && machine.lobbyType == lobbyType && machine.address.Compare(address)) {
			return i;
		}
	}
	return -1;
}

// Two talkers at one address in one lobby share an entry with refCount 2, which is free again
// after two RemoveMachine calls. Free entries are reused in place, never taken out, because
// talkers hold machine indexes.
int kuVoiceChatMgr::AddMachine(const lobbyAddress_t& address, int lobbyType) {
	const int existing = FindMachine(address, lobbyType);
	if (existing != -1) {
		machines[existing].refCount++;
		return existing;
	}
	remoteMachine_t machine;
	machine.lobbyType = lobbyType;
	machine.address = address;
	machine.refCount = 1;
	machine.sendFrame = -1;
	for (int i = 0; i < machines.Num(); i++) {
		if (machines[i].refCount == 0) {
			machines[i] = machine;
			return i;
		}
	}
	return machines.Append(machine);
}

void kuVoiceChatMgr::RemoveMachine(int machineIndex, int lobbyType) {
	// a count never goes below the free mark
	if (machineIndex >= 0 && machineIndex < machines.Num() && machines[machineIndex].refCount > 0) {
		machines[machineIndex].refCount--;
	}
}

void kuVoiceChatMgr::GetActiveLocalTalkers(talkerList_t& list) {
	list.Clear();
	for (int i = 0; i < talkers.Num() && list.Num() < MAX_LIST; i++) {
		if (talkers[i].isLocal && talkers[i].registeredSuccess && TalkerHasData(i)) {
			list.Append(i);
		}
	}
}

void kuVoiceChatMgr::GetRecipientsForTalker(int talker, addressList_t& list) {
	list.Clear();
	if (!IsValidTalker(talker) || !talkers[talker].isLocal) {
		return;
	}
	// A new number for each call marks the machines already listed. With recipients on machines 0,
	// 0 and 1, the second finds its machine stamped and the list gets two addresses. A muted
	// talker is skipped before stamping, so another talker on the same machine can still bring it
	// in.
	sendFrame++;
	for (int i = 0; i < talkers.Num() && list.Num() < MAX_LIST; i++) {
		const talker_t& other = talkers[i];
		if (i == talker || !other.registeredSuccess || other.isLocal || other.isMuted ||
		    other.groupIndex != activeGroup || other.machineIndex < 0 || other.machineIndex >= machines.Num()) {
			continue;
		}
		remoteMachine_t& machine = machines[other.machineIndex];
		if (machine.sendFrame != sendFrame) {
			machine.sendFrame = sendFrame;
			list.Append(machine.address);
		}
	}
}

bool kuVoiceChatMgr::GetLocalChatData(int talker, uint8_t* data, int& size) {
	if (!IsValidTalker(talker)) {
		size = 0;
		return false;
	}
	talker_t& t = talkers[talker];
	if (!t.isLocal) {
		kuLib::Printf("GetLocalChatData: Talker not local.\n");
		size = 0;
		return false;
	}
	if (!t.registeredSuccess || size < USER_ID_BYTES) {
		size = 0;
		return false;
	}
	// The handle goes out lowest byte first whatever the host's byte order, as
	// SubmitIncomingChatData reads it: 0x01020304 becomes 4, 3, 2, 1.
	const uint32_t handle = t.user->lobbyUserID.localUserHandle;
	for (int i = 0; i < 4; i++) {
		data[i] = (uint8_t)(handle >> (i * 8));
	}
	data[4] = t.user->lobbyUserID.lobbyType;
	// The platform is offered only the room behind the identity: with size 100 it gets 95, and if
	// it produces 20 bytes, size returns as 25.
	int produced = size - USER_ID_BYTES;
	if (!GetLocalChatDataInternal(talker, data + USER_ID_BYTES, produced)) {
		size = 0;
		return false;
	}
	size = USER_ID_BYTES + produced;
	t.talking = true;
	t.talkTime = clock();
	return size > 0;
}

void kuVoiceChatMgr::SubmitIncomingChatData(const lobbyAddress_t& from, const uint8_t* data, int size) {
	// a datagram too short for the identity names nobody
	if (data == nullptr || size < USER_ID_BYTES) {
		droppedShortChatData++;
		return;
	}
	lobbyUserID_t id;
	id.localUserHandle =
	    (uint32_t)data[0] | ((uint32_t)data[1] << 8) | ((uint32_t)data[2] << 16) | ((uint32_t)data[3] << 24);
	id.lobbyType = data[4];
	// The lookup is confined to this end's active lobby; the lobby type in the data is only part
	// of the user's identity.
	const int i = FindTalkerByUserId(id, activeLobby);
	if (i == -1) {
		kuLib::Printf("SubmitIncomingChatData: Talker not found in session.\n");
		droppedForeignChatData++;
		return;
	}
	talker_t& t = talkers[i];
	// anyone can name a member; only the member's machine is believed
	const bool fromItsMachine = !t.isLocal && t.machineIndex >= 0 && t.machineIndex < machines.Num() &&
	                            machines[t.machineIndex].address.Compare(from);
	if (!fromItsMachine) {
		droppedForeignChatData++;
		return;
	}
	// Data for a muted or unaccepted talker is discarded without being counted as dropped, and
	// leaves the talking indicator alone.
	if (!t.registeredSuccess || t.isMuted) {
		return;
	}
	t.talking = true;
	t.talkTime = clock();
	SubmitIncomingChatDataInternal(i, data + USER_ID_BYTES, size - USER_ID_BYTES);
}

// A missing headset outranks a mute, and a mute outranks talking. An unknown or null user counts
// as having no microphone.
kuVoiceChatMgr::voiceState_t kuVoiceChatMgr::GetVoiceState(const lobbyUser_t* user) {
	const int i = user != nullptr ? FindTalkerByUserId(user->lobbyUserID, activeLobby) : -1;
	if (i == -1 || !talkers[i].hasHeadset) {
		return VOICECHAT_STATE_NO_MIC;
	}
	talker_t& t = talkers[i];
	if (t.isMuted) {
		return VOICECHAT_STATE_MUTED_LOCAL;
	}
	if (!t.talking) {
		return VOICECHAT_STATE_NOT_TALKING;
	}
	// The indicator lapses only when asked for, with no timer: data stamped at 1000 still shows as
	// talking at 1200 and no longer at 1201.
	if (clock() - t.talkTime > TALKING_LAPSE_MS) {
		t.talking = false;
		return VOICECHAT_STATE_NOT_TALKING;
	}
	return VOICECHAT_STATE_TALKING;
}

// The mute is kept on the remote talker, so it holds for all local users here; localUser only has
// to be in the active lobby.
void kuVoiceChatMgr::ToggleMuteLocal(const lobbyUser_t* localUser, const lobbyUser_t* remoteUser) {
	if (localUser == nullptr || remoteUser == nullptr ||
	    FindTalkerByUserId(localUser->lobbyUserID, activeLobby) == -1) {
		return;
	}
	const int remote = FindTalkerByUserId(remoteUser->lobbyUserID, activeLobby);
	if (remote != -1) {
		talkers[remote].isMuted = !talkers[remote].isMuted;
	}
}

bool kuVoiceChatMgr::CanSendVoiceTo(int fromTalker, int toTalker) const {
	return IsValidTalker(fromTalker) && IsValidTalker(toTalker) && talkers[fromTalker].isLocal &&
	       !talkers[toTalker].isMuted;
}

void kuVoiceChatMgr::SetHeadsetState(int talker, bool hasHeadset) {
	if (IsValidTalker(talker)) {
		talkers[talker].hasHeadset = hasHeadset;
	}
}

bool kuVoiceChatMgr::HasHeadsetStateChanged(int talker) {
	if (!IsValidTalker(talker)) {
		return false;
	}
	const bool changed = talkers[talker].headsetChanged;
	talkers[talker].headsetChanged = false;
	return changed;
}
