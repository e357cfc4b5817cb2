/*
 * Runs the intermission between two maps: it counts up the results, shows the next location and
 * hands control back to the game. WI_Start repairs the input record, loads the pictures and begins
 * one of three counting screens; WI_Ticker then advances the state and WI_Drawer paints it. In
 * each count, odd stages are pauses of a second, even ones count, and the last even one waits for
 * a button. All progress lives in the instance behind g, which also keeps the input record by
 * pointer, so that record must outlive the screens.
 */
#include "classic/wi_stuff.h"

#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/s_sound.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/Common.h"

namespace {

// Through the instance's allocation hook once the engine interface has set it.
void* Allocate(int size, int tag, void* owner) {
	return VorkLib::Z_Malloc ? VorkLib::Z_Malloc(size, tag, owner) : Z_Malloc(size, tag, owner);
}

const int FB = 0;
const int TITLEY = 2;
const int SP_STATSX = 50;
const int SP_STATSY = 50;
const int SP_TIMEX = 16;
const int SP_TIMEY = 168;
const int NG_STATSY = 50;
const int NG_SPACINGX = 64;
const int DM_MATRIXX = 42;
const int DM_MATRIXY = 68;
const int DM_SPACINGX = 40;
const int DM_TOTALSX = 269;
const int DM_KILLERSX = 10;
const int DM_KILLERSY = 100;
const int DM_VICTIMSX = 5;
const int DM_VICTIMSY = 50;
const int SHOWNEXTLOCDELAY = 4;  // seconds
// DrawNum draws nothing for this value, whichever its sign.
const int NO_NUMBER = 1994;
const int TICRATE_CLASSIC = 35;

const int sfx_sgcock = 3;
const int sfx_pldeth = 57;
const int sfx_barexp = 82;
const int mus_inter = 28;
const int mus_dm2int = 67;

struct point_t {
	int x, y;
};

// Picture positions by episode (0 to 2) and map (0 to 8). DrawOnLnode does not check its indexes,
// so callers must stay in these ranges.
const point_t lnodes[3][9] = {
    {{185, 164}, {148, 143}, {69, 122}, {209, 102}, {116, 89}, {166, 55}, {71, 56}, {135, 29}, {71, 24}},
    {{254, 25}, {97, 50}, {188, 64}, {128, 78}, {214, 92}, {133, 130}, {208, 136}, {148, 140}, {235, 158}},
    {{156, 168}, {48, 154}, {174, 95}, {265, 75}, {130, 48}, {279, 23}, {198, 48}, {140, 25}, {281, 136}},
};

// Background animations: frames per animation of episodes 0 to 2; timers run, nothing is drawn.
const int animFrames[3][10] = {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {1, 1, 1, 1, 1, 1, 1, 3, 1, 0}, {3, 3, 3, 3, 3, 3}};
// How many entries of each animFrames row are in use.
const int animCount[3] = {10, 9, 6};

// May give null for a missing picture; W, H and Draw accept that, so layout code needs no tests of
// its own.
patch_t* Pic(const char* name, int tag = ZTAG_LEVEL) {
	return V_CacheDecoration(name, tag);
}

int W(const patch_t* p) {
	return p != nullptr ? p->width : 0;
}

int H(const patch_t* p) {
	return p != nullptr ? p->height : 0;
}

void Draw(int x, int y, const patch_t* p) {
	if (p != nullptr) {
		V_DrawPatch(x, y, FB, p);
	}
}

// The stage of whichever counting runs.
int& Stage() {
	return g->deathmatch ? g->dmStage : g->netGame ? g->coopStage : g->spStage;
}

bool FirstGame() {
	return g->gameMode == 3;
}

wbplayerstruct_t* Plrs() {
	return g->interInput->playerStats;
}

// Frags on the others in the game, less the player's own entry: 5 and 3 on two others and 2 on
// himself give 6.
int FragSum(int player) {
	int frags = 0;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i] && i != player) {
			frags += Plrs()[player].frags[i];
		}
	}
	return frags - Plrs()[player].frags[player];
}

void SlamBackground() {
	// The full copy wipes the previous drawing, so each screen starts from the clean background
	// that LoadData left in screen 1.
	memcpy(g->screenPtrs[0], g->screenPtrs[1], SCREENSIZE);
	V_MarkRect(0, 0, DESIGNWIDTH, DESIGNHEIGHT);
}

void LocalCalculateAchievements() {
	// The engine has no achievement manager yet; in network play the check is skipped anyway.
}

// Right edge at x; digits 0 means as many as the value has.
int DrawNum(int x, int y, int n, int digits) {
	const int fontwidth = W(g->wiNum[0]);
	// A negative digits asks for as many as the value has: 205 gives 3, and 0 gives 1 so that a
	// zero still shows.
	if (digits < 0) {
		if (n == 0) {
			digits = 1;
		} else {
			digits = 0;
			for (int temp = n < 0 ? -n : n; temp; temp /= 10) {
				digits++;
			}
		}
	}
	const bool neg = n < 0;
	if (neg) {
		n = -n;
	}
	if (n == NO_NUMBER) {
		return 0;
	}
	// Draws from the last digit leftwards. A fixed count pads with zeros or drops the high digits:
	// with two digits, 7 shows as 07 and 123 as 23.
	while (digits--) {
		x -= fontwidth;
		Draw(x, y, g->wiNum[n % 10]);
		n /= 10;
	}
	if (neg) {
		Draw(x -= 8, y, g->wiMinus);
	}
	// The left edge of what was drawn, from which DrawTime carries on to the left.
	return x;
}

void DrawPercent(int x, int y, int p) {
	// Negative means not counted yet: InitStats sets -1, which keeps a line blank until its stage
	// begins.
	if (p < 0) {
		return;
	}
	Draw(x, y, g->wiPercent);
	DrawNum(x, y, p, -1);
}

void DrawTime(int x, int y, int t) {
	if (t < 0) {
		return;
	}
	if (t < 3600) {
		int div = 1;
		// Works leftwards from the seconds. For 125 it draws 05 and a colon, then 125 / 60 = 2 as
		// 02, and stops because 125 / 3600 is 0: 02:05. The test for 60 draws the colon even below
		// a minute, so 5 shows as :05.
		do {
			const int n = (t / div) % 60;
			x = DrawNum(x, y, n, 2) - W(g->wiColon);
			div *= 60;
			if (div == 60 || t / div) {
				Draw(x, y, g->wiColon);
			}
		} while (t / div);
	} else {
		Draw(x - W(g->wiSucks), y, g->wiSucks);
	}
}

void DrawLF() {
	// The table is null once UnloadData has run, and a single name may be missing; either way
	// nothing is drawn and the line below moves up.
	const patch_t* name = g->wiLevelNames != nullptr ? g->wiLevelNames[g->interInput->lastMap] : nullptr;
	int y = TITLEY;
	Draw((DESIGNWIDTH - W(name)) / 2, y, name);
	y += (5 * H(name)) / 4;
	Draw((DESIGNWIDTH - W(g->wiFinished)) / 2, y, g->wiFinished);
}

void DrawEL() {
	const patch_t* name = g->wiLevelNames != nullptr ? g->wiLevelNames[g->interInput->nextMap] : nullptr;
	int y = TITLEY;
	Draw((DESIGNWIDTH - W(g->wiEntering)) / 2, y, g->wiEntering);
	y += (5 * H(name)) / 4;
	Draw((DESIGNWIDTH - W(name)) / 2, y, name);
}

// Draws the first of two candidates that fits wholly on the design grid, so a pointer can have a
// variant for places near the edge. At x = 281 a picture 40 wide with no left offset would end at
// 321, and the second one is tried.
void DrawOnLnode(int n, patch_t* const c[2]) {
	const point_t& node = lnodes[g->interInput->episode][n];
	for (int i = 0; i < 2; i++) {
		if (c[i] == nullptr) {
			continue;
		}
		const int left = node.x - c[i]->leftoffset;
		const int top = node.y - c[i]->topoffset;
		const int right = left + c[i]->width;
		const int bottom = top + c[i]->height;
		if (left >= 0 && right < DESIGNWIDTH && top >= 0 && bottom < DESIGNHEIGHT) {
			Draw(node.x, node.y, c[i]);
			return;
		}
	}
	I_Printf("Could not place patch on level %d", n + 1);
}

// The limits match the size of the name table that LoadData builds, 9 or 32.
bool AnyNumberOutsideMaps(int map) {
	return map < 0 || map >= (FirstGame() ? 9 : 32);
}

// --- loading

void LoadData() {
	char name[40];  // room for any three numbers a picture name is built from
	const int episode = g->interInput->episode;
	if (!FirstGame() || episode == 3) {
		snprintf(name, sizeof(name), "INTERPIC");
	} else {
		snprintf(name, sizeof(name), "WIMAP%d", episode);
	}
	const patch_t* background = Pic(name);
	if (background != nullptr) {
		V_DrawPatch(0, 0, 1, background);
	} else {
		// Without a picture the screen is cleared, or SlamBackground would keep copying whatever
		// screen 1 held before.
		memset(g->screenPtrs[1], 0, SCREENSIZE);
	}
	g->wiLevelNameCount = FirstGame() ? 9 : 32;
	// It has no owner pointer for the zone to clear, so UnloadData must null wiLevelNames itself
	// when it frees the level tag.
	g->wiLevelNames = (patch_t**)Allocate(g->wiLevelNameCount * (int)sizeof(patch_t*), ZTAG_LEVEL, nullptr);
	for (int i = 0; i < g->wiLevelNameCount; i++) {
		if (FirstGame()) {
			snprintf(name, sizeof(name), "WILV%d%d", episode, i);
		} else {
			snprintf(name, sizeof(name), "CWILV%2.2d", i);
		}
		g->wiLevelNames[i] = Pic(name);
	}
	if (FirstGame()) {
		g->wiYouAreHere[0] = Pic("WIURH0");
		g->wiYouAreHere[1] = Pic("WIURH1");
		g->wiSplat[0] = Pic("WISPLAT");
		// There is no second candidate for the splat; DrawOnLnode skips null entries.
		g->wiSplat[1] = nullptr;
		// Episode 3 has no row in the animation tables.
		if (episode < 3) {
			for (int a = 0; a < animCount[episode]; a++) {
				for (int f = 0; f < animFrames[episode][a]; f++) {
					// The ninth animation of episode 1 shares the fifth one's frame.
					const int own = episode == 1 && a == 8 ? 4 : a;
					snprintf(name, sizeof(name), "WIA%d%.2d%.2d", episode, own, f);
					// Only brings the frame into the cache; the pointer is not kept.
					Pic(name);
				}
			}
		}
	}
	for (int i = 0; i < 10; i++) {
		snprintf(name, sizeof(name), "WINUM%d", i);
		g->wiNum[i] = Pic(name);
	}
	g->wiMinus = Pic("WIMINUS");
	g->wiPercent = Pic("WIPCNT");
	g->wiFinished = Pic("WIF");
	g->wiEntering = Pic("WIENTER");
	g->wiKills = Pic("WIOSTK");
	g->wiItems = Pic("WIOSTI");
	g->wiSecret = Pic("WIOSTS");
	g->wiSpSecret = Pic("WISCRT2");
	g->wiFrags = Pic("WIFRGS");
	g->wiTime = Pic("WITIME");
	g->wiPar = Pic("WIPAR");
	g->wiColon = Pic("WICOLON");
	g->wiSucks = Pic("WISUCKS");
	g->wiKillers = Pic("WIKILRS");
	g->wiVictims = Pic("WIVCTMS");
	g->wiTotal = Pic("WIMSTT");
	// The two faces are requested as static, outside the level tag that UnloadData frees.
	g->wiStar = Pic("STFST01", ZTAG_STATIC);
	g->wiBStar = Pic("STFDEAD0", ZTAG_STATIC);
	for (int i = 0; i < MAXPLAYERS; i++) {
		snprintf(name, sizeof(name), "STPB%d", i);
		g->wiPlayerPatches[i] = Pic(name);
		snprintf(name, sizeof(name), "WIBP%d", i + 1);
		Pic(name);
	}
}

void UnloadData() {
	// Frees all blocks with the level tag, not only those loaded here. The name table and the
	// players' mo pointers are nulled so that nothing follows them afterwards.
	Z_FreeTags(ZTAG_LEVEL, ZTAG_LEVEL);
	g->wiLevelNames = nullptr;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i]) {
			g->players[i].mo = nullptr;
		}
	}
}

// --- states

void InitNoState() {
	g->interState = WI_NOSTATE;
	g->skipRequested = 0;
	// UpdateNoState counts down before it tests, so the tenth tic leaves.
	g->stateCountdown = 10;
}

void UpdateNoState() {
	VorkLib::ActivateGame();
	// The test holds on one tic only, as later counts are negative, so the world is left once. The
	// pictures are released before the game moves on.
	if (!--g->stateCountdown) {
		UnloadData();
		G_WorldDone();
	}
}

void InitShowNextLoc() {
	g->interState = WI_SHOWNEXTLOC;
	g->skipRequested = 0;
	// 4 x 35 = 140 tics, unless a button ends it sooner.
	g->stateCountdown = SHOWNEXTLOCDELAY * TICRATE_CLASSIC;
	VorkLib::ActivateGame();
}

void UpdateShowNextLoc() {
	if (!--g->stateCountdown || g->skipRequested) {
		InitNoState();
	} else {
		// The pointer blinks, shown for 20 tics in each 32: a count of 139 gives 11 and shows it,
		// 127 gives 31 and hides it.
		g->pointerShown = (g->stateCountdown & 31) < 20;
	}
}

// The last stage's skip: leave the statistics unless the request must wait.
bool SkipAllowed() {
	return !g->demoPlayback && (g->userGame || g->netGame);
}

void LeaveStatistics() {
	S_StartSound(nullptr, sfx_sgcock);
	LocalCalculateAchievements();
	// Game mode 2 passes over the location state and goes straight to the short final wait.
	if (g->gameMode == 2) {
		InitNoState();
	} else {
		InitShowNextLoc();
	}
}

void Pause() {
	// The countdown is reloaded here, so the next odd stage finds a full second ready.
	if (!--g->pauseCountdown) {
		Stage()++;
		g->pauseCountdown = TICRATE_CLASSIC;
	}
}

int Percent(int value, int max) {
	// Multiplies first to keep the fraction: 7 of 9 gives 700 / 9 = 77. max must not be 0, which
	// WI_Start ensures for the three totals.
	return value * 100 / max;
}

// Every statistics screen starts counting from its first stage, a second's pause ahead.
void BeginCount() {
	g->interState = WI_STATCOUNT;
	g->skipRequested = 0;
	Stage() = 1;
	g->pauseCountdown = TICRATE_CLASSIC;
}

// The counting sound, every fourth tic while a number still climbs.
void CountSound() {
	if (!(g->interClock & 3)) {
		S_StartSound(nullptr, sfx_pistol);
	}
}

void InitStats() {
	BeginCount();
	// The count starts from -1, which the drawing code leaves blank.
	g->shownKills[0] = g->shownItems[0] = g->shownSecrets[0] = -1;
	g->shownTime = g->shownPar = -1;
}

void UpdateStats() {
	const wbstartstruct_t* in = g->interInput;
	const wbplayerstruct_t& me = Plrs()[g->shownPlayer];
	const int kills = Percent(me.kills, in->maxKills);
	const int items = Percent(me.items, in->maxItems);
	const int secrets = Percent(me.secrets, in->maxSecrets);
	const int time = me.time / TICRATE_CLASSIC;
	const int par = in->parTime / TICRATE_CLASSIC;
	// The first press completes all the numbers and jumps to stage 10. The request is cleared so
	// that leaving takes a second press.
	if (g->skipRequested && Stage() != 10) {
		g->skipRequested = 0;
		g->shownKills[0] = kills;
		g->shownItems[0] = items;
		g->shownSecrets[0] = secrets;
		g->shownTime = time;
		g->shownPar = par;
		S_StartSound(nullptr, sfx_barexp);
		Stage() = 10;
		return;
	}
	int* counted[3] = {&g->shownKills[0], &g->shownItems[0], &g->shownSecrets[0]};
	const int targets[3] = {kills, items, secrets};
	switch (Stage()) {
		case 2:
		case 4:
		case 6: {
			// Turns the stage into an index: 2, 4 and 6 give 0, 1 and 2 for kills, items and
			// secrets.
			const int k = Stage() / 2 - 1;
			*counted[k] += 2;
			CountSound();
			// The last step may overshoot, so it is cut back: for 50 the count runs 1, 3 and on to
			// 49, then 51 becomes 50.
			if (*counted[k] >= targets[k]) {
				*counted[k] = targets[k];
				S_StartSound(nullptr, sfx_barexp);
				Stage()++;
			}
			break;
		}
		case 8:
			CountSound();
			g->shownTime += 3;
			if (g->shownTime >= time) {
				g->shownTime = time;
			}
			g->shownPar += 3;
			if (g->shownPar >= par) {
				g->shownPar = par;
				// Time and par climb together and the stage ends only when both have arrived. The
				// one that is done first is held at its target by the limits above.
				if (g->shownTime >= time) {
					S_StartSound(nullptr, sfx_barexp);
					Stage()++;
				}
			}
			break;
		case 10:
			if (g->skipRequested && SkipAllowed()) {
				LeaveStatistics();
			}
			break;
		default:
			Pause();
			break;
	}
}

void InitNetgameStats() {
	BeginCount();
	int fragTotal = 0;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		g->shownKills[i] = g->shownItems[i] = g->shownSecrets[i] = g->shownFrags[i] = 0;
		// A total of 0 over all players leaves out the frag column and its counting stage.
		fragTotal += FragSum(i);
	}
	g->coopShowsFrags = fragTotal != 0;
}

void UpdateNetgameStats() {
	const wbstartstruct_t* in = g->interInput;
	if (g->skipRequested && Stage() != 10) {
		g->skipRequested = 0;
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (!g->playerInGame[i]) {
				continue;
			}
			g->shownKills[i] = Percent(Plrs()[i].kills, in->maxKills);
			g->shownItems[i] = Percent(Plrs()[i].items, in->maxItems);
			g->shownSecrets[i] = Percent(Plrs()[i].secrets, in->maxSecrets);
			if (g->coopShowsFrags) {
				g->shownFrags[i] = FragSum(i);
			}
		}
		S_StartSound(nullptr, sfx_barexp);
		Stage() = 10;
		return;
	}
	switch (Stage()) {
		case 2:
		case 4:
		case 6: {
			const int k = Stage() / 2 - 1;
			int* const shownOf[3] = {g->shownKills, g->shownItems, g->shownSecrets};
			const int maxOf[3] = {in->maxKills, in->maxItems, in->maxSecrets};
			int* shown = shownOf[k];
			CountSound();
			bool stillTicking = false;
			// All players climb in step, and the stage lasts until the slowest has reached its
			// target.
			for (int i = 0; i < MAXPLAYERS; i++) {
				if (!g->playerInGame[i]) {
					continue;
				}
				const int valueOf[3] = {Plrs()[i].kills, Plrs()[i].items, Plrs()[i].secrets};
				const int target = Percent(valueOf[k], maxOf[k]);
				shown[i] += 2;
				if (shown[i] >= target) {
					shown[i] = target;
				} else {
					stillTicking = true;
				}
			}
			if (!stillTicking) {
				S_StartSound(nullptr, sfx_barexp);
				Stage()++;
				// Without frags, stages 7 and 8 are passed over; stage 9 still gives its pause
				// before 10.
				if (Stage() == 7 && !g->coopShowsFrags) {
					Stage() = 9;
				}
			}
			break;
		}
		case 8: {
			CountSound();
			bool stillTicking = false;
			for (int i = 0; i < MAXPLAYERS; i++) {
				if (!g->playerInGame[i]) {
					continue;
				}
				const int target = FragSum(i);
				g->shownFrags[i] += 1;
				// A negative sum is reached at once: from 0 the first step gives 1, which is above
				// -2, so -2 is shown.
				if (g->shownFrags[i] >= target) {
					g->shownFrags[i] = target;
				} else {
					stillTicking = true;
				}
			}
			if (!stillTicking) {
				S_StartSound(nullptr, sfx_pldeth);
				Stage()++;
			}
			break;
		}
		case 10:
			if (g->skipRequested && SkipAllowed()) {
				LeaveStatistics();
			}
			break;
		default:
			Pause();
			break;
	}
}

void InitDeathmatchStats() {
	BeginCount();
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		for (int j = 0; j < MAXPLAYERS; j++) {
			if (g->playerInGame[j]) {
				g->shownFragMatrix[i][j] = 0;
			}
		}
		g->shownFragTotals[i] = 0;
	}
	if (!common->IsMultiplayer()) {
		LocalCalculateAchievements();
	}
}

// Keeps a value within the two digits that the deathmatch table draws.
int Clamp99(int v) {
	return v > 99 ? 99 : v < -99 ? -99 : v;
}

void UpdateDeathmatchStats() {
	if (g->skipRequested && Stage() != 4) {
		g->skipRequested = 0;
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (!g->playerInGame[i]) {
				continue;
			}
			for (int j = 0; j < MAXPLAYERS; j++) {
				if (g->playerInGame[j]) {
					g->shownFragMatrix[i][j] = Clamp99(Plrs()[i].frags[j]);
				}
			}
			g->shownFragTotals[i] = Clamp99(FragSum(i));
		}
		S_StartSound(nullptr, sfx_barexp);
		Stage() = 4;
		return;
	}
	if (Stage() == 2) {
		CountSound();
		bool stillTicking = false;
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (!g->playerInGame[i]) {
				continue;
			}
			for (int j = 0; j < MAXPLAYERS; j++) {
				if (!g->playerInGame[j]) {
					continue;
				}
				const int target = Clamp99(Plrs()[i].frags[j]);
				int& shown = g->shownFragMatrix[i][j];
				// Frags can be negative, so the count moves either way: a target of -2 goes 0, -1,
				// -2. The stage ends on the first tic that finds nothing left to change.
				if (shown != target) {
					shown += shown < target ? 1 : -1;
					stillTicking = true;
				}
			}
			// Totals are not counted up; they show their final value from the first tic of this
			// stage.
			g->shownFragTotals[i] = Clamp99(FragSum(i));
		}
		if (!stillTicking) {
			S_StartSound(nullptr, sfx_barexp);
			Stage()++;
		}
	} else if (Stage() == 4) {
		if (g->skipRequested && SkipAllowed()) {
			// A deathmatch ends the match here and does not go on to the next-location state.
			VorkLib::HandleEndMatch();
		}
	} else {
		Pause();
	}
}

// Turns button states into single requests: only the change from up to down counts, so a held
// button cannot skip two screens. A press by any player in the game serves for all of them.
void CheckForAccelerate() {
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		player_s* p = &g->players[i];
		if (p->cmd.buttons & BT_ATTACK) {
			if (!p->attackDown) {
				g->skipRequested = 1;
			}
			p->attackDown = 1;
		} else {
			p->attackDown = 0;
		}
		if (p->cmd.buttons & BT_USE) {
			if (!p->useDown) {
				g->skipRequested = 1;
			}
			p->useDown = 1;
		} else {
			p->useDown = 0;
		}
	}
}

// --- screens

void DrawStats() {
	SlamBackground();
	DrawLF();
	// Lines are one and a half digit heights apart: digits 12 high give 18.
	const int lh = (3 * H(g->wiNum[0])) / 2;
	Draw(SP_STATSX, SP_STATSY, g->wiKills);
	DrawPercent(DESIGNWIDTH - SP_STATSX, SP_STATSY, g->shownKills[0]);
	Draw(SP_STATSX, SP_STATSY + lh, g->wiItems);
	DrawPercent(DESIGNWIDTH - SP_STATSX, SP_STATSY + lh, g->shownItems[0]);
	Draw(SP_STATSX, SP_STATSY + 2 * lh, g->wiSpSecret);
	DrawPercent(DESIGNWIDTH - SP_STATSX, SP_STATSY + 2 * lh, g->shownSecrets[0]);
	Draw(SP_TIMEX, SP_TIMEY, g->wiTime);
	DrawTime(DESIGNWIDTH / 2 - SP_TIMEX, SP_TIMEY, g->shownTime);
	Draw(DESIGNWIDTH / 2 + SP_TIMEX, SP_TIMEY, g->wiPar);
	DrawTime(DESIGNWIDTH - SP_TIMEX, SP_TIMEY, g->shownPar);
}

void DrawNetgameStats() {
	SlamBackground();
	DrawLF();
	const int pw = W(g->wiPercent);
	// The right edge of the player pictures. Without the frag column the whole table moves 32 to
	// the right.
	const int sx = 32 + W(g->wiStar) / 2 + (g->coopShowsFrags ? 0 : 32);
	Draw(sx + NG_SPACINGX - W(g->wiKills), NG_STATSY, g->wiKills);
	Draw(sx + 2 * NG_SPACINGX - W(g->wiItems), NG_STATSY, g->wiItems);
	Draw(sx + 3 * NG_SPACINGX - W(g->wiSecret), NG_STATSY, g->wiSecret);
	if (g->coopShowsFrags) {
		Draw(sx + 4 * NG_SPACINGX - W(g->wiFrags), NG_STATSY, g->wiFrags);
	}
	int y = NG_STATSY + H(g->wiKills);
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		Draw(sx - W(g->wiPlayerPatches[i]), y, g->wiPlayerPatches[i]);
		if (i == g->shownPlayer) {
			Draw(sx - W(g->wiPlayerPatches[i]), y, g->wiStar);
		}
		// The sign starts its own width before the column's edge, so it ends flush with the
		// heading above.
		DrawPercent(sx + NG_SPACINGX - pw, y + 10, g->shownKills[i]);
		DrawPercent(sx + 2 * NG_SPACINGX - pw, y + 10, g->shownItems[i]);
		DrawPercent(sx + 3 * NG_SPACINGX - pw, y + 10, g->shownSecrets[i]);
		if (g->coopShowsFrags) {
			DrawNum(sx + 4 * NG_SPACINGX, y + 10, g->shownFrags[i], -1);
		}
		// Only players in the game take up a row, so the list has no gaps.
		y += 33;
	}
}

void DrawDeathmatchStats() {
	SlamBackground();
	DrawLF();
	Draw(DM_TOTALSX - W(g->wiTotal) / 2, 45, g->wiTotal);
	Draw(DM_KILLERSX, DM_KILLERSY, g->wiKillers);
	Draw(DM_VICTIMSX, DM_VICTIMSY, g->wiVictims);
	int x = DM_MATRIXX + DM_SPACINGX;
	int y = DM_MATRIXY;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i]) {
			const patch_t* p = g->wiPlayerPatches[i];
			Draw(x - W(p) / 2, 35, p);
			Draw(DM_MATRIXX - W(p) / 2, y, p);
			if (i == g->shownPlayer) {
				Draw(x - W(p) / 2, 35, g->wiBStar);
				Draw(DM_MATRIXX - W(p) / 2, y, g->wiStar);
			}
		}
		// Moves on for absent players too: each number keeps its own column and row, and the
		// figures below step in the same way.
		x += DM_SPACINGX;
		y += 33;
	}
	y = DM_MATRIXY + 10;
	const int w = W(g->wiNum[0]);
	for (int i = 0; i < MAXPLAYERS; i++) {
		x = DM_MATRIXX + DM_SPACINGX;
		if (g->playerInGame[i]) {
			for (int j = 0; j < MAXPLAYERS; j++) {
				if (g->playerInGame[j]) {
					// DrawNum takes the right edge, so x + w centres two digits of width w on the
					// column.
					DrawNum(x + w, y, g->shownFragMatrix[i][j], 2);
				}
				x += DM_SPACINGX;
			}
			DrawNum(DM_TOTALSX + w, y, g->shownFragTotals[i], 2);
		}
		y += 33;
	}
}

void DrawShowNextLoc() {
	SlamBackground();
	const wbstartstruct_t* in = g->interInput;
	if (FirstGame() && in->episode < 3) {
		// After map 8, lastMap does not tell how far the player had come, so the map before the
		// next one does: nextMap 5 marks 0 to 4.
		const int last = in->lastMap == 8 ? in->nextMap - 1 : in->lastMap;
		for (int i = 0; i <= last && i < 9; i++) {
			DrawOnLnode(i, g->wiSplat);
		}
		if (in->didSecret) {
			DrawOnLnode(8, g->wiSplat);
		}
		// The range is tested here because nextMap indexes the positions directly.
		if (g->pointerShown && in->nextMap >= 0 && in->nextMap < 9) {
			DrawOnLnode(in->nextMap, g->wiYouAreHere);
		}
	}
	if (!FirstGame() && in->nextMap == 30) {
		return;
	}
	DrawEL();
}

}  // namespace

void WI_Start(wbstartstruct_t* wbs) {
	g->skipRequested = 0;
	g->stateCountdown = 0;
	g->interClock = 0;
	g->interInput = wbs;
	g->shownPlayer = wbs->playerNum;
	// These totals are divisors in Percent. With 1 in place of 0, a map that has none shows 0
	// percent.
	if (!wbs->maxKills) {
		wbs->maxKills = 1;
	}
	if (!wbs->maxItems) {
		wbs->maxItems = 1;
	}
	if (!wbs->maxSecrets) {
		wbs->maxSecrets = 1;
	}
	// Comes before the range check, so episodes 3 to 5 become 0 to 2 instead of being reset to 0.
	if (g->gameMode != 3 && wbs->episode > 2) {
		wbs->episode -= 3;
	}
	// Map numbers index the name pictures and locations: a bad record must not read past them.
	if (wbs->episode < 0 || wbs->episode > 3) {
		wbs->episode = 0;
	}
	if (AnyNumberOutsideMaps(wbs->lastMap)) {
		wbs->lastMap = 0;
	}
	if (AnyNumberOutsideMaps(wbs->nextMap)) {
		wbs->nextMap = 0;
	}
	if (wbs->playerNum < 0 || wbs->playerNum >= MAXPLAYERS) {
		g->shownPlayer = wbs->playerNum = 0;
	}
	// Must follow the repairs above: the episode goes into picture names and selects a row of the
	// animation tables.
	LoadData();
	if (g->deathmatch) {
		InitDeathmatchStats();
	} else if (g->netGame) {
		InitNetgameStats();
	} else {
		InitStats();
	}
}

void WI_Ticker() {
	if (g->interInput == nullptr) {
		return;
	}
	// WI_Start sets the clock to 0, so the music starts on the first tic and only then.
	if (++g->interClock == 1) {
		S_ChangeMusic(g->gameMode == 2 ? mus_dm2int : mus_inter, 1);
	}
	// Runs before the state update, so a press takes effect in the same tic.
	CheckForAccelerate();
	switch (g->interState) {
		case WI_STATCOUNT:
			if (g->deathmatch) {
				UpdateDeathmatchStats();
			} else if (g->netGame) {
				UpdateNetgameStats();
			} else {
				UpdateStats();
			}
			break;
		case WI_SHOWNEXTLOC:
			UpdateShowNextLoc();
			break;
		case WI_NOSTATE:
			UpdateNoState();
			break;
	}
}

void WI_Drawer() {
	if (g->interInput == nullptr) {
		return;
	}
	switch (g->interState) {
		case WI_STATCOUNT:
			if (g->deathmatch) {
				DrawDeathmatchStats();
			} else if (g->netGame) {
				DrawNetgameStats();
			} else {
				DrawStats();
			}
			break;
		case WI_SHOWNEXTLOC:
			DrawShowNextLoc();
			break;
		case WI_NOSTATE:
			// The blinking stops during the final wait and the pointer stays on.
			g->pointerShown = 1;
			DrawShowNextLoc();
			break;
	}
}
