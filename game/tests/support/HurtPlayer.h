/*
 * Puts entity definitions and a game script in place once, then builds a small two-room map around
 * one player for each test. Environment's set-up has to run before a HurtTest starts, because the
 * map's worldspawn names player_hurt, which exists only through those definitions and that script.
 * From there a test works on P() and enemy, steps the clock with SetTime, and may change the cvars
 * that TearDown writes back.
 */
#ifndef GAME_TESTS_SUPPORT_HURTPLAYER_H
#define GAME_TESTS_SUPPORT_HURTPLAYER_H

// A single-player box game whose player has a script object with every
// condition variable, a few weapon slots, ammunition types and the damage
// definitions the damage and give tests hit it with; the clock is set by the
// test. The room world can say that two rooms share air.

#include <gtest/gtest.h>

#include <string>

#include "game/player/Player.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/StillWeapon.h"

namespace kuHurt {

// The three methods have empty bodies, so the object has those names to call without any effect.
// Its name has to match the "scriptobject" key of player_hurt in the definitions below.
const char* const playerScript = R"(
object player_hurt {
	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;
	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RUN;
	boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT; boolean AI_TURN_RIGHT;
	void init();
	void Legs_Death();
	void Torso_Death();
};
void player_hurt::init() {
}
void player_hurt::Legs_Death() {
}
void player_hurt::Torso_Death() {
}
)";

// Entries lean on each other by name: weapon_pistol takes its spawnclass and script object from
// weapon_fists and replaces just the icon, so a change to weapon_fists reaches it too. Damage
// amounts read against 100 health and 0 armor: five unscaled hits of damage_twenty add up to the
// full 100.
const char* const defs = R"(
entityDef player_hurt {
	"spawnclass" "kuPlayer"
	"scriptobject" "player_hurt"
	"health" "100"
	"maxhealth" "100"
	"armor" "0"
	"maxarmor" "100"
	"max_ammo_bullets" "50"
	"max_ammo_vitalstone" "3"
	"def_weapon0" "weapon_fists"
	"def_weapon1" "weapon_pistol"
	"def_weapon2" "weapon_shotgun"
	"def_weapon3" "weapon_pda"
	"def_weapon4" "weapon_zevuriro"
	"respawn_delay" "2"
	"snd_abysstime_start" "abyss_start"
	"snd_abysstime_loop" "abyss_loop"
}
entityDef player_vorkmarine_mp { "inherit" "player_hurt" }
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" "ammo_shells" "2" "ammo_vitalstone" "3" }
entityDef ammo_names { "ammo_bullets" "Bullets" "ammo_shells" "Shells" }
entityDef weapon_shotgun { "spawnclass" "kuItem" "inv_weapon" "weapon_shotgun" "inv_ammo_bullets" "8" "inv_name" "Shotgun" }
entityDef weapon_fists { "spawnclass" "kuWeapon" "weapon_scriptobject" "weapon_still" "hudIcon" "hud/fists" }
entityDef weapon_pistol { "inherit" "weapon_fists" "hudIcon" "hud/pistol" }
entityDef weapon_clipped { "inherit" "weapon_fists" "hudIcon" "hud/clipped" "ammoType" "ammo_bullets" "ammoRequired" "1" "clipSize" "8" }
entityDef item_medkit { "spawnclass" "kuItem" "inv_health" "25" "inv_name" "Medkit" }
entityDef envirosuit_light { "spawnclass" "kuTarget" "enviro_offset" "10 0 0" }
entityDef damage_twenty { "damage" "20" "knockback" "0" }
entityDef damage_one { "damage" "1" "knockback" "0" }
entityDef damage_forty { "damage" "40" "knockback" "0" }
entityDef damage_nogod { "damage" "20" "knockback" "0" "noGod" "1" }
entityDef damage_noarmor { "damage" "20" "knockback" "0" "noArmor" "1" }
entityDef damage_noteam { "damage" "20" "knockback" "0" "noTeam" "1" }
entityDef damage_selfhalf { "damage" "20" "knockback" "0" "selfDamageScale" "0.25" }
entityDef damage_ignored { "damage" "20" "knockback" "0" "ignore_player" "1" }
entityDef damage_kick20 { "damage" "0" "knockback" "20" }
entityDef damage_kick60 { "damage" "0" "knockback" "60" }
entityDef damage_kick150 { "damage" "0" "knockback" "150" }
entityDef damage_kickself { "damage" "0" "knockback" "100" "attackerPushScale" "0.5" }
entityDef damage_huge { "damage" "5000" "knockback" "0" "noArmor" "1" }
entityDef damage_softfall { "damage" "10" "knockback" "0" }
entityDef damage_hardfall { "damage" "25" "knockback" "0" }
entityDef damage_fatalfall { "damage" "1000" "knockback" "0" }
entityDef damage_noair { "damage" "10" "knockback" "0" "no_air" "1" "noArmor" "1" "delay" "1" }
entityDef damage_suicide { "damage" "1000" "knockback" "0" "noArmor" "1" "noGod" "1" }
entityDef damage_telefrag { "damage" "1000" "knockback" "0" "noArmor" "1" "telefrag" "1" }
)";

class Environment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		kuBoxGame::WriteFile("def/hurt.def", defs);
		kuBoxGame::Environment::SetUp();
		// Written after the base set-up, so this text is what the file holds when set-up ends. The
		// player's and the still weapon's script objects go into one file because the definitions
		// refer to both.
		kuBoxGame::WriteFile("script/vork_main.script", std::string("float GAME_FPS;\n") + playerScript +
		                                                    kuStillWeapon::script + "void vork_main() {\n}\n");
	}
};

// Rooms share their air only with themselves.
class kuAirWorld : public kuRoomWorld {
public:
	// The portal type is ignored, so two different rooms give false for every kind of connection.
	bool AreasAreConnected(int a, int b, portalConnection_t) override { return a == b; }
};

class HurtTest : public kuBoxGame::GameTest {
protected:
	// The game is handed this object's address. A fixture's members outlive its TearDown, so the
	// world still exists while the base class tears down.
	kuAirWorld air;

	void SetUp() override {
		kuBoxGame::GameTest::SetUp();
		air.AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		// A gap of 512 units separates this room from the first, which ends at x 512. The player's
		// start at the origin and enemy at x 100 both lie in the first room.
		air.AddRoom(kuVec3(1024, -512, -512), kuVec3(2048, 512, 512));
		const std::string map = kuBoxGame::Map(
		    "hurt", kuBoxGame::Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_hurt\"") +
		                kuBoxGame::Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\"") +
		                kuBoxGame::Ent("\"classname\" \"target_null\" \"name\" \"enemy\" \"origin\" \"100 0 0\""));
		gameLocal.InitFromNewMap(map.c_str(), &air, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		enemy = gameLocal.FindEntity("enemy");
		ASSERT_NE(enemy, nullptr);
		ASSERT_NE(P(), nullptr);
		// the spawn's think loaded the still weapon of the current slot; the ticks switch to no other
		P()->idealWeapon = -1;
		// the clock of the test: hits are far apart from the start unless a test says otherwise
		SetTime(10000);
		// Cleared last, so that nothing the spawning above may have put there reaches the test's
		// body.
		kuBoxGame::roles.Clear();
	}
	void TearDown() override {
		// Cvars outlive a single test, so these are written back whether or not the test touched
		// them; this list does not cover any other cvar.
		g_skill.SetInteger(1);
		g_useDynamicProtection.SetBool(true);
		g_armorProtection.SetFloat(0.3f);
		g_debugDamage.SetInteger(0);
		g_testDeath.SetBool(false);
		pm_stamina.SetFloat(24.0f);
		pm_airMsec.SetInteger(30000);
		kuBoxGame::GameTest::TearDown();
	}
	kuPlayer* P() { return Player(); }
	// Saves the old time before overwriting it: SetTime(10500) right after set-up leaves
	// previousTime at 10000 and time at 10500. Both time groups get the same values, so the fast
	// and slow clocks agree. No frame is run for the time skipped.
	static void SetTime(int ms) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = ms;
		gameLocal.fastTimeGroup.Set(ms, gameLocal.previousTime, ms);
		gameLocal.slowTimeGroup.Set(ms, gameLocal.previousTime, ms);
	}
	kuEntity* enemy = nullptr;
};

}  // namespace kuHurt

#endif
