#ifndef GAME_TESTS_SUPPORT_NETLOBBY_H
#define GAME_TESTS_SUPPORT_NETLOBBY_H

// A stand-in session for the network tests: one game-state lobby whose users,
// peers and role a test sets, which records every game reliable message the
// game sends through it, and one local user with a chosen handle (so that the
// game finds its own client slot). Users carry a party token and a quality of
// service, and keep the team the game gives them.

#include <map>
#include <string>
#include <vector>

#include "framework/PlayerProfile.h"
#include "kulib/BitMsg.h"
#include "sys/AchievementSystem.h"
#include "sys/Leaderboards.h"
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
	int mask = 0xff;  // the recipients' bits of a send to all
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
	kuLocalUser* localUser = nullptr;  // the user of this machine, found by its handle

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
	kuLocalUser* GetLocalUserFromLobbyUser(const lobbyUserID_t& id) override {
		return localUser != nullptr && id.IsValid() && id.localUserHandle == localUser->localUserHandle ? localUser
		                                                                                                : nullptr;
	}
	int PeerIndexFromLobbyUser(const lobbyUserID_t& id) const override {
		const int index = GetLobbyUserIndexFromLobbyUserID(id);
		return index >= 0 ? users[index].peer : -1;
	}
	int PeerIndexOnHost() const override { return peerIndexOnHost; }
	int PeerIndexForHost() const override { return peerIndexForHost; }
	int GetPeerTimeSinceLastPacket(int) const override { return timeSinceLastPacket; }
	void SendReliable(int type, const kuBitMsg& msg, bool, uint8_t mask) override {
		Record("all", type, msg);
		sent.back().mask = mask;
	}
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

// A signed-in user with a profile (none when withProfile is off) that counts its profile saves.
class LocalUser : public kuLocalUser {
public:
	kuPlayerProfile profile;
	bool withProfile = true;
	int profileSaves = 0;
	int GetInputDevice() const override { return 0; }
	kuPlayerProfile* GetProfile() override { return withProfile ? &profile : nullptr; }
	void SaveProfileSettings() override { profileSaves++; }
	int onlineCaps = -1;  // -1: the platform's own answer
	int GetOnlineCaps() const override { return onlineCaps >= 0 ? onlineCaps : kuLocalUser::GetOnlineCaps(); }
};

// A platform that keeps achievements in the profile: records each unlock and lock as "unlock <n>" or
// "lock <n>" and sets or clears the profile's bit; knows no states.
class Achievements : public kuAchievementSystemLocal {
public:
	std::vector<std::string> calls;
	void AchievementUnlock(kuLocalUser* user, int id) override {
		calls.push_back("unlock " + std::to_string(id));
		if (user != nullptr && user->GetProfile() != nullptr) {
			user->GetProfile()->SetAchievement(id);
		}
	}
	void AchievementLock(kuLocalUser* user, int id) override {
		calls.push_back("lock " + std::to_string(id));
		if (user != nullptr && user->GetProfile() != nullptr) {
			user->GetProfile()->ClearAchievement(id);
		}
	}
};

class SignIn : public kuSignInManagerBase {
public:
	LocalUser user;
	bool signedIn = true;
	int GetNumLocalUsers() const override { return signedIn ? 1 : 0; }
	kuLocalUser* GetLocalUserByIndex(int index) override { return index == 0 && signedIn ? &user : nullptr; }
	std::vector<int> registered;  // the input device of each sign-in asked for
	void RegisterLocalUser(int inputDevice) override { registered.push_back(inputDevice); }
};

class Session : public kuSession {
public:
	Lobby lobby;
	SignIn signIn;
	int voiceRegroups = 0;
	int leaderboardFlushes = 0;

	void SetVoiceGroupsToTeams() override { voiceRegroups++; }
	Achievements achievements;
	// Leaderboard traffic: "upload <board> <user handle> <score>", "download <user> <board> <start> <rows>",
	// "flush".
	std::vector<std::string> leaderboards;

	bool ctfEnabled = true;
	// The voice chat's state of each user handle (4, not talking, for one not listed). Once a test lists any, a
	// display state is the voice state plus 10, so that a row shows which one it was given; else it is none (0).
	std::map<int, int> voiceStates;

	Session() { lobby.localUser = &signIn.user; }
	int GetLobbyUserVoiceState(const lobbyUserID_t& id) override {
		const auto found = voiceStates.find(id.localUserHandle);
		return found != voiceStates.end() ? found->second : 4;
	}
	int GetDisplayStateFromVoiceState(int voiceState) const override {
		return voiceStates.empty() ? 0 : voiceState + 10;
	}
	bool GetTitleStorageBool(const char* name, bool defaultBool) const override {
		return std::string(name) == "CTF_Enabled" ? ctfEnabled : defaultBool;
	}
	kuAchievementSystem* GetAchievementSystem() override { return &achievements; }
	void LeaderboardUpload(lobbyUserID_t user, const leaderboardDefinition_t* def, const column_t* stats,
	                       const kuFile_Memory*) override {
		leaderboards.push_back("upload " + std::to_string(def->id) + " " + std::to_string(user.localUserHandle) + " " +
		                       std::to_string(stats[0].value));
	}
	void LeaderboardDownload(int sessionUserIndex, const leaderboardDefinition_t* def, int start, int rows,
	                         const kuLeaderboardCallback&) override {
		leaderboards.push_back("download " + std::to_string(sessionUserIndex) + " " + std::to_string(def->id) + " " +
		                       std::to_string(start) + " " + std::to_string(rows));
	}
	void LeaderboardFlush() override {
		leaderboardFlushes++;
		leaderboards.push_back("flush");
	}

	sessionState_t GetState() const override { return SESSION_INGAME; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return signIn; }
	kuLobbyBase* GetGameLobbyBase() override { return &lobby; }
	void EndMatch(bool) override {}
	void QuitMatch() override {}
};

// The stand-in session in place of the engine's for as long as it lives.
class SessionStandIn {
public:
	Session net;
	SessionStandIn() : previous(session) { session = &net; }
	~SessionStandIn() { session = previous; }
	SessionStandIn(const SessionStandIn&) = delete;
	SessionStandIn& operator=(const SessionStandIn&) = delete;

private:
	kuSession* previous;
};

}  // namespace kuNet

#endif
