// The player's weapon handling and the weapon's presentation over the shipped
// weapons (tools/make_weapon_data.py and the weapon definitions of
// tools/make_game_data.py) under a scripted clock: selection and its refusals,
// toggle groups, cycling, the next best weapon, script selection, quick
// slots; the switch through the weapon's script and fire and reload requests
// in the tick that asks; dropping; the flashlight battery; and each frame's
// hide offset, kick, muzzle flash, nozzle glow, light records and muzzle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/decls/DeclEntityDef.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/Anim_Blend.h"
#include "game/items/Item.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/NetLobby.h"
#include "game/tests/support/StateGui.h"
#include "game/tests/support/WeaponGame.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "ui/UserInterface.h"

namespace {

using namespace kuBoxGame;

kuRenderModelManager*& realModels = kuWeaponGame::realModels;

const char* const playerScript = R"(
object player_armed {
	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;
	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RUN;
	boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT; boolean AI_TURN_RIGHT;
	float lowered; float raised; float reloaded;
	void init();
	void LowerWeapon();
	void RaiseWeapon();
	void ReloadWeapon();
	void Legs_Death();
	void Torso_Death();
};
void player_armed::init() {
}
void player_armed::LowerWeapon() {
	lowered = lowered + 1;
}
void player_armed::RaiseWeapon() {
	raised = raised + 1;
}
void player_armed::ReloadWeapon() {
	reloaded = reloaded + 1;
}
void player_armed::Legs_Death() {
}
void player_armed::Torso_Death() {
}
)";

const char* const playerDefs = R"(
entityDef player_armed {
	"spawnclass" "kuPlayer"
	"scriptobject" "player_armed"
	"health" "100"
	"maxhealth" "100"
	"current_weapon" "0"
	"def_weapon0" "weapon_fists"
	"weapon0_cycle" "1"
	"def_weapon1" "weapon_pistol"
	"weapon1_cycle" "1"
	"weapon1_best" "1"
	"def_weapon2" "weapon_shotgun"
	"weapon2_cycle" "1"
	"weapon2_best" "1"
	"def_weapon3" "weapon_machinegun"
	"weapon3_cycle" "1"
	"weapon3_best" "1"
	"weapon3_allowempty" "1"
	"def_weapon7" "weapon_rocketlauncher"
	"weapon7_cycle" "1"
	"weapon7_best" "1"
	"weapon7_toggle" "1"
	"def_weapon11" "weapon_flashlight"
	"weapontoggle2" "2 3"
}
entityDef damage_triggerhurt_1000_chamber {
	"damage" "1000"
	"knockback" "0"
}
entityDef damage_chamber_other {
	"damage" "1000"
	"knockback" "0"
}
entityDef player_armed_pistol {
	"inherit" "player_armed"
	"current_weapon" "1"
}
entityDef moveable_item_pistol {
	"spawnclass" "kuMoveableItem"
	"inv_ammo_bullets" "0"
}
entityDef weapon_droppable {
	"weapon_scriptobject" "weapon_pistol"
	"model_view" "weapon_pistol_view"
	"model_world" "weapon_pistol_world"
	"joint_attach" "Hand_L"
	"ammoType" "ammo_bullets"
	"ammoRequired" "1"
	"clipSize" "12"
	"def_dropItem" "moveable_item_pistol"
}
)";

const testing::Environment* const armedEnvironment =
    testing::AddGlobalTestEnvironment(new kuWeaponGame::Environment("def/armed_test.def", playerDefs, playerScript));

const int BULLETS = 1;
const int SHELLS = 2;
const int CLIPS = 3;

class PlayerWeaponTest : public GameTest {
protected:
	usercmd_t cmd = {};

	PlayerWeaponTest() {
		renderModelManager = realModels;
		renderModelManager->Init();
	}
	~PlayerWeaponTest() override { realModels->Shutdown(); }

	void SetUp() override {
		ASSERT_EQ(Error([&] { GameTest::SetUp(); }), "<no error>");
		const std::string map = Map("armed", Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_armed\"") +
		                                         Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""));
		ASSERT_EQ(Error([&] {
			          gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
			          gameLocal.SpawnPlayer(0);
		          }),
		          "<no error>");
		ASSERT_NE(P()->weapon.GetEntity(), nullptr);
		ASSERT_NE(P()->flashlight.GetEntity(), nullptr);
		roles.Clear();
	}
	void TearDown() override {
		g_infiniteAmmo.SetBool(false);
		g_muzzleFlash.SetBool(true);
		flashlight_batteryDrainTimeMS.SetInteger(30000);
		flashlight_batteryChargeTimeMS.SetInteger(3000);
		GameTest::TearDown();
	}
	kuPlayer* P() { return Player(); }
	kuWeapon* W() { return P()->weapon.GetEntity(); }
	static void SetTime(int ms) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = ms;
		gameLocal.fastTimeGroup.Set(ms, ms, ms);
		gameLocal.slowTimeGroup.Set(ms, ms, ms);
	}
	// Holds the slots in the mask, with these counts of bullets, shells and rifle clips.
	void Carry(int mask, int bullets, int shells, int clips) {
		P()->inventory.weaponMask = mask;
		P()->inventory.ammo[BULLETS] = bullets;
		P()->inventory.ammo[SHELLS] = shells;
		P()->inventory.ammo[CLIPS] = clips;
		// no clip remembered: a loaded weapon fills its clip from the reserve
		for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
			P()->inventory.clip[i] = -1;
		}
	}
	void Run(int ticks = 1) {
		for (int i = 0; i < ticks; i++) {
			cmd.clientGameMs = gameLocal.time + 16;
			cmds.PutUserCmdForPlayer(0, cmd);
			gameLocal.RunFrame(cmds, ret);
		}
	}
	void Impulse(int impulse) {
		cmd.impulse = static_cast<uint8_t>(impulse);
		cmd.impulseSequence++;
	}
	float ScriptFloat(const char* name) {
		const unsigned char* p = P()->scriptObject.GetVariable(name, etype_float);
		EXPECT_NE(p, nullptr) << name;
		float v = 0.0f;
		if (p != nullptr) {
			memcpy(&v, p, sizeof(v));
		}
		return v;
	}
	bool Warned(const std::string& part) const {
		for (const std::string& w : roles.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	// Until the weapon of the slot is up and ready, at most two seconds.
	void RaiseSlot(int slot) {
		P()->idealWeapon = slot;
		for (int i = 0; i < 120 && (P()->currentWeapon != slot || W()->GetStatus() != WP_READY); i++) {
			Run();
		}
		ASSERT_EQ(P()->currentWeapon, slot);
		ASSERT_EQ(W()->GetStatus(), WP_READY);
	}
};

// ---- selection

// A player that spawns holding the pistol without a bullet starts with an empty clip; in a demo its clip is
// filled at spawn, so that nobody watching one reloads first.
TEST_F(PlayerWeaponTest, ADemoFillsTheEmptyClipOfTheWeaponItSpawnsWith) {
	for (const bool demo : {false, true}) {
		cvarSystem->SetCVarBool("g_demoMode", demo);
		const std::string map = Map(demo ? "armed_demo" : "armed_plain",
		                            Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_armed_pistol\"") +
		                                Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""));
		const std::string error = Error([&] {
			gameLocal.MapShutdown();
			gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
			gameLocal.SpawnPlayer(0);
		});
		cvarSystem->SetCVarBool("g_demoMode", false);
		ASSERT_EQ(error, "<no error>");
		ASSERT_NE(W(), nullptr);
		EXPECT_EQ(P()->currentWeapon, 1);
		EXPECT_EQ(W()->AmmoInClip(), demo ? 12 : 0) << (demo ? "a demo" : "a game");
	}
}

TEST_F(PlayerWeaponTest, SelectionTakesOnlyAHeldUsableSlotInTheTable) {
	const int all = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 7) | (1 << 11);
	const struct {
		const char* what;
		int mask, bullets, shells, clips;
		int slot;
		bool force;
		int ideal;  // after, from 0
	} rows[] = {
	    {"a held pistol with bullets", all, 5, 0, 0, 1, false, 1},
	    {"the flashlight slot", all, 5, 0, 0, 11, true, 0},
	    {"a slot past the table", all, 5, 0, 0, 32, true, 0},
	    {"a negative slot", all, 5, 0, 0, -1, true, 0},
	    {"a pistol not held", 1, 5, 0, 0, 1, false, 0},
	    {"a pistol not held, forced", 1, 5, 0, 0, 1, true, 1},
	    {"a pistol without bullets", all, 0, 0, 0, 1, false, 0},
	    {"a rifle without clips that may be empty", all, 0, 0, 0, 3, false, 3},
	    {"a slot without a definition", all, 5, 0, 0, 20, true, 0},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		Carry(row.mask, row.bullets, row.shells, row.clips);
		P()->idealWeapon = 0;
		P()->previousWeapon = -1;
		P()->SelectWeapon(row.slot, row.force);
		EXPECT_EQ(P()->idealWeapon.Get(), row.ideal);
	}
	// nothing is taken while the player cannot hold a weapon
	Carry(all, 5, 0, 0);
	const struct {
		const char* what;
		bool disabled, spectating;
		int health;
	} refusals[] = {{"disabled", true, false, 100}, {"spectating", false, true, 100}, {"dying", false, false, -1}};
	for (const auto& r : refusals) {
		SCOPED_TRACE(r.what);
		P()->idealWeapon = 0;
		P()->weaponEnabled = !r.disabled;
		P()->spectating = r.spectating;
		P()->health = r.health;
		P()->SelectWeapon(1, false);
		EXPECT_EQ(P()->idealWeapon.Get(), 0);
	}
}

TEST_F(PlayerWeaponTest, AToggleGroupStepsThroughItsSlotsAndRemembersTheLastUsed) {
	const int mask = (1 << 0) | (1 << 2) | (1 << 3);
	kuPlayer::WeaponToggle_t* group = nullptr;
	ASSERT_TRUE(P()->weaponToggles.Get("weapontoggle2", &group));
	// both with ammunition: from outside the group the last used entry, then the one after the ideal slot
	Carry(mask, 0, 4, 4);
	P()->idealWeapon = 0;
	P()->SelectWeapon(2, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 2);
	EXPECT_EQ(group->lastUsed, 0);
	P()->SelectWeapon(2, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 3);
	EXPECT_EQ(group->lastUsed, 1);
	P()->SelectWeapon(2, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 2) << "wraps";
	// the shotgun without shells: the rifle, which may be empty
	Carry(mask, 0, 0, 0);
	P()->idealWeapon = 0;
	group->lastUsed = 0;
	P()->SelectWeapon(2, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 3);
	// nothing usable: the start entry is taken and remembered, and the empty shotgun then refused
	P()->spawnArgs.SetBool("weapon3_allowempty", false);
	P()->idealWeapon = 3;
	P()->SelectWeapon(2, false);
	EXPECT_EQ(group->lastUsed, 0) << "the entry after the ideal slot";
	EXPECT_EQ(P()->idealWeapon.Get(), 3);
}

TEST_F(PlayerWeaponTest, SelectingTheIdealToggleWeaponAgainReturnsToThePreviousOne) {
	Carry((1 << 0) | (1 << 1) | (1 << 7), 5, 0, 0);
	P()->inventory.ammo[6] = 3;
	P()->previousWeapon = 1;
	P()->idealWeapon = 7;
	P()->SelectWeapon(7, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 1);
	// the previous slot must be usable itself
	P()->inventory.ammo[BULLETS] = 0;
	P()->idealWeapon = 7;
	P()->SelectWeapon(7, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 7);
}

TEST_F(PlayerWeaponTest, AWorldWithoutWeaponsTogglesLoweredAndRaisedFists) {
	Carry((1 << 0) | (1 << 1), 5, 0, 0);
	gameLocal.world->spawnArgs.SetBool("no_Weapons", true);
	P()->hiddenWeapon = false;
	P()->idealWeapon = 1;
	P()->SelectWeapon(1, false);
	EXPECT_EQ(P()->idealWeapon.Get(), 0);
	EXPECT_TRUE(P()->hiddenWeapon);
	EXPECT_TRUE(W()->hide) << "lowered";
	P()->SelectWeapon(1, false);
	EXPECT_FALSE(P()->hiddenWeapon);
	EXPECT_FALSE(W()->hide) << "raised";
	// cycling is refused, and script selection while hidden hides the fists
	P()->hiddenWeapon = true;
	P()->NextWeapon();
	EXPECT_EQ(P()->idealWeapon.Get(), 0);
	P()->idealWeapon = 1;
	P()->ProcessEvent(&EV_Player_SelectWeapon, "weapon_pistol");
	EXPECT_EQ(P()->idealWeapon.Get(), 0);
	EXPECT_TRUE(W()->IsHidden());
}

TEST_F(PlayerWeaponTest, CyclingTakesTheNextUsableSlotOrFallsBackToTheFists) {
	const int all = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 7);
	const struct {
		const char* what;
		bool next;
		int mask, bullets, shells, rockets;
		int current, ideal;
		int expected;
	} rows[] = {
	    {"next after the pistol: the shotgun", true, all, 5, 4, 0, 1, 1, 2},
	    {"next skips an empty shotgun and rifle to the launcher", true, all, 5, 0, 3, 1, 1, 7},
	    {"next wraps past 31 to the fists", true, all, 5, 0, 0, 1, 1, 0},
	    {"previous from the pistol: the fists", false, all, 5, 4, 3, 1, 1, 0},
	    {"previous wraps below 0 to the launcher", false, all, 5, 4, 3, 0, 0, 7},
	    {"nothing else usable: the fists", true, (1 << 0) | (1 << 1), 5, 0, 0, 1, 1, 0},
	    {"the fists current: nothing changes", true, (1 << 0) | (1 << 1), 0, 0, 0, 0, 1, 1},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		Carry(row.mask, row.bullets, row.shells, 0);
		P()->inventory.ammo[6] = row.rockets;
		P()->spawnArgs.SetBool("weapon3_cycle", false);
		P()->currentWeapon = row.current;
		P()->idealWeapon = row.ideal;
		SetTime(1000);
		if (row.next) {
			P()->NextWeapon();
		} else {
			P()->PrevWeapon();
		}
		EXPECT_EQ(P()->idealWeapon.Get(), row.expected);
		if (row.expected != row.ideal) {
			EXPECT_EQ(P()->weaponSwitchTime, 1150);
		}
	}
}

TEST_F(PlayerWeaponTest, TheNextBestWeaponIsTheHighestUsableBestSlot) {
	const int all = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 7);
	const struct {
		const char* what;
		int mask, bullets, shells, rockets;
		int expected;
	} rows[] = {
	    {"the launcher first", all, 5, 4, 2, 7},
	    {"without rockets the shotgun", all, 5, 4, 0, 2},
	    {"nothing usable: slot 0", all, 0, 0, 0, 0},
	    {"a usable pistol not held is passed over", 1 << 0, 5, 0, 0, 0},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		Carry(row.mask, row.bullets, row.shells, 0);
		P()->inventory.ammo[6] = row.rockets;
		P()->spawnArgs.SetBool("weapon3_best", false);
		P()->idealWeapon = 1;
		P()->NextBestWeapon();
		EXPECT_EQ(P()->idealWeapon.Get(), row.expected);
	}
	P()->weaponEnabled = false;
	P()->idealWeapon = 1;
	P()->NextBestWeapon();
	EXPECT_EQ(P()->idealWeapon.Get(), 1) << "disabled";
}

TEST_F(PlayerWeaponTest, ScriptSelectionTakesACarriedWeaponByItsExactName) {
	Carry((1 << 0) | (1 << 1), 5, 0, 0);
	P()->idealWeapon = 0;
	P()->ProcessEvent(&EV_Player_SelectWeapon, "weapon_pistol");
	EXPECT_EQ(P()->idealWeapon.Get(), 1);
	P()->ProcessEvent(&EV_Player_SelectWeapon, "Weapon_Fists");
	EXPECT_EQ(P()->idealWeapon.Get(), 1) << "names compare with case";
	EXPECT_TRUE(Warned("is not carrying weapon 'Weapon_Fists'"));
	P()->ProcessEvent(&EV_Player_SelectWeapon, "weapon_shotgun");
	EXPECT_EQ(P()->idealWeapon.Get(), 1);
	EXPECT_TRUE(Warned("is not carrying weapon 'weapon_shotgun'"));
}

TEST_F(PlayerWeaponTest, QuickSlotsHoldFourValues) {
	// in order: a value outside the weapon table and none leaves the slot as it was
	const struct {
		int index;
		int value;
		int reads;
	} rows[] = {{0, 5, 5}, {3, 5, 5}, {4, 5, -1}, {-1, 5, -1}, {1, 7, 7}, {1, 32, 7}, {1, -2, 7}, {1, -1, -1}};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.index);
		SCOPED_TRACE(row.value);
		P()->SetQuickSlot(row.index, row.value);
		EXPECT_EQ(P()->GetQuickSlot(row.index), row.reads);
	}
}

// ---- the switch, firing and reloading through the tick

TEST_F(PlayerWeaponTest, TheTickSwitchesThroughTheScriptAndFireAndReloadReachTheWeaponInTheirTick) {
	Carry((1 << 0) | (1 << 1), 24, 0, 0);
	RaiseSlot(0);
	EXPECT_GE(ScriptFloat("raised"), 1.0f) << "the rising callback ran the player's state";
	EXPECT_STREQ(W()->GetDeclEntityDef()->GetName(), "weapon_fists");

	// the impulse asks; the fists go down through their script, then the pistol comes up
	Impulse(1);
	Run();
	EXPECT_EQ(P()->idealWeapon.Get(), 1);
	EXPECT_EQ(W()->GetStatus(), WP_LOWERING);
	EXPECT_GE(ScriptFloat("lowered"), 1.0f);
	RaiseSlot(1);
	EXPECT_EQ(P()->previousWeapon, 0);
	EXPECT_STREQ(W()->GetDeclEntityDef()->GetName(), "weapon_pistol");
	EXPECT_EQ(W()->AmmoInClip(), 12);

	// attack held: the weapon's script fires in this same tick
	cmd.buttons = BUTTON_ATTACK;
	Run();
	EXPECT_TRUE(P()->GetScriptBool(kuPlayer::AI_ATTACK_HELD));
	EXPECT_STREQ(W()->GetState(), "Fire");
	cmd.buttons = 0;
	Run();
	EXPECT_FALSE(P()->GetScriptBool(kuPlayer::AI_ATTACK_HELD));
	EXPECT_FALSE(W()->GetScriptBool(kuWeapon::WEAPON_ATTACK));
	// the shot's animation ends before the weapon listens again
	for (int i = 0; i < 30 && strcmp(W()->GetState(), "Idle") != 0; i++) {
		Run();
	}
	ASSERT_STREQ(W()->GetState(), "Idle");

	// a clip below full reloads in the tick of the impulse
	W()->ammoClip = 4;
	Impulse(13);
	Run();
	EXPECT_EQ(W()->GetStatus(), WP_RELOAD);
	// the player's side answers the reloading weapon in its next update
	Run();
	EXPECT_TRUE(P()->GetScriptBool(kuPlayer::AI_RELOAD));
	EXPECT_EQ(ScriptFloat("reloaded"), 1.0f);
	Run(40);
	EXPECT_EQ(W()->GetStatus(), WP_READY);
	EXPECT_FALSE(P()->GetScriptBool(kuPlayer::AI_RELOAD));
	EXPECT_EQ(P()->inventory.clip[1].Get(), W()->AmmoInClip()) << "the clip memory follows the weapon";
}

// The host runs a remote client's commands as they come, and repeats the last one while none has come; its
// weapon keeps the host's clock. A client whose commands came late holds attack while the rocket launcher rises:
// on the host the launcher comes up during the repeats, ahead of the command in which the client fired. The
// host's rocket must carry the client's key, the launch count of the command in which the client fired it, and
// no other: a rocket under the key before it is one the client never predicted, and shows there beside its own.
TEST_F(PlayerWeaponTest, AHostFiresARemoteClientsRocketUnderTheKeyOfTheCommandInWhichTheClientFired) {
	roles.server = true;
	gameLocal.SpawnPlayer(1);
	kuPlayer* remote = Player(1);
	ASSERT_NE(remote, nullptr);
	kuWeapon* launcher = remote->weapon.GetEntity();
	ASSERT_NE(launcher, nullptr);
	remote->inventory.weaponMask = (1 << 0) | (1 << 7);
	remote->inventory.ammo[kuWeapon::GetAmmoNumForName("ammo_rockets")] = 10;
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		remote->inventory.clip[i] = -1;
	}
	// the client's commands, one a tick: attack held, and the count of rockets it has launched
	usercmd_t sent = {};
	sent.buttons = BUTTON_ATTACK;
	sent.clientGameMs = gameLocal.time;
	auto send = [&](int fired) {
		sent.clientGameMs += 16;
		sent.fireCount = static_cast<uint16_t>(fired);
		cmds.PutUserCmdForPlayer(1, sent);
	};
	// The fire counts of the host's rockets of the remote player.
	auto rockets = [&]() {
		std::vector<int> counts;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kuProjectile::Type) && static_cast<kuProjectile*>(ent)->GetOwner() == remote) {
				counts.push_back(ent->predictionKey & 0x0fffffff);
			}
		}
		return counts;
	};

	// the client changes to the launcher with attack held; its commands come while the host lowers the fists
	remote->idealWeapon = 7;
	for (int i = 0; i < 120 && (remote->currentWeapon != 7 || launcher->GetStatus() != WP_RISING); i++) {
		send(0);
		Run();
	}
	ASSERT_EQ(launcher->GetStatus(), WP_RISING);
	// then none come for a while: the host repeats the last, attack held, and its launcher comes up meanwhile
	for (int i = 0; i < 120 && launcher->GetStatus() != WP_READY && strcmp(launcher->GetState(), "Fire") != 0; i++) {
		Run();
	}
	ASSERT_TRUE(launcher->GetStatus() == WP_READY || strcmp(launcher->GetState(), "Fire") == 0);
	Run(4);
	EXPECT_EQ(rockets(), std::vector<int>()) << "a rocket the client has not fired";
	// the late commands come, the last of them the one in which the client's launcher, up by then, fired
	for (int i = 0; i < 4; i++) {
		send(0);
	}
	send(1);
	Run(12);
	EXPECT_EQ(rockets(), std::vector<int>({1}));
}

TEST_F(PlayerWeaponTest, AWeaponRequestedFromThePdaIsSelectedInTheNextTickOnceAndOnlyWhenHeld) {
	Carry((1 << 0) | (1 << 1), 24, 0, 0);
	RaiseSlot(0);
	// a slot the player does not hold is refused as a selection would be, and the request is spent
	P()->requestedWeapon = 5;
	Run();
	EXPECT_EQ(P()->idealWeapon.Get(), 0);
	EXPECT_EQ(P()->requestedWeapon, -1);
	P()->requestedWeapon = 1;
	Run();
	EXPECT_EQ(P()->idealWeapon.Get(), 1);
	EXPECT_EQ(P()->requestedWeapon, -1);
	RaiseSlot(1);
	EXPECT_STREQ(W()->GetDeclEntityDef()->GetName(), "weapon_pistol");
	// spent: a later selection is not undone by it
	Impulse(0);
	Run();
	EXPECT_EQ(P()->idealWeapon.Get(), 0);
}

TEST_F(PlayerWeaponTest, AWeaponWhoseThreadARestartDeletedSwitchesOnANewOneAndGoesOnce) {
	Carry((1 << 0) | (1 << 1), 24, 0, 0);
	RaiseSlot(1);
	// a restart of the scripts deletes every thread, the weapon's too; the player lets go of its own first
	P()->ShutdownThreads();
	kuThread::Restart();
	gameLocal.frameCommandThread = nullptr;
	EXPECT_EQ(W()->thread, nullptr);
	// the next switch runs the weapon's states again, on a thread of its own
	RaiseSlot(0);
	ASSERT_NE(W()->thread, nullptr);
	EXPECT_TRUE(W()->thread->IsManuallyControlled());
	EXPECT_STREQ(W()->GetDeclEntityDef()->GetName(), "weapon_fists");
	// the player's deletion at the end takes the weapon and its thread once (the sanitizer would see a second)
}

TEST_F(PlayerWeaponTest, AnEmptyWeaponSwitchesToTheNextBestUnlessTheUserTurnedItOff) {
	Carry((1 << 0) | (1 << 1), 0, 0, 0);
	RaiseSlot(0);
	P()->inventory.ammo[BULLETS] = 1;
	RaiseSlot(1);
	W()->ammoClip = 0;
	P()->inventory.ammo[BULLETS] = 0;
	P()->tipUp = true;
	cmd.buttons = BUTTON_ATTACK;
	Run();
	EXPECT_EQ(P()->idealWeapon.Get(), 0) << "the next best: nothing usable but slot 0";
	EXPECT_FALSE(P()->tipUp) << "a shot's tail hides the tip";
}

TEST_F(PlayerWeaponTest, RemovingWeaponsKeepsTheEssentialOnesAndCachingForgetsUndefinedSlots) {
	const int all = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 7) | (1 << 11);
	Carry(all, 5, 4, 4);
	P()->RemoveAllButEssentialWeapons();
	EXPECT_EQ(P()->inventory.weaponMask, (1 << 0) | (1 << 11)) << "the fists and the flashlight stay";
	// a spawn key naming the weapon: only that one goes
	Carry(all, 5, 4, 4);
	P()->RemoveWeapon("def_weapon2");
	EXPECT_EQ(P()->inventory.weaponMask, all & ~(1 << 2));
	P()->RemoveWeapon("");
	EXPECT_EQ(P()->inventory.weaponMask, all & ~(1 << 2));
	// a held bit without a definition is dropped by caching
	P()->inventory.weaponMask = all | (1 << 20);
	P()->CacheWeapons();
	EXPECT_EQ(P()->inventory.weaponMask, all);
	EXPECT_EQ(P()->SlotForWeapon("weapon_machinegun"), 3);
	EXPECT_EQ(P()->SlotForWeapon("Weapon_Machinegun"), -1);
	EXPECT_TRUE(P()->WeaponAvailable("weapon_machinegun"));
	P()->inventory.weaponMask = 1;
	EXPECT_FALSE(P()->WeaponAvailable("weapon_machinegun")) << "not held";
}

// ---- dropping

TEST_F(PlayerWeaponTest, ADyingPlayerDropsItsWeaponWithClipAndReserveButALivingOneNever) {
	P()->inventory.weaponMask = 1 << 1;
	P()->inventory.ammo[BULLETS] = 7;
	W()->GetWeaponDef("weapon_droppable", 3);
	ASSERT_EQ(W()->AmmoInClip(), 3);
	const struct {
		const char* what;
		int slot;
		bool died;
		bool dropped;
		const char* clipKey;  // "" none
	} rows[] = {
	    {"alive", 5, false, false, ""},
	    {"died in slot 5", 5, true, true, "inv_inclip_05ammo_bullets"},
	    {"died without a slot", -1, true, true, ""},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		P()->currentWeapon = row.slot;
		P()->DropWeapon(row.died);
		kuItem* item = nullptr;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			kuEntity* ent = gameLocal.entities[i];
			if (ent != nullptr && ent->IsType(kuItem::Type) && ent->spawnArgs.FindKey("inv_ammo_bullets") != nullptr &&
			    strcmp(ent->spawnArgs.GetString("inv_ammo_bullets"), "0") != 0) {
				item = static_cast<kuItem*>(ent);
			}
		}
		EXPECT_EQ(item != nullptr, row.dropped);
		if (item == nullptr) {
			continue;
		}
		EXPECT_STREQ(item->spawnArgs.GetString("inv_ammo_bullets"), "10") << "clip and reserve";
		int clipKeys = 0;
		for (const kuKeyValue* kv = item->spawnArgs.MatchPrefix("inv_inclip_"); kv != nullptr;
		     kv = item->spawnArgs.MatchPrefix("inv_inclip_", kv)) {
			clipKeys++;
			EXPECT_STREQ(kv->GetKey().c_str(), row.clipKey);
			EXPECT_STREQ(kv->GetValue().c_str(), "3");
		}
		EXPECT_EQ(clipKeys, row.clipKey[0] != '\0' ? 1 : 0);
		delete item;
	}
}

// ---- the weapon's GUI and the GUIs the player works

TEST_F(PlayerWeaponTest, TheWeaponsGuiShowsTheClipAndTheReserveOfItsOwner) {
	Carry((1 << 0) | (1 << 1), 24, 0, 0);
	RaiseSlot(1);
	kuStateGui gui;
	W()->GetRenderEntity()->guis[0] = &gui;
	struct Case {
		const char* what;
		int clip;
		int reserve;
		const char* total;
		const char* ammo;
		const char* clips;
		const char* all;
		bool ammoEmpty;
		bool clipEmpty;
		bool clipLow;
	};
	// the pistol holds 12 and runs low at 3
	const Case cases[] = {
	    {"a clip and two more", 5, 24, "24", "5", "2", "5/24", false, false, false},
	    {"low", 3, 11, "11", "3", "0", "3/11", false, false, true},
	    {"the last clip", 0, 0, "0", "0", "0", "0/0", true, true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		W()->ammoClip = c.clip;
		P()->inventory.ammo[BULLETS] = c.reserve;
		gui.state.Clear();
		W()->UpdateGUI();
		EXPECT_STREQ(gui.state.GetString("player_totalammo"), c.total);
		EXPECT_STREQ(gui.state.GetString("player_ammo"), c.ammo);
		EXPECT_STREQ(gui.state.GetString("player_clips"), c.clips);
		EXPECT_STREQ(gui.state.GetString("player_allammo"), c.all);
		EXPECT_EQ(gui.state.GetBool("player_ammo_empty"), c.ammoEmpty);
		EXPECT_EQ(gui.state.GetBool("player_clip_empty"), c.clipEmpty);
		EXPECT_EQ(gui.state.GetBool("player_clip_low"), c.clipLow);
		EXPECT_STREQ(gui.state.GetString("player_ammo_count"), c.total);
		EXPECT_STREQ(gui.state.GetString("grabber_state"), va("%i", W()->GetGrabberState()));
	}
	// the tick's presentation keeps it current
	P()->inventory.ammo[BULLETS] = 17;
	Run();
	EXPECT_STREQ(gui.state.GetString("player_totalammo"), "17");

	// a stolen weapon shows nothing more
	gui.state.Clear();
	P()->weaponGone = true;
	W()->UpdateGUI();
	EXPECT_EQ(gui.state.GetNumKeyVals(), 0);
	P()->weaponGone = false;
	W()->GetRenderEntity()->guis[0] = nullptr;

	// fists carry no clip
	RaiseSlot(0);
	W()->GetRenderEntity()->guis[0] = &gui;
	W()->UpdateGUI();
	EXPECT_STREQ(gui.state.GetString("player_ammo"), "--");
	EXPECT_STREQ(gui.state.GetString("player_clips"), "--");
	W()->GetRenderEntity()->guis[0] = nullptr;
}

// The surfaces of the entity's model, posed as the renderer poses it, that draw the entity's first GUI.
int FirstGuiSurfaces(const renderEntity_s* re) {
	if (re->hModel == nullptr) {
		return 0;
	}
	std::unique_ptr<kuRenderModel> posed;
	const kuRenderModel* model = re->hModel;
	if (re->hModel->IsDynamicModel() != DM_STATIC) {
		posed.reset(re->hModel->InstantiateDynamicModel(re, nullptr, nullptr));
		model = posed.get();
	}
	int n = 0;
	for (int i = 0; model != nullptr && i < model->NumSurfaces(); i++) {
		const modelSurface_t* surf = model->Surface(i);
		n += surf != nullptr && surf->shader != nullptr && surf->shader->GetEntityGui() == 1;
	}
	return n;
}

TEST_F(PlayerWeaponTest, TheShippedClipScreenCountsTheRunningWeaponsClipDownShotByShot) {
	// the shipped screen, loaded as the game loads it
	uiManager = kuWeaponGame::realGuis;
	Carry((1 << 0) | (1 << 1) | (1 << 2), 20, 8, 0);
	RaiseSlot(1);
	const renderEntity_s* re = W()->GetRenderEntity();
	kuUserInterface* gui = re->guis[0];
	ASSERT_NE(gui, nullptr) << "the pistol names no GUI";
	EXPECT_STREQ(gui->Name(), "guis/weapons/clip.gui");
	EXPECT_EQ(FirstGuiSurfaces(re), 1) << "the view model has no screen for it";
	EXPECT_STREQ(gui->GetStateString("player_ammo"), "12");
	EXPECT_STREQ(gui->GetStateString("player_totalammo"), "8");
	EXPECT_FALSE(gui->GetStateBool("player_clip_low"));

	// the attack held through the tick: each shot's clip is on the screen in its own tick, low from 3 on
	cmd.buttons = BUTTON_ATTACK;
	std::vector<int> shown;
	for (int i = 0; i < 600 && W()->AmmoInClip() > 2; i++) {
		const int before = W()->AmmoInClip();
		Run();
		if (W()->AmmoInClip() != before) {
			shown.push_back(atoi(gui->GetStateString("player_ammo")));
			EXPECT_EQ(gui->GetStateBool("player_clip_low"), W()->AmmoInClip() <= 3) << W()->AmmoInClip();
		}
	}
	cmd.buttons = 0;
	Run();
	const std::vector<int> countdown = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
	EXPECT_EQ(shown, countdown);
	EXPECT_STREQ(gui->GetStateString("player_allammo"), "2/8");

	// the shotgun's clip takes all the shells: the same screen, its reserve empty
	RaiseSlot(2);
	ASSERT_EQ(re->guis[0], gui) << "one screen for every weapon with a clip";
	EXPECT_EQ(FirstGuiSurfaces(re), 1);
	EXPECT_STREQ(gui->GetStateString("player_ammo"), "8");
	EXPECT_STREQ(gui->GetStateString("player_totalammo"), "0");
	EXPECT_TRUE(gui->GetStateBool("player_ammo_empty"));
	EXPECT_FALSE(gui->GetStateBool("player_clip_low"));

	// the fists carry no clip and no screen
	RaiseSlot(0);
	EXPECT_EQ(re->guis[0], nullptr);
}

TEST_F(PlayerWeaponTest, ANewAttackOrUsePressTalksToTheCharacterInFocusOncePerPress) {
	Carry((1 << 0) | (1 << 1), 20, 0, 0);
	RaiseSlot(1);
	// a character who talks
	kuDict args;
	args.Set("name", "talker");
	args.Set("npc_name", "Orin");
	args.Set("talks", "1");
	args.Set("mins", "-16 -16 0");
	args.Set("maxs", "16 16 72");
	args.Set("gravityDir", "0 0 0");
	args.Set("neverDormant", "1");
	kuEntity* spawned = nullptr;
	ASSERT_EQ(Error([&] { spawned = gameLocal.SpawnEntityType(kuAI::Type, &args); }), "<no error>");
	ASSERT_NE(spawned, nullptr);
	kuAI* talker = static_cast<kuAI*>(spawned);
	// the focus finds a character by its solid or drawn shape, which the test's has no model for
	talker->GetPhysics()->SetContents(CONTENTS_SOLID | CONTENTS_BODY);
	const auto talkTarget = [&]() -> kuEntity* {
		talker->ProcessEvent(&AI_GetTalkTarget);
		const int num = *gameLocal.program.ReturnDef()->value.entityNumberPtr;
		return num > 0 ? gameLocal.entities[num - 1] : nullptr;
	};
	// ticks with the character standing in reach before the eye, wherever the player's fall has taken it
	const auto tick = [&](int n) {
		for (int i = 0; i < n; i++) {
			talker->GetPhysics()->SetOrigin(P()->GetEyePosition() + kuVec3(48, 0, -36));
			Run();
		}
	};
	tick(1);
	ASSERT_EQ(P()->focusCharacter, talker);

	for (const int button : {BUTTON_ATTACK, BUTTON_USE}) {
		SCOPED_TRACE(button == BUTTON_ATTACK ? "attack" : "use");
		talker->TalkTo(nullptr);
		cmd.buttons = static_cast<uint8_t>(button);
		tick(1);
		EXPECT_EQ(talkTarget(), P()) << "the press talks to the character";
		EXPECT_STRNE(W()->GetState(), "Fire") << "and fires nothing";
		// held on, the press talks no more
		talker->TalkTo(nullptr);
		tick(3);
		EXPECT_EQ(talkTarget(), nullptr);
		cmd.buttons = 0;
		tick(1);
		EXPECT_EQ(P()->focusCharacter, talker);
	}
	talker->PostEventMS(&EV_Remove, 0);
	Run();
}

TEST_F(PlayerWeaponTest, TheChamberCreditsThePlayerWhoRanItsConsoleWithTheDeathItCauses) {
	// the match map of the chamber, with its console
	const std::string map =
	    Map("game/mp/v3dm3", Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_armed\"") +
	                             Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\"") +
	                             Ent("\"classname\" \"target_null\" \"name\" \"chamber_gui_console\"") +
	                             Ent("\"classname\" \"target_null\" \"name\" \"other_console\""));
	ASSERT_EQ(Error([&] {
		          gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
		          gameLocal.SpawnPlayer(0);
		          gameLocal.SpawnPlayer(1);
	          }),
	          "<no error>");
	kuPlayer* victim = Player(1);
	ASSERT_NE(victim, nullptr);
	ASSERT_NE(gameLocal.FindEntity("chamber_gui_console"), nullptr);
	ASSERT_STREQ(gameLocal.GetMapName(), "maps/game/mp/v3dm3.map");
	// the player at the console is the one of this machine, with a profile
	kuNet::SessionStandIn standIn;
	kuNet::Session& net = standIn.net;
	net.lobby.AddUser(1, "host", -1);
	net.signIn.user.localUserHandle = 1;
	gameLocal.clientLobbyUsers[0] = net.lobby.users[0].id;
	ASSERT_EQ(P()->achievementManager.GetLocalUser(), &net.signIn.user);
	Carry(1 << 0, 0, 0, 0);
	RaiseSlot(0);

	kuStateGui gui;
	const auto press = [&](const char* console, const char* command, bool match) {
		P()->focusGUIent = gameLocal.FindEntity(console);
		P()->focusUI = &gui;
		gui.command = command;
		roles.multiplayer = match;
		roles.server = match;
		P()->oldButtons = 0;
		P()->usercmd.buttons = BUTTON_ATTACK;
		P()->UpdateWeapon();
		P()->oldButtons = BUTTON_ATTACK;
		P()->usercmd.buttons = 0;
		P()->UpdateWeapon();
		roles.multiplayer = false;
		roles.server = false;
		P()->focusGUIent = nullptr;
		P()->focusUI = nullptr;
	};
	struct Case {
		const char* what;
		const char* console;
		const char* command;
		bool match;
		bool recorded;
	};
	const Case cases[] = {
	    {"single player", "chamber_gui_console", " ; runScript chamber_trigger", false, false},
	    {"another console", "other_console", " ; runScript chamber_trigger", true, false},
	    {"another command", "chamber_gui_console", " ; runScript chamber_open", true, false},
	    {"the chamber's trigger in a match", "chamber_gui_console", " ; runScript chamber_trigger", true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		gameLocal.chamber_gui_console.SetEntity(nullptr);
		gui.events = 0;
		EXPECT_EQ(Error([&] { press(c.console, c.command, c.match); }), "<no error>");
		EXPECT_EQ(gui.events, 2) << "the press and the release reach the GUI";
		EXPECT_EQ(gameLocal.chamber_gui_console.GetEntity(), c.recorded ? P() : nullptr);
	}

	// a death by another definition leaves the record; the chamber's credits it once
	const auto kill = [&](const char* def) {
		victim->health = 100;
		victim->SetScriptBool(kuPlayer::AI_DEAD, false);
		EXPECT_EQ(Error([&] {
			          victim->ServerDealDamage(1000, *gameLocal.world, *gameLocal.world, kuVec3(0, 0, -1), def, 0);
		          }),
		          "<no error>");
	};
	kill("damage_chamber_other");
	EXPECT_TRUE(net.achievements.calls.empty());
	EXPECT_EQ(gameLocal.chamber_gui_console.GetEntity(), P());
	kill("damage_triggerhurt_1000_chamber");
	EXPECT_EQ(net.achievements.calls, std::vector<std::string>{"unlock 46"});
	EXPECT_EQ(gameLocal.chamber_gui_console.GetEntity(), nullptr);
	// a hit on a body already dead is no death of the chamber
	net.achievements.calls.clear();
	net.signIn.user.profile.SetDefaults();
	P()->achievementManager.counts[46] = 0;
	gameLocal.chamber_gui_console.SetEntity(P());
	victim->health = -5;
	victim->ServerDealDamage(1000, *gameLocal.world, *gameLocal.world, kuVec3(0, 0, -1),
	                         "damage_triggerhurt_1000_chamber", 0);
	EXPECT_TRUE(net.achievements.calls.empty());
}

// ---- the flashlight

// Placing the flashlight the first time reads its definition on the game thread, where no declaration may be
// parsed (a client gets there only once the host's snapshots name its flashlight): the spawn has parsed it before
// any tick.
TEST_F(PlayerWeaponTest, TheSpawnParsesTheFlashlightsDefinitionBeforeAnyTick) {
	const kuDecl* def = nullptr;
	for (int i = 0; i < declManager->GetNumDecls(DECL_ENTITYDEF) && def == nullptr; i++) {
		const kuDecl* d = declManager->DeclByIndex(DECL_ENTITYDEF, i, false);
		def = kuStr::Icmp(d->GetName(), "weapon_flashlight_new") == 0 ? d : nullptr;
	}
	ASSERT_NE(def, nullptr) << "the shipped definition";
	EXPECT_EQ(def->GetState(), DS_PARSED);
}

TEST_F(PlayerWeaponTest, TheBatteryChargesAndDrainsByTheGameClock) {
	kuWeapon* light = P()->flashlight.GetEntity();
	SetTime(1000);
	P()->UpdateFlashlight();
	ASSERT_TRUE(light->IsLinked());
	EXPECT_STREQ(light->GetDeclEntityDef()->GetName(), "weapon_flashlight_new");
	const struct {
		const char* what;
		int drain, charge;
		int battery;
		bool on;
		int dt;
		int after;
		bool onAfter;
	} rows[] = {
	    {"empty, off: ten ms a ms", 30000, 3000, 0, false, 16, 160, false},
	    {"charging stops at the capacity", 30000, 3000, 29990, false, 16, 30000, false},
	    {"on: a ms a ms", 30000, 3000, 5000, true, 16, 4984, true},
	    {"on and running out: off and empty", 30000, 3000, 10, true, 16, 0, false},
	    {"no drain at -1", -1, 3000, 5000, true, 16, 5000, true},
	    {"a slow charge gains at least a ms a ms", 3000, 30000, 0, false, 16, 16, false},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		flashlight_batteryDrainTimeMS.SetInteger(row.drain);
		flashlight_batteryChargeTimeMS.SetInteger(row.charge);
		P()->flashlightBattery = row.battery;
		light->lightOn = row.on;
		SetTime(gameLocal.time + row.dt);
		P()->UpdateFlashlight();
		EXPECT_EQ(P()->flashlightBattery, row.after);
		EXPECT_EQ(light->lightOn, row.onAfter);
	}
}

TEST_F(PlayerWeaponTest, TheLightNeedsAQuarterOfTheBatteryAndFlickersWhenLow) {
	kuWeapon* light = P()->flashlight.GetEntity();
	SetTime(1000);
	P()->UpdateFlashlight();
	P()->flashlightBattery = 7499;
	P()->FlashlightOn();
	EXPECT_FALSE(light->lightOn) << "below 30000 * 0.25";
	P()->flashlightBattery = 7500;
	P()->FlashlightOn();
	EXPECT_TRUE(light->lightOn);
	EXPECT_NE(light->muzzleFlashHandle, -1);
	// a full battery keeps the light; below half the charge time every draw under the chance drops it
	flashlight_batteryFlickerPercent.SetFloat(1.1f);
	P()->flashlightBattery = 1499;
	SetTime(gameLocal.time + 1);
	P()->UpdateFlashlight();
	EXPECT_EQ(light->muzzleFlashHandle, -1) << "flickered off this tick";
	flashlight_batteryFlickerPercent.SetFloat(0.0f);
	SetTime(gameLocal.time + 1);
	P()->UpdateFlashlight();
	EXPECT_NE(light->muzzleFlashHandle, -1);
	flashlight_batteryFlickerPercent.SetFloat(0.1f);
	P()->FlashlightOff();
	EXPECT_FALSE(light->lightOn);
}

// ---- presentation

// ---- the shipped weapons

// The names of the blocks "entityDef weapon_..." of a definition file's text.
std::vector<std::string> WeaponDefNames(const std::string& text) {
	std::vector<std::string> names;
	for (size_t at = text.find("entityDef weapon_"); at != std::string::npos;
	     at = text.find("entityDef weapon_", at + 1)) {
		const size_t from = at + strlen("entityDef ");
		names.push_back(text.substr(from, text.find_first_of(" \t\n{", from) - from));
	}
	return names;
}

TEST_F(PlayerWeaponTest, EveryShippedWeaponNamesAScriptObjectThatExists) {
	// every definition in the shipped folder, the grabber's too, against every shipped script
	std::string scripts;
	for (const auto& f : std::filesystem::directory_iterator("base/script")) {
		scripts += kuWeaponGame::ReadHost(f.path().string());
	}
	int named = 0;
	for (const auto& f : std::filesystem::directory_iterator("base/def")) {
		const std::string text = kuWeaponGame::ReadHost(f.path().string());
		const std::string key = "\"weapon_scriptobject\"";
		for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
			const size_t open = text.find('"', at + key.size());
			const std::string object = text.substr(open + 1, text.find('"', open + 1) - open - 1);
			EXPECT_NE(scripts.find("object " + object + " {"), std::string::npos) << f.path() << ": " << object;
			named++;
		}
		for (const std::string& name : WeaponDefNames(text)) {
			const std::string block = kuWeaponGame::DefsOf(text, name + " ");
			if (block.find("\"kuWeapon\"") != std::string::npos) {
				EXPECT_NE(block.find(key), std::string::npos) << name << " names no script object";
			}
		}
	}
	EXPECT_GT(named, 0);
}

TEST_F(PlayerWeaponTest, EveryShippedWeaponLoadsAndIsGivenRaisedAndFired) {
	const std::string defs = kuWeaponGame::ReadHost("base/def/game.def");
	const std::string shippedPlayer = kuWeaponGame::DefsOf(defs, "player_vorkmarine ");
	ASSERT_FALSE(shippedPlayer.empty());
	const std::vector<std::string> names = WeaponDefNames(defs);
	ASSERT_GE(names.size(), 10u);

	// each loads onto the player's weapon entity, its script object's constructor run there; each has the icon
	// that the HUD's new-weapon notice shows, which warns and shows nothing without one
	for (const std::string& name : names) {
		EXPECT_EQ(Error([&] { W()->GetWeaponDef(name.c_str(), -1); }), "<no error>") << name;
		EXPECT_STREQ(W()->GetDeclEntityDef()->GetName(), name.c_str());
		const char* icon = W()->GetDeclEntityDef()->dict.GetString("hudIcon");
		EXPECT_NE(icon[0], '\0') << name;
		EXPECT_NE(declManager->FindMaterial(icon, false), nullptr) << name << " " << icon;
	}

	// the loads above went past the player, whose spawn had switched to a slot: it holds none of them
	P()->currentWeapon = -1;

	// each the shipped player holds in a slot it can select is given, comes up ready and fires
	int given = 0;
	for (const std::string& name : names) {
		int slot = -1;
		for (int i = 0; i < kuInventory::MAX_WEAPONS && slot < 0; i++) {
			if (shippedPlayer.find(va("\"def_weapon%d\"\t\"%s\"", i, name.c_str())) != std::string::npos) {
				slot = i;
			}
		}
		// the flashlight is toggled beside the weapon, never raised as one; the PDA's weapon opens the PDA and
		// does not fire (the PDA's process test raises it with the PDA key)
		if (slot < 0 || name == "weapon_flashlight" || name == "weapon_pda") {
			continue;
		}
		SCOPED_TRACE(name);
		P()->spawnArgs.Set(va("def_weapon%d", slot), name.c_str());
		Carry(0, 0, 0, 0);
		const kuDeclEntityDef* def = gameLocal.FindEntityDef(name.c_str(), false);
		ASSERT_NE(def, nullptr);
		const int ammo = kuWeapon::GetAmmoNumForName(def->dict.GetString("ammoType"));
		if (ammo > 0) {
			P()->inventory.ammo[ammo] = 50;
		}
		EXPECT_TRUE(P()->Give("weapon", name.c_str(), GIVE_FEEDBACK | GIVE_UPDATE_STATE));
		EXPECT_NE(P()->inventory.weaponMask & (1 << slot), 0);
		ASSERT_EQ(Error([&] { RaiseSlot(slot); }), "<no error>");
		ASSERT_FALSE(HasFailure());
		EXPECT_STREQ(W()->GetDeclEntityDef()->GetName(), name.c_str());
		cmd.buttons = BUTTON_ATTACK;
		ASSERT_EQ(Error([&] { Run(); }), "<no error>");
		EXPECT_STREQ(W()->GetState(), "Fire");
		cmd.buttons = 0;
		ASSERT_EQ(Error([&] { Run(30); }), "<no error>");
		given++;
	}
	EXPECT_EQ(given, 8) << "fists, pistol, shotgun, machine gun, chaingun, grenade, plasma gun, rocket launcher";
}

TEST_F(PlayerWeaponTest, EveryShippedWeaponWithAClipNamesAScreenThatLoads) {
	uiManager = kuWeaponGame::realGuis;
	const std::string defs = kuWeaponGame::ReadHost("base/def/game.def");
	int screens = 0;
	for (const std::string& name : WeaponDefNames(defs)) {
		const kuDeclEntityDef* def = gameLocal.FindEntityDef(name.c_str(), false);
		ASSERT_NE(def, nullptr) << name;
		if (def->dict.GetInt("clipSize") == 0) {
			continue;
		}
		SCOPED_TRACE(name);
		const char* path = def->dict.GetString("gui");
		ASSERT_NE(path[0], '\0');
		kuUserInterface* loaded = nullptr;
		ASSERT_EQ(Error([&] { loaded = uiManager->FindGui(path, true, false, true); }), "<no error>");
		EXPECT_NE(loaded, nullptr);
		screens++;
	}
	EXPECT_GT(screens, 0);
}

class WeaponPresentTest : public PlayerWeaponTest {
protected:
	void SetUp() override {
		PlayerWeaponTest::SetUp();
		P()->inventory.ammo[BULLETS] = 50;
		P()->inventory.ammo[6] = 50;
		SetTime(10000);
		P()->firstPersonViewOrigin = kuVec3(100, 0, 50);
		P()->firstPersonViewAxis = mat3_identity;
	}
	void Present(int at) {
		SetTime(at);
		gameLocal.newFrame = true;
		W()->PresentWeapon(true);
	}
};

TEST_F(WeaponPresentTest, TheHideOffsetEasesInWhenLoweringAndOutWhenRaising) {
	ASSERT_EQ(Error([&] { W()->GetWeaponDef("weapon_pistol", -1); }), "<no error>");
	ASSERT_EQ(W()->hideTime, 300);
	const struct {
		bool lower;
		int at;
		float offset;
	} rows[] = {
	    {true, 150, -3.75f}, {true, 75, -0.9375f}, {true, 300, -15.0f}, {false, 150, -3.75f}, {false, 300, 0.0f},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(std::string(row.lower ? "lowering" : "raising") + " at " + std::to_string(row.at));
		W()->GetWeaponDef("weapon_pistol", -1);
		SetTime(20000);
		W()->hideStartTime = 20000 - 1000;
		W()->hide = !row.lower;
		if (row.lower) {
			W()->LowerWeapon();
		} else {
			W()->RaiseWeapon();
		}
		Present(20000 + row.at);
		EXPECT_FLOAT_EQ(W()->hideOffset, row.offset);
	}
	// a lowering that ends while disabled hides the view model, once the script is past its raise
	Present(gameLocal.time + 1000);
	Present(gameLocal.time + 16);
	W()->LowerWeapon();
	W()->disabled = true;
	Present(gameLocal.time + 400);
	EXPECT_TRUE(W()->IsHidden());
}

TEST_F(WeaponPresentTest, TheKickPushesBackAndTurnsForItsShareOfTheMaximumTime) {
	W()->GetWeaponDef("weapon_pistol", -1);
	ASSERT_EQ(W()->muzzle_kick_maxtime, 300);
	const struct {
		const char* what;
		int left, maxTime;
		float share;
	} rows[] = {
	    {"half", 150, 300, 0.5f},
	    {"limited to the maximum", 900, 300, 1.0f},
	    {"ended", 0, 300, 0.0f},
	    {"a maximum of 0", 150, 0, 0.0f},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		W()->muzzle_kick_maxtime = row.maxTime;
		W()->kick_endtime = gameLocal.time + row.left;
		kuVec3 origin(10, 20, 30);
		const kuMat3 start = kuAngles(0, 90, 0).ToMat3();
		kuMat3 axis = start;
		W()->MuzzleRise(origin, axis);
		// the pistol kicks back 1 along its forward row and 0.5 along its up row, and pitches -2
		const kuVec3 expected = kuVec3(10, 20, 30) - start[0] * (1.0f * row.share) - start[2] * (0.5f * row.share);
		EXPECT_NEAR((origin - expected).Length(), 0.0f, 1e-4f);
		const kuMat3 turned = kuAngles(-2.0f * row.share, 0, 0).ToMat3() * start;
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR((axis[i] - turned[i]).Length(), 0.0f, 1e-4f);
		}
	}
}

TEST_F(WeaponPresentTest, TheMuzzleFlashLightsAtTheFlashJointUntilItsEndTime) {
	W()->GetWeaponDef("weapon_pistol", -1);
	Present(10000);
	g_muzzleFlash.SetBool(true);
	W()->MuzzleFlashLight();
	ASSERT_NE(W()->muzzleFlashHandle, -1);
	ASSERT_NE(W()->worldMuzzleFlashHandle, -1);
	EXPECT_EQ(W()->muzzleFlashEnd, 10100);
	EXPECT_FLOAT_EQ(W()->muzzleFlash.materialParms[4], -10.0f);
	// placed at the joint; the open room leaves the wall test nothing to move
	kuVec3 joint;
	kuMat3 jointAxis;
	ASSERT_TRUE(W()->GetGlobalJointTransform(true, W()->flashJointView, joint, jointAxis));
	EXPECT_NEAR((W()->muzzleFlash.origin - joint).Length(), 0.0f, 1e-3f);
	Present(10099);
	EXPECT_NE(W()->muzzleFlashHandle, -1);
	Present(10100);
	EXPECT_EQ(W()->muzzleFlashHandle, -1) << "expired";
	EXPECT_EQ(W()->worldMuzzleFlashHandle, -1);
	// with the light on it never expires, but hiding frees it
	W()->lightOn = true;
	W()->MuzzleFlashLight();
	Present(20000);
	EXPECT_NE(W()->muzzleFlashHandle, -1);
	W()->HideWeapon();
	Present(20016);
	EXPECT_EQ(W()->muzzleFlashHandle, -1);
	// no muzzle flash with the setting off or a radius of 0, unless the light is on
	W()->lightOn = false;
	W()->ShowWeapon();
	g_muzzleFlash.SetBool(false);
	W()->MuzzleFlashLight();
	EXPECT_EQ(W()->muzzleFlashHandle, -1);
	g_muzzleFlash.SetBool(true);
	W()->muzzleFlash.pointRadius.Zero();
	W()->MuzzleFlashLight();
	EXPECT_EQ(W()->muzzleFlashHandle, -1);
	W()->lightOn = true;
	W()->MuzzleFlashLight();
	EXPECT_NE(W()->muzzleFlashHandle, -1);
}

TEST_F(WeaponPresentTest, TheFlashlightAndThePistolsFlashShineAlongTheView) {
	// a view turned every way: the beam follows it, whatever the hold of the model that carries the light
	P()->firstPersonViewAxis = kuAngles(20.0f, 130.0f, 0.0f).ToMat3();
	const kuVec3 ahead = P()->firstPersonViewAxis[0];
	SetTime(10000);
	P()->UpdateFlashlight();
	P()->FlashlightOn();
	kuWeapon* flashlight = P()->flashlight.GetEntity();
	P()->UpdateFlashlight();
	W()->GetWeaponDef("weapon_pistol", -1);
	Present(10016);
	g_muzzleFlash.SetBool(true);
	W()->MuzzleFlashLight();
	for (kuWeapon* w : {flashlight, W()}) {
		SCOPED_TRACE(w->GetDeclEntityDef()->GetName());
		ASSERT_NE(w->muzzleFlashHandle, -1);
		const renderLight_s& light = w->muzzleFlash;
		EXPECT_FALSE(light.isPointLight) << "a point light of the owner's view lights only the gun";
		kuVec3 beam = light.projTarget * light.axis;
		beam.Normalize();
		// the flashlight sways by a degree or so
		EXPECT_GT(beam * ahead, std::cos(3.0f * kuMath::M_DEG2RAD)) << beam.ToString();
		EXPECT_LT((light.origin - P()->firstPersonViewOrigin).Length(), 64.0f) << "held before the eye";
	}
}

TEST_F(WeaponPresentTest, TheNozzleGlowFadesAfterAnAttackAndLightRecordsFollowTheirJoints) {
	W()->GetWeaponDef("weapon_rocketlauncher", -1);
	W()->nozzleFx = true;
	W()->nozzleFxFade = 1500;
	W()->nozzleGlowColor = kuVec3(1, 0.5f, 0.25f);
	W()->lastAttack = 10000;
	Present(10749);
	EXPECT_FLOAT_EQ(W()->renderEntity.materialParms[5], 0.5f);
	EXPECT_FLOAT_EQ(W()->renderEntity.materialParms[6], 0.5f);
	ASSERT_NE(W()->nozzleGlowHandle, -1);
	EXPECT_FLOAT_EQ(W()->nozzleGlow.materialParms[0], 0.5f);
	EXPECT_FLOAT_EQ(W()->nozzleGlow.materialParms[1], 0.25f);
	EXPECT_FLOAT_EQ(W()->nozzleGlow.materialParms[4], -10.749f);
	Present(12000);
	EXPECT_FLOAT_EQ(W()->renderEntity.materialParms[5], 1.0f);
	EXPECT_FLOAT_EQ(W()->renderEntity.materialParms[6], 0.0f);
	EXPECT_FLOAT_EQ(W()->nozzleGlow.materialParms[0], 1.0f);

	// the vent light record is added at its joint once started, and freed when stopped
	weaponLight_t* vent = nullptr;
	ASSERT_TRUE(W()->weaponLights.Get("vent", &vent));
	Present(12016);
	EXPECT_EQ(vent->lightHandle, -1);
	W()->ProcessEvent(&EV_Weapon_StartWeaponLight, "vent");
	P()->firstPersonViewOrigin = kuVec3(0, 300, 0);
	Present(12032);
	ASSERT_NE(vent->lightHandle, -1);
	kuVec3 joint;
	kuMat3 axis;
	W()->GetGlobalJointTransform(true, vent->joint, joint, axis);
	EXPECT_NEAR((vent->light.origin - joint).Length(), 0.0f, 1e-3f);
	EXPECT_GT(vent->light.origin.y, 250.0f) << "follows the view";
	W()->ProcessEvent(&EV_Weapon_StopWeaponLight, "vent");
	EXPECT_EQ(vent->lightHandle, -1);
}

TEST_F(WeaponPresentTest, JointsTurnIntoWorldSpaceWithTheViewWeapon) {
	W()->GetWeaponDef("weapon_pistol", -1);
	Present(10000);
	W()->viewWeaponAxis = mat3_identity;
	kuVec3 straight;
	kuMat3 straightAxis;
	ASSERT_TRUE(W()->GetGlobalJointTransform(true, W()->barrelJointView, straight, straightAxis));
	const kuVec3 local = straight - W()->viewWeaponOrigin;
	// a quarter turn of the view turns the joint's offset with it
	W()->viewWeaponAxis = kuAngles(0, 90, 0).ToMat3();
	kuVec3 turned;
	kuMat3 turnedAxis;
	ASSERT_TRUE(W()->GetGlobalJointTransform(true, W()->barrelJointView, turned, turnedAxis));
	const kuVec3 expected = W()->viewWeaponOrigin + kuVec3(-local.y, local.x, local.z);
	EXPECT_NEAR((turned - expected).Length(), 0.0f, 1e-3f);
	// a missing joint answers false with the view weapon's place
	kuVec3 none;
	kuMat3 noneAxis;
	EXPECT_FALSE(W()->GetGlobalJointTransform(true, -1, none, noneAxis));
	EXPECT_EQ(none, W()->viewWeaponOrigin);
}

TEST_F(WeaponPresentTest, TheMuzzleCorrectionsFollowTheIconAndTheDefinition) {
	W()->GetWeaponDef("weapon_pistol", -1);
	Present(10000);
	W()->viewWeaponAxis = kuAngles(10, 30, 5).ToMat3();
	W()->icon = "";
	kuVec3 baseOrigin;
	kuMat3 base;
	ASSERT_TRUE(W()->GetMuzzlePositionWithHacks(baseOrigin, base));
	const kuMat3 view = W()->viewWeaponAxis;  // the model has no "Bod" or "trigger" joint: their axis is the view's

	struct row_t {
		const char* icon;
		bool result;
		kuMat3 axis;
	};
	const row_t rows[] = {
	    {"guis/assets/hud/icons/grenade_new.tga", false, W()->playerViewAxis},
	    {"guis/assets/hud/icons/chainsaw_new.tga", false, W()->playerViewAxis},
	    {"guis/assets/hud/icons/rune_cube.tga", false, W()->playerViewAxis},
	    {"guis/assets/hud/icons/pistol_new.tga", true, view},
	    {"guis/assets/hud/icons/rocketlauncher_new.tga", true, kuMat3(base[2], base[1], base[0])},
	    {"guis/assets/hud/icons/shotgun_new.tga", true, kuMat3(-view[2], view[1], view[0])},
	};
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.icon);
		W()->icon = row.icon;
		kuVec3 origin;
		kuMat3 axis;
		EXPECT_EQ(W()->GetMuzzlePositionWithHacks(origin, axis), row.result);
		EXPECT_EQ(origin, row.result ? baseOrigin : W()->playerViewOrigin);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR((axis[i] - row.axis[i]).Length(), 0.0f, 1e-5f) << "row " << i;
		}
	}
}

}  // namespace
