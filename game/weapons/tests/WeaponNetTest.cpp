// The weapon's network record as the independent reader (tools/gamenet.py)
// decodes it, and a client's reading of records and of the reload and skin
// events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/SaveGame.h"
#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/NetGame.h"
#include "game/tests/support/SaveFiles.h"

namespace {

using namespace kuNet;
using kuPythonTool::Shell;

// GoogleTest takes ownership of the environment and deletes it after the run. The initialiser runs
// before main, so the environment is registered by the time the first test starts. The pointer
// exists to give the call a place at namespace scope.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

// Holds one weapon in a host or client game. The host tests read back what the weapon writes. The
// client tests call ClientWeapon first and then feed hand-made records through Read and events
// through Event, looking at the weapon's fields and at the four ints below.
class WeaponNetTest : public NetGameTest {
protected:
	kuWeapon* weapon = nullptr;
	// These ints are the storage behind four of the weapon's script booleans once ClientWeapon has
	// run. The weapon holds byte pointers to them, while the tests compare the whole int with 0 or
	// 1, so they must start at zero.
	int netFiring = 0;
	int attack = 0;
	int netReload = 0;
	int netEndReload = 0;

	// Uses EXPECT because a function that returns a value cannot hold an ASSERT. The result may
	// therefore be null, and callers check it before use. The cast is unchecked and relies on
	// net_weapon being defined as a kuWeapon.
	kuWeapon* SpawnWeapon() {
		kuDict args;
		args.Set("classname", "net_weapon");
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return static_cast<kuWeapon*>(ent);
	}
	// A client whose weapon belongs to the given player and has its script variables.
	void ClientWeapon(int ownerNum) {
		// The host has to exist first: its snapshot is written before the switch to a client,
		// which then reads that same message and so learns of the players that NetPlayer looks up.
		StartHost();
		kuSnapShot ss;
		gameLocal.ServerWriteSnapshot(ss);
		StartClient();
		gameLocal.ClientReadSnapshot(ss);
		// The tests depend on this number: owner 0 is a remote player, owner 1 the local one, and
		// index 1 of the command times belongs to the local client.
		ASSERT_EQ(gameLocal.GetLocalClientNum(), 1);
		weapon = SpawnWeapon();
		ASSERT_NE(weapon, nullptr);
		weapon->owner = NetPlayer(ownerNum);
		weapon->scriptBools[kuWeapon::WEAPON_NETFIRING] = reinterpret_cast<unsigned char*>(&netFiring);
		weapon->scriptBools[kuWeapon::WEAPON_ATTACK] = reinterpret_cast<unsigned char*>(&attack);
		weapon->scriptBools[kuWeapon::WEAPON_NETRELOAD] = reinterpret_cast<unsigned char*>(&netReload);
		weapon->scriptBools[kuWeapon::WEAPON_NETENDRELOAD] = reinterpret_cast<unsigned char*>(&netEndReload);
	}
	// Cuts the links made by ClientWeapon before the base class ends the game, so nothing at
	// shut-down reaches this fixture's ints through the weapon. The loop variable is a reference
	// to the pointer; a copy would leave the array as it was.
	void TearDown() override {
		if (weapon != nullptr) {
			for (unsigned char*& b : weapon->scriptBools) {
				b = nullptr;
			}
			// the players go first at shut-down
			weapon->owner = nullptr;
		}
		NetGameTest::TearDown();
	}
	// Builds a record by hand in the order and widths the weapon reads: a signed 7-bit clip (-64
	// to 63), 32 bits of world model, then one bit each for light and firing, 41 bits in all. A
	// change to the record's layout has to be made here too.
	void Read(int clip, int worldModel, int light, int firing) {
		Message m;
		m.msg.WriteBits(clip, -7);
		m.msg.WriteBits(worldModel, 32);
		m.msg.WriteBits(light, 1);
		m.msg.WriteBits(firing, 1);
		weapon->ReadFromSnapshot(m.Read());
	}
	// The reader is laid over m's own buffer and covers the bytes written, so m must outlive the
	// call, and an event built from a fresh Message carries no data.
	bool Event(int event, int time, const Message& m) {
		kuBitMsg msg;
		msg.InitRead(m.buffer, m.msg.GetSize());
		return weapon->ClientReceiveEvent(event, time, msg);
	}
};

TEST_F(WeaponNetTest, TheHostsRecordDecodesWithItsClipHeldToTheField) {
	StartHost();
	weapon = SpawnWeapon();
	ASSERT_NE(weapon, nullptr);
	struct row_t {
		int clip;
		const char* state;
		bool light;
		std::string want;
	} rows[] = {
	    {12, "Fire", true, R"({"clip": 12, "complete": true, "firing": 1, "light_on": 1, "world_model": 77})"},
	    // a clip past the signed 7-bit field would end the host: it travels at the field's end
	    {70, "Idle", false, R"({"clip": 63, "complete": true, "firing": 0, "light_on": 0, "world_model": 77})"},
	    {-100, "fire", false, R"({"clip": -64, "complete": true, "firing": 1, "light_on": 0, "world_model": 77})"},
	};
	// One weapon serves all rows, so each row sets the four fields anew. The lower-case "fire" row
	// expects a firing bit of 1: the state's name is compared without regard to case.
	for (const row_t& r : rows) {
		weapon->ammoClip = r.clip;
		weapon->idealState = r.state;
		weapon->lightOn = r.light;
		weapon->worldModelId = 77;
		Message m;
		weapon->WriteToSnapshot(m.msg);
		const std::vector<uint8_t> bytes(m.buffer, m.buffer + m.msg.GetSize());
		// The path is relative, so the test must run from the directory that holds tools. The
		// reader ends its output with a line break, which the expected text needs as well.
		EXPECT_EQ(Shell("/usr/bin/python3 tools/gamenet.py weapon " + Hex(bytes)), r.want + "\n") << r.clip;
	}
}

TEST_F(WeaponNetTest, ARemoteOwnersFiringBitSetsEachStateOnce) {
	ClientWeapon(0);
	struct row_t {
		int bit;
		const char* state;  // the ideal state after; "-" left as it was
	} rows[] = {{1, "Fire"}, {1, "-"}, {0, "Idle"}, {0, "-"}, {1, "Fire"}};
	for (const row_t& r : rows) {
		// The mark shows whether this record set the state. In the second row the bit stays 1, so
		// "-" must survive; in the third it falls to 0 and "Idle" replaces it.
		weapon->idealState = "-";
		Read(5, 0, 0, r.bit);
		EXPECT_STREQ(weapon->GetIdealState(), r.state) << r.bit;
		EXPECT_EQ(netFiring, r.bit);
		EXPECT_EQ(attack, r.bit);
		EXPECT_EQ(weapon->IsFiring(), r.bit == 1);
		EXPECT_EQ(weapon->AmmoInClip(), 5);
	}
}

TEST_F(WeaponNetTest, TheLocalClipIsKeptUntilTheHostRanTheCommandThatChangedIt) {
	ClientWeapon(1);
	weapon->ammoClip = 9;
	weapon->clipChangeTime = 500;
	struct row_t {
		int serverRan;
		int received;
		int want;
	} rows[] = {{499, 4, 9}, {500, 3, 3}, {800, 2, 2}};
	for (const row_t& r : rows) {
		// The clip last changed at 500. At 499 the host has not reached that command, so the
		// received 4 is dropped and 9 stays; at exactly 500 the received 3 is taken. Rows build on
		// each other.
		gameLocal.usercmdClientTime[1] = r.serverRan;
		Read(r.received, 0, 0, 1);
		EXPECT_EQ(weapon->AmmoInClip(), r.want) << r.serverRan;
	}
	// the local player's weapon shows its own firing, never the host's
	EXPECT_EQ(netFiring, 0);

	// without an owner the record moves nothing but the world model and firing flag
	weapon->owner = nullptr;
	weapon->ammoClip = 9;
	kuEntity* model = Spawn("net_box");
	Read(-3, gameLocal.GetSpawnId(model), 0, 1);
	EXPECT_EQ(weapon->AmmoInClip(), 9);
	EXPECT_EQ(weapon->GetWorldModel(), model);
	EXPECT_TRUE(weapon->IsFiring());
	// an identifier of nothing here leaves the world model
	Read(-3, 0x12345, 0, 0);
	EXPECT_EQ(weapon->GetWorldModel(), model);
}

TEST_F(WeaponNetTest, ReloadEventsShowForARemoteOwnerWhileYoung) {
	ClientWeapon(0);
	struct row_t {
		int event;
		int age;
		int reload;
		int endReload;
	} rows[] = {{kuWeapon::EVENT_RELOAD, 999, 1, 0},
	            {kuWeapon::EVENT_RELOAD, 1000, 0, 1},
	            {kuWeapon::EVENT_ENDRELOAD, 5000, 0, 1}};
	for (const row_t& r : rows) {
		// The two flags start opposite to what a shown event would leave. A reload aged 999 ms
		// sets the first and clears the second; at 1000 ms both keep their start values. An end of
		// reload has no such age limit: 5000 ms still counts.
		netReload = 0;
		netEndReload = 1;
		if (r.event == kuWeapon::EVENT_ENDRELOAD) {
			netEndReload = 0;
		}
		EXPECT_TRUE(Event(r.event, gameLocal.time - r.age, Message()));
		EXPECT_EQ(netReload, r.reload) << r.event << " " << r.age;
		EXPECT_EQ(netEndReload, r.endReload) << r.event << " " << r.age;
	}
	// the local owner's weapon runs its own reload
	weapon->owner = NetPlayer(1);
	netReload = 0;
	EXPECT_TRUE(Event(kuWeapon::EVENT_RELOAD, gameLocal.time, Message()));
	EXPECT_EQ(netReload, 0);
}

TEST_F(WeaponNetTest, ASkinEventClearsWithNoneAndIgnoresAnIndexPastTheTable) {
	ClientWeapon(0);
	// An address that is not null and is compared, never followed, since no skin lives there. It
	// tells a skin left alone from one cleared, and must be taken off again before anything draws
	// the model.
	const kuDeclSkin* marker = reinterpret_cast<const kuDeclSkin*>(&netFiring);
	struct row_t {
		int index;
		bool cut;
		bool cleared;
	} rows[] = {{-1, false, true}, {1 << 20, false, false}, {-2, false, false}, {-1, true, false}};
	for (const row_t& r : rows) {
		weapon->GetRenderEntity()->customSkin = marker;
		Message m;
		// The cut row writes two bytes where the event expects four. Its -1 must then not count as
		// "no skin", yet the event is still reported as handled.
		if (r.cut) {
			m.msg.WriteShort(r.index);
		} else {
			m.msg.WriteLong(r.index);
		}
		EXPECT_TRUE(Event(kuWeapon::EVENT_CHANGESKIN, gameLocal.time, m));
		EXPECT_EQ(weapon->GetRenderEntity()->customSkin == nullptr, r.cleared) << r.index;
		weapon->GetRenderEntity()->customSkin = nullptr;
	}
}

TEST_F(WeaponNetTest, ASavedWeaponComesBackAndAClearedOneComesBackCleared) {
	StartHost();
	weapon = SpawnWeapon();
	ASSERT_NE(weapon, nullptr);
	weapon->ammoType = 2;
	weapon->ammoRequired = 1;
	weapon->clipSize = 12;
	weapon->ammoClip = 7;
	weapon->lowAmmo = 3;
	weapon->zoomFov = 40;
	weapon->state = "Idle";
	weapon->idealState = "Fire";
	weapon->lightOn = true;
	weapon->muzzleFlashHandle = -1;
	weaponParticle_t part = {};
	strcpy(part.name, "smoke");
	strcpy(part.particlename, "");
	part.active = true;
	part.startTime = 55;
	part.joint = 2;
	part.smoke = true;
	weapon->weaponParticles.Set(part.name, part);
	weaponLight_t light = {};
	strcpy(light.name, "glow");
	light.startTime = 9;
	light.joint = 4;
	light.lightHandle = -1;
	light.light.axis = mat3_identity;
	weapon->weaponLights.Set(light.name, light);

	SaveFiles files;
	// The object list goes first because the restoring side creates its objects from it before any
	// object reads its own fields.
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		weapon->Save(&save);
	});
	// an independent reader walks the record: a cleared weapon saves an empty definition name
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--weapon", "weapon_save"), "weapon 3 Idle Fire 0 " +
	                                                                        std::to_string(weapon->worldModelId) +
	                                                                        " def -\n"
	                                                                        "clip 2 1 12 7 3 40\n"
	                                                                        "lights -1 -1 -1 -1 1\n"
	                                                                        "particle smoke - 1 55 2 1\n"
	                                                                        "light glow 0 9 4 -1\n"
	                                                                        "end\n");

	// A second weapon with its own fresh fields takes the restore, so the values checked below can
	// have come from nowhere but the file.
	kuWeapon* copy = SpawnWeapon();
	ASSERT_NE(copy, nullptr);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	copy->Restore(&restore);
	EXPECT_EQ(copy->GetDeclEntityDef(), nullptr);
	EXPECT_EQ(copy->AmmoInClip(), 7);
	EXPECT_EQ(copy->ClipSize(), 12);
	EXPECT_STREQ(copy->GetState(), "Idle");
	EXPECT_STREQ(copy->GetIdealState(), "Fire");
	EXPECT_EQ(copy->GetOwner(), nullptr);
	ASSERT_EQ(copy->weaponParticles.Num(), 1);
	EXPECT_EQ(copy->weaponParticles.GetIndex(0)->startTime, 55);
	ASSERT_EQ(copy->weaponLights.Num(), 1);
	EXPECT_EQ(copy->weaponLights.GetIndex(0)->joint, 4);
	EXPECT_EQ(copy->weaponLights.GetIndex(0)->lightHandle, -1);
}

}  // namespace
