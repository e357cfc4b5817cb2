#ifndef GAME_TESTS_SUPPORT_NETLOBBY_H
#define GAME_TESTS_SUPPORT_NETLOBBY_H

// A stand-in session for the network tests: one game-state lobby whose users,
// peers and role a test sets, which records every game reliable message the
// game sends through it, and one local user with a chosen handle (so that the
// game finds its own client slot). Users carry a party token and a quality of
// service, and keep the team the game gives them.

#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "sys/Session.h"

namespace kuNet {

struct user_t {
	lobbyUserID_t id;
	std::string name;
	bool connected = true;
	bool loaded = true;
	int peer = -1;
	uint32_t partyToken = 0;
	int qos = 0;
	int team = -1;  // as the game last set it
};

// One message the game sent: to "all", to "user <handle>" or to "host".
struct sent_t {
	std::string to;
	int type;
	std::vector<uint8_t> bytes;
};

class Lobby : public kuLobbyBase {
public:
	bool host = true;
	std::vector<user_t> users;
	std::vector<sent_t> sent;
	int peerIndexOnHost = -1;
	int peerIndexForHost = -1;
	int timeSinceLastPacket = 0;
	std::vector<lobbyUserID_t> snapshotsEnabled;
	kuMatchParameters parms;

	bool IsHost() const override { return host; }
	bool IsPeer() const override { return !host; }
	const kuMatchParameters& GetMatchParms() const override { return parms; }
	int GetNumLobbyUsers() const override { return static_cast<int>(users.size()); }
	lobbyUserID_t GetLobbyUserIdByOrdinal(int index) const override {
		return index >= 0 && index < GetNumLobbyUsers() ? users[index].id : lobbyUserID_t();
	}
	int GetLobbyUserIndexFromLobbyUserID(const lobbyUserID_t& id) const override {
		for (size_t i = 0; i < users.size(); i++) {
			if (id.IsValid() && users[i].id == id) {
				return static_cast<int>(i);
			}
		}
		return -1;
	}
	bool IsLobbyUserConnected(int index) const override {
		return index >= 0 && index < GetNumLobbyUsers() && users[index].connected;
	}
	bool IsLobbyUserLoaded(const lobbyUserID_t& id) const override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		return index >= 0 && users[index].loaded;
	}
	const char* GetLobbyUserName(const lobbyUserID_t& id) const override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		return index >= 0 ? users[index].name.c_str() : "";
	}
	void EnableSnapshotsForLobbyUser(const lobbyUserID_t& id) override { snapshotsEnabled.push_back(id); }
	uint32_t GetLobbyUserPartyToken(const lobbyUserID_t& id) const override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		return index >= 0 ? users[index].partyToken : 0;
	}
	int GetLobbyUserQoS(const lobbyUserID_t& id) const override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		return index >= 0 ? users[index].qos : 0;
	}
	void SetLobbyUserTeam(const lobbyUserID_t& id, int team) override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		if (index >= 0) {
			users[index].team = team;
		}
	}
	int PeerIndexFromLobbyUser(const lobbyUserID_t& id) const override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		return index >= 0 ? users[index].peer : -1;
	}
	int PeerIndexOnHost() const override { return peerIndexOnHost; }
	int PeerIndexForHost() const override { return peerIndexForHost; }
	int GetPeerTimeSinceLastPacket(int) const override { return timeSinceLastPacket; }
	void SendReliable(int type, const kuBitMsg& msg, bool, uint8_t) override { Record("all", type, msg); }
	void SendReliableToLobbyUser(lobbyUserID_t id, int type, const kuBitMsg& msg) override {
		Record("user " + std::to_string(id.localUserHandle), type, msg);
	}
	void SendReliableToHost(int type, const kuBitMsg& msg) override { Record("host", type, msg); }

	void AddUser(localUserHandle_t handle, const std::string& name, int peer) {
		user_t user;
		user.id = lobbyUserID_t(handle, 2);
		user.name = name;
		user.peer = peer;
		users.push_back(user);
	}

private:
	void Record(const std::string& to, int type, const kuBitMsg& msg) {
		const uint8_t* data = msg.GetReadData();
		sent.push_back({to, type, std::vector<uint8_t>(data, data + msg.GetSize())});
	}
};

class LocalUser : public kuLocalUser {
public:
	int GetInputDevice() const override { return 0; }
};

class SignIn : public kuSignInManagerBase {
public:
	LocalUser user;
	int GetNumLocalUsers() const override { return 1; }
	kuLocalUser* GetLocalUserByIndex(int index) override { return index == 0 ? &user : nullptr; }
	void RegisterLocalUser(int) override {}
};

class Session : public kuSession {
public:
	Lobby lobby;
	SignIn signIn;
	int voiceRegroups = 0;
	int leaderboardFlushes = 0;

	void SetVoiceGroupsToTeams() override { voiceRegroups++; }
	void LeaderboardFlush() override { leaderboardFlushes++; }

	sessionState_t GetState() const override { return SESSION_INGAME; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return signIn; }
	kuLobbyBase* GetGameLobbyBase() override { return &lobby; }
	void EndMatch(bool) override {}
	void QuitMatch() override {}
};

}  // namespace kuNet

#endif
