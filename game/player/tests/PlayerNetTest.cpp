// The player's network records as the independent reader (tools/gamenet.py)
// decodes them, a client's reading of records and events, and the host's
// correction of a remote client, forged commands included.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/SysCvar.h"
#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"
#include "kulib/CVar.h"

namespace {

using namespace kuNet;
using kuPythonTool::Numbers;
using kuPythonTool::Shell;

// Checks the player's wire format in both directions against a Python codec: host tests write a
// record for the tool to decode, and client tests have the tool encode named fields that the
// player then reads. Client() takes one process through both roles, writing a snapshot as host and
// reading it back after StartClient. The correction tests stay on the host and put made-up
// commands through RunPhysics_RemoteClientCorrection. Tests that hook a script flag to a local
// variable must unhook it before the variable dies.
const char* const playerDefs = R"(
entityDef damage_netbullet { "damage" "10" }
)";

// The states a death on a client moves the player's script to.
const char* const playerScript = R"(
object player_net {
	void Legs_Death();
	void Torso_Death();
};
void player_net::Legs_Death() {
}
void player_net::Torso_Death() {
}
)";

class PlayerNetEnvironment : public kuNet::Environment {
public:
	PlayerNetEnvironment() : kuNet::Environment("def/netplayer.def", playerDefs) {}
	void SetUp() override {
		// Written before the base SetUp, so the file is in place for anything that is brought up
		// there. The transition test depends on its player_net object.
		kuBoxGame::WriteFile("maps/box.script", playerScript);
		kuNet::Environment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new PlayerNetEnvironment);

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Turns two digits into one byte, so "0aff" gives 10 and 255. An odd last digit is dropped, and a
// pair that does not start as a number makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2) {
		out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	}
	return out;
}

// The bytes between "hex": " and the next quote of the tool's line.
std::string HexOf(const std::string& json) {
	const size_t at = json.find("\"hex\": \"");
	// The 8 skips the key, colon, space and opening quote. Without the key the result is empty,
	// and FromHex then gives an empty message.
	return at == std::string::npos ? "" : json.substr(at + 8, json.find('"', at + 8) - at - 8);
}

// Returns the first number under the key. When there is none the expectation fails here, and the
// NaN returned compares unequal to whatever the caller wants.
double Number(const std::string& json, const char* key) {
	std::vector<double> v;
	EXPECT_TRUE(Numbers<double>(json, key, strtod, v)) << key << " in " << json;
	return v.empty() ? nan : v[0];
}

std::vector<float> List(const std::string& json, const char* key) {
	std::vector<float> v;
	EXPECT_TRUE(Numbers<float>(json, key, strtof, v)) << key << " in " << json;
	return v;
}

class PlayerNetTest : public NetGameTest {
protected:
	// GetSize counts whole bytes, so the last byte may hold a few padding bits after the record's
	// end.
	std::vector<uint8_t> Written(const kuEntity& ent) {
		Message m;
		ent.WriteToSnapshot(m.msg);
		return std::vector<uint8_t>(m.buffer, m.buffer + m.msg.GetSize());
	}
	// A hand-made record of the named fields, the rest zero.
	std::vector<uint8_t> Record(const std::string& fields) {
		// The fields stand in single quotes on the shell's command line, so the JSON must not
		// contain one. The tool cannot know how wide an entity definition index is in this game,
		// so it is passed along.
		return FromHex(HexOf(Shell("/usr/bin/python3 tools/gamenet.py encodeplayerrecord '" + fields + "' " +
		                           std::to_string(gameLocal.entityDefBits))));
	}
	static void Read(kuEntity& ent, const std::vector<uint8_t>& bytes, bool changed = false) {
		kuBitMsg msg;
		msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
		msg.SetHasChanged(changed);
		ent.ReadFromSnapshot(msg);
	}
	// Returns what ClientReceiveEvent returns: true means the event number was recognized, even
	// when its contents were refused.
	static bool Event(kuPlayer& p, int event, const Message& m) {
		kuBitMsg msg;
		msg.InitRead(m.buffer, m.msg.GetSize());
		return p.ClientReceiveEvent(event, gameLocal.time, msg);
	}
	// The host's two players on a client: 0 remote, 1 the client's own.
	void Client() {
		StartHost();
		kuSnapShot ss;
		// The snapshot has to be taken while the game is still the host; StartClient changes the
		// role, and the saved copy then populates the client.
		gameLocal.ServerWriteSnapshot(ss);
		StartClient();
		gameLocal.ClientReadSnapshot(ss);
		ASSERT_NE(NetPlayer(0), nullptr);
		ASSERT_NE(NetPlayer(1), nullptr);
		ASSERT_EQ(gameLocal.GetLocalClientNum(), 1);
	}
};

TEST_F(PlayerNetTest, TheHostsRecordsDecodeFieldByField) {
	StartHost();
	Tick();
	kuNetPlayer* p = NetPlayer(1);
	ASSERT_NE(p, nullptr);
	p->health = 73;
	p->team = 1;
	p->spectator = 3;
	p->isLagged = true;
	p->respawnEvent = 6;
	p->carryingFlag = true;
	p->weaponGone = true;
	// The top bit is set to show that the mask travels as 32 unsigned bits.
	p->inventory.weaponMask = 0x80000005;
	p->idealWeapon = -1;  // none: one past what an unsigned 6-bit field holds
	p->lastDamageLocation = -5;
	p->usercmd.buttons = 0x81;
	p->usercmd.forwardMove = -127;
	p->usercmd.rightMove = 64;
	p->viewAngles = kuAngles(0.0f, 90.0f, 0.0f);
	// These values are exact in binary, so they can be compared for equality after the trip.
	p->SetDeltaViewAngles(kuAngles(1.5f, -2.0f, 0.0f));
	p->physicsObj.SetOrigin(kuVec3(10, 20, 30));

	const std::string rec = Shell("/usr/bin/python3 tools/gamenet.py playerrecord " + Hex(Written(*p)) + " " +
	                              std::to_string(gameLocal.entityDefBits));
	struct field_t {
		const char* key;
		float want;
	} fields[] = {{"health", 73},          {"team", 1},          {"spectator", 3},       {"lagged", 1},
	              {"respawn_event", 6},    {"carrying_flag", 1}, {"weapon_gone", 1},     {"ideal_weapon", -1},
	              {"damage_location", -5}, {"buttons", 0x81},    {"forward_move", -127}, {"right_move", 64},
	              {"spectating", 0},       {"complete", 1},      {"bits_left", 0}};
	for (const field_t& f : fields) {
		if (strcmp(f.key, "complete") == 0) {
			EXPECT_NE(rec.find("\"complete\": true"), std::string::npos) << rec;
		} else if (strcmp(f.key, "bits_left") == 0) {
			// The record is packed in bits but sent in whole bytes, so up to 7 bits of padding may
			// remain.
			EXPECT_LT(Number(rec, f.key), 8.0f) << rec;
		} else {
			EXPECT_EQ(Number(rec, f.key), f.want) << f.key << " " << rec;
		}
	}
	// Read as a double, which holds 32 bits exactly; a float's 24-bit significand would lose the
	// low bits of this mask.
	EXPECT_EQ(static_cast<uint32_t>(Number(rec, "weapon_bits")), 0x80000005u);
	EXPECT_EQ(List(rec, "origin"), (std::vector<float>{10, 20, 30}));
	EXPECT_EQ(List(rec, "delta_view_angles"), (std::vector<float>{1.5f, -2.0f, 0.0f}));
	// yaw 90 is a half-turn quaternion about z
	EXPECT_NEAR(fabsf(List(rec, "view_quat")[2]), sqrtf(0.5f), 1e-5f);
	// Both parts have size 0.7071, the sine and cosine of 45 degrees, half the yaw. Only the size
	// of z is checked above, which leaves its sign to the angle convention.
	EXPECT_NEAR(Number(rec, "view_w"), sqrtf(0.5f), 1e-5f);

	// the same record as the snapshot carries it, behind the entity header
	p->flags.networkSync = true;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	// Object SNAPOBJ_ENTITIES + 1 belongs to entity 1, the player set up above. The tool needs the
	// bit widths of the class type and the entity definition to get past the header.
	const std::string obj =
	    Shell("/usr/bin/python3 tools/gamenet.py playerobject " + Hex(ObjectBytes(ss, SNAPOBJ_ENTITIES + 1)) + " " +
	          std::to_string(kuClass::GetTypeNumBits()) + " " + std::to_string(gameLocal.entityDefBits));
	EXPECT_EQ(Number(obj, "health"), 73.0f) << obj;
	EXPECT_NE(obj.find("\"complete\": true"), std::string::npos) << obj;
	EXPECT_LT(Number(obj, "bits_left"), 8.0f) << obj;
}

TEST_F(PlayerNetTest, TheStateObjectHoldsArmourAndClipsToTheirFields) {
	StartHost();
	kuNetPlayer* p = NetPlayer(1);
	ASSERT_NE(p, nullptr);
	p->inventory.weaponMask = 0x13;
	p->bobCycle = 300;
	p->stepUpTime = 1234;
	p->stepUpDelta = 2.5f;
	p->inventory.ammo[2] = 40;
	p->inventory.clip[0] = 100;  // past the signed 7-bit field
	p->inventory.clip[1] = -70;
	p->inventory.clip[2] = 12;
	struct row_t {
		int armor;
		int wire;
	} rows[] = {{300, 255}, {-4, 0}, {77, 77}};
	// Armour is held to 0..255, so 300 arrives as 255 and -4 as 0. The clips are the same in each
	// row and end at the limits of a signed 7-bit field, 63 and -64.
	for (const row_t& r : rows) {
		p->inventory.armor = r.armor;
		Message m;
		// The qualified call runs kuPlayer's own writer, with no virtual dispatch to the test
		// player's class.
		p->kuPlayer::WritePlayerStateToSnapshot(m.msg);
		const std::string out = Shell("/usr/bin/python3 tools/gamenet.py playerstate " +
		                              Hex(std::vector<uint8_t>(m.buffer, m.buffer + m.msg.GetSize())));
		EXPECT_EQ(Number(out, "armor"), r.wire) << out;
		EXPECT_EQ(Number(out, "weapon_bits"), 0x13) << out;
		// The bob cycle wraps where armour clamps: 300 keeps its low eight bits and arrives as 44.
		EXPECT_EQ(Number(out, "bob_cycle"), 300 & 0xff) << out;
		EXPECT_EQ(Number(out, "step_up_time"), 1234) << out;
		EXPECT_EQ(Number(out, "step_up_delta"), 2.5f) << out;
		EXPECT_EQ(List(out, "ammo")[2], 40) << out;
		const std::vector<float> clips = List(out, "clips");
		ASSERT_GE(clips.size(), 3u);
		EXPECT_EQ(clips[0], 63);
		EXPECT_EQ(clips[1], -64);
		EXPECT_EQ(clips[2], 12);
		EXPECT_NE(out.find("\"complete\": true"), std::string::npos) << out;
		// Unlike the entity record, this object ends exactly on a byte boundary.
		EXPECT_EQ(Number(out, "bits_left"), 0) << out;
	}
}

TEST_F(PlayerNetTest, AClientReadsTheStateObjectWholeOrKeepsWhatItHas) {
	Client();
	kuNetPlayer* p = NetPlayer(0);
	p->inventory.armor = 5;
	p->inventory.clip[3] = 9;
	// The rows build on each other: the second and third expect the clip of -20 that the first one
	// read. cut_bytes is the length kept, since 10 ends before the armour and 20 ends after it.
	// Clips are replaced as a whole set or not at all, while armour already read stays.
	struct row_t {
		const char* fields;
		int armor;
		int clip3;
	} rows[] = {
	    {R"({"armor": 200, "weapon_bits": 7, "clips": [0, 0, 0, -20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	        0, 0, 0, 0, 0, 0, 0, 0, 0, 0]})",
	     200, -20},
	    // cut inside the counts: armour taken, the counts left as they were
	    {R"({"armor": 31, "cut_bytes": 20})", 31, -20},
	    // cut before the armour: nothing taken
	    {R"({"armor": 99, "cut_bytes": 10})", 31, -20},
	};
	for (const row_t& r : rows) {
		const std::vector<uint8_t> bytes = FromHex(
		    HexOf(Shell(std::string("/usr/bin/python3 tools/gamenet.py encodeplayerstate '") + r.fields + "'")));
		kuBitMsg msg;
		msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
		p->kuPlayer::ReadPlayerStateFromSnapshot(msg);
		EXPECT_EQ(p->inventory.armor, r.armor) << r.fields;
		EXPECT_EQ(p->inventory.clip[3].Get(), r.clip3) << r.fields;
	}
}

TEST_F(PlayerNetTest, AClientsReadingFollowsTheRecordsTransitions) {
	Client();
	kuNetPlayer* remote = NetPlayer(0);
	kuNetPlayer* local = NetPlayer(1);
	// A death moves the player's script to its death states, so both players need a script object
	// that has them.
	ASSERT_TRUE(remote->scriptObject.SetType("player_net"));
	ASSERT_TRUE(local->scriptObject.SetType("player_net"));
	// A record names a damage definition by its declaration index, so the real index is looked up
	// for the rows.
	const int bullet = declManager->FindType(DECL_ENTITYDEF, "damage_netbullet", false)->Index();
	int dead = 0;

	// A death or recovery is judged by comparing the old health with the received one. A stale
	// snapshot still sets the dead flag but drops the sound. For damage, a fresh record needs a
	// known definition to set the damage time, while a stale one sets it even with the unknown
	// index 120.
	struct row_t {
		const char* name;
		bool local;
		int oldHealth;
		bool stale;
		bool megaHealth;
		std::string fields;
		std::string sounds;  // started since the row began
		int dead;            // the "AI_DEAD" value after
		bool damageTimed;    // the last damage time became the game time
		bool pulse;
	} rows[] = {
	    {"death", false, 50, false, false, R"({"health": 0})", "snd_death@1|", 1, false, false},
	    {"stale death: no sound", false, 50, true, false, R"({"health": 0})", "", 1, false, false},
	    {"damage by a known definition", false, 100, false, false,
	     R"({"health": 60, "damage_def": )" + std::to_string(bullet) + "}", "", 0, true, false},
	    {"damage by a definition past ours", false, 100, false, false, R"({"health": 60, "damage_def": 120})", "", 0,
	     false, false},
	    {"stale damage", false, 100, true, false, R"({"health": 60, "damage_def": 120})", "", 0, true, false},
	    {"health back with mega health", false, 0, false, true, R"({"health": 100})", "", 0, false, true},
	    {"health back without", false, 0, false, false, R"({"health": 100})", "", 0, false, false},
	    {"local death", true, 10, false, false, R"({"health": -20})", "snd_death@1|", 1, false, false},
	};
	for (const row_t& r : rows) {
		kuNetPlayer* p = r.local ? local : remote;
		dead = 0;
		// The script flag is pointed at a local variable, so it has to be cleared at the end of
		// the row before that variable goes away.
		p->scriptBools[kuPlayer::AI_DEAD] = reinterpret_cast<unsigned char*>(&dead);
		p->health = r.oldHealth;
		p->snapshotStale = r.stale;
		// The value 4 is bit 2 of the mask, which the reader takes as mega health when health
		// returns from 0.
		p->inventory.powerupMask = r.megaHealth ? 4 : 0;
		p->healthPulse = false;
		p->lastDamageTime = -1;
		p->sounds.clear();
		// The clock moves in each row, so a damage time equal to it can only have been set by this
		// row's record.
		gameLocal.time += 16;
		Read(*p, Record(r.fields));
		std::string sounds;
		for (const std::string& s : p->sounds) {
			sounds += s + "|";
		}
		// Each name ends in a bar, so a sound started twice would not match the single one
		// expected.
		EXPECT_EQ(sounds, r.sounds) << r.name;
		EXPECT_EQ(dead, r.dead) << r.name;
		EXPECT_EQ(p->lastDamageTime == gameLocal.time, r.damageTimed) << r.name;
		EXPECT_EQ(p->healthPulse, r.pulse) << r.name;
		p->scriptBools[kuPlayer::AI_DEAD] = nullptr;
		p->snapshotStale = false;
	}
}

TEST_F(PlayerNetTest, TheRespawnCounterRespawnsOnceForEachNewValueAndWraps) {
	Client();
	kuNetPlayer* p = NetPlayer(0);
	struct row_t {
		int lastSeen;
		int received;
		bool respawns;
	} rows[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {6, 0, true}, {3, 5, true}};
	// A respawn follows from the value being different, not larger. Going from 6 to 0 is the wrap
	// of the seven values and counts as new; going from 3 to 5 skips a value and still respawns
	// once.
	for (const row_t& r : rows) {
		p->lastSeenRespawnEvent = r.lastSeen;
		// No respawn sets -1, so any other value afterwards shows that one took place.
		p->respawnTime = -1;
		Read(*p, Record(R"({"health": 100, "respawn_event": )" + std::to_string(r.received) + "}"));
		EXPECT_EQ(p->respawnTime != -1, r.respawns) << r.lastSeen << " -> " << r.received;
		EXPECT_EQ(p->lastSeenRespawnEvent, r.received);
		if (r.respawns) {
			EXPECT_EQ(p->respawnTime, gameLocal.GetServerGameTimeMs());
			// a client's respawn moves its copy on until the next record sets it
			EXPECT_EQ(p->respawnEvent, (r.received + 1) % kuPlayer::RESPAWN_EVENTS);
		}
	}
}

TEST_F(PlayerNetTest, HandlesSpectatingAndTheIdealWeaponFollowTheRecord) {
	Client();
	kuNetPlayer* remote = NetPlayer(0);
	kuNetPlayer* local = NetPlayer(1);
	kuEntity* weapon = nullptr;
	kuDict args;
	args.Set("classname", "net_weapon");
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &weapon));
	kuEntity* light = Spawn("net_box");
	ASSERT_NE(weapon, nullptr);
	ASSERT_NE(light, nullptr);
	// Records refer to entities by spawn identifier, not by entity number.
	const int weaponId = gameLocal.GetSpawnId(weapon);
	const int lightId = gameLocal.GetSpawnId(light);

	Read(*remote, Record(R"({"health": 100, "weapon": )" + std::to_string(weaponId) + R"(, "enviro_light": )" +
	                     std::to_string(lightId) + R"(, "spectating": 1, "spectator": 15})"));
	EXPECT_EQ(remote->weapon.GetEntity(), weapon);
	EXPECT_EQ(static_cast<kuWeapon*>(weapon)->GetOwner(), remote);
	EXPECT_EQ(remote->currentWeapon, -1);
	EXPECT_EQ(remote->enviroSuitLight.GetEntity(), light);
	EXPECT_TRUE(remote->spectating);
	// a followed client past the slots is the player's own number
	EXPECT_EQ(remote->spectator, remote->entityNumber);

	// identifiers that name nothing here leave the handles as they are
	Read(*remote, Record(R"({"health": 100, "weapon": 12345678, "enviro_light": 12345678, "spectator": 5})"));
	EXPECT_EQ(remote->weapon.GetEntity(), weapon);
	EXPECT_EQ(remote->enviroSuitLight.GetEntity(), light);
	// The second record leaves the spectating field at zero, and that alone ends spectating.
	EXPECT_FALSE(remote->spectating);
	// A number inside the slots is kept as sent, although only clients 0 and 1 were set up here.
	EXPECT_EQ(remote->spectator, 5);

	// the client's own choice stands until the host has run the command that made it
	local->usercmd.clientGameMs = 500;
	local->idealWeapon = 4;
	// The local choice was made in the command of time 500. With the host at 499 the received 2 is
	// ignored and 4 stays; at exactly 500 it is taken, and so is a later -1, meaning no weapon.
	struct row_t {
		int serverRan;
		int received;
		int want;
	} rows[] = {{499, 2, 4}, {500, 2, 2}, {600, -1, -1}};
	for (const row_t& r : rows) {
		// Slot 1 is the local client, so this is how far the host has run its commands.
		gameLocal.usercmdClientTime[1] = r.serverRan;
		Read(*local, Record(R"({"health": 100, "ideal_weapon": )" + std::to_string(r.received) + "}"));
		EXPECT_EQ(local->idealWeapon.Get(), r.want) << r.serverRan;
	}
	// a remote player takes what it is sent
	remote->idealWeapon = 3;
	Read(*remote, Record(R"({"health": 100, "ideal_weapon": 7})"));
	EXPECT_EQ(remote->idealWeapon.Get(), 7);
}

// Taking a weapon names it and its world model after the player, so one whose
// names another entity holds (the player's weapon sent as its flashlight and the
// flashlight as its weapon) stays where it is until they are free: naming into a
// name in use is a game error.
TEST_F(PlayerNetTest, AWeaponIsTakenOnlyUnderNamesNoOtherEntityHolds) {
	Client();
	kuNetPlayer* remote = NetPlayer(0);
	auto spawnWeapon = [] {
		kuEntity* ent = nullptr;
		kuDict args;
		args.Set("classname", "net_weapon");
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return ent;
	};
	kuEntity* weapon = spawnWeapon();
	kuEntity* flashlight = spawnWeapon();
	ASSERT_NE(weapon, nullptr);
	ASSERT_NE(flashlight, nullptr);
	const std::string w = std::to_string(gameLocal.GetSpawnId(weapon));
	const std::string f = std::to_string(gameLocal.GetSpawnId(flashlight));
	auto record = [&](const std::string& weaponId, const std::string& flashlightId) {
		return Record(R"({"health": 100, "weapon": )" + weaponId + R"(, "flashlight": )" + flashlightId + "}");
	};
	Read(*remote, record(w, f));
	ASSERT_EQ(remote->weapon.GetEntity(), weapon);
	ASSERT_EQ(remote->flashlight.GetEntity(), flashlight);
	// Copied into strings because the entities may be renamed and the weapon is deleted later,
	// while these names are still needed for comparison.
	const std::string weaponName = weapon->name.c_str(), flashlightName = flashlight->name.c_str();
	EXPECT_EQ(weaponName, std::string(remote->name.c_str()) + "_weapon");
	EXPECT_EQ(flashlightName, std::string(remote->name.c_str()) + "_weapon_flashlight");

	// The same two identifiers swapped: each entity would need a name the other one still holds,
	// so neither handle nor name may change.
	Read(*remote, record(f, w));
	EXPECT_EQ(remote->weapon.GetEntity(), weapon);
	EXPECT_EQ(remote->flashlight.GetEntity(), flashlight);
	EXPECT_EQ(weapon->name.c_str(), weaponName);
	EXPECT_EQ(flashlight->name.c_str(), flashlightName);
	// Lookup by name is checked as well, because the game's name table must agree with the names
	// stored in the entities.
	EXPECT_EQ(gameLocal.FindEntity(weaponName.c_str()), weapon);
	EXPECT_EQ(gameLocal.FindEntity(flashlightName.c_str()), flashlight);

	// once the weapon is gone its name is free, and the same record takes the flashlight as the weapon
	delete weapon;
	Read(*remote, record(f, "0"));
	EXPECT_EQ(remote->weapon.GetEntity(), flashlight);
	EXPECT_EQ(flashlight->name.c_str(), weaponName);
	EXPECT_EQ(gameLocal.FindEntity(weaponName.c_str()), flashlight);
}

TEST_F(PlayerNetTest, ARemotePlayersViewAndCommandComeFromTheRecordButNotForTheLocalOne) {
	Client();
	kuNetPlayer* remote = NetPlayer(0);
	kuNetPlayer* local = NetPlayer(1);
	int crouch = 0;
	// Points at a local variable for the first read, and is unhooked before the later ones.
	remote->scriptBools[kuPlayer::AI_CROUCH] = reinterpret_cast<unsigned char*>(&crouch);
	// x, y and z a little over unit length still give a real w
	const std::string fields =
	    R"({"health": 100, "view_quat": [0.6, 0.6, 0.6], "buttons": 3, "forward_move": -100, "right_move": 7,
	        "conditions": {"crouch": 1}, "delta_view_angles": [1, 2, 3]})";
	Read(*remote, Record(fields));
	EXPECT_TRUE(std::isfinite(remote->nextViewQuat.w));
	// Three times 0.36 is 1.08, so 1 minus the sum is -0.08. Its size is used under the root,
	// giving about 0.283 instead of a NaN.
	EXPECT_NEAR(remote->nextViewQuat.w, sqrtf(0.08f), 1e-4f);
	EXPECT_EQ(remote->usercmd.buttons, 3);
	EXPECT_EQ(remote->usercmd.forwardMove, -100);
	EXPECT_EQ(remote->usercmd.rightMove, 7);
	EXPECT_EQ(crouch, 1);
	EXPECT_EQ(remote->GetDeltaViewAngles().yaw, 2.0f);
	remote->scriptBools[kuPlayer::AI_CROUCH] = nullptr;

	local->usercmd.forwardMove = 5;
	Read(*local, Record(fields));
	// The local player's command comes from its own input, so the -100 in the record must not
	// replace it.
	EXPECT_EQ(local->usercmd.forwardMove, 5);

	// non-finite values keep the old ones; a record cut short changes nothing
	Read(*remote, Record(R"({"health": 100, "view_quat": [NaN, 0, 0], "delta_view_angles": [Infinity, 0, 0]})"));
	EXPECT_TRUE(std::isfinite(remote->nextViewQuat.x));
	// The angles are refused as a whole: the yaw sent was a valid 0, but the infinite part beside
	// it keeps the old 2.
	EXPECT_EQ(remote->GetDeltaViewAngles().yaw, 2.0f);
	// finite parts far past unit length would give an infinite w
	const kuQuat kept = remote->nextViewQuat;
	// Each part is finite, but the square of 3e23 is about 9e46, past the largest float of about
	// 3.4e38. Checking the parts alone would not catch this.
	Read(*remote, Record(R"({"health": 100, "view_quat": [3e23, 2e23, 1e23]})"));
	EXPECT_EQ(remote->nextViewQuat.w, kept.w);
	EXPECT_TRUE(std::isfinite(remote->nextViewQuat.w));
	// The shortened record carries health 5, and none of it may be applied. This is stricter than
	// the state object, which keeps armour read before the cut.
	Read(*remote, Record(R"({"health": 5, "cut_bytes": 60})"));
	EXPECT_EQ(remote->health, 100);
}

TEST_F(PlayerNetTest, AClientTakesThePlayersEventsAndRefusesDamagedOnes) {
	Client();
	kuNetPlayer* p = NetPlayer(0);
	// Unusable contents are still reported as handled, since the event belongs to the player; only
	// a number past the player's events returns false. Free flight takes six floats, position then
	// angles, and the cut row sends two of them.
	struct row_t {
		const char* name;
		int event;
		std::vector<float> floats;
		int tail;  // an 8-bit field after the floats, -1 none
		bool handled;
	} rows[] = {
	    {"free flight", kuPlayer::EVENT_SPECTATE_FREEFLY, {10, 20, 30, 0, 90, 0}, -1, true},
	    {"free flight not finite", kuPlayer::EVENT_SPECTATE_FREEFLY, {nan, 20, inf, 0, 0, 0}, -1, true},
	    {"free flight cut", kuPlayer::EVENT_SPECTATE_FREEFLY, {1, 2}, -1, true},
	    {"knock-back", kuPlayer::EVENT_KNOCKBACK, {0, 0, 500}, 200, true},
	    {"knock-back not finite", kuPlayer::EVENT_KNOCKBACK, {nan, 0, 0}, 200, true},
	    {"past the player's events", 12, {}, -1, false},
	};
	for (const row_t& r : rows) {
		// Set back for each row, so a refused event can be recognized by an origin and velocity
		// that have not moved.
		p->physicsObj.SetOrigin(kuVec3(1, 1, 1));
		p->physicsObj.SetLinearVelocity(kuVec3(0, 0, 0));
		Message m;
		for (float f : r.floats) {
			m.msg.WriteFloat(f);
		}
		if (r.tail >= 0) {
			// The knock-back's duration in milliseconds, one byte after the three floats of its
			// velocity.
			m.msg.WriteByte(r.tail);
		}
		EXPECT_EQ(Event(*p, r.event, m), r.handled) << r.name;
		const kuVec3 origin = p->physicsObj.GetOrigin();
		const kuVec3 velocity = p->physicsObj.GetLinearVelocity();
		EXPECT_TRUE(std::isfinite(origin.x) && std::isfinite(origin.z) && std::isfinite(velocity.x)) << r.name;
		if (strcmp(r.name, "free flight") == 0) {
			// The player is placed a quarter unit above the height that was sent.
			EXPECT_EQ(origin, kuVec3(10, 20, 30.25f));
		} else if (strcmp(r.name, "knock-back") == 0) {
			EXPECT_EQ(velocity, kuVec3(0, 0, 500));
		} else {
			EXPECT_EQ(origin, kuVec3(1, 1, 1)) << r.name;
			EXPECT_EQ(velocity, kuVec3(0, 0, 0)) << r.name;
		}
	}

	// a power-up index outside the eight clears and gives nothing
	for (int index : {8, 200, -1}) {
		// With the eight bits set, a clear that reached the wrong power-up would show. The
		// duration of 0 below asks for exactly such a clear.
		p->inventory.powerupMask = 0xff;
		Message m;
		m.msg.WriteShort(index);
		m.msg.WriteShort(0);
		EXPECT_TRUE(Event(*p, kuPlayer::EVENT_POWERUP, m));
		EXPECT_EQ(p->inventory.powerupMask, 0xff) << index;
	}

	// spectating forced, and a pickup name held to 127 characters
	Message spec;
	spec.msg.WriteBits(1, 1);
	EXPECT_TRUE(Event(*p, kuPlayer::EVENT_SPECTATE, spec));
	EXPECT_TRUE(p->spectating);
	Message dmg;
	dmg.msg.WriteShort(0);
	EXPECT_TRUE(Event(*p, kuAnimatedEntity::EVENT_ADD_DAMAGE_EFFECT, dmg));  // ignored while spectating
	Message name;
	name.msg.WriteString(std::string(300, 'a').c_str());
	const int names = p->inventory.pickupNames.Num();
	EXPECT_TRUE(Event(*p, kuPlayer::EVENT_ADD_PICKUP_NAME, name));
	// Fatal on failure, because the next line indexes the name that should have been added.
	ASSERT_EQ(p->inventory.pickupNames.Num(), names + 1);
	EXPECT_EQ(p->inventory.pickupNames[names].Length(), 127);
}

TEST_F(PlayerNetTest, ReadersRunOutOfMemoryAnywhereWithoutHarm) {
	Client();
	kuNetPlayer* p = NetPlayer(0);
	// Both messages are encoded outside the sweep, so the tool runs once for each and the sweep
	// covers the readers.
	const std::vector<uint8_t> record = Record(R"({"health": 80, "spectating": 1, "team": 1})");
	const std::vector<uint8_t> stateBytes = FromHex(
	    HexOf(Shell("/usr/bin/python3 tools/gamenet.py encodeplayerstate '{\"armor\": 9, \"weapon_bits\": 3}'")));
	// The body may run many times, so it first puts back what the last run changed. Its
	// expectations hold for each run: a failed allocation may not lose a field or the pickup name.
	const int runs = kuTestSweepAllocationFailures([&] {
		p->health = 100;
		// Matches the counter the record leaves at zero, so reading it does not start a respawn.
		p->lastSeenRespawnEvent = 0;
		// already spectating: a change would run Spectate, whose Init restores the client's own health
		p->spectating = true;
		p->inventory.pickupNames.Clear();
		Read(*p, record);
		kuBitMsg state;
		state.InitRead(stateBytes.data(), static_cast<int>(stateBytes.size()));
		p->kuPlayer::ReadPlayerStateFromSnapshot(state);
		Message name;
		name.msg.WriteString("a pickup");
		Event(*p, kuPlayer::EVENT_ADD_PICKUP_NAME, name);
		EXPECT_EQ(p->health, 80);
		EXPECT_EQ(p->team, 1);
		EXPECT_TRUE(p->spectating);
		EXPECT_EQ(p->inventory.armor, 9);
		EXPECT_EQ(p->inventory.pickupNames.Num(), 1);
		return true;
	});
	EXPECT_GE(runs, 1);
}

TEST_F(PlayerNetTest, ARemotePlayerIsPlacedBetweenItsRecordsUnlessLaggedAndVoiceGoesByTeam) {
	Client();
	kuNetPlayer* remote = NetPlayer(0);
	// Two records are needed to have something to interpolate between: x is 0 in the first and 20
	// in the second, so a fraction of 0.5 gives 10 and 0.25 gives 5.
	Read(*remote, Record(R"({"health": 100, "team": 1, "physics": {"origin": [0, 0, 40]}})"));
	Read(*remote, Record(R"({"health": 100, "team": 1, "physics": {"origin": [20, 0, 40]}})"));
	struct row_t {
		bool lagged;
		bool spectating;
		float fraction;
		float x;   // after; a lagged player stays where it was
		int team;  // the lobby user's, after
	} rows[] = {
	    {false, false, 0.5f, 10, 1}, {false, false, 0.25f, 5, 1}, {true, false, 1.0f, 5, 1}, {true, true, 1.0f, 5, 2}};
	// The rows run in order. The lagged ones pass a fraction of 1, which would give 20, but x
	// stays at the 5 of the row before. A spectator is filed under lobby team 2, whatever its own
	// team is.
	for (const row_t& r : rows) {
		remote->isLagged = r.lagged;
		remote->spectating = r.spectating;
		remote->ClientThink(gameLocal.time, r.fraction, true);
		EXPECT_NEAR(remote->physicsObj.PlayerGetOrigin().x, r.x, 1e-3f) << r.fraction << " " << r.lagged;
		const int index = net.lobby.GetLobbyUserIndexFromLobbyUserID(gameLocal.clientLobbyUsers[0]);
		ASSERT_GE(index, 0);
		EXPECT_EQ(net.lobby.users[index].team, r.team);
	}
}

// ---- the host's correction of a remote client ------------------------------------------------

class PlayerCorrectionTest : public PlayerNetTest {
protected:
	kuNetPlayer* p = nullptr;
	const kuVec3 start = kuVec3(0, 0, 40);

	void SetUp() override {
		PlayerNetTest::SetUp();
		StartHost();
		p = NetPlayer(1);
		ASSERT_NE(p, nullptr);
		gameLocal.userCmdMgr = &cmds;
	}
	void TearDown() override {
		// The manager is a member of the fixture, so the game's pointer to it is dropped before
		// the base takes the game down.
		gameLocal.userCmdMgr = nullptr;
		PlayerNetTest::TearDown();
	}
	// The command of this tick, with `queued` commands not yet read behind it.
	void Command(const kuVec3& position, float speedSquared, int serverMs = 100, int queued = 2) {
		// With nothing queued the write position is 11, one past the command being read; with two
		// queued it is 13.
		cmds.readFrame[1] = 10;
		cmds.writeFrame[1] = 11 + queued;
		p->oldCmd = p->usercmd;
		// The two commands lie 16 ms apart on the client's clock, the same step the game time
		// takes below.
		p->oldCmd.clientGameMs = 1000;
		p->usercmd.clientGameMs = 1016;
		p->usercmd.serverGameMs = serverMs;
		p->usercmd.position = position;
		p->usercmd.speedSquared = speedSquared;
		p->physicsObj.SetOrigin(start);
		// Speed 10 is what remains whenever the correction leaves the velocity alone, so it is the
		// expected value in the refused rows.
		p->physicsObj.SetLinearVelocity(kuVec3(10, 0, 0));
		// as the move of the command left it
		p->physicsObj.SetClipMask(kuPlayer::MASK_PLAYER_MOVE);
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
	}
};

TEST_F(PlayerCorrectionTest, TheHostTakesWhatTheClientCouldHaveReachedAndRefusesTheRest) {
	// Taken from the player so that the last row stays above the limit, whatever the movement
	// settings are.
	const float fastest = p->FastestMove();
	// Nine tenths of the reported horizontal offset is taken: 50 becomes 45 and 20 becomes 18.
	// Height is not blended: 40.5 leaves the host at 40, while 42 is taken as it is. The speed
	// arrives squared, so 40000 means 200.
	struct row_t {
		const char* name;
		kuVec3 reported;
		float speedSquared;
		int serverMs;
		int queued;
		kuVec3 origin;  // after
		float speed;    // after
	} rows[] = {
	    {"blended 90% horizontally, the host's z under 1 unit", kuVec3(50, 0, 40.5f), 100, 100, 2, kuVec3(45, 0, 40),
	     10},
	    {"the client's z from 1 unit on", kuVec3(0, 20, 42), 100, 100, 2, kuVec3(0, 18, 42), 10},
	    {"a speed told", kuVec3(0, 0, 40), 200 * 200, 100, 2, kuVec3(0, 0, 40), 200},
	    {"a negative squared speed stops", kuVec3(0, 0, 40), -5000, 100, 2, kuVec3(0, 0, 40), 0},
	    {"within the tolerance the speed stays", kuVec3(0, 0, 40), 900, 100, 2, kuVec3(0, 0, 40), 10},
	    {"gate: a command from before the respawn", kuVec3(50, 0, 40), 200 * 200, 0, 2, start, 10},
	    {"gate: no command waiting behind it", kuVec3(50, 0, 40), 200 * 200, 100, 0, start, 10},
	    {"forged: a place out of reach", kuVec3(100000, 0, 40), 100, 100, 2, start, 10},
	    {"forged: not a number", kuVec3(nan, 0, 40), 200 * 200, 100, 2, start, 10},
	    {"forged: infinite height", kuVec3(0, 0, inf), 100, 100, 2, start, 10},
	    {"forged: an infinite speed", kuVec3(0, 0, 40), inf, 100, 2, start, 10},
	    {"forged: faster than any move", kuVec3(0, 0, 40), (fastest + 1000) * (fastest + 1000), 100, 2, start, 10},
	};
	for (const row_t& r : rows) {
		// A command counts only when its server time is later than the respawn. With the respawn
		// at 0, a time of 100 passes and 0 does not.
		p->respawnTime = 0;
		Command(r.reported, r.speedSquared, r.serverMs, r.queued);
		// This gate looks at timing and waiting commands, not at the values, so the forged rows
		// pass it and must be refused by the correction itself.
		EXPECT_EQ(p->AllowClientAuthPhysics(), r.serverMs > 0 && r.queued > 0) << r.name;
		p->RunPhysics_RemoteClientCorrection();
		const kuVec3 o = p->physicsObj.GetOrigin();
		EXPECT_NEAR(o.x, r.origin.x, 1e-3f) << r.name;
		EXPECT_NEAR(o.y, r.origin.y, 1e-3f) << r.name;
		EXPECT_NEAR(o.z, r.origin.z, 1e-3f) << r.name;
		// A refusal covers the whole command: the row with the NaN position also reports a
		// plausible speed of 200, yet the host keeps its 10.
		EXPECT_NEAR(p->physicsObj.GetLinearVelocity().Length(), r.speed, 1e-2f) << r.name;
	}
}

}  // namespace
