#ifndef CLASSIC_F_FINALE_H
#define CLASSIC_F_FINALE_H

// The finale: a story text typed out over a tiled floor, then the first
// game's end picture (the third episode's scrolls and closes with a short
// animation), or in the second game the next map or, after the last map, the
// cast call of the game's monsters.

#include "classic/ClassicDefs.h"

// Story texts and the floors under them; process-wide, set by F_StartFinale.
extern const char* finaletext;
extern const char* finaleflat;
extern const char* const e1text;
extern const char* const e2text;
extern const char* const e3text;
extern const char* const e4text;
extern const char* const c1text;
extern const char* const c2text;
extern const char* const c3text;
extern const char* const c4text;
extern const char* const c5text;
extern const char* const c6text;
extern const char* const c7text;
extern const char* const c8Text;

struct castinfo_t {
	const char* name;  // null ends the table
	int type;          // row of mobjinfo
};
extern const castinfo_t castorder[18];

// Enters the finale state in place of any pending action.
void F_StartFinale();
void F_Ticker();
// 1 when the finale used the event.
int F_Responder(event_t* ev);
void F_Drawer();

void F_StartCast();
void F_CastTicker();
int F_CastResponder(event_t* ev);
void F_TextWrite();
void F_CastPrint(const char* text);
void F_CastDrawer();
struct patch_t;
void F_DrawPatchCol(int x, const patch_t* patch, int col);
void F_BunnyScroll();

#endif
