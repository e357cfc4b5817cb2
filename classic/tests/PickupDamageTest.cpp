// Pick-ups, damage and deaths on a room of our own: what each item gives and when it stays, armour by type,
// god mode and invulnerability, the push, kills, frags, drops and the gibbed death.

#include <gtest/gtest.h>

#include <string>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_pspr.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/LevelSetup.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "sys/Session.h"

namespace {

// One map unit in fixed point. Positions, heights and steps are written in whole units and
// multiplied by this.
const fixed16_t U = FRACUNIT;

// Loads a two-room map with player 0 in it, so a test can call the pick-up or damage function
// directly instead of walking the player into things. Gtest builds a new fixture for each test, so
// the level is set up again every time and skill, game mode or inventory changes aren't carried
// over by the fixture.
class PickupDamageTest : public testing::Test {
protected:
	void SetUp() override {
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddMap("E1M1", kuWadWriter::Rooms(2));
		kuUseDataFile(harness, wad);
		g->gameSkill = 2;
		g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
		P_SetupLevel(1, 1, 1, g->gameSkill);
		player = Player(0, 128, 128);
	}
	// A fresh player as a new game starts it: 100 health, the fist and pistol, 50 bullets.
	player_s* Player(int n, int x, int y) { return kuSpawnNewPlayer(n, x, y, 50); }
	// Places a thing on the floor, by default on the player's own spot, which keeps it within the
	// height check of P_TouchSpecialThing. x and y are whole map units.
	mobj_t* Spawn(mobjtype_t type, int x = 128, int y = 128) { return P_SpawnMobj(x * U, y * U, SPAWN_ON_FLOOR, type); }
	// Removal replaces the thinker's function with a marker, and that marker is what is read here.
	// The item must therefore still be in memory, which holds because no test runs the thinkers
	// between the touch and this check.
	bool Taken(mobj_t* item) const { return item->thinker.function == ThinkRemoved(); }

	// Members are built in this order and destroyed in reverse, so the harness outlives the
	// instance. Both exist before SetUp runs and uses g.
	kuClassicHarness harness;
	kuTestInstance instance;
	player_s* player = nullptr;
};

TEST_F(PickupDamageTest, HealthAndArmourItemsGiveWhatTheirRowsSay) {
	struct itemCase_t {
		mobjtype_t kind;
		int health, armor, armorType;  // before
		bool taken;
		int healthAfter, armorAfter, armorTypeAfter;
		const char* message;
	};
	// Health items add up to a limit: a stimpack turns 50 into 60 but 99 only into 100, and is
	// refused at 100. The bonuses are taken even at their limit of 200. Armour is swapped when the
	// new suit has more points, whatever the type: 99 blue points give way to 100 green ones,
	// while 100 green points refuse another green suit. An armour bonus makes type 0 into type 1
	// but leaves type 2 alone.
	const itemCase_t cases[] = {
	    {MT_STIMPACK, 100, 0, 0, false, 100, 0, 0, nullptr},
	    {MT_STIMPACK, 99, 0, 0, true, 100, 0, 0, "Picked up a stimpack."},
	    {MT_STIMPACK, 50, 0, 0, true, 60, 0, 0, "Picked up a stimpack."},
	    {MT_MEDIKIT, 10, 0, 0, true, 35, 0, 0, "Picked up a medikit that you REALLY need!"},
	    {MT_MEDIKIT, 30, 0, 0, true, 55, 0, 0, "Picked up a medikit."},
	    {MT_MEDIKIT, 100, 0, 0, false, 100, 0, 0, nullptr},
	    {MT_HEALTHBONUS, 200, 0, 0, true, 200, 0, 0, "Picked up a health bonus."},
	    {MT_HEALTHBONUS, 150, 0, 0, true, 151, 0, 0, "Picked up a health bonus."},
	    {MT_ARMORBONUS, 100, 0, 0, true, 100, 1, 1, "Picked up an armor bonus."},
	    {MT_ARMORBONUS, 100, 200, 2, true, 100, 200, 2, "Picked up an armor bonus."},
	    {MT_ARMOR, 100, 99, 2, true, 100, 100, 1, "Picked up the armor."},
	    {MT_ARMOR, 100, 100, 1, false, 100, 100, 1, nullptr},
	    {MT_MEGAARMOR, 100, 100, 1, true, 100, 200, 2, "Picked up the MegaArmor!"},
	    {MT_MEGAARMOR, 100, 200, 2, false, 100, 200, 2, nullptr},
	    {MT_SUPERCHARGE, 150, 0, 0, true, 200, 0, 0, "Supercharge!"},
	};
	for (const itemCase_t& c : cases) {
		SCOPED_TRACE(std::string(sprnames[tempStates[mobjinfo[c.kind].spawnState].sprite]) + " at " +
		             std::to_string(c.health));
		// The player and its map object each hold a health value. Both are set here and both are
		// checked after the touch, since a pick-up has to keep them equal.
		player->health = player->mo->health = c.health;
		player->armorPoints = c.armor;
		player->armorType = c.armorType;
		player->message = nullptr;
		// Cleared each round so that a taken item leaves exactly 6 and a refused one leaves 0;
		// without this the value could come from an earlier row.
		player->bonusCount = 0;
		mobj_t* item = Spawn(c.kind);
		P_TouchSpecialThing(item, player->mo);
		EXPECT_EQ(Taken(item), c.taken);
		EXPECT_EQ(player->health, c.healthAfter);
		EXPECT_EQ(player->mo->health, c.healthAfter);
		EXPECT_EQ(player->armorPoints, c.armorAfter);
		EXPECT_EQ(player->armorType, c.armorTypeAfter);
		EXPECT_EQ(player->bonusCount, c.taken ? 6 : 0);
		if (c.message) {
			EXPECT_STREQ(player->message, c.message);
		} else {
			// A refused item must leave the message as it was, and it was cleared before the
			// touch.
			EXPECT_EQ(player->message, nullptr);
		}
	}
}

TEST_F(PickupDamageTest, AmmunitionFollowsClipsSkillsDropsAndLimits) {
	struct ammoCase_t {
		mobjtype_t kind;
		int skill;
		bool dropped;
		int ammo, before, after;
	};
	// A clip is 10 bullets, a dropped one half of that. Skills 0 and 4 double the amount, so a
	// dropped clip on skill 4 gives 5 * 2 = 10. The sum is cut at the limit: 195 + 10 becomes 200.
	const ammoCase_t cases[] = {
	    {MT_CLIP, 2, false, am_clip, 0, 10},      {MT_CLIP, 2, true, am_clip, 0, 5},
	    {MT_CLIP, 0, false, am_clip, 0, 20},      {MT_CLIP, 4, true, am_clip, 0, 10},
	    {MT_CLIP, 2, false, am_clip, 195, 200},   {MT_CLIP, 2, false, am_clip, 200, 200},
	    {MT_SHELLS, 2, false, am_shell, 0, 4},    {MT_SHELLBOX, 2, false, am_shell, 0, 20},
	    {MT_ROCKETAMMO, 2, false, am_misl, 0, 1}, {MT_ROCKETBOX, 2, false, am_misl, 0, 5},
	    {MT_CELL, 2, false, am_cell, 0, 20},      {MT_CELLPACK, 2, false, am_cell, 0, 100},
	    {MT_BULLETBOX, 2, false, am_clip, 0, 50},
	};
	for (const ammoCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.kind) + " skill " + std::to_string(c.skill));
		g->gameSkill = c.skill;
		player->ammo[c.ammo] = c.before;
		mobj_t* item = Spawn(c.kind);
		if (c.dropped) {
			item->flags |= MOF_DROPPED;
		}
		P_TouchSpecialThing(item, player->mo);
		EXPECT_EQ(player->ammo[c.ammo], c.after);
		// An item is used up when at least some of it fits, so the clip at 195 goes although only
		// 5 bullets are gained. At 200 nothing fits and it stays.
		EXPECT_EQ(Taken(item), c.before != c.after);
	}
	// a backpack doubles the limits once and brings a clip of each
	player->ammo[am_clip] = 200;
	g->gameSkill = 2;
	P_TouchSpecialThing(Spawn(MT_BACKPACK), player->mo);
	EXPECT_EQ(player->maxAmmo[am_clip], 400);
	EXPECT_EQ(player->maxAmmo[am_misl], 100);
	// 200 + 10 is above the old limit of 200, so this also shows that the limits grow before the
	// clip is handed over.
	EXPECT_EQ(player->ammo[am_clip], 210);
	P_TouchSpecialThing(Spawn(MT_BACKPACK), player->mo);
	EXPECT_EQ(player->maxAmmo[am_clip], 400) << "only the first doubles";
	// running dry and finding bullets brings the pistol up from the fist
	player->readyWeapon = wp_fist;
	player->ammo[am_clip] = 0;
	// Cleared so that the pistol expected below can only have been chosen by this clip.
	player->pendingWeapon = wp_nochange;
	P_TouchSpecialThing(Spawn(MT_CLIP), player->mo);
	EXPECT_EQ(player->pendingWeapon, wp_pistol);
}

TEST_F(PickupDamageTest, WeaponsKeysAndPowers) {
	mobj_t* shotgun = Spawn(MT_SHOTGUN);
	P_TouchSpecialThing(shotgun, player->mo);
	EXPECT_TRUE(Taken(shotgun));
	EXPECT_TRUE(player->weaponOwned[wp_shotgun]);
	EXPECT_EQ(player->pendingWeapon, wp_shotgun);
	// A clip of shells is 4, so two clips make 8.
	EXPECT_EQ(player->ammo[am_shell], 8) << "two clips from a placed weapon";
	EXPECT_STREQ(player->message, "You got the shotgun!");

	mobj_t* dropped = Spawn(MT_CHAINGUN);
	dropped->flags |= MOF_DROPPED;
	P_TouchSpecialThing(dropped, player->mo);
	// 50 bullets from the start plus one clip of 10.
	EXPECT_EQ(player->ammo[am_clip], 60) << "one clip from a dropped chaingun";

	// in co-operative network play a placed weapon stays for the others; deathmatch 1 gives five clips
	g->netGame = 1;
	mobj_t* launcher = Spawn(MT_LAUNCHER);
	P_TouchSpecialThing(launcher, player->mo);
	EXPECT_FALSE(Taken(launcher));
	EXPECT_TRUE(player->weaponOwned[wp_missile]);
	// A clip of rockets is a single rocket, so the usual two clips give 2 even though the launcher
	// stays.
	EXPECT_EQ(player->ammo[am_misl], 2);
	g->deathmatch = 1;
	P_TouchSpecialThing(Spawn(MT_PLASMAGUN), player->mo);
	// Five clips of 20 cells.
	EXPECT_EQ(player->ammo[am_cell], 100);

	mobj_t* key = Spawn(MT_REDCARD);
	P_TouchSpecialThing(key, player->mo);
	EXPECT_TRUE(player->cards[2]);
	EXPECT_FALSE(Taken(key)) << "keys stay in network play";
	// Back to single play, where the skull key below is removed on touch, unlike the red card
	// above.
	g->netGame = 0;
	g->deathmatch = 0;
	mobj_t* skull = Spawn(MT_BLUESKULL);
	P_TouchSpecialThing(skull, player->mo);
	EXPECT_TRUE(Taken(skull));
	EXPECT_TRUE(player->cards[3]);
	EXPECT_STREQ(player->message, "Picked up a blue skull key.");

	struct powerCase_t {
		mobjtype_t kind;
		int power, value;
		const char* message;
	};
	const powerCase_t powers[] = {
	    {MT_INVULNERABILITY, pw_invulnerability, 1050, "Invulnerability!"},
	    {MT_INVISIBILITY, pw_invisibility, 2100, "Partial Invisibility"},
	    {MT_RADSUIT, pw_ironfeet, 2100, "Radiation Shielding Suit"},
	    {MT_LIGHTVISOR, pw_infrared, 4200, "Light Amplification Visor"},
	    {MT_COMPUTERMAP, pw_allmap, 1, "Computer Area Map"},
	    {MT_BERSERK, pw_strength, 1, "Berserk!"},
	};
	// Lowered so that the berserk row has something to heal. Only the player's own value changes;
	// the map object's health stays above zero, and that is the one that decides whether a toucher
	// is dead.
	player->health = 40;
	for (const powerCase_t& c : powers) {
		SCOPED_TRACE(c.message);
		P_TouchSpecialThing(Spawn(c.kind), player->mo);
		EXPECT_EQ(player->powers[c.power], c.value);
		EXPECT_STREQ(player->message, c.message);
	}
	EXPECT_TRUE(player->mo->flags & MOF_SHADOW);
	EXPECT_EQ(player->health, 100) << "berserk heals";
	// Berserk is the last row of the table, so its request for the fist is the one still pending,
	// replacing whatever the weapons above had asked for.
	EXPECT_EQ(player->pendingWeapon, wp_fist);
	mobj_t* secondMap = Spawn(MT_COMPUTERMAP);
	P_TouchSpecialThing(secondMap, player->mo);
	EXPECT_FALSE(Taken(secondMap)) << "one computer map is enough";

	// the megasphere is of the second game only
	mobj_t* mega = Spawn(MT_MEGASPHERE);
	P_TouchSpecialThing(mega, player->mo);
	EXPECT_FALSE(Taken(mega));
	// The same sphere is touched again: the refusal left it in the level, so only the game mode
	// differs between the two touches.
	g->gameMode = GM_COMMERCIAL;
	P_TouchSpecialThing(mega, player->mo);
	EXPECT_TRUE(Taken(mega));
	EXPECT_EQ(player->health, 200);
	EXPECT_EQ(player->armorPoints, 200);
}

TEST_F(PickupDamageTest, OutOfReachDeadTouchersAndCountedItems) {
	mobj_t* high = P_SpawnMobj(128 * U, 128 * U, 57 * U, MT_STIMPACK);
	// At full health the stimpack would be refused anyway. With 50 the height is the only reason
	// left for it to stay.
	player->health = 50;
	P_TouchSpecialThing(high, player->mo);
	EXPECT_FALSE(Taken(high)) << "above the toucher's height";
	mobj_t* counted = Spawn(MT_INVULNERABILITY);
	// Checks the precondition: without this flag the item count below would prove nothing.
	ASSERT_TRUE(counted->flags & MOF_ITEMCOUNTED);
	P_TouchSpecialThing(counted, player->mo);
	EXPECT_EQ(player->itemCount, 1);
	// Only the map object is made dead; the player's own health is still 50, so a stimpack would
	// be of use to a living toucher.
	player->mo->health = 0;
	mobj_t* left = Spawn(MT_STIMPACK);
	P_TouchSpecialThing(left, player->mo);
	EXPECT_FALSE(Taken(left));
	// an item of a sprite no row knows is a classic error
	player->mo->health = 100;
	// The toucher is alive again, so the call gets past the dead check and as far as looking up
	// the barrel's sprite.
	mobj_t* odd = Spawn(MT_BARREL);
	std::string error;
	try {
		P_TouchSpecialThing(odd, player->mo);
	} catch (const kuClassicError& e) {
		error = e.GetError();
	}
	EXPECT_EQ(error, "P_SpecialThing: Unknown gettable thing");
	error.clear();
	try {
		// A type outside the ammunition table throws, whereas am_noammo below is a legal value
		// that simply gives nothing.
		P_GiveAmmo(player, 4, 1);
	} catch (const kuClassicError& e) {
		error = e.GetError();
	}
	EXPECT_EQ(error, "P_GiveAmmo: bad type 4");
	EXPECT_EQ(P_GiveAmmo(player, am_noammo, 1), 0) << "no ammunition is no error";
}

TEST_F(PickupDamageTest, ArmourAbsorbsByTypeAndGodModeStopsAllButTelefrags) {
	struct hitCase_t {
		const char* what;
		int armor, armorType, cheats, invulnerable, skill, damage;
		int healthAfter, armorAfter, armorTypeAfter;
	};
	// Each hit starts from 100 health. Green takes 30 / 3 = 10, leaving 80 health and 40 armour;
	// blue takes 30 / 2 = 15, leaving 85 and 35. With 5 green points left the share of 10 is cut
	// to 5, so 25 gets through, and the used-up armour loses its type. God mode stops 999 but not
	// 10000, and health ends at 0, not below.
	const hitCase_t cases[] = {
	    {"green absorbs a third", 50, 1, 0, 0, 2, 30, 80, 40, 1},
	    {"blue absorbs a half", 50, 2, 0, 0, 2, 30, 85, 35, 2},
	    {"the last points absorb what is left", 5, 1, 0, 0, 2, 30, 75, 0, 0},
	    {"no armour", 0, 0, 0, 0, 2, 30, 70, 0, 0},
	    {"god mode", 0, 0, CF_GODMODE, 0, 2, 999, 100, 0, 0},
	    {"invulnerability", 0, 0, 0, 1, 2, 999, 100, 0, 0},
	    {"god mode does not stop a telefrag", 0, 0, CF_GODMODE, 0, 2, 10000, 0, 0, 0},
	    {"the easiest skill halves", 0, 0, 0, 0, 0, 30, 85, 0, 0},
	};
	for (const hitCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		// A new player for every row, because a row may kill the last one or leave it with other
		// armour, cheats or powers.
		player = Player(0, 128, 128);
		player->armorPoints = c.armor;
		player->armorType = c.armorType;
		player->cheats = c.cheats;
		player->powers[pw_invulnerability] = c.invulnerable;
		g->gameSkill = c.skill;
		mobj_t* imp = Spawn(MT_IMP, 200, 128);
		P_DamageMobj(player->mo, imp, imp, c.damage);
		EXPECT_EQ(player->health, c.healthAfter);
		EXPECT_EQ(player->armorPoints, c.armorAfter);
		EXPECT_EQ(player->armorType, c.armorTypeAfter);
		if (c.healthAfter < 100) {
			EXPECT_EQ(player->attacker, imp);
			// The count follows the damage that got through, after armour and skill: 20 for the
			// green row, not 30. The telefrag's 10000 is held at 100.
			EXPECT_EQ(player->damageCount, c.damage >= 100 ? 100 : 100 - c.healthAfter);
		}
	}
}

TEST_F(PickupDamageTest, ASectorOfSpecialElevenLeavesOneHealth) {
	// The player at 128, 128 stands in sector 0, so its special governs the hits that follow.
	g->sectorArray[0].special = 11;
	// A hit that would kill is cut to one less than the health left: 500 becomes 99. At 1 health
	// the next one is cut to nothing.
	P_DamageMobj(player->mo, nullptr, nullptr, 500);
	EXPECT_EQ(player->health, 1);
	EXPECT_EQ(player->playerState, PST_LIVE);
	P_DamageMobj(player->mo, nullptr, nullptr, 10000);
	EXPECT_EQ(player->health, 1) << "even a telefrag";
	g->sectorArray[0].special = 0;
	// With the special gone a single point kills, so it was the sector that kept the player alive.
	P_DamageMobj(player->mo, nullptr, nullptr, 1);
	EXPECT_EQ(player->playerState, PST_DEAD);
}

TEST_F(PickupDamageTest, DamagePushesAwayFromTheInflictorAndWakesTheVictim) {
	mobj_t* imp = Spawn(MT_IMP, 200, 128);
	mobj_t* demon = Spawn(MT_DEMON, 100, 128);
	P_DamageMobj(imp, demon, demon, 10);
	// thrust 10 * 819200 / mass 100 along +x
	EXPECT_NEAR(imp->momX, 81920, 2);
	// The push is split by table-driven angles, so the sideways part may miss zero by a little.
	EXPECT_NEAR(imp->momY, 0, 64);
	EXPECT_EQ(imp->target, demon);
	EXPECT_EQ(imp->targetLock, 99) << "100, less the first chase step the see state runs";
	EXPECT_EQ(imp->reactionTime, 0);
	// with the lock running, another attacker does not take its attention
	mobj_t* other = Spawn(MT_ZOMBIEMAN, 128, 200);
	P_DamageMobj(imp, other, other, 1);
	EXPECT_EQ(imp->target, demon);
	// the chainsaw does not push
	mobj_t* sawed = Spawn(MT_BARON, 150, 60);
	// The push is skipped according to the attacking player's ready weapon, so it has to be set
	// before the hit.
	player->readyWeapon = wp_chainsaw;
	P_DamageMobj(sawed, player->mo, player->mo, 10);
	// The baron stands diagonally from the player, so a push would show in both axes.
	EXPECT_EQ(sawed->momX, 0);
	EXPECT_EQ(sawed->momY, 0);
	// a raiser is never chosen as a target
	mobj_t* raiser = Spawn(MT_RAISER, 60, 200);
	mobj_t* victim = Spawn(MT_SHOTGUNTROOPER, 60, 60);
	P_DamageMobj(victim, raiser, raiser, 1);
	// The victim was spawned without a target, so null means that the hit did not give it one.
	EXPECT_EQ(victim->target, nullptr);
}

TEST_F(PickupDamageTest, DeathsCountKillsDropWeaponsAndChooseTheGibbedDeath) {
	struct dropCase_t {
		mobjtype_t kind;
		// -1 marks a kind that drops nothing; no map object has that type, so the search below
		// finds none.
		mobjtype_t drop;
	};
	const dropCase_t drops[] = {{MT_ZOMBIEMAN, MT_CLIP},
	                            {MT_SOLDIER, MT_CLIP},
	                            {MT_SHOTGUNTROOPER, MT_SHOTGUN},
	                            {MT_HEAVYGUNNER, MT_CHAINGUN},
	                            {MT_IMP, (mobjtype_t)-1}};
	for (const dropCase_t& c : drops) {
		SCOPED_TRACE(c.kind);
		mobj_t* victim = Spawn(c.kind, 60, 60);
		const int kills = player->killCount;
		P_DamageMobj(victim, player->mo, player->mo, 1000);
		EXPECT_EQ(player->killCount, kills + 1);
		EXPECT_FALSE(victim->flags & MOF_SHOOTABLE);
		EXPECT_TRUE(victim->flags & MOF_CORPSE);
		EXPECT_EQ(victim->height, mobjinfo[c.kind].height / 4);
		int found = 0;
		for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
			mobj_t* mo = (mobj_t*)t;
			// The list holds other thinkers too, so the function is tested first and the map
			// object's fields are read only when it matches. Position and the dropped flag tell
			// the drop from other things of that type.
			if (t->function == P_MobjThinker && mo->type == c.drop && mo->x == 60 * U && (mo->flags & MOF_DROPPED)) {
				found++;
				// The zombieman and the soldier both drop a clip on the same spot, so a drop left
				// behind would be counted twice in the next round. Removing only marks the
				// thinker, so the walk can still follow its next pointer.
				P_RemoveMobj(mo);
			}
		}
		EXPECT_EQ(found, c.drop >= 0 ? 1 : 0);
	}
	// a big enough hit chooses the extreme death; a baron has none and falls normally
	mobj_t* imp = Spawn(MT_IMP, 60, 200);
	P_DamageMobj(imp, nullptr, nullptr, 1000);
	EXPECT_EQ(imp->state - g->states, mobjinfo[MT_IMP].extremeDeathState);
	// Five victims from the loop above and this imp.
	EXPECT_EQ(player->killCount, 6) << "single play: what the world kills counts for the player";
	mobj_t* baron = Spawn(MT_BARON, 200, 200);
	P_DamageMobj(baron, nullptr, nullptr, 10000);
	EXPECT_EQ(baron->state - g->states, mobjinfo[MT_BARON].deathState);
	mobj_t* small = Spawn(MT_IMP, 200, 60);
	P_DamageMobj(small, nullptr, nullptr, mobjinfo[MT_IMP].spawnHealth);
	EXPECT_EQ(small->state - g->states, mobjinfo[MT_IMP].deathState) << "exactly 0 health: the normal death";

	// the achievement counters: chainsaw kills and berserk fist kills, outside multiplayer
	player->readyWeapon = wp_chainsaw;
	P_DamageMobj(Spawn(MT_IMP, 60, 60), player->mo, player->mo, 1000);
	player->readyWeapon = wp_fist;
	// A fist kill without the strength power, which must count in neither total. Only the next
	// one, with the power set, is a berserk kill.
	P_DamageMobj(Spawn(MT_IMP, 60, 60), player->mo, player->mo, 1000);
	player->powers[pw_strength] = 1;
	P_DamageMobj(Spawn(MT_IMP, 60, 60), player->mo, player->mo, 1000);
	EXPECT_EQ(player->chainsawKills, 1);
	EXPECT_EQ(player->berserkFistKills, 1);
}

TEST_F(PickupDamageTest, APlayerDiesDroppingTheWeaponAndCountsFrags) {
	player_s* other = Player(1, 200, 60);
	P_DamageMobj(other->mo, player->mo, player->mo, 1000);
	EXPECT_EQ(other->playerState, PST_DEAD);
	EXPECT_FALSE(other->mo->flags & MOF_SOLID);
	// Frags are kept by the killer and indexed by the victim's player number. A death without a
	// killer goes into the victim's own slot, as checked below.
	EXPECT_EQ(player->frags[1], 1);
	EXPECT_EQ(other->psprites[ps_weapon].state - g->states, weaponinfo[other->readyWeapon].downState);
	// the environment kills count against the victim itself
	P_DamageMobj(player->mo, nullptr, nullptr, 1000);
	EXPECT_EQ(player->frags[0], 1);
	// a dead player's weapon goes down and stays down
	for (int i = 0; i < 40; i++) {
		P_MovePsprites(player);
	}
	EXPECT_EQ(player->psprites[ps_weapon].sy, WEAPONBOTTOM);
	// Still the lowering state: a living player would go on to raise the next weapon from here.
	EXPECT_EQ(player->psprites[ps_weapon].state - g->states, weaponinfo[player->readyWeapon].downState);
}

// A session whose game lobby and local users the test sets.
class StubLobby : public kuLobbyBase {
public:
	kuMatchParameters parms;
	bool IsHost() const override { return true; }
	const kuMatchParameters& GetMatchParms() const override { return parms; }
};
class StubUser : public kuLocalUser {
public:
	// Handed back as it is and never owned or read by the stub.
	kuPlayerProfile* profile = nullptr;
	int GetInputDevice() const override { return 0; }
	kuPlayerProfile* GetProfile() override { return profile; }
};
class StubUsers : public kuSignInManagerBase {
public:
	StubUser user;
	int count = 0;
	int GetNumLocalUsers() const override { return count; }
	// Every index below count gives the same user, and a count of 0 means nobody is signed in.
	kuLocalUser* GetLocalUserByIndex(int index) override { return index < count ? &user : nullptr; }
	void RegisterLocalUser(int) override {}
	void RemoveAllLocalUsers() override {}
};
class StubSession : public kuSession {
public:
	// The lobby and the users live inside the session and are returned by reference or address, so
	// a test changes what the session reports by writing to these members.
	StubLobby lobby;
	StubUsers users;
	sessionState_t GetState() const override { return SESSION_INGAME; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return users; }
	kuLobbyBase* GetGameLobbyBase() override { return &lobby; }
	void EndMatch(bool) override {}
	void QuitMatch() override {}
};

// Needs no level or data file, only an instance block for the deathmatch setting and a session in
// place of the global one.
TEST(OnlineDeathmatch, TheLocalProfileOnlyInAnOnlineDeathmatchWithASignedInUser) {
	kuTestInstance instance;
	StubSession stub;
	kuSession* saved = session;
	session = &stub;
	kuPlayerProfile* const profile = reinterpret_cast<kuPlayerProfile*>(&stub);  // only compared
	stub.users.user.profile = profile;
	// A profile is found only when the match is networked, deathmatch is not 0 and a user is
	// signed in. Three of the failing rows each take away one of these; the last sets a different
	// match flag, so having just any flag is not enough.
	struct {
		uint8_t flags;
		int deathmatch, users;
		bool found;
	} cases[] = {
	    {MATCH_NETWORKED, 1, 1, true},  {MATCH_NETWORKED, 2, 1, true},  {0, 1, 1, false},
	    {MATCH_NETWORKED, 0, 1, false}, {MATCH_NETWORKED, 1, 0, false}, {MATCH_STATS_A, 1, 1, false},
	};
	for (const auto& c : cases) {
		// The flags are cast because a uint8_t would be streamed as a character.
		SCOPED_TRACE(testing::Message() << int(c.flags) << " " << c.deathmatch << " " << c.users);
		stub.lobby.parms.matchFlags = c.flags;
		g->deathmatch = c.deathmatch;
		stub.users.count = c.users;
		EXPECT_EQ(IsOnlineDeathmatchWithLocalProfile(), c.found ? profile : nullptr);
	}
	Globals* block = g;
	g = nullptr;
	// Deathmatch and the user count remain from the last row, so with this flag everything outside
	// the block qualifies again and the null result can only come from the missing block.
	stub.lobby.parms.matchFlags = MATCH_NETWORKED;
	EXPECT_EQ(IsOnlineDeathmatchWithLocalProfile(), nullptr) << "no instance block";
	// Both globals are put back before the locals go: the stub dies with this scope, and the
	// instance should end with its own block in place.
	g = block;
	session = saved;
}

}  // namespace
