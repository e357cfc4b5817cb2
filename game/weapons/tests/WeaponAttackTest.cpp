// The weapon script's attacks on probe entities: the clip, ammunition and
// power rules of the two launch events, their spread draws against a reference
// worked out here from the rules, the launch point found from inside the
// owner, held projectiles, melee hits and misses with their sounds and decals,
// power-up launches and moving ammunition between the inventory and the clip.

#include <cmath>
#include <string>
#include <vector>

#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/movers/Trigger.h"
#include "game/script/Script_Program.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/ProbeGame.h"

// A weapon whose sounds are heard.
class kuLoudWeapon : public kuWeapon {
public:
	CLASS_PROTOTYPE(kuLoudWeapon);
	// Logs the sound instead of playing it: the record is "Shader <name> ch=<channel>", with "-"
	// for a null shader, and goes into the same Calls() list as the damage, impulse and touch
	// records. The melee tests match this text literally, so its format is part of their
	// expectations.
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		kuProbe::Calls().push_back(std::string("Shader ") +
		                           (shader != nullptr ? reinterpret_cast<const kuDecl*>(shader)->GetName() : "-") +
		                           " ch=" + std::to_string(channel));
		return true;
	}
};
CLASS_DECLARATION(kuWeapon, kuLoudWeapon)
END_CLASS

// A trigger that records its signals and touches.
class kuProbeTrigger : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuProbeTrigger);
	KU_PROBE_MEMBERS
	void Event_Touch(kuEntity* other, trace_s*) {
		// The record goes into the shared list beside the signals, so the flashlight test can
		// check both the count and the order of signal and touch.
		kuProbe::Calls().push_back(std::string("Touch ") + GetName() + " by=" + kuProbe::N(other));
	}
};
CLASS_DECLARATION(kuTrigger, kuProbeTrigger)
EVENT(EV_Touch, kuProbeTrigger::Event_Touch)
END_CLASS

// A monster standing where the test puts it; whether the flashlight wakes it is the test's.
class kuProbeMonster : public kuAI {
public:
	CLASS_PROTOTYPE(kuProbeMonster);
	KU_PROBE_MEMBERS
	using kuAI::wakeOnFlashlight;
};
CLASS_DECLARATION(kuAI, kuProbeMonster)
END_CLASS

extern kuCVar cg_projectile_clientAuthoritative_maxCatchup;

namespace {

using kuProbe::Box;
using kuProbe::Calls;

// The definitions the tests look up by name. The two probe weapons differ in "stealing", which the
// multiplayer melee test relies on. The sound names and the kickDir of damage_probe_melee reappear
// word for word in the expected records, so a change here must be carried into the melee tests.
const char* const attackDefs = R"(
entityDef attack_shot { "spawnclass" "kuProjectile" "mass" "1" "fuse" "5" }
entityDef attack_notshot { "spawnclass" "kuProbeEntity" }
entityDef weapon_probe { "def_projectile" "attack_shot" "classname" "weapon_probe" "stealing" "0"
	"impact_damage_effect" "1" "mtr_strike" "textures/decals/probe_strike" }
entityDef weapon_probe_thief { "def_projectile" "attack_shot" "classname" "weapon_probe_thief" "stealing" "1" }
entityDef weapon_victim { "classname" "weapon_victim" "def_dropItem" "attack_notshot" }
entityDef damage_probe_melee { "classname" "damage_probe_melee" "damage" "10" "push" "100" "kickDir" "0 0 -1"
	"snd_miss" "probe_miss" "snd_hit" "probe_hit" "snd_metal" "probe_metal" }
)";

class AttackEnvironment : public testing::Environment {
public:
	void SetUp() override { kuProbe::WriteFile("def/attacktest.def", attackDefs); }
};
// googletest sets up global environments in the order of their registration and takes ownership of
// them. This one stands before kuProbe::Environment so that the definition file is written by the
// time that one is set up.
const testing::Environment* const attackEnvironment = testing::AddGlobalTestEnvironment(new AttackEnvironment);
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

// Index into inventory.ammo. SetUp also gives it to the weapon as its ammoType, so the tests read
// the very slot the weapon draws from.
const int AMMO = 1;

class WeaponAttackTest : public kuProbe::GameTest {
protected:
	// Owned by the fixture: spawned in SetUp and deleted in TearDown, while the player it belongs
	// to still exists.
	kuLoudWeapon* weapon = nullptr;

	void SetUp() override {
		kuProbe::GameTest::SetUp();
		g_decals.SetBool(true);
		Player()->Place(Box(vec3_origin, 16));
		// the test's own weapon, which records its sounds, stands beside the player's: the one the player spawned
		// with goes, and the test's gives back the name an owner gives it, which the player's next one takes
		kuWeapon* own = Player()->weapon.GetEntity();
		// The handle is emptied before the delete, so the player is not left referring to a weapon
		// that is being destroyed.
		Player()->weapon.SetEntity(nullptr);
		delete own;
		weapon = static_cast<kuLoudWeapon*>(gameLocal.SpawnEntityType(kuLoudWeapon::Type, nullptr));
		weapon->SetOwner(Player());
		weapon->SetName("probe_weapon");
		Player()->idealWeapon = -1;
		weapon->weaponDef = gameLocal.FindEntityDef("weapon_probe", false);
		weapon->projectileDict = *gameLocal.FindEntityDefDict("attack_shot", false);
		weapon->meleeDef = gameLocal.FindEntityDef("damage_probe_melee", false);
		weapon->meleeDefName = "damage_probe_melee";
		weapon->meleeDistance = 64.0f;
		weapon->ammoType = AMMO;
		weapon->ammoRequired = 1;
		weapon->brassDelay = -1;
		weapon->playerViewOrigin = vec3_origin;
		// A view with both pitch and yaw gives the spread test directions with mixed components,
		// so a swapped axis or a wrong sign shows. Tests that reason in plain x coordinates set
		// the axis back to identity.
		weapon->playerViewAxis = kuAngles(-10, 30, 0).ToMat3();
		Player()->inventory.ammo[AMMO] = 20;
		// Drops whatever spawning and setting up recorded, since some tests compare the whole list
		// of calls.
		Calls().clear();
		room.decals.clear();
	}
	void TearDown() override {
		// The switch is global and a failed ASSERT can leave a test while it is still on, so it is
		// put back here and not just in the table loop.
		g_infiniteAmmo.SetBool(false);
		delete weapon;  // before its owner
		kuProbe::GameTest::TearDown();
	}
	void Tick(int n = 1) {
		for (int i = 0; i < n; i++) {
			gameLocal.RunFrame(cmds, ret);
		}
	}
	// Copies the pointers out of the live entity list, so callers can delete the projectiles while
	// looping over the result. The order is that of the entity list, and the spread test depends
	// on it matching the order of launch.
	std::vector<kuProjectile*> Projectiles() const {
		std::vector<kuProjectile*> list;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kuProjectile::Type)) {
				list.push_back(static_cast<kuProjectile*>(ent));
			}
		}
		return list;
	}
	// Runs the launch event as a script would. The third argument of the event is fixed at 0, and
	// power and dmgPower default to 1, so a test names just what it varies.
	void Launch(int count, float spread, float power = 1.0f, float dmgPower = 1.0f) {
		weapon->ProcessEvent(&EV_Weapon_LaunchProjectiles, count, spread, 0.0f, power, dmgPower);
	}
	// The elliptical event has no damage power argument, which is why the dmgPower column of the
	// rules table does not reach it.
	void Ellipse(int count, float spreadA, float spreadB) {
		weapon->ProcessEvent(&EV_Weapon_LaunchProjectilesEllipse, count, spreadA, spreadB, 0.0f, 1.0f);
	}
	// Reads the program's shared return slot. Call it straight after the event in question, before
	// another one can overwrite the value.
	static float Returned() { return *gameLocal.program.ReturnDef()->value.floatPtr; }
	// Counts the records that begin with the prefix, so a test can leave off the details it does
	// not care about: "Damage victim" matches whatever inflictor or direction follows.
	static int CountOf(const std::string& prefix) {
		int n = 0;
		for (const std::string& c : Calls()) {
			n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
		}
		return n;
	}
};

void ExpectVec(const kuVec3& got, const kuVec3& want, float eps = 1e-4f) {
	EXPECT_NEAR(got.x, want.x, eps);
	EXPECT_NEAR(got.y, want.y, eps);
	EXPECT_NEAR(got.z, want.z, eps);
}

// Every case asks for two projectiles, yet a launch is paid for once: with ammoRequired at 1, a
// clip of 3 goes to 2, not to 1. With a clip the inventory stays at 20; without one it pays
// instead and goes to 19.
TEST_F(WeaponAttackTest, TheClipAmmunitionAndPowerRulesDecideWhatIsFiredAndTaken) {
	struct Case {
		const char* what;
		bool ellipse;
		int clipSize;
		int clip;
		bool powerAmmo;
		bool infinite;
		float dmgPower;
		int clipAfter;
		int ammoAfter;
		int fired;
		float firedPower;
	};
	// With power ammunition the cost follows the damage power: dmgPower 1 on a clip of 4 takes 2
	// rounds and fires at power 2, while dmgPower 3 on a clip of 1 is cut to 1 and empties it. The
	// two events differ under infinite ammunition: the plain one leaves the clip at 3, the
	// elliptical one still takes it to 2.
	const Case cases[] = {
	    {"no clip", false, 0, 0, false, false, 1, 0, 19, 2, 1},
	    {"a clip", false, 5, 3, false, false, 1, 2, 20, 2, 1},
	    {"an empty clip fires nothing", false, 5, 0, false, false, 1, 0, 20, 0, 0},
	    {"power below the clip", false, 5, 4, true, false, 1, 2, 20, 2, 2},
	    {"power limited to the clip", false, 5, 1, true, false, 3, 0, 20, 2, 1},
	    {"infinite ammunition keeps the clip", false, 5, 3, false, true, 1, 3, 20, 2, 1},
	    {"ellipse: a clip", true, 5, 3, false, false, 1, 2, 20, 2, 1},
	    {"ellipse: infinite ammunition still takes", true, 5, 3, false, true, 1, 2, 20, 2, 1},
	    {"ellipse: an empty clip", true, 5, 0, false, false, 1, 0, 20, 0, 0},
	    {"ellipse: no clip", true, 0, 0, false, false, 1, 0, 19, 2, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Shots of the previous case would otherwise be counted in this one.
		for (kuProjectile* p : Projectiles()) {
			delete p;
		}
		weapon->clipSize = c.clipSize;
		weapon->ammoClip = c.clip;
		weapon->powerAmmo = c.powerAmmo;
		g_infiniteAmmo.SetBool(c.infinite);
		Player()->inventory.ammo[AMMO] = 20;
		if (c.ellipse) {
			Ellipse(2, 5, 5);
		} else {
			Launch(2, 5, 1.0f, c.dmgPower);
		}
		EXPECT_EQ(weapon->ammoClip, c.clipAfter);
		EXPECT_EQ(Player()->inventory.ammo[AMMO], c.ammoAfter);
		const std::vector<kuProjectile*> shots = Projectiles();
		// For a case that fires nothing the loop below has no rounds, so its firedPower of 0 is a
		// placeholder and is not compared.
		ASSERT_EQ(static_cast<int>(shots.size()), c.fired);
		for (kuProjectile* p : shots) {
			EXPECT_EQ(p->GetProjectileState(), kuProjectile::LAUNCHED);
			EXPECT_EQ(p->GetOwner(), Player());
			EXPECT_FLOAT_EQ(p->GetDamagePower(), c.firedPower);
		}
	}
}

// Predicts each direction from a copy of the game's random generator, then launches and compares
// shot by shot. The number and the order of the draws are therefore part of what is tested: one
// draw added, dropped or moved in either event shifts the directions after it.
TEST_F(WeaponAttackTest, SpreadDrawsFollowTheReferenceForBothLaunchEvents) {
	const float spread = 12.0f;
	const kuMat3 axis = weapon->playerViewAxis;
	for (bool ellipse : {false, true}) {
		SCOPED_TRACE(ellipse);
		for (kuProjectile* p : Projectiles()) {
			delete p;
		}
		// A copy by value: drawing from it leaves the game's generator where the launch event will
		// find it.
		kuRandom r = gameLocal.random;
		// One draw is taken per event, before those of the shots. Leaving it out would put every
		// predicted direction one draw off.
		r.RandomInt();  // the firing diversity
		std::vector<kuVec3> want;
		for (int i = 0; i < 4; i++) {
			kuVec3 dir;
			if (!ellipse) {
				// The round spread draws the angle first and the spin second. The sine of an angle
				// between 0 and 12 degrees gives the offset from the view direction, and the spin
				// turns that offset around it.
				const float a = std::sin(r.RandomFloat() * spread * kuMath::M_DEG2RAD);
				const float spin = kuMath::TWO_PI * r.RandomFloat();
				dir = axis[0] + axis[2] * (a * std::sin(spin)) - axis[1] * (a * std::cos(spin));
			} else {
				// The ellipse draws in another order: the spin first, then one angle for each
				// half-axis. With a spread of 12 the sideways angle reaches up to 12 degrees and
				// the vertical one up to 24.
				const float spin = kuMath::TWO_PI * r.RandomFloat();
				const float a = std::sin(r.RandomFloat() * spread * kuMath::M_DEG2RAD);
				const float b = std::sin(r.RandomFloat() * 2.0f * spread * kuMath::M_DEG2RAD);
				dir = axis[0] + axis[2] * (b * std::sin(spin)) - axis[1] * (a * std::cos(spin));
			}
			dir.Normalize();
			want.push_back(dir);
		}
		if (ellipse) {
			// The second spread has to stay twice the first, because the reference above has that
			// factor written into its vertical draw.
			Ellipse(4, spread, 2.0f * spread);
		} else {
			Launch(4, spread);
		}
		std::vector<kuProjectile*> shots = Projectiles();
		ASSERT_EQ(shots.size(), 4u);
		for (size_t i = 0; i < 4; i++) {
			// The third row of the launch axis is the one that holds the flight direction, so it
			// is compared with the predicted vector.
			ExpectVec(shots[i]->GetLaunchAxis()[2], want[i]);
			// every shot of an event starts from the one point
			ExpectVec(shots[i]->GetLaunchOrigin(), shots[0]->GetLaunchOrigin());
		}
		// Equal seeds show that both sides drew equally often: 1 + 4 x 2 = 9 calls for the round
		// spread and 1 + 4 x 3 = 13 for the ellipse.
		EXPECT_EQ(gameLocal.random.GetSeed(), r.GetSeed());  // no other draw
	}
}

TEST_F(WeaponAttackTest, TheLaunchPointIsFoundFromInsideTheOwnerSoAShotNeverStartsBeyondAWall) {
	weapon->playerViewAxis = mat3_identity;
	// free: two units out from the muzzle
	Launch(1, 0);
	ASSERT_EQ(Projectiles().size(), 1u);
	ExpectVec(Projectiles()[0]->GetLaunchOrigin(), kuVec3(2, 0, 0), 1e-2f);
	// Removed so that the next launch again leaves exactly one projectile to look at.
	delete Projectiles()[0];

	// a muzzle held through a wall: the shot starts on the owner's side
	weapon->playerViewOrigin = kuVec3(40, 0, 0);
	// The wall is centred at x = 30 with a half-size of 4, so it spans 26 to 34. The muzzle at 40
	// lies beyond it and the owner at 0 in front of it.
	Spawn<kuProbeEntity>("wall", Box(kuVec3(30, 0, 0), 4));
	Launch(1, 0);
	ASSERT_EQ(Projectiles().size(), 1u);
	const kuVec3 start = Projectiles()[0]->GetLaunchOrigin();
	// A start below 26 is on the near side of the wall, and one above 0 is still ahead of the
	// owner's centre. The exact point is left open.
	EXPECT_LT(start.x, 26.0f);
	EXPECT_GT(start.x, 0.0f);
}

TEST_F(WeaponAttackTest, AHeldProjectileIsLaunchedFirstAndTheOthersAreSpawned) {
	// Makes a projectile ahead of the launch: hidden, bound to the player and still in the SPAWNED
	// state.
	weapon->ProcessEvent(&EV_Weapon_CreateProjectile);
	ASSERT_EQ(Projectiles().size(), 1u);
	kuProjectile* held = Projectiles()[0];
	EXPECT_TRUE(held->IsHidden());
	EXPECT_TRUE(held->IsBoundTo(Player()));
	EXPECT_EQ(held->GetProjectileState(), kuProjectile::SPAWNED);
	Launch(3, 0);
	const std::vector<kuProjectile*> shots = Projectiles();
	// Three and not four: the held projectile serves as the first shot, and two more are spawned.
	ASSERT_EQ(shots.size(), 3u);
	EXPECT_FALSE(held->IsHidden());
	EXPECT_FALSE(held->IsBound());
	for (kuProjectile* p : shots) {
		EXPECT_EQ(p->GetProjectileState(), kuProjectile::LAUNCHED);
	}
	// The weapon has to let go of the projectile once it is launched, or the next launch would
	// take it for a held one.
	EXPECT_EQ(weapon->projectileEnt, nullptr);
}

TEST_F(WeaponAttackTest, ADefinitionOfAnotherClassIsAnErrorAndAnEmptyOneOnlyWarns) {
	weapon->projectileDict = *gameLocal.FindEntityDefDict("attack_notshot", false);
	// The message names attack_shot although the dictionary came from attack_notshot, because the
	// name is taken from the weapon definition's def_projectile and not from the dictionary.
	EXPECT_EQ(kuStr(Error([&] { Launch(1, 0); }).c_str()), "'attack_shot' is not an kuProjectile");
	weapon->projectileDict.Clear();
	// Emptied so that the last warning looked at below can only come from this launch.
	testCommon.Clear();
	EXPECT_EQ(Error([&] { Launch(1, 0); }), "<no error>");
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_NE(testCommon.warnings.back().find("No projectile defined on 'weapon_probe'"), std::string::npos);
}

// One weapon goes through a first strike, a second strike too soon after it, and a miss. The steps
// build on each other: the second needs the strike time set by the first, and the miss needs the
// crate gone.
TEST_F(WeaponAttackTest, MeleeDamagesAndPushesWhatItHitsAndPlaysItsSound) {
	weapon->playerViewAxis = mat3_identity;
	weapon->muzzleAxis = mat3_identity;
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(40, 0, 0), 8));
	Tick();  // strikes show once the clock is past the next strike time
	weapon->ProcessEvent(&EV_Weapon_Melee);
	EXPECT_EQ(Returned(), 1.0f);
	// The crate is centred at 40 with a half-size of 8, so its near face is at x = 32, well within
	// the melee distance of 64. That is the point of the impulse.
	EXPECT_EQ(CountOf("Impulse crate by=" + std::string(weapon->GetName()) + " id=0 point=32 0 0"), 1);
	// The damage names the player as both inflictor and attacker, whereas the impulse above is
	// credited to the weapon. The direction is the kickDir of the definition, unchanged by the
	// identity view axis.
	EXPECT_EQ(CountOf("Damage crate inflictor=player1 attacker=player1 dir=0 0 -1 def=damage_probe_melee scale=1"), 1);
	EXPECT_EQ(CountOf("Shader probe_metal ch=4"), 1);  // the crate's surface: the weapon's own type, metal
	ASSERT_EQ(room.decals.size(), 1u);
	EXPECT_EQ(room.decals[0].material, "textures/decals/probe_strike");
	EXPECT_EQ(weapon->strikeSmokeStartTime, gameLocal.time);

	// within 200 ms: no sound and no decal, but the smoke starts again
	Calls().clear();
	room.decals.clear();
	Tick();
	weapon->ProcessEvent(&EV_Weapon_Melee);
	EXPECT_EQ(CountOf("Shader"), 0);
	EXPECT_TRUE(room.decals.empty());
	EXPECT_EQ(weapon->strikeSmokeStartTime, gameLocal.time);

	// a miss: its own sound, nothing damaged
	delete crate;
	Calls().clear();
	weapon->ProcessEvent(&EV_Weapon_Melee);
	EXPECT_EQ(Returned(), 0.0f);
	// Comparing the whole list, and not just counting sounds, also rules out any recorded damage
	// or impulse.
	EXPECT_EQ(Calls(), std::vector<std::string>{"Shader probe_miss ch=4"});
}

TEST_F(WeaponAttackTest, MeleeCannotHurtActorsWhereTheWorldForbidsWeapons) {
	weapon->playerViewAxis = mat3_identity;
	Spawn<kuProbeActor>("imp", Box(kuVec3(40, 0, 0), 8));
	// The rule is read from the world entity's spawn arguments at the time of the strike. The key
	// is deleted straight after the event, so it holds for this one strike.
	gameLocal.world->spawnArgs.Set("no_Weapons", "1");
	weapon->ProcessEvent(&EV_Weapon_Melee);
	gameLocal.world->spawnArgs.Delete("no_Weapons");
	EXPECT_EQ(Returned(), 0.0f);
	// The forbidden strike reports no hit, and it is silent too: not even the miss sound is
	// recorded.
	EXPECT_TRUE(Calls().empty());
}

TEST_F(WeaponAttackTest, MeleeWithoutItsDefinitionIsAnError) {
	weapon->meleeDef = nullptr;
	EXPECT_EQ(Error([&] { weapon->ProcessEvent(&EV_Weapon_Melee); }), "No meleeDef on 'weapon_probe'");
	// meleeDef is still null here, so the changed message shows that weaponDef is checked first.
	// With no definition to take a name from, the message falls back on the entity's own name.
	weapon->weaponDef = nullptr;
	EXPECT_EQ(Error([&] { weapon->ProcessEvent(&EV_Weapon_Melee); }),
	          "No weaponDef on '" + std::string(weapon->GetName()) + "'");
}

TEST_F(WeaponAttackTest, ALaunchedPowerUpIsGivenOnlyWithTheAmmunitionItNeeds) {
	// The last argument says whether ammunition is used. With 0 the power-up is given without
	// looking at the ammunition; with 1 it needs enough in the inventory and takes one, so 2
	// becomes 1, and with none held nothing is given.
	weapon->ProcessEvent(&EV_Weapon_LaunchPowerup, "berserk", 30.0f, 0);
	EXPECT_EQ(Calls(), std::vector<std::string>{"Give berserk 30.000000 7"});
	Calls().clear();
	Player()->inventory.ammo[AMMO] = 0;
	weapon->ProcessEvent(&EV_Weapon_LaunchPowerup, "berserk", 30.0f, 1);
	EXPECT_TRUE(Calls().empty());
	Player()->inventory.ammo[AMMO] = 2;
	weapon->ProcessEvent(&EV_Weapon_LaunchPowerup, "berserk", 30.0f, 1);
	EXPECT_EQ(Calls(), std::vector<std::string>{"Give berserk 30.000000 7"});
	EXPECT_EQ(Player()->inventory.ammo[AMMO], 1);
}

TEST_F(WeaponAttackTest, UseAmmoAndAddToClipMoveAmmunitionBetweenInventoryAndClip) {
	struct Case {
		const char* what;
		bool add;
		int amount;
		int required;
		bool power;
		int clipSize;
		int clip;
		int ammo;
		int clipAfter;
		int ammoAfter;
	};
	// Using takes from both stores, unlike a launch with a clip: amount 2 at a requirement of 3
	// costs 6, so the clip goes 8 to 2 and the inventory 20 to 14. Power ammunition ignores the
	// requirement and costs 2. The clip stops at 0 while the inventory still pays in full. Adding
	// moves the smallest of the amount, the free room and what is held: 10 asked with room for 6
	// moves 6, and with 3 held moves 3.
	const Case cases[] = {
	    {"use: clip and inventory", false, 2, 1, false, 8, 5, 20, 3, 18},
	    {"use: by the requirement", false, 2, 3, false, 8, 8, 20, 2, 14},
	    {"use: power ammunition by the amount", false, 2, 3, true, 8, 8, 20, 6, 18},
	    {"use: the clip stops at 0", false, 4, 1, false, 8, 2, 20, 0, 16},
	    {"use: no clip", false, 2, 1, false, 0, 0, 20, 0, 18},
	    {"add: by the amount", true, 3, 1, false, 8, 2, 20, 5, 17},
	    {"add: up to the clip size", true, 10, 1, false, 8, 2, 20, 8, 14},
	    {"add: up to what is held", true, 10, 1, false, 8, 2, 3, 5, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		weapon->ammoRequired = c.required;
		weapon->powerAmmo = c.power;
		weapon->clipSize = c.clipSize;
		weapon->ammoClip = c.clip;
		Player()->inventory.ammo[AMMO] = c.ammo;
		if (c.add) {
			weapon->ProcessEvent(&EV_Weapon_AddToClip, c.amount);
		} else {
			weapon->ProcessEvent(&EV_Weapon_UseAmmo, c.amount);
		}
		EXPECT_EQ(weapon->ammoClip, c.clipAfter);
		EXPECT_EQ(Player()->inventory.ammo[AMMO], c.ammoAfter);
	}
}

TEST_F(WeaponAttackTest, BrassNeedsTheEjectJointAndTheBrassSwitch) {
	weapon->brassDict = *gameLocal.FindEntityDefDict("attack_shot", false);
	// The switch is global, so its value is kept and put back at the end for the tests that
	// follow.
	const bool shown = g_showBrass.GetBool();
	g_showBrass.SetBool(true);
	const int before = gameLocal.spawnedEntities.Num();
	weapon->ProcessEvent(&EV_Weapon_EjectBrass);  // no eject joint
	// With no joint to eject from, the event has to return without adding an entity, even though a
	// brass definition is set and the switch is on.
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), before);
	g_showBrass.SetBool(shown);
}

TEST_F(WeaponAttackTest, TheFlashlightScanTouchesTheTriggersItsBeamFallsOn) {
	// This trigger lies straight ahead on the x axis, where the beam points; the one named "dark"
	// lies on the y axis, off to the side. Both carry the flashlight contents, so only their
	// position tells them apart.
	kuProbeTrigger* lit = Spawn<kuProbeTrigger>("lit", Box(kuVec3(60, 0, 0), 8), CONTENTS_FLASHLIGHT_TRIGGER);
	Spawn<kuProbeTrigger>("dark", Box(kuVec3(0, 60, 0), 8), CONTENTS_FLASHLIGHT_TRIGGER);
	weapon->muzzleFlash.origin = vec3_origin;
	weapon->muzzleFlash.axis = mat3_identity;
	weapon->muzzleFlash.projTarget = kuVec3(100, 0, 0);
	// With no width to the right or upwards, both beams of the scan run along the same line. That
	// is why the trigger in front is signalled and touched twice.
	weapon->muzzleFlash.projRight = vec3_origin;
	weapon->muzzleFlash.projUp = vec3_origin;
	Calls().clear();
	weapon->AlertMonsters();
	// both beams fall on the one in front
	EXPECT_EQ(Calls(), (std::vector<std::string>{"Signal lit 0", "Touch lit by=player1", "Signal lit 0",
	                                             "Touch lit by=player1"}));
	// turned away, the beam touches nothing
	weapon->muzzleFlash.axis = kuAngles(0, 180, 0).ToMat3();
	Calls().clear();
	weapon->AlertMonsters();
	EXPECT_TRUE(Calls().empty());
	(void)lit;
}

TEST_F(WeaponAttackTest, TheFlashlightScanWakesTheMonsterItsBeamFallsOnWhenItWakesOnTheLight) {
	struct Case {
		const char* what;
		bool wakes;
	};
	const Case cases[] = {{"wakes on the light", true}, {"sleeps through it", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// the probe stands in for a monster's body: its spawn stops before it would load one
		g_monsters.SetBool(false);
		// The sleeper stands on the beam's line and has CONTENTS_RENDERMODEL instead of the
		// trigger contents, so that the scan finds it as a body.
		kuProbeMonster* m = Spawn<kuProbeMonster>("sleeper", Box(kuVec3(60, 0, 0), 8), CONTENTS_RENDERMODEL);
		g_monsters.SetBool(true);
		// Drops any removal pending on the monster, so that it stays in place for the scan.
		m->CancelEvents(&EV_Remove);
		m->team = 1;
		m->wakeOnFlashlight = c.wakes;
		weapon->muzzleFlash.origin = vec3_origin;
		weapon->muzzleFlash.axis = mat3_identity;
		weapon->muzzleFlash.projTarget = kuVec3(100, 0, 0);
		weapon->muzzleFlash.projRight = vec3_origin;
		weapon->muzzleFlash.projUp = vec3_origin;
		weapon->AlertMonsters();
		// Waking shows as the monster taking the player for its enemy; one that sleeps on keeps
		// none.
		EXPECT_EQ(m->GetEnemy(), c.wakes ? Player() : nullptr);
		delete m;
	}
}

TEST_F(WeaponAttackTest, ASecondBloodSplatBeforeThePutAwayAddsNothing) {
	// without a view model there is nothing to put it on, but the splat counts as made
	const int seed = gameLocal.random.GetSeed();
	weapon->BloodSplat(2.0f);
	EXPECT_TRUE(weapon->hasBloodSplat);
	EXPECT_EQ(gameLocal.random.GetSeed(), seed);
	weapon->BloodSplat(2.0f);
	EXPECT_EQ(gameLocal.random.GetSeed(), seed);
}

// The engine core of a multiplayer host.
class MultiplayerCommon : public kuTestCommon {
public:
	// Together with IsServer this makes game code that asks the engine core take its multiplayer
	// host paths. Tests put an instance in place just around the event they run and take it out
	// again, since the object lives on their stack.
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

// The strike damages the victim in each case; what varies is whether the attacker is then given
// the victim's weapon. The player is on team 0, so a victim on team 0 is a mate in the team match,
// while in the deathmatch case the equal team numbers do not matter.
TEST_F(WeaponAttackTest, MeleeStealsInMultiplayerExceptFromATeamMateOrInAFlagMatch) {
	weapon->playerViewAxis = mat3_identity;
	// The usual probe weapon has "stealing" set to 0, so the definition that allows it is put in
	// its place.
	weapon->weaponDef = gameLocal.FindEntityDef("weapon_probe_thief", false);
	struct Case {
		const char* what;
		int gameType;
		int victimTeam;
		bool steals;
	};
	const Case cases[] = {
	    {"deathmatch", 0, 0, true},
	    {"team match, other team", 2, 1, true},
	    {"team match, team mate", 2, 0, false},
	    {"flag match", 4, 1, false},
	};
	MultiplayerCommon mp;
	kuCommon* previous = ::common;
	const int gameType = gameLocal.gameType;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuProbePlayer* victim = Spawn<kuProbePlayer>("victim", Box(kuVec3(40, 0, 0), 8));
		kuLoudWeapon* gun = static_cast<kuLoudWeapon*>(gameLocal.SpawnEntityType(kuLoudWeapon::Type, nullptr));
		gun->weaponDef = gameLocal.FindEntityDef("weapon_victim", false);
		delete victim->weapon.GetEntity();  // the one it spawned with makes way for the one it holds here
		victim->weapon.SetEntity(gun);
		victim->currentWeapon = 2;
		// Bit 2 matches currentWeapon 2, so the victim owns the weapon it is holding.
		victim->inventory.weaponMask = 1 << 2;
		victim->team = c.victimTeam;
		Player()->team = 0;
		// Cleared for each case together with the teams, so that no state left by an earlier theft
		// decides the next one.
		Player()->weaponGone = false;
		gameLocal.gameType = c.gameType;
		Calls().clear();
		::common = &mp;
		// The engine core is reached through two pointers, the global one and the library's, and
		// both have to agree. They are switched after everything is spawned and restored before
		// anything is checked or deleted.
		kuLib::common = &mp;
		weapon->ProcessEvent(&EV_Weapon_Melee);
		::common = previous;
		kuLib::common = previous;
		EXPECT_EQ(CountOf("Damage victim"), 1);  // damaged in every case
		EXPECT_EQ(CountOf("Give weapon"), c.steals ? 1 : 0);
		// The victim lets go of the gun before it is deleted, and the gun goes before its holder,
		// as in the fixture.
		victim->weapon.SetEntity(nullptr);
		delete gun;
		delete victim;
	}
	gameLocal.gameType = gameType;
}

TEST_F(WeaponAttackTest, AFullEntityTableSkipsTheShotsWithAWarningInsteadOfEndingTheMap) {
	std::vector<kuEntity*> fillers;
	// Fills the table until the game itself reports no free slot, so the test does not depend on
	// the table's size.
	while (GameHasFreeEntitySlot(false)) {
		fillers.push_back(gameLocal.SpawnEntityType(kuProbeEntity::Type, nullptr, false));
	}
	testCommon.Clear();
	EXPECT_EQ(Error([&] { Launch(2, 0); }), "<no error>");
	EXPECT_TRUE(Projectiles().empty());
	int warnings = 0;
	for (const std::string& w : testCommon.warnings) {
		warnings += w.find("'attack_shot' did not spawn") != std::string::npos ? 1 : 0;
	}
	// One warning for each of the two shots: the first failure does not end the launch.
	EXPECT_EQ(warnings, 2);
	for (kuEntity* e : fillers) {
		delete e;
	}
	Launch(1, 0);  // with room again, it fires
	EXPECT_EQ(Projectiles().size(), 1u);
}

// A shot by a remote client is queued for catching up from the time of the client's command; the
// host's own shots and instant hits are not queued. The table gives the lag of the command and the
// lag expected in the queued record.
TEST_F(WeaponAttackTest, AHostCatchesUpARemoteClientsShotFromTheTimeOfItsCommand) {
	kuProbePlayer* remote = Spawn<kuProbePlayer>("remote", Box(kuVec3(0, 200, 0), 16));
	delete remote->weapon.GetEntity();  // the one it spawned with makes way for the test's, which takes its name
	remote->weapon.SetEntity(nullptr);
	// If the second player had the local client's number, its shots would count as the host's own
	// and the remote cases would test nothing.
	ASSERT_NE(remote->entityNumber, gameLocal.GetLocalClientNum());
	const int maxCatchup = cg_projectile_clientAuthoritative_maxCatchup.GetInteger();
	struct Case {
		const char* what;
		kuPlayer* owner;
		int lag;  // the host's time minus the server time of the owner's command
		bool instant;
		int queuedLag;  // -1 when nothing is queued
	};
	// The queued lag is the command's lag kept between 0 and the catch-up limit: 80 stays 80, the
	// limit plus 400 becomes the limit, and a command 50 ms ahead becomes 0, so its start time is
	// now.
	const Case cases[] = {
	    {"a remote client's shot", remote, 80, false, 80},
	    {"lagging past the limit", remote, maxCatchup + 400, false, maxCatchup},
	    {"a command from the future", remote, -50, false, 0},
	    {"the host's own shot", Player(), 80, false, -1},
	    {"an instant hit", remote, 80, true, -1},
	};
	MultiplayerCommon mp;
	kuCommon* previous = ::common;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		weapon->SetOwner(c.owner);
		weapon->projectileDict = *gameLocal.FindEntityDefDict("attack_shot", false);
		// Set on the weapon's own copy of the dictionary, which is taken afresh for each case, so
		// the loaded definition and the other tests keep their values.
		weapon->projectileDict.Set("net_instanthit", c.instant ? "1" : "0");
		const int now = gameLocal.GetServerGameTimeMs();
		c.owner->usercmd.serverGameMs = now - c.lag;
		c.owner->inventory.ammo[AMMO] = 20;
		::common = &mp;
		kuLib::common = &mp;
		// The error is caught and held until both pointers are restored. Asserting at once could
		// leave the test with them still aimed at a local object.
		const std::string error = Error([&] { Launch(1, 0); });
		::common = previous;
		kuLib::common = previous;
		ASSERT_EQ(error, "<no error>");
		const std::vector<kuProjectile*> shots = Projectiles();
		ASSERT_EQ(shots.size(), 1u);
		// Slot 0 is enough to look at, because each case launches one shot and deletes it before
		// the next. As a reference, it also shows the slot being emptied by that delete.
		const kuProjectile::simulatedProjectile_t& rec = kuProjectile::projectilesToSimulate[0];
		if (c.queuedLag < 0) {
			EXPECT_EQ(rec.projectile, nullptr);
		} else {
			EXPECT_EQ(rec.projectile, shots[0]);
			EXPECT_EQ(rec.startTime, now - c.queuedLag);
		}
		delete shots[0];  // and its record with it
		EXPECT_EQ(rec.projectile, nullptr);
	}
	// The weapon goes back to the fixture's player before the remote one is deleted, so it is not
	// left with a destroyed owner when TearDown deletes it.
	weapon->SetOwner(Player());
	delete remote;
}

}  // namespace
