// The weapon overlays tic by tic in a room of our own: raising and lowering, firing and refiring, flashes,
// ammunition use and the choice of weapon when it runs out.

#include <gtest/gtest.h>

#include <string>

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_pspr.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

namespace {

const fixed16_t U = FRACUNIT;

class WeaponTest : public testing::Test {
protected:
	void SetUp() override {
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddMap("E1M1", kuWadWriter::Rooms(1));
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		R_InitData();
		g->gameSkill = 2;
		g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
		P_SetupLevel(1, 1, 1, g->gameSkill);
		player = &g->players[0];
		*player = player_s{};
		player->health = 100;
		player->readyWeapon = player->pendingWeapon = wp_pistol;
		player->weaponOwned[wp_fist] = player->weaponOwned[wp_pistol] = 1;
		player->ammo[am_clip] = 50;
		for (int i = 0; i < NUMAMMO; i++) {
			player->maxAmmo[i] = maxammo[i];
		}
		g->playerInGame[0] = 1;
		mapthing_t start = {128, 128, 0, 1, 7};
		P_SpawnPlayer(&start);
	}
	int State(int overlay = ps_weapon) const {
		const statedef_t* s = player->psprites[overlay].state;
		return s ? (int)(s - g->states) : 0;
	}
	// Tics until the weapon overlay reaches the state, at most limit.
	int TicsUntil(int state, int limit = 200) {
		for (int tic = 1; tic <= limit; tic++) {
			P_MovePsprites(player);
			if (State() == state) {
				return tic;
			}
		}
		return -1;
	}
	void Run(int tics) {
		for (int i = 0; i < tics; i++) {
			P_MovePsprites(player);
		}
	}
	// Gives the weapon with plenty of its ammunition and brings it up.
	void Hold(int weapon, int ammo) {
		player->weaponOwned[weapon] = 1;
		if (weaponinfo[weapon].ammo != am_noammo) {
			player->ammo[weaponinfo[weapon].ammo] = ammo;
		}
		player->pendingWeapon = weapon;
		ASSERT_GT(TicsUntil(weaponinfo[weapon].readyState), 0);
	}

	kuClassicHarness harness;
	kuTestInstance instance;
	player_s* player = nullptr;
};

TEST_F(WeaponTest, TheWeaponRisesOnSpawnAndChangesThroughLoweringAndRaising) {
	EXPECT_EQ(State(), weaponinfo[wp_pistol].upState);
	EXPECT_EQ(player->pendingWeapon, wp_nochange);
	EXPECT_EQ(player->psprites[ps_weapon].sy, 128 * U - 6 * U) << "the first step is taken at once";
	EXPECT_EQ(TicsUntil(weaponinfo[wp_pistol].readyState), 15);
	EXPECT_EQ(player->psprites[ps_weapon].sy, 32 * U);
	EXPECT_EQ(player->psprites[ps_flash].state, nullptr);

	player->weaponOwned[wp_shotgun] = 1;
	player->pendingWeapon = wp_shotgun;
	Run(1);
	EXPECT_EQ(State(), weaponinfo[wp_pistol].downState);
	EXPECT_EQ(player->readyWeapon, wp_pistol);
	EXPECT_EQ(player->psprites[ps_weapon].sy, 38 * U) << "the first step down is taken at once";
	EXPECT_EQ(TicsUntil(weaponinfo[wp_shotgun].upState), 15) << "down 6 units a tic to 128";
	EXPECT_EQ(player->readyWeapon, wp_shotgun);
	EXPECT_EQ(TicsUntil(weaponinfo[wp_shotgun].readyState), 15);
	EXPECT_EQ(player->psprites[ps_flash].sx, player->psprites[ps_weapon].sx);
}

TEST_F(WeaponTest, ThePistolFiresRefiresAndFlashes) {
	Run(20);
	player->cmd.buttons = BT_ATTACK;
	Run(1);
	EXPECT_EQ(State(), weaponinfo[wp_pistol].attackState);
	EXPECT_EQ(player->mo->state - g->states, S_PLAY_ATK1);
	EXPECT_EQ(TicsUntil(14), 4);  // the shot
	EXPECT_EQ(player->ammo[am_clip], 49);
	EXPECT_EQ(State(ps_flash), 17);
	EXPECT_EQ(player->extraLight, 1);
	EXPECT_EQ(player->mo->state - g->states, S_PLAY_ATK2);
	EXPECT_EQ(player->refire, 0);
	// 6 + 4 tics later the refire row fires again at once while the button is held
	EXPECT_EQ(TicsUntil(weaponinfo[wp_pistol].attackState), 10);
	EXPECT_EQ(player->refire, 1) << "the second shot is inaccurate";
	EXPECT_EQ(player->extraLight, 0) << "the flash ran out";
	EXPECT_EQ(State(ps_flash), 0);
	player->cmd.buttons = 0;
	EXPECT_EQ(TicsUntil(weaponinfo[wp_pistol].readyState), 19);
	EXPECT_EQ(player->ammo[am_clip], 48);
	EXPECT_EQ(player->refire, 0);
	EXPECT_EQ(player->mo->state - g->states, S_PLAY) << "back to standing";
}

TEST_F(WeaponTest, RepeatingAndSingleShotWeaponsUnderAHeldButton) {
	struct holdCase_t {
		int weapon;
		int ammo;
		int tics;
		int used;  // with the button held the whole time
	};
	const holdCase_t cases[] = {
	    {wp_missile, 20, 200, 10},      // 8 + 12 tics a shot through the refire row
	    {wp_chaingun, 100, 80, 20},     // two bullets every 8 tics
	    {wp_plasma, 100, 92, 31},       // the refire row fires again at once: every 3 tics
	    {wp_shotgun, 50, 74, 2},        // 37 tics a shot
	    {wp_supershotgun, 50, 114, 6},  // 51 tics and two shells a shot
	};
	for (const holdCase_t& c : cases) {
		SCOPED_TRACE(c.weapon);
		Hold(c.weapon, c.ammo);
		player->cmd.buttons = BT_ATTACK;
		Run(c.tics);
		player->cmd.buttons = 0;
		EXPECT_EQ(player->ammo[weaponinfo[c.weapon].ammo], c.ammo - c.used);
		player->attackDown = 0;
		Run(200);
	}
	// a button still held from before does not start the rocket launcher or the QVZ gun from ready; others fire
	struct gateCase_t {
		int weapon, ammo, used;
	};
	const gateCase_t gates[] = {{wp_missile, 5, 0}, {wp_qvz, 80, 0}, {wp_pistol, 5, 1}};
	for (const gateCase_t& c : gates) {
		SCOPED_TRACE(c.weapon);
		Hold(c.weapon, c.ammo);
		player->attackDown = 1;
		player->cmd.buttons = BT_ATTACK;
		Run(2);
		player->cmd.buttons = 0;
		Run(60);
		EXPECT_EQ(player->ammo[weaponinfo[c.weapon].ammo], c.ammo - c.used * (c.weapon == wp_qvz ? 40 : 1));
	}
}

TEST_F(WeaponTest, RunningOutPicksTheNextWeaponByPreference) {
	struct prefCase_t {
		const char* what;
		int owned[NUMWEAPONS];
		int ammo[NUMAMMO];
		int gameMode;
		int ready;  // out of its ammunition
		int chosen;
	};
	//                                     fist pis sho cha mis pla qvz saw ssg      bul she cel roc
	const prefCase_t cases[] = {
	    {"plasma before the double shotgun",
	     {1, 1, 0, 0, 0, 1, 0, 0, 1},
	     {0, 10, 10, 0},
	     GM_COMMERCIAL,
	     wp_pistol,
	     wp_plasma},
	    {"the double shotgun in the second game",
	     {1, 1, 0, 0, 0, 0, 0, 0, 1},
	     {0, 3, 0, 0},
	     GM_COMMERCIAL,
	     wp_pistol,
	     wp_supershotgun},
	    {"not with two shells", {1, 1, 1, 0, 0, 0, 0, 0, 1}, {0, 2, 0, 0}, GM_COMMERCIAL, wp_pistol, wp_shotgun},
	    {"not in the first game", {1, 1, 1, 0, 0, 0, 0, 0, 1}, {0, 5, 0, 0}, GM_REGISTERED, wp_pistol, wp_shotgun},
	    {"the chaingun", {1, 1, 1, 1, 1, 0, 0, 0, 0}, {5, 5, 0, 0}, GM_REGISTERED, wp_missile, wp_chaingun},
	    {"the pistol needs no owning", {1, 0, 1, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0}, GM_REGISTERED, wp_shotgun, wp_pistol},
	    {"the chainsaw", {1, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 5}, GM_REGISTERED, wp_pistol, wp_chainsaw},
	    {"the rocket launcher", {1, 1, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 5}, GM_REGISTERED, wp_pistol, wp_missile},
	    {"the QVZ gun with more than 40 cells",
	     {1, 1, 0, 0, 0, 0, 1, 0, 0},
	     {0, 0, 41, 0},
	     GM_REGISTERED,
	     wp_pistol,
	     wp_qvz},
	    {"else the fist", {1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, GM_REGISTERED, wp_pistol, wp_fist},
	};
	Run(20);
	for (const prefCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		player->psprites[ps_weapon].sy = 32 * U;  // up, so lowering takes its time
		for (int i = 0; i < NUMWEAPONS; i++) {
			player->weaponOwned[i] = c.owned[i];
		}
		for (int i = 0; i < NUMAMMO; i++) {
			player->ammo[i] = c.ammo[i];
		}
		g->gameMode = c.gameMode;
		player->readyWeapon = c.ready;
		EXPECT_EQ(P_CheckAmmo(player), 0);
		EXPECT_EQ(player->pendingWeapon, c.chosen);
		EXPECT_EQ(State(), weaponinfo[player->readyWeapon].downState);
	}
}

TEST_F(WeaponTest, TheQvzGunNeedsFortyCellsAndTheDoubleShotgunTwoShells) {
	Run(20);
	player->weaponOwned[wp_qvz] = 1;
	player->readyWeapon = wp_qvz;
	player->ammo[am_cell] = 39;
	EXPECT_EQ(P_CheckAmmo(player), 0);
	EXPECT_EQ(player->pendingWeapon, wp_pistol) << "39 cells: away to the pistol";
	player->ammo[am_cell] = 40;
	EXPECT_EQ(P_CheckAmmo(player), 1);
	player->readyWeapon = wp_supershotgun;
	player->ammo[am_shell] = 1;
	EXPECT_EQ(P_CheckAmmo(player), 0);
	player->ammo[am_shell] = 2;
	EXPECT_EQ(P_CheckAmmo(player), 1);

	// a full QVZ shot: the sound, the flash, then 40 cells and the shot
	Hold(wp_qvz, 80);
	player->cmd.buttons = BT_ATTACK;
	EXPECT_EQ(TicsUntil(86), 31);
	EXPECT_EQ(player->ammo[am_cell], 40);
	EXPECT_EQ(State(ps_flash), 89) << "the 11-tic flash row began ten tics ago, on the tic before the weapon's";
	EXPECT_EQ(player->extraLight, 2);
}

TEST_F(WeaponTest, AChangeWhileFiringWaitsForTheRefire) {
	Hold(wp_chaingun, 100);
	player->weaponOwned[wp_shotgun] = 1;
	player->ammo[am_shell] = 10;
	player->cmd.buttons = BT_ATTACK;
	Run(1);
	EXPECT_EQ(State(), 52);
	player->pendingWeapon = wp_shotgun;
	Run(4);
	EXPECT_EQ(State(), 53) << "the attack runs on";
	EXPECT_EQ(TicsUntil(weaponinfo[wp_chaingun].downState), 4) << "the refire sees the change";
	EXPECT_EQ(player->ammo[am_clip], 98);
	player->cmd.buttons = 0;
	Run(40);
	EXPECT_EQ(player->readyWeapon, wp_shotgun);
	// the chaingun's flash shows the frame matching its firing frame
	Hold(wp_chaingun, 100);
	player->cmd.buttons = BT_ATTACK;
	Run(1);
	EXPECT_EQ(State(ps_flash), 55);
	Run(4);
	EXPECT_EQ(State(ps_flash), 56);
}

TEST_F(WeaponTest, TheFistAndTheChainsawHitAtMeleeRange) {
	mobj_t* imp = P_SpawnMobj(180 * U, 128 * U, SPAWN_ON_FLOOR, MT_IMP);  // 52 units: in reach
	const int full = imp->health;
	Hold(wp_fist, 0);
	player->cmd.buttons = BT_ATTACK;
	Run(10);
	EXPECT_LT(imp->health, full);
	EXPECT_LE(full - imp->health, 20);
	player->cmd.buttons = 0;
	Run(40);
	Hold(wp_chainsaw, 0);
	const int before = imp->health;
	player->cmd.buttons = BT_ATTACK;
	Run(5);
	EXPECT_LT(imp->health, before);
	EXPECT_TRUE(player->mo->flags & MOF_STEPFIRST) << "the saw pulls its user on";
}

}  // namespace
