// What the game and the menus ask a lobby about its users, by identity.

#include "sys/SignInManager.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionCallbacks.h"

bool kuLobby::GetLobbyUserWeaponAutoSwitch(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr ? user->weaponAutoSwitch : true;
}

bool kuLobby::GetLobbyUserWeaponAutoReload(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr ? user->weaponAutoReload : true;
}

int kuLobby::GetLobbyUserLevel(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr ? user->level : 0;
}

kuPlayerProfile* kuLobby::GetProfileFromLobbyUser(const lobbyUserID_t& id) {
	kuLocalUser* local = GetLocalUserFromLobbyUser(id);
	kuPlayerProfile* profile = local != nullptr ? local->GetProfile() : nullptr;
	if (profile != nullptr) {
		return profile;
	}
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	return signIn != nullptr ? signIn->GetDefaultProfile() : nullptr;
}

int kuLobby::GetNumLobbyUsersOnTeam(int team) const {
	int count = 0;
	for (const lobbyUser_t* user : userList) {
		count += user->team == team ? 1 : 0;
	}
	return count;
}

int kuLobby::GetNumActiveLobbyUsers() const {
	int count = 0;
	for (const lobbyUser_t* user : userList) {
		count += user->lobbyUserID.IsValid() ? 1 : 0;
	}
	return count;
}

const char* kuLobby::GetPeerName(int peer) const {
	for (const lobbyUser_t* user : userList) {
		if (user->peerIndex == peer) {
			return GetLobbyUserName(user->lobbyUserID);
		}
	}
	return " ";
}

const char* kuLobby::GetHostUserName() const {
	return IsHost() || IsPeer() ? GetPeerName(-1) : " ";
}
