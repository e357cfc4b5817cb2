#ifndef GAME_MENUS_TESTS_GAMELOBBYSESSION_H
#define GAME_MENUS_TESTS_GAMELOBBYSESSION_H

// A session for the game lobby and match settings: the party double's party
// lobby and, from the game-lobby state on, a game lobby of its own whose role,
// users, fullness and parameters a test sets; it records the parameters sent
// to it and every match start. An engine core with the three shipped arenas.

#include "game/menus/tests/PartySession.h"

namespace lobbytest {

using partytest::call_t;

const uint8_t PUBLIC_FLAGS = 0xA7;
const uint8_t PRIVATE_FLAGS = 0xAA;

// The party of the party lobby and, from the game-lobby state on, the match's own lobby.
class Session : public partytest::Session {
public:
	partytest::PartyLobby game;

	Session() {
		game.calls = &calls;
		game.localUser = &signIn.user;
		game.parms.matchFlags = PUBLIC_FLAGS;
		state = SESSION_GAME_LOBBY;
	}
	kuLobbyBase* GetGameLobbyBase() override { return &game; }
	kuLobbyBase* GetActingGameStateLobbyBase() override { return &game; }
	kuLobbyBase* GetActivePlatformLobbyBase() override {
		return state >= SESSION_GAME_LOBBY && state <= SESSION_BUSY ? &game : &party;
	}
	// As the session does: only the game lobby's host, in the game lobby, changes it.
	void UpdateMatchParms(const kuMatchParameters& parms) override {
		calls.push_back({"UpdateMatchParms", parms});
		if (game.IsHost() && state == SESSION_GAME_LOBBY) {
			game.parms = parms;
		}
	}
	void StartMatch() override { calls.push_back({"StartMatch", {}}); }
	int Count(const char* name) const {
		int n = 0;
		for (const call_t& c : calls) {
			n += c.name == name;
		}
		return n;
	}
};

// The engine core's lists with the three shipped arenas: deathmatch only, tourney only, both.
class ArenaCommon : public partytest::ModesCommon {
public:
	bool arenas = true;
	const kuList<mpMap_t>& GetMapList() const override {
		// the screens ask on every update: the list is built again only when the arenas come or go
		if (built && builtArenas == arenas) {
			return list;
		}
		built = true;
		builtArenas = arenas;
		list.Clear();
		const struct {
			const char* file;
			const char* name;
			int bits;
		} maps[] = {{"game/mp/arena_dm", "#str_map_arena_dm", 1},
		            {"game/mp/arena_tourney", "#str_map_arena_tourney", 2},
		            {"game/mp/arena_mixed", "#str_map_arena_mixed", 3}};
		for (const auto& m : maps) {
			mpMap_t map;
			map.fileName = m.file;
			map.displayName = m.name;
			map.modeBits = m.bits;
			if (arenas) {
				list.Append(map);
			}
		}
		return list;
	}
	// The list a look-up built goes: a fuzz input ends holding what it began with.
	void ForgetMaps() {
		list.Clear();
		built = false;
	}

private:
	mutable kuList<mpMap_t> list;
	mutable bool built = false;
	mutable bool builtArenas = false;
};

}  // namespace lobbytest

#endif
