#ifndef CLASSIC_M_MENU_H
#define CLASSIC_M_MENU_H

// The classic menus: main menu, new game (episode or variant, then skill),
// options with the sound page, six-slot load and save pages, the quit page
// and a centred message box for refusals. Every instance has its own copy of
// the pages in its globals block.

#include "classic/ClassicDefs.h"

enum { ENTRY_SPACER = -1, ENTRY_INACTIVE = 0, ENTRY_CHOICE = 1, ENTRY_SLIDER = 2 };

const int SAVE_SLOTS = 6;
const int SAVESTRINGSIZE = 64;

struct menuentry_s {
	int16_t kind;
	char lumpName[10];
	void (*action)(int choice);
	char shortcut;
};

struct menu_s {
	int16_t itemCount;
	menu_s* parent;
	menuentry_s* entries;
	void (*drawer)();
	int16_t x, y;
	int16_t lastItem;
};

// Builds the instance's pages; part of its globals' set-up.
void M_BuildMenus();
void M_Init();
void M_Drawer();
// 1 when the menu used the event.
int M_Responder(event_t* ev);
void M_Ticker();
// Closes any open menu.
void M_ClearMenus();
// Opens the main menu unless a page is open.
void M_StartControlPanel();
void M_StartMessage(const char* string, void (*routine)(int), bool input);
void M_ReadSaveStrings();
// The description of a save file from its first bytes: at most 64 are taken and it always ends in a zero.
void M_SaveDescriptionFromBytes(const void* data, int length, char* dest);
// Text in the heads-up font, upper-cased, at design position (x, y); a newline moves down 12.
void M_WriteText(int x, int y, const char* string);
int M_StringWidth(const char* string);
int M_StringHeight(const char* string);
// The save slot file name of the game being played, under the save path.
void M_SaveFileName(int slot, char* dest, int size);
int M_GetMouseSpeedForMenu();

#endif
