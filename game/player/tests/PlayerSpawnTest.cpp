// The player's spawn and initialisation from its definition: the slot check,
// the script object's condition variables, the joints of its model, the
// named weapon slots, health and items by skill, the level's weapon and
// stamina switches, the weapon toggle table, skins, the campaign query, and
// the console variables a map's player sets only for that map.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/decls/DeclSkin.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "renderer/models/Model_local.h"

namespace {

using namespace kuBoxGame;

// Spawns kuPlayer against a small world and compares the fields its spawn leaves behind. The
// environment writes the script and the definitions, and the fixture swaps in a model manager that
// knows one body. LoadWith builds a fresh map and can spawn the player the way the game does;
// SpawnWith creates the same class directly with changed keys, and the tests call it after
// LoadWith has loaded a world. Console variables, the player's persistent info and the role flags
// outlive a single spawn, so cases that touch them set them before spawning and tests put several
// of them back afterwards.
const char* const playerScript = R"(float GAME_FPS;
void vork_main() {
}
object player_full {
	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;
	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RUN;
	boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT; boolean AI_TURN_RIGHT;
	void init();
};
void player_full::init() {
}
object player_short {
	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;
	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RUN;
	boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT; float AI_TURN_RIGHT;
	void init();
};
void player_short::init() {
}
)";

// The slots are chosen for the cases below: weapon_fists stands in 0 and 5 to show which match
// wins, slot 4 differs in case alone, and slot 31 uses the top bit of a 32-bit weapon mask. The
// vitalstones are plain kuTarget entities, so one that is given can be found in the entity list by
// its definition's name. ammo_bullets has index 1, which the allocation test reads in
// ammoRecharge.
const char* const playerDefs = R"(
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" }
entityDef ammo_names { "ammo_bullets" "Bullets" }
entityDef player_test {
	"spawnclass" "kuPlayer"
	"scriptobject" "player_full"
	"model" "models/body"
	"bone_hips" "hips"
	"bone_chest" "spine"
	"bone_head" "head"
	"health" "100"
	"maxhealth" "100"
	"def_weapon0" "weapon_fists"
	"def_weapon2" "weapon_flashlight"
	"def_weapon3" "weapon_pda"
	"def_weapon4" "WEAPON_CHAINSAW"
	"def_weapon5" "weapon_fists"
	"def_weapon31" "weapon_vitalstone_active3"
	"def_weapon7" "weapon_vitalstone_passive"
	"pm_walkspeed" "77"
	"pm_nosuchvariable" "5"
	"weapontoggle1" "3 4 5"
	"weapontoggle2" ""
}
entityDef weapon_vitalstone_passive { "spawnclass" "kuTarget" }
entityDef weapon_vitalstone_active1 { "spawnclass" "kuTarget" }
entityDef weapon_vitalstone_active2 { "spawnclass" "kuTarget" }
entityDef weapon_vitalstone_active3 { "spawnclass" "kuTarget" }
skin skins/remembered { }
skin skins/spawned { }
)";

class PlayerEnvironment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		WriteFile("def/player_test.def", playerDefs);
		kuBoxGame::Environment::SetUp();
		// Written after the base SetUp, so playerScript is the text left at this path when the
		// first test loads a map.
		WriteFile("script/vork_main.script", playerScript);
	}
};
// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may free it.
const testing::Environment* const playerEnvironment = testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// A model with the joints of a simple body.
class BodyModel : public kuRenderModelStatic {
public:
	BodyModel() { InitEmpty("models/body"); }
	// The handle is the position in the list: hips 1, spine 2, head 3, which the spawn test
	// expects back. Any other name, the empty one included, gives -1, and the error cases for
	// "chest" and "" depend on that.
	jointHandle_t GetJointHandle(const char* name) const override {
		const char* const joints[] = {"origin", "hips", "spine", "head"};
		for (int i = 0; i < 4; i++) {
			if (strcmp(joints[i], name) == 0) {
				return i;
			}
		}
		return -1;
	}
};

class BodyModels : public kuRecording::RenderModels {
public:
	BodyModel body;
	// Hands out a pointer to the member body, so the caller must not delete it and this manager
	// has to outlive its users. Other model names give null.
	kuRenderModel* FindModel(const char* modelName) override {
		return strcmp(modelName, "models/body") == 0 ? &body : nullptr;
	}
};

class PlayerSpawnTest : public GameTest {
protected:
	BodyModels bodies;
	kuRenderModelManager* savedModels = nullptr;
	// Static because GoogleTest builds a new fixture object for each test: a plain member would
	// start again at 0 and a second test would load "player1" again.
	inline static int maps = 0;

	void SetUp() override {
		GameTest::SetUp();
		savedModels = renderModelManager;
		renderModelManager = &bodies;
	}
	void TearDown() override {
		// The global must stop pointing at bodies before this fixture is destroyed. bodies itself
		// is a member, so it still exists while the base TearDown runs.
		renderModelManager = savedModels;
		// Reset here and not in the tests that set them: a failed ASSERT leaves the test body at
		// once, but TearDown still runs.
		cvarSystem->SetCVarBool("fs_buildresources", false);
		g_testDeath.SetBool(false);
		GameTest::TearDown();
	}
	// The box map with the test player and these world keys, the player spawned in slot 0.
	// Each load a map of its own name: a map of a name already loaded may be taken from the cache.
	std::string LoadWith(const std::string& worldKeys, bool spawn = true) {
		const std::string map =
		    Map("player" + std::to_string(++maps),
		        Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_test\" " + worldKeys) +
		            Ent("\"classname\" \"info_player_start\" \"origin\" \"10 20 30\" \"angle\" \"90\""));
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
		if (spawn) {
			// Just the spawn runs inside Error, so the returned text speaks of the spawn and not
			// of the load. With spawn false the text is the constant one and slot 0 is left for
			// SpawnWith.
			return Error([] { gameLocal.SpawnPlayer(0); });
		}
		return "<no error>";
	}
	// Spawns the player class from the test definition with changed keys.
	std::string SpawnWith(const std::vector<std::pair<std::string, std::string>>& keys, int slot = 0) {
		kuDict args;
		args.Set("classname", "player_test");
		// A negative slot leaves spawn_entnum out, so the player gets no client slot; the first
		// error case uses this.
		if (slot >= 0) {
			args.SetInt("spawn_entnum", slot);
		}
		args.Set("name", "player1");
		// Set last, so a key given here replaces the same one above. It also wins over the value
		// in player_test, as the scriptobject and bone cases show.
		for (const auto& kv : keys) {
			args.Set(kv.first.c_str(), kv.second.c_str());
		}
		return Error([&] { gameLocal.SpawnEntityDef(args, nullptr, true, true); });
	}
};

TEST_F(PlayerSpawnTest, SpawnsAtTheStartWithItsScriptVariablesAndJoints) {
	ASSERT_EQ(LoadWith(""), "<no error>");
	kuPlayer* player = Player();
	// 5 units over the start
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), kuVec3(10, 20, 35));
	EXPECT_FLOAT_EQ(player->viewAngles.yaw, 90.0f);
	// the spawn's own think has set the conditions since: a reset sets them afresh
	player->Init();
	// After Init the on-ground condition is the one that is true. The ASSERT on the pointer comes
	// first because GetScriptBool needs the script field to be bound.
	for (int i = 0; i < kuPlayer::NUM_SCRIPT_BOOLS; i++) {
		ASSERT_NE(player->scriptBools[i], nullptr) << kuPlayer::scriptBoolNames[i];
		EXPECT_EQ(player->GetScriptBool(static_cast<kuPlayer::scriptBool_t>(i)), i == kuPlayer::AI_ONGROUND)
		    << kuPlayer::scriptBoolNames[i];
	}
	player->SetScriptBool(kuPlayer::AI_RUN, true);
	EXPECT_TRUE(player->GetScriptBool(kuPlayer::AI_RUN));
	EXPECT_EQ(player->hipJoint, 1);
	EXPECT_EQ(player->chestJoint, 2);
	EXPECT_EQ(player->headJoint, 3);
	EXPECT_EQ(player->inventory.maxHealth, 100);
	EXPECT_EQ(player->inventory.maxArmor, 100);
	EXPECT_EQ(player->heartRate, 70);
	EXPECT_EQ(player->flashlightBattery, flashlight_batteryDrainTimeMS.GetInteger());
	// the only warning is the box world's own missing picture
	for (const std::string& w : roles.warnings) {
		EXPECT_NE(w.find("Couldn't load image"), std::string::npos) << w;
	}
	EXPECT_TRUE(roles.errors.empty());

	// a restart places it at its start again
	player->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
	player->Restart();
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), kuVec3(10, 20, 35));
}

TEST_F(PlayerSpawnTest, SpawnErrorsNameTheirCause) {
	LoadWith("", false);
	struct case_t {
		std::vector<std::pair<std::string, std::string>> keys;
		int slot;
		const char* error;
	};
	// player_short has a field named AI_TURN_RIGHT, but declares it float instead of boolean, and
	// a field of the wrong type counts as missing. An emptied bone key is still looked up and
	// fails; with the model emptied too, the same key passes.
	const case_t cases[] = {
	    // a player outside the client slots
	    {{}, -1, "entityNum > MAX_CLIENTS for player.  Player may only be spawned with a client."},
	    {{{"scriptobject", "player_short"}}, 0, "Missing 'AI_TURN_RIGHT' field in script object 'player_short'"},
	    {{{"scriptobject", "player_none"}}, 0, "Script object 'player_none' not found on entity 'player1'."},
	    {{{"bone_chest", "chest"}}, 0, "Joint 'chest' not found for 'bone_chest' on 'player1'"},
	    {{{"bone_head", ""}}, 0, "Joint '' not found for 'bone_head' on 'player1'"},
	    // without a model there are no joints to look for
	    {{{"model", ""}, {"bone_head", ""}}, 0, "<no error>"},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(SpawnWith(c.keys, c.slot), c.error) << c.error;
		// the error is recoverable: the game goes on to the next spawn
		for (int i = 0; i < MAX_GENTITIES; i++) {
			// The whole entity list is searched because a failed spawn can leave its player
			// outside slot 0, as the case without a slot may. What is left must go before the next
			// case asks for slot 0 again.
			if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuPlayer::Type)) {
				delete gameLocal.entities[i];
			}
		}
	}
}

TEST_F(PlayerSpawnTest, AMapRestartGivesThePlayerAFreshScriptThread) {
	ASSERT_EQ(LoadWith(""), "<no error>");
	ASSERT_NE(Player()->GetScriptThread(), nullptr);
	gameLocal.LocalMapRestart();
	ASSERT_NE(Player()->GetScriptThread(), nullptr);
	// A non-null pointer could still be one to a thread the restart has ended; being in the list
	// of threads shows that it is a live one.
	EXPECT_GE(kuThread::GetThreads().FindIndex(Player()->GetScriptThread()), 0);
	// bound to the fresh object
	Player()->SetScriptBool(kuPlayer::AI_ONGROUND, true);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_ONGROUND));
}

TEST_F(PlayerSpawnTest, NamedWeaponSlotsAreTheFirstExactMatch) {
	ASSERT_EQ(LoadWith(""), "<no error>");
	const kuPlayer* p = Player();
	EXPECT_EQ(p->weapon_fists, 0);  // slot 5 names it too
	EXPECT_EQ(p->weapon_flashlight, 2);
	EXPECT_EQ(p->weapon_pda, 3);
	EXPECT_EQ(p->weapon_chainsaw, -1);  // case matters
	// No def_weapon key names this one, so it has -1 for "no slot", the same as the chainsaw whose
	// spelling differs in case.
	EXPECT_EQ(p->weapon_zevuriro, -1);
	EXPECT_EQ(p->weapon_vitalstone_passive, 7);
	EXPECT_EQ(p->weapon_vitalstone_active3, 31);
	// the spawn's think switched to the ideal slot, the definition's "current_weapon" (1 by default)
	EXPECT_EQ(p->currentWeapon, 1);
	EXPECT_FALSE(p->hiddenWeapon);
}

// The GUI the "cursor" key names, found through the GUI manager (loaded when needed) and activated at the
// spawn's time; none without the key.
class CursorGui : public kuRecording::Gui {
public:
	std::string activated;
	const char* Activate(bool activate, int time) override {
		activated = (activate ? "on@" : "off@") + std::to_string(time);
		return "";
	}
};
class CursorGuis : public kuRecording::Guis {
public:
	// One entry per lookup, the path followed by the flags that were set. Comparing the whole list
	// therefore also fails on a second lookup or on a request for a unique copy.
	std::vector<std::string> found;
	CursorGui gui;
	kuUserInterface* FindGui(const char* path, bool autoLoad, bool needUnique, bool) override {
		found.push_back(std::string(path) + (autoLoad ? " load" : "") + (needUnique ? " unique" : ""));
		return &gui;
	}
};

TEST_F(PlayerSpawnTest, TheCursorGuiIsFoundAndActivatedAtSpawn) {
	CursorGuis guis;
	kuUserInterfaceManager* saved = uiManager;
	uiManager = &guis;
	const std::string loaded = LoadWith("", false);
	const std::string spawned = SpawnWith({{"cursor", "guis/cursor.gui"}});
	// Restored before the first ASSERT: one that failed would return with the global still
	// pointing at the local guis. That is why both results are kept in strings and checked
	// afterwards.
	uiManager = saved;
	ASSERT_EQ(loaded, "<no error>");
	ASSERT_EQ(spawned, "<no error>");
	EXPECT_EQ(guis.found, std::vector<std::string>{"guis/cursor.gui load"});
	EXPECT_EQ(guis.gui.activated, "on@" + std::to_string(gameLocal.time));
}

TEST_F(PlayerSpawnTest, TheLevelWithoutWeaponsTakesTheFists) {
	ASSERT_EQ(LoadWith("\"no_Weapons\" \"1\""), "<no error>");
	EXPECT_TRUE(Player()->hiddenWeapon);
	// Slot 0 is def_weapon0, the fists. Without the world key the spawn ends with slot 1 as the
	// current weapon and hiddenWeapon false.
	EXPECT_EQ(Player()->idealWeapon, 0);
}

TEST_F(PlayerSpawnTest, HealthAndProtectionBySkill) {
	struct case_t {
		int skill;
		const char* world;
		int health;
		float protection;
		bool takesHealth;
	};
	// The same starting health of 10 is raised to 25 on skill 0 but kept on skill 2, and 150 is
	// cut to the maximum of 100. Without the key the definition's 100 holds. Protection drops from
	// 0.3 to 0.2 from skill 2 on, and health is taken over time on skill 3 alone.
	const case_t cases[] = {
	    {0, "\"startingHealth\" \"10\"", 25, 0.3f, false},
	    {1, "\"startingHealth\" \"60\"", 60, 0.3f, false},
	    {1, "", 100, 0.3f, false},
	    {2, "\"startingHealth\" \"10\"", 10, 0.2f, false},
	    {3, "\"startingHealth\" \"150\"", 100, 0.2f, true},
	};
	for (const case_t& c : cases) {
		g_skill.SetInteger(c.skill);
		gameLocal.MapShutdown();
		ASSERT_EQ(LoadWith(c.world), "<no error>");
		EXPECT_EQ(Player()->health, c.health) << c.skill << " " << c.world;
		EXPECT_FLOAT_EQ(g_armorProtection.GetFloat(), c.protection) << c.skill;
		// The variable is in seconds and game time in milliseconds: a value of 5 would put the
		// first loss at time + 5000. On the other skills the field stays 0.
		EXPECT_EQ(Player()->nextHealthTake, c.takesHealth ? gameLocal.time + g_healthTakeTime.GetInteger() * 1000 : 0)
		    << c.skill;
	}
	// the hardest skill's protection is the map's only
	gameLocal.MapShutdown();
	EXPECT_FLOAT_EQ(g_armorProtection.GetFloat(), 0.3f);
}

TEST_F(PlayerSpawnTest, MapKeysSetConsoleVariablesOnlyForTheMap) {
	// The half is there to catch a value saved or restored as an integer, which would come back as
	// 24.
	cvarSystem->SetCVarString("pm_stamina", "24.5");
	cvarSystem->SetCVarString("pm_walkspeed", "140");
	ASSERT_EQ(LoadWith("\"no_stamina\" \"1\""), "<no error>");
	EXPECT_EQ(cvarSystem->GetCVarInteger("pm_walkspeed"), 77);
	EXPECT_EQ(cvarSystem->Find("pm_nosuchvariable"), nullptr);
	EXPECT_EQ(cvarSystem->GetCVarInteger("pm_stamina"), 0);
	EXPECT_EQ(Player()->stamina, 0);
	// a respawn sets them again without losing what they were before the map
	Player()->Restart();
	gameLocal.MapShutdown();
	EXPECT_EQ(cvarSystem->GetCVarInteger("pm_walkspeed"), 140);
	EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("pm_stamina"), 24.5f);
	ASSERT_EQ(LoadWith(""), "<no error>");
	EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("pm_stamina"), 24.5f);
	// the stamina starts full, fraction and all
	EXPECT_FLOAT_EQ(Player()->stamina, 24.5f);
	cvarSystem->SetCVarString("pm_stamina", "24");
}

TEST_F(PlayerSpawnTest, TheHardestSkillGivesTheVitalstonesNotHeld) {
	struct case_t {
		int skill;
		bool build;
		int weaponBits;
		std::vector<std::string> given;
	};
	// Bits 7 and 31 stand for def_weapon7 and def_weapon31, the passive stone and the third active
	// one, so holding both leaves two to give. The last case shows that fs_buildresources gives
	// them on skill 1 too, again without the one held.
	const case_t cases[] = {
	    {2, false, 0, {}},
	    {3,
	     false,
	     0,
	     {"weapon_vitalstone_active1", "weapon_vitalstone_active2", "weapon_vitalstone_active3",
	      "weapon_vitalstone_passive"}},
	    {3, false, (1 << 7) | (1 << 31), {"weapon_vitalstone_active1", "weapon_vitalstone_active2"}},
	    {1, true, 1 << 7, {"weapon_vitalstone_active1", "weapon_vitalstone_active2", "weapon_vitalstone_active3"}},
	};
	for (const case_t& c : cases) {
		g_skill.SetInteger(c.skill);
		cvarSystem->SetCVarBool("fs_buildresources", c.build);
		gameLocal.MapShutdown();
		gameLocal.persistentPlayerInfo[0].Clear();
		// Has to be set before LoadWith, since the spawn takes the held weapons from this
		// dictionary.
		gameLocal.persistentPlayerInfo[0].SetInt("weapon_bits", c.weaponBits);
		ASSERT_EQ(LoadWith(""), "<no error>");
		std::vector<std::string> given;
		for (int i = MAX_CLIENTS; i < MAX_GENTITIES; i++) {
			const kuEntity* ent = gameLocal.entities[i];
			// 17 is the length of "weapon_vitalstone", so this compares the prefix and catches the
			// passive and the active ones alike.
			if (ent != nullptr && kuStr::Cmpn(ent->GetEntityDefName(), "weapon_vitalstone", 17) == 0) {
				EXPECT_STREQ(ent->spawnArgs.GetString("owner"), "player1");
				given.push_back(ent->GetEntityDefName());
			}
		}
		// Sorting makes the check independent of the order in which the entities were created; the
		// expected lists above must be alphabetical for it.
		std::sort(given.begin(), given.end());
		EXPECT_EQ(given, c.given) << c.skill << " " << c.weaponBits;
	}
	gameLocal.persistentPlayerInfo[0].Clear();
}

TEST_F(PlayerSpawnTest, WeaponTogglesListTheirSlots) {
	const std::string longKey = "weapontoggle" + std::string(52, 'x');  // 64 characters: no room for the end
	// 12 + 51 = 63 characters, the longest key that is accepted.
	const std::string fitting = "weapontoggle" + std::string(51, 'y');
	LoadWith("", false);
	// Slots run from 0 to 31, so 31, 0 and 7 are kept in the order written. 32 and -1 fall just
	// outside, and 99999999999 does not fit a 32-bit integer: it must be refused and not wrap
	// round to some slot.
	ASSERT_EQ(SpawnWith({{longKey, "1"}, {fitting, "2"}, {"weapontoggle3", "31 32 -1 0 99999999999 7"}}), "<no error>");
	kuPlayer* p = Player();
	struct case_t {
		std::string key;
		std::vector<int> slots;
	};
	const case_t cases[] = {
	    {"weapontoggle1", {3, 4, 5}},
	    {"weapontoggle2", {}},
	    {"weapontoggle3", {31, 0, 7}},
	    {fitting, {2}},
	};
	for (const case_t& c : cases) {
		kuPlayer::WeaponToggle_t* toggle = nullptr;
		ASSERT_TRUE(p->weaponToggles.Get(c.key.c_str(), &toggle)) << c.key;
		EXPECT_STREQ(toggle->name, c.key.c_str());
		EXPECT_EQ(toggle->lastUsed, 0);
		EXPECT_EQ(std::vector<int>(toggle->toggleList.Ptr(), toggle->toggleList.Ptr() + toggle->toggleList.Num()),
		          c.slots)
		    << c.key;
	}
	EXPECT_FALSE(p->weaponToggles.Get(longKey.c_str()));
	// Two toggles come from the definition and two from the keys above. The one with an empty
	// value counts as well, with no slots in its list.
	EXPECT_EQ(p->weaponToggles.Num(), 4);
	// One warning for the long key and one for each of the three refused slots.
	ASSERT_EQ(roles.warnings.size(), 4u);
	const char* const warned[] = {"longer than 63 characters", "slot 32 outside", "slot -1 outside",
	                              "slot 99999999999 outside"};
	for (const char* w : warned) {
		bool found = false;
		for (const std::string& text : roles.warnings) {
			found = found || text.find(w) != std::string::npos;
		}
		EXPECT_TRUE(found) << w;
	}
}

TEST_F(PlayerSpawnTest, SkinsFromSpawnOrTheRememberedOne) {
	LoadWith("", false);
	struct case_t {
		bool testDeath;
		const char* spawnSkin;
		const char* remembered;
		const char* applied;
	};
	// spawn_skin decides in normal play. With g_testDeath on, the "skin" key goes before it, and
	// spawn_skin is used again when that key is absent.
	const case_t cases[] = {
	    {false, "skins/spawned", nullptr, "skins/spawned"},
	    {false, nullptr, nullptr, nullptr},
	    {true, "skins/spawned", "skins/remembered", "skins/remembered"},
	    {true, "skins/spawned", nullptr, "skins/spawned"},
	};
	for (const case_t& c : cases) {
		g_testDeath.SetBool(c.testDeath);
		std::vector<std::pair<std::string, std::string>> keys;
		if (c.spawnSkin != nullptr) {
			keys.push_back({"spawn_skin", c.spawnSkin});
		}
		if (c.remembered != nullptr) {
			keys.push_back({"skin", c.remembered});
		}
		ASSERT_EQ(SpawnWith(keys), "<no error>");
		const kuDeclSkin* skin = Player()->GetSkin();
		if (c.applied == nullptr) {
			EXPECT_EQ(skin, nullptr);
		} else {
			ASSERT_NE(skin, nullptr) << c.applied;
			EXPECT_STREQ(skin->GetName(), c.applied);
		}
		// Frees slot 0, which the next case's SpawnWith asks for.
		delete gameLocal.entities[0];
	}
}

TEST_F(PlayerSpawnTest, NetGameSkinsFollowTheTeamAndThePowerUps) {
	LoadWith("", false);
	// Slot 3 keeps the two sources of the skin apart: team 1 gives index 2 in team play, while the
	// entity number gives 3 in deathmatch.
	ASSERT_EQ(SpawnWith({{"skin_invisibility", "skins/spawned"}}, 3), "<no error>");
	kuPlayer* p = static_cast<kuPlayer*>(gameLocal.entities[3]);
	p->UpdateSkinSetup();  // single player: nothing to set
	EXPECT_EQ(p->skinIndex, 0);
	EXPECT_EQ(p->powerUpSkin, nullptr);
	struct case_t {
		int gameType;
		int team;
		int powerUps;
		int skinIndex;
		std::string powerUpSkin;  // empty: unchanged
	};
	const std::string blue = kuMultiplayerGame::skinNames[2];
	const std::string own = kuMultiplayerGame::skinNames[3];
	// Bit 1 alone takes the skin named by the skin_invisibility key. Together with bit 0 or bit 4
	// it gives way to the berserk or invulnerability variant, whose name is the base skin's name
	// plus a suffix.
	const case_t cases[] = {
	    {kuMultiplayerGame::GAME_TDM, 1, 0, 2, ""},
	    {kuMultiplayerGame::GAME_TDM, 1, 1 << 0, 2, blue + "_berserk"},
	    {kuMultiplayerGame::GAME_DM, 1, (1 << 4) | (1 << 1), 3, own + "_invuln"},  // the entity number's skin
	    {kuMultiplayerGame::GAME_DM, 0, 1 << 1, 3, "skins/spawned"},
	    {kuMultiplayerGame::GAME_DM, 0, (1 << 0) | (1 << 1), 3, own + "_berserk"},
	};
	roles.multiplayer = true;
	roles.server = true;
	const int gameType = gameLocal.gameType;
	for (const case_t& c : cases) {
		gameLocal.gameType = c.gameType;
		p->team = c.team;
		p->powerUpMask = c.powerUps;
		// Cleared by hand because UpdateSkinSetup leaves the pointer alone when no power-up is
		// active; a skin from an earlier case could otherwise pass for this one's result.
		p->powerUpSkin = nullptr;
		p->UpdateSkinSetup();
		EXPECT_EQ(p->skinIndex, c.skinIndex) << c.powerUps;
		EXPECT_EQ(p->skin, declManager->FindSkin(kuMultiplayerGame::skinNames[c.skinIndex], false));
		if (c.powerUpSkin.empty()) {
			EXPECT_EQ(p->powerUpSkin, nullptr);
		} else {
			ASSERT_NE(p->powerUpSkin, nullptr) << c.powerUpSkin;
			EXPECT_STRCASEEQ(p->powerUpSkin->GetName(), c.powerUpSkin.c_str());
		}
	}
	gameLocal.gameType = gameType;
	roles.multiplayer = false;
	roles.server = false;
}

TEST_F(PlayerSpawnTest, ExpansionFromTheDefinition) {
	LoadWith("", false);
	ASSERT_EQ(SpawnWith({}), "<no error>");
	const char* const values[] = {"v3", "V3ER", "z3uz", "v4", ""};
	// An empty value ends up at 3 with the unknown "v4", whereas a missing key gives 0, the same
	// as "v3".
	const int expected[] = {0, 1, 2, 3, 3};
	EXPECT_EQ(Player()->GetExpansionType(), 0);  // no key
	for (int i = 0; i < 5; i++) {
		// Changed after the spawn, so the test also shows that the type is read from spawnArgs on
		// each call and not stored at spawn.
		Player()->spawnArgs.Set("player_expansion", values[i]);
		EXPECT_EQ(Player()->GetExpansionType(), expected[i]) << values[i];
	}
}

TEST_F(PlayerSpawnTest, SpawnSurvivesAllocationFailures) {
	LoadWith("", false);
	auto removePlayer = [] {
		delete gameLocal.entities[0];
		for (int i = MAX_CLIENTS; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuPlayer::Type)) {
				delete gameLocal.entities[i];
			}
		}
	};
	// the declarations are parsed once outside the sweep: a failed parse would keep a default definition
	ASSERT_EQ(SpawnWith({{"ammorecharge_ammo_bullets", "2"}}), "<no error>");
	removePlayer();
	const int runs = kuTestSweepAllocationFailures([&] {
		// An attempt that failed may have left a player behind, so each run clears up first.
		// Deleting slot 0 when it is empty does nothing.
		removePlayer();
		// Built inside the swept function, so the dictionary's own allocations are among those
		// that can fail.
		kuDict args;
		args.Set("classname", "player_test");
		args.SetInt("spawn_entnum", 0);
		args.Set("name", "player1");
		args.Set("ammorecharge_ammo_bullets", "2");
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent, true, true) || ent == nullptr) {
			return false;
		}
		const kuPlayer* p = static_cast<const kuPlayer*>(ent);
		kuPlayer::WeaponToggle_t* toggle = nullptr;
		// A player that exists but is only partly set up counts as a failure too. The values
		// follow from the definition: hips is joint 1, weapon_pda is in slot 3, "3 4 5" makes
		// three slots, and a recharge of 2 seconds for ammo index 1 becomes 2000 milliseconds.
		return p->hipJoint == 1 && p->scriptBools[kuPlayer::AI_ONGROUND] != nullptr && p->weapon_pda == 3 &&
		       p->weaponToggles.Get("weapontoggle1", &toggle) && toggle->toggleList.Num() == 3 &&
		       p->inventory.ammoRecharge[1].interval == 2000;
	});
	removePlayer();
	// A lower bound and not an exact count, so the number of allocations may change; it still
	// fails if the sweep ends after hardly any runs.
	EXPECT_GT(runs, 10);
}

}  // namespace
