#ifndef GAME_TESTS_SUPPORT_NETGAME_H
#define GAME_TESTS_SUPPORT_NETGAME_H

// The box game in network play: a stand-in session whose lobby holds the
// users, networked test entities and players, and helpers that record what
// the host writes (a capture) and replay it on a client, one game object per
// process as always: the host's map is shut down before the client's loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/MatchShow.h"
#include "game/tests/support/NetLobby.h"
#include "game/weapons/Weapon.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/JointTransform.h"
#include "renderer/world/RenderWorld.h"
#include "sys/session/SnapShot.h"

// A networked box: its "value" travels in 16 bits; it draws a box of "size" around its origin with two
// joints, and records what the network code does to it.
class kuNetBox : public kuEntity {
public:
	CLASS_PROTOTYPE(kuNetBox);
	int value = 0;
	// which spawn made this object: tells a respawn from an update without comparing addresses
	int spawnSerial = 0;
	static inline int spawnsMade = 0;
	int modelFrees = 0;
	int clientThinks = 0;
	std::vector<std::string> damage;
	renderEntity_s re = {};
	kuJointMat joints[2] = {};

	void Spawn() {
		spawnSerial = ++spawnsMade;
		value = spawnArgs.GetInt("value");
		flags.takeDamage = spawnArgs.GetBool("takedamage");
		predictionKey = spawnArgs.GetInt("predictionKey", "-1");
		const float size = spawnArgs.GetFloat("size", "0");
		if (size > 0.0f) {
			re.bounds = kuBounds(kuVec3(-size, -size, -size), kuVec3(size, size, size));
			re.origin = GetPhysics()->GetOrigin();
			re.axis = mat3_identity;
			re.jointCount = 2;
			re.jointMats = joints;
			// joint 1 sits 4 units up
			joints[1].mat[11] = 4.0f;
		} else {
			re.bounds.Clear();
		}
	}
	void WriteToSnapshot(kuBitMsg& msg) const override { msg.WriteBits(value, 16); }
	void ReadFromSnapshot(const kuBitMsg& msg) override { value = const_cast<kuBitMsg&>(msg).ReadBits(16); }
	void ClientThink(const int, const float, const bool) override { clientThinks++; }
	void FreeModelDef() override { modelFrees++; }
	renderEntity_s* GetRenderEntity() override { return re.bounds.IsCleared() ? nullptr : &re; }
	void Damage(kuEntity*, kuEntity* attacker, const kuVec3&, const char* damageDefName, const float damageScale,
	            const int location) override {
		damage.push_back(std::string(damageDefName) + " by " + std::to_string(attacker->entityNumber) + " at " +
		                 std::to_string(location) + " x" + std::to_string(damageScale));
	}
};

// A player whose state is its "armor" in 8 bits; it counts the weapons it drops, keeps its HUD chat slots as
// "<fade> <text>" (empty when cleared) and records the sounds it starts and icon hides.
class kuNetPlayer : public kuPlayer {
public:
	CLASS_PROTOTYPE(kuNetPlayer);
	int armor = 0;
	std::string chat[5];
	std::vector<std::string> sounds;
	int iconHides = 0;
	bool needsIcon = false;
	void AddChatMessage(int index, int alpha, const kuStr& message) override {
		chat[index] = std::to_string(alpha) + " " + message.c_str();
	}
	void ClearChatMessage(int index) override { chat[index].clear(); }
	bool StartSound(const char* soundName, int channel, int, bool broadcast, int*) override {
		sounds.push_back(std::string(soundName) + "@" + std::to_string(channel) + (broadcast ? " to all" : ""));
		return true;
	}
	bool NeedsIcon() override { return needsIcon; }
	void HidePlayerIcons() override { iconHides++; }
	int respawnMessages = 0;
	int modelFrees = 0;
	int weaponDrops = 0;
	void FreeModelDef() override { modelFrees++; }
	void DropWeapon(bool) override { weaponDrops++; }
	bool stateless = false;  // writes no state of its own, as the shipped player does for now
	void WritePlayerStateToSnapshot(kuBitMsg& msg) const override {
		if (!stateless) {
			msg.WriteBits(armor, 8);
		}
	}
	void ReadPlayerStateFromSnapshot(const kuBitMsg& msg) override { armor = const_cast<kuBitMsg&>(msg).ReadBits(8); }
	void ShowRespawnHudMessage() override { respawnMessages++; }
};
// Each test is an executable of its own: the types are declared here once.
CLASS_DECLARATION(kuEntity, kuNetBox)
END_CLASS
CLASS_DECLARATION(kuPlayer, kuNetPlayer)
END_CLASS

namespace kuNet {

// Bytes as lower-case hexadecimal, as the network tool prints and reads them.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (uint8_t b : bytes) {
		out += digits[b >> 4];
		out += digits[b & 15];
	}
	return out;
}

const char* const netDefs = R"(
entityDef player_vorkmarine_mp { "spawnclass" "kuNetPlayer" }
entityDef net_box { "spawnclass" "kuNetBox" "networkSync" "1" }
entityDef net_quiet { "spawnclass" "kuNetBox" }
entityDef net_local { "spawnclass" "kuNetBox" "net_skip_replication" "1" }
entityDef net_weapon { "spawnclass" "kuWeapon" }
entityDef damage_bullet { }
)";

class Environment : public kuBoxGame::Environment {
public:
	Environment() = default;
	// With a test's own definitions, written first.
	Environment(const char* defPath, const char* defs) : testDefPath(defPath), testDefs(defs) {}
	void SetUp() override {
		if (testDefPath != nullptr) {
			kuBoxGame::WriteFile(testDefPath, testDefs);
		}
		kuBoxGame::WriteFile("def/netgame.def", netDefs);
		kuBoxGame::Environment::SetUp();
	}

private:
	const char* testDefPath = nullptr;
	const char* testDefs = nullptr;
};

// A host and a client in turn, over the stand-in session.
class NetGameTest : public kuBoxGame::GameTest {
protected:
	Session net;
	kuSession* savedSession = nullptr;
	PlayRecorder played;
	int chatSeen = 0;

	// What the match showed and played since the last call: "chat <line>|" for each new chat line, then
	// "play <shader>|" for each sound played here.
	std::string Shown() {
		const kuMultiplayerGame& mp = gameLocal.mpGame;
		std::string out;
		for (int i = std::max(chatSeen, mp.chatHistoryIndex - kuMultiplayerGame::NUM_CHAT_NOTIFY);
		     i < mp.chatHistoryIndex; i++) {
			out += std::string("chat ") + mp.chatHistory[i % kuMultiplayerGame::NUM_CHAT_NOTIFY].line.c_str() + "|";
		}
		chatSeen = mp.chatHistoryIndex;
		for (const std::string& shader : played.plays) {
			out += "play " + shader + "|";
		}
		played.plays.clear();
		return out;
	}

	void SetUp() override {
		GameTest::SetUp();
		savedSession = session;
		session = &net;
		gameLocal.mpGame.chatHistoryIndex = 0;
		gameLocal.mpGame.chatHistorySize = 0;
	}
	void TearDown() override {
		gameLocal.Shutdown();
		session = savedSession;
		kuBoxGame::roles.multiplayer = false;
		kuBoxGame::roles.server = false;
		GameTest::TearDown();
	}

	// The host with its own user (handle 1) and a remote one (handle 2, peer 0); both spawn.
	void StartHost() {
		kuBoxGame::roles.multiplayer = true;
		kuBoxGame::roles.server = true;
		net.lobby.host = true;
		net.lobby.users.clear();
		net.lobby.AddUser(1, "hostname", -1);
		net.lobby.AddUser(2, "remote", 0);
		net.signIn.user.localUserHandle = 1;
		LoadBox(false);
		gameLocal.gameSoundWorld = &played;
		chatSeen = gameLocal.mpGame.chatHistoryIndex;
	}
	// The client of user 2 over the same map; its slots know the users as the session would tell it.
	void StartClient() {
		gameLocal.MapShutdown();
		kuBoxGame::roles.multiplayer = true;
		kuBoxGame::roles.server = false;
		net.lobby.host = false;
		net.signIn.user.localUserHandle = 2;
		LoadBox(false);
		gameLocal.clientLobbyUsers[0] = lobbyUserID_t(1, 2);
		gameLocal.clientLobbyUsers[1] = lobbyUserID_t(2, 2);
		gameLocal.gameSoundWorld = &played;
		chatSeen = gameLocal.mpGame.chatHistoryIndex;
	}
	kuNetBox* Spawn(const std::string& def, const std::string& pairs = "") {
		kuDict args;
		args.Set("classname", def.c_str());
		kuDict extra;
		for (size_t at = 0; at < pairs.size();) {
			const size_t eq = pairs.find('=', at);
			size_t end = pairs.find(' ', eq);
			end = end == std::string::npos ? pairs.size() : end;
			args.Set(pairs.substr(at, eq - at).c_str(), pairs.substr(eq + 1, end - eq - 1).c_str());
			at = end + 1;
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return static_cast<kuNetBox*>(ent);
	}
	kuNetBox* Box(int n) { return static_cast<kuNetBox*>(gameLocal.entities[n]); }
	kuNetPlayer* NetPlayer(int n) { return static_cast<kuNetPlayer*>(gameLocal.entities[n]); }
};

// What reaches a client: the host's snapshot, and an empty object for each object of the previous one that
// is gone (the session's delta does that).
inline kuSnapShot Delivered(const kuSnapShot& previous, const kuSnapShot& next) {
	kuSnapShot out = next;
	for (int i = 0; i < previous.NumObjects(); i++) {
		const int id = previous.GetObjectStateByIndex(i).objectNum;
		if (out.FindObjectByID(id) == nullptr) {
			out.S_AddObject(id, ~0u, nullptr, 0, "");
		}
	}
	return out;
}

// The bytes of one object.
inline std::vector<uint8_t> ObjectBytes(const kuSnapShot& ss, int id) {
	const objectState_t* state = ss.FindObjectByID(id);
	if (state == nullptr) {
		return {};
	}
	return std::vector<uint8_t>(state->buffer.data, state->buffer.data + state->buffer.size);
}

// A message to read, over bytes a test wrote.
class Message {
public:
	byte buffer[1024];
	kuBitMsg msg;
	Message() { msg.InitWrite(buffer, sizeof(buffer)); }
	const kuBitMsg& Read() {
		reader.InitRead(buffer, msg.GetSize());
		return reader;
	}

private:
	kuBitMsg reader;
};

}  // namespace kuNet

#endif
