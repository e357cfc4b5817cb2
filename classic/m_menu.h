#ifndef CLASSIC_M_MENU_H
#define CLASSIC_M_MENU_H

// The classic menus. Least form until the menus land: they never open.

void M_Drawer();
// Closes any open menu.
void M_ClearMenus();

#endif
