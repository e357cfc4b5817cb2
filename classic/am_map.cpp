/*
 * Keeps a rectangular window over the level in 16.16 map units and turns the map lines under it
 * into pixels in screen 0. Key events set state in g: follow and grid flags, zoom factors, pan
 * steps and marks. AM_Ticker applies zoom and pan once per call, and AM_Drawer projects, clips and
 * plots the result. AM_Start has to run first, because it sets up the scales, the window and the
 * player the other steps read. The two scales are reciprocals and the window size is derived from
 * them, so they change together.
 */
#include "classic/am_map.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/st_stuff.h"
#include "classic/tables.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

const int KEY_TAB = 15;
const int KEY_ZOOMIN = 13;   // "="
const int KEY_ZOOMOUT = 12;  // "-"
const int KEY_BIGMAP = 11;   // "0"
const int KEY_FOLLOW = 33;   // "F"
const int KEY_GRID = 34;     // "G"
const int KEY_MARK = 50;     // "M"
const int KEY_CLEAR = 46;    // "C"
const int KEY_UP = 200;
const int KEY_DOWN = 208;
const int KEY_LEFT = 203;
const int KEY_RIGHT = 205;

const int BACKGROUND = 0;
const int WALLCOLORS = 176;
const int TSWALLCOLORS = 184;
const int FDWALLCOLORS = 64;
const int CDWALLCOLORS = 231;
const int MAPPOWERWALLCOLORS = 99;
const int GRIDCOLORS = 104;
const int YOURCOLORS = 209;
const int INVISCOLOR = 246;
const int XHAIRCOLORS = 96;
const int playerColors[MAXPLAYERS] = {112, 96, 64, 176};

// Zoom factors per tick in 16.16: 66846 / 65536 is about 1.02 and 64250 / 65536 about 0.98, so one
// step in and one step out nearly cancel.
const fixed16_t ZOOM_IN = 66846;
const fixed16_t ZOOM_OUT = 64250;
const int F_PANINC = 4;
const int MAPBLOCKUNITS = 128;

const int ML_SECRET = 0x20;
const int ML_DONTDRAW = 0x80;
const int ML_MAPPED = 0x100;

// The arrow points along +x, the direction of angle 0, in 16.16 map units around the player:
// -1048576 is -16 units and the tip at 1198372 is about 18.3.
const mline_t playerArrow[7] = {
    {{-1048576, 0}, {1198372, 0}},       {{1198372, 0}, {599186, 299593}},     {{1198372, 0}, {599186, -299593}},
    {{-1048576, 0}, {-1348168, 299593}}, {{-1048576, 0}, {-1348168, -299593}}, {{-748983, 0}, {-1048576, 299593}},
    {{-748983, 0}, {-1048576, -299593}},
};

// The shift drops the fraction: at a scale of 0.5, a length of 101 map units gives 50 pixels.
int MTOF(fixed16_t d) {
	return FixedMul(d, g->scaleMtof) >> 16;
}

// The result holds for the current zoom only; a stored value goes stale once scaleFtom changes.
fixed16_t FTOM(int p) {
	return FixedMul(p << 16, g->scaleFtom);
}

int CXMTOF(fixed16_t x) {
	return g->frameX + MTOF(x - g->windowX);
}

// Map y grows upwards and frame y downwards, hence the subtraction. A point on the window's lower
// edge gives frameHeight, one row past the last, which ClipMline then treats as outside.
int CYMTOF(fixed16_t y) {
	return g->frameY + (g->frameHeight - MTOF(y - g->windowY));
}

// Has to follow each change of the window's origin or size, since ClipMline rejects lines against
// these corners.
void UpdateCorners() {
	g->windowX2 = g->windowX + g->windowWidth;
	g->windowY2 = g->windowY + g->windowHeight;
}

void SetMessage(const char* text) {
	if (g->automapPlayer != nullptr) {
		g->automapPlayer->message = text;
	}
}

// Resizes the window about its centre: the origin moves to the centre, the size is recomputed,
// then half the new size is taken off. With x 0 and width 1000, a new width of 500 gives x 250.
// scaleFtom must already hold the new scale.
void ActivateNewScale() {
	g->windowX += g->windowWidth / 2;
	g->windowY += g->windowHeight / 2;
	g->windowWidth = FTOM(g->frameWidth);
	g->windowHeight = FTOM(g->frameHeight);
	g->windowX -= g->windowWidth / 2;
	g->windowY -= g->windowHeight / 2;
	UpdateCorners();
}

void SaveScaleAndLoc() {
	g->savedWindow[0] = g->windowWidth;
	g->savedWindow[1] = g->windowHeight;
	g->savedWindow[2] = g->windowX;
	g->savedWindow[3] = g->windowY;
}

// Undoes the big map view. In follow mode the saved origin is ignored and the window centres on
// the player, who may have moved since the save. The scales are not saved but worked out again
// from the saved width, which must be above zero to divide by.
void RestoreScaleAndLoc() {
	g->windowWidth = g->savedWindow[0];
	g->windowHeight = g->savedWindow[1];
	const mobj_t* mo = g->automapPlayer != nullptr ? g->automapPlayer->mo : nullptr;
	if (g->followPlayer && mo != nullptr) {
		g->windowX = mo->x - g->windowWidth / 2;
		g->windowY = mo->y - g->windowHeight / 2;
	} else {
		g->windowX = g->savedWindow[2];
		g->windowY = g->savedWindow[3];
	}
	UpdateCorners();
	if (g->windowWidth > 0) {
		g->scaleMtof = FixedDiv(g->frameWidth << 16, g->windowWidth);
		g->scaleFtom = FixedDiv(FRACUNIT, g->scaleMtof);
	}
}

void MinOutWindowScale() {
	g->scaleMtof = g->minScale;
	g->scaleFtom = FixedDiv(FRACUNIT, g->scaleMtof);
	ActivateNewScale();
}

void MaxOutWindowScale() {
	g->scaleMtof = g->maxScale;
	g->scaleFtom = FixedDiv(FRACUNIT, g->scaleMtof);
	ActivateNewScale();
}

// Keeps the window's centre inside the level's bounds.
void ClampWindow() {
	// With a map maximum of 1000 and a window 400 wide, windowX stops at 800, so up to half the
	// window can lie beyond the level.
	if (g->windowX + g->windowWidth / 2 > g->mapMaxX) {
		g->windowX = g->mapMaxX - g->windowWidth / 2;
	} else if (g->windowX + g->windowWidth / 2 < g->mapMinX) {
		g->windowX = g->mapMinX - g->windowWidth / 2;
	}
	if (g->windowY + g->windowHeight / 2 > g->mapMaxY) {
		g->windowY = g->mapMaxY - g->windowHeight / 2;
	} else if (g->windowY + g->windowHeight / 2 < g->mapMinY) {
		g->windowY = g->mapMinY - g->windowHeight / 2;
	}
	UpdateCorners();
}

// Panning ends follow mode. A pan step still active when follow mode is switched on therefore
// turns it off again at the next tick.
void ChangeWindowLoc() {
	if (g->panStepX || g->panStepY) {
		g->followPlayer = 0;
		g->followLastX = INT_MAX;
	}
	g->windowX += g->panStepX;
	g->windowY += g->panStepY;
	ClampWindow();
}

// Compounds the zoom factor once per tick while a zoom key is down, stopping at the scales
// LevelInit worked out. Each branch ends in ActivateNewScale, so the centre stays put.
void ChangeWindowScale() {
	g->scaleMtof = FixedMul(g->scaleMtof, g->zoomStepMtof);
	g->scaleFtom = FixedDiv(FRACUNIT, g->scaleMtof);
	if (g->scaleMtof < g->minScale) {
		MinOutWindowScale();
	} else if (g->scaleMtof > g->maxScale) {
		MaxOutWindowScale();
	} else {
		ActivateNewScale();
	}
}

void DoFollowPlayer() {
	const mobj_t* mo = g->automapPlayer != nullptr ? g->automapPlayer->mo : nullptr;
	// Nothing to do while the player stands still. Setting followLastX to INT_MAX elsewhere makes
	// this test fail and forces a new centring.
	if (mo == nullptr || (g->followLastX == mo->x && g->followLastY == mo->y)) {
		return;
	}
	// Going to pixels and back rounds the position to a whole pixel, so the window scrolls in
	// pixel steps.
	g->windowX = FTOM(MTOF(mo->x)) - g->windowWidth / 2;
	g->windowY = FTOM(MTOF(mo->y)) - g->windowHeight / 2;
	UpdateCorners();
	g->followLastX = mo->x;
	g->followLastY = mo->y;
}

void ClearMarks() {
	for (int i = 0; i < AM_NUMMARKPOINTS; i++) {
		// An x of -1 marks a free slot; DrawMarks tests x alone, so y can keep its old value.
		g->markPoints[i].x = -1;
	}
	g->nextMark = 0;
}

// Marks the window's centre, not the player. The message is built before nextMark advances, so its
// number matches the digit drawn. After mark 9 the index wraps to 0 and the oldest mark is
// overwritten.
void AddMark() {
	snprintf(g->markMessage, sizeof(g->markMessage), "%s %d", "Marked Spot", g->nextMark);
	SetMessage(g->markMessage);
	g->markPoints[g->nextMark].x = g->windowX + g->windowWidth / 2;
	g->markPoints[g->nextMark].y = g->windowY + g->windowHeight / 2;
	g->nextMark = (g->nextMark + 1) % AM_NUMMARKPOINTS;
}

void LevelInit() {
	// OutCode and DrawFline compare with 0 and the frame size without adding frameX or frameY, so
	// the frame has to start at 0, 0.
	g->frameX = g->frameY = 0;
	g->frameWidth = g->frameInitWidth;
	g->frameHeight = g->frameInitHeight;
	ClearMarks();
	// The bounds start inverted so that the first vertex replaces all four; with no vertices they
	// are set to 0 below.
	g->mapMinX = g->mapMinY = INT_MAX;
	g->mapMaxX = g->mapMaxY = -INT_MAX;
	for (int i = 0; i < g->vertexCount; i++) {
		const vert_t& v = g->vertexArray[i];
		g->mapMinX = v.x < g->mapMinX ? v.x : g->mapMinX;
		g->mapMaxX = v.x > g->mapMaxX ? v.x : g->mapMaxX;
		g->mapMinY = v.y < g->mapMinY ? v.y : g->mapMinY;
		g->mapMaxY = v.y > g->mapMaxY ? v.y : g->mapMaxY;
	}
	if (g->vertexCount == 0) {
		g->mapMinX = g->mapMinY = g->mapMaxX = g->mapMaxY = 0;
	}
	g->mapWidth = g->mapMaxX - g->mapMinX;
	g->mapHeight = g->mapMaxY - g->mapMinY;
	// A level of one point has no extent: keep the divisions defined.
	const fixed16_t a = FixedDiv(g->frameWidth << 16, g->mapWidth > 0 ? g->mapWidth : FRACUNIT);
	const fixed16_t b = FixedDiv(g->frameHeight << 16, g->mapHeight > 0 ? g->mapHeight : FRACUNIT);
	// The smaller ratio is the one at which both the width and the height of the level fit the
	// frame.
	g->minScale = a < b ? a : b;
	// The closest zoom shows 32 map units over the frame's height.
	g->maxScale = FixedDiv(g->frameHeight << 16, 32 << 16);
	// 45875 is about 0.7 in 16.16, so the map opens at about 1.43 times the minimum scale. In a
	// level so small that this passes maxScale, it opens at the minimum instead.
	g->scaleMtof = FixedDiv(g->minScale, 45875);
	if (g->scaleMtof > g->maxScale) {
		g->scaleMtof = g->minScale;
	}
	g->scaleFtom = FixedDiv(FRACUNIT, g->scaleMtof);
}

// Prepares the window each time the map opens. It reads scaleFtom, so LevelInit must have run for
// this level before it.
void InitVariables() {
	g->automapActive = 1;
	g->followLastX = INT_MAX;
	g->panStepX = g->panStepY = 0;
	g->zoomStepMtof = g->zoomStepFtom = FRACUNIT;
	g->windowWidth = FTOM(g->frameWidth);
	g->windowHeight = FTOM(g->frameHeight);
	int pnum = g->consolePlayer;
	// When the console player is not in the game, the first player who is gets followed; if nobody
	// is, the console player stays the choice.
	if (!g->playerInGame[pnum]) {
		for (pnum = 0; pnum < MAXPLAYERS && !g->playerInGame[pnum]; pnum++) {
		}
		if (pnum == MAXPLAYERS) {
			pnum = g->consolePlayer;
		}
	}
	g->automapPlayer = &g->players[pnum];
	if (g->automapPlayer->mo != nullptr) {
		g->windowX = g->automapPlayer->mo->x - g->windowWidth / 2;
		g->windowY = g->automapPlayer->mo->y - g->windowHeight / 2;
	}
	ClampWindow();
	SaveScaleAndLoc();
	// Tells the status bar that the map has opened, using a key-up event whose data1 is a notice
	// code rather than a key.
	event_t notice = {evKeyUp, AUTOMAP_NOTICE_ENTERED, 0, 0};
	ST_Responder(&notice);
}

// Gives one bit per side a point lies beyond: 8 above, 4 below, 1 left, 2 right, and 0 for inside.
// Two ends sharing a bit lie beyond the same side, so their line cannot cross the frame.
int OutCode(int x, int y) {
	int code = 0;
	if (y < 0) {
		code |= 8;
	} else if (y >= g->frameHeight) {
		code |= 4;
	}
	if (x < 0) {
		code |= 1;
	} else if (x >= g->frameWidth) {
		code |= 2;
	}
	return code;
}

// Rejects lines wholly to one side of the window in map units first, which saves projecting them.
// The rest are projected and cut at the frame edges in the Cohen-Sutherland way. fl is only
// meaningful when the result is true.
bool ClipMline(const mline_t& ml, fline_t& fl) {
	if ((ml.a.y > g->windowY2 && ml.b.y > g->windowY2) || (ml.a.y < g->windowY && ml.b.y < g->windowY) ||
	    (ml.a.x < g->windowX && ml.b.x < g->windowX) || (ml.a.x > g->windowX2 && ml.b.x > g->windowX2)) {
		return false;
	}
	fl.a = {CXMTOF(ml.a.x), CYMTOF(ml.a.y)};
	fl.b = {CXMTOF(ml.b.x), CYMTOF(ml.b.y)};
	int code1 = OutCode(fl.a.x, fl.a.y);
	int code2 = OutCode(fl.b.x, fl.b.y);
	while (code1 | code2) {
		if (code1 & code2) {
			return false;
		}
		const int outside = code1 ? code1 : code2;
		// 64-bit values keep the products below from overflowing for ends far outside the frame.
		const long long ax = fl.a.x, ay = fl.a.y, bx = fl.b.x, by = fl.b.y;
		fpoint_t p;
		if (outside & 8) {
			// The divisor cannot be zero: one end is above the frame and the other is not, or the
			// shared-bit test would have returned. From (10, -20) to (30, 20), x is 10 + 20 * -20
			// / -40 = 20.
			p = {(int)(ax + (bx - ax) * ay / (ay - by)), 0};
		} else if (outside & 4) {
			p = {(int)(ax + (bx - ax) * (ay - g->frameHeight) / (ay - by)), g->frameHeight - 1};
		} else if (outside & 2) {
			p = {g->frameWidth - 1, (int)(ay + (by - ay) * (g->frameWidth - 1 - ax) / (bx - ax))};
		} else {
			p = {0, (int)(ay + (by - ay) * (-ax) / (bx - ax))};
		}
		// The codes share no bit here, so they cannot be equal and this comparison finds the end
		// that was cut.
		if (outside == code1) {
			fl.a = p;
			code1 = OutCode(p.x, p.y);
		} else {
			fl.b = p;
			code2 = OutCode(p.x, p.y);
		}
	}
	return true;
}

// Plots a line with integer Bresenham stepping, one pixel per step along the longer axis. Both
// ends must already lie inside the frame, as the loops write to the screen without further checks.
void DrawFline(const fline_t& fl, int colour) {
	if (fl.a.x < 0 || fl.a.x >= g->frameWidth || fl.a.y < 0 || fl.a.y >= g->frameHeight || fl.b.x < 0 ||
	    fl.b.x >= g->frameWidth || fl.b.y < 0 || fl.b.y >= g->frameHeight) {
		static int misses;
		I_PrintfE("automap: line outside the frame %d\n", misses++);
		return;
	}
	byte* fb = g->screenPtrs[0];
	int x = fl.a.x;
	int y = fl.a.y;
	const int dx = fl.b.x - fl.a.x;
	const int ax = 2 * (dx < 0 ? -dx : dx);
	const int sx = dx < 0 ? -1 : 1;
	const int dy = fl.b.y - fl.a.y;
	const int ay = 2 * (dy < 0 ? -dy : dy);
	const int sy = dy < 0 ? -1 : 1;
	if (ax > ay) {
		// d is the doubled error term; reaching zero moves one pixel on the short axis. From (0,
		// 0) to (4, 2), ax is 8, ay 4 and d starts at 0, giving (0,0), (1,1), (2,1), (3,2), (4,2).
		int d = ay - ax / 2;
		for (;;) {
			fb[y * g->frameWidth + x] = (byte)colour;
			if (x == fl.b.x) {
				return;
			}
			if (d >= 0) {
				y += sy;
				d -= ax;
			}
			x += sx;
			d += ay;
		}
	}
	// Steep lines, exact diagonals and single points come here; a single point is plotted once and
	// ends at the first test.
	int d = ax - ay / 2;
	for (;;) {
		fb[y * g->frameWidth + x] = (byte)colour;
		if (y == fl.b.y) {
			return;
		}
		if (d >= 0) {
			x += sx;
			d -= ay;
		}
		y += sy;
		d += ax;
	}
}

void DrawMline(const mline_t& ml, int colour) {
	fline_t fl;
	if (ClipMline(ml, fl)) {
		DrawFline(fl, colour);
	}
}

// Remainder truncating toward zero, as the grid's start needs.
fixed16_t Mod(fixed16_t a, fixed16_t b) {
	return a % b;
}

void DrawGrid() {
	const fixed16_t unit = MAPBLOCKUNITS << FRACBITS;
	fixed16_t start = g->windowX;
	if (Mod(start - g->blockmapOriginX, unit)) {
		// Moves on to the next grid line: with the window 300 units right of the blockmap origin,
		// the remainder is 44 and adding 84 gives 384, three blocks of 128.
		start += unit - Mod(start - g->blockmapOriginX, unit);
	}
	const fixed16_t endX = g->windowX + g->windowWidth;
	for (fixed16_t x = start; x < endX; x += unit) {
		DrawMline({{x, g->windowY}, {x, g->windowY + g->windowHeight}}, GRIDCOLORS);
	}
	start = g->windowY;
	if (Mod(start - g->blockmapOriginY, unit)) {
		start += unit - Mod(start - g->blockmapOriginY, unit);
	}
	const fixed16_t endY = g->windowY + g->windowHeight;
	for (fixed16_t y = start; y < endY; y += unit) {
		DrawMline({{g->windowX, y}, {g->windowX + g->windowWidth, y}}, GRIDCOLORS);
	}
}

// Chooses a colour by what the line separates. Seen two-sided lines with equal floors and ceilings
// are left out, and a floor difference wins over a ceiling difference. The computer map adds the
// unseen lines in their own colour, but ML_DONTDRAW hides a line even then.
void DrawWalls() {
	const bool computerMap = g->automapPlayer != nullptr && g->automapPlayer->powers[pw_allmap];
	for (int i = 0; i < g->lineCount; i++) {
		const line_s& line = g->lineArray[i];
		const mline_t l = {{line.v1->x, line.v1->y}, {line.v2->x, line.v2->y}};
		if (line.flags & ML_DONTDRAW) {
			continue;
		}
		if (line.flags & ML_MAPPED) {
			// One-sided lines have to be settled first, because the height tests below read
			// backSector.
			if (line.backSector == nullptr) {
				DrawMline(l, WALLCOLORS);
			} else if (line.special == 39) {
				DrawMline(l, TSWALLCOLORS);
			} else if (line.flags & ML_SECRET) {
				// Drawn like a one-sided wall, so the map does not give the secret away.
				DrawMline(l, WALLCOLORS);
			} else if (line.backSector->floorHeight != line.frontSector->floorHeight) {
				DrawMline(l, FDWALLCOLORS);
			} else if (line.backSector->ceilingHeight != line.frontSector->ceilingHeight) {
				DrawMline(l, CDWALLCOLORS);
			}
		} else if (computerMap) {
			DrawMline(l, MAPPOWERWALLCOLORS);
		}
	}
}

void Rotate(fixed16_t& x, fixed16_t& y, angle32_t a) {
	const int fine = (int)(a >> ANGLETOFINESHIFT);
	// The new x waits in tmpx because the y formula still needs the old x.
	const fixed16_t tmpx = FixedMul(x, finecosine[fine]) - FixedMul(y, finesine[fine]);
	y = FixedMul(x, finesine[fine]) + FixedMul(y, finecosine[fine]);
	x = tmpx;
}

void DrawLineCharacter(const mline_t* lines, int count, angle32_t angle, int colour, fixed16_t x, fixed16_t y) {
	for (int i = 0; i < count; i++) {
		// Works on a copy, so the shared shape stays unturned. Rotation is about the shape's own
		// origin and so must come before the move to x, y.
		mline_t l = lines[i];
		if (angle) {
			Rotate(l.a.x, l.a.y, angle);
			Rotate(l.b.x, l.b.y, angle);
		}
		l.a.x += x;
		l.a.y += y;
		l.b.x += x;
		l.b.y += y;
		DrawMline(l, colour);
	}
}

void DrawPlayers() {
	if (!g->netGame) {
		const mobj_t* mo = g->automapPlayer != nullptr ? g->automapPlayer->mo : nullptr;
		if (mo != nullptr) {
			DrawLineCharacter(playerArrow, 7, mo->angle, YOURCOLORS, mo->x, mo->y);
		}
		return;
	}
	for (int i = 0; i < MAXPLAYERS; i++) {
		const player_s* p = &g->players[i];
		// In deathmatch only the followed player's own arrow is drawn, so opponents' positions
		// stay hidden.
		if (!g->playerInGame[i] || p->mo == nullptr || (g->deathmatch && p != g->automapPlayer)) {
			continue;
		}
		const int colour = p->powers[pw_invisibility] ? INVISCOLOR : playerColors[i];
		DrawLineCharacter(playerArrow, 7, p->mo->angle, colour, p->mo->x, p->mo->y);
	}
}

void DrawMarks() {
	for (int i = 0; i < AM_NUMMARKPOINTS; i++) {
		if (g->markPoints[i].x == -1 || g->markDigits[i] == nullptr) {
			continue;
		}
		const int fx = CXMTOF(g->markPoints[i].x);
		const int fy = CYMTOF(g->markPoints[i].y);
		// The margins of 5 and 6 pixels drop marks too near the right or lower edge.
		if (fx >= g->frameX && fx <= g->frameWidth - 5 && fy >= g->frameY && fy <= g->frameHeight - 6) {
			V_DrawPatch(fx / DESIGNSCALE, fy / DESIGNSCALE, 0, g->markDigits[i]);
		}
	}
}

}  // namespace

void AM_Stop() {
	g->automapActive = 0;
	g->automapStopped = 1;
}

void AM_Start() {
	if (!g->automapStopped) {
		AM_Stop();
	}
	g->automapStopped = 0;
	// Bounds, scales and marks are reset only for a different map or episode, so reopening the map
	// in the same level keeps its zoom and marks.
	if (g->automapLastMap != g->gameMap || g->automapLastEpisode != g->gameEpisode) {
		LevelInit();
		g->automapLastMap = g->gameMap;
		g->automapLastEpisode = g->gameEpisode;
	}
	InitVariables();
	for (int i = 0; i < AM_NUMMARKPOINTS; i++) {
		char name[32];
		snprintf(name, sizeof(name), "AMMNUM%d", i);
		g->markDigits[i] = V_CacheDecoration(name, ZTAG_STATIC);
	}
}

// While the map is closed, only the tab key is used. Key releases stop a zoom or pan but return 0,
// so they remain available to other responders.
int AM_Responder(event_t* ev) {
	if (!g->automapActive) {
		if (ev->type == evKeyDown && ev->data1 == KEY_TAB) {
			AM_Start();
			g->viewActive = 0;
			return 1;
		}
		return 0;
	}
	if (ev->type == evKeyUp) {
		switch (ev->data1) {
			case KEY_ZOOMIN:
			case KEY_ZOOMOUT:
				g->zoomStepMtof = g->zoomStepFtom = FRACUNIT;
				break;
			case KEY_UP:
			case KEY_DOWN:
				if (!g->followPlayer) {
					g->panStepY = 0;
				}
				break;
			case KEY_LEFT:
			case KEY_RIGHT:
				if (!g->followPlayer) {
					g->panStepX = 0;
				}
				break;
		}
		return 0;
	}
	if (ev->type != evKeyDown) {
		return 0;
	}
	switch (ev->data1) {
		case KEY_TAB:
			// Cleared so that the next press of the big map key after reopening saves the view
			// instead of restoring an old one.
			g->bigMap = 0;
			g->viewActive = 1;
			AM_Stop();
			return 1;
		case KEY_ZOOMIN:
			g->zoomStepMtof = ZOOM_IN;
			g->zoomStepFtom = ZOOM_OUT;
			return 1;
		case KEY_ZOOMOUT:
			g->zoomStepMtof = ZOOM_OUT;
			g->zoomStepFtom = ZOOM_IN;
			return 1;
		case KEY_BIGMAP:
			g->bigMap = !g->bigMap;
			if (g->bigMap) {
				// Must come before zooming out, which overwrites the window's size and origin.
				SaveScaleAndLoc();
				MinOutWindowScale();
			} else {
				RestoreScaleAndLoc();
			}
			return 1;
		case KEY_FOLLOW:
			g->followPlayer = !g->followPlayer;
			g->followLastX = INT_MAX;
			SetMessage(g->followPlayer ? "Follow Mode ON" : "Follow Mode OFF");
			return 1;
		case KEY_GRID:
			g->gridShown = !g->gridShown;
			SetMessage(g->gridShown ? "Grid ON" : "Grid OFF");
			return 1;
		case KEY_MARK:
			AddMark();
			return 1;
		case KEY_CLEAR:
			ClearMarks();
			SetMessage("All Marks Cleared");
			return 1;
		case KEY_RIGHT:
		case KEY_LEFT:
		case KEY_UP:
		case KEY_DOWN: {
			if (g->followPlayer) {
				return 0;
			}
			// Four pixels per tick, converted to map units at the zoom in force when the key goes
			// down.
			const fixed16_t step = FTOM(F_PANINC);
			if (ev->data1 == KEY_RIGHT) {
				g->panStepX = step;
			} else if (ev->data1 == KEY_LEFT) {
				g->panStepX = -step;
			} else if (ev->data1 == KEY_UP) {
				g->panStepY = step;
			} else {
				g->panStepY = -step;
			}
			return 1;
		}
	}
	return 0;
}

void AM_Ticker() {
	if (!g->automapActive) {
		return;
	}
	if (g->followPlayer) {
		DoFollowPlayer();
	}
	// zoomStepFtom serves only as the sign that a zoom is running; the scaling itself uses
	// zoomStepMtof, so both have to be set together.
	if (g->zoomStepFtom != FRACUNIT) {
		ChangeWindowScale();
	}
	if (g->panStepX || g->panStepY) {
		ChangeWindowLoc();
	}
}

// Paints back to front: grid, walls, players, centre dot, marks. Later items cover earlier ones.
void AM_Drawer() {
	if (!g->automapActive || g->screenPtrs[0] == nullptr) {
		return;
	}
	memset(g->screenPtrs[0], BACKGROUND, (size_t)g->frameWidth * g->frameHeight);
	if (g->gridShown) {
		DrawGrid();
	}
	DrawWalls();
	DrawPlayers();
	// With a 960 x 504 frame the index is 960 * 505 / 2 = 242400, which is row 252, column 480:
	// the centre.
	g->screenPtrs[0][(g->frameWidth * (g->frameHeight + 1)) / 2] = XHAIRCOLORS;
	DrawMarks();
	V_MarkRect(g->frameX, g->frameY, g->frameWidth, g->frameHeight);
}
