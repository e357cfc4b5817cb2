// The weapon entity over the shipped weapons (tools/make_weapon_data.py and the
// weapon definitions of tools/make_game_data.py): every field a definition
// fills, the defaults of one without keys, the clip taken from the owner, the
// world model, the records of particles and lights, the errors and warnings
// of loading; the ammunition tables; the script states switched by the script
// and by the owner, the cap of runs a frame, the status machine, cinematics,
// death and theft, and the script events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclSkin.h"
#include "game/anim/Anim_Blend.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/WeaponGame.h"
#include "game/weapons/Weapon.h"
#include "renderer/models/ModelManager.h"

namespace {

using namespace kuBoxGame;

// A reference to the pointer, not a copy of it: the fixture sees whatever it holds when a test
// starts, even if it was set after this line's initialisation.
kuRenderModelManager*& realModels = kuWeaponGame::realModels;

// The test's own script objects beside the shipped ones.
const char* const testScript = R"(
object weapon_spin {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	float runs;
	void init();
	void Spin();
	void UpdateSkin();
};
void weapon_spin::init() {
}
void weapon_spin::Spin() {
	runs = runs + 1;
	weaponState("Spin", 3);
}
void weapon_spin::UpdateSkin() {
}
object weapon_short {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; float WEAPON_LOWERWEAPON;
	void init();
};
void weapon_short::init() {
}
object weapon_noinit {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void Idle();
};
void weapon_noinit::Idle() {
}
object weapon_noskin {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void init();
};
void weapon_noskin::init() {
}
)";

// Definitions made for single tests. Most carry one defect or one special key and are named after
// it; weapon_bare and weapon_spinning share the script object that links without trouble. Several
// names appear word for word in expected messages below, so renaming one means changing those
// texts too.
const char* const testDefs = R"(
entityDef func_emitter { "spawnclass" "kuFuncEmitter" }
entityDef weapon_bare { "weapon_scriptobject" "weapon_spin" }
entityDef weapon_spinning { "weapon_scriptobject" "weapon_spin" }
entityDef weapon_noscript { }
entityDef weapon_badscript { "weapon_scriptobject" "weapon_nosuch" }
entityDef weapon_badfield { "weapon_scriptobject" "weapon_short" }
entityDef weapon_badinit { "weapon_scriptobject" "weapon_noinit" }
entityDef weapon_badmelee { "weapon_scriptobject" "weapon_spin" "def_melee" "damage_nosuch" }
entityDef weapon_warnings {
	"weapon_scriptobject" "weapon_noskin"
	"ammoType" "ammo_toobig"
	"def_projectile" "damage_fists"
	"def_ejectBrass" "brass_nosuch"
	"flashRadius" "12.7"
}
entityDef weapon_noprojectile { "weapon_scriptobject" "weapon_spin" "def_projectile" "projectile_nosuch" }
entityDef weapon_records {
	"weapon_scriptobject" "weapon_spin"
	"model_view" "weapon_pistol_view"
	"weapon_particle1" "sparks"
	"sparks_joint" "flash"
	"sparks_particle" "weapons/muzzle_smoke"
	"weapon_particle2" "trail"
	"trail_particle" "weapons/muzzle_smoke"
	"weapon_particle3" "a_record_name_of_sixty_four_characters_that_its_field_cannot_hold"
	"weapon_particle4" "longparticle"
	"longparticle_smoke" "1"
	"longparticle_particle" "particles/a_particle_name_longer_than_its_field_of_one_hundred_and_twenty_eight_characters_which_would_be_cut_into_another_name_entirely"
	"weapon_light1" "vent"
	"vent_joint" "ventLight"
	"vent_radius" "24"
	"weapon_light2" "a_light_record_name_of_sixty_four_characters_that_its_field_cannot"
	"sparks_smoke" "1"
}
entityDef weapon_bigclip { "weapon_scriptobject" "weapon_spin" "clipSize" "100" }
entityDef weapon_droppable {
	"weapon_scriptobject" "weapon_spin"
	"model_world" "weapon_pistol_world"
	"joint_attach" "Hand_L"
	"def_dropItem" "moveable_item_nosuch"
}
)";

// Registered before main and owned by GoogleTest. It brings the definitions and script above into
// the game beside the shipped data, under the file name given here.
const testing::Environment* const weaponEnvironment =
    testing::AddGlobalTestEnvironment(new kuWeaponGame::Environment("def/weapon_test.def", testDefs, testScript));

// Gives each test a box map, a player and one weapon without a definition. A test calls Load to
// fill the weapon, then either steps it with Frame, as the owner's update would, or sends script
// events straight to it. What the game reports gathers in roles, and what an event answers is read
// with Returned.
class WeaponTest : public GameTest {
protected:
	// Owned by the fixture: spawned in SetUp and deleted in TearDown. The player's own weapon
	// reference stays empty, so the player's tick does not update it a second time.
	kuWeapon* weapon = nullptr;

	// the real model manager, in place before the level load parses the model definitions
	WeaponTest() {
		renderModelManager = realModels;
		renderModelManager->Init();
	}
	// GoogleTest destroys the fixture after TearDown, so the weapon and the level are gone before
	// the models they point to.
	~WeaponTest() override { realModels->Shutdown(); }

	void SetUp() override {
		// Error runs the call and returns the text of the game error it raised, or "<no error>". A
		// failed load thus ends the test with its message, and a fatal failure in SetUp keeps the
		// test body from running.
		ASSERT_EQ(Error([&] { GameTest::SetUp(); }), "<no error>");
		ASSERT_EQ(Error([&] { LoadBox(); }), "<no error>");
		// a body with the hand the world models hang from
		Player()->SetModel("anim_body");
		// World models are bound to this joint through their joint_attach key. Without the check,
		// a body lacking the joint would surface later as a puzzling binding failure.
		ASSERT_NE(Player()->GetAnimator()->GetJointHandle("Hand_L"), -1);
		// a weapon of the test's own in the player's hands, which the player's tick leaves to the test: the
		// player's own goes first
		delete Player()->weapon.GetEntity();
		// Emptied at once, so that the player finds no weapon here rather than a deleted one.
		Player()->weapon.SetEntity(nullptr);
		// Spawned by type without arguments: the weapon exists but has no definition, script
		// object or clip until Load.
		ASSERT_EQ(Error([&] { weapon = static_cast<kuWeapon*>(gameLocal.SpawnEntityType(kuWeapon::Type, nullptr)); }),
		          "<no error>");
		// The owner has to be set before a definition loads, because loading takes the clip from
		// the owner's inventory and ties the flashes and the world model to the owner.
		weapon->SetOwner(Player());
		// Drops what the level load reported, so the tests that look for a warning, or for none,
		// see their own.
		roles.Clear();
	}
	// The console variables outlive a test, so they are put back here, where it happens even after
	// a failed assertion. The weapon may still be null if SetUp stopped early, which delete
	// accepts.
	void TearDown() override {
		g_debugWeapon.SetBool(false);
		g_infiniteAmmo.SetBool(false);
		// it names the player as its owner: it goes first
		delete weapon;
		GameTest::TearDown();
	}
	// Both clocks at the time: an entity's events run on its own clock.
	static void SetTime(int ms) {
		gameLocal.time = ms;
		gameLocal.fastTimeGroup.Set(ms, ms, ms);
		gameLocal.slowTimeGroup.Set(ms, ms, ms);
	}
	// One frame of the owner's weapon update: the time moves on and the script runs.
	void Frame(int ms = 16) {
		SetTime(gameLocal.time + ms);
		gameLocal.newFrame = true;
		weapon->UpdateScript();
	}
	// Returns the error text, "<no error>" for a load that came through. The default clip of -1
	// lies outside the valid range and so asks for a clip filled from the owner's inventory.
	std::string Load(const char* name, int clip = -1) {
		return Error([&] { weapon->GetWeaponDef(name, clip); });
	}
	// Looks a variable up by name and type in the weapon's script object. The storage is raw
	// bytes, hence the copy instead of a cast. A missing variable fails the test and reads as 0.
	float ScriptFloat(const char* name) const {
		const unsigned char* p = weapon->scriptObject.GetVariable(name, etype_float);
		EXPECT_NE(p, nullptr) << name;
		float v = 0.0f;
		if (p != nullptr) {
			memcpy(&v, p, sizeof(v));
		}
		return v;
	}
	// Script events answer through one shared cell, and whole numbers and truth values arrive
	// there as floats too. The cell keeps its last value, so an event that answered nothing would
	// show the previous answer. Entity answers are read through another member of the same value.
	static float Returned() { return *gameLocal.program.ReturnDef()->value.floatPtr; }
	std::string Warnings() const {
		std::string all;
		for (const std::string& w : roles.warnings) {
			all += w + "\n";
		}
		return all;
	}
	// Matches any part of any warning gathered since the last roles.Clear. After a second load, an
	// earlier warning still counts unless roles was cleared in between.
	bool Warned(const std::string& part) const {
		for (const std::string& w : roles.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
};

// ---- loading

TEST_F(WeaponTest, EachShippedWeaponFillsItsFields) {
	// One row per weapon. The rows are loaded in turn into the same weapon, so a row also proves
	// that nothing of the one before is left: the flashlight follows the rocket launcher and must
	// end with no projectile and no light record.
	struct expected_t {
		const char* name;
		int ammoType, ammoRequired, clipSize, lowAmmo;
		const char* icon;
		const char* displayName;
		int hideTime;
		float hideDistance;
		int flashTime;
		float flashRadius;
		bool pointLight;
		kuVec3 flashColor;
		int zoomFov;
		float meleeDistance;
		const char* melee;
		const char* projectile;  // the spawnclass of the projectile copy, "" none
		bool worldModel;
		int particles, lights;
		int kickTime, kickMaxTime;
	};
	// transcribed from the generators' tables
	const expected_t cases[] = {
	    {"weapon_fists", 0,  0,     0, 0, "", "Fists", 200, -20.0f, 250, 0.0f, true, kuVec3(0, 0, 0), 90, 48.0f,
	     "damage_fists", "", false, 0, 0, 0,  0},
	    {"weapon_pistol",
	     1,
	     1,
	     12,
	     3,
	     "guis/assets/hud/icons/pistol",
	     "Pistol",
	     300,
	     -15.0f,
	     100,
	     120.0f,
	     false,
	     kuVec3(1, 0.8f, 0.4f),
	     70,
	     0.0f,
	     "",
	     "kuProjectile",
	     true,
	     1,
	     0,
	     50,
	     300},
	    {"weapon_rocketlauncher",
	     6,
	     1,
	     5,
	     1,
	     "guis/assets/hud/icons/rocketlauncher",
	     "Rocket Launcher",
	     400,
	     -15.0f,
	     250,
	     200.0f,
	     true,
	     kuVec3(1, 0.5f, 0.2f),
	     60,
	     0.0f,
	     "",
	     "kuProjectile",
	     true,
	     0,
	     1,
	     0,
	     0},
	    {"weapon_flashlight",
	     0,
	     0,
	     0,
	     0,
	     "",
	     "Flashlight",
	     300,
	     -15.0f,
	     250,
	     400.0f,
	     false,
	     kuVec3(1, 1, 1),
	     70,
	     0.0f,
	     "",
	     "",
	     true,
	     0,
	     0,
	     0,
	     0},
	};
	// Enough of types 1 and 6 to fill both clips whole, which lets the loop expect AmmoInClip to
	// equal the clip size. The pistol takes 12 of the first 100.
	Player()->inventory.ammo[1] = 100;
	Player()->inventory.ammo[6] = 100;
	for (const expected_t& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(Load(c.name), "<no error>");
		EXPECT_EQ(weapon->GetAmmoType(), c.ammoType);
		EXPECT_EQ(weapon->AmmoRequired(), c.ammoRequired);
		EXPECT_EQ(weapon->ClipSize(), c.clipSize);
		EXPECT_EQ(weapon->AmmoInClip(), c.clipSize);
		EXPECT_EQ(weapon->LowAmmo(), c.lowAmmo);
		EXPECT_STREQ(weapon->Icon(), c.icon);
		EXPECT_STREQ(weapon->DisplayName(), c.displayName);
		EXPECT_EQ(weapon->hideTime, c.hideTime);
		EXPECT_FLOAT_EQ(weapon->hideDistance, c.hideDistance);
		EXPECT_EQ(weapon->flashTime, c.flashTime);
		// The radius is kept in pointRadius for both kinds of flash: the pistol's is no point
		// light and still expects 120 here.
		EXPECT_FLOAT_EQ(weapon->muzzleFlash.pointRadius.x, c.flashRadius);
		EXPECT_EQ(weapon->muzzleFlash.isPointLight, c.pointLight);
		EXPECT_EQ(weapon->flashColor, c.flashColor);
		EXPECT_FLOAT_EQ(weapon->muzzleFlash.materialParms[0], c.flashColor.x);
		// The first three parameters carry the flash's colour and the fourth starts at full
		// strength.
		EXPECT_FLOAT_EQ(weapon->muzzleFlash.materialParms[3], 1.0f);
		EXPECT_EQ(weapon->GetZoomFov(), c.zoomFov);
		EXPECT_FLOAT_EQ(weapon->meleeDistance, c.meleeDistance);
		EXPECT_STREQ(weapon->meleeDefName.c_str(), c.melee);
		// The definition is looked up exactly when a name is given; a name that finds none is an
		// error of its own, tested further down.
		EXPECT_EQ(weapon->meleeDef != nullptr, c.melee[0] != '\0');
		EXPECT_STREQ(weapon->projectileDict.GetString("spawnclass"), c.projectile);
		EXPECT_EQ(weapon->weaponParticles.Num(), c.particles);
		EXPECT_EQ(weapon->weaponLights.Num(), c.lights);
		EXPECT_EQ(weapon->muzzle_kick_time, c.kickTime);
		EXPECT_EQ(weapon->muzzle_kick_maxtime, c.kickMaxTime);

		// the view model, its joints and the flash seen only by the owner
		EXPECT_NE(weapon->GetRenderEntity()->hModel, nullptr);
		// Loading leaves the view model hidden. It is the script's raise that shows it, on a later
		// update.
		EXPECT_TRUE(weapon->IsHidden());
		// The joint numbers are the same for the four view models, fists included, so a shipped
		// model whose joints change order fails here.
		EXPECT_EQ(weapon->barrelJointView, 1);
		EXPECT_EQ(weapon->flashJointView, 2);
		EXPECT_EQ(weapon->ejectJointView, 3);
		EXPECT_EQ(weapon->guiLightJointView, 4);
		EXPECT_EQ(weapon->ventLightJointView, 5);
		// The owner's entity number is added to a base, which gives players separate light numbers
		// for the same kind of flash.
		EXPECT_EQ(weapon->muzzleFlash.lightNumber, LIGHTID_VIEW_MUZZLE_FLASH + Player()->entityNumber);
		// Views are numbered from the entity number plus one, so that player 0 is not mistaken for
		// 0, which means no restriction. The view flash shows in the owner's view alone and the
		// world flash in the others.
		EXPECT_EQ(weapon->muzzleFlash.onlyInViewId, Player()->entityNumber + 1);
		EXPECT_EQ(weapon->worldMuzzleFlash.hideInViewId, Player()->entityNumber + 1);
		EXPECT_EQ(weapon->worldMuzzleFlash.onlyInViewId, 0);
		EXPECT_EQ(weapon->worldMuzzleFlash.lightNumber, LIGHTID_WORLD_MUZZLE_FLASH + Player()->entityNumber);

		// the world model hangs from the owner's hand, out of the owner's own view
		kuEntity* world = weapon->GetWorldModel();
		// The entity is there even for the fists, which have no world model; it is then hidden and
		// its joints stay -1. Code that asks for the world model need not expect null on a loaded
		// weapon.
		ASSERT_NE(world, nullptr);
		EXPECT_STREQ(world->GetName(), "player1_weapon_worldmodel");
		EXPECT_EQ(world->IsHidden(), !c.worldModel);
		if (c.worldModel) {
			EXPECT_EQ(world->bindMaster, Player());
			EXPECT_EQ(world->bindJoint, Player()->GetAnimator()->GetJointHandle("Hand_L"));
			EXPECT_EQ(world->GetRenderEntity()->hideInViewId, Player()->entityNumber + 1);
			// The flash in the owner's view casts no shadow of the world model, a gun the owner
			// does not see.
			EXPECT_EQ(world->GetRenderEntity()->hideShadowFromLightNumber,
			          LIGHTID_VIEW_MUZZLE_FLASH + Player()->entityNumber);
			EXPECT_EQ(weapon->barrelJointWorld, 1);
			EXPECT_EQ(weapon->flashJointWorld, 2);
			EXPECT_EQ(weapon->ejectJointWorld, 3);
		} else {
			EXPECT_EQ(weapon->flashJointWorld, -1);
		}

		// the script is linked and its constructor has asked for the raise
		EXPECT_TRUE(weapon->IsLinked());
		for (int i = 0; i < kuWeapon::NUM_SCRIPT_BOOLS; i++) {
			EXPECT_NE(weapon->scriptBools[i], nullptr) << kuWeapon::scriptBoolNames[i];
		}
		// "Raise" is so far a request. No update has run, so the status is still holstered, and
		// the state changes at the first Frame.
		EXPECT_STREQ(weapon->GetIdealState(), "Raise");
		EXPECT_EQ(weapon->GetStatus(), WP_HOLSTERED);
	}
	EXPECT_TRUE(roles.errors.empty());
}

// weapon_bare names a script object and nothing else, so the values below come from the loading
// code. They differ from those of a cleared weapon, which the end of the test looks at.
TEST_F(WeaponTest, ADefinitionWithoutKeysTakesTheDefaults) {
	ASSERT_EQ(Load("weapon_bare"), "<no error>");
	EXPECT_EQ(weapon->GetAmmoType(), 0);
	EXPECT_EQ(weapon->ClipSize(), 0);
	EXPECT_EQ(weapon->AmmoInClip(), 0);
	EXPECT_EQ(weapon->hideTime, 300);
	EXPECT_FLOAT_EQ(weapon->hideDistance, -15.0f);
	EXPECT_EQ(weapon->flashTime, 250);
	EXPECT_TRUE(weapon->muzzleFlash.isPointLight);
	EXPECT_EQ(weapon->GetZoomFov(), 70);
	EXPECT_EQ(weapon->berserk, 2);
	EXPECT_EQ(weapon->brassDelay, 0);
	EXPECT_EQ(weapon->nozzleFxFade, 1500);
	EXPECT_EQ(weapon->nozzleGlowColor, kuVec3(1, 1, 1));
	EXPECT_FLOAT_EQ(weapon->nozzleGlowRadius, 10.0f);
	int averages = 0;
	float scale = 0.0f, max = 0.0f, time = 0.0f, offsetScale = 0.0f;
	weapon->GetWeaponAngleOffsets(&averages, &scale, &max);
	weapon->GetWeaponTimeOffsets(&time, &offsetScale);
	EXPECT_EQ(averages, 10);
	EXPECT_FLOAT_EQ(scale, 0.25f);
	EXPECT_FLOAT_EQ(max, 10.0f);
	EXPECT_FLOAT_EQ(time, 400.0f);
	EXPECT_FLOAT_EQ(offsetScale, 0.005f);
	EXPECT_EQ(weapon->GetRenderEntity()->hModel, nullptr);
	// No model_world key: the world model entity still exists but stays hidden, and the weapon can
	// be neither asked nor made to drop.
	EXPECT_TRUE(weapon->GetWorldModel()->IsHidden());
	EXPECT_TRUE(weapon->IsLinked());
	EXPECT_EQ(weapon->timeGroup, 1);
	EXPECT_FALSE(weapon->CanDrop());
	EXPECT_EQ(weapon->DropItem(kuVec3(0, 0, 0), 0, 0, false), nullptr);

	// an empty name leaves the weapon cleared
	ASSERT_EQ(Load(""), "<no error>");
	EXPECT_FALSE(weapon->IsLinked());
	EXPECT_TRUE(weapon->IsHolstered());
	// 90 marks the cleared weapon; a loaded definition without the key gives 70.
	EXPECT_EQ(weapon->GetZoomFov(), 90);
	for (int i = 0; i < kuWeapon::NUM_SCRIPT_BOOLS; i++) {
		EXPECT_EQ(weapon->scriptBools[i], nullptr);
	}
}

// A clip argument from 0 to the clip size is kept and costs the inventory nothing. Anything else
// fills the clip with the smaller of its size and what is held: 5 rounds held and -1 asked gives a
// clip of 5 and leaves 0. Zero is a valid, empty clip and is not the same as -1.
TEST_F(WeaponTest, TheClipArgumentStandsOrFillsTheClipFromTheInventory) {
	struct {
		const char* weapon;
		int held, clipArgument;
		int clip, heldAfter;
	} cases[] = {
	    {"weapon_pistol", 100, -1, 12, 88},  // filled from the inventory
	    {"weapon_pistol", 5, -1, 5, 0},      // never beyond what it holds
	    {"weapon_pistol", 100, 7, 7, 100},   // a valid clip takes nothing
	    {"weapon_pistol", 100, 0, 0, 100},  {"weapon_pistol", 100, 12, 12, 100},
	    {"weapon_pistol", 100, 13, 12, 88},  // above the clip size: filled
	    {"weapon_bare", 100, -1, 0, 100},    // no clip: nothing taken
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.weapon) + " " + std::to_string(c.clipArgument));
		// Set again for each case, since a filled clip has taken its rounds from the count of the
		// case before.
		Player()->inventory.ammo[1] = c.held;
		ASSERT_EQ(Load(c.weapon, c.clipArgument), "<no error>");
		EXPECT_EQ(weapon->AmmoInClip(), c.clip);
		EXPECT_EQ(Player()->inventory.ammo[1].Get(), c.heldAfter);
	}
	ASSERT_EQ(Load("weapon_pistol", 3), "<no error>");
	// The reset leaves -1, the same value that asks GetWeaponDef for a filled clip. Forcing then
	// brings the clip from -1 to the full 12, whatever it was loaded with.
	weapon->ResetAmmoClip();
	EXPECT_EQ(weapon->AmmoInClip(), -1);
	weapon->ForceAmmoInClip();
	EXPECT_EQ(weapon->AmmoInClip(), 12);
}

TEST_F(WeaponTest, ABrokenDefinitionEndsTheGameWithItsCause) {
	// The broken field case does declare WEAPON_LOWERWEAPON, but as a float. The lookup goes by
	// name and type together, so it is reported as missing.
	const struct {
		const char* weapon;
		const char* error;
	} cases[] = {
	    {"weapon_noscript", "No 'weapon_scriptobject' set on 'weapon_noscript'."},
	    {"weapon_missing", "No 'weapon_scriptobject' set on 'weapon_missing'."},  // made a default definition
	    {"weapon_badscript", "Script object 'weapon_nosuch' not found on weapon 'weapon_badscript'."},
	    {"weapon_badfield", "Missing 'WEAPON_LOWERWEAPON' field in script object 'weapon_short'"},
	    {"weapon_badinit", "Missing constructor on 'weapon_noinit' for weapon"},
	    {"weapon_badmelee", "Unknown melee 'damage_nosuch'"},
	};
	// One weapon meets the failures in turn, so each load must also cope with whatever the failed
	// one before it left behind.
	for (const auto& c : cases) {
		EXPECT_EQ(Load(c.weapon), c.error) << c.weapon;
		// none is left half linked
		if (!weapon->IsLinked()) {
			for (int i = 0; i < kuWeapon::NUM_SCRIPT_BOOLS; i++) {
				EXPECT_EQ(weapon->scriptBools[i], nullptr) << c.weapon;
			}
		}
	}
}

// Four faults in one definition, and the load still ends linked. What was refused is left empty:
// ammunition type 0 and no keys in the projectile or brass dictionaries.
TEST_F(WeaponTest, LoadingWarnsAndGoesOn) {
	ASSERT_EQ(Load("weapon_warnings"), "<no error>");
	EXPECT_TRUE(Warned("Ammo type 'ammo_toobig' value out of range.  Maximum ammo types is 16.\n"));
	// damage_fists exists but has no spawnclass, so it cannot be a projectile. A projectile name
	// with no definition at all takes a different warning, tried at the end of this test.
	EXPECT_TRUE(Warned("Invalid spawnclass '' on projectile 'damage_fists' (used by weapon 'weapon_warnings')"));
	EXPECT_TRUE(Warned("Unknown brass 'brass_nosuch'"));
	EXPECT_TRUE(Warned("Can't find function 'UpdateSkin' in object 'weapon_noskin'"));
	EXPECT_EQ(weapon->GetAmmoType(), 0);
	EXPECT_EQ(weapon->projectileDict.GetNumKeyVals(), 0);
	EXPECT_EQ(weapon->brassDict.GetNumKeyVals(), 0);
	// an integer key: 12.7 is 12
	EXPECT_FLOAT_EQ(weapon->muzzleFlash.pointRadius.x, 12.0f);
	EXPECT_TRUE(weapon->IsLinked());

	// Cleared so that the last check sees the warnings of the second load alone.
	roles.Clear();
	ASSERT_EQ(Load("weapon_noprojectile"), "<no error>");
	EXPECT_TRUE(Warned("Unknown projectile 'projectile_nosuch' in weapon 'weapon_noprojectile'"));
}

// Record names past their fields would be cut into other names: they are refused.
TEST_F(WeaponTest, ParticleAndLightRecordsAreBuiltInSinglePlayerOnly) {
	// The definition lists four particles and two lights. Two particles and one light have names
	// too long for their fields and are skipped with a warning, while the rest still load,
	// wherever they stand in the list.
	ASSERT_EQ(Load("weapon_records"), "<no error>");
	weaponParticle_t* sparks = nullptr;
	weaponParticle_t* trail = nullptr;
	ASSERT_TRUE(weapon->weaponParticles.Get("sparks", &sparks));
	ASSERT_TRUE(weapon->weaponParticles.Get("trail", &trail));
	EXPECT_EQ(weapon->weaponParticles.Num(), 2);
	// A record with the smoke key holds the particle itself, and the weapon emits it. One without
	// it gets an emitter entity instead, which starts switched off.
	EXPECT_TRUE(sparks->smoke);
	EXPECT_NE(sparks->particle, nullptr);
	EXPECT_EQ(sparks->joint, 2);
	EXPECT_FALSE(sparks->active);
	EXPECT_FALSE(trail->smoke);
	ASSERT_NE(trail->emitter, nullptr);
	EXPECT_STREQ(trail->emitter->spawnArgs.GetString("model"), "weapons/muzzle_smoke");
	EXPECT_TRUE(trail->emitter->spawnArgs.GetBool("start_off"));
	// trail has no joint key, and -1 says so; sparks names the joint "flash", which is number 2 in
	// the view model.
	EXPECT_EQ(trail->joint, -1);
	weaponLight_t* vent = nullptr;
	ASSERT_TRUE(weapon->weaponLights.Get("vent", &vent));
	EXPECT_EQ(weapon->weaponLights.Num(), 1);
	EXPECT_EQ(vent->joint, 5);
	EXPECT_EQ(vent->lightHandle, -1);
	EXPECT_TRUE(vent->light.isPointLight);
	EXPECT_TRUE(vent->light.noShadowCasting);
	// The single radius of 24 is used on the three axes, and the light shows in the owner's view
	// only.
	EXPECT_EQ(vent->light.pointRadius, kuVec3(24, 24, 24));
	EXPECT_EQ(vent->light.onlyInViewId, Player()->entityNumber + 1);
	EXPECT_TRUE(Warned("Weapon particle 'a_record_name_of_sixty_four_characters_that_its_field_cannot_hold'"));
	EXPECT_TRUE(Warned("Weapon particle 'longparticle'"));
	EXPECT_TRUE(Warned("Weapon light 'a_light_record_name_of_sixty_four_characters_that_its_field_cannot'"));

	// the emitter goes with the next clear, through a posted removal
	const int emitterNumber = trail->emitter->entityNumber;
	weapon->Clear();
	EXPECT_EQ(weapon->weaponParticles.Num(), 0);
	EXPECT_EQ(weapon->weaponLights.Num(), 0);
	// Clear posts the removal instead of deleting, so the entity keeps its slot until the events
	// are served. Code that counts entities after a clear has to serve them first.
	EXPECT_NE(gameLocal.entities[emitterNumber], nullptr);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[emitterNumber], nullptr);

	// The mode is read while loading, so the same definition is loaded again to see it built
	// without records.
	roles.multiplayer = true;
	ASSERT_EQ(Load("weapon_records"), "<no error>");
	EXPECT_EQ(weapon->weaponParticles.Num(), 0);
	EXPECT_EQ(weapon->weaponLights.Num(), 0);
}

// Runs one load again and again while allocations fail in turn, and checks that the weapon comes
// out whole in the end and that nothing is left over from the broken tries.
TEST_F(WeaponTest, LoadingSurvivesEveryAllocationFailure) {
	Player()->inventory.ammo[1] = 100;
	// the models and declarations parse once, as in a game
	ASSERT_EQ(Load("weapon_records"), "<no error>");
	weapon->Clear();
	// Serves the removal of the emitter that Clear posted. The counts taken next would otherwise
	// include an entity on its way out.
	kuEvent::ServiceEvents();
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();
	// The callback answers whether the load came out complete: linked, with both particles and the
	// light. A weapon missing one of them does not pass for a finished load.
	const int runs = kuTestSweepAllocationFailures([&] {
		weapon->GetWeaponDef("weapon_records", 5);
		return weapon->IsLinked() && weapon->weaponParticles.Num() == 2 && weapon->weaponLights.Num() == 1;
	});
	// More than one run shows that the sweep did meet allocations to fail; a single run would have
	// tested nothing.
	EXPECT_GT(runs, 1);
	weapon->Clear();
	kuEvent::ServiceEvents();
	// Back to the counts from before the sweep: an emitter or world model forgotten by a failed
	// load would show as a surplus here.
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned);
}

// A clip above 63 cannot travel in multiplayer: it is clamped where it loads.
TEST_F(WeaponTest, AMultiplayerClipAboveItsFieldIsClampedWithAWarning) {
	// Single player has no network field to fit, so the clip of 100 stands and nothing is said.
	ASSERT_EQ(Load("weapon_bigclip"), "<no error>");
	EXPECT_EQ(weapon->ClipSize(), 100);
	EXPECT_FALSE(Warned("Clip size"));
	roles.multiplayer = true;
	// Loaded again because the limit is applied during the load. 63 is the highest value of the
	// signed 7-bit clip in the network record.
	ASSERT_EQ(Load("weapon_bigclip"), "<no error>");
	EXPECT_EQ(weapon->ClipSize(), 63);
	EXPECT_TRUE(Warned("Clip size 100 of weapon 'weapon_bigclip' is more than 63; 63 is used."));
}

// Names are built from the owner's name, and the flashlight has a suffix of its own. A player's
// two weapons and their two world models therefore stay apart by name.
TEST_F(WeaponTest, OwnersNameTheWeaponAndItsWorldModel) {
	EXPECT_STREQ(weapon->GetName(), "player1_weapon");
	kuWeapon* light = Player()->flashlight.GetEntity();
	ASSERT_NE(light, nullptr);
	EXPECT_STREQ(light->GetName(), "player1_weapon_flashlight");
	EXPECT_STREQ(light->GetWorldModel()->GetName(), "player1_weapon_flashlight_worldmodel");
	// the world model goes with its weapon
	const int worldNumber = light->GetWorldModel()->entityNumber;
	delete light;
	EXPECT_EQ(gameLocal.entities[worldNumber], nullptr);
}

// ---- ammunition tables

TEST_F(WeaponTest, AmmunitionNamesAndNumbers) {
	const struct {
		const char* name;
		int num;
		const char* pickup;
	} cases[] = {
	    {"ammo_none", 0, ""},           {"ammo_bullets", 1, "Bullets"}, {"ammo_shells", 2, "Shells"},
	    {"ammo_rockets", 6, "Rockets"}, {"ammo_runes", 8, "Runes"},
	};
	// Goes round in full: name to number, number back to name, and number to the pickup's text.
	// Type 0 has a name but an empty pickup text.
	for (const auto& c : cases) {
		EXPECT_EQ(kuWeapon::GetAmmoNumForName(c.name), c.num) << c.name;
		EXPECT_STREQ(kuWeapon::GetAmmoNameForNum(c.num), c.name);
		EXPECT_STREQ(kuWeapon::GetAmmoPickupNameForNum(c.num), c.pickup) << c.name;
	}
	// An empty or null name quietly means type 0, as for a weapon without an ammoType key. The
	// check for no warnings a few lines on covers these calls.
	EXPECT_EQ(kuWeapon::GetAmmoNumForName(""), 0);
	EXPECT_EQ(kuWeapon::GetAmmoNumForName(nullptr), 0);
	// 15 is inside the sixteen types but has no name. The two lookups answer differently: null for
	// the name, which a caller must check, and an empty string for the pickup text.
	EXPECT_EQ(kuWeapon::GetAmmoNameForNum(15), nullptr);
	EXPECT_STREQ(kuWeapon::GetAmmoPickupNameForNum(15), "");
	EXPECT_TRUE(roles.warnings.empty());
	// a name without a number, and numbers outside the sixteen types
	EXPECT_EQ(kuWeapon::GetAmmoNumForName("ammo_nosuch"), 0);
	// An unknown name also ends as type 0, but with a warning, and that is how a misspelt key can
	// be told from a missing one.
	EXPECT_EQ(roles.warnings.size(), 1u);
	EXPECT_TRUE(Warned("Ammo type 'ammo_nosuch' value out of range.  Maximum ammo types is 16.\n"));
}

// ---- script states

TEST_F(WeaponTest, TheStatusMachineRunsThroughRaiseIdleFireReloadLowerAndHolster) {
	g_debugWeapon.SetBool(true);
	Player()->inventory.ammo[1] = 100;
	// Half a clip, so that the reload further down has room to fill and rounds to fill it with.
	ASSERT_EQ(Load("weapon_pistol", 6), "<no error>");
	Frame();
	EXPECT_STREQ(weapon->GetState(), "Raise");
	EXPECT_EQ(weapon->GetStatus(), WP_RISING);
	EXPECT_FALSE(weapon->IsHidden());  // the raise shows it
	EXPECT_FALSE(weapon->IsReady());
	EXPECT_FALSE(weapon->ShowCrosshair());
	// the raise is 250 ms, done 2 frames early
	for (int i = 0; i < 20 && weapon->GetStatus() == WP_RISING; i++) {
		Frame(25);
	}
	EXPECT_STREQ(weapon->GetState(), "Idle");
	EXPECT_EQ(weapon->GetStatus(), WP_READY);
	EXPECT_TRUE(weapon->IsReady());
	EXPECT_TRUE(weapon->ShowCrosshair());

	weapon->BeginAttack();
	// With rounds at hand an attack is stamped with the time. Compare the empty weapon in the next
	// test, where the stamp stays.
	EXPECT_EQ(weapon->lastAttack, gameLocal.time);
	Frame();
	EXPECT_STREQ(weapon->GetState(), "Fire");
	EXPECT_TRUE(weapon->IsFiring());
	// Released before the state has run out, so that the script goes back to Idle instead of
	// firing again.
	weapon->EndAttack();
	for (int i = 0; i < 20 && strcmp(weapon->GetState(), "Fire") == 0; i++) {
		Frame(25);
	}
	EXPECT_STREQ(weapon->GetState(), "Idle");
	EXPECT_FALSE(weapon->IsFiring());

	weapon->Reload();
	Frame();
	EXPECT_STREQ(weapon->GetState(), "Reload");
	EXPECT_EQ(weapon->GetStatus(), WP_RELOAD);
	EXPECT_TRUE(weapon->IsReloading());
	// Reloading still counts as ready, in contrast to rising.
	EXPECT_TRUE(weapon->IsReady());
	EXPECT_FALSE(weapon->GetScriptBool(kuWeapon::WEAPON_RELOAD));  // cleared after every update
	for (int i = 0; i < 40 && weapon->GetStatus() == WP_RELOAD; i++) {
		Frame(25);
	}
	EXPECT_EQ(weapon->GetStatus(), WP_READY);

	weapon->PutAway();
	Frame();
	EXPECT_EQ(weapon->GetStatus(), WP_LOWERING);
	for (int i = 0; i < 20 && weapon->GetStatus() == WP_LOWERING; i++) {
		Frame(25);
	}
	EXPECT_EQ(weapon->GetStatus(), WP_HOLSTERED);
	EXPECT_TRUE(weapon->IsHolstered());
	// Reporting holstered has cleared the request. Had it stayed set, the weapon would be told to
	// lower again after the Raise that follows.
	EXPECT_FALSE(weapon->GetScriptBool(kuWeapon::WEAPON_LOWERWEAPON));

	weapon->Raise();
	Frame();
	EXPECT_EQ(weapon->GetStatus(), WP_RISING);

	// the log names each switch
	for (const char* line : {": weapon state : Raise\n", ": weapon state : Idle\n", ": weapon state : Fire\n",
	                         ": weapon state : Reload\n", ": weapon state : Lower\n", ": weapon state : Holstered\n",
	                         "Weapon Status WP_READY \n", "Weapon Status WP_RELOAD \n", "Weapon Status WP_LOWERING \n",
	                         "Weapon Status WP_HOLSTERED \n", "Weapon Status WP_RISING \n"}) {
		// The lines are searched for in one text gathered over the test, so their order is not
		// checked. They are printed because g_debugWeapon is on.
		EXPECT_NE(roles.prints.find(line), std::string::npos) << line;
	}
}

TEST_F(WeaponTest, AnEmptyWeaponIsOutOfAmmunition) {
	Player()->inventory.ammo[1] = 0;
	ASSERT_EQ(Load("weapon_pistol"), "<no error>");
	// The load asks for a filled clip, but with nothing held there is nothing to put in it.
	EXPECT_EQ(weapon->AmmoInClip(), 0);
	for (int i = 0; i < 20 && weapon->GetStatus() != WP_OUTOFAMMO; i++) {
		Frame(25);
	}
	EXPECT_EQ(weapon->GetStatus(), WP_OUTOFAMMO);
	EXPECT_TRUE(weapon->IsReady());
	EXPECT_TRUE(weapon->ShowCrosshair());
	// an attack on an empty weapon is not a shot
	const int before = weapon->lastAttack;
	Frame();
	weapon->BeginAttack();
	EXPECT_EQ(weapon->lastAttack, before);
	// The script still gets the request, although no shot is recorded.
	EXPECT_TRUE(weapon->GetScriptBool(kuWeapon::WEAPON_ATTACK));
}

// Spin adds one to runs and asks for Spin again, so a switch is always waiting. The update follows
// it until its cap and then leaves the rest for the next frame: 11 runs after one frame, 22 after
// two. Without the cap a script like this would hold the game in a single frame.
TEST_F(WeaponTest, AScriptThatKeepsSwitchingRunsElevenTimesAFrame) {
	ASSERT_EQ(Load("weapon_spinning"), "<no error>");
	weapon->SetState("Spin", 0);
	weapon->Reload();
	Frame();
	EXPECT_FLOAT_EQ(ScriptFloat("runs"), 11.0f);
	// The request is dropped after the update even though this script never looks at it.
	EXPECT_FALSE(weapon->GetScriptBool(kuWeapon::WEAPON_RELOAD));
	EXPECT_STREQ(weapon->GetIdealState(), "Spin");
	// The 3 comes from the script's own weaponState call; SetState above was given 0.
	EXPECT_EQ(weapon->animBlendFrames, 3);
	Frame();
	EXPECT_FLOAT_EQ(ScriptFloat("runs"), 22.0f);
	// not a new frame: a prediction re-run changes nothing
	gameLocal.newFrame = false;
	weapon->UpdateScript();
	EXPECT_FLOAT_EQ(ScriptFloat("runs"), 22.0f);
	gameLocal.newFrame = true;

	EXPECT_EQ(Error([&] { weapon->SetState("Nosuch", 0); }), "Can't find function 'Nosuch' in object 'weapon_spin'");
	EXPECT_EQ(Error([&] { weapon->ProcessEvent(&EV_Weapon_Clear); }), "<no error>");
	// unlinked, every request is ignored
	weapon->SetState("Nosuch", 0);
	weapon->Raise();
	weapon->UpdateScript();
	EXPECT_FALSE(weapon->IsLinked());
}

TEST_F(WeaponTest, DeathTheftAndCinematics) {
	Player()->inventory.ammo[1] = 100;
	ASSERT_EQ(Load("weapon_pistol"), "<no error>");
	for (int i = 0; i < 20 && weapon->GetStatus() != WP_READY; i++) {
		Frame(25);
	}
	ASSERT_EQ(weapon->GetStatus(), WP_READY);

	// a cinematic lowers the weapon and clears every request
	weapon->BeginAttack();
	// Two requests are raised beforehand, so that the loop below has something to find cleared.
	weapon->Raise();
	weapon->EnterCinematic();
	// The state has run inside the call itself; no Frame stands between. The same holds for the
	// death further down.
	EXPECT_STREQ(weapon->GetState(), "EnterCinematic");
	for (int i = 0; i < kuWeapon::NUM_SCRIPT_BOOLS; i++) {
		EXPECT_FALSE(weapon->GetScriptBool(static_cast<kuWeapon::scriptBool_t>(i))) << kuWeapon::scriptBoolNames[i];
	}
	EXPECT_TRUE(weapon->disabled);
	EXPECT_TRUE(weapon->hide);
	// Hidden by moving away: the view model is sent to its hide distance and is not simply
	// switched off.
	EXPECT_FLOAT_EQ(weapon->hideEnd, weapon->hideDistance);
	EXPECT_FALSE(weapon->IsReady());
	weapon->ExitCinematic();
	EXPECT_FALSE(weapon->disabled);
	EXPECT_FALSE(weapon->hide);
	EXPECT_STREQ(weapon->GetIdealState(), "Raise");

	// a theft without a held projectile runs no state
	weapon->WeaponStolen();
	// The name is left from the cinematic's end: the theft changes status and visibility but
	// enters no state of its own.
	EXPECT_STREQ(weapon->GetState(), "ExitCinematic");
	EXPECT_EQ(weapon->GetStatus(), WP_HOLSTERED);
	EXPECT_TRUE(weapon->IsHidden());
	EXPECT_TRUE(weapon->GetWorldModel()->IsHidden());

	// the owner's death runs its state, hides the weapon and clears it through a posted event
	weapon->OwnerDied();
	EXPECT_STREQ(weapon->GetState(), "OwnerDied");
	EXPECT_TRUE(weapon->IsHidden());
	// The script stays linked until the posted event clears it, so the weapon survives the call
	// that reported the death.
	EXPECT_TRUE(weapon->IsLinked());
	// Serving the fast events is enough to reach the weapon's posted clear. The ordinary
	// ServiceEvents was used for the emitter above.
	kuEvent::ServiceFastEvents();  // the weapon's own clock
	EXPECT_FALSE(weapon->IsLinked());
	EXPECT_TRUE(weapon->IsHolstered());
}

// Uses the default hide time of 300 ms and distance of -15. Turning round halfway must not make
// the gun jump, so the start time is moved back by the part of the way that need not be travelled.
TEST_F(WeaponTest, ALowerOrRaiseDuringTheOtherStartsWhereItHasGot) {
	ASSERT_EQ(Load("weapon_bare"), "<no error>");
	SetTime(10000);
	weapon->LowerWeapon();
	EXPECT_EQ(weapon->hideStartTime, 10000);
	EXPECT_FLOAT_EQ(weapon->hideStart, 0.0f);
	EXPECT_FLOAT_EQ(weapon->hideEnd, -15.0f);
	SetTime(10100);
	weapon->LowerWeapon();  // already lowering: nothing changes
	EXPECT_EQ(weapon->hideStartTime, 10000);
	weapon->RaiseWeapon();  // 100 of 300 ms lowered: the raise starts 200 ms in
	// Lowering began at 10000 and is 100 ms old, which leaves 200 ms of the 300 already done for a
	// raise: 10100 - 200 = 9900.
	EXPECT_EQ(weapon->hideStartTime, 9900);
	EXPECT_FLOAT_EQ(weapon->hideStart, -15.0f);
	EXPECT_FLOAT_EQ(weapon->hideEnd, 0.0f);
	SetTime(20000);
	weapon->LowerWeapon();
	// The raise ended long ago, so this lowering has the whole way to go and starts at the present
	// time.
	EXPECT_EQ(weapon->hideStartTime, 20000);
}

// ---- events

TEST_F(WeaponTest, AnimationEventsPlayOnBothModelsAndTellWhenDone) {
	ASSERT_EQ(Load("weapon_pistol"), "<no error>");
	SetTime(5000);
	// Sets a blend of 12 frames for the next animation. Playing one uses it up, so a second play
	// without a new value blends over 0 frames.
	weapon->ProcessEvent(&EV_Weapon_SetBlendFrames, 0, 12);
	weapon->ProcessEvent(&AI_PlayAnim, 0, "reload");
	EXPECT_FALSE(weapon->IsHidden());
	EXPECT_EQ(weapon->animBlendFrames, 0);  // spent by the play
	const int done = weapon->animDoneTime;
	EXPECT_EQ(done, weapon->GetAnimator()->CurrentAnim(0)->GetEndTime());
	// The reload animation lasts 500 ms and began at 5000. The world model must play its animation
	// of the same name, looked up in its own animator.
	EXPECT_EQ(done, 5500);
	EXPECT_EQ(weapon->GetWorldModel()->GetAnimator()->CurrentAnim(0)->AnimNum(),
	          weapon->GetWorldModel()->GetAnimator()->GetAnim("reload"));
	// An animation counts as done once the time plus the blend reaches its end at 5500. For one
	// frame, 5458 + 41 is 5499 and not yet done, while 5459 + 41 is 5500 and done.
	const struct {
		int time, blendFrames, answer;
	} cases[] = {
	    {5499, 0, 0}, {5500, 0, 1}, {4999, 12, 0}, {5000, 12, 1},  // 12 frames are 500 ms
	    {5458, 1, 0}, {5459, 1, 1},                                // 1000 / 24 truncated is 41
	};
	for (const auto& c : cases) {
		// The times run backwards between some rows; the answer depends on the present clock and
		// not on earlier calls.
		SetTime(c.time);
		weapon->ProcessEvent(&EV_Weapon_AnimDone, 0, c.blendFrames);
		EXPECT_EQ(Returned(), c.answer) << c.time << " " << c.blendFrames;
	}

	// a missing animation warns, clears the channel and is done at once
	weapon->ProcessEvent(&AI_PlayCycle, 0, "nosuch");
	EXPECT_TRUE(Warned("missing 'nosuch' animation on 'player1_weapon' (*unknown*)"));
	// An end time of 0 is past at any clock, so a script waiting for the missing animation goes on
	// instead of waiting for ever.
	EXPECT_EQ(weapon->animDoneTime, 0);
	weapon->ProcessEvent(&EV_Weapon_AnimDone, 0, 0);
	EXPECT_EQ(Returned(), 1);
}

TEST_F(WeaponTest, LightParametersAreBoundedAndReachBothFlashes) {
	ASSERT_EQ(Load("weapon_pistol"), "<no error>");
	weapon->ProcessEvent(&EV_Weapon_SetLightParm, 11, 0.5f);
	EXPECT_FLOAT_EQ(weapon->muzzleFlash.materialParms[11], 0.5f);
	EXPECT_FLOAT_EQ(weapon->worldMuzzleFlash.materialParms[11], 0.5f);
	weapon->ProcessEvent(&EV_Weapon_GetLightParm, 11);
	EXPECT_FLOAT_EQ(Returned(), 0.5f);
	// The valid indices are 0 to 11, and these two lie just outside. Reading is checked as well as
	// writing, with the same error text.
	for (int parm : {12, -1}) {
		const std::string error = "shader parm index (" + std::to_string(parm) + ") out of range";
		EXPECT_EQ(Error([&] { weapon->ProcessEvent(&EV_Weapon_GetLightParm, parm); }), error);
		EXPECT_EQ(Error([&] { weapon->ProcessEvent(&EV_Weapon_SetLightParm, parm, 1.0f); }), error);
	}
	weapon->ProcessEvent(&EV_Weapon_SetLightParms, 0.1f, 0.2f, 0.3f, 0.4f);
	for (int i = 0; i < 4; i++) {
		// The four arguments are 0.1 to 0.4, so a swapped pair would show.
		EXPECT_FLOAT_EQ(weapon->muzzleFlash.materialParms[i], 0.1f * (i + 1));
		EXPECT_FLOAT_EQ(weapon->worldMuzzleFlash.materialParms[i], 0.1f * (i + 1));
	}

	// the flashlight keeps the flash lit while on
	weapon->ProcessEvent(&EV_Weapon_Flashlight, 1);
	EXPECT_TRUE(weapon->lightOn);
	// Turning the light on sets the end of the flash one flash time ahead, and turning it off sets
	// it to 0 so that no remaining time keeps it lit.
	EXPECT_EQ(weapon->muzzleFlashEnd, gameLocal.time + weapon->flashTime);
	weapon->ProcessEvent(&EV_Weapon_Flashlight, 0);
	EXPECT_FALSE(weapon->lightOn);
	EXPECT_EQ(weapon->muzzleFlashEnd, 0);
}

TEST_F(WeaponTest, EventsAnswerTheScriptWithTheWeaponsState) {
	Player()->inventory.ammo[1] = 30;
	// A clip of 4 is within the pistol's 12 and is kept as given, so the inventory stays at 30.
	// Available shots are then 30 + 4 = 34, while the total count leaves the clip out.
	ASSERT_EQ(Load("weapon_pistol", 4), "<no error>");
	const struct {
		const kuEventDef* event;
		float answer;
	} queries[] = {
	    {&EV_Weapon_AmmoInClip, 4.0f},      {&EV_Weapon_AmmoAvailable, 34.0f},  // the inventory's shots and the clip
	    {&EV_Weapon_TotalAmmoCount, 30.0f}, {&EV_Weapon_ClipSize, 12.0f},         {&EV_Weapon_IsInvisible, 0.0f},
	    {&EV_Weapon_AutoReload, 1.0f},      {&EV_Weapon_GrabberHasTarget, -1.0f},
	};
	for (const auto& q : queries) {
		*gameLocal.program.ReturnDef()->value.floatPtr = 99.0f;
		weapon->ProcessEvent(q.event);
		EXPECT_FLOAT_EQ(Returned(), q.answer) << q.event->GetName();
	}
	// Bit 1 of the mask is the power-up that the event reports as invisibility.
	Player()->powerUpMask |= 1 << 1;
	weapon->ProcessEvent(&EV_Weapon_IsInvisible);
	EXPECT_FLOAT_EQ(Returned(), 1.0f);

	weapon->ProcessEvent(&EV_Weapon_GetOwner);
	// Script entity values are the entity number plus one, which leaves 0 free for no entity.
	EXPECT_EQ(*gameLocal.program.ReturnDef()->value.entityNumberPtr, Player()->entityNumber + 1);
	weapon->ProcessEvent(&EV_Weapon_GetWorldModel);
	EXPECT_EQ(*gameLocal.program.ReturnDef()->value.entityNumberPtr, weapon->GetWorldModel()->entityNumber + 1);

	weapon->ProcessEvent(&EV_Weapon_Grabber, 1);
	// 0 is a grabber switched on with nothing held, -1 one that is switched off.
	EXPECT_EQ(weapon->GetGrabberState(), 0);
	weapon->ProcessEvent(&EV_Weapon_Grabber_SetGrabDistance, 40.0f);
	EXPECT_FLOAT_EQ(weapon->grabber.GetDragDistance(), 40.0f);
	weapon->ProcessEvent(&EV_Weapon_Grabber, 0);
	EXPECT_EQ(weapon->GetGrabberState(), -1);

	weapon->ProcessEvent(&EV_Weapon_SetBlendFrames, 0, 7);
	weapon->ProcessEvent(&EV_Weapon_GetBlendFrames, 0);
	EXPECT_FLOAT_EQ(Returned(), 7.0f);

	weapon->ProcessEvent(&EV_Weapon_AllowDrop, 0);
	EXPECT_FALSE(weapon->allowDrop);
	weapon->ProcessEvent(&EV_Weapon_AllowDrop, 1);
	EXPECT_TRUE(weapon->allowDrop);

	SetTime(3000);
	weapon->ProcessEvent(&EV_Weapon_StartWeaponSmoke);
	EXPECT_EQ(weapon->weaponSmokeStartTime, 3000);
	weapon->ProcessEvent(&EV_Weapon_StopWeaponSmoke);
	EXPECT_EQ(weapon->weaponSmokeStartTime, 0);
}

TEST_F(WeaponTest, TheStateEventAsksForASwitchAndMarksTheFire) {
	ASSERT_EQ(Load("weapon_pistol"), "<no error>");
	const struct {
		const char* state;
		bool firing;
	} cases[] = {{"Fire", true}, {"Idle", false}, {"Fire", true}, {"Reload", false}};
	for (const auto& c : cases) {
		// The event stores the wanted state and ends the script thread's turn, so the switch comes
		// with the next update. The firing flag follows the name asked for: "Fire" sets it,
		// another state clears it.
		weapon->ProcessEvent(&EV_Weapon_State, c.state, 5);
		EXPECT_STREQ(weapon->GetIdealState(), c.state);
		EXPECT_EQ(weapon->IsFiring(), c.firing) << c.state;
		EXPECT_EQ(weapon->animBlendFrames, 5);
		EXPECT_TRUE(weapon->thread->IsDoneProcessing());
	}
	EXPECT_EQ(Error([&] { weapon->ProcessEvent(&EV_Weapon_State, "Nosuch", 0); }),
	          "Can't find function 'Nosuch' in object 'weapon_pistol'");

	// the status events, and the requests they clear
	const struct {
		const kuEventDef* event;
		weaponStatus_t status;
		kuWeapon::scriptBool_t cleared;
	} statuses[] = {
	    {&EV_Weapon_WeaponReady, WP_READY, kuWeapon::WEAPON_RAISEWEAPON},
	    {&EV_Weapon_WeaponOutOfAmmo, WP_OUTOFAMMO, kuWeapon::WEAPON_RAISEWEAPON},
	    {&EV_Weapon_WeaponLowering, WP_LOWERING, kuWeapon::WEAPON_RAISEWEAPON},
	    {&EV_Weapon_WeaponHolstered, WP_HOLSTERED, kuWeapon::WEAPON_LOWERWEAPON},
	    {&EV_Weapon_WeaponRising, WP_RISING, kuWeapon::WEAPON_LOWERWEAPON},
	};
	for (const auto& s : statuses) {
		// Both requests are set anew for each event, so the one that must be cleared is known to
		// have been set. A status that belongs to coming up drops the request to go down, and the
		// other way round.
		weapon->Raise();
		weapon->PutAway();
		weapon->ProcessEvent(s.event);
		EXPECT_EQ(weapon->GetStatus(), s.status) << s.event->GetName();
		EXPECT_FALSE(weapon->GetScriptBool(s.cleared)) << s.event->GetName();
	}
	weapon->ProcessEvent(&EV_Weapon_WeaponReloading);
	EXPECT_EQ(weapon->GetStatus(), WP_RELOAD);
}

// Covers both kinds of particle and a light. The two calls with an unknown name must pass without
// an error and change none of the three records.
TEST_F(WeaponTest, RecordEventsStartAndStopTheNamedRecordsOnly) {
	ASSERT_EQ(Load("weapon_records"), "<no error>");
	weaponParticle_t* sparks = nullptr;
	weaponParticle_t* trail = nullptr;
	weaponLight_t* vent = nullptr;
	ASSERT_TRUE(weapon->weaponParticles.Get("sparks", &sparks));
	ASSERT_TRUE(weapon->weaponParticles.Get("trail", &trail));
	ASSERT_TRUE(weapon->weaponLights.Get("vent", &vent));
	SetTime(7000);
	weapon->ProcessEvent(&EV_Weapon_StartWeaponParticle, "sparks");
	weapon->ProcessEvent(&EV_Weapon_StartWeaponParticle, "trail");
	weapon->ProcessEvent(&EV_Weapon_StartWeaponLight, "vent");
	weapon->ProcessEvent(&EV_Weapon_StartWeaponParticle, "nosuch");
	weapon->ProcessEvent(&EV_Weapon_StopWeaponLight, "nosuch");
	EXPECT_TRUE(sparks->active);
	EXPECT_EQ(sparks->startTime, 7000);
	EXPECT_TRUE(trail->active);
	// A particle without the smoke key is switched on by showing its emitter and off by hiding it.
	EXPECT_FALSE(trail->emitter->IsHidden());
	EXPECT_TRUE(vent->active);
	EXPECT_EQ(vent->startTime, 7000);
	weapon->ProcessEvent(&EV_Weapon_StopWeaponParticle, "trail");
	weapon->ProcessEvent(&EV_Weapon_StopWeaponLight, "vent");
	EXPECT_FALSE(trail->active);
	EXPECT_EQ(trail->startTime, 0);
	EXPECT_TRUE(trail->emitter->IsHidden());
	EXPECT_FALSE(vent->active);
	EXPECT_EQ(vent->startTime, 0);
	// Stopping the trail must not reach the other particle.
	EXPECT_TRUE(sparks->active);
}

// These calls run a named script function, TurnOn or TurnOff for the light, without waiting for a
// Frame, and answer whether there was one. The flashlight's script has them; weapon_spin does not,
// which gives false and a warning.
TEST_F(WeaponTest, TheLightAndSkinFunctionsRunAtOnceAndWarnWhenMissing) {
	ASSERT_EQ(Load("weapon_flashlight"), "<no error>");
	EXPECT_TRUE(weapon->FlashlightOn());
	EXPECT_TRUE(weapon->lightOn);
	EXPECT_EQ(weapon->muzzleFlashEnd, gameLocal.time + weapon->flashTime);
	EXPECT_TRUE(weapon->FlashlightOff());
	EXPECT_FALSE(weapon->lightOn);
	EXPECT_EQ(weapon->muzzleFlashEnd, 0);
	EXPECT_TRUE(weapon->UpdateSkin());
	EXPECT_FALSE(Warned("Can't find function")) << Warnings();

	ASSERT_EQ(Load("weapon_spinning"), "<no error>");
	EXPECT_FALSE(weapon->FlashlightOn());
	EXPECT_FALSE(weapon->FlashlightOff());
	EXPECT_TRUE(Warned("Can't find function 'TurnOn' in object 'weapon_spin'"));
	EXPECT_TRUE(Warned("Can't find function 'TurnOff' in object 'weapon_spin'"));

	// an unlinked weapon runs nothing and says nothing
	weapon->Clear();
	roles.Clear();
	EXPECT_FALSE(weapon->UpdateSkin());
	EXPECT_FALSE(weapon->FlashlightOn());
	EXPECT_TRUE(roles.warnings.empty());
}

TEST_F(WeaponTest, TheSkinEventDressesBothModels) {
	ASSERT_EQ(Load("weapon_pistol"), "<no error>");
	// The second argument asks for no made-up default, so a missing skin gives null. The check
	// below matters: null would match a model that was never dressed.
	const kuDeclSkin* red = declManager->FindSkin("skins/anim/red", false);
	ASSERT_NE(red, nullptr);
	weapon->ProcessEvent(&EV_Weapon_SetSkin, "skins/anim/red");
	EXPECT_EQ(weapon->GetRenderEntity()->customSkin, red);
	EXPECT_EQ(weapon->GetWorldModel()->GetRenderEntity()->customSkin, red);
	weapon->ProcessEvent(&EV_Weapon_SetSkin, "");
	EXPECT_EQ(weapon->GetRenderEntity()->customSkin, nullptr);
	EXPECT_EQ(weapon->GetWorldModel()->GetRenderEntity()->customSkin, nullptr);
}

TEST_F(WeaponTest, TheAllowDropFlagKeepsADroppableWeaponInHand) {
	ASSERT_EQ(Load("weapon_droppable"), "<no error>");
	// CanDrop answers from the definition and does not look at the flag. Whether the item leaves
	// the hand is settled in DropItem, so a caller must expect null from it even after CanDrop
	// said yes.
	EXPECT_TRUE(weapon->CanDrop());
	weapon->ProcessEvent(&EV_Weapon_AllowDrop, 0);
	EXPECT_TRUE(weapon->CanDrop());
	EXPECT_EQ(weapon->DropItem(kuVec3(0, 0, 100), 0, 5000, false), nullptr);
}

TEST_F(WeaponTest, WithoutAnOwnerOnlyInfiniteAmmunitionIsAvailable) {
	ASSERT_EQ(Load("weapon_pistol", 3), "<no error>");
	// Three rounds are in the clip, yet none count as available: without an owner there is no
	// inventory to ask, and the answer is 0 before the clip is added.
	weapon->owner = nullptr;
	EXPECT_EQ(weapon->AmmoAvailable(), 0);
	EXPECT_EQ(weapon->AmmoCount(), 0);
	g_infiniteAmmo.SetBool(true);
	// The infinite setting is looked at before the owner, and gives a fixed 10. TearDown switches
	// it off again.
	EXPECT_EQ(weapon->AmmoAvailable(), 10);
}

}  // namespace
