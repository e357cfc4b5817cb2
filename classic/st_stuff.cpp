/*
 * Turns the console player's state into what the status bar shows, and the screen tint with it.
 * ST_Init loads the graphics and makes the background screen, then ST_Start binds the widgets to
 * the player's fields. After that ST_Ticker works out the derived values (face, key icons, frag
 * total) in the instance's globals, and ST_Drawer picks the palette and paints. The widgets hold
 * pointers into those globals and the player, so a change made by a cheat command shows at the
 * next draw without any call from it.
 */
#include "classic/st_stuff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/i_video.h"
#include "classic/m_random.h"
#include "classic/p_mobj.h"
#include "classic/r_view.h"
#include "classic/st_lib.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/CmdArgs.h"
#include "kulib/Lib.h"

namespace {

// Through the instance's allocation hook once the engine interface has set it.
void* Allocate(int size, int tag, void* owner) {
	return VorkLib::Z_Malloc ? VorkLib::Z_Malloc(size, tag, owner) : Z_Malloc(size, tag, owner);
}

const int FG = 0;
const int BG = 4;
const int NUMPALETTES = 14;
const int AMMO_NONE = 5;

// Ammunition kind of each weapon, the same as the weapon table's: fist, pistol, shotgun, chaingun, missile,
// plasma, big gun, chainsaw, double shotgun.
const int weaponAmmo[NUMWEAPONS] = {AMMO_NONE, 0, 1, 0, 3, 2, 2, AMMO_NONE, 1};

// Indexed by ammunition kind, not by row: kind 3 is drawn at 185, above kind 2 at 191.
const int ammoRowY[4] = {173, 179, 191, 185};

patch_t* Cache(const char* name) {
	return (patch_t*)W_CacheLumpName(name, ZTAG_STATIC);
}

// The order in which the faces are loaded is the index scheme UpdateFaceWidget relies on. Each of
// the five pain rows takes eight slots: 0 to 2 looking ahead, 3 and 4 turned, 5 ouch, 6 grin, 7
// angry. That fills 0 to 39, so the last two land on ST_GODFACE and ST_DEADFACE.
void LoadGraphics() {
	char name[32];  // lump names are 8 characters; room for any int the optimiser cannot rule out
	for (int i = 0; i < 10; i++) {
		snprintf(name, sizeof(name), "STTNUM%d", i);
		g->statusTallNum[i] = Cache(name);
		snprintf(name, sizeof(name), "STYSNUM%d", i);
		g->statusShortNum[i] = Cache(name);
	}
	g->statusTallPercent = Cache("STTPRCNT");
	for (int i = 0; i < 6; i++) {
		snprintf(name, sizeof(name), "STKEYS%d", i);
		g->statusKeys[i] = Cache(name);
	}
	g->statusArmsBackground = Cache("STARMS");
	for (int i = 0; i < 6; i++) {
		snprintf(name, sizeof(name), "STGNUM%d", i + 2);
		// Entry 0 is the numeral for a weapon not owned and entry 1 the one for an owned weapon,
		// so weaponOwned can serve directly as the icon index.
		g->statusArms[i][0] = Cache(name);
		g->statusArms[i][1] = g->statusShortNum[i + 2];
	}
	snprintf(name, sizeof(name), "STFB%d", g->consolePlayer);
	g->statusFaceBackground = Cache(name);
	g->statusBar = Cache("STBAR");
	int face = 0;
	for (int j = 0; j < 5; j++) {
		for (int k = 0; k < 3; k++) {
			snprintf(name, sizeof(name), "STFST%d%d", j, k);
			g->statusFaces[face++] = Cache(name);
		}
		snprintf(name, sizeof(name), "STFTR%d0", j);
		g->statusFaces[face++] = Cache(name);
		snprintf(name, sizeof(name), "STFTL%d0", j);
		g->statusFaces[face++] = Cache(name);
		snprintf(name, sizeof(name), "STFOUCH%d", j);
		g->statusFaces[face++] = Cache(name);
		snprintf(name, sizeof(name), "STFEVL%d", j);
		g->statusFaces[face++] = Cache(name);
		snprintf(name, sizeof(name), "STFKILL%d", j);
		g->statusFaces[face++] = Cache(name);
	}
	g->statusFaces[face++] = Cache("STFGOD0");
	g->statusFaces[face++] = Cache("STFDEAD0");
}

// Stores addresses inside the current player, so it has to run again whenever statusPlayer
// changes; ST_Start sets the player first.
void CreateWidgets() {
	player_s* p = g->statusPlayer;
	STlib_initNum(&g->stReadyAmmo, 44, 171, g->statusTallNum, &g->statusReadyAmmo, &g->statusBarOn, 3);
	STlib_initPercent(&g->stHealth, 90, 171, g->statusTallNum, &p->health, &g->statusBarOn, g->statusTallPercent);
	STlib_initBinIcon(&g->stArmsBackground, 104, 168, g->statusArmsBackground, &g->notDeathmatch, &g->statusBarOn);
	for (int i = 0; i < 6; i++) {
		// Two rows of three: i = 4 is drawn at x 123, y 182 and follows weaponOwned[5]. Weapon 0
		// has no numeral.
		STlib_initMultIcon(&g->stWeapons[i], 111 + 12 * (i % 3), 172 + 10 * (i / 3), g->statusArms[i],
		                   &p->weaponOwned[i + 1], &g->armsShown);
	}
	STlib_initNum(&g->stFrags, 138, 171, g->statusTallNum, &g->fragsCount, &g->fragsShown, 2);
	STlib_initMultIcon(&g->stFace, 143, 168, g->statusFaces, &g->faceIndex, &g->statusBarOn);
	STlib_initPercent(&g->stArmor, 221, 171, g->statusTallNum, &p->armorPoints, &g->statusBarOn, g->statusTallPercent);
	for (int i = 0; i < 3; i++) {
		STlib_initMultIcon(&g->stKeys[i], 239, 171 + 10 * i, g->statusKeys, &g->keyIcons[i], &g->statusBarOn);
	}
	for (int i = 0; i < 4; i++) {
		STlib_initNum(&g->stAmmo[i], 288, ammoRowY[i], g->statusShortNum, &p->ammo[i], &g->statusBarOn, 3);
		STlib_initNum(&g->stMaxAmmo[i], 314, ammoRowY[i], g->statusShortNum, &p->maxAmmo[i], &g->statusBarOn, 3);
	}
}

void CalcPainOffset() {
	// a body's health may be read from a demo's inventory block: below 0 there is no pain row to show
	int health = g->statusPlayer->health > 100 ? 100 : g->statusPlayer->health;
	if (health < 0) {
		health = 0;
	}
	// painHealth starts at -1, which a clamped health never equals, so the first call computes the
	// offset.
	if (health != g->painHealth) {
		g->painHealth = health;
		// Dividing by 101 keeps the row within 0 to 4: health 80 gives 100 / 101 = 0, health 79
		// gives 105 / 101 = 1 and offset 8, and health 0 gives 500 / 101 = 4 and offset 32.
		g->painOffset = 8 * ((5 * (100 - health)) / 101);
	}
}

// The face's rules, highest priority first; a face held n more tics shows for n tics after this one.
void UpdateFaceWidget() {
	player_s* p = g->statusPlayer;
	CalcPainOffset();
	// -1 means that no rule fired in this tic, so the face already showing keeps counting down.
	int hold = -1;
	// A rule runs only while the current priority is below its limit, and then stores limit - 1.
	// It can therefore fire again over itself, but a lower rule cannot replace it until the
	// countdown ends and resets the priority to 0.
	if (g->facePriority < 10 && p->health == 0) {
		g->facePriority = 9;
		g->faceIndex = ST_DEADFACE;
		hold = 0;
	}
	if (g->facePriority < 9 && p->bonusCount) {
		bool changed = false;
		// The loop does not stop at the first difference, because every slot must be brought up to
		// date or one pickup would cause a second grin later.
		for (int i = 0; i < NUMWEAPONS; i++) {
			if (g->weaponsLastSeen[i] != p->weaponOwned[i]) {
				changed = true;
				g->weaponsLastSeen[i] = p->weaponOwned[i];
			}
		}
		if (changed) {
			g->facePriority = 8;
			g->faceIndex = g->painOffset + 6;
			hold = 69;
		}
	}
	if (g->facePriority < 8 && p->damageCount && p->attacker != nullptr && p->attacker != p->mo) {
		g->facePriority = 7;
		hold = 34;
		if (p->health - g->healthLastTic > 20) {
			g->faceIndex = g->painOffset + 5;
		} else {
			// Binary angles: a points from the player to the attacker, f is where the player
			// faces, and the full circle is 2^32. Facing east (f = 0) with the attacker to the
			// south (a = 0xC0000000), d is above 0x80000000, so the attacker is on the right.
			const angle32_t a = R_PointToAngle2(p->mo->x, p->mo->y, p->attacker->x, p->attacker->y);
			const angle32_t f = p->mo->angle;
			angle32_t d;
			bool right;
			if (a > f) {
				d = a - f;
				right = d > 0x80000000u;
			} else {
				d = f - a;
				right = d <= 0x80000000u;
			}
			// 0x20000000 is 45 degrees; an attacker that close to straight ahead gets the angry
			// face instead of a turned one.
			if (d < 0x20000000u) {
				g->faceIndex = g->painOffset + 7;
			} else {
				g->faceIndex = g->painOffset + (right ? 3 : 4);
			}
		}
	}
	if (g->facePriority < 7 && p->damageCount) {
		if (p->health - g->healthLastTic > 20) {
			g->facePriority = 7;
			g->faceIndex = g->painOffset + 5;
		} else {
			g->facePriority = 6;
			g->faceIndex = g->painOffset + 7;
		}
		hold = 34;
	}
	if (g->facePriority < 6) {
		if (p->attackDown) {
			// -1 means the button was up. The first tic of holding loads 70, later tics count
			// down, and at zero the angry face appears. Setting the timer back to 1 makes the next
			// tic reach zero again, so the face lasts as long as the button is held.
			if (g->attackHeldTimer == -1) {
				g->attackHeldTimer = 70;
			} else if (!--g->attackHeldTimer) {
				g->facePriority = 5;
				g->faceIndex = g->painOffset + 7;
				g->attackHeldTimer = 1;
				hold = 0;
			}
		} else {
			g->attackHeldTimer = -1;
		}
	}
	if (g->facePriority < 5 && ((p->cheats & CF_GODMODE) || p->powers[pw_invulnerability])) {
		g->facePriority = 4;
		g->faceIndex = ST_GODFACE;
		hold = 0;
	}
	if (hold >= 0) {
		g->faceCountdown = hold;
	} else if (!g->faceCountdown) {
		g->faceIndex = g->painOffset + g->faceRandom % 3;
		g->faceCountdown = 16;
		g->facePriority = 0;
	} else {
		g->faceCountdown--;
	}
}

void UpdateWidgets() {
	player_s* p = g->statusPlayer;
	// An index outside the table falls back to weapon 0, which uses no ammunition, so the ready
	// count is left blank.
	const int weapon = p->readyWeapon >= 0 && p->readyWeapon < NUMWEAPONS ? p->readyWeapon : 0;
	const int kind = weaponAmmo[weapon];
	g->statusReadyAmmo = kind == AMMO_NONE ? ST_NOAMMO : p->ammo[kind];
	for (int i = 0; i < 3; i++) {
		// The second set of three cards wins when both are held: with cards 1 and 4, icon 1 shows
		// 4.
		g->keyIcons[i] = p->cards[i + 3] ? i + 3 : p->cards[i] ? i : -1;
	}
	UpdateFaceWidget();
	g->notDeathmatch = !g->deathmatch;
	g->armsShown = g->statusBarOn && !g->deathmatch;
	g->fragsShown = g->statusBarOn && g->deathmatch;
	g->fragsCount = 0;
	// The subtraction needs statusPlayer to point into g->players, as ST_Start arranges.
	const int self = (int)(p - g->players);
	for (int i = 0; i < MAXPLAYERS; i++) {
		// Frags against oneself count as negative: 5 and 3 against others with 1 against oneself
		// total 7.
		g->fragsCount += i != self ? p->frags[i] : -p->frags[i];
	}
}

void DoPaletteStuff() {
	player_s* p = g->statusPlayer;
	int c = p->damageCount;
	if (p->powers[pw_strength]) {
		// The strength tint weakens by one step per 64 units of the counter: at 64 it is 11, and
		// from 768 on it adds nothing. The stronger of this and the damage count is used.
		const int fade = 12 - (p->powers[pw_strength] >> 6);
		if (fade > c) {
			c = fade;
		}
	}
	int palette;
	if (c) {
		// Rounded up in steps of eight and capped, so a count of 1 gives palette 2 and anything
		// from 49 up gives palette 8. Bonus counts below likewise give 10 to 12.
		palette = ((c + 7) >> 3) > 7 ? 7 : (c + 7) >> 3;
		palette += 1;
	} else if (p->bonusCount) {
		palette = ((p->bonusCount + 7) >> 3) > 3 ? 3 : (p->bonusCount + 7) >> 3;
		// Damage is tested first, so a pickup made while hurt does not hide the pain tint.
		palette += 9;
	} else if (p->powers[pw_ironfeet] > 4 * 32 || (p->powers[pw_ironfeet] & 8)) {
		palette = 13;
	} else {
		palette = 0;
	}
	// The palette is sent only on a change; ST_Start stores -1 so that the first draw always
	// counts as one.
	if (palette == g->paletteIndex) {
		return;
	}
	g->paletteIndex = palette;
	// A short palette lump in a damaged file is not read past its end.
	if (W_LumpLength(g->paletteLump) < NUMPALETTES * 768) {
		return;
	}
	const byte* pal = (const byte*)W_CacheLumpNum(g->paletteLump, ZTAG_CACHE);
	I_SetPalette(pal + palette * 768);
}

void DrawWidgets(int refresh) {
	// Worked out again here because ST_Drawer may have changed statusBarOn since the last tic.
	g->notDeathmatch = !g->deathmatch;
	g->armsShown = g->statusBarOn && !g->deathmatch;
	g->fragsShown = g->statusBarOn && g->deathmatch;
	STlib_updateNum(&g->stReadyAmmo, refresh);
	for (int i = 0; i < 4; i++) {
		STlib_updateNum(&g->stAmmo[i], refresh);
		STlib_updateNum(&g->stMaxAmmo[i], refresh);
	}
	STlib_updatePercent(&g->stHealth, refresh);
	STlib_updatePercent(&g->stArmor, refresh);
	// Goes before the weapon numerals, which lie on top of this panel and would be covered by it.
	STlib_updateBinIcon(&g->stArmsBackground, refresh);
	for (int i = 0; i < 6; i++) {
		STlib_updateMultIcon(&g->stWeapons[i], refresh);
	}
	STlib_updateMultIcon(&g->stFace, refresh);
	for (int i = 0; i < 3; i++) {
		STlib_updateMultIcon(&g->stKeys[i], refresh);
	}
	STlib_updateNum(&g->stFrags, refresh);
}

void RefreshBackground() {
	if (!g->statusBarOn) {
		return;
	}
	V_DrawPatch(0, 0, BG, g->statusBar);
	if (g->netGame) {
		V_DrawPatch(143, 0, BG, g->statusFaceBackground);
	}
	// This overwrites the whole bar on the frame, so the widgets must be drawn after it with
	// refresh set.
	V_CopyRect(0, 0, BG, ST_WIDTH, ST_HEIGHT, 0, ST_Y, FG);
}

// Runs a cheat command on instance 0 while it plays a level, and selects the previous instance again.
void OnInstanceZeroInALevel(const kuCmdArgs& args, void (*action)(const kuCmdArgs& args, player_s* p)) {
	const int previous = VorkLib::GetPlayer();
	// an error in a cheat ends the classic game as one in a frame does; the command system carries on
	I_RunEntry([&] {
		// The checks on g come after the switch, because g then stands for instance 0. The
		// caller's instance is selected again outside the guarded block.
		VorkLib::SetPlayer(0);
		if (g != nullptr && g->gameState == GS_LEVEL && g->statusPlayer != nullptr) {
			action(args, g->statusPlayer);
		}
	});
	VorkLib::SetPlayer(previous);
}

void GiveArsenal(player_s* p) {
	p->armorPoints = 200;
	p->armorType = 2;
	for (int i = 0; i < NUMWEAPONS; i++) {
		p->weaponOwned[i] = 1;
	}
	for (int i = 0; i < 4; i++) {
		p->ammo[i] = p->maxAmmo[i];
	}
}

void kuqd_f(const kuCmdArgs& args) {
	// The lambda captures nothing, which lets it convert to the plain function pointer the helper
	// takes; the arguments are passed through for the same reason.
	OnInstanceZeroInALevel(args, [](const kuCmdArgs&, player_s* p) {
		p->cheats ^= CF_GODMODE;
		if (p->cheats & CF_GODMODE) {
			// Health is kept both in the body and in the player, and the bar reads the player's
			// copy, so both are set.
			if (p->mo != nullptr) {
				p->mo->health = 100;
			}
			p->health = 100;
			p->message = "Undying Mode On";
		} else {
			p->message = "Undying Mode Off";
		}
	});
}

void kufa_f(const kuCmdArgs& args) {
	OnInstanceZeroInALevel(args, [](const kuCmdArgs&, player_s* p) {
		GiveArsenal(p);
		p->message = "Ammo (no keys) Added";
	});
}

void kukfa_f(const kuCmdArgs& args) {
	OnInstanceZeroInALevel(args, [](const kuCmdArgs&, player_s* p) {
		GiveArsenal(p);
		for (int i = 0; i < 6; i++) {
			p->cards[i] = 1;
		}
		p->message = "Arsenal Added";
	});
}

void kuclip_f(const kuCmdArgs& args) {
	OnInstanceZeroInALevel(args, [](const kuCmdArgs&, player_s* p) {
		p->cheats ^= CF_NOCLIP;
		p->message = (p->cheats & CF_NOCLIP) ? "No Clipping Mode ON" : "No Clipping Mode OFF";
	});
}

void kumypos_f(const kuCmdArgs& args) {
	OnInstanceZeroInALevel(args, [](const kuCmdArgs&, player_s* p) {
		// Static because the message keeps a pointer to it after the function returns. The longest
		// text is 42 characters, three 8-digit hex numbers included, so it fits.
		static char text[52];
		const mobj_t* mo = g->players[g->consolePlayer].mo;
		if (mo == nullptr) {
			return;
		}
		snprintf(text, sizeof(text), "ang=0x%x;x,y=(0x%x,0x%x)", (unsigned)mo->angle, (unsigned)mo->x, (unsigned)mo->y);
		p->message = text;
	});
}

void kuclev_f(const kuCmdArgs& args) {
	OnInstanceZeroInALevel(args, [](const kuCmdArgs& args, player_s* p) {
		int episode;
		int map;
		if (g->gameMode == 2) {
			if (args.Argc() < 2) {
				kuLib::Printf("kuclev takes map as first argument \n");
				return;
			}
			// atoi gives 0 for text that is not a number, and such input is then ignored. A map
			// above 32 becomes map 1 instead.
			map = atoi(args.Argv(1));
			if (map > 32) {
				map = 1;
			}
			if (map <= 0) {
				return;
			}
			episode = 1;
		} else {
			if (args.Argc() < 3) {
				kuLib::Printf("kuclev takes episode and map as first two arguments \n");
				return;
			}
			episode = atoi(args.Argv(1));
			map = atoi(args.Argv(2));
			if (episode < 1 || episode > 4 || map < 1 || map > 9) {
				return;
			}
		}
		p->message = "Changing Level...";
		G_DeferedInitNew(g->gameSkill, episode, map);
	});
}

kuCommandLink kuqdLink("kuqd", kuqd_f, "cheat for toggleable god mode");
kuCommandLink kufaLink("kufa", kufa_f, "cheat for full arsenal");
kuCommandLink kukfaLink("kukfa", kukfa_f, "cheat for key full ammo");
kuCommandLink kuclipLink("kuclip", kuclip_f, "cheat for no clip");
kuCommandLink kumyposLink("kumypos", kumypos_f, "for player position");
kuCommandLink kuclevLink("kuclev", kuclev_f, "warp to next level");

}  // namespace

void ST_Init() {
	// Sets paletteLump, which ST_Start and the palette code read.
	ST_loadData();
	g->screenPtrs[BG] = (byte*)Allocate(SCREENSIZE, ZTAG_STATIC, nullptr);
	memset(g->screenPtrs[BG], 0, SCREENSIZE);
}

void ST_loadData() {
	g->paletteLump = W_GetNumForName("PLAYPAL");
	LoadGraphics();
}

void ST_Start() {
	// When a start follows another without a stop, the tint left over is replaced by palette 0,
	// which needs only the lump's first 768 bytes.
	if (!g->statusStopped) {
		if (W_LumpLength(g->paletteLump) >= 768) {
			I_SetPalette((const byte*)W_CacheLumpNum(g->paletteLump, ZTAG_CACHE));
		}
		g->statusStopped = 1;
	}
	g->fullRefreshPending = 1;
	g->statusPlayer = &g->players[g->consolePlayer];
	g->faceIndex = 0;
	g->facePriority = 0;
	g->faceCountdown = 0;
	g->statusBarOn = 1;
	g->paletteIndex = -1;
	g->healthLastTic = -1;
	g->painHealth = -1;
	g->attackHeldTimer = -1;
	// Seeds the comparison so that weapons carried in from before do not cause a grin.
	memcpy(g->weaponsLastSeen, g->statusPlayer->weaponOwned, sizeof(g->weaponsLastSeen));
	for (int i = 0; i < 3; i++) {
		g->keyIcons[i] = -1;
	}
	STlib_init();
	CreateWidgets();
	g->statusStopped = 0;
}

void ST_Ticker() {
	if (g->statusPlayer == nullptr) {
		return;
	}
	// Drawn every tic, whether or not a new face is needed, so the use of the random sequence does
	// not depend on the face's state.
	g->faceRandom = M_Random();
	UpdateWidgets();
	// Saved last, so that during UpdateWidgets it still holds the previous tic's health.
	g->healthLastTic = g->statusPlayer->health;
}

void ST_Drawer(bool fullScreen, bool refresh) {
	if (g->statusPlayer == nullptr) {
		return;
	}
	g->statusBarOn = !fullScreen || g->automapActive;
	// Ored in, so a redraw requested elsewhere, such as by ST_Responder, is not lost when refresh
	// is false.
	g->fullRefreshPending |= refresh;
	// Runs even when the bar is hidden, as the tint covers the whole screen.
	DoPaletteStuff();
	if (g->fullRefreshPending) {
		g->fullRefreshPending = 0;
		RefreshBackground();
		DrawWidgets(1);
	} else {
		DrawWidgets(0);
	}
}

int ST_Responder(event_t* ev) {
	if (ev->type == evKeyUp && ev->data1 == AUTOMAP_NOTICE_ENTERED) {
		g->fullRefreshPending = 1;
	}
	return 0;
}
