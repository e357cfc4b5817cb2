#include "classic/m_menu.h"

#include "classic/Globals.h"

void M_Drawer() {}

void M_ClearMenus() {
	g->menuActive = 0;
}
