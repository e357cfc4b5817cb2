#ifndef GAME_MENUS_TESTS_PARTYSESSION_H
#define GAME_MENUS_TESTS_PARTYSESSION_H

// A session for the multiplayer screens' tests: a party lobby whose role,
// members, fullness and match parameters a test sets, which records every
// session and lobby call the screens make with the match parameters or user
// it carried; and an engine core whose mode list is the game's own (so the
// "CTF_Enabled" title-storage flag shapes it) with a map list of a chosen size.

#include <cctype>
#include <string>
#include <vector>

#include "game/Game_local.h"
#include "game/tests/support/NetLobby.h"
#include "kulib/Lib.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

namespace partytest {

enum role_t { NONE, HOST, PEER };

struct call_t {
	std::string name;
	kuMatchParameters parms;
	localUserHandle_t user = 0;
};

inline std::string Lower(const char* s) {
	std::string out(s != nullptr ? s : "");
	for (char& c : out) {
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return out;
}

class PartyLobby : public kuNet::Lobby {
public:
	role_t role = HOST;
	bool full = false;
	std::vector<call_t>* calls = nullptr;

	bool IsHost() const override { return role == HOST; }
	bool IsPeer() const override { return role == PEER; }
	int GetNumActiveLobbyUsers() const override {
		int n = 0;
		for (const kuNet::user_t& u : users) {
			n += u.id.IsValid() ? 1 : 0;
		}
		return n;
	}
	bool IsLobbyFull() const override { return full; }
	void KickLobbyUser(const lobbyUserID_t& id) override {
		calls->push_back({"KickLobbyUser", {}, id.localUserHandle});
	}
};

class Session : public kuNet::Session {
public:
	PartyLobby party;
	sessionState_t state = SESSION_PARTY_LOBBY;
	int maxPlayers = -1;  // -1: title storage lacks it
	std::vector<call_t> calls;

	Session() {
		party.calls = &calls;
		party.localUser = &signIn.user;
		party.parms.matchFlags = 0x82;
	}
	sessionState_t GetState() const override { return state; }
	kuLobbyBase* GetPartyLobbyBase() override { return &party; }
	kuLobbyBase* GetActivePlatformLobbyBase() override { return &party; }
	int GetTitleStorageInt(const char* name, int defaultInt) const override {
		return std::string(name) == "MAX_PLAYERS_ALLOWED" && maxPlayers >= 0 ? maxPlayers : defaultInt;
	}
	// As the session does: only the party's host, in the party or game lobby, changes it.
	void UpdatePartyParms(const kuMatchParameters& parms) override {
		calls.push_back({"UpdatePartyParms", parms});
		if (party.IsHost() && (state == SESSION_PARTY_LOBBY || state == SESSION_GAME_LOBBY)) {
			party.parms = parms;
		}
	}
	void FindOrCreateMatch(const kuMatchParameters& parms) override { calls.push_back({"FindOrCreateMatch", parms}); }
	void CreateMatch(const kuMatchParameters& parms) override { calls.push_back({"CreateMatch", parms}); }
	void Cancel() override { calls.push_back({"Cancel", {}}); }
	void InviteFriends() override { calls.push_back({"InviteFriends", {}}); }
	void InviteParty() override { calls.push_back({"InviteParty", {}}); }
	void ShowLobbyUserProfilecardUI(lobbyUserID_t id) override {
		calls.push_back({"ShowLobbyUserProfilecardUI", {}, id.localUserHandle});
	}
	void ToggleLobbyUserVoiceMute(const lobbyUserID_t& id) override {
		calls.push_back({"ToggleLobbyUserVoiceMute", {}, id.localUserHandle});
	}
};

// Installed as the engine core in place of testCommon while it lives installed.
class ModesCommon : public kuTestCommon {
public:
	int maps = 0;

	void Install() {
		oldCommon = common;
		oldLibCommon = kuLib::common;
		common = this;
		kuLib::common = this;
	}
	void Remove() {
		common = oldCommon;
		kuLib::common = oldLibCommon;
	}
	// The game's own mode list, as the engine core builds it at start-up.
	void Build() {
		const char** names = nullptr;
		const char** displays = nullptr;
		const int n = gameLocal.GetMPGameModes(&names, &displays);
		modes.Clear();
		titles.Clear();
		for (int i = 0; i < n; i++) {
			modes.Append(names[i]);
			titles.Append(displays[i]);
		}
	}
	const kuList<kuStr>& GetModeList() const override { return modes; }
	const kuList<kuStr>& GetModeDisplayList() const override { return titles; }
	const kuList<mpMap_t>& GetMapList() const override {
		mapList.Clear();
		for (int i = 0; i < maps; i++) {
			mpMap_t map;
			map.fileName = va("game/mp/map%d", i);
			map.modeBits = 1;
			mapList.Append(map);
		}
		return mapList;
	}

private:
	kuCommon* oldCommon = nullptr;
	kuCommon* oldLibCommon = nullptr;
	kuList<kuStr> modes;
	kuList<kuStr> titles;
	mutable kuList<mpMap_t> mapList;
};

}  // namespace partytest

#endif
