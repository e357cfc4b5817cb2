// Giving to the player: every give key with each flag and CanGive beside it;
// weapon lists with held, unknown and empty names, the world's no-weapons
// rule, quick slots and the HUD notice spacing; power-ups with their timers,
// out-of-range index, mega health, berserk from a weapon, the environment-suit
// light (one at a time), abysstime's ending order and the health pool's
// pulses; carried inventory items found, counted and removed.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CmdSystem.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/tests/support/HurtPlayer.h"

namespace {

using namespace kuHurt;

// Calls the player's give functions directly and reads the outcome back from its fields, its
// inventory, the entity table and the warnings recorded in kuBoxGame::roles. In the flags, 1 asks
// for feedback, 2 applies the change to the player and 4 marks a power-up as coming from a weapon.
// The tests move the clock with SetTime and then call UpdatePowerUps, which ends power-ups, pulses
// the health pool and moves the suit's light. Lights are taken out of the entity table through the
// event queue, so those tests run kuEvent::ServiceEvents before they look at the slots.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Indexes into inventory.ammo, where the results of the keys ammo_bullets and ammo_vitalstone are
// read back.
const int BULLETS = 1;
const int VITALSTONE = 3;

class PlayerGiveTest : public HurtTest {};

TEST_F(PlayerGiveTest, EveryKeyWithEachFlagAndCanGiveBesideIt) {
	// One give and what must hold after it. Each row lists all six stats, so it also proves that
	// the give left the others alone.
	struct case_t {
		const char* what;
		const char* key;
		const char* value;
		unsigned int flags;
		bool result;
		bool canGive;
		int health;
		float stamina;
		int heartRate;
		int air;
		int armor;
		int bullets;
	};
	// the player starts each case at health 60, stamina 50, heart 70, air 10000, armour 20, 10 bullets
	const case_t cases[] = {
	    {"health", "health", "25", 3, true, true, 85, 50, 70, 10000, 20, 10},
	    {"health up to the maximum", "HEALTH", "500", 2, true, true, 100, 50, 70, 10000, 20, 10},
	    {"health without apply", "health", "25", 1, true, true, 60, 50, 70, 10000, 20, 10},
	    {"health of 0", "health", "0", 3, true, true, 60, 50, 70, 10000, 20, 10},
	    {"stamina", "stamina", "25.5", 2, true, true, 60, 75.5f, 70, 10000, 20, 10},
	    {"stamina up to 100", "stamina", "80", 2, true, true, 60, 100, 70, 10000, 20, 10},
	    {"heart rate", "heartRate", "30", 2, true, true, 60, 50, 100, 10000, 20, 10},
	    {"heart rate up to 130", "heartRate", "300", 2, true, true, 60, 50, 130, 10000, 20, 10},
	    {"air by percent", "air", "50", 2, true, true, 60, 50, 70, 25000, 20, 10},
	    {"air up to its length", "air", "90", 2, true, true, 60, 50, 70, 30000, 20, 10},
	    {"armour", "armor", "30", 2, true, true, 60, 50, 70, 10000, 50, 10},
	    {"armour up to its maximum", "armor", "300", 2, true, true, 60, 50, 70, 10000, 100, 10},
	    {"ammunition only changes under notify", "ammo_bullets", "8", 2, true, true, 60, 50, 70, 10000, 20, 10},
	    {"ammunition", "ammo_bullets", "8", 1, true, true, 60, 50, 70, 10000, 20, 18},
	    {"ammunition up to its maximum", "ammo_bullets", "80", 1, true, true, 60, 50, 70, 10000, 20, 50},
	    {"a type without a maximum", "ammo_shells", "8", 3, false, true, 60, 50, 70, 10000, 20, 10},
	    {"item", "item", "1", 3, false, false, 60, 50, 70, 10000, 20, 10},
	    {"icon", "ICON", "x", 3, false, false, 60, 50, 70, 10000, 20, 10},
	    {"name", "name", "x", 3, false, false, 60, 50, 70, 10000, 20, 10},
	    {"unknown", "sparkle", "1", 3, false, true, 60, 50, 70, 10000, 20, 10},
	};
	// The stats are set again for each row because the gives add to them. Air counts in percent of
	// its full length: 50 adds 15000 to 10000 and makes 25000, while 90 would make 37000 and stops
	// at 30000.
	for (const case_t& c : cases) {
		P()->health = 60;
		P()->stamina = 50.0f;
		P()->heartRate = 70;
		P()->airMsec = 10000;
		P()->inventory.armor = 20;
		P()->inventory.ammo[BULLETS] = 10;
		// Asked before Give, on the same stats. A true answer is no promise: for ammo_shells and
		// sparkle CanGive says true and Give still returns false.
		EXPECT_EQ(P()->CanGive(c.key, c.value), c.canGive) << c.what;
		// True does not mean that a stat changed: health with flag 1 and bullets with flag 2 both
		// return true and leave the numbers as they were.
		EXPECT_EQ(P()->Give(c.key, c.value, c.flags), c.result) << c.what;
		EXPECT_EQ(P()->health, c.health) << c.what;
		EXPECT_EQ(P()->stamina, c.stamina) << c.what;
		EXPECT_EQ(P()->heartRate, c.heartRate) << c.what;
		EXPECT_EQ(P()->airMsec, c.air) << c.what;
		EXPECT_EQ(P()->inventory.armor, c.armor) << c.what;
		EXPECT_EQ(P()->inventory.ammo[BULLETS].Get(), c.bullets) << c.what;
	}
	// One warning for the whole table: item, icon, name and ammo_shells are refused silently, and
	// CanGive adds none for sparkle. It is an ASSERT because the next line reads element 0.
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_EQ(kuBoxGame::roles.warnings[0], "Unknown stat 'sparkle' added to player's inventory");

	// at the maxima the player's own keys refuse, and CanGive says so first
	P()->health = 100;
	P()->stamina = 100.0f;
	P()->airMsec = 30000;
	P()->inventory.armor = 100;
	for (const char* key : {"health", "stamina", "air", "armor"}) {
		EXPECT_FALSE(P()->Give(key, "10", 3)) << key;
		// The expected value is true for armor alone: at 100 CanGive still accepts it, and it is
		// Give that refuses. Health, stamina and air are refused by both.
		EXPECT_EQ(P()->CanGive(key, "10"), kuStr::Icmp(key, "armor") == 0) << key << ": the inventory's CanGive";
	}
	EXPECT_EQ(P()->health, 100);
	// and the dead take nothing
	P()->health = 10;
	// Health is 10, above zero and below the maximum, so the refusals that follow come from this
	// flag and not from the number.
	P()->SetScriptBool(kuPlayer::AI_DEAD, true);
	EXPECT_FALSE(P()->CanGive("health", "10"));
	EXPECT_FALSE(P()->Give("health", "10", 3));
	EXPECT_EQ(P()->health, 10);
}

TEST_F(PlayerGiveTest, VitalstoneAmmunitionAndClipSlots) {
	// Vitalstone changes under the apply flag, where bullets did not. The maximum is 3, so 2 held
	// and 5 given make 3, and a give at the maximum returns false.
	struct case_t {
		int count;
		const char* value;
		unsigned int flags;
		bool result;
		bool canGive;
		int after;
	};
	const case_t cases[] = {
	    {0, "2", 2, true, true, 2},
	    {2, "5", 2, true, true, 3},
	    {3, "1", 2, false, false, 3},
	    {5, "1", 2, false, false, 3},  // over the maximum: set back to it, by CanGive already
	};
	for (const case_t& c : cases) {
		P()->inventory.ammo[VITALSTONE] = c.count;
		const bool can = P()->CanGive("ammo_vitalstone", c.value);
		EXPECT_EQ(can, c.canGive) << c.count;
		// Set again because CanGive may write to the count: it turns 5 into 3, and Give would
		// otherwise never meet a count over the maximum.
		P()->inventory.ammo[VITALSTONE] = c.count;
		EXPECT_EQ(P()->Give("ammo_vitalstone", c.value, c.flags), c.result) << c.count;
		EXPECT_EQ(P()->inventory.ammo[VITALSTONE].Get(), c.after) << c.count;
	}

	struct clip_t {
		const char* key;
		int slot;
		int value;
	};
	// Every slot starts at -1, so the loop at the end notices a write to a wrong slot.
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		P()->inventory.clip[i] = -1;
	}
	// The slot is the number after the prefix, with or without a leading zero. The value replaces
	// what the clip held: adding 12 to -1 would have made 11.
	EXPECT_TRUE(P()->Give("inclip_05", "12", 2));
	EXPECT_EQ(P()->inventory.clip[5].Get(), 12);
	EXPECT_TRUE(P()->Give("inclip_7", "3", 2));
	EXPECT_EQ(P()->inventory.clip[7].Get(), 3);
	EXPECT_TRUE(P()->Give("inclip_05", "4", 1));
	EXPECT_EQ(P()->inventory.clip[5].Get(), 12) << "without apply";
	// numbers outside the table name no slot
	for (const char* key : {"inclip_-1", "inclip_40", "inclip_99"}) {
		// The key is still accepted and returns true; that nothing was written shows in the check
		// of the whole table below.
		EXPECT_TRUE(P()->Give(key, "9", 2)) << key;
	}
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		EXPECT_EQ(P()->inventory.clip[i].Get(), i == 5 ? 12 : (i == 7 ? 3 : -1)) << i;
	}
	// HEALTH and ICON were matched whatever their case; this prefix is not.
	EXPECT_FALSE(P()->Give("inClip_05", "1", 2)) << "the prefix's case matters";
}

TEST_F(PlayerGiveTest, WeaponListsGiveEachNameOnceAndFillQuickSlots) {
	// Bit n of weaponMask stands for the weapon with index n, and a quick slot holds such an
	// index, or -1 when free.
	P()->inventory.weaponMask = 0;
	for (int i = 0; i < 4; i++) {
		P()->quickSlot[i] = -1;
	}
	P()->inventory.lastWeaponNotice = 0;
	EXPECT_TRUE(P()->Give("weapon", "weapon_pistol,weapon_pda", 2));
	EXPECT_EQ(P()->inventory.weaponMask, (1 << 1) | (1 << 3));
	EXPECT_EQ(P()->quickSlot[0], 1);
	EXPECT_EQ(P()->quickSlot[1], -1) << "the PDA takes no quick slot";
	EXPECT_EQ(P()->inventory.lastWeaponNotice, gameLocal.time);

	// one held, one new: still given; the held one is skipped
	SetTime(gameLocal.time + 500);
	EXPECT_TRUE(P()->Give("weapon", "weapon_pistol,weapon_shotgun", 3));
	EXPECT_EQ(P()->inventory.weaponMask, (1 << 1) | (1 << 2) | (1 << 3));
	// The shotgun takes the slot that the PDA left free.
	EXPECT_EQ(P()->quickSlot[1], 2);
	// The time is still that of the first give, 500 ms ago. The spacing holds back the notice, not
	// the weapon.
	EXPECT_EQ(P()->inventory.lastWeaponNotice, gameLocal.time - 500) << "one notice a second";
	EXPECT_EQ(P()->idealWeapon.Get(), 2) << "notify switches to it";

	// only held ones, unknown and empty names: nothing, each unknown warned once
	EXPECT_FALSE(P()->Give("weapon", "weapon_pistol,,weapon_laser,weapon_laser,", 3));
	// Compared as a whole, so neither the held pistol nor the empty names between and after the
	// commas may add a warning.
	EXPECT_EQ(kuBoxGame::roles.warnings,
	          (std::vector<std::string>{"Unknown weapon 'weapon_laser'", "Unknown weapon 'weapon_laser'"}));
	EXPECT_FALSE(P()->Give("weapon", "", 3));
	// A null value counts as an empty list.
	EXPECT_FALSE(P()->Give("weapon", nullptr, 3));
	EXPECT_EQ(P()->inventory.weaponMask, (1 << 1) | (1 << 2) | (1 << 3));

	// a world without weapons gives only the fists and the rune cube
	P()->inventory.weaponMask = 0;
	// The rule is read from the world's spawn arguments at the time of the give, so it can be
	// switched within a test.
	gameLocal.world->spawnArgs.SetBool("no_Weapons", true);
	EXPECT_FALSE(P()->Give("weapon", "weapon_pistol", 2));
	EXPECT_TRUE(P()->Give("weapon", "weapon_fists,weapon_zevuriro", 2));
	EXPECT_EQ(P()->inventory.weaponMask, (1 << 0) | (1 << 4));
	gameLocal.world->spawnArgs.SetBool("no_Weapons", false);
}

TEST_F(PlayerGiveTest, PowerUpsRunTheirTimersAndEndOnTheirTick) {
	// Valid indexes run from 0 to 7, and both neighbours are tried. Used below are 0 for berserk,
	// 2 for mega health, 3 for adrenaline, 4 for invulnerability, 6 for the environment suit and 7
	// for its time.
	EXPECT_FALSE(P()->GivePowerUp(8, 1000, 3));
	EXPECT_FALSE(P()->GivePowerUp(-1, 1000, 3));
	EXPECT_EQ(kuBoxGame::roles.warnings,
	          (std::vector<std::string>{"Player given power up 8\n which is out of range",
	                                    "Player given power up -1\n which is out of range"}));
	EXPECT_EQ(P()->inventory.powerupMask, 0);

	// mega health sets health, not its bit; adrenaline fills the stamina
	P()->health = 40;
	EXPECT_TRUE(P()->GivePowerUp(2, 1000, 2));
	EXPECT_EQ(P()->health, 200);
	EXPECT_FALSE(P()->PowerUpActive(2));
	P()->stamina = 3.0f;
	EXPECT_TRUE(P()->GivePowerUp(3, 1000, 2));
	EXPECT_EQ(P()->stamina, 100.0f);
	// Adrenaline does both: it fills the stamina at once and also runs a timer.
	EXPECT_EQ(P()->inventory.powerupEnd[3], gameLocal.time + 1000);

	// berserk from a weapon neither names itself nor switches to the fists
	P()->idealWeapon = 2;
	P()->inventory.pickupNames.Clear();
	// 7 is feedback, apply and from a weapon together. The same give with 3, further down, adds
	// the pickup name and switches to the fists.
	EXPECT_TRUE(P()->GivePowerUp(0, 500, 7));
	EXPECT_EQ(P()->idealWeapon.Get(), 2);
	EXPECT_EQ(P()->inventory.pickupNames.Num(), 0);
	EXPECT_TRUE(P()->PowerUpActive(0));
	// The argument picks what is scaled, not a power-up: 2 gives 30 although power-up 2 is not
	// running. A quantity that nothing scales comes back as 1.
	EXPECT_NEAR(P()->PowerUpModifier(0), 1.7f, 1e-6f);
	EXPECT_NEAR(P()->PowerUpModifier(2), 30.0f, 1e-6f);
	EXPECT_EQ(P()->PowerUpModifier(4), 1.0f);
	EXPECT_TRUE(P()->GivePowerUp(0, 500, 3));
	EXPECT_EQ(P()->idealWeapon.Get(), P()->weapon_fists);
	EXPECT_EQ(P()->inventory.pickupNames.Num(), 1);

	// give keys take seconds
	EXPECT_TRUE(P()->Give("invulnerability", "2", 2));
	EXPECT_EQ(P()->inventory.powerupEnd[4], gameLocal.time + 2000);
	// Unlike GivePowerUp(2), which set the health, this key sets the bit and the end time. The
	// value may have a fraction: 1.5 seconds become 1500 ms.
	EXPECT_TRUE(P()->Give("mega", "1.5", 2));
	EXPECT_TRUE(P()->inventory.powerupMask & 4);
	EXPECT_EQ(P()->inventory.powerupEnd[2], gameLocal.time + 1500);
	EXPECT_TRUE(P()->Give("enviroTime", "3", 2));
	EXPECT_EQ(P()->inventory.powerupEnd[7], gameLocal.time + 3000);
	EXPECT_TRUE(P()->Give("enviroTime", "2", 2));
	// The clock has not moved between the two gives, so 3000 and 2000 ms add up to 5000.
	EXPECT_EQ(P()->inventory.powerupEnd[7], gameLocal.time + 5000) << "added while it runs";
	EXPECT_EQ(P()->hudPowerup, 7);

	// each ends on the tick its end time comes; the rest run on
	const int start = gameLocal.time;
	// Berserk was given twice for 500 ms and still ends 500 ms from here: a second give sets its
	// end time anew, where enviroTime adds to it.
	SetTime(start + 499);
	P()->UpdatePowerUps();
	EXPECT_TRUE(P()->PowerUpActive(0));
	SetTime(start + 500);
	P()->UpdatePowerUps();
	EXPECT_FALSE(P()->PowerUpActive(0));
	EXPECT_TRUE(P()->PowerUpActive(3));
	SetTime(start + 1000);
	P()->UpdatePowerUps();
	EXPECT_FALSE(P()->PowerUpActive(3));
	EXPECT_TRUE(P()->PowerUpActive(4));
	EXPECT_TRUE(P()->PowerUpActive(7));
	// Invulnerability and the enviro time are still running here, so clearing has to reset live
	// end times as well as the mask.
	P()->ClearPowerUps();
	EXPECT_EQ(P()->inventory.powerupMask, 0);
	for (int i = 0; i < kuInventory::MAX_POWERUPS; i++) {
		EXPECT_EQ(P()->inventory.powerupEnd[i], 0) << i;
	}
}

TEST_F(PlayerGiveTest, TheEnvironmentSuitKeepsOneLightAndRemovesItAtTheEnd) {
	EXPECT_TRUE(P()->Give("envirosuit", "2", 3));
	EXPECT_TRUE(P()->PowerUpActive(6));
	EXPECT_TRUE(P()->PowerUpActive(7));
	kuEntity* first = P()->enviroSuitLight.GetEntity();
	ASSERT_NE(first, nullptr);
	// The number is kept because the pointer must not be followed once the light has been removed.
	const int firstNum = first->entityNumber;
	EXPECT_TRUE(P()->Give("envirosuit", "2", 3));
	kuEntity* second = P()->enviroSuitLight.GetEntity();
	ASSERT_NE(second, nullptr);
	// Both lights exist at this point, so the new one cannot have taken over the old one's address
	// or entity slot.
	EXPECT_NE(second, first);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[firstNum], nullptr) << "the first light is removed";

	// the light follows the view by its offset
	P()->firstPersonViewOrigin = kuVec3(1, 2, 3);
	P()->firstPersonViewAxis = mat3_identity;
	P()->UpdatePowerUps();
	// With the identity axis the offset is not turned, so it shows directly: 10 units along x from
	// the view origin.
	EXPECT_EQ(second->GetPhysics()->GetOrigin(), kuVec3(11, 2, 3));

	const int secondNum = second->entityNumber;
	SetTime(gameLocal.time + 2000);
	P()->UpdatePowerUps();
	EXPECT_FALSE(P()->PowerUpActive(6));
	// The player lets go of the light within UpdatePowerUps; the entity slot is checked after the
	// events have run.
	EXPECT_EQ(P()->enviroSuitLight.GetEntity(), nullptr);
	EXPECT_EQ(P()->hudPowerup, -1);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[secondNum], nullptr);
}

TEST_F(PlayerGiveTest, AbysstimeEndsInvulnerabilityThenBerserkThenItself) {
	EXPECT_TRUE(P()->Give("abysstime", "10", 2));
	EXPECT_TRUE(P()->Give("invulnerability", "10", 2));
	EXPECT_TRUE(P()->GivePowerUp(0, 10000, 2));
	P()->achievementManager.IncrementAbyssTimeKills();
	// The clock has not moved and each of the three has 10 seconds left, so it is this call that
	// ends them and not their timers.
	P()->StopAbysstime(true);
	EXPECT_FALSE(P()->PowerUpActive(kuPlayer::ABYSSTIME));
	EXPECT_FALSE(P()->PowerUpActive(4));
	EXPECT_FALSE(P()->PowerUpActive(0));
	EXPECT_TRUE(gameLocal.quickSlowmoReset);
	// nothing without abysstime
	EXPECT_TRUE(P()->Give("invulnerability", "10", 2));
	P()->StopAbysstime(false);
	EXPECT_TRUE(P()->PowerUpActive(4));
}

TEST_F(PlayerGiveTest, TheHealthPoolPulsesFiveAtATimeAndDropsTheRest) {
	P()->health = 50;
	P()->healthPool = 12.5f;
	// A due time of 0 lets the first pulse come with the first update.
	P()->nextHealthPulse = 0;
	const int start = gameLocal.time;
	struct step_t {
		int at;
		int health;
	};
	// A pulse comes once the time is past its due time, which is then set 333 ms on: 333 is too
	// early and 334 gives the second, 667 is too early and 668 gives the third. The pool goes from
	// 12.5 to 7.5 to 2.5; the last pulse adds 2 and the half is dropped.
	const step_t steps[] = {{0, 55}, {100, 55}, {333, 55}, {334, 60}, {667, 60}, {668, 62}, {2000, 62}};
	for (const step_t& s : steps) {
		SetTime(start + s.at);
		P()->UpdatePowerUps();
		EXPECT_EQ(P()->health, s.health) << s.at;
	}
	EXPECT_EQ(P()->healthPool, 0.0f);

	// a pool never gives past the maximum
	P()->health = 98;
	P()->GiveHealthPool(40.0f);
	// The pool is cut to what the health lacks when it is given: 100 less 98 leaves 2 of the 40.
	EXPECT_EQ(P()->healthPool, 2.0f);
	SetTime(gameLocal.time + 1);
	P()->UpdatePowerUps();
	EXPECT_EQ(P()->health, 100);
	P()->health = 0;
	P()->GiveHealthPool(40.0f);
	EXPECT_EQ(P()->healthPool, 0.0f) << "nothing for the dead";
}

// Mega health's 200 is over the maximum: its pool, topped up by the power-up modifier on a match's server,
// holds nothing then rather than the health over the maximum taken back off, and tops up the health once
// it has fallen below the maximum.
TEST_F(PlayerGiveTest, MegaHealthOverTheMaximumPoolsNothingUntilTheHealthFalls) {
	kuBoxGame::roles.multiplayer = true;
	kuBoxGame::roles.server = true;
	P()->health = 200;
	// Set by hand, because GivePowerUp(2) raises the health without setting this bit.
	P()->inventory.powerupMask |= 1 << 2;
	P()->inventory.powerupEnd[2] = gameLocal.time + 60000;
	// Called for its side effect, topping up the pool; the returned factor is not used. At 200
	// health the lack is 100 - 200 = -100, which has to become 0.
	P()->PowerUpModifier(0);
	EXPECT_EQ(P()->healthPool, 0.0f);
	SetTime(gameLocal.time + 1);
	P()->UpdatePowerUps();
	EXPECT_EQ(P()->health, 200) << "mega health keeps its 200";
	P()->health = 70;
	P()->PowerUpModifier(0);
	EXPECT_EQ(P()->healthPool, 30.0f) << "what the maximum lacks";
}

TEST_F(PlayerGiveTest, InventoryItemsAreFoundCountedAndRemoved) {
	kuDict cell;
	cell.Set("inv_name", "Pwr Cell Localised");
	cell.Set("inv_powercell", "1");
	kuDict key;
	key.Set("inv_name", "Red Key");
	kuDict nameless;
	// The order of the gives fixes the indexes used below: the key 0, the nameless item 1, the
	// cell 2.
	EXPECT_TRUE(P()->GiveInventoryItem(&key, 3));
	EXPECT_TRUE(P()->GiveInventoryItem(&nameless, 2));
	EXPECT_TRUE(P()->GiveInventoryItem(&cell, 2));
	EXPECT_TRUE(P()->GiveInventoryItem(&key, 1));  // feedback only: not carried twice
	EXPECT_EQ(P()->GetNumInventoryItems(), 3);
	EXPECT_EQ(P()->inventory.pickupNames.Num(), 2) << "every feedback give names it";
	EXPECT_NE(P()->FindInventoryItem("red key"), nullptr);
	EXPECT_EQ(P()->FindInventoryItem(""), nullptr) << "a nameless item is never found by name";
	// With three items, 3 is one past the last. Indexes outside the list give null, as unknown
	// names do.
	EXPECT_EQ(P()->FindInventoryItem(3), nullptr);
	EXPECT_EQ(P()->FindInventoryItem(-1), nullptr);
	ASSERT_NE(P()->FindInventoryItem(1), nullptr);
	EXPECT_STREQ(P()->FindInventoryItem(2)->GetString("inv_name"), "Pwr Cell Localised");
	// Names match whatever their case. The nameless item then moves from 1 to 0.
	P()->RemoveInventoryItem("RED KEY");
	EXPECT_EQ(P()->GetNumInventoryItems(), 2);
	EXPECT_EQ(P()->FindInventoryItem(0)->GetString("inv_name")[0], '\0') << "the order of the rest is kept";

	// the spectators of a match take nothing
	kuBoxGame::roles.multiplayer = true;
	P()->spectating = true;
	EXPECT_FALSE(P()->GiveInventoryItem(&key, 3));
	P()->spectating = false;
	kuBoxGame::roles.multiplayer = false;
}

TEST_F(PlayerGiveTest, TheConsolesGodAndGiveWorkOnThePlayer) {
	cmdSystem->ExecuteCommandText("god");
	EXPECT_TRUE(P()->godmode);
	// The same hit is repeated with god mode off, which proves that it would have hurt here.
	P()->Damage(enemy, enemy, vec3_origin, "damage_twenty", 1.0f, 0);
	EXPECT_EQ(P()->health, 100);
	cmdSystem->ExecuteCommandText("god");
	EXPECT_FALSE(P()->godmode);
	P()->Damage(enemy, enemy, vec3_origin, "damage_twenty", 1.0f, 0);
	EXPECT_LT(P()->health, 100);

	// an item spawned for the player gives itself: its weapon, ammunition and health
	P()->inventory.weaponMask = 0;
	// Emptied so that the 8 found below can come from the shotgun item alone.
	P()->inventory.ammo[BULLETS] = 0;
	const int health = P()->health;
	cmdSystem->ExecuteCommandText("give weapon_shotgun");
	cmdSystem->ExecuteCommandText("give item_medkit");
	// each item posts its touch of the owner; run those now
	int items = 0;
	for (kuEntity* ent : gameLocal.entities) {
		if (ent != nullptr && ent->IsType(kuItem::Type) && kuEvent::IsPosted(ent, &EV_Touch)) {
			// Cancelled before it is run by hand, so that the same touch cannot be delivered a
			// second time from the queue.
			kuEvent::CancelEvents(ent, &EV_Touch);
			ent->ProcessEvent(&EV_Touch, P(), static_cast<const trace_s*>(nullptr));
			items++;
		}
	}
	// Proves that both commands spawned an item; without it a failed spawn would show up only as
	// wrong numbers below.
	EXPECT_EQ(items, 2);
	EXPECT_EQ(P()->inventory.weaponMask, 1 << 2);
	EXPECT_EQ(P()->inventory.ammo[BULLETS].Get(), 8);
	// The medkit gives 25 up to the maximum: from 80 health the sum of 105 becomes 100.
	EXPECT_EQ(P()->health, std::min(health + 25, 100));
	cmdSystem->ExecuteCommandText("give invulnerability 5000");
	EXPECT_TRUE(P()->PowerUpActive(4));
	// At the console the number is in milliseconds, where the give key of the same name took
	// seconds.
	EXPECT_EQ(P()->inventory.powerupEnd[4], gameLocal.time + 5000);
	P()->stamina = 10.0f;
	cmdSystem->ExecuteCommandText("give stamina 15");
	EXPECT_EQ(P()->stamina, 25.0f);
}

}  // namespace
