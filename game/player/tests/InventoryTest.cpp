// The player's inventory: ammunition counts and their uses, clips, recharge,
// armour drain, pickup names, dropping weapons, power-ups, and the ammunition
// part of the player's snapshot with the client's own predictions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/BitMsg.h"
#include "kulib/LangDict.h"

namespace {

using namespace kuBoxGame;

// Several entries are odd on purpose of the checks: ammo_bad is one past the last index of 15,
// AMMO_SHELLS differs in case from its type, weapon_fists names no ammunition, and ammo_cells has
// a type but no pickup name.
const char* const inventoryDefs = R"(
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" "ammo_shells" "2" "ammo_cells" "5" "ammo_bad" "16" }
entityDef ammo_names { "ammo_bullets" "Bullets" "AMMO_SHELLS" "Shells" }
entityDef weapon_pistol { "ammoType" "ammo_bullets" "ammoRequired" "2" }
entityDef weapon_shotgun { "ammoType" "AMMO_SHELLS" "ammoRequired" "1" "minclipsize" "3" }
entityDef weapon_fists { }
entityDef weapon_plasma { "ammoType" "ammo_cells" "ammoRequired" "1" "minclipsize" "1" }
)";

class InventoryEnvironment : public kuBoxGame::Environment {
public:
	void SetUp() override {
		// The definitions have to be on disk before the base class sets up the game.
		WriteFile("def/inventory.def", inventoryDefs);
		kuBoxGame::Environment::SetUp();
	}
};
const testing::Environment* const inventoryEnvironment = testing::AddGlobalTestEnvironment(new InventoryEnvironment);

class InventoryTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox();
		player = Player();
		inv = &player->inventory;
		inv->Clear();
		player->spawnArgs.Set("def_weapon0", "weapon_fists");
		player->spawnArgs.Set("def_weapon1", "weapon_pistol");
		player->spawnArgs.Set("def_weapon2", "weapon_shotgun");
		player->spawnArgs.Set("def_weapon3", "weapon_plasma");
		// Slot 4 names a weapon with no entityDef, for the cases where a slot exists but its
		// definition does not.
		player->spawnArgs.Set("def_weapon4", "weapon_missing");
		// these weapons are ammunition tables without a script: the tick has none to raise
		player->idealWeapon = -1;
		// Drops the warnings gathered while loading, so that the tests can count their own from
		// zero.
		roles.Clear();
	}
	void TearDown() override {
		// The console variable outlives the test's game, so it is put back for the tests that
		// follow.
		g_infiniteAmmo.SetBool(false);
		GameTest::TearDown();
	}
	kuPlayer* player = nullptr;
	kuInventory* inv = nullptr;
};

TEST_F(InventoryTest, ClearEmptiesCountsButKeepsSecurityItemsAndRecharge) {
	inv->ammo[1] = 30;
	inv->clip[4] = 7;
	inv->armor = 20;
	inv->weaponMask = 5;
	inv->pickupNoticeCount = 9;
	inv->items.Append(new kuDict());
	inv->pickupNames.Append("x");
	inv->securityItems.Append("keycard");
	inv->ammoRecharge[2].interval = 500;
	inv->GivePowerUp(player, 3, 1000);
	inv->Clear();
	for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
		EXPECT_EQ(inv->ammo[i], 0) << i;
	}
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		// -1 rather than 0, because 0 means an empty clip to HasEmptyClipCannotRefill().
		EXPECT_EQ(inv->clip[i], -1) << i;
	}
	EXPECT_EQ(inv->armor, 0);
	EXPECT_EQ(inv->weaponMask, 0);
	EXPECT_EQ(inv->powerupMask, 0);
	EXPECT_EQ(inv->powerupEnd[3], 0);
	EXPECT_EQ(inv->pickupNoticeCount, 1);
	EXPECT_EQ(inv->items.Num(), 0);
	EXPECT_EQ(inv->pickupNames.Num(), 0);
	EXPECT_EQ(inv->securityItems.Num(), 1);
	EXPECT_EQ(inv->ammoRecharge[2].interval, 500);
}

TEST_F(InventoryTest, PowerUpsSetTheirBitAndEndTime) {
	gameLocal.time = 1000;
	inv->GivePowerUp(player, 2, 500);
	// 1000 + INT_MAX would overflow, so the end time stops at INT_MAX.
	inv->GivePowerUp(player, 7, INT_MAX);  // the end time stays in range
	// Slots run from 0 to 7. An index of 8 must leave the mask as it was.
	inv->GivePowerUp(player, 8, 500);      // not a power-up of the inventory
	EXPECT_EQ(inv->powerupMask, (1 << 2) | (1 << 7));
	EXPECT_EQ(inv->powerupEnd[2], 1500);
	EXPECT_EQ(inv->powerupEnd[7], INT_MAX);
	inv->ClearPowerUps();
	EXPECT_EQ(inv->powerupMask, 0);
	EXPECT_EQ(inv->powerupEnd[2], 0);
}

TEST_F(InventoryTest, HasAmmoByTypeAndByWeapon) {
	struct case_t {
		int type;
		int amount;
		int count;
		int uses;
	};
	// The answer is the count divided by the amount, cut towards zero: 7 / 2 is 3, 1 / 2 is 0 and
	// 7 / -2 is -3. A result of -1 stands for unlimited, given for type 0, for an amount of 0 and
	// for a negative count.
	const case_t byType[] = {
	    {0, 5, 10, -1},  // no ammunition
	    {3, 0, 10, -1},  // nothing used per shot
	    {1, 2, 7, 3},   {1, 2, -1, -1}, {1, 2, 1, 0}, {1, -2, 7, -3}, {1, INT_MIN, INT_MAX, 0},
	};
	for (const case_t& c : byType) {
		inv->ammo[c.type] = c.count;
		EXPECT_EQ(inv->HasAmmo(c.type, c.amount), c.uses) << c.type << " " << c.amount << " " << c.count;
	}
	// 16 and -1 lie just outside the table on either side and count as no uses.
	EXPECT_EQ(inv->HasAmmo(16, 1), 0);
	EXPECT_EQ(inv->HasAmmo(-1, 1), 0);

	inv->ammo[1] = 7;
	inv->clip[1] = 4;
	inv->ammo[5] = -1;
	inv->clip[3] = 2;
	struct weapon_t {
		const char* weapon;
		bool includeClip;
		bool owner;
		int uses;
	};
	// The pistol has 7 rounds at 2 a shot, so 3 uses, and its clip of 4 makes 7. The clip is found
	// through the owner's def_weapon keys, so without an owner it is left out. For plasma the
	// unlimited -1 plus a clip of 2 gives 1.
	const weapon_t byWeapon[] = {
	    {"weapon_pistol", false, true, 3},  {"weapon_pistol", true, true, 7},
	    {"weapon_pistol", true, false, 3},   // no owner, no slot
	    {"weapon_fists", true, true, -1},    // no ammunition: unlimited, its clip of -1 not added
	    {"weapon_plasma", true, true, 1},    // the clip is added to unlimited too
	    {"weapon_nothing", true, true, -1},  // no definition
	    {"WEAPON_PISTOL", true, true, 3},    // the slot's name matches exactly
	};
	for (const weapon_t& c : byWeapon) {
		EXPECT_EQ(inv->HasAmmo(c.weapon, c.includeClip, c.owner ? player : nullptr), c.uses) << c.weapon;
	}
	// A value no definition holds, to tell an output that was written from one left alone. An
	// unknown weapon leaves it alone.
	int required = -5;
	EXPECT_EQ(kuInventory::AmmoIndexForWeaponClass("weapon_pistol", &required), 1);
	EXPECT_EQ(required, 2);
	required = -5;
	EXPECT_EQ(kuInventory::AmmoIndexForWeaponClass("weapon_nothing", &required), 0);
	EXPECT_EQ(required, -5);
	EXPECT_EQ(kuInventory::AmmoIndexForWeaponClass("weapon_fists", nullptr), 0);
	// Searches the owner's slots for a weapon that uses this ammunition, without regard to case,
	// and answers the slot number, or -1 when none does.
	EXPECT_EQ(kuInventory::WeaponIndexForAmmoClass(player->spawnArgs, "AMMO_BULLETS"), 1);
	EXPECT_EQ(kuInventory::WeaponIndexForAmmoClass(player->spawnArgs, "ammo_rockets"), -1);
}

TEST_F(InventoryTest, AmmoNamesAndTheirPickupNames) {
	EXPECT_EQ(kuInventory::AmmoIndexForAmmoClass("ammo_shells"), 2);
	EXPECT_EQ(kuInventory::AmmoIndexForAmmoClass(""), 0);
	// An empty name is an ordinary way to say no ammunition and stays quiet. The two names after
	// it also answer 0, but with a warning each.
	EXPECT_TRUE(roles.warnings.empty());
	EXPECT_EQ(kuInventory::AmmoIndexForAmmoClass("ammo_bad"), 0);
	EXPECT_EQ(kuInventory::AmmoIndexForAmmoClass("ammo_unknown"), 0);
	ASSERT_EQ(roles.warnings.size(), 2u);
	EXPECT_NE(roles.warnings[0].find("Ammo type 'ammo_bad' value out of range.  Maximum ammo types is 16."),
	          std::string::npos);
	EXPECT_STREQ(kuInventory::AmmoPickupNameForIndex(1), "Bullets");
	EXPECT_STREQ(kuInventory::AmmoPickupNameForIndex(2), "Shells");  // the name matches without case
	// Index 5 has a type without a name, index 9 has no type at all. Both answer an empty string,
	// not a null pointer.
	EXPECT_STREQ(kuInventory::AmmoPickupNameForIndex(5), "");
	EXPECT_STREQ(kuInventory::AmmoPickupNameForIndex(9), "");
	player->spawnArgs.Set("max_ammo_shells", "40");
	EXPECT_EQ(inv->MaxAmmoForAmmoClass(player, "ammo_shells"), 40);
	// 0 means that no maximum is set. RechargeAmmo() treats such a type as having no limit.
	EXPECT_EQ(inv->MaxAmmoForAmmoClass(player, "ammo_cells"), 0);
}

TEST_F(InventoryTest, UseAmmoTakesOneUseUnlessUnlimited) {
	struct case_t {
		bool infinite;
		int type;
		int amount;
		int count;
		bool used;
		int after;
	};
	// A use succeeds when the count is negative or at least the amount. With infinite ammunition
	// it succeeds even with 1 round for a shot of 2, and the count does not move. Type 0 is still
	// subtracted from, so 1 - 3 leaves -2.
	const case_t cases[] = {
	    {false, 1, 2, 1, false, 1},
	    {false, 1, 2, 5, true, 3},
	    {false, 1, 2, -1, true, -1},
	    {false, 0, 3, 1, true, -2},  // no ammunition type: taken whenever the count is not negative
	    {false, 1, 0, 4, true, 4},
	    {false, 1, -3, INT_MAX, true, INT_MAX},  // a negative amount gives, up to the limit of a count
	    {true, 1, 2, 1, true, 1},
	    {true, 1, 2, 5, true, 5},
	};
	for (const case_t& c : cases) {
		g_infiniteAmmo.SetBool(c.infinite);
		inv->ammo[c.type] = c.count;
		EXPECT_EQ(inv->UseAmmo(c.type, c.amount), c.used) << c.type << " " << c.amount << " " << c.count;
		EXPECT_EQ(inv->ammo[c.type], c.after) << c.type << " " << c.amount << " " << c.count;
	}
	// An index outside the table is a refusal, not an access.
	EXPECT_FALSE(inv->UseAmmo(16, 1));
}

TEST_F(InventoryTest, EmptyClipThatCannotRefill) {
	struct case_t {
		const char* weapon;
		int clip;
		int count;
		bool cannot;
	};
	// The answer is true only for an empty clip with fewer rounds left than minclipsize. The count
	// is compared as it stands, so -1 is less than 3. Without a minimum nothing can be too little.
	const case_t cases[] = {
	    {"weapon_shotgun", 0, 2, true},  // two shells do not fill the minimum of three
	    {"weapon_shotgun", 0, 3, false}, {"weapon_shotgun", 1, 0, false},  // the clip is not empty
	    {"weapon_shotgun", 0, -1, true},  // unlimited counts as too little for a minimum
	    {"weapon_pistol", 0, 0, false},   // no minimum
	    {"weapon_unheld", 0, 0, false},   // in no slot
	};
	for (const case_t& c : cases) {
		// Both weapons get the same numbers, so a row needs no slot of its own.
		inv->clip[2] = c.clip;
		inv->clip[1] = c.clip;
		inv->ammo[2] = c.count;
		inv->ammo[1] = c.count;
		EXPECT_EQ(inv->HasEmptyClipCannotRefill(c.weapon, player), c.cannot) << c.weapon << " " << c.count;
	}
	// Slot 4 is found by name but its weapon has no definition. This ends in an error, whose text
	// Error() hands back for the comparison.
	inv->clip[4] = 0;
	EXPECT_EQ(Error([&] { inv->HasEmptyClipCannotRefill("weapon_missing", player); }),
	          "Unknown weapon in decl 'weapon_missing'");
}

TEST_F(InventoryTest, RechargeAddsWholeUnitsAndCarriesTheRest) {
	// The value is the seconds for one unit and is stored in milliseconds, so 0.5 becomes 500. An
	// interval of 0 means the type does not recharge.
	player->spawnArgs.Set("ammorecharge_ammo_bullets", "0.5");
	player->spawnArgs.Set("ammorecharge_ammo_shells", "1");
	player->spawnArgs.Set("max_ammo_shells", "4");
	player->spawnArgs.Set("ammorecharge_ammo_cells", "1e30");  // too long to come within a game
	// 128 characters after the prefix, one more than a stored ammunition name may have.
	player->spawnArgs.Set(("ammorecharge_" + std::string(128, 'a')).c_str(), "1");
	inv->InitRechargeAmmo(player);
	ASSERT_EQ(roles.warnings.size(), 1u);  // the overlong name, refused
	EXPECT_NE(roles.warnings[0].find("longer than 127 characters"), std::string::npos);
	EXPECT_EQ(inv->ammoRecharge[1].interval, 500);
	EXPECT_STREQ(inv->ammoRecharge[1].ammoName, "ammo_bullets");
	EXPECT_EQ(inv->ammoRecharge[2].interval, 1000);
	EXPECT_EQ(inv->ammoRecharge[5].interval, INT_MAX);
	EXPECT_EQ(inv->ammoRecharge[0].interval, 0);

	inv->ammo[2] = 6;  // above the maximum already
	gameLocal.time = 1000;
	inv->RechargeAmmo(player);  // starts the clocks
	EXPECT_EQ(inv->ammo[1], 0);
	EXPECT_EQ(inv->ammoRecharge[1].lastTime, 1000);
	EXPECT_EQ(inv->ammo[2], 6);
	// 1700 ms have passed. At 500 ms a unit that is 3 bullets with 200 ms left over, and the clock
	// is set to 2500 rather than 2700 so that the rest counts towards the next one. One shell
	// would also be due, but the maximum of 4 wins over 6 + 1.
	gameLocal.time = 2700;
	inv->RechargeAmmo(player);
	EXPECT_EQ(inv->ammo[1], 3);
	EXPECT_EQ(inv->ammoRecharge[1].lastTime, 2500);
	EXPECT_EQ(inv->ammo[2], 4);  // brought down to the maximum
	EXPECT_EQ(inv->ammo[5], 0);

	// without a maximum the count grows without limit, but stays a count
	inv->ammo[1] = INT_MAX - 1;
	// More than four million units are due by now, on a count that has room for one.
	gameLocal.time = INT_MAX;
	inv->RechargeAmmo(player);
	EXPECT_EQ(inv->ammo[1], INT_MAX);
	EXPECT_LE(inv->ammoRecharge[1].lastTime, INT_MAX);
}

TEST_F(InventoryTest, EachTickOfThePlayerRechargesAndDrains) {
	// One bullet per 100 ms makes at most 10 in the second that follows. The first tick may do no
	// more than start the clock, so 9 is accepted too.
	player->spawnArgs.Set("ammorecharge_ammo_bullets", "0.1");
	inv->InitRechargeAmmo(player);
	inv->armor = 90;
	inv->depleteArmor = 10;
	inv->depleteAmount = 5;
	inv->depleteRate = 0.05f;
	Tick(60);  // a second of ticks
	EXPECT_GE(inv->ammo[1], 9);
	EXPECT_LE(inv->ammo[1], 10);
	EXPECT_LT(inv->armor, 90);
	EXPECT_GE(inv->armor, 10);
}

TEST_F(InventoryTest, ArmorDrainsInStepsToItsFloor) {
	inv->depleteArmor = 50;
	inv->armor = 80;
	inv->depleteAmount = 20;
	inv->depleteRate = 2.0f;
	struct step_t {
		int time;
		int armor;
		int next;
	};
	// The rate of 2.0 is in seconds, so the first call at 1000 plans the step for 3000. A step
	// needs a time strictly later than planned, takes 20 and plans the next from the current time:
	// 3001 gives 5001. At 5002 the result would be 40 and is held at the floor of 50. At the floor
	// neither the armour nor the schedule moves.
	const step_t steps[] = {
	    {1000, 80, 3000},                                      // schedules the first step
	    {3000, 80, 3000},                                      // not yet past it
	    {3001, 60, 5001}, {5002, 50, 7002}, {9000, 50, 7002},  // at the floor: drain stops
	};
	for (const step_t& s : steps) {
		gameLocal.time = s.time;
		inv->UpdateArmor();
		EXPECT_EQ(inv->armor, s.armor) << s.time;
		EXPECT_EQ(inv->nextDepleteTime, s.next) << s.time;
	}
	// a map's rate of any size keeps the schedule a time
	inv->armor = 100;
	// 0 means nothing is scheduled, so the next call plans a step instead of taking one.
	inv->nextDepleteTime = 0;
	inv->depleteRate = 1e30f;
	inv->UpdateArmor();
	EXPECT_EQ(inv->nextDepleteTime, INT_MAX);
	// Without a floor to drain to there is no drain, and no step is scheduled although armour is
	// left.
	inv->depleteArmor = 0;
	inv->nextDepleteTime = 0;
	inv->UpdateArmor();
	EXPECT_EQ(inv->nextDepleteTime, 0);
}

TEST_F(InventoryTest, PickupNamesSkipARepeatOfTheLastOne) {
	kuLocalization::languageDict.AddKeyVal("#str_pickup_test", "A Pickup");
	// Only the last stored name is compared, and without case. SHELLS right after Shells is
	// dropped, while Shells after Bullets is queued again.
	inv->AddPickupName("Shells", player);
	inv->AddPickupName("SHELLS", player);
	inv->AddPickupName("Bullets", player);
	inv->AddPickupName("Shells", player);
	inv->AddPickupName("#str_pickup_test", player);
	inv->AddPickupName("#str_pickup_test", player);  // compared in its key form with the stored text: queued again
	// This one matches the stored translation apart from case, so it is skipped. Seven calls leave
	// five names.
	inv->AddPickupName("A PICKUP", player);
	std::vector<std::string> names;
	for (int i = 0; i < inv->pickupNames.Num(); i++) {
		names.push_back(inv->pickupNames[i].c_str());
	}
	EXPECT_EQ(names, (std::vector<std::string>{"Shells", "Bullets", "Shells", "A Pickup", "A Pickup"}));
}

TEST_F(InventoryTest, DropClearsTheWeaponAndEmptiesItsAmmunition) {
	struct case_t {
		const char* name;
		int slot;
		int bitCleared;
		int ammoEmptied;  // 0 none
	};
	// A slot of -1 means the slot is looked up by the weapon's name. A null name means the slot's
	// own def_weapon key gives the weapon.
	const case_t cases[] = {
	    {"WEAPON_PISTOL", -1, 1, 1},  // found without case
	    {nullptr, 2, 2, 2},           // the slot's own definition
	    {nullptr, 0, 0, 0},           // no ammunition type: only the bit
	    {"weapon_missing", -1, 4, 0},
	};
	for (const case_t& c : cases) {
		// Five bits, one for each slot set up by the fixture.
		inv->weaponMask = 0x1f;
		inv->ammo[1] = 9;
		inv->ammo[2] = 9;
		inv->clip[c.bitCleared] = 3;
		inv->Drop(player->spawnArgs, c.name, c.slot);
		EXPECT_EQ(inv->weaponMask, 0x1f & ~(1 << c.bitCleared)) << c.bitCleared;
		// The clip is reset together with the ammunition, so a weapon without an ammunition type
		// keeps the 3 in its clip.
		EXPECT_EQ(inv->clip[c.bitCleared], c.ammoEmptied != 0 ? -1 : 3) << c.bitCleared;
		EXPECT_EQ(inv->ammo[1], c.ammoEmptied == 1 ? 0 : 9) << c.bitCleared;
		EXPECT_EQ(inv->ammo[2], c.ammoEmptied == 2 ? 0 : 9) << c.bitCleared;
	}
	EXPECT_EQ(Error([&] { inv->Drop(player->spawnArgs, "weapon_rifle", -1); }), "Unknown weapon 'weapon_rifle'");
	// The mask has bits for slots 0 to 31. Shifting an int by 32 is undefined, so slot 32 has to
	// be refused before any bit is made, and the full mask stays full.
	inv->weaponMask = -1;
	inv->Drop(player->spawnArgs, nullptr, 32);  // no such slot
	EXPECT_EQ(inv->weaponMask, -1);
}

// Writes the inventory's ammunition fields and answers the message's bytes.
std::vector<uint8_t> Snapshot(const kuInventory& inv) {
	std::vector<uint8_t> buffer(256);
	kuBitMsg msg;
	msg.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	inv.WriteAmmoToSnapshot(msg);
	// Cut down to the bytes written, so that readers see the true end of the message.
	buffer.resize(msg.GetSize());
	return buffer;
}

TEST_F(InventoryTest, SnapshotCarriesUnlimitedAndClampsWhatDoesNotFit) {
	struct case_t {
		int ammo;
		int ammoRead;
		int clip;
		int clipRead;
	};
	// A count takes 12 bits and 4095 is the mark for unlimited, so 4094 is the largest real count
	// and 4095 rounds must come out as 4094. Any negative count is sent as unlimited. A clip takes
	// 7 signed bits, from -64 to 63.
	const case_t cases[] = {
	    {0, 0, 0, 0},         {4094, 4094, 63, 63},          {-1, -1, -64, -64},
	    {4095, 4094, 64, 63}, {INT_MAX, 4094, INT_MIN, -64}, {-50, -1, -1, -1},
	};
	kuInventory sent;
	for (int i = 0; i < 6; i++) {
		// Shifted by one, so that entry 0 keeps its default and shows, when checked below, that no
		// field slipped into its neighbour.
		sent.ammo[i + 1] = cases[i].ammo;
		sent.clip[i + 1] = cases[i].clip;
	}
	std::vector<uint8_t> bytes = Snapshot(sent);
	// 192 bits of counts and 224 of clips make 52 bytes, with no padding.
	EXPECT_EQ(bytes.size(), static_cast<size_t>((16 * 12 + 32 * 7) / 8));
	kuBitMsg msg;
	msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
	inv->ReadAmmoFromSnapshot(msg, 3);  // another player's: taken as received
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(inv->ammo[i + 1], cases[i].ammoRead) << cases[i].ammo;
		EXPECT_EQ(inv->clip[i + 1], cases[i].clipRead) << cases[i].clip;
	}
	EXPECT_EQ(inv->ammo[0], 0);
	EXPECT_EQ(inv->clip[0], -1);
	EXPECT_FALSE(msg.IsReadOverflowed());
}

TEST_F(InventoryTest, HandMadeSnapshotFieldsReadAsUnlimitedAndSignedClips) {
	std::vector<uint8_t> buffer(64);
	kuBitMsg out;
	out.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	for (int i = 0; i < 16; i++) {
		out.WriteBits(i == 2 ? 4095 : (i == 3 ? 4094 : i), 12);
	}
	for (int i = 0; i < 32; i++) {
		// In 7 bits the top bit is the sign: 0x40 is -64 and 0x3f is 63.
		out.WriteBits(i == 5 ? 0x40 : (i == 6 ? 0x3f : 0), 7);  // raw bits: -64 and 63
	}
	kuBitMsg msg;
	msg.InitRead(buffer.data(), out.GetSize());
	inv->ReadAmmoFromSnapshot(msg, 3);
	EXPECT_EQ(inv->ammo[1], 1);
	EXPECT_EQ(inv->ammo[2], -1);
	EXPECT_EQ(inv->ammo[3], 4094);
	EXPECT_EQ(inv->clip[5], -64);
	EXPECT_EQ(inv->clip[6], 63);

	// a message cut short reads what it holds and never more
	kuBitMsg cut;
	// 10 bytes hold 80 bits, enough for six counts of 12. The seventh runs past the end. Count 2
	// lies in bits 24 to 35 and is still read whole.
	cut.InitRead(buffer.data(), 10);
	inv->ReadAmmoFromSnapshot(cut, 3);
	EXPECT_TRUE(cut.IsReadOverflowed());
	EXPECT_EQ(inv->ammo[2], -1);
}

TEST_F(InventoryTest, TheLocalClientKeepsPredictionsTheServerHasNotRun) {
	// a change stamps the client time of the local player's current command
	player->usercmd.clientGameMs = 500;
	// Assigning to a count or clip records the client time of the command being run, and += does
	// the same. The snapshot reader later compares this stamp with how far the server has got.
	inv->clip[1] = 4;
	inv->ammo[1] = 10;
	EXPECT_EQ(inv->clip[1].GetChangeTime(), 500);
	player->usercmd.clientGameMs = 700;
	inv->clip[1] += 1;
	EXPECT_EQ(inv->clip[1], 5);
	EXPECT_EQ(inv->clip[1].GetChangeTime(), 700);

	kuInventory server;
	server.ammo[1] = 8;
	server.clip[1] = 2;
	server.clip[2] = 6;
	const std::vector<uint8_t> bytes = Snapshot(server);
	struct case_t {
		int owner;
		int serverRan;
		int clip1;
		int ammo1;
	};
	// A local change is kept while its stamp is later than the last command the server ran.
	// Ammunition is stamped 500 and the clip 700: at 600 the count becomes the server's 8 while
	// the clip stays 5. At exactly 700 the change counts as run, and both take the server's
	// values.
	const case_t cases[] = {
	    {0, 600, 5, 8},   // the server has run the ammunition change, not the clip's
	    {0, 700, 2, 8},   // both run: the server's values
	    {0, 499, 5, 10},  // neither
	    {1, 0, 2, 8},     // another player's inventory: always the server's
	    {8, 0, 2, 8},     // no client of ours
	};
	for (const case_t& c : cases) {
		// Reading a snapshot overwrites the values, so every pass makes both changes anew. The
		// time has to be set before each assignment, since the stamp is taken at that moment.
		player->usercmd.clientGameMs = 500;
		inv->ammo[1] = 10;
		player->usercmd.clientGameMs = 700;
		inv->clip[1] = 5;
		gameLocal.usercmdClientTime[0] = c.serverRan;
		kuBitMsg msg;
		msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
		inv->ReadAmmoFromSnapshot(msg, c.owner);
		EXPECT_EQ(inv->clip[1], c.clip1) << c.owner << " " << c.serverRan;
		EXPECT_EQ(inv->ammo[1], c.ammo1) << c.owner << " " << c.serverRan;
		EXPECT_EQ(inv->clip[2], 6) << c.owner << " " << c.serverRan;  // never changed here
		EXPECT_EQ(inv->clip[1].GetChangeTime(), 700);                 // a snapshot leaves the stamp
	}
	gameLocal.usercmdClientTime[0] = 600;
	inv->SetRemoteClientAmmo(0);
	EXPECT_EQ(inv->ammo[1], 999);
	EXPECT_EQ(inv->ammo[3], 999);
}

// The output of the independent network tool (tools/gamenet.py) for its arguments, each in single quotes.
std::string Tool(const std::vector<std::string>& args) {
	// The system's interpreter is preferred, and otherwise the one on the path is used. The
	// script's path is relative, so the tests must run from the directory that holds tools.
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	std::string command = python + " tools/gamenet.py";
	for (const std::string& a : args) {
		// An argument must not contain a single quote itself, as that would end the quoting in the
		// shell. The callers pass words, hex digits and JSON with double quotes.
		command += " '" + a + "'";
	}
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	EXPECT_NE(p, nullptr);
	char chunk[4096];
	for (size_t n; p != nullptr && (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	// pclose waits for the tool and answers its exit status. A failed tool thus fails the test,
	// with its output in the message, instead of only giving text that does not match.
	EXPECT_EQ(p != nullptr ? pclose(p) : -1, 0) << command << "\n" << out;
	return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
	std::string out;
	// Two digits and the terminating zero.
	char two[3];
	for (uint8_t b : bytes) {
		snprintf(two, sizeof(two), "%02x", b);
		out += two;
	}
	return out;
}

// Writes a list with a comma and a space between values, the form in which the tool prints it,
// because the test searches the output for the exact text.
std::string List(const std::vector<int>& values) {
	std::string out = "[";
	for (size_t i = 0; i < values.size(); i++) {
		out += (i > 0 ? ", " : "") + std::to_string(values[i]);
	}
	return out + "]";
}

TEST_F(InventoryTest, TheNetworkToolReadsOurFieldsAndWritesOnesWeRead) {
	kuInventory sent;
	const int counts[kuInventory::MAX_AMMO] = {0, -1, 5000, 4094, 7, -30, 1, 2, 3, 4, 5, 6, 7, 8, 9, INT_MAX};
	std::vector<int> ammoRead;
	std::vector<int> clipRead;
	for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
		sent.ammo[i] = counts[i];
		ammoRead.push_back(counts[i] < 0 ? -1 : std::min(counts[i], 4094));
	}
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		// Steps of 9 pass both limits: -72 is held at -64, -63 and 63 go through unchanged, and 72
		// is held at 63.
		const int clip = (i - 16) * 9;  // -144 .. 135
		sent.clip[i] = clip;
		clipRead.push_back(std::clamp(clip, -64, 63));
	}
	const std::string decoded = Tool({"ammo", Hex(Snapshot(sent))});
	EXPECT_NE(decoded.find("\"ammo\": " + List(ammoRead)), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"clips\": " + List(clipRead)), std::string::npos) << decoded;
	// The tool has used up the whole message, so both sides agree on its length as well as on the
	// values.
	EXPECT_NE(decoded.find("\"bits_left\": 0"), std::string::npos) << decoded;

	// written by the tool from counts out of range, read by the game as the tool's own reader says
	std::vector<int> clips(kuInventory::MAX_WEAPONS, -1);
	clips[0] = 200;
	clips[31] = -200;
	const std::string hex =
	    Tool({"encodeammo",
	          "{\"ammo\": [0, -5, 99999, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4095], \"clips\": " + List(clips) + "}"});
	std::vector<uint8_t> bytes;
	// Reads two digits at a time and stops at the line end the tool prints. The i + 1 check keeps
	// a lone last digit from being taken as a byte.
	for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) {
		bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	}
	kuBitMsg msg;
	msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
	inv->ReadAmmoFromSnapshot(msg, 3);
	// 4095 handed to the tool is a plain count too large for the field, so it arrives as 4094 and
	// not as unlimited. Only the -5 does that.
	const int expected[kuInventory::MAX_AMMO] = {0, -1, 4094, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4094};
	for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
		EXPECT_EQ(inv->ammo[i], expected[i]) << i;
	}
	EXPECT_EQ(inv->clip[0], 63);
	EXPECT_EQ(inv->clip[31], -64);
	EXPECT_EQ(inv->clip[5], -1);
	EXPECT_FALSE(msg.IsReadOverflowed());
}

}  // namespace
