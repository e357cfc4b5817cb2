#ifndef CLASSIC_M_MENU_H
#define CLASSIC_M_MENU_H

// The classic menus. Least form until the menus land: ESCAPE opens an empty
// menu, which then takes every event.

#include "classic/ClassicDefs.h"

void M_Init();
void M_Drawer();
// 1 when the menu used the event.
int M_Responder(event_t* ev);
// Closes any open menu.
void M_ClearMenus();
// Opens the main menu.
void M_StartControlPanel();
void M_Ticker();

#endif
