#ifndef CLASSIC_P_SPECIALS_H
#define CLASSIC_P_SPECIALS_H

// Line and sector specials: what walking over, using or shooting a line starts, what a sector does to the
// player standing on its floor, and what runs every tic (animated pictures, scrolling walls, switches that
// pop back, the level timer). The moving sectors and light effects they start live in p_movers.h.

#include "classic/m_fixed.h"

struct degenmobj_t;
struct line_s;
struct mobj_t;
struct player_s;

// Fixed limits kept in the instance's globals.
const int MAXANIMS = 32;      // animated flat and texture cycles
const int MAXSWITCHES = 50;   // switch pairs; the list holds two numbers per pair and its -1 end
const int MAXBUTTONS = 16;    // switches waiting to pop back at once
const int MAXLINEANIMS = 64;  // scrolling walls; further ones stand still
const int BUTTONTIME = 35;    // tics a repeatable switch stays pressed

// One cycle of animated pictures: first .. last, each shown for speed tics.
struct picanim_t {
	int isTexture;
	int lastPic;
	int firstPic;
	int pictures;
	int speed;
};

// The part of a line's first side a switch picture sits in.
enum bwhere_e { bw_top = 0, bw_middle = 1, bw_bottom = 2 };

// A pressed repeatable switch: its picture comes back when the timer runs out. Timer 0: the slot is free.
struct button_t {
	line_s* line;
	int where;  // bwhere_e
	int texture;
	int timer;
	degenmobj_t* soundOrg;
};

// At start-up (P_Init): the cycles present in the data files and the switch pairs of the current game.
void P_InitPicAnims();
void P_InitSwitchList();
// Level set-up: sector specials become light effects and timed doors, scrolling walls are listed, the level
// timer, active movers and buttons are reset.
void P_SpawnSpecials();
// The player's body is in a sector with a special: damage, secrets, the exit sector. Acts only when the body
// stands on the floor. An unknown special is a fatal error.
void P_PlayerInSpecialSector(player_s* player);
// Each tic: level timer, animations, scrolling walls, buttons.
void P_UpdateSpecials();

// thing crossed the line (its index in the level's lines) from side (0 front, 1 back).
void P_CrossSpecialLine(int lineNum, int side, mobj_t* thing);
// A hitscan shot by thing hit the line.
void P_ShootSpecialLine(mobj_t* thing, line_s* line);
// thing used the line from side; 1 when the use was taken (the use trace stops), 0 when not.
int P_UseSpecialLine(mobj_t* thing, line_s* line, int side);

// Flips the switch picture on the line's first side; a repeatable one (useAgain) pops back after
// BUTTONTIME tics, a one-shot one loses the line's special.
void P_ChangeSwitchTexture(line_s* line, int useAgain);
// Remembers texture to put back at where on the line's first side in time tics. A line already waiting is
// left alone; no free slot is a fatal error.
void P_StartButton(line_s* line, int where, int texture, int time);

// The ring-shaped lift: each tagged sector falls to, and its surrounding ring rises to, the floor outside the
// ring. 1 when a tagged sector was free to move.
int EV_DoDonut(line_s* line);
// Moves thing to the teleport destination in a sector tagged like the line; 1 when it moved.
int EV_Teleport(line_s* line, int side, mobj_t* thing);

#endif
